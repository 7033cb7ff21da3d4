#!/usr/bin/env bash
# recslice's fault cases: under any fault it either fails cleanly (exit 1, one
# message, no summary, only complete records in the destination) or gives
# the exact output. POSIX only: they use devices, limits and strace.
# usage: recslice_faults.sh RECSLICE UNFCHECK  (see harness.sh)
unfcheck=$(realpath "$2")
set -- "$1"
source "$(dirname "$0")/harness.sh"
source "$(dirname "$0")/recslice_words.sh"
source "$(dirname "$0")/views.sh"

# delay_open FILE: the tool's open of FILE, which does not exist yet, waits
# 5 s, and the tool's pid is in .pid. strace matches a file that does not
# exist only as the tool spells it.
delay_open() {
    wrap=(strace -f -qqq -o /dev/null -E ASAN_OPTIONS=detect_leaks=0 -P "$1" -e inject=openat:delay_enter=5000000
          perl -e 'open my $f, ">", ".pid" or die; print $f $$; close $f; exec @ARGV')
}
# opening_destination: the tool has its source open and sits in an openat,
# the destination's. openat's number is the tool's own: a 32-bit build's
# differs.
bits=
[ "$(od -An -tx1 -j4 -N1 "$tool" | tr -d ' ')" != 01 ] || bits=-m32
openat=$(printf '#include <sys/syscall.h>\nSYS_openat\n' | cpp -P $bits 2>/dev/null | tail -n 1)
opening_destination() {
    local pid
    pid=$(cat .pid 2>/dev/null) && [ -e "/proc/$pid/fd/3" ] &&
        [ "$(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null)" = "$openat" ]
}

drawn() { [ "$(tr -cd '\b' <.stderr | wc -c)" -ge "$1" ]; }

# interrupt_after N SIGNAL [ignored]: the pipe delivers N 4-byte records
# and half of one more; once the tool has drawn a glyph for each, it gets
# SIGNAL while it waits for the rest. The pipe stays open until the tool
# has ended, so that the signal, not the end of the source, ends the run;
# where the tool ignores SIGNAL, the rest follows at once.
interrupt_after() {
    count=$1 signal=$2 ignored=${3:-}
    with_default_interrupts
    feed() {
        local i
        for ((i = 0; i < count; i++)); do
            printf 'r%03d' "$i"
        done
        printf 'xy'
        wait_for drawn $((count + 1)) && kill -s "$signal" "$(cat .pid)"
        [ -n "$ignored" ] || wait_for test -e .how
        printf 'zw'
    }
}
# nohup_run: as interrupt_after 3 HUP, but with SIGHUP ignored from the start.
nohup_run() {
    interrupt_after 3 HUP ignored
    wrap=(perl -e '$SIG{HUP} = "IGNORE"; open my $f, ">", ".pid" or die; print $f $$; close $f; exec @ARGV')
}
five='4,r000\r\n4,r001\r\n4,r002\r\n4,r003\r\n4,r004\r\n'

# first_run_holds FILE: another run converts a pipe into FILE in the
# background, and its pipe stays open until the tool under test has ended;
# that tool starts once the first run has drawn its first glyph, and the
# case waits for the first run to end and succeed.
first_run_holds() {
    { { printf abc; wait_for test -e .how; printf def; } | "$tool" /dev/stdin "$1" 3 0 >first.out 2>first.err
        echo $? >first.done; } &
    wrap=(bash -c 'for i in $(seq 200); do grep -q -- - first.err && exec "$@"; sleep 0.05; done; exit 99' second)
    after='wait_for test -e first.done; [ "$(cat first.done)" = 0 ] || bad+=("the first run failed")'
}

# loop_device: a 64 KiB loop device as $loop and a second device node for
# it as twin; the case checks that the device's bytes are unchanged.
loop_device() {
    head -c 65536 /dev/urandom >dev.img
    cp dev.img dev.orig
    loop=$(losetup -f --show dev.img) || return 1
    local major minor
    read -r major minor < <(stat -c '%t %T' "$loop")
    mknod twin b $((16#$major)) $((16#$minor))
    after='losetup -d "$loop"; cmp -s dev.img dev.orig || bad+=("the device changed")'
}

# --- the destination cannot take the output
t dest_is_dev_full 1 'in.bin /dev/full 3 0' 'abcdef' '' "$(settings 0 3)$(glyphs 2)$write_error" -
t dest_links_to_dev_full 1 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)$(glyphs 2)$write_error" '*' \
    'ln -s /dev/full out.unf'
# 1000-byte records make 1007-byte frames: a 3 KiB limit falls inside the fourth.
t size_limit_mid_record 1 'in.bin out.unf 1000 0' - '' "$(settings 0 1000)$(glyphs 4)$write_error" @want.unf \
    'head -c 4000 /dev/urandom >in.bin; frames in.bin 1000 0 3 >want.unf; limit_size 3'
# Three frames of "1017," 1017 bytes and CR LF fill 3 KiB exactly: the limit hits the 0x1A.
t size_limit_at_end_mark 1 'in.bin out.unf 1017 0' - '' "$(settings 0 1017)$(glyphs 3)$write_error" @want.unf \
    'head -c 3051 /dev/urandom >in.bin; frames in.bin 1017 0 3 >want.unf; limit_size 3'
t size_limit_not_reached 0 'in.bin out.unf 1017 0' - "$(lines 2)" "$(settings 0 1017)$(glyphs 2)" @want.unf \
    'head -c 2034 /dev/urandom >in.bin; { frames in.bin 1017 0 2; printf "\032"; } >want.unf; limit_size 3'

# --- injected I/O errors. A file is read in 256 KiB blocks that end on a
# record boundary, so a read of a file fails between records; a pipe's
# pieces may end anywhere.
t_strace eio_first_read 1 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)$read_error" '' \
    'strace_on in.bin read:error=EIO:when=1'
