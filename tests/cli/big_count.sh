#!/usr/bin/env bash
# More than 2^32 one-byte records through a pipe: the count must not wrap,
# in the summary or anywhere on the way. The spinner's 8.6 GB of pairs go
# to the null device.
# usage: big_count.sh RECSLICE
set -u
want="Completed.  Copied 4294967297 Lines."
start=$(date +%s%N)
got=$(head -c 4294967297 /dev/zero | "$1" /dev/stdin /dev/null 1 0 2>/dev/null | tr -d '\r')
end=$(date +%s%N)
echo "$got ($(((end - start) / 1000000)) ms)"
[ "$got" = "$want" ] || { echo "FAIL: expected \"$want\""; exit 1; }
