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
source "$(dirname "$0")/console.sh"
printf '3,abc\r\n\032' >in.unf

shown() { pane | grep -q 'bytes checked'; }

# check DEST: in a fresh console pane, unfcheck checks a pipe that brings
# in.unf once the file go is there, its records to DEST.
check() {
    rm -f go
    in_pane "$(printf '%q ' "${runner[@]}" "$modes" in byte in.unf go "$(windows_path "$unfcheck")" - "$1")"
}

# ends NAME: once let go, the check completes.
ends() {
    touch go
    if ! waits test -s status || [ "$(cat status)" != "exit 0" ] ||
        ! pane | grep -q 'Completed.  Checked 1 Lines of 3 Bytes.'; then
        fail "$1" "did not complete"
    fi
}

# Where the records go to a file, the progress shows: how long it takes
# bounds the wait of the cases where it must not.
start=$SECONDS
check out.bin
if ! waits shown; then
    fail to_a_file "the progress never showed"
    exit 1
fi
patience=$((SECONDS - start + 1))
ends to_a_file

for dest in CON 'CONOUT$' -; do
    check "$dest"
    if waits_for "$patience" shown; then
        fail "records_to_$dest" "the progress showed on the console the records go to"
    fi
    ends "records_to_$dest"
done
[ $failed = 1 ] || echo "passed"
exit $failed
