#!/usr/bin/env bash
# End-to-end cases for unfcheck: every message, the exit status, the
# records it writes out, a pipe as input, and the round trip with recslice.
# usage: unfcheck.sh [--windows] UNFCHECK RECSLICE [RUNNER...]  (see harness.sh)
# Each case's in.bin is the UNF file and out.unf the records written out.
windows_flag=()
[ "${1:-}" != --windows ] || { windows_flag=(--windows); shift; }
recslice=$(realpath "$2")
set -- "${windows_flag[@]}" "$1" "${@:3}"
source "$(dirname "$0")/harness.sh"

usage='\nUsage: UNFCHECK <UNFfile> [<Destfile>]\n\n'
usage+='    This utility reads a UNF file once, front to back, and checks that it\n'
usage+='    is whole: every record framed as its length, a comma, the bytes and\n'
usage+='    CR LF, and one end mark after the last.\n'
usage+='    <UNFfile> is the UNF file to check; - reads standard input.\n'
usage+='    <Destfile>, if given, receives the records'"'"' bytes, one after another;\n'
usage+='    - writes them to standard output, and the summary to standard error.\n'
usage+='    A file whose name begins with - is given as ./-name.\n'
usage+='    --help or -h shows this text, --version or -V the version.\n'
checked() { printf 'Completed.  Checked %s.\\r\\n' "$1"; }
# broken NAME AT WHAT END: the message for a file that breaks at byte AT,
# where WHAT was expected, after whole records that end at byte END.
broken() { printf 'Error in UNF file <%s> at byte %s: expected %s; whole records end at byte %s.\\r\\n' "$1" "$2" "$3" "$4"; }
example='3,abc\r\n3,def\r\n\032'

# round_trip SIZE NUMBYTES HEADER: in.bin is recslice's UNF of a random
# source, want.bin that source after its header.
round_trip() {
    head -c "$1" /dev/urandom >data.bin
    "${runner[@]}" "$recslice" data.bin in.bin "$2" "$3" >/dev/null 2>&1 || return
    tail -c +$(($3 + 1)) data.bin >want.bin
}

# --- the command line
t no_arguments 1 '' - '' "$usage" -
t three_arguments 1 'in.bin out.unf extra' "$example" '' "$usage" -
# Options: help and the version alone, on stdout; anything else that looks
# like one is the usage on stderr, and nothing is opened or created.
for help in --help -h /?; do
    t "help_${help//[^a-z]/}" 0 "$help" - "$usage" '' -
done
for version in --version -V; do
    t "version_${version//[^a-zV]/}" 0 "$version" - "unfcheck ${RECSLICE_VERSION:?}\n" '' -
done
nothing_made='after="[ -z \"\$(ls -A | grep -v \"^\\.\\|in.bin\")\" ] || bad+=(\"a file was made\")"'
# /? asks for help wherever it stands, as on Windows; a file of that name
# is ./? (or //?), where a name may hold a ?.
for args in 'in.bin /?' '/? in.bin' 'in.bin out.unf /?'; do
    t "help_${args//[^a-z]/_}" 0 "$args" "$example" "$usage" '' - "$nothing_made"
done
t_posix file_named_help 0 'in.bin ./?' "$example" "$(checked '2 Lines of 3 Bytes')" '' - \
    "after='[ \"\$(cat ./?)\" = abcdef ] || bad+=(./?)'"
# Help or the version that stdout cannot take: one message, exit 1.
t_posix help_unwritable 1 '--help' - '' 'Error writing help.\r\n' - 'wrap=(bash -c "exec \"\$@\" >/dev/full" full)'
t_posix version_unwritable 1 '-V' - '' 'Error writing version.\r\n' - 'wrap=(bash -c "exec \"\$@\" >/dev/full" full)'

for args in '-x' '--helpme' 'in.bin --help' '--help in.bin' '-- in.bin' 'in.bin -V'; do
    t "not_an_option_${args//[^a-zA-Z]/_}" 1 "$args" "$example" '' "$usage" - "$nothing_made"
