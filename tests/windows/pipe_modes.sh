#!/usr/bin/env bash
# Windows: a pipe as unfcheck's stdin or stdout, its end in each mode
# another program may give it: bytes; messages, where a read shorter than
# the message has read its bytes and the next reads on; and an end set not
# to wait (PIPE_NOWAIT), where a read that finds nothing yet and a write
# that the full pipe takes nothing of are waited on as on any pipe. 600
# records of 1,000 bytes come in 4,096-byte writes, after a pause that
# leaves the first reads nothing, and go out through a pipe of 4,096 bytes
# that is read only after it: whole, across the tool's 256 KiB blocks.
# usage: pipe_modes.sh UNFCHECK PIPE_MODES RUNNER...  (see harness.sh)
unfcheck=$(realpath "$1")
modes=$(realpath "$2")
shift 2
source "$(dirname "$0")/../cli/harness.sh" --windows "$unfcheck" "$@"
source "$(dirname "$0")/../cli/unfcheck_words.sh"

# piped in|out MODE FILE PAUSE: in a case's setup, the tool's stdin (in)
# or stdout (out) is its end of a pipe of pipe_modes.exe's in MODE, which
# feeds it FILE, or reads what it writes into FILE, after PAUSE
# (pipe_modes.cpp).
piped() {
    wrap=(bash -c 'helper=("${@:1:5}") n=$6
                   shift 6
                   tool=${*:n+1:1}
                   exec "${@:1:n}" "${helper[@]}" "Z:${tool//\//\\}" "${@:n+2}"' piped \
        "$modes" "$@" "${#runner[@]}")
}

# records: in.unf holds the 600 records, want.bin their bytes.
records() {
    perl -e 'for my $i (1 .. 600) { my $r = sprintf("%04d", $i) x 250; print "1000,$r\r\n"; $w .= $r }
             print "\032"; open my $f, ">", "want.bin" or die; print $f $w' >in.unf
}

for mode in byte message nowait; do
    t "stdin_$mode" 0 '- out.bin' - "$(checked '600 Lines of 1000 Bytes')" '' @want.bin "records; piped in $mode in.unf 500"
    t "stdout_$mode" 0 'in.unf -' - '' "$(checked '600 Lines of 1000 Bytes')" - \
        "records; piped out $mode got.bin 500; after='cmp -s want.bin got.bin || bad+=(got.bin)'"
done

finish