# A run that fails before it has a byte to write leaves the old output as
# it was: a read that fails, an interrupt while the source has nothing yet.
t_strace eio_first_read_keeps_the_old_output 1 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)$read_error" \
    'an older UNF file' 'printf "an older UNF file" >out.unf; strace_on in.bin read:error=EIO:when=1'
t interrupted_before_a_record_keeps_the_old_output TERM '/dev/stdin out.unf 3 0' - '' "$(settings 0 3)$interrupted" \
    'an older UNF file' 'printf "an older UNF file" >out.unf; with_default_interrupts
     feed() { wait_for grep -q Extracting .stderr && kill -s TERM "$(cat .pid)"; wait_for test -e .how; }'
t_strace eio_later_read 1 'in.bin out.unf 1024 0' - '' "$(settings 0 1024)$(glyphs 256)$read_error" @want.unf \
    'head -c 409600 /dev/urandom >in.bin; frames in.bin 1024 0 256 >want.unf; strace_on in.bin read:error=EIO:when=2'
t_strace eio_later_read_mid_record 1 'in.fifo out.unf 4 0' - '' "$(settings 0 4)$(glyphs 4)$read_error" \
    '4,abcd\r\n4,efgh\r\n4,ijkl\r\n' \
    'mkfifo in.fifo; (printf abcdefghijklmn >in.fifo &); strace_on in.fifo read:error=EIO:when=2'
t_strace eio_in_header 1 'in.bin out.unf 4 300000' - '' "$(settings 300000 4)$header_error" '' \
    'head -c 300008 /dev/urandom >in.bin; strace_on in.bin read:error=EIO:when=2'
t_strace eio_on_write 1 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)$(glyphs 2)$write_error" '' \
    'strace_on out.unf write,writev:error=EIO:when=1'
t_strace eio_on_close 1 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)$(glyphs 2)$write_error" \
    '3,abc\r\n3,def\r\n\032' 'strace_on out.unf close:error=EIO'
# A lock the file system cannot take does not stop the run; a cut to zero
# length that fails (the first write's) refuses the file, which keeps what
# it held; a new file refused once opened is taken away again. (The calls'
# names as both 64-bit and 32-bit builds make them; the first fstat of
# out.unf is the check, by name, of where stderr goes.)
t_strace lock_not_supported 0 'in.bin out.unf 3 0' 'abcdef' "$(lines 2)" "$(settings 0 3)$(glyphs 2)" \
    '3,abc\r\n3,def\r\n\032' 'printf "an older and longer file" >out.unf; strace_on out.unf flock:error=ENOLCK'
t_strace cut_fails 1 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)$(glyphs 2)Unable to open Destination File <out.unf>.\r\n" \
    'an older and longer file' 'printf "an older and longer file" >out.unf; strace_on out.unf ftruncate,ftruncate64:error=EIO:when=1'
t_strace new_file_refused 1 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)Unable to open Destination File <out.unf>.\r\n" - \
    'strace_on out.unf %fstat,statx:error=EIO:when=2'
t_strace eintr_on_read 0 'in.bin out.unf 3 1' 'Habcdef' "$(lines 2)" "$(settings 1 3)$(glyphs 2)" \
    '3,abc\r\n3,def\r\n\032' 'strace_on in.bin read:error=EINTR:when=1'

# --- odd sources and closed console streams
t pipe_in_odd_pieces 0 '/dev/stdin out.unf 3 2' - "$(lines 3)" "$(settings 2 3)$(glyphs 3)" \
    '3,abc\r\n3,def\r\n3,ghi\r\n\032' \
    'feed() { local piece; for piece in H Hab cdefg h i; do printf "$piece"; wait_for read_all; done; }'
t stdout_closed 0 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)$(glyphs 2)" '3,abc\r\n3,def\r\n\032' \
    'wrap=(bash -c "exec \"\$@\" >&-" closer)'
t stderr_closed 0 'in.bin out.unf 3 0' 'abcdef' "$(lines 2)" '' '3,abc\r\n3,def\r\n\032' \
    'wrap=(bash -c "exec \"\$@\" 2>&-" closer)'
# Closed console streams, in every combination, change nothing but where
# their text goes: no file the tool opens takes their place.
for closed in '<&-' '>&-' '2>&-' '<&- >&-' '<&- 2>&-' '>&- 2>&-' '<&- >&- 2>&-'; do
    out=$(lines 2) err="$(settings 0 3)$(glyphs 2)"
    [[ $closed != *' >&-'* && $closed != '>&-'* ]] || out=''
    [[ $closed != *'2>&-'* ]] || err=''
    t "closed_${closed//[^0-9]/_}" 0 'in.bin out.unf 3 0' 'abcdef' "$out" "$err" '3,abc\r\n3,def\r\n\032' \
        "wrap=(bash -c 'exec \"\$@\" $closed' closer)"
done
# With stdin closed, nothing the tool opens lands on descriptor 0 (the
# folder of a file it creates, kept to sync it, among them): the root
# folder takes it at the start, where it stands for the closed stream.
on_zero() {
    # From the start's taking of 0 on (the loader opens there before it);
    # a 32-bit build opens with O_LARGEFILE too.
    sed -n '/(AT_FDCWD, "\/", O_RDONLY|\(O_LARGEFILE|\)\?O_DIRECTORY) = 0$/,$p' trace.txt >after.txt
    [ -s after.txt ] || bad+=("descriptor 0 not taken at the start")
    ! tail -n +2 after.txt | grep -qE '= [0-2]$' || bad+=("a file opened on 0, 1 or 2")
}
t_strace nothing_else_on_a_closed_stdin 0 'in.bin out.unf 3 0' 'abc' "$(lines 1)" "$(settings 0 3)-\b" '3,abc\r\n\032' \
    'wrap=(strace -f -qqq -o trace.txt -E ASAN_OPTIONS=detect_leaks=0 -e trace=openat,open bash -c "exec \"\$@\" <&-" closer)
     after=on_zero'
