#!/usr/bin/env bash
# Windows: Ctrl-C in the console while a write waits on a pipe that is
# never read. A write of records goes on after the first event, so that
# the records held would still reach a reader, and a second gives up on
# it; the summary is given up at the first. Either way the run ends as
# interrupted: its message, whole records, and the exit status of Ctrl-C
# (0xC000013A, whose low byte, 58, is what wine passes on). What the
# ending run writes to a stderr pipe that is read (the spinner, the
# message) reaches it. Both tools, in wine's console in a tmux pane of the
# test's own.
# usage: console_events.sh RECSLICE UNFCHECK PIPE_SINK RUNNER...
#   (exit 77: skipped, tmux is missing)
set -u
recslice=$(realpath "$1")
unfcheck=$(realpath "$2")
sink=$(realpath "$3")
shift 3
runner=("$@")
source "$(dirname "$0")/console.sh"

# in_console COMMAND...: runs COMMAND in the console pane, its exit status
# to the file status once it ends; $pipe in an argument is the sink's pipe.
in_console() {
    local args=() arg
    for arg in "$@"; do
        args+=("'${arg//\$pipe/"$pipe"}'")
    done
    in_pane "${runner[*]} ${args[*]}"
}

# ctrl_c: Ctrl-C in the pane as its terminal sends it, an interrupt to
# each process of its foreground group; the next is sent only once this
# one has reached them all, so that two never merge into one.
ctrl_c() {
    local group
    group=$(ps -o tpgid= -p "$(tm display -p -t run '#{pane_pid}')" | tr -d ' ')
    kill -INT -- "-$group"
    waits taken_by "$group"
}
# taken_by GROUP: no process of GROUP has an interrupt pending.
taken_by() {
    local pid mask
    for pid in $(pgrep -g "$1"); do
        for mask in $(awk '/^(SigPnd|ShdPnd):/ { print $2 }' "/proc/$pid/status" 2>/dev/null); do
            [ $((0x$mask & 2)) = 0 ] || return 1
        done
    done
}

# ended_by EVENTS NAME MESSAGE: once EVENTS Ctrl-C have been sent, the run
# has ended as interrupted, its MESSAGE on the console. One still running
# gets one event more, which gives up on any write.
ended_by() {
    local i message=$3
    for ((i = 0; i < $1; i++)); do
        ctrl_c
    done
    if ! waits test -s status; then
        fail "$2" "still running after $1 Ctrl-C"
        ctrl_c
        waits test -s status
    fi
    [ "$(cat status 2>/dev/null)" = "exit 58" ] || fail "$2" "$(cat status 2>/dev/null), not exit 58"
    [ -z "$message" ] || waits eval 'pane | grep -q "$message\$"' || fail "$2" "no \"$message\""
}

# holds NAME FILE: FILE holds what the file want holds.
holds() {
    cmp -s want "$2" || fail "$1" "$2 holds what want does not: $(od -An -c "$2" 2>/dev/null | tail -3)"
}

# stuck NAME EVENTS MESSAGE COMMAND...: COMMAND (the tool, or the sink
# running it) writes to the sink's pipe (named $pipe in its arguments)
# until it waits; EVENTS Ctrl-C then end it.
stuck() {
    local name=$1 events=$2 message=$3
    shift 3
    rm -f listening ready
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
    in_console "$@"
    if ! waits test -e ready; then
        fail "$name" "the write never filled the pipe"
        # Nothing would ever leave it: the sink waits for the client.
        kill "$server"
        wait "$server"
        return
    fi
    ended_by "$events" "$name" "$message"
    wait "$server"
}

# summary_waits NAME STREAM HOW MESSAGE COMMAND...: COMMAND runs with its
# stdout or stderr (STREAM) on a pipe that is full and never read (the
# sink's HOW), until a write waits on it: the summary. One Ctrl-C ends it.
summary_waits() {
    local name=$1 stream=$2 how=$3 message=$4
    shift 4
    rm -f ready
    in_console "$sink" --stream "$stream" "$how" ready "$@"
    if ! waits test -e ready; then
        fail "$name" "the summary never waited"
        tm send-keys -t run C-c C-c
        return
    fi
    ended_by 1 "$name" "$message"
}

head -c 40000 /dev/zero >src.bin
{ for i in $(seq 10); do printf '4000,'; head -c 4000 /dev/zero; printf '\r\n'; done; printf '\032'; } >src.unf
printf '\032' >empty.unf
rs=$(windows_path "$recslice")
uc=$(windows_path "$unfcheck")

# --- a write of records that waits: two events
stuck recslice 2 'Conversion interrupted.' "$recslice" src.bin '$pipe' 4000 0
stuck unfcheck 2 'Check interrupted.' "$unfcheck" src.unf '$pipe'
# With stderr a pipe that is read, the glyphs of the records read and the
# message still reach it after the events.
stuck recslice_stderr_read 2 '' "$sink" --stream err read:err.txt err.ready "$rs" src.bin '$pipe' 4000 0
{
    printf 'Skipping 0 Bytes of Header.\r\r\nExtracting 4000 Bytes Per Record.\r\r\n'
    printf '%s\b' - '\' '|' / - '\' '|' / - '\'
    printf 'Conversion interrupted.\r\r\n'
} >want
holds recslice_stderr_read err.txt
stuck unfcheck_stderr_read 2 '' "$sink" --stream err read:err.txt err.ready "$uc" src.unf '$pipe'
printf 'Check interrupted.\r\r\n' >want
holds unfcheck_stderr_read err.txt

# --- the summary waits: one event
summary_waits recslice_summary out full 'Conversion interrupted.' "$rs" src.bin out.unf 4000 0
summary_waits unfcheck_summary out full 'Check interrupted.' "$uc" src.unf
# On stderr (records to stdout): the message waits there in turn, until
# the pipe is read.
summary_waits unfcheck_summary_on_stderr err full:err.txt '' "$uc" empty.unf -
{
    head -c 4096 /dev/zero
    printf 'Check interrupted.\r\r\n'
} >want
holds unfcheck_summary_on_stderr err.txt
[ $failed = 1 ] || echo "passed"
exit $failed
