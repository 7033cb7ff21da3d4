# What the benchmarks share, sourced by each: a fresh folder in a tmpfs,
# wall and CPU times, medians and the machine they ran on.

# work_in NAME: makes a fresh folder, $work, in BENCH_DIR where it is set
# (a folder on a disk, to see what the sync before the summary costs),
# else in /dev/shm where it can (else $TMPDIR or /tmp), removed at exit, and
# goes there; $base is its parent.
work_in() {
    base=${BENCH_DIR:-/dev/shm}
    [ -n "${BENCH_DIR:-}" ] || { [ -d "$base" ] && [ -w "$base" ]; } || base=${TMPDIR:-/tmp}
    work=$(mktemp -d "$base/recslice-$1.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cd "$work" || exit 1
}

# machine: the date and what the figures were taken on.
machine() {
    local cpu
    cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
    echo "$(date -u +%Y-%m-%d), $(nproc) cores ($cpu), $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)"
}

# timed COMMAND...: runs COMMAND through bench/cputime.c, which writes its
# wall and CPU (user + system) times, "WALL CPU" in nanoseconds, to
# $work/cost; build_cputime builds it into $work first.
bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_cputime() { cc -O2 -o "$work/cputime" "$bench_dir/cputime.c"; }
timed() { "$work/cputime" "$work/cost" "$@"; }
# cost FUNCTION ARG...: runs a function that runs one command with timed,
# and prints that command's "WALL CPU".
cost() {
    "$@"
    cat "$work/cost"
}
# wall_of, cpu_of: the two figures of a cost.
wall_of() { echo "${1% *}"; }
cpu_of() { echo "${1#* }"; }
# ratio A B: A / B.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
# median: of the numbers on stdin, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# seconds: the median of nanosecond times on stdin, in seconds.
seconds() { median | awk '{ print $1 / 1e9 }'; }