done
t dash_named_file 0 './-dash.unf ./-out' - "$(checked '2 Lines of 3 Bytes')" '' - \
    "printf '$example' >-dash.unf; after='[ \"\$(cat ./-out)\" = abcdef ] || bad+=(./-out)'"
t missing_file 1 'missing.unf' - '' 'Unable to open UNF file <missing.unf>.\r\n' -
t folder 1 'adir out.unf' - '' 'Unable to open UNF file <adir>.\r\n' 'PRECIOUS' 'mkdir adir; printf PRECIOUS >out.unf'
# The UNF file is where the summary would go: refused before it is read.
t file_is_stdout 1 'in.bin' "$example" '' 'Source file <in.bin> is standard output.\r\n' - \
    'wrap=(bash -c "exec \"\$@\" >>in.bin" append)'
# The UNF file is where stderr goes: no word at all, which would land in it.
t_posix file_is_stderr 1 'u.unf' "$example" '' '' - \
    'cp in.bin u.unf; wrap=(bash -c "exec \"\$@\" 2>>u.unf" append)
     after="cmp -s u.unf in.bin || bad+=(u.unf)"'

# --- whole files
t check_only 0 'in.bin' "$example" "$(checked '2 Lines of 3 Bytes')" '' -
t extract 0 'in.bin out.unf' "$example" "$(checked '2 Lines of 3 Bytes')" '' 'abcdef'
t lengths_differ 0 'in.bin out.unf' '1,a\r\n0,\r\n5,bcdef\r\n\032' "$(checked '3 Lines of 0 to 5 Bytes')" '' 'abcdef'
t no_records 0 'in.bin out.unf' '\032' "$(checked '0 Lines')" '' ''
t round_trip 0 'in.bin out.unf' - "$(checked '3000 Lines of 100 Bytes')" '' @want.bin 'round_trip 300016 100 16'
t round_trip_largest_records 0 'in.bin out.unf' - "$(checked '5 Lines of 57000 Bytes')" '' @want.bin \
    'round_trip 285000 57000 0'
t_posix pipe_input 0 '/dev/stdin out.unf' - "$(checked '2 Lines of 3 Bytes')" '' 'abcdef' "printf '$example' >.feed"

# --- - is standard input as the UNF file and standard output as Destfile,
# where the records then go alone, byte for byte (CR LF and 0x1A in them
# too), and the summary goes to stderr
frame_bytes='4,\r\n\032\032\r\n2,\r\n\r\n\032'
printf_records() { printf '\r\n\032\032\r\n' >want.bin; }
t stdin_to_file 0 '- out.unf' - "$(checked '2 Lines of 2 to 4 Bytes')" '' '\r\n\032\032\r\n' \
    "printf '$frame_bytes' >.feed"
t file_to_stdout 0 'in.bin -' "$frame_bytes" @want.bin "$(checked '2 Lines of 2 to 4 Bytes')" - 'printf_records'
t stdin_to_stdout 0 '- -' - @want.bin "$(checked '2 Lines of 2 to 4 Bytes')" - \
    "printf '$frame_bytes' >.feed; printf_records"
t stdout_is_the_unf_file 1 'in.bin -' "$example" '' 'Destination File <-> is the source file.\r\n' - \
    'wrap=(bash -c "exec \"\$@\" >>in.bin" append)'
t_posix stdout_is_stderr 1 'in.bin -' "$example" '' '' - \
    'wrap=(bash -c "exec \"\$@\" >both.txt 2>&1" both)
     after="[ ! -s both.txt ] || bad+=(both.txt)"'
# The pipe the README shows: recslice's UNF through descriptor 3 into unfcheck.
t_posix recslice_piped_in 0 '- out.unf' - "$(checked '3 Lines of 100 Bytes')" '' @want.bin \
    'head -c 316 /dev/urandom >data.bin; tail -c 300 data.bin >want.bin
     feed() { "$recslice" data.bin /dev/fd/3 100 16 3>&1 >/dev/null 2>&1; }'