# Where no null device can be opened to stand in for them either (an empty
# /dev, in a mount namespace of the case's own).
t_root no_null_device 0 'in.bin out.unf 4 16' '0123456789abcdefwxyz' '' '' '4,wxyz\r\n\032' \
    'wrap=(unshare -m bash -c "mount -t tmpfs none /dev && exec \"\$@\" >&- 2>&-" hidden)'
t stdout_full 1 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)$(glyphs 2)Error writing summary.\r\n" \
    '3,abc\r\n3,def\r\n\032' 'wrap=(bash -c "exec \"\$@\" >/dev/full" full)'

# --- signals that would kill the tool: a closed pipe is a write error
# reader_gone FIFO: FIFO has a reader that opens it and closes it again at
# once; the source's bytes come only once it has.
reader_gone() {
    mkfifo "$1"
    (exec 3<"$1" && exec 3<&- && touch .reader_gone) &
    feed() { wait_for test -e .reader_gone && printf abcdef; }
}
t fifo_reader_gone 1 '/dev/stdin out.fifo 3 0' - '' "$(settings 0 3)$(glyphs 2)$write_error" - 'reader_gone out.fifo'
t summary_reader_gone 1 '/dev/stdin out.unf 3 0' - '' "$(settings 0 3)$(glyphs 2)Error writing summary.\r\n" \
    '3,abc\r\n3,def\r\n\032' 'reader_gone so; wrap=(bash -c "exec \"\$@\" >so" closed)'
# The pager quits after 80 bytes of 2 MB of glyphs: the conversion goes on
# to the end, and only the summary cannot be written.
t pager_quits 1 'in.bin out.unf 1 0' - '' '' @want.unf \
    'head -c 1000000 /dev/urandom >in.bin; unf_of in.bin 1 >want.unf
     wrap=(bash -c "\"\$@\" 2>&1 | head -c 80 >/dev/null; exit \${PIPESTATUS[0]}" pager)'

# --- interrupts end at a record boundary, and the process dies of them
t interrupt_int INT '/dev/stdin out.unf 4 0' - '' "$(settings 0 4)$(glyphs 6)$interrupted" "$five" 'interrupt_after 5 INT'
t interrupt_term TERM '/dev/stdin out.unf 4 0' - '' "$(settings 0 4)$(glyphs 6)$interrupted" "$five" 'interrupt_after 5 TERM'
t interrupt_hup HUP '/dev/stdin out.unf 4 0' - '' "$(settings 0 4)$(glyphs 6)$interrupted" "$five" 'interrupt_after 5 HUP'
# An interrupt that comes with the end of the source: strace sends it as the
# read that finds the end begins. It ends the run all the same.
t_strace interrupt_with_the_end TERM 'in.fifo out.unf 4 0' - '' "$(settings 0 4)$(glyphs 2)$interrupted" '4,abcd\r\n' \
    'mkfifo in.fifo; (printf abcdefg >in.fifo &)
     wrap=(strace -f -qqq -o /dev/null -P "$PWD/in.fifo" -e inject=read:signal=TERM:when=2
           perl -e "\$SIG{TERM} = \"DEFAULT\"; exec @ARGV")'
# An interrupt that fails a read of a file (strace fails the second one,
# with EINTR, and sends the signal): the records of the first block only.
t_strace interrupt_inside_a_read TERM 'in.bin out.unf 57000 0' - '' "$(settings 0 57000)$(glyphs 4)$interrupted" @want.unf \
    'head -c 456000 /dev/urandom >in.bin; frames in.bin 57000 0 4 >want.unf
     wrap=(strace -f -qqq -o /dev/null -P "$PWD/in.bin" -e inject=read:error=EINTR:signal=TERM:when=2
           perl -e "\$SIG{TERM} = \"DEFAULT\"; exec @ARGV")'
# An interrupt while a FIFO's open waits for its other end: the message,
# death by the signal, and no destination.
t interrupted_opening_source INT 'in.fifo out.unf 4 0' - '' "$(settings 0 4)$interrupted" - \
    'mkfifo in.fifo; interrupt_opening INT'
t interrupted_opening_destination INT 'in.bin out.fifo 4 0' 'abcd' '' "$(settings 0 4)$interrupted" - \
    'mkfifo out.fifo; interrupt_opening INT'
# Every signal that ends a process and may be caught ends the run the same
# way; those a fault in the program raises keep their default.
for signal in QUIT USR1 USR2 ALRM VTALRM PROF XCPU IO PWR STKFLT RTMIN RTMIN+5 RTMAX; do
    t "interrupt_${signal//+/_}" "$signal" '/dev/stdin out.unf 4 0' - '' "$(settings 0 4)$(glyphs 6)$interrupted" "$five" \
        "interrupt_after 5 $signal"
done
# (A sanitizer build would take SIGSEGV for its own report: it is told not to.)
t fault_signal_keeps_its_default SEGV '/dev/stdin out.unf 4 0' - '' "$(settings 0 4)$(glyphs 6)" "$five" \
    'interrupt_after 5 SEGV; wrap=(env ASAN_OPTIONS=handle_segv=0 "${wrap[@]}")'
