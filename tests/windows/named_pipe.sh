#!/usr/bin/env bash
# Windows: named pipes as the source, both tools. A pipe's source ends
# only when its server has gone, however it goes; a read of no bytes (an
# empty message, an empty write) is no end.
# usage: named_pipe.sh RECSLICE UNFCHECK PIPE_SERVER RUNNER...  (see harness.sh)
recslice=$(realpath "$1")
unfcheck=$(realpath "$2")
server=$(realpath "$3")
shift 3
source "$(dirname "$0")/../cli/harness.sh" --windows "$recslice" "$@"

# serve HOW TYPE [SIZE...]: a pipe server for one client
# (pipe_server.cpp), named "$pipe", serves the case's source.
serve() {
    pipe="\\\\.\\pipe\\recslice-test-$$-${PWD##*/}"
    "${runner[@]}" "$server" "$pipe" "$source_file" "$@" &
    server_pid=$!
    after='server_ends'
    wait_for test -e "$source_file.ready"
}

# server_ends: in a case's after, the pipe's server ends; one still waiting
# for a client the tool never was is ended, and fails the case.
server_ends() {
    if ! wait_for eval '! kill -0 "$server_pid" 2>/dev/null'; then
        kill "$server_pid"
        bad+=("the pipe's server was left waiting")
    fi
    wait "$server_pid"
}

use_recslice() {
    tool=$recslice
    source "$(dirname "$0")/../cli/recslice_words.sh"
}
use_unfcheck() {
    tool=$unfcheck
    source "$(dirname "$0")/../cli/unfcheck_words.sh"
}

# --- the end of a pipe: its server disconnects, or closes its end; an
# empty message, or an empty write to a pipe of bytes, on the way is
# waited past (after the first record)
for way in 'disconnect byte' 'close byte' 'close message empty' 'close byte empty'; do
    read -r how type empty <<<"$way"
    use_recslice
    t "recslice_${way// /_}" 0 '"$pipe" out.unf 4 0' 'abcdefgh' "$(lines 2)" "$(settings 0 4)$(glyphs 2)" \
        '4,abcd\r\n4,efgh\r\n\032' "serve $how $type ${empty:+4 0}"
    use_unfcheck
    t "unfcheck_${way// /_}" 0 '"$pipe" out.bin' '3,abc\r\n3,def\r\n\032' "$(checked '2 Lines of 3 Bytes')" '' \
        'abcdef' "serve $how $type ${empty:+7 0}"
done

finish
