#!/usr/bin/env bash
# Speed and memory of unfcheck reading records back out of a UNF file.
#
# usage: bench/extract.sh [BUILD] [ROUNDS] [BEFORE]
#   BUILD   the folder with unfcheck and recslice (default build/release)
#   ROUNDS  alternating rounds per record size (default 9)
#   BEFORE  another unfcheck binary, an earlier build, timed in the same
#           rounds so that a change is judged side by side
# SIZES in the environment picks the record sizes (default "100 4096 57000").
#
# For each record size, recslice makes a 300 MB UNF file in a tmpfs; then
# `unfcheck out.unf back.bin` and dd bs=128K (the same bytes read and
# written once in user space) copying the UNF file take turns, round after
# round, so a noisy neighbour hits them alike. The table shows median CPU
# times (user + system, which follow the work) and the median of each
# round's CPU-time ratio, with unfcheck's wall time and wall ratio beside
# them. Then peak RSS for a 20 MB and a 2 GB UNF file fed through a pipe
# (needs GNU time, Debian package "time").
set -eu

build=$(realpath "${1:-build/release}")
rounds=${2:-9}
before=
[ -z "${3:-}" ] || before=$(realpath "$3")
source "$(dirname "$0")/common.sh"
work_in extract
build_cputime
run_unfcheck() { timed "$build/unfcheck" out.unf back.bin >/dev/null; }
run_before() { timed "$before" out.unf before.bin >/dev/null; }
run_dd() { timed dd if=out.unf of=copy.unf bs=128K status=none; }

echo "machine: $(machine), files in $base"
echo "rounds: $rounds, alternating unfcheck and dd bs=128K${before:+ and the build before ($before)}"
echo "CPU times (user + system) and ratios of them; unfcheck's wall time and wall ratio to dd last"
echo
head='| NumBytes | UNF file | unfcheck s | dd s | unfcheck/dd |'
rule='|---:|---:|---:|---:|---:|'
[ -z "$before" ] || { head+=' before s | before/dd |'; rule+='---:|---:|'; }
head+=' unfcheck wall s | wall/dd |'
rule+='---:|---:|'
echo "$head"
echo "$rule"
for size in ${SIZES:-100 4096 57000}; do
    head -c $((300000000 / size * size)) /dev/urandom >src.bin
    "$build/recslice" src.bin out.unf "$size" 0 >/dev/null 2>&1
    rm src.bin
    run_unfcheck
    for f in t_unf t_dd ratio t_before r_before w_unf r_wall; do : >"$f"; done
    for _ in $(seq "$rounds"); do
        a=$(cost run_unfcheck)
        b=$(cost run_dd)
        cpu_of "$a" >>t_unf
        cpu_of "$b" >>t_dd
        ratio "$(cpu_of "$a")" "$(cpu_of "$b")" >>ratio
        wall_of "$a" >>w_unf
        ratio "$(wall_of "$a")" "$(wall_of "$b")" >>r_wall
        if [ -n "$before" ]; then
            c=$(cost run_before)
            cpu_of "$c" >>t_before
            ratio "$(cpu_of "$c")" "$(cpu_of "$b")" >>r_before
        fi
    done
    row=$(printf '| %s | %s MB | %.3f | %.3f | %.2f |' "$size" $(($(stat -c %s out.unf) / 1000000)) \
        "$(seconds <t_unf)" "$(seconds <t_dd)" "$(median <ratio)")
    [ -z "$before" ] || row+=$(printf ' %.3f | %.2f |' "$(seconds <t_before)" "$(median <r_before)")
    row+=$(printf ' %.3f | %.2f |' "$(seconds <w_unf)" "$(median <r_wall)")
    echo "$row"
done
rm -f out.unf back.bin before.bin copy.unf

echo
if [ -x /usr/bin/time ]; then
    echo "| UNF file through a pipe | NumBytes | peak RSS KiB |"
    echo "|---:|---:|---:|"
    # recslice writes the UNF down the pipe through descriptor 3.
    for bytes in 19950000 1995000000; do
        for size in 1 57000; do
            head -c "$bytes" /dev/zero |
                "$build/recslice" /dev/stdin /dev/fd/3 "$size" 0 3>&1 >/dev/null 2>/dev/null |
                /usr/bin/time -o rss.txt -f %M "$build/unfcheck" /dev/stdin /dev/null >/dev/null ||
                echo "unfcheck failed on the pipe"
            echo "| $((bytes / 1000000)) MB of records | $size | $(tail -n 1 rss.txt) |"
        done
    done
else
    echo "peak RSS: skipped, /usr/bin/time is missing (apt-get install time)"
fi
