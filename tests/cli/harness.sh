#!/usr/bin/env bash
# The case runner that every table of tests/cli shares. Each case runs
# the built tool in a fresh folder and compares its exit status, stdout,
# stderr and destination with bytes written out by hand from the UNF format.
#
# A table script sources this file with its own arguments, then its tool's
# words (recslice_words.sh, unfcheck_words.sh), which name the case's two
# files as $source_file and $dest_file:
#   TABLE [--windows] TOOL [RUNNER...]
#   --windows   the tool is a Windows build: its console streams are text
#               streams, so each "\n" reaches a redirected stdout or stderr
#               as "\r\n" (and "\r\n" as "\r\r\n"). Cases that need POSIX
#               devices or pipes are skipped.
#   TOOL        the tool's binary; RUNNER, if given, runs it (wine).
# and ends with `finish`.
set -u

windows=0
if [ "${1:-}" = --windows ]; then
    windows=1
    shift
fi
tool=$(realpath "$1")
shift
runner=("$@")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Under TMPDIR: the test runner gives each run a folder of its own there.
work=$(mktemp -d "${TMPDIR:-/tmp}/cases.XXXXXX")
# A table ended by its test's timeout undoes what its cases left of their
# views (views.sh) before its folder goes.
end_table() {
    local dir
    if declare -F leftovers >/dev/null; then
        for dir in "$work"/*/; do
            (cd "$dir" && leftovers) 2>/dev/null
        done
    fi
    rm -rf "$work"
}
trap end_table EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

passed=0 failed=0 skipped=0

# Writes the printf escapes of $2 to the file $1. On Windows the console
# texts get their text-mode line ends.
expect() {
    printf '%b' "$2" >"$1"
    if [ "$3" = console ] && [ $windows = 1 ]; then
        perl -pi -e 's/\n/\r\n/g' "$1"
    fi
}

# Prints the start of both files, byte by byte, to show where they part.
show_diff() {
    echo "    $1: expected then got:"
    od -An -c "$2" | head -8 | sed 's/^/      /'
    echo "      ---"
    od -An -c "$3" | head -8 | sed 's/^/      /'
}

# reap FILE COMMAND...: runs COMMAND and writes how it ended to FILE,
# "exit N" or "signal N": a shell's $? is 128 + N for both. A command
# that waits for ever (a tool stuck in a write that nothing reads) is
# killed after four times the cases' patience and ends as "timed out", so
# that the case fails by name and the table goes on.
reap() {
    perl -e 'my ($how, $limit) = (shift, shift); my $pid = fork // die "fork: $!";
             if (!$pid) { exec @ARGV or exit 127 }
             my $late = 0;
             $SIG{ALRM} = sub { $late = 1; kill "KILL", $pid };
             alarm $limit;
             1 until waitpid($pid, 0) == $pid;
             my $s = $?;
             open my $f, ">", $how or die;
             print $f ($late ? "timed out" : $s & 127 ? "signal " . ($s & 127) : "exit " . ($s >> 8)); close $f;
             exit($s & 127 ? 128 + ($s & 127) : $s >> 8)' "$1" $((${RECSLICE_PATIENCE:-30} * 4)) "${@:2}"
}

# ended STATUS: how a case's STATUS says the tool ends: a number is an
# exit status, a signal's name (TERM) a death by that signal.
ended() {
    case $1 in
    [0-9]*) echo "exit $1" ;;
    *) echo "signal $(kill -l "$1")" ;;
    esac
}

# run_case NAME STATUS ARGS SOURCE STDOUT STDERR DEST [SETUP]: a case, run
# where its group is the one this run of the table takes (t, t_strace,
# t_root below)
#   STATUS  the exit status, or the name of the signal the tool dies of
#   ARGS    the command line, split into words as the shell splits it,
#           with no file name expansion: /? stays /?
#   SOURCE  printf escapes written to $source_file first, or - for none
#   STDOUT  printf escapes of the console text stdout must hold, or @FILE:
#           stdout holds exactly the bytes of FILE, made by SETUP
#   DEST    printf escapes that $dest_file must hold, - when it must not
#           exist, @FILE to compare with FILE, made by SETUP, or * when
#           it is a device that cannot be compared
#   SETUP   shell run in the case's folder before the tool. It may write
#           .feed, which the tool reads through a pipe as standard input,
#           or redefine feed, the command that writes that pipe; and it may
#           set the array wrap, a command that runs the tool (strace, a
#           shell that sets limits), and after, shell run once the tool
#           has ended, which may add a failure to the array bad
# Every case also checks that $source_file is left as it was.
run_case() {
    local name=$1 log_from=0
    # wine's server logs what it ends a program for; the lines a case adds
    # go with its failure.
    [ -z "${RECSLICE_WINE_LOG:-}" ] || log_from=$(($(stat -c %s "$RECSLICE_WINE_LOG" 2>/dev/null || echo 0) + 1))
    try_case "$@"
    # Every way the tool fails says so; an exit 1 with no word at all is wine
    # ending the program (its server does, over a protocol error) or failing
    # to start it, so such a case is run once more, from a fresh folder.
    if [ ${#bad[@]} != 0 ] && [ $windows = 1 ] && {
        [ "$bad" = "setup failed" ] || { [ "$(cat .how)" = "exit 1" ] && [ ! -s .stdout ] && [ ! -s .stderr ]; }
    }; then
        echo "rerun $name: ${bad[*]}, with no word from the tool"
        show_wine_log "$log_from"
        cd "$work" && rm -rf "${work:?}/$name"
        try_case "$@"
    fi
    if [ ${#bad[@]} = 0 ]; then
        passed=$((passed + 1))
        return
    fi
    failed=$((failed + 1))
    echo "FAIL $name: ${bad[*]}"
    for what in "${bad[@]}"; do
        case $what in
        stdout) show_diff stdout "$want_out" .stdout ;;
        stderr) show_diff stderr .want_err .stderr ;;
        "$dest_file") show_diff "$dest_file" "$want_dest" "$dest_file" ;;
        esac
    done
    show_wine_log "$log_from"
}

# show_wine_log FROM: wine's log from byte FROM on, if it grew.
show_wine_log() {
    [ -z "${RECSLICE_WINE_LOG:-}" ] || tail -c +"$1" "$RECSLICE_WINE_LOG" 2>/dev/null | head -20 | sed 's/^/    wine: /'
}

# try_case: runs one case of t and judges it, into bad (empty when it
# passed), want_out and want_dest.
try_case() {
    local name=$1 status=$2 args=$3 source=$4 out=$5 err=$6 dest=$7 setup=${8:-}
    local dir="$work/$name"
    mkdir -p "$dir" && cd "$dir" || exit 2
    [ "$source" = - ] || printf '%b' "$source" >"$source_file"
    : >.feed
    feed() { cat .feed; }
    wrap=()
    after=
    bad=()
    if [ -n "$setup" ] && ! eval "$setup"; then
        bad=("setup failed")
        return
    fi
    [ ! -f "$source_file" ] || cp "$source_file" .source.orig
    local argv word outside=()
    set -f
    eval "argv=($args)"
    set +f
    # A name at the root that a case means as an option or a missing file
    # (/D, /?) must not be there before the tool runs, nor be made by it: a
    # slip that made one would change every later run on this machine, so
    # what it made is taken away.
    for word in "${argv[@]}"; do
        case $word in
        /*/*) ;;
        /*)
            if [ -e "$word" ]; then
                bad=("$word exists; the case needs it absent")
                return
            fi
            outside+=("$word")
            ;;
        esac
    done
    reap .how "${wrap[@]}" "${runner[@]}" "$tool" "${argv[@]}" >.stdout 2>.stderr < <(feed)
    # The feed ends too before the case is judged: none outlives its case.
    wait $! 2>/dev/null
    [ -z "$after" ] || eval "$after"
    for word in "${outside[@]}"; do
        if [ -e "$word" ]; then
            bad+=("made $word")
            rm -f -- "$word"
        fi
    done
    [ "$(cat .how)" = "$(ended "$status")" ] || bad+=("$(cat .how), expected $(ended "$status")")
    want_out=.want_out
    if [ "${out:0:1}" = @ ]; then
        want_out=${out#@}
    else
        expect .want_out "$out" console
    fi
    cmp -s "$want_out" .stdout || bad+=(stdout)
    expect .want_err "$err" console
    cmp -s .want_err .stderr || bad+=(stderr)
    want_dest=.want_dest
    case $dest in
    -) [ ! -e "$dest_file" ] || bad+=("$dest_file exists") ;;
    '*') ;;
    *)
        if [ "${dest:0:1}" = @ ]; then
            want_dest=${dest#@}
        else
            expect .want_dest "$dest" binary
        fi
        cmp -s "$want_dest" "$dest_file" || bad+=("$dest_file")
        ;;
    esac
    [ ! -e .source.orig ] || cmp -s .source.orig "$source_file" || bad+=("$source_file changed")
}

# has_mode FILE MODE: in a case's after, FILE's permission bits are MODE
# (octal, as stat prints them).
has_mode() {
    local got
    got=$(stat -c %a "$1")
    [ "$got" = "$2" ] || bad+=("mode $got")
}

# skip NAME WHAT: a case that cannot run here is counted, with what it needs.
skip() {
    echo "skipped $1: needs $2"
    skipped=$((skipped + 1))
}

# Which of a table's cases a run of it takes: with RECSLICE_CASES unset,
# those that need nothing a machine may lack; with strace, those that
# inject faults with strace; with root, those that need root (loop
# devices, file systems made and mounted in mount namespaces of each
# case's own, the tools that make them). CTest runs each group as a test
# of its own, so that a group this machine cannot run shows in its
# summary as skipped: such a run ends at once, exit 77, saying what is
# missing.
cases=${RECSLICE_CASES:-plain}
missing=()
case $cases in
plain) ;;
strace)
    command -v strace >/dev/null || missing+=(strace) ;;
root)
    [ "$(id -u)" = 0 ] || missing+=(root)
    unshare -m true 2>/dev/null || missing+=("mount namespaces")
    losetup -f >/dev/null 2>&1 || missing+=("a free loop device")
    for need in strace runuser mkfs.ext2 partx mkfs.btrfs btrfs mkfs.vfat mkfs.exfat fusefat mount.exfat-fuse \
        bindfs fusermount; do
        command -v "$need" >/dev/null || missing+=("$need")
    done ;;
*)
    echo "RECSLICE_CASES=$cases: no such group of cases"
    exit 2 ;;
esac
if [ ${#missing[@]} != 0 ]; then
    echo "skipped: these cases need ${missing[*]}"
    exit 77
fi

# t ...: a case that needs nothing a machine may lack (run_case's arguments).
t() {
    [ "$cases" = plain ] || return 0
    run_case "$@"
}

# Cases that need POSIX devices, pipes or links.
t_posix() {
    [ "$cases" = plain ] || return 0
    if [ $windows = 1 ]; then
        skip "$1" 'POSIX files'
        return
    fi
    run_case "$@"
}

# t_strace ...: a case that injects faults with strace.
t_strace() {
    [ "$cases" = strace ] || return 0
    run_case "$@"
}

# t_root ...: a case that needs root, and mount namespaces, loop devices
# and file systems of its own.
t_root() {
    [ "$cases" = root ] || return 0
    run_case "$@"
}

# t_root_as_nobody ...: a root case whose tool runs as nobody, who must
# reach the tool and the cases' folder; a build or TMPDIR under a folder
# only root may enter (a clone in a mktemp -d) does not let it, and the
# case says why it is skipped.
t_root_as_nobody() {
    [ "$cases" = root ] || return 0
    chmod 711 "$work"
    if ! runuser -u nobody -- test -x "$tool" -a -x "$work"; then
        skip "$1" 'a build and a TMPDIR that an ordinary user can reach'
        return
    fi
    run_case "$@"
}

# strace_on FILE RULE: run the tool under strace, faulting its syscalls on
# FILE. A sanitizer build's leak check cannot run under ptrace: it is off there.
strace_on() {
    wrap=(strace -f -qqq -o /dev/null -E ASAN_OPTIONS=detect_leaks=0 -P "$PWD/$1" -e inject="$2")
}

# glyphs N: the escapes of the spinner's first N steps.
glyphs() {
    local i
    for ((i = 0; i < $1; i++)); do
        case $((i % 4)) in
        0) printf -- '-\\b' ;;
        1) printf '\\\\\\b' ;;
        2) printf '|\\b' ;;
        3) printf '/\\b' ;;
        esac
    done
}

# frames FILE NUMBYTES HEADER COUNT: the first COUNT records of FILE after
# its header, framed as "<NUMBYTES>,<bytes>\r\n".
frames() {
    local i
    for ((i = 0; i < $4; i++)); do
        printf '%d,' "$2"
        dd if="$1" iflag=skip_bytes,count_bytes skip=$(($3 + i * $2)) count="$2" status=none
        printf '\r\n'
    done
}

# wait_for COMMAND...: polls COMMAND for up to RECSLICE_PATIENCE seconds
# (30): a gate on what the case controls, which a slow machine makes
# slower, not wrong. (The mutation check asks for less: a tool that never
# gets there has failed either way.)
wait_for() {
    local i
    for ((i = 0; i < ${RECSLICE_PATIENCE:-30} * 20; i++)); do
        "$@" && return 0
        sleep 0.05
    done
    echo "    gave up waiting for: $*" >&2
    return 1
}

# read_all: the pipe on stdout holds nothing: its reader has read it all.
read_all() { perl -e '$n = pack("L", 0); ioctl(STDOUT, 0x541B, $n) or exit 1; exit(unpack("L", $n) != 0)'; }

# with_default_interrupts_after_strace: as with_default_interrupts, inside
# the strace that strace_on set up.
with_default_interrupts_after_strace() {
    wrap+=(perl -e '$SIG{$_} = "DEFAULT" for qw(INT TERM HUP QUIT); exec @ARGV')
}

# with_default_interrupts: the tool runs with every signal at its default,
# as an interactive shell leaves them (a script's background jobs ignore
# SIGINT and SIGQUIT), and writes its pid to .pid for a case to signal it.
with_default_interrupts() {
    wrap=(perl -e '$SIG{$_} = "DEFAULT" for qw(INT TERM HUP QUIT);
                   open my $f, ">", ".pid" or die; print $f $$; close $f; exec @ARGV')
}

# limit_size KIB: run the tool with its file size capped, SIGXFSZ left at
# its default, which would kill a tool that did not ignore it.
limit_size() { wrap=(bash -c "trap - XFSZ; ulimit -f $1; exec \"\$@\"" limit); }

# opening_fifo: the tool (its pid in .pid) waits in the open of a FIFO for
# the other end.
opening_fifo() { [[ $(cat "/proc/$(cat .pid 2>/dev/null)/wchan" 2>/dev/null) == *partner* ]]; }
# interrupt_opening SIGNAL: the tool gets SIGNAL while it waits to open a
# FIFO, which nothing ever opens from the other end.
interrupt_opening() {
    with_default_interrupts
    (wait_for opening_fifo && kill -s "$1" "$(cat .pid)") &
    after='wait'
}

# write_waits: the tool (its pid in .pid) is blocked writing to a pipe;
# polled_write_waits: it waits in poll for room in a non-blocking one.
write_waits() { [[ $(cat "/proc/$(cat .pid)/wchan" 2>/dev/null) == *pipe_write* ]]; }
polled_write_waits() { [[ $(cat "/proc/$(cat .pid)/wchan" 2>/dev/null) == *poll* ]]; }
# delivered SIGNAL: no SIGNAL is pending for the tool any more: it has
# been taken, and a second one is a second interrupt, not the same one.
delivered() {
    local bit=$((1 << ($(kill -l "$1") - 1))) mask
    for mask in $(awk '/^(SigPnd|ShdPnd):/ { print $2 }' "/proc/$(cat .pid)/status" 2>/dev/null); do
        [ $((0x$mask & bit)) = 0 ] || return 1
    done
}

# reader_after_signals N SIGNAL [HOW] [FIFO]: FIFO (out.fifo) has a reader
# that opens it at once but reads nothing until the tool, blocked writing
# to it, has taken SIGNAL N times; then it reads all to got.out. HOW is a
# list of words: with never, the reader goes on reading nothing; with
# full, the pipe is full of 64 KiB of zeros before the tool opens it, so
# that its first write waits before it has written a byte (a signal then
# fails it, where otherwise it comes back short); with small, the pipe
# holds 4096 bytes instead of 64 KiB; with polled, the tool's descriptor
# is non-blocking and it waits in poll. A reader that reads is waited for
# until it has read to the end (.read_all): what is still in the pipe when
# the tool ends is part of got.out. Only the one that never reads is ended
# by the case.
reader_after_signals() {
    local times=$1 signal=$2 how=" ${3:-} " fifo=${4:-out.fifo}
    with_default_interrupts
    mkfifo "$fifo"
    local hold= waits=write_waits
    [[ $how != *" polled "* ]] || waits=polled_write_waits
    if [[ $how == *" small "* ]]; then
        # The pipe is made small before the tool can open it and write (a
        # pipe that already holds more refuses to shrink): opened for
        # writing too while its size is set, so that the open does not wait,
        # and that end held until the reader has its own.
        exec {hold}<>"$fifo"
        if ! perl -e 'fcntl(STDIN, 1031, 4096) or die "F_SETPIPE_SZ: $!"' <&"$hold"; then
            exec {hold}>&-
            return 1
        fi
    fi
    (
        exec 3<"$fifo"
        [ -z "$hold" ] || exec {hold}>&-
        wait_for test -s .pid >/dev/null || exit
        for ((i = 0; i < times; i++)); do
            wait_for "$waits" >/dev/null && kill -s "$signal" "$(cat .pid)" && wait_for delivered "$signal" >/dev/null
        done
        if [[ $how == *" never "* ]]; then
            # The signals must end the tool: one that goes on is let go
            # (its writes then fail) and fails the case.
            wait_for test -e .how >/dev/null || touch .went_on
            exit
        fi
        cat <&3 >got.out && touch .read_all
    ) &
    echo $! >.reader
    [ -z "$hold" ] || exec {hold}>&-
    [[ $how != *" full "* ]] || head -c 65536 /dev/zero >"$fifo"
    if [[ $how == *" never "* ]]; then
        after='wait $(cat .reader) 2>/dev/null; [ ! -e .went_on ] || bad+=("the tool went on after the signals")'
    else
        after='wait_for test -e .read_all || bad+=("the reader did not read to the end")
               kill $(cat .reader) 2>/dev/null; wait $(cat .reader) 2>/dev/null'
    fi
}

# slow_reader FIFO: a reader drains FIFO into got.out 4 KiB at a time,
# with a pause between, so that the pipe fills; the case waits for it to
# reach the end (.read_all).
slow_reader() {
    mkfifo "$1"
    (perl -e 'while (sysread(STDIN, $b, 4096)) { print $b; select(undef, undef, undef, 0.002) }' <"$1" >got.out
     touch .read_all) &
    after='wait_for test -e .read_all || bad+=("the reader did not read to the end")'
}

# nonblocking FD...: the tool starts with its descriptors FD non-blocking,
# as another process may leave them. (The handles are kept, since one that
# goes out of scope closes its descriptor, and $^F keeps perl from closing
# those past 2 when it runs the tool.)
nonblocking() {
    wrap=(perl -MFcntl -e '$^F = 255; my @kept = map { open(my $f, "<&=", $_) or die "$_: $!"; $f } split / /, shift;
                           fcntl($_, F_SETFL, fcntl($_, F_GETFL, 0) | O_NONBLOCK) or die for @kept; exec @ARGV' "$*" "${wrap[@]}")
}

# few_descriptors N: after what wrap holds, the tool may open descriptors
# 0 to N - 1 only, with standard input closed and none past 2 left open
# from the case's runner.
few_descriptors() {
    wrap+=(bash -c 'for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ "$fd" -le 2 ] || eval "exec $fd>&-"; done
                   ulimit -n "$0" && exec "$@" <&-' "$1")
}

# socket_stdin: the tool's stdin is a socket that brings what the feed
# writes, as it comes.
socket_stdin() {
    wrap=(perl -MSocket -e 'socketpair(my $tool, my $feed, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die "socketpair: $!";
                            if (!fork) { close $tool; binmode STDIN; syswrite($feed, $_) while sysread(STDIN, $_, 65536); exit }
                            close $feed; open(STDIN, "<&", $tool) or die; exec @ARGV' "${wrap[@]}")
}

# stderr_room BYTES: the tool's stderr is a one-page pipe that nobody reads
# while the tool runs, holding all but BYTES of it when the tool starts;
# once the tool has ended, what the pipe holds past that is in err.got, and
# the wrapper ends as the tool did.
stderr_room() {
    wrap=(perl -e 'pipe(my $r, my $w) or die; fcntl($w, 1031, 4096) or die "F_SETPIPE_SZ: $!";
                   syswrite($w, "x" x (4096 - shift)) or die;
                   my $pid = fork // die;
                   if (!$pid) { close $r; open(STDERR, ">&", $w) or die; exec @ARGV or die }
                   close $w; waitpid($pid, 0); my $status = $?;
                   sysread($r, my $held, 8192); open(my $got, ">", "err.got") or die;
                   print $got ($held =~ s/^x*//r); close $got;
                   exit($status >> 8) unless $status & 127;
                   $SIG{$_} = "DEFAULT" for qw(INT TERM HUP QUIT); kill($status & 127, $$); exit 128' "$1" "${wrap[@]}")
}

# stream_to_fifo FD FIFO: the tool's descriptor FD (1, 2) goes to FIFO,
# which a reader_after_signals set up, instead of the case's file.
stream_to_fifo() { wrap=(bash -c "exec \"\$@\" $1>$2" to_fifo "${wrap[@]}"); }

# unf_of FILE NUMBYTES: all of FILE framed as whole records, then 0x1A;
# for sources too large for frames.
unf_of() {
    perl -e 'binmode STDIN; binmode STDOUT; $/ = \$ARGV[0];
             while (<STDIN>) { print "$ARGV[0],$_\r\n" } print "\032"' "$2" <"$1"
}

# Prints the tally; the table's exit status is whether every case passed.
finish() {
    echo "$passed passed, $failed failed, $skipped skipped"
    [ $failed = 0 ]
}