# --- broken files: the message, and only the whole records before the break
t empty_file 1 'in.bin out.unf' '' '' "$(broken in.bin 0 'a length digit or the end mark' 0)" ''
t failed_conversion 1 'in.bin out.unf' '3,abc\r\n3,def\r\n' '' "$(broken in.bin 14 'a length digit or the end mark' 14)" 'abcdef'
t bytes_after_end_mark 1 'in.bin out.unf' '3,abc\r\n\032x' '' "$(broken in.bin 8 'the end of the file after the end mark' 7)" 'abc'
t leading_zero 1 'in.bin out.unf' '3,abc\r\n03,def\r\n\032' '' \
    "$(broken in.bin 8 'the comma (a length has no leading zero)' 7)" 'abc'
t zero_then_letter 1 'in.bin out.unf' '3,abc\r\n0x\r\n\032' '' \
    "$(broken in.bin 8 'the comma (a length has no leading zero)' 7)" 'abc'
t no_comma 1 'in.bin' '3abc\r\n\032' '' "$(broken in.bin 1 'a length digit or the comma' 0)" -
t ends_inside_record 1 'in.bin out.unf' '3,abc\r\n5,de' '' "$(broken in.bin 11 '3 more bytes of the record' 7)" 'abc'
t no_cr_lf 1 'in.bin out.unf' '3,abc\r\n3,defg\r\n\032' '' "$(broken in.bin 12 'CR LF' 7)" 'abc'
t half_cr_lf 1 'in.bin out.unf' '3,abc\r\n3,def\rx' '' "$(broken in.bin 13 'the LF of CR LF' 7)" 'abc'
t length_too_long 1 'in.bin out.unf' '99999999999999999999,x\r\n\032' '' \
    "$(broken in.bin 18 'the comma (the length is too long to be real)' 0)" ''
t broken_name_outside_ascii 1 'données-日本.unf' - '' "$(broken 'données-日本.unf' 0 'a length digit or the end mark' 0)" - \
    ': >données-日本.unf'

# --- the destination: refused as recslice refuses it, and its failures
t dest_is_the_unf_file 1 'in.bin in.bin' "$example" '' 'Destination File <in.bin> is the source file.\r\n' -
t dest_is_stdout 1 'in.bin .stdout' "$example" '' 'Destination File <.stdout> is standard output.\r\n' -
t_posix dest_is_dev_full 1 'in.bin /dev/full' "$example" '' 'Error writing destination file.\r\n' -
t_posix summary_cannot_be_written 1 'in.bin out.unf' "$example" '' 'Error writing summary.\r\n' 'abcdef' \
    'wrap=(bash -c "exec \"\$@\" >/dev/full" full)'

# --- a write that stops part-way (a size limit, as on a small file system):
# whole records only, and the write failure is reported though the file
# also breaks after them. The UNF file holds 100 records of 1000 bytes.
hundred() { round_trip 100000 1000 0 && head -c $(($1 * 1000)) data.bin >want.bin; }
t_posix size_limit_64k 1 'in.bin out.unf' - '' "$write_error" @want.bin 'hundred 65; limit_size 64'
t_posix size_limit_50k 1 'in.bin out.unf' - '' "$write_error" @want.bin 'hundred 51; limit_size 50'
t_posix size_limit_before_a_break 1 'in.bin out.unf' - '' "$write_error" @want.bin \
    'hundred 65; head -c -1 in.bin >cut; printf "5,ab" >>cut; mv cut in.bin; limit_size 64'

# Records to stdout that is appended to a file: a cut back keeps the bytes
# the file held before.
t_posix size_limit_appended 1 'in.bin -' - '' "$write_error" - \
    'hundred 65; printf KEEP >log.bin
     wrap=(bash -c "trap - XFSZ; ulimit -f 64; exec \"\$@\" >>log.bin" append)
     after="cmp -s log.bin <(printf KEEP; cat want.bin) || bad+=(log.bin)"'