# Nothing read is held back while the tool waits, so even SIGKILL loses
# only the record in flight.
t killed_while_waiting KILL '/dev/stdin out.unf 4 0' - '' "$(settings 0 4)$(glyphs 6)" "$five" 'interrupt_after 5 KILL'
t hangup_ignored_by_nohup 0 '/dev/stdin out.unf 4 0' - "$(lines 4)" "$(settings 0 4)$(glyphs 4)" \
    '4,r000\r\n4,r001\r\n4,r002\r\n4,xyzw\r\n\032' 'nohup_run'
# An interrupt that lands while the destination is closed ends the run as
# interrupted, not as completed.
t_strace interrupted_at_the_close INT 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)-\b\\\\\b$interrupted" \
    '3,abc\r\n3,def\r\n\032' 'strace_on out.unf close:signal=INT; with_default_interrupts_after_strace'

# --- a write that waits on a reader: one interrupt lets the whole frames
# held reach it, a second gives up on it; either way the run ends as
# interrupted and dies of the signal. 20 records of 57000 bytes: the first
# block holds four, and their write fills the pipe and waits.
stuck_source() { head -c 1140000 /dev/urandom >in.bin; frames in.bin 57000 0 4 >want.unf; }
t stuck_write_given_up TERM 'in.bin out.fifo 57000 0' - '' "$(settings 0 57000)$(glyphs 4)$interrupted" - \
    'stuck_source; reader_after_signals 2 TERM never'
t stuck_write_finished TERM 'in.bin out.fifo 57000 0' - '' "$(settings 0 57000)$(glyphs 4)$interrupted" - \
    'stuck_source; reader_after_signals 1 TERM; after+="; cmp -s got.out want.unf || bad+=(got.out)"'
# The same where the first interrupt fails a write that has written nothing.
t stuck_empty_write_finished TERM 'in.bin out.fifo 57000 0' - '' "$(settings 0 57000)$(glyphs 4)$interrupted" - \
    'stuck_source; reader_after_signals 1 TERM full
     after+="; cmp -s got.out <(head -c 65536 /dev/zero; cat want.unf) || bad+=(got.out)"'
# The same where the run has read its source to the end (three records,
# less than a block): the interrupt that comes while the last records go
# out ends it before the end mark.
t interrupt_during_last_write TERM 'in.bin out.fifo 57000 0' - '' "$(settings 0 57000)$(glyphs 3)$interrupted" - \
    'head -c 171000 /dev/urandom >in.bin; frames in.bin 57000 0 3 >want.unf; reader_after_signals 1 TERM
     after+="; cmp -s got.out want.unf || bad+=(got.out)"'
# The same where the pipe holds exactly the one frame, and the interrupt
# comes while the end mark waits: the mark then goes on to the reader, as
# the records would, and the run still ends as interrupted.
t interrupt_while_end_mark_waits TERM 'in.bin out.fifo 4089 0' - '' "$(settings 0 4089)$(glyphs 1)$interrupted" - \
    'head -c 4089 /dev/urandom >in.bin; { frames in.bin 4089 0 1; printf "\032"; } >want.unf
     reader_after_signals 1 TERM small; after+="; cmp -s got.out want.unf || bad+=(got.out)"'
# And while the summary waits on a stdout that is never read: the output is
# complete, but the run ends as the interrupt, not as a summary that failed.
t interrupt_while_summary_waits TERM 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)$(glyphs 2)$interrupted" \
    '3,abc\r\n3,def\r\n\032' 'reader_after_signals 1 TERM "full never" summary.fifo; stream_to_fifo 1 summary.fifo'
# The same on a stdout another process made non-blocking.
t_posix interrupt_while_nonblocking_summary_waits TERM 'in.bin out.unf 3 0' 'abcdef' '' \
    "$(settings 0 3)$(glyphs 2)$interrupted" '3,abc\r\n3,def\r\n\032' \
    'reader_after_signals 1 TERM "full never polled" summary.fifo; nonblocking 1; stream_to_fifo 1 summary.fifo'
# Interrupts end a run whose stderr is a pipe that nobody reads: the first
# stops the spinner, a second gives up on the message. The file keeps
# whole frames only.
t interrupts_with_stderr_stalled TERM 'in.bin out.unf 1 0' - '' '' '*' \
    'head -c 2000000 /dev/zero >in.bin; reader_after_signals 2 TERM never err.fifo; stream_to_fifo 2 err.fifo
     after+="; size=\$(stat -c %s out.unf); [ \$((size % 5)) = 0 ] && cmp -s out.unf <(unf_of in.bin 1 | head -c \$size) ||
             bad+=(out.unf)"'
# Once the second interrupt has given up on the reader, nothing waits again:
# a stderr pipe with a little room takes the message if it fits there,
# though the pipe counts as full, and the run ends at once if it does not.
stalled_with_room() {
    local shown="$(settings 0 57000)$(glyphs 4)" fits=$1 message=$interrupted
    stuck_source
    reader_after_signals 2 TERM never
    stderr_room $(($(printf "$shown$message" | wc -c) - 1 + fits))
    [ "$fits" = 1 ] || message=
    printf "$shown$message" >want.err
    after+='; cmp -s err.got want.err || bad+=(err.got)'
}
t_posix message_in_the_room_left TERM 'in.bin out.fifo 57000 0' - '' '' - 'stalled_with_room 1'
t_posix message_past_the_room_left TERM 'in.bin out.fifo 57000 0' - '' '' - 'stalled_with_room 0'

# An interrupt while the records read so far go out before a wait: the
# source then sits idle and open, but the run ends as soon as they are out.
idle_source() {
    head -c 20000 /dev/zero | tr '\0' x >records
    # One write of all 20000 bytes: the tool reads them in one go.
    feed() { cat records; wait_for test -e .how; }
    reader_after_signals 1 TERM
    after+='; cmp -s got.out <(unf_of records 1 | head -c 100000) || bad+=(got.out)'
}
t interrupt_while_records_go_out TERM '/dev/stdin out.fifo 1 0' - '' "$(settings 0 1)$(glyphs 20000)$interrupted" - \
    'idle_source'

