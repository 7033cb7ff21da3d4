#!/usr/bin/env bash
# The spinner on a real terminal, where it is drawn on a clock:
# - while the test hands records in one at a time, each record's glyph
#   shows after the settings lines; at the end the summary lands over the
#   last glyph;
# - a fast conversion ends with the summary over the mark;
# - what reaches the terminal stays small: far fewer than the two bytes per
#   record a redirected stderr gets, and no more than 20 draws a second
#   from a source that keeps the tool waiting;
# - a file name outside ASCII reads right in a message (a Windows build
#   writes it to the console as UTF-16), and its control characters show
#   as ?.
# Each step waits on what the screen shows, with a generous deadline, never
# on a fixed pause: a slow machine makes the test slower, not wrong.
# - the mark turns while a slow regular file is read, not only where the
#   source keeps the tool waiting;
# - a run too short for the clock draws only its last glyph, however many
#   pieces it read its source in;
# - unfcheck's share of the file read grows as it reads, drawn at most
#   four times a second;
# - every message of both tools that names a file shows the name's
#   control characters as ?, and nothing of them reaches the terminal.
# usage: terminal.sh RECSLICE UNFCHECK [RUNNER...]   (exit 77: skipped,
#   tmux is missing)
#   RUNNER, if given, runs the tools (wine, whose console then stands in
#   for a Windows console); the cases that need a POSIX pipe name or the
#   terminal's raw bytes are skipped.
set -u
tool=$(realpath "$1")
unfcheck=$(realpath "$2")
shift 2
runner=("$@")
# RECSLICE_CASES=script takes the cases that watch the terminal's raw
# bytes under script (util-linux), some of them with strace slowing the
# tool; unset, the cases on a tmux screen. CTest runs each as a test of
# its own, skipped (77) where what it needs is missing.
cases=${RECSLICE_CASES:-plain}
case $cases in
plain) needs=(tmux) ;;
script) needs=(script strace) ;;
*) echo "RECSLICE_CASES=$cases: no such group of cases"; exit 2 ;;
esac
for need in "${needs[@]}"; do
    if ! command -v "$need" >/dev/null; then
        echo "skipped: these cases need $need"
        exit 77
    fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/terminal.XXXXXX")