# --- one FIFO as both files: refused, nothing read back
t_posix one_fifo_as_both 1 'both.fifo both.fifo' - '' 'Destination File <both.fifo> is the source file.\r\n' - \
    'mkfifo both.fifo; (printf "3,abc\r\n\032" >both.fifo &)'

# --- a write that waits on a reader: one interrupt lets the whole records
# held reach it, a second gives up on it; either way the tool dies of the
# signal. 20 records of 57000 bytes: the first block holds four.
twenty() { round_trip 1140000 57000 0 && head -c 228000 data.bin >want.bin; }
t_posix stuck_write_given_up TERM 'in.bin out.fifo' - '' 'Check interrupted.\r\n' - \
    'twenty; reader_after_signals 2 TERM never'
t_posix stuck_write_finished TERM 'in.bin out.fifo' - '' 'Check interrupted.\r\n' - \
    'twenty; reader_after_signals 1 TERM; after+="; cmp -s got.unf want.bin || bad+=(got.unf)"'
# An interrupt while the records read so far go out before a wait: the
# file then sits idle and open, but the run ends once they are out, with
# whole records only.
idle_file() {
    hundred 0
    feed() { cat in.bin; wait_for test -e .how >/dev/null; }
    reader_after_signals 1 TERM
    after+='; size=$(stat -c %s got.unf)
            [ $((size % 1000)) = 0 ] && [ "$size" -gt 0 ] && cmp -s got.unf <(head -c "$size" data.bin) || bad+=(got.unf)'
}
t_posix interrupt_while_records_go_out TERM '/dev/stdin out.fifo' - '' 'Check interrupted.\r\n' - 'idle_file'

# An interrupt while the summary waits on a stdout that is never read ends
# the run as the interrupt.
t_posix interrupt_while_summary_waits TERM 'in.bin out.unf' "$example" '' 'Check interrupted.\r\n' 'abcdef' \
    'reader_after_signals 1 TERM "full never" summary.fifo; stream_to_fifo 1 summary.fifo'

# --- standard streams another process made non-blocking are waited on:
# stdin brings the UNF file in two pieces, stdout is drained slowly
nonblocking_streams() {
    round_trip 400000 40 0 || return
    feed() { head -c 200000 in.bin; wait_for read_all; tail -c +200001 in.bin; }
    slow_reader records.fifo
    nonblocking 0 1
    stream_to_fifo 1 records.fifo
    after+='; cmp -s got.unf want.bin || bad+=(got.unf)'
}
t_posix nonblocking_streams 0 '- -' - '' "$(checked '10000 Lines of 40 Bytes')" - 'nonblocking_streams'

# --- a new destination refused at any step is removed again: here no
# descriptor is left to move it off standard input's
t_posix new_destination_no_descriptor_left 1 'in.bin out.unf' "$example" '' \
    'Unable to open Destination File <out.unf>.\r\n' - 'few_descriptors 4'

# --- a record of up to 256 KiB that then breaks leaves none of its bytes
# in a pipe, which cannot be cut back, though the tool waited for the
# source part-way through it: here one of exactly 256 KiB after a whole one
long_records() {
    head -c 262144 /dev/urandom >want.bin
    { printf '262144,'; cat want.bin; printf '\r\n262144,'; head -c 200000 /dev/zero; } >unf
    feed() { head -c 300000 unf; wait_for read_all; tail -c +300001 unf; }
    wrap=(bash -c '"$@" | cat >got.bin; exit ${PIPESTATUS[0]}' pipe)
    after='cmp -s got.bin want.bin || bad+=(got.bin)'
}
t_posix long_record_breaks_into_a_pipe 1 '- -' - '' "$(broken - 462160 '62144 more bytes of the record' 262153)" - \
    'long_records'