# --- a write that stops part-way: the file keeps its whole frames only, and
# the write failure is what is reported, though the source also ends inside
# a record (a 64 KiB limit, as on a 64 KiB file system)
t size_limit_before_short_source 1 'in.bin out.unf 1000 0' - '' "$(settings 0 1000)$(glyphs 101)$write_error" @want.unf \
    'head -c 100500 /dev/urandom >in.bin; frames in.bin 1000 0 65 >want.unf; limit_size 64'

# --- a write that fails once, though later writes would succeed: the run
# fails with the frames that reached the file, and never reports success
# over a hole (strace fails the second gather write only)
t_strace write_fails_once 1 'in.bin out.unf 57000 0' - '' "$(settings 0 57000)$(glyphs 8)$write_error" @want.unf \
    'head -c 1140000 /dev/urandom >in.bin; frames in.bin 57000 0 4 >want.unf; strace_on out.unf writev:error=EIO:when=2'
# A write that fails once an interrupt has come is the interrupt's doing
# (as where the same Ctrl-C ended the reader): strace sends SIGTERM as it
# fails the second gather write.
t_strace write_fails_after_an_interrupt TERM 'in.bin out.unf 57000 0' - '' "$(settings 0 57000)$(glyphs 8)$interrupted" \
    @want.unf 'head -c 1140000 /dev/urandom >in.bin; frames in.bin 57000 0 4 >want.unf
               strace_on out.unf writev:error=EPIPE:signal=TERM:when=2; with_default_interrupts_after_strace'
# A write that fails while the source keeps the tool waiting ends the run
# at once, not when the source ends: the feed stays open until the tool
# has ended, and notes it where it had to give up waiting for that.
t write_fails_while_the_source_waits 1 '/dev/stdin /dev/full 3 0' - '' "$(settings 0 3)$(glyphs 2)$write_error" - \
    'feed() { printf abcdef; wait_for test -e .how || touch .waited; }
     after="[ ! -e .waited ] || bad+=(\"the tool waited for the source\")"'

# --- a file the tool creates gets what the umask leaves of 0666
for mask in 022 027 077 000; do
    t "created_with_umask_$mask" 0 'in.bin out.unf 3 0' 'abc' "$(lines 1)" "$(settings 0 3)-\b" '3,abc\r\n\032' \
        "wrap=(bash -c 'umask $mask; exec \"\$@\"' mask)
         after='has_mode out.unf $(printf %o $((0666 & ~0$mask)))'"
done
# The same through a link to a file not there yet, which is made under the
# name the link leads to.
t created_through_a_dangling_link 0 'in.bin out.unf 3 0' 'abc' "$(lines 1)" "$(settings 0 3)-\b" '3,abc\r\n\032' \
    "ln -s made.unf out.unf
     wrap=(bash -c 'umask 000; exec \"\$@\"' mask)
     after='has_mode made.unf 666'"

# --- a new destination refused at any step is removed again: here no
# descriptor is left to move it off standard input's; and one made through
# a link to a name not there yet, where none is left to tell whether a
# file on another file system (the source, in /proc) lives on it: the
# entry made goes, in the folder the link leads to, and the link stays
t new_destination_no_descriptor_left 1 'in.bin out.unf 4 4' 'abcdefgh' '' \
    "$(settings 4 4)Unable to open Destination File <out.unf>.\r\n" - 'few_descriptors 4'
t new_destination_through_a_dangling_link_refused 1 '/proc/version out.unf 1 0' - '' \
    "$(settings 0 1)Destination File <out.unf> cannot be told apart from the source file.\r\n" - \
    'mkdir dir && ln -s dir/made.unf out.unf && few_descriptors 5
     after="[ -L out.unf ] || bad+=(\"the link removed\")"'

# --- a success is on the disk: the file's data and, for a file the run
# created, its folder's entry are synced before the summary; a sync that
# fails is a write that failed, cut back as any. Made through a link to a
# name not there yet, the file's entry is in the folder the link leads to,
# which is synced.
for way in '- out.unf' '_through_a_dangling_link dir/made.unf'; do
    read -r how made <<<"$way"
    t_strace "completed_file_synced${how#-}" 0 'in.bin out.unf 3 0' 'abcdef' "$(lines 2)" "$(settings 0 3)$(glyphs 2)" \
        '3,abc\r\n3,def\r\n\032' \
        "[ $made = out.unf ] || { mkdir ${made%/*} && ln -s $made out.unf; }
         wrap=(strace -f -qqq -y -o trace.txt -E ASAN_OPTIONS=detect_leaks=0 -e trace=fsync,fdatasync)
         after='grep -q \"fsync([0-9]*<\$PWD/$made>) = 0\" trace.txt || bad+=(\"$made not synced\")
                grep -q \"fsync([0-9]*<\$(dirname \$PWD/$made)>) = 0\" trace.txt || bad+=(\"its folder not synced\")'"
