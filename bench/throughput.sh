#!/usr/bin/env bash
# Throughput and memory of recslice against the least work its output
# allows, and against a plain copy of that output.
#
# usage: bench/throughput.sh [RECSLICE] [ROUNDS] [BEFORE]
#   RECSLICE  the binary (default build/release/recslice)
#   ROUNDS    alternating rounds per record size (default 9)
#   BEFORE    another recslice binary, an earlier build, timed in the same
#             rounds so that a change is judged side by side
# SIZES in the environment picks the record sizes (default "1 100 4096 57000").
#
# For each record size, recslice converts a random source of whole records
# with stderr redirected to a file. The bench builds bench/frames_baseline.c
# for itself: it reads the source in blocks of whole records and writes each
# frame straight from the block with one gather write, with no checks and
# no spinner, the least work this output allows. dd bs=128K copies
# recslice's output (the same bytes read and written once in user space).
# They run in turn, round after round, so a noisy neighbour hits them
# alike; the table shows median CPU times (user + system, which follow the
# work) and the median of each round's CPU-time ratio, with recslice's wall
# time and its wall-time ratio beside them. Then peak RSS for a 20 MB and a
# 2 GB source fed through a pipe (needs GNU time, Debian package "time").
set -eu

here=$(cd "$(dirname "$0")" && pwd)
tool=$(realpath "${1:-build/release/recslice}")
rounds=${2:-9}
before=
[ -z "${3:-}" ] || before=$(realpath "$3")
source "$here/common.sh"
work_in bench
build_cputime
cc -O2 -o baseline "$here/frames_baseline.c"
run_tool() { timed "$tool" src.bin out.unf "$1" 0 >/dev/null 2>err.txt; }
run_before() { timed "$before" src.bin before.unf "$1" 0 >/dev/null 2>err.txt; }
run_baseline() { timed ./baseline src.bin base.unf "$1"; }
run_dd() { timed dd if=out.unf of=copy.unf bs=128K status=none; }

echo "machine: $(machine), files in $base"
echo "rounds: $rounds, alternating recslice, the baseline, dd bs=128K${before:+ and the build before ($before)}"
echo "CPU times (user + system) and ratios of them; recslice's wall time and wall ratio to the baseline last"
echo
head='| NumBytes | output | recslice s | baseline s | dd s | recslice/baseline | recslice/dd |'
rule='|---:|---:|---:|---:|---:|---:|---:|'
[ -z "$before" ] || { head+=' before s | before/baseline |'; rule+='---:|---:|'; }
head+=' recslice wall s | wall/baseline |'
rule+='---:|---:|'
echo "$head"
echo "$rule"
for size in ${SIZES:-1 100 4096 57000}; do
    # One-byte records make five bytes of frame each: a smaller source.
    total=300000000
    [ "$size" != 1 ] || total=20000000
    head -c $((total / size * size)) /dev/urandom >src.bin
    run_tool "$size"
    run_baseline "$size"
    cmp -s out.unf base.unf || { echo "the baseline's output differs from recslice's"; exit 1; }
    for f in t_tool t_base t_dd r_base r_dd t_before r_before w_tool r_wall; do : >"$f"; done
    for _ in $(seq "$rounds"); do
        a=$(cost run_tool "$size")
        b=$(cost run_baseline "$size")
        c=$(cost run_dd)
        cpu_of "$a" >>t_tool
        cpu_of "$b" >>t_base
        cpu_of "$c" >>t_dd
        ratio "$(cpu_of "$a")" "$(cpu_of "$b")" >>r_base
        ratio "$(cpu_of "$a")" "$(cpu_of "$c")" >>r_dd
        wall_of "$a" >>w_tool
        ratio "$(wall_of "$a")" "$(wall_of "$b")" >>r_wall
        if [ -n "$before" ]; then
            d=$(cost run_before "$size")
            cpu_of "$d" >>t_before
            ratio "$(cpu_of "$d")" "$(cpu_of "$b")" >>r_before
        fi
    done
    row=$(printf '| %s | %s MB | %.3f | %.3f | %.3f | %.2f | %.2f |' "$size" $(($(stat -c %s out.unf) / 1000000)) \
        "$(seconds <t_tool)" "$(seconds <t_base)" "$(seconds <t_dd)" "$(median <r_base)" "$(median <r_dd)")
    [ -z "$before" ] || row+=$(printf ' %.3f | %.2f |' "$(seconds <t_before)" "$(median <r_before)")
    row+=$(printf ' %.3f | %.2f |' "$(seconds <w_tool)" "$(median <r_wall)")
    echo "$row"
done
rm -f src.bin out.unf base.unf before.unf copy.unf err.txt

echo
if [ -x /usr/bin/time ]; then
    echo "| source through a pipe | NumBytes | peak RSS KiB |"
    echo "|---:|---:|---:|"
    # Whole 57000-byte records: 350 and 35000 of them.
    for bytes in 19950000 1995000000; do
        for size in 1 57000; do
            head -c "$bytes" /dev/zero | /usr/bin/time -o rss.txt -f %M "$tool" /dev/stdin /dev/null "$size" 0 >/dev/null 2>&1 ||
                echo "recslice failed on the pipe"
            echo "| $((bytes / 1000000)) MB | $size | $(tail -n 1 rss.txt) |"
        done
    done
else
    echo "peak RSS: skipped, /usr/bin/time is missing (apt-get install time)"
fi
