#!/usr/bin/env bash
# Windows: Ctrl-C in the console while a write waits on a named pipe that
# is never read. The first event lets the write go on, so that the records
# held would still reach a reader; a second gives up on it, and the run
# ends as interrupted: its message, whole records, and the exit status of
# Ctrl-C (0xC000013A, whose low byte, 58, is what wine passes on). Both
# tools, in wine's console in a tmux pane of the test's own.
# usage: console_events.sh RECSLICE UNFCHECK PIPE_SINK RUNNER...
#   (exit 77: skipped, tmux is missing)
set -u
recslice=$(realpath "$1")
unfcheck=$(realpath "$2")
sink=$(realpath "$3")
shift 3
runner=("$@")
if ! command -v tmux >/dev/null; then
    echo "skipped: tmux is missing"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/console.XXXXXX")
tm() { tmux -S "$work/tmux.sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 2

# waits COMMAND...: polls COMMAND for up to RECSLICE_PATIENCE seconds (30).
waits() {
    local i
    for ((i = 0; i < ${RECSLICE_PATIENCE:-30} * 20; i++)); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}
failed=0
fail() {
    echo "FAIL $1: $2"
    tm capture-pane -p -t run | sed 's/^/    | /'
    failed=1
}

# interrupted NAME MESSAGE TOOL ARGS...: the tool writes to the sink's pipe
# (named $pipe in ARGS) until it waits; two Ctrl-C events then end it.
interrupted() {
    local name=$1 message=$2
    shift 2
    rm -f listening ready status
    pipe="\\\\.\\pipe\\recslice-test-$$-$name"
    "${runner[@]}" "$sink" "$pipe" listening ready &
    local server=$!
    # The tool opens the pipe only once it is there: started first, it
    # would find no such pipe.
    if ! waits test -e listening; then
        fail "$name" "the pipe was never made"
        kill "$server"
        wait "$server"
        return
    fi
    local args=() arg
    for arg in "$@"; do
        args+=("'${arg//\$pipe/"$pipe"}'")
    done
    tm kill-session -t run 2>/dev/null
    printf '%s\necho "exit $?" >status\nexec sleep 600\n' "${runner[*]} ${args[*]}" >pane.sh
    tm -u new-session -d -s run -x 80 -y 12 "bash pane.sh"
    if ! waits test -e ready; then
        fail "$name" "the write never filled the pipe"
        # Nothing would ever leave it: the sink waits for the client.
        kill "$server"
        wait "$server"
        return
    fi
    tm send-keys -t run C-c
    tm send-keys -t run C-c
    waits test -s status || fail "$name" "still running after two Ctrl-C events"
    [ "$(cat status 2>/dev/null)" = "exit 58" ] || fail "$name" "$(cat status 2>/dev/null), not exit 58"
    waits eval 'tm capture-pane -p -t run | grep -q "$message\$"' || fail "$name" "no \"$message\""
    wait "$server"
    [ $failed = 1 ] || echo "passed: $name"
}

head -c 40000 /dev/zero >src.bin
interrupted recslice 'Conversion interrupted.' "$recslice" src.bin '$pipe' 4000 0
{ for i in $(seq 10); do printf '4000,'; head -c 4000 /dev/zero; printf '\r\n'; done; printf '\032'; } >src.unf
interrupted unfcheck 'Check interrupted.' "$unfcheck" src.unf '$pipe'
exit $failed
