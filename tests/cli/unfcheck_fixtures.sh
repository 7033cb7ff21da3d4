# What unfcheck's two tables share: the harness, unfcheck's words, and
# the UNF files they check.
# usage: source it with the table's own arguments:
#   [--windows] UNFCHECK RECSLICE [RUNNER...]
windows_flag=()
[ "${1:-}" != --windows ] || { windows_flag=(--windows); shift; }
recslice=$(realpath "$2")
set -- "${windows_flag[@]}" "$1" "${@:3}"
cli=$(dirname "${BASH_SOURCE[0]}")
source "$cli/harness.sh"
source "$cli/unfcheck_words.sh"

example='3,abc\r\n3,def\r\n\032'

# round_trip SIZE NUMBYTES HEADER: in.unf is recslice's UNF of a random
# source, want.bin that source after its header.
round_trip() {
    head -c "$1" /dev/urandom >data.bin
    "${runner[@]}" "$recslice" data.bin in.unf "$2" "$3" >/dev/null 2>&1 || return
    tail -c +$(($3 + 1)) data.bin >want.bin
}
