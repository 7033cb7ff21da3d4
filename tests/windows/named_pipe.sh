#!/usr/bin/env bash
# Windows: named pipes as the source and the destination, both tools. A
# pipe's source ends only when its server has gone, however it goes; a
# read of no bytes (an empty message, an empty write) is no end. A pipe in
# any spelling is opened once, by the run itself: the check of whether
# stderr is the source or the destination never takes the one connection
# a server may have.
# usage: named_pipe.sh RECSLICE UNFCHECK PIPE_SERVER RUNNER...  (see harness.sh)
recslice=$(realpath "$1")
unfcheck=$(realpath "$2")
server=$(realpath "$3")
shift 3
source "$(dirname "$0")/../cli/harness.sh" --windows "$recslice" "$@"

# serve HOW TYPE [SIZE...]: a pipe server for one client
# (pipe_server.cpp), named $pipe_name, serves the case's source or, with
# HOW take, takes what is written into got.out; the case names it as
# "$pipe", or spells it its own way.
serve() {
    pipe_name=recslice-test-$$-${PWD##*/}
    pipe="\\\\.\\pipe\\$pipe_name"
    local file=$source_file
    [ "$1" != take ] || file=got.out
    "${runner[@]}" "$server" "$pipe" "$file" "$@" &
    server_pid=$!
    after='server_ends'
    wait_for test -e "$file.ready"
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

# taken BYTES: in a case's after, the pipe's server took the printf
# escapes BYTES.
taken() {
    printf '%b' "$1" >want.out
    cmp -s want.out got.out || bad+=("got.out")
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

# --- a pipe spelled in the other ways Windows takes: under the prefix for
# long names (with either slash), in the object namespace, by its device
for way in 'long_prefix \\?\pipe\' 'long_prefix_slashes //?/pipe/' 'object_namespace \??\pipe\' \
    'device \\?\GLOBALROOT\Device\NamedPipe\'; do
    spelling=${way#* }
    use_recslice
    t "recslice_source_${way%% *}" 0 '"$spelling$pipe_name" out.unf 4 0' 'abcd' "$(lines 1)" "$(settings 0 4)$(glyphs 1)" \
        '4,abcd\r\n\032' 'serve close byte'
    t "recslice_destination_${way%% *}" 0 'in.bin "$spelling$pipe_name" 4 0' 'abcd' "$(lines 1)" \
        "$(settings 0 4)$(glyphs 1)" '*' 'serve take byte; after+="; taken \"4,abcd\\r\\n\\032\""'
done
spelling='//?/pipe/'
use_unfcheck
t unfcheck_source_spelled 0 '"$spelling$pipe_name" out.bin' '3,abc\r\n\032' "$(checked '1 Lines of 3 Bytes')" '' 'abc' \
    'serve close byte'
t unfcheck_destination_spelled 0 'in.unf "$spelling$pipe_name"' '3,abc\r\n\032' "$(checked '1 Lines of 3 Bytes')" '' '*' \
    'serve take byte; after+="; taken abc"'

finish