# A tmux server of the test's own, on a socket in its folder.
tm() { tmux -S "$work/tmux.sock" -f /dev/null "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 2

pane() { tm capture-pane -p -t run; }
fail() {
    echo "FAIL: $1"
    [ "$cases" != plain ] || pane | sed 's/^/    | /'
    exit 1
}
# A server ends with its last session, and a command that came in between
# would find none, or one on its way out: one idle session keeps it for
# the test's life.
if [ "$cases" = plain ]; then
    tm new-session -d -s keep "exec sleep 100000" \; set -g exit-empty off || fail "no tmux server"
fi
# in_pane SCRIPT: runs the shell SCRIPT in a fresh 80x12 pane; it writes
# its status to the file status, then the pane stays.
in_pane() {
    if tm has-session -t run 2>/dev/null; then
        tm kill-session -t run || fail "the last pane stayed"
    fi
    rm -f status
    printf '%s\necho "exit $?" >status\nexec sleep 600\n' "$1" >pane.sh
    # A UTF-8 terminal, as wine's console needs to show any name.
    tm -u new-session -d -s run -x 80 -y 12 "LC_ALL=C.UTF-8 bash pane.sh" || fail "no pane for: $1"
}
# shows FIRST,LAST TEXT: polls, for up to RECSLICE_PATIENCE seconds (30),
# until those lines of the pane read TEXT.
shows() {
    local i
    for ((i = 0; i < ${RECSLICE_PATIENCE:-30} * 20; i++)); do
        [ "$(pane | sed -n "$1p")" = "$2" ] && return 0
        sleep 0.05
    done
    return 1
}
# finished [STATUS]: waits, for up to twice RECSLICE_PATIENCE seconds
# (60), for the pane's run to end; true where it ended with STATUS (0).
finished() {
    local i
    for ((i = 0; i < ${RECSLICE_PATIENCE:-30} * 40; i++)); do
        [ -s status ] && break
        sleep 0.05
    done
    [ "$(cat status 2>/dev/null)" = "exit ${1:-0}" ]
}
# ended [STATUS]: as finished, and the test fails where the run did not
# end so.
ended() { finished "$@" || fail "the run did not end with status ${1:-0}"; }
# in_pane_shows STATUS FIRST,LAST TEXT SCRIPT: SCRIPT in a fresh pane ends
# with STATUS, and those lines of the pane read TEXT. wine's server now and
# then ends a program it has started with exit 1 and not a word (the
# tables run such a case again too): under a runner, a run that ended so
# and left the pane blank is run once more, saying so.
in_pane_shows() {
    local try
    for try in 1 2; do
        in_pane "$4"
        finished "$1" && shows "$2" "$3" && return 0
        [ ${#runner[@]} != 0 ] && [ $try = 1 ] && [ "$(cat status 2>/dev/null)" = "exit 1" ] &&
            [ -z "$(pane | tr -d ' \n')" ] || return 1
        echo "rerun: the pane stayed blank, and the run ended with exit 1"
    done
}
run="${runner[*]} \"$tool\""

# names_on_the_terminal: each message of both tools that names a file, the
# name full of control characters, as script records what reaches the
# terminal: the name shows them as ?, and not one of them gets through.
names_on_the_terminal() {
    local name=$'bad\033[2J\a\r\n\177name' shown='bad?[2J????name' args expected redirect checked=0
    head -c 8 /dev/zero >src.bin
    printf '3,abc\r\n\032' >src.unf
    : >"$name.unf"
    ln src.bin "$name.bin"
    ln src.unf "$name.out"
    while IFS='|' read -r args expected; do
        eval "args=($args)"
        checked=$((checked + 1))
        # What is a terminal is asked of the stream the message goes to:
        # with only stderr on the terminal the name is shown the same, and
        # stderr in a file gets the name's bytes as they are.
        for redirect in '' ' >/dev/null'; do
            # (script reads its input, which here is the cases still to come.)
            SHELL=/bin/bash script -q -e -c "$(printf '%q ' "${args[@]}")$redirect" typescript </dev/null >/dev/null
            grep -qaF "$expected" <(tr -d '\r' <typescript) || fail "no \"$expected\" on the terminal, with${redirect:- nothing redirected}"
            ! grep -qa $'[\033\a\177]' typescript || fail "the name's control characters reached the terminal, with${redirect:- nothing redirected}: ${args[*]}"
        done
        SHELL=/bin/bash script -q -e -c "$(printf '%q ' "${args[@]}") 2>stderr" typescript </dev/null >/dev/null
        [[ "$(<stderr)" == *"${expected//"$shown"/"$name"}"$'\r' ]] || fail "the name's bytes not as they are in a file: ${args[*]}"
    done <<CASES
"\$tool" "missing-\$name" out.unf 4 0|Unable to open source file <missing-$shown>.
"\$tool" src.bin "nodir/\$name" 4 0|Unable to open Destination File <nodir/$shown>.
"\$tool" src.bin "\$name.bin" 4 0|Destination File <$shown.bin> is the source file.
"\$unfcheck" "missing-\$name"|Unable to open UNF file <missing-$shown>.
"\$unfcheck" "\$name.unf"|Error in UNF file <$shown.unf> at byte 0: expected a length digit or the end mark; whole records end at byte 0.
"\$unfcheck" src.unf "\$name.out"|Destination File <$shown.out> is the source file.
CASES
    [ "$checked" = 6 ] || fail "$checked of the 6 messages were looked at"
    echo "passed: every message that names a file shows its control characters as ?"
}
settings() { printf 'Skipping %s Bytes of Header.\nExtracting %s Bytes Per Record.' "$1" "$2"; }

if [ "$cases" = plain ]; then
    if [ ${#runner[@]} = 0 ]; then
        # Eight 10-byte records, each handed in once the last one's glyph
        # shows: every glyph of the cycle, twice, in turn.
        mkfifo feed
        in_pane "$run /dev/stdin out.unf 10 0 <feed"
        exec 3>feed
        glyphs='-\|/-\|/'
        for ((i = 0; i < 8; i++)); do
            printf 0123456789 >&3
            shows 3 "${glyphs:i:1}" || fail "line 3 did not show record $((i + 1))'s glyph '${glyphs:i:1}'"
        done
        shows 1,2 "$(settings 0 10)" || fail "the settings lines mid-run"
        exec 3>&-
        ended
        shows 3 "Completed.  Copied 8 Lines." || fail "line 3 at the end of the records"
        echo "passed: each record's glyph as it comes, summary over the mark at the end"
    else
        echo "skipped: the records handed in one at a time, which need a POSIX pipe name"
    fi

    # unfcheck shows how far a long check has read: bytes from a pipe while
    # it waits, erased before the summary.
    if [ ${#runner[@]} = 0 ]; then
        mkfifo unf_feed
        in_pane "\"$unfcheck\" /dev/stdin out.bin <unf_feed"
        exec 3>unf_feed
        printf '3,abc\r\n' >&3
        shows 1 "7 bytes checked" || fail "line 1 did not show the bytes checked while the check waited"
        printf '3,def\r\n\032' >&3
        exec 3>&-
        ended
        shows 1 "Completed.  Checked 2 Lines of 3 Bytes." || fail "the summary over the progress"
        echo "passed: a check that waits shows the bytes it has read, erased before the summary"
    fi

    in_pane_shows 1 3 "Unable to open source file <manquant-日本.bin>." "$run manquant-日本.bin out.unf 3 0" ||
        fail "the name in the message, $(cat status 2>/dev/null)"
    echo "passed: a name outside ASCII reads right in a message"

    # Control characters in a name show as ?: it cannot forge a line, move
    # the cursor or clear the screen.
    head -c 16 /dev/zero >src.bin
    in_pane_shows 1 1,3 "$(settings 16 4)
Unable to open Destination File <nodir/evil?Completed.  Copied 2 Lines.??[2J?>." \
        "$run src.bin \$'nodir/evil\\nCompleted.  Copied 2 Lines.\\r\\033[2J\\037' 4 16" ||
        fail "the name's control characters reached the terminal, $(cat status 2>/dev/null)"
    echo "passed: a name's control characters show as ?"

    # A million one-byte records as fast as the tool goes.
    head -c 1000000 /dev/zero >src.bin
    in_pane_shows 0 1,3 "$(settings 0 1)
Completed.  Copied 1000000 Lines." "$run src.bin out.unf 1 0" || fail "the screen after a fast run, $(cat status 2>/dev/null)"
    echo "passed: a fast run ends with the summary over the mark"
fi

# The same run under script, which records all that reaches the terminal:
# a redirected stderr would get 2 MB of pairs.
if [ "$cases" = script ]; then
    head -c 1000000 /dev/zero >src.bin
    script -q -e -c "$run src.bin out.unf 1 0" typescript >/dev/null || fail "the run under script failed"
    bytes=$(wc -c <typescript)
    [ "$bytes" -lt 20000 ] || fail "$bytes bytes reached the terminal for a million records"
    # The last glyph drawn is the last record's: the millionth shows "/".
    # Terminal controls (wine's console moves the cursor with them) are
    # dropped first.
    last=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' typescript | tr -d '\r\b' | grep -ao '.Completed\.' | tail -n 1)
    [ "${last:0:1}" = / ] || fail "the glyph before the summary was '${last:0:1}', not '/'"
    echo "passed: $bytes bytes reached the terminal for a million records"
    # Records through a pipe, one every half millisecond: the tool waits
    # for each, and keeps the pace of at most 20 draws a second all the
    # same. (The records need a POSIX pipe name.)
    if [ ${#runner[@]} = 0 ]; then
        start=$(date +%s%N)
        script -q -e -c "perl -e '\$| = 1; for (1 .. 4000) { print \"x\"; select(undef, undef, undef, 0.0005) }' |
                         $run /dev/stdin out.unf 1 0" typescript >/dev/null || fail "the run on a slow pipe failed"
        ms=$((($(date +%s%N) - start) / 1000000))
        draws=$(tr -cd '\b' <typescript | wc -c)
        [ "$draws" -le $((ms / 50 + 2)) ] || fail "$draws draws in $ms ms from a slow pipe"
        echo "passed: $draws draws in $ms ms from a slow pipe"
        # A conversion from a regular file whose reads strace holds up
        # 60 ms each, longer than the clock's interval: the mark turns as
        # the records come, not only at the end. Each read takes 20165
        # records of 13 bytes, so each read's glyph is one on from the last's.
        head -c $((16 * 262145)) /dev/zero >slow.bin
        start=$(date +%s%N)
        script -q -e -c "strace -qqq -o /dev/null -E ASAN_OPTIONS=detect_leaks=0 -e trace=read \
                         -e inject=read:delay_exit=60000 -P \"$PWD/slow.bin\" \"$tool\" slow.bin /dev/null 13 0" \
            typescript >/dev/null || fail "the slow conversion failed"
        ms=$((($(date +%s%N) - start) / 1000000))
        drawn=$(perl -0ne 'print join "", /(.)\x08/gs' typescript)
        distinct=$(printf '%s' "${drawn%?}" | fold -w1 | sort -u | wc -l)
        [ "$distinct" -ge 3 ] || fail "the mark drew '${drawn%?}' before its last glyph in $ms ms"
        [ ${#drawn} -le $((ms / 50 + 2)) ] || fail "${#drawn} draws in $ms ms from a slow file"
        echo "passed: the mark turns while a slow file is read, ${#drawn} draws in $ms ms"
        # A run too short for the clock's first interval draws one glyph,
        # its last record's, before the summary, whether it read its source
        # in one piece, in two from a file longer than the read block (four
        # records of 57000 bytes, then two), or in pieces from a pipe that
        # keeps it waiting between them. strace times the run's writes from
        # the settings to the summary: a run that took an interval or more
        # (a busy machine) shows nothing and is run again.
        head -c 3 /dev/zero >three.bin
        head -c $((6 * 57000)) /dev/zero >six.bin
        timed="strace -qqq -ttt -o writes.txt -E ASAN_OPTIONS=detect_leaks=0 -e trace=write,writev"
        shorts=0
        while IFS=';' read -r name glyph command; do
            shorts=$((shorts + 1))
            for ((try = 0; try < 20; try++)); do
                # (script reads its input, which here is the runs still to come.)
                script -q -e -c "$command" typescript </dev/null >/dev/null || fail "the $name failed"
                span=$(awk '/Extracting/ { start = $1 } /"Completed/ { print int(($1 - start) * 1000) }' writes.txt)
                [ "${span:-50}" -lt 50 ] && break
            done
            [ "$try" -lt 20 ] || fail "no $name shorter than the clock's interval in 20 runs"
            [ "$(tr -cd '\b' <typescript | wc -c)" = 1 ] && grep -qaF "$glyph"$'\b''Completed.' typescript ||
                fail "the $name drew $(tr -d '\r\n' <typescript | grep -ao '.'$'\b' | tr -d '\b\n'), not its last glyph alone"
            echo "passed: the $name, shorter than the clock's interval, drew its last glyph only"
        done <<RUNS
short run in one read;|;$timed "$tool" three.bin /dev/null 1 0
short run in two reads;\\;$timed "$tool" six.bin /dev/null 57000 0
short run from a pipe;\\;cat six.bin | $timed "$tool" /dev/stdin /dev/null 57000 0
RUNS
        [ "$shorts" = 3 ] || fail "$shorts of the 3 short runs were run"
        names_on_the_terminal
        # A check of a file whose reads strace slows (46 reads, 50 ms each)
        # shows the share of it read, growing as it reads, drawn at most four
        # times a second; strace times the draws (a busy machine delays
        # them, so 200 ms apart is allowed). With stderr redirected, or the
        # records on the terminal too, it shows none.
        head -c 12000000 /dev/urandom >big.bin
        "$tool" big.bin big.unf 1000 0 >/dev/null 2>&1
        slowly="strace -qqq -ttt -o draws.txt -E ASAN_OPTIONS=detect_leaks=0 -e trace=read,writev \
                -e inject=read:delay_exit=50000 -P \"$PWD/big.unf\" -P \"\$(tty)\" \"$unfcheck\" big.unf"
        script -q -e -c "$slowly back.bin" typescript >/dev/null || fail "the slow check failed"
        verdict=$(awk '/% checked/ { match($0, /[0-9]+% checked/); share = substr($0, RSTART, RLENGTH - 9) + 0
                                     if (n && share <= last) print "the share went from " last "% to " share "%"
                                     if (n && $1 - at < 0.2) print "two draws " int(($1 - at) * 1000) " ms apart"
                                     n++; last = share; at = $1 }
                       END { if (n < 3) print n + 0 " draws of the share in a check of over two seconds" }' draws.txt)
        [ -z "$verdict" ] || fail "the slow check's progress: $verdict"
        [[ "$(tr -d '\n' <typescript)" == *$'\r'"   "*$'\r'"Completed.  Checked 12000 Lines of 1000 Bytes."* ]] ||
            fail "the progress was not erased before the summary"
        script -q -e -c "$slowly back.bin 2>err.txt" typescript >/dev/null || fail "the slow check failed"
        ! grep -qa checked err.txt && [ ! -s err.txt ] || fail "progress went to a redirected stderr"
        script -q -e -c "$slowly -" typescript >/dev/null || fail "the slow check failed"
        ! grep -qa '% checked' typescript || fail "progress mixed with records on the same terminal"
        # The same terminal by any name.
        for dest in /dev/tty '"$(tty)"'; do
            script -q -e -c "$slowly $dest" typescript >/dev/null || fail "the slow check to $dest failed"
            ! grep -qa '% checked' typescript || fail "progress mixed with records on the same terminal, as $dest"
        done
        echo "passed: a slow check shows the share it has read, only where nothing else goes"
        # A check done within the first second shows the summary alone.
        script -q -e -c "\"$unfcheck\" big.unf back.bin" typescript >/dev/null || fail "the quick check failed"
        ! grep -qa 'checked' typescript || fail "a quick check showed its progress"
        echo "passed: a quick check shows no progress"
    fi
fi
