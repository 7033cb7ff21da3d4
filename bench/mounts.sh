#!/usr/bin/env bash
# What the checks of the run's files cost beside many mounts: a small run
# beside the few mounts of a container and beside 20,000, each in a mount
# namespace of its own, round after round: file to file, the source
# through an overlay, and each kind of destination the check looks under
# (a loop device over a file on tmpfs, a file on an overlay, a file on a
# FUSE mount). The table shows median CPU times (user + system) and the
# median of each round's ratio. Then the system calls a small run makes,
# from strace -c. Needs root (mount namespaces, a loop device), bindfs
# and strace.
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
# overlay, o, of lower/ (holding a copy of the sample), read-only; a
# writable overlay, w, and a FUSE view of real/, f, to write into.
mkdir -p lower o empty many real
cp "$sample" lower/sample.bin
: >real/out.unf
# A loop device over a file on tmpfs, which both namespaces see.
mkdir -p shm && mount -t tmpfs none shm && truncate -s 1M shm/loop.img && loop=$(losetup -f --show shm/loop.img)
hold() {
    mkdir -p "o.$1" "w.$1/o" "w.$1/u" "w.$1/w" "f.$1"
    unshare -m sh -c 'mount -t overlay overlay -o lowerdir=lower:empty o &&
                      mount -t overlay overlay -o lowerdir=empty,upperdir=w.$1/u,workdir=w.$1/w w.$1/o &&
                      : >w.$1/o/out.unf && bindfs real f.$1 &&
                      "$0" empty many "$1" && echo ready && exec sleep infinity' "$work/mounts" "$1" >"ns.$1" &
    pids+=($!)
    held+=("$1")
    until [ -s "ns.$1" ]; do
        kill -0 "$!" 2>/dev/null || { echo "could not make the mounts (root?)" >&2; exit 1; }
        sleep 0.1
    done
}
pids=() held=()
# The FUSE drivers live on in their namespaces until their views go.
unhold() {
    local i
    for i in "${!pids[@]}"; do
        nsenter -t "${pids[$i]}" -m fusermount -u "$work/f.${held[$i]}" 2>/dev/null
        kill "${pids[$i]}" 2>/dev/null
    done
    wait 2>/dev/null
    losetup -d "$loop"
    umount "$work/shm"
    rm -rf "$work"
}
trap unhold EXIT
hold 0
hold "$many"
few_ns=${pids[0]} many_ns=${pids[1]}
few=0
count() { nsenter -t "$1" -m grep -c '' /proc/self/mountinfo; }
echo "# $(machine)"
echo "# mounts: $(count "$few_ns") and $(count "$many_ns"); $rounds rounds, CPU time (user + system)"

# run NS MOUNTS CASE [BUILD]: one timed run of BUILD (the tool) in the
# namespace of NS, which holds MOUNTS more mounts, onto a file that is
# there already, so that its checks run in full.
: >out.unf
run() {
    # Whole paths: a path from the folder nsenter starts in is looked up
    # from outside the namespace.
    local source=$sample dest=$work/out.unf
    case $3 in
    overlay) source=$work/o/sample.bin ;;
    loop) dest=$loop ;;
    overlay_dest) dest=$work/w.$2/o/out.unf ;;
    fuse_dest) dest=$work/f.$2/out.unf ;;
    esac
    nsenter -t "$1" -m "$work/cputime" "$work/cost" "${4:-$tool}" "$source" "$dest" 100 16 >/dev/null 2>run.err ||
        { cat run.err >&2; exit 1; }
    cat "$work/cost"
}
echo
echo "| run | build | beside $(count "$few_ns") mounts s | beside $(count "$many_ns") s | ratio |"
echo "|---|---|---:|---:|---:|"
for what in plain overlay loop overlay_dest fuse_dest; do
    for build in "$tool" $before; do
        : >few >lots >ratios
        for ((i = 0; i < rounds; i++)); do
            a=$(cpu_of "$(run "$few_ns" $few $what "$build")")
            b=$(cpu_of "$(run "$many_ns" "$many" $what "$build")")
            echo "$a" >>few
            echo "$b" >>lots
            ratio "$b" "$a" >>ratios
        done
        case $what in
        plain) label="a small run, file to file" ;;
        overlay) label="the same, its source through an overlay" ;;
        loop) label="onto a loop device over a file on tmpfs" ;;
        overlay_dest) label="onto a file on an overlay" ;;
        fuse_dest) label="onto a file on a FUSE mount (bindfs)" ;;
        esac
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