# --- closed console streams change nothing but where their text goes
for closed in '<&- >&-' '<&- 2>&-' '<&- >&- 2>&-'; do
    out=$(checked '2 Lines of 3 Bytes')
    [[ $closed != *' >&-'* ]] || out=''
    t "closed_${closed//[^0-9]/_}" 0 'in.bin out.unf' "$example" "$out" '' 'abcdef' \
        "wrap=(bash -c 'exec \"\$@\" $closed' closer)"
done

# --- the UNF file fails, or the destination's close does (strace)
t_strace read_error 1 'in.bin out.unf' "$example" '' 'Error reading UNF file <in.bin>.\r\n' '' \
    'strace_on in.bin read:error=EIO:when=1'
t_strace read_error_later 1 'in.bin out.unf' - '' 'Error reading UNF file <in.bin>.\r\n' @want.bin \
    'twenty; strace_on in.bin read:error=EIO:when=2'
t_strace close_fails 1 'in.bin out.unf' "$example" '' "$write_error" 'abcdef' 'strace_on out.unf close:error=EIO'
# A success is on the disk: the records' file and its folder's entry are
# synced before the summary; a sync that fails is a failed write.
t_strace completed_file_synced 0 'in.bin out.unf' "$example" "$(checked '2 Lines of 3 Bytes')" '' 'abcdef' \
    'wrap=(strace -f -qqq -y -o trace.txt -E ASAN_OPTIONS=detect_leaks=0 -e trace=fsync,fdatasync)
     after="grep -q \"fsync([0-9]*<\$PWD/out.unf>) = 0\" trace.txt || bad+=(\"out.unf not synced\")
            grep -q \"fsync([0-9]*<\$PWD>) = 0\" trace.txt || bad+=(\"its folder not synced\")"'
t_strace sync_fails 1 'in.bin out.unf' "$example" '' "$write_error" 'abcdef' 'strace_on out.unf fsync:error=EIO'
# A cut back the file system refuses: the message says where the whole
# records end (the first ftruncate is the open's cut to zero length).
t_strace cut_back_refused 1 'in.bin out.unf' - '' \
    'Error writing destination file; it holds part of a record after byte 10000, where its whole records end.\r\n' \
    @want.bin 'hundred 65; head -c 10240 data.bin >want.bin
               strace_on out.unf ftruncate,ftruncate64:error=EDQUOT:when=2
               wrap+=(bash -c "trap - XFSZ; ulimit -f 10; exec \"\$@\"" limit)'
# An interrupt while a regular file is read (60 records, each read held up
# a tenth of a second, so that one comes mid-file): whole records only.
t_strace interrupted_reading_a_file TERM 'in.bin out.unf' - '' 'Check interrupted.\r\n' '*' \
    'round_trip 3420000 57000 0
     wrap=(strace -f -qqq -o /dev/null -P "$PWD/in.bin" -e inject=read:delay_exit=100000
           perl -e "open my \$f, \">\", \".pid\" or die; print \$f \$\$; close \$f; exec @ARGV")
     (wait_for test -s out.unf && kill -s TERM "$(cat .pid)") &
     after="wait; size=\$(stat -c %s out.unf)
            [ \$((size % 57000)) = 0 ] && [ \$size -lt 3420000 ] && cmp -s out.unf <(head -c \$size data.bin) ||
                bad+=(out.unf)"'
# And one that comes with the end of the file (strace sends it as the read
# that finds the end begins): the interrupt, not the break it would show.
t_strace interrupt_with_the_end TERM 'in.fifo out.unf' - '' 'Check interrupted.\r\n' 'abc' \
    'mkfifo in.fifo; (printf "3,abc\r\n3,d" >in.fifo &)
     wrap=(strace -f -qqq -o /dev/null -P "$PWD/in.fifo" -e inject=read:signal=TERM:when=2)'
# And while a FIFO's open waits for its writer.
t_posix interrupted_opening INT 'in.fifo out.unf' - '' 'Check interrupted.\r\n' - \
    'mkfifo in.fifo; interrupt_opening INT'

