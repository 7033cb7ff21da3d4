# What the tests in wine's console share: a folder of the test's own (the
# current directory, $work), a tmux server of its own kept for the test's
# life, and the console pane each run is started in.
# Sourced once the test has read its arguments into runner (wine and
# what it needs); exits 77 where tmux is missing.
if ! command -v tmux >/dev/null; then
    echo "skipped: tmux is missing"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/console.XXXXXX")
tm() { tmux -S "$work/tmux.sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 2
# A server ends with its last session, and a command that came in between
# would find none, or one on its way out: one idle session keeps it for
# the test's life.
if ! tm new-session -d -s keep "exec sleep 100000" \; set -g exit-empty off; then
    echo "FAIL: no tmux server"
    exit 1
fi

# waits_for SECONDS COMMAND...: polls COMMAND for up to SECONDS seconds.
waits_for() {
    local i
    for ((i = 0; i < $1 * 20; i++)); do
        "${@:2}" && return 0
        sleep 0.05
    done
    return 1
}
# waits COMMAND...: polls COMMAND for up to RECSLICE_PATIENCE seconds (30).
waits() { waits_for "${RECSLICE_PATIENCE:-30}" "$@"; }

# pane: what the console pane shows.
pane() { tm capture-pane -p -t run; }
failed=0
fail() {
    echo "FAIL $1: $2"
    pane | sed 's/^/    | /'
    failed=1
}

# in_pane LINE: runs the shell command LINE in a fresh console pane, its
# exit status to the file status once it ends.
in_pane() {
    rm -f status
    if tm has-session -t run 2>/dev/null; then
        tm kill-session -t run || fail "$1" "the last pane stayed"
    fi
    printf '%s\necho "exit $?" >status\nexec sleep 600\n' "$1" >pane.sh
    tm -u new-session -d -s run -x 80 -y 12 "bash pane.sh" || fail "$1" "no pane"
}

# A program by its path as wine's Windows side sees it (Z: is the root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