done
# A folder the user may write but not read cannot be opened to sync its
# entry: the whole file system is synced instead (as an ordinary user).
unreadable_folder() {
    mkdir -m 333 wo && chown nobody wo && chmod 711 . && chmod 644 in.bin || return 1
    wrap=(runuser -u nobody -- strace -f -qqq -y -o wo/trace.txt -E ASAN_OPTIONS=detect_leaks=0 -e trace=fsync,syncfs)
    after="grep -q 'fsync([0-9]*<$PWD/wo/out.unf>) = 0' wo/trace.txt || bad+=('wo/out.unf not synced')
           grep -q 'syncfs([0-9]*<$PWD/wo/out.unf>) = 0' wo/trace.txt || bad+=('its file system not synced')
           [ \"\$(cat wo/out.unf)\" = \"\$(printf '3,abc\\r\\n\\032')\" ] || bad+=(wo/out.unf)"
}
t_root_as_nobody created_in_a_folder_it_cannot_read 0 'in.bin wo/out.unf 3 0' 'abc' "$(lines 1)" "$(settings 0 3)-\b" - \
    'unreadable_folder'
t_strace sync_fails 1 'in.bin out.unf 3 0' 'abcdef' '' "$(settings 0 3)$(glyphs 2)$write_error" '3,abc\r\n3,def\r\n' \
    'strace_on out.unf fsync:error=EIO'
# A destination whose file system has gone (its FUSE driver killed once
# five records are in the file it writes through): its size cannot be
# read, nor the file cut, and the message says where its whole records end.
driver_dies() {
    head -c 6000 /dev/urandom >records
    frames records 1000 0 5 >want.unf
    mkdir -p real view
    in_namespace 'bindfs real view && pgrep -n -x bindfs >.driver && undo="umount -l view; $undo"'
    five_in() { [ "$(stat -c %s real/d.unf 2>/dev/null)" = 5035 ]; }
    feed() {
        head -c 5000 records
        wait_for five_in && kill -s KILL "$(cat .driver)" && head -c 1000 records | tail -c 1000
        wait_for test -e .how
    }
    after+=$'\n''cmp -s real/d.unf want.unf || bad+=(real/d.unf)'
}
t_root fuse_driver_dies 1 '/dev/stdin view/d.unf 1000 0' - '' \
    "$(settings 0 1000)$(glyphs 6)Error writing destination file; it holds part of a record after byte 5035, where its whole records end.\r\n" \
    - 'driver_dies'

# A block device is synced too: a loop device over a file on a 1 MiB file
# system takes 3 MB into its cache, and only the sync says that it could
# not keep them.
t_root block_device_that_cannot_keep_it 1 'in.bin loopdev 1000 0' - '' "$(settings 0 1000)$(glyphs 3000)$write_error" '*' \
    'head -c 3000000 /dev/urandom >in.bin; mkdir small
     in_namespace "mount -t tmpfs -o size=1M none small && truncate -s 4M small/backing && attach dev small/backing &&
                   ln -s \$dev loopdev"'
# A cut back that the file system refuses (as btrfs over its quota refuses
# every truncate): the file keeps part of a record, and the message says
# where its whole records end. (The first ftruncate is the open's cut to
# zero length.)
t_strace cut_back_refused 1 'in.bin out.unf 1000 0' - '' \
    "$(settings 0 1000)$(glyphs 30)Error writing destination file; it holds part of a record after byte 10070, where its whole records end.\r\n" \
    @want.unf 'head -c 30000 /dev/urandom >in.bin; frames in.bin 1000 0 30 | head -c 10240 >want.unf
               strace_on out.unf ftruncate,ftruncate64:error=EDQUOT:when=2
               wrap+=(bash -c "trap - XFSZ; ulimit -f 10; exec \"\$@\"" limit)'

# --- one file seen through an overlay mount and through the folders it is
# made of is one object, in either direction, with the layers given as
# relative paths as a user types them; the overlay is mounted in a mount
# namespace of the case's own
# on_overlay: o/merged is an overlay of o/lower and o/upper, for the tool
# only; o/lower holds u.bin, copied up once through o/merged, and l.bin,
# which is only in o/lower. The case checks that both are unchanged.
on_overlay() {
    mkdir -p o/lower o/upper o/work o/merged
    head -c 1016 /dev/urandom >o/lower/u.bin
    head -c 1016 /dev/urandom >o/lower/l.bin
    { cat o/lower/u.bin; echo; } >u.want
    cp o/lower/l.bin l.want
    wrap=(unshare -m bash -c 'mount -t overlay overlay -o lowerdir=o/lower,upperdir=o/upper,workdir=o/work o/merged &&
                              echo >>o/merged/u.bin && exec "$@"' overlay)
    after='cmp -s o/upper/u.bin u.want || bad+=("u.bin changed"); cmp -s o/lower/l.bin l.want || bad+=("l.bin changed")'
}
for pair in 'merged/u.bin upper/u.bin' 'upper/u.bin merged/u.bin' 'merged/l.bin lower/l.bin'; do
    read -r from to <<<"$pair"
    t_root "overlay_${from//[\/.]/_}_onto_${to//[\/.]/_}" 1 "o/$from o/$to 100 16" - '' \
        "$(settings 16 100)Destination File <o/$to> is the source file.\r\n" - 'on_overlay'
done
# A lower file written through the overlay is first copied up: the run
# writes the copy, and the lower file it reads is left as it was.
t_root overlay_lower_l_bin_onto_merged_l_bin 0 'o/lower/l.bin o/merged/l.bin 100 16' - "$(lines 10)" \
    "$(settings 16 100)$(glyphs 10)" '*' 'on_overlay'

# The layers' relative paths are relative to where the overlay was
# mounted, not to where the tool runs.
t_root overlay_from_another_folder 1 '../o/merged/u.bin ../o/upper/u.bin 100 16' - '' \
    "$(settings 16 100)Destination File <../o/upper/u.bin> is the source file.\r\n" - \
    'on_overlay; mkdir elsewhere
     wrap=(unshare -m bash -c "mount -t overlay overlay -o lowerdir=o/lower,upperdir=o/upper,workdir=o/work o/merged &&
                                echo >>o/merged/u.bin && cd elsewhere && exec \"\$@\"" overlay)'
# The lock holds across the views too: a run that writes x.unf through one
# view, from a pipe that waits, makes x.unf in use through the other.
overlay_held() {
    on_overlay
    mkfifo feed.fifo
    # Layers named from the root: a relative one says nothing of where it is.
    wrap=(unshare -m bash -c '
        mount -t overlay overlay -o lowerdir=$PWD/o/lower,upperdir=$PWD/o/upper,workdir=$PWD/o/work o/merged || exit 99
        echo >>o/merged/u.bin
        "$1" feed.fifo "o/$0/x.unf" 3 0 >first.out 2>first.err &
        exec 5>feed.fifo
        printf abc >&5
        for i in $(seq 600); do grep -q -- - first.err && break; sleep 0.05; done
        "$@"
        status=$?
        printf def >&5
        exec 5>&-
        wait $!
        echo $? >first.done
        exit $status' "$1")
    after+='; [ "$(cat first.done 2>/dev/null)" = 0 ] || bad+=("the first run failed")
            [ "$(cat o/upper/x.unf)" = "$(printf "3,abc\r\n3,def\r\n\032")" ] || bad+=("x.unf")'
}
t_root overlay_lock_merged_then_upper 1 'in.bin o/upper/x.unf 3 0' 'abc' '' \
    "$(settings 0 3)Destination File <o/upper/x.unf> is in use.\r\n" - 'overlay_held merged'
t_root overlay_lock_upper_then_merged 1 'in.bin o/merged/x.unf 3 0' 'abc' '' \
    "$(settings 0 3)Destination File <o/merged/x.unf> is in use.\r\n" - 'overlay_held upper'

# --- Ctrl-C on a pipeline: recslice, fed 3 GB by a pipe, into unfcheck,
# both in a process group of their own, SIGINT to the group once records
# come out. Each dies of
# SIGINT with its message: recslice's write that fails because its reader
# died of the same Ctrl-C is the interrupt's doing, not a write error.
ctrl_c_on_a_pipeline() {
    local dir="$work/ctrl_c_on_a_pipeline" run bad=()
    mkdir -p "$dir" && cd "$dir" || exit 2
    for run in 1 2 3; do
        rm -f out.bin
        perl -e 'use POSIX (); my ($recslice, $unfcheck, $patience) = @ARGV;
                 pipe(my $r, my $w) or die; $SIG{INT} = "DEFAULT";
                 my $first = fork // die;
                 if (!$first) { setpgrp(0, 0); open STDOUT, ">", "/dev/null"; open STDERR, ">", "r.err";
                                open STDIN, "-|", "head", "-c", "3000000000", "/dev/zero" or die;
                                POSIX::dup2(fileno($w), 3) // die; exec $recslice, "/dev/stdin", "/dev/fd/3", "1000", "0"; exit 127 }
                 setpgrp($first, $first);
                 my $second = fork // die;
                 if (!$second) { setpgrp(0, $first); close $w; open STDIN, "<&", $r or die; open STDERR, ">", "u.err";
                                 exec $unfcheck, "-", "out.bin"; exit 127 }
                 setpgrp($second, $first);
                 close $r; close $w;
                 for (1 .. $patience * 200) { last if -s "out.bin"; select(undef, undef, undef, 0.005) }
                 kill "INT", -$first;
                 for my $pid ($first, $second) { waitpid($pid, 0); print $? & 127 ? "signal " . ($? & 127) : "exit " . ($? >> 8), "\n" }' \
            "$tool" "$unfcheck" "${RECSLICE_PATIENCE:-30}" >.how
        [ "$(cat .how | tr '\n' ' ')" = "signal 2 signal 2 " ] || bad+=("run $run: $(cat .how | tr '\n' ' ')")
        [ "$(tail -c 25 r.err | od -An -c | tr -d ' \n')" = 'Conversioninterrupted.\r\n' ] || bad+=("run $run: recslice's message")
        [ "$(od -An -c u.err | tr -d ' \n')" = 'Checkinterrupted.\r\n' ] || bad+=("run $run: unfcheck's message")
    done
    if [ ${#bad[@]} = 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL ctrl_c_on_a_pipeline: %s\n' "${bad[@]}"
    fi
}

# --- one FIFO or pipe as both files: refused, nothing read back
t one_fifo_as_both 1 'both.fifo both.fifo 1 0' - '' "$(settings 0 1)Destination File <both.fifo> is the source file.\r\n" - \
    'mkfifo both.fifo; (printf abc >both.fifo &)'
t one_pipe_as_both 1 '/dev/stdin /dev/stdin 1 0' - '' \
    "$(settings 0 1)Destination File </dev/stdin> is the source file.\r\n" - 'printf abc >.feed'

# --- the destination another run, or the source device, holds
t two_runs_one_destination 1 'in.bin out.unf 3 0' 'xyz' '' "$(settings 0 3)Destination File <out.unf> is in use.\r\n" \
    '3,abc\r\n3,def\r\n\032' 'first_run_holds out.unf'
# Two runs reach one new name: this one makes it, and strace holds its
# flock back for 5 s, time enough for a second run, started once the name
# is there, to open the file and lock it. The file is the second run's:
# this one is refused and leaves it, and the other completes into it.
lost_the_race() {
    strace_on out.unf flock:delay_enter=5000000
    {
        wait_for test -e out.unf &&
            { { printf abc; wait_for test -e .how; printf def; } | "$tool" /dev/stdin out.unf 3 0 >second.out 2>second.err
              echo $? >second.done; }
    } &
    after='wait_for test -e second.done; [ "$(cat second.done)" = 0 ] || bad+=("the second run failed")'
}
t_strace lost_the_race_for_a_new_name 1 'in.bin out.unf 3 0' 'xyz' '' \
    "$(settings 0 3)Destination File <out.unf> is in use.\r\n" '3,abc\r\n3,def\r\n\032' 'lost_the_race'
t_root block_device_by_another_name 1 '$loop twin 4096 0' - '' \
    "$(settings 0 4096)Destination File <twin> is the source file.\r\n" - 'loop_device'
# A loop device and the file behind it, and a block device and a file in
# the file system it carries, are one object, in either direction.
loop_file() { loop_device && ln -s "$loop" loopdev; }
t_root loop_device_onto_its_file 1 'loopdev dev.img 512 0' - '' \
    "$(settings 0 512)Destination File <dev.img> is the source file.\r\n" - 'loop_file'
t_root file_onto_its_loop_device 1 'dev.img loopdev 512 0' - '' \
    "$(settings 0 512)Destination File <loopdev> is the source file.\r\n" - 'loop_file'
# filesystem_on_loop: a small file system on a loop device, mounted on
# mnt in the case's own namespace, holding keep.unf, which the case checks
# is unchanged.
filesystem_on_loop() {
    head -c 4194304 /dev/zero >fs.img && mkfs.ext2 -q -F fs.img && mkdir mnt || return 1
    in_namespace 'attach dev fs.img && mount $dev mnt && undo="umount mnt; $undo" && printf precious >mnt/keep.unf &&
                  ln -s $dev loopdev && keep mnt/keep.unf'
}
t_root device_onto_a_file_it_holds 1 'loopdev mnt/keep.unf 512 0' - '' \
    "$(settings 0 512)Destination File <mnt/keep.unf> is the source file.\r\n" - 'filesystem_on_loop'
t_root file_onto_the_device_holding_it 1 'mnt/keep.unf loopdev 512 0' - '' \
    "$(settings 0 512)Destination File <loopdev> is the source file.\r\n" - 'filesystem_on_loop'
# partitioned_disk: a disk image with one partition, attached as a loop
# device with its partition as a device of its own, a file system on the
# partition mounted on mnt, holding keep.unf. The case checks that the
# disk's first MiB, its partition table, and keep.unf are unchanged.
partitioned_disk() {
    truncate -s 8M disk.img &&
        perl -e 'open my $f, "+<", "disk.img" or die; binmode $f; seek $f, 446, 0;
                 print $f pack("C8 V2", 0, 0, 0, 0, 0x83, 0, 0, 0, 2048, 8192); seek $f, 510, 0; print $f "\x55\xaa"' &&
        cp disk.img disk.orig && mkdir mnt || return 1
    # Where the kernel does not scan the table itself, partx adds the
    # partition.
    in_namespace 'realpath disk.img >>.attached && loop=$(losetup -f --show -P disk.img) &&
                  undo="losetup -d $loop; $undo" && { [ -b ${loop}p1 ] || partx -a $loop; } && [ -b ${loop}p1 ] &&
                  mkfs.ext2 -q ${loop}p1 && mount ${loop}p1 mnt && undo="umount mnt; $undo" &&
                  printf precious >mnt/keep.unf && ln -s $loop disk && keep mnt/keep.unf'
    after+=$'\n''cmp -s -n 1048576 disk.img disk.orig || bad+=("the partition table changed")'
}
# A disk and a file in a file system on one of its partitions are one object.
t_root disk_onto_a_file_on_its_partition 1 'disk mnt/keep.unf 512 0' - '' \
    "$(settings 0 512)Destination File <mnt/keep.unf> is the source file.\r\n" - 'partitioned_disk'
t_root file_onto_the_disk_of_its_partition 1 'mnt/keep.unf disk 512 0' - '' \
    "$(settings 0 512)Destination File <disk> is the source file.\r\n" - 'partitioned_disk'
# A symlink to the source swapped in while the destination's open waits:
# the open file, not the name, is checked, so nothing is cut.
t_strace symlink_swapped_in 1 'in.bin out.unf 1 0' 'precious' '' "$(settings 0 1)$same" 'precious' \
    '(wait_for opening_destination && ln -s in.bin out.unf) & delay_open out.unf; after=wait'

# fast_source_interrupted: a fast pipe cut off by SIGTERM five times, sent
# once frames have reached the file; each time the file holds whole frames
# only, no end mark, and the tool died of the signal after its message.
fast_source_interrupted() {
    local dir="$work/fast_source_interrupted" run status size bad=()
    mkdir -p "$dir" && cd "$dir" || exit 2
    printf '100,' >frame
    head -c 100 /dev/zero >>frame
    printf '\r\n' >>frame
    for run in 1 2 3 4 5; do
        rm -f z.unf .how
        # The signal comes once frames have reached the file.
        (wait_for test -s z.unf && kill -s TERM "$(cat .pid)") &
        with_default_interrupts
        head -c 3G /dev/zero | reap .how "${wrap[@]}" "$tool" /dev/stdin z.unf 100 0 >.stdout 2>.stderr
        wait
        size=$(stat -c %s z.unf)
        [ "$(cat .how)" = "signal 15" ] || bad+=("run $run: $(cat .how), not signal 15")
        [ $((size % 106)) = 0 ] || bad+=("run $run: $size bytes is no whole number of frames")
        [ "$size" -gt 0 ] && ! tail -c 106 z.unf | cmp -s - frame && bad+=("run $run: the last frame differs")
        [ -s .stdout ] && bad+=("run $run: a summary")
        [ "$(tail -c 25 .stderr | od -An -c | tr -d ' \n')" = 'Conversioninterrupted.\r\n' ] ||
            bad+=("run $run: no message at the end of stderr")
    done
    if [ ${#bad[@]} = 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL fast_source_interrupted: %s\n' "${bad[@]}"
    fi
}
if [ "$cases" = plain ]; then
    fast_source_interrupted
    ctrl_c_on_a_pipeline
fi

finish