# A write that fails once, though later ones would succeed: the run fails
# with the records that reached the file (strace fails the second gather
# write only).
t_strace write_fails_once 1 'in.bin out.unf' - '' "$write_error" @want.bin \
    'twenty; strace_on out.unf writev:error=EIO:when=2'
# A write that fails once an interrupt has come is the interrupt's doing.
t_strace write_fails_after_an_interrupt TERM 'in.bin out.unf' - '' 'Check interrupted.\r\n' @want.bin \
    'twenty; strace_on out.unf writev:error=EPIPE:signal=TERM:when=2; with_default_interrupts_after_strace'
# A write that fails while the UNF file keeps the tool waiting ends the run
# at once, not when the file ends.
t_posix write_fails_while_the_source_waits 1 '- /dev/full' - '' "$write_error" - \
    'feed() { printf "3,abc\r\n"; wait_for test -e .how || touch .waited; }
     after="[ ! -e .waited ] || bad+=(\"the tool waited for the source\")"'
# A file the tool creates gets what the umask leaves of 0666.
t_posix created_with_umask_027 0 'in.bin out.unf' "$example" "$(checked '2 Lines of 3 Bytes')" '' 'abcdef' \
    "wrap=(bash -c 'umask 027; exec \"\$@\"' mask)
     after='[ \"\$(stat -c %a out.unf)\" = 640 ] || bad+=(\"mode \$(stat -c %a out.unf)\")'"

# --- a socket as the UNF file: its records reach the destination as they
# come, as from a pipe; and one socket as both stdin and stdout is one
# object
t_posix socket_records_as_they_come 0 '- out.unf' - "$(checked '2 Lines of 3 Bytes')" '' 'abcdef' \
    'socket_stdin
     feed() { printf "3,abc\r\n"; wait_for test -s out.unf || touch .waited; printf "3,def\r\n\032"; }
     after="[ ! -e .waited ] || bad+=(\"the record came out only at the end\")"'
t_posix one_socket_as_stdin_and_stdout 1 '- -' - '' 'Destination File <-> is the source file.\r\n' - \
    'wrap=(perl -MSocket -e "socketpair(my \$a, my \$b, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die;
                              open(STDIN, \"<&\", \$a) or die; open(STDOUT, \">&\", \$a) or die; exec @ARGV")'

# --- - with a console stream closed: records to a closed stdout go to the
# null device that stands in for it, the summary to stderr; a closed stdin
# is no UNF file
t_posix records_to_closed_stdout 0 'in.bin -' "$example" '' "$(checked '2 Lines of 3 Bytes')" - \
    "wrap=(bash -c 'exec \"\$@\" >&-' closer)"
t_posix closed_stdin_as_the_unf_file 1 '- out.unf' - '' 'Unable to open UNF file <->.\r\n' - \
    "wrap=(bash -c 'exec \"\$@\" <&-' closer)"

# Records to a closed stdout go to the null device that stands in for it,
# with stdin closed too: the summary, on stderr, is all that shows.
t_posix closed_0_1_records_to_stdout 0 'in.bin -' "$example" '' "$(checked '2 Lines of 3 Bytes')" - \
    "wrap=(bash -c 'exec \"\$@\" <&- >&-' closer)"

# --- an interrupt: the whole records read so far are out before the wait,
# the half one is not, and the tool dies of the signal
# Every signal that ends a process and may be caught does it the same way.
for signal in TERM USR1 RTMIN+2; do
    t_posix "interrupted_by_${signal//+/_}" "$signal" '/dev/stdin out.unf' - '' 'Check interrupted.\r\n' 'abc' \
        "with_default_interrupts
         feed() { printf '3,abc\r\n3,d'; wait_for test -s out.unf && kill -s $signal \"\$(cat .pid)\"; wait_for test -e .how >/dev/null; printf 'ef\r\n\032'; }"
done

finish
