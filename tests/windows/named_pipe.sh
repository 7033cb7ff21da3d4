#!/usr/bin/env bash
# Windows: a named pipe whose server ends by flushing and disconnecting is
# read to its end like one whose server closes it; both tools.
# usage: named_pipe.sh RECSLICE UNFCHECK PIPE_SERVER RUNNER...  (see harness.sh)
recslice=$(realpath "$1")
unfcheck=$(realpath "$2")
server=$(realpath "$3")
shift 3
source "$(dirname "$0")/../cli/harness.sh" --windows "$recslice" "$@"

# serve HOW: the pipe serves the case's source file and ends as HOW says
# (disconnect, close); the case names it as "$pipe".
serve() {
    pipe="\\\\.\\pipe\\recslice-test-$$-$1"
    "${runner[@]}" "$server" "$pipe" "$source_file" "$1" &
    after='wait'
    wait_for test -e "$source_file.ready"
}

for how in disconnect close; do
    tool=$recslice
    source "$(dirname "$0")/../cli/recslice_words.sh"
    t "recslice_$how" 0 '"$pipe" out.unf 4 0' 'abcdefghijkl' "$(lines 3)" "$(settings 0 4)$(glyphs 3)" \
        '4,abcd\r\n4,efgh\r\n4,ijkl\r\n\032' "serve $how"
    tool=$unfcheck
    source "$(dirname "$0")/../cli/unfcheck_words.sh"
    t "unfcheck_$how" 0 '"$pipe" out.bin' '3,abc\r\n3,def\r\n\032' 'Completed.  Checked 2 Lines of 3 Bytes.\r\n' '' \
        'abcdef' "serve $how"
done

finish
