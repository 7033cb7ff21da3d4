#!/usr/bin/env bash
# Windows: unfcheck's progress in wine's console. A check that waits on its
# source for more than a second shows how far it has read, but never where
# the records go to that same console, whatever its name (CON, CONOUT$, -
# onto a console stdout): the two would garble each other there. Each run
# waits on a pipe until the test lets it go: for as long again as the
# progress took to show where it does, and a second more.
# usage: console_meter.sh UNFCHECK PIPE_MODES RUNNER...
#   (exit 77: skipped, tmux is missing)
set -u
unfcheck=$(realpath "$1")
modes=$(realpath "$2")
shift 2
runner=("$@")
if ! command -v tmux >/dev/null; then
    echo "skipped: tmux is missing"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/meter.XXXXXX")
tm() { tmux -S "$work/tmux.sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 2
printf '3,abc\r\n\032' >in.unf
failed=0

pane() { tm capture-pane -p -t run; }
shown() { pane | grep -q 'bytes checked'; }
# until_seconds LIMIT COMMAND...: polls COMMAND for up to LIMIT seconds.
until_seconds() {
    local i
    for ((i = 0; i < $1 * 20; i++)); do
        "${@:2}" && return 0
        sleep 0.05
    done
    return 1
}

# check DEST: in a fresh console pane, unfcheck checks a pipe that brings
# in.unf once the file go is there, its records to DEST.
check() {
    rm -f go status
    tm kill-session -t run 2>/dev/null
    printf '%s\necho "exit $?" >status\nexec sleep 600\n' \
        "$(printf '%q ' "${runner[@]}" "$modes" in byte in.unf go "Z:${unfcheck//\//\\}" - "$1")" >pane.sh
    tm -u new-session -d -s run -x 80 -y 12 "bash pane.sh"
}

# ends NAME: once let go, the check completes.
ends() {
    touch go
    if ! until_seconds "${RECSLICE_PATIENCE:-30}" test -s status || [ "$(cat status)" != "exit 0" ] ||
        ! pane | grep -q 'Completed.  Checked 1 Lines of 3 Bytes.'; then
        echo "FAIL $1: did not complete"
        pane | sed 's/^/    | /'
        failed=1
    fi
}

# Where the records go to a file, the progress shows: how long it takes
# bounds the wait of the cases where it must not.
start=$SECONDS
check out.bin
if ! until_seconds "${RECSLICE_PATIENCE:-30}" shown; then
    echo "FAIL to_a_file: the progress never showed"
    pane | sed 's/^/    | /'
    exit 1
fi
patience=$((SECONDS - start + 1))
ends to_a_file

for dest in CON 'CONOUT$' -; do
    check "$dest"
    if until_seconds "$patience" shown; then
        echo "FAIL records_to_$dest: the progress showed on the console the records go to"
        pane | sed 's/^/    | /'
        failed=1
    fi
    ends "records_to_$dest"
done
[ $failed = 1 ] || echo "passed"
exit $failed
