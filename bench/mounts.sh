#!/usr/bin/env bash
# What the checks of the run's files cost beside many mounts: a small run
# beside the few mounts of a container and beside 20,000, each in a mount
# namespace of its own, round after round. An ordinary run (a file to a
# file on one file system) reads no table of mounts at all; a run whose
# source is seen through an overlay mount reads it once. The table shows
# median CPU times (user + system) and the median of each round's ratio.
# Then the system calls a small run makes, from strace -c.
# Needs root (mount namespaces) and strace.
#
# usage: bench/mounts.sh [RECSLICE] [ROUNDS] [MOUNTS] [BEFORE]
#   RECSLICE  the binary (default build/release/recslice)
#   ROUNDS    alternating rounds (default 9)
#   MOUNTS    the mounts added beside the run (default 20000)
#   BEFORE    an earlier build, timed and counted beside
set -eu

tool=$(realpath "${1:-build/release/recslice}")
rounds=${2:-9}
many=${3:-20000}
before=
[ -z "${4:-}" ] || before=$(realpath "$4")
sample=$(realpath "$(dirname "$0")/../examples/sample.bin")
source "$(dirname "$0")/common.sh"
work_in mounts
build_cputime
cc -O2 -o "$work/mounts" "$bench_dir/mounts.c"

# Two mount namespaces kept open by a process each: the few mounts there
# are, and MOUNTS more bind mounts of an empty folder. Each holds an
# overlay, o, of lower/ (holding a copy of the sample), read-only.
mkdir -p lower o empty many
cp "$sample" lower/sample.bin
hold() {
    unshare -m sh -c 'mount -t overlay overlay -o lowerdir=lower:empty o &&
                      "$0" empty many "$1" && echo ready && exec sleep infinity' "$work/mounts" "$1" >"ns.$1" &
    pids+=($!)
    until [ -s "ns.$1" ]; do
        kill -0 "$!" 2>/dev/null || { echo "could not make the mounts (root?)" >&2; exit 1; }
        sleep 0.1
    done
}
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
hold 0
hold "$many"
few_ns=${pids[0]} many_ns=${pids[1]}
count() { nsenter -t "$1" -m grep -c '' /proc/self/mountinfo; }
echo "# $(machine)"
echo "# mounts: $(count "$few_ns") and $(count "$many_ns"); $rounds rounds, CPU time (user + system)"

# run NS CASE [BUILD]: one timed run of BUILD (the tool) in the namespace
# of NS, onto a file that is there already, so that its checks run in full.
: >out.unf
run() {
    # Whole paths: a path from the folder nsenter starts in is looked up
    # from outside the namespace.
    local source=$sample
    [ "$2" = plain ] || source=$work/o/sample.bin
    nsenter -t "$1" -m "$work/cputime" "$work/cost" "${3:-$tool}" "$source" "$work/out.unf" 100 16 >/dev/null 2>run.err ||
        { cat run.err >&2; exit 1; }
    cat "$work/cost"
}
echo
echo "| run | build | beside $(count "$few_ns") mounts s | beside $(count "$many_ns") s | ratio |"
echo "|---|---|---:|---:|---:|"
for what in plain overlay; do
    for build in "$tool" $before; do
        : >few >lots >ratios
        for ((i = 0; i < rounds; i++)); do
            a=$(cpu_of "$(run "$few_ns" $what "$build")")
            b=$(cpu_of "$(run "$many_ns" $what "$build")")
            echo "$a" >>few
            echo "$b" >>lots
            ratio "$b" "$a" >>ratios
        done
        label="a small run, file to file"
        [ $what = plain ] || label="the same, its source through an overlay"
        name=this
        [ "$build" = "$tool" ] || name=before
        printf '| %s | %s | %.4f | %.4f | %.2f |\n' "$label" $name "$(seconds <few)" "$(seconds <lots)" "$(median <ratios)"
    done
done

if command -v strace >/dev/null; then
    echo
    echo "System calls of a small run, file to file (strace -c, the loader's included):"
    for build in "$tool" $before; do
        strace -f -c -o calls "$build" "$sample" out.unf 100 16 >/dev/null 2>&1
        printf '  %s: %s\n' "$build" "$(awk '$NF == "total" { print $4 }' calls)"
    done
fi
