#!/usr/bin/env bash
# Files past 4 GiB, made sparse so that they take no room: a 32-bit build
# without 64-bit file offsets cannot open them at all, and a count or an
# offset kept in 32 bits would wrap. Run on every build, the -m32 one too.
# usage: large_file.sh RECSLICE UNFCHECK  (see harness.sh)
unfcheck=$(realpath "$2")
set -- "$1"
source "$(dirname "$0")/harness.sh"
source "$(dirname "$0")/recslice_words.sh"

# The large sources, sparse, in the run's folder in memory where it has
# one: a tmpfs reads holes at once.
sparse=$(mktemp -d "${RECSLICE_MEMDIR:-$work}/sparse.XXXXXX")
trap 'rm -rf "$work" "$sparse"' EXIT

# A 2 GiB - 1 header and 50044 records of 57000 bytes: 5.0 GB in all.
records=50044
truncate -s $((2147483647 + records * 57000)) "$sparse/big.bin"
# One record of 4.5 GB, whole (big.unf) and with a CR where its LF belongs
# (broken.unf): the break is 4500000012 bytes in.
for name in big broken; do
    printf '4500000000,' >"$sparse/$name.unf"
    truncate -s $((11 + 4500000000)) "$sparse/$name.unf"
done
printf '\r\n\032' >>"$sparse/big.unf"
printf '\r\r\032' >>"$sparse/broken.unf"
link_sources() { ln -s "$sparse"/* .; }

t source_past_4_gib 0 'big.bin /dev/null 57000 2147483647' - "$(lines $records)" \
    "$(settings 2147483647 57000)$(glyphs $records)" '*' link_sources
t destination_past_4_gib_replaced 0 'in.bin out.unf 3 0' 'abc' "$(lines 1)" "$(settings 0 3)-\b" '3,abc\r\n\032' \
    'truncate -s 5G out.unf'

# The harness runs $tool: unfcheck from here on.
tool=$unfcheck
source "$(dirname "$0")/unfcheck_words.sh"
t unf_file_past_4_gib 0 'big.unf /dev/null' - 'Completed.  Checked 1 Lines of 4500000000 Bytes.\r\n' '' '*' link_sources
t break_past_4_gib 1 'broken.unf /dev/null' - '' \
    'Error in UNF file <broken.unf> at byte 4500000012: expected the LF of CR LF; whole records end at byte 0.\r\n' '*' link_sources

finish
