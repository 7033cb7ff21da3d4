#!/usr/bin/env bash
# unfcheck's cases: the command line, every message, the records it writes
# out, - for the standard streams, broken files and the round trip with
# recslice. Its fault cases are in unfcheck_faults.sh.
# usage: unfcheck.sh [--windows] UNFCHECK RECSLICE [RUNNER...]  (see harness.sh)
source "$(dirname "$0")/unfcheck_fixtures.sh"

# --- the command line
t no_arguments 1 '' - '' "$usage" -
t three_arguments 1 'in.unf out.bin extra' "$example" '' "$usage" -
# Options: help and the version alone, on stdout; anything else that looks
# like one is the usage on stderr, and nothing is opened or created.
for help in --help -h '/?'; do
    t "help_${help//[^a-z]/}" 0 "$help" - "$usage" '' -
done
# The version CTest passes from the build; run by hand, the one the build
# file sets.
version=${RECSLICE_VERSION:-$(perl -0ne 'print $1 if /project\(recslice\s+VERSION\s+([0-9.]+)/' "$here/../../CMakeLists.txt")}
for version_option in --version -V; do
    t "version_${version_option//[^a-zV]/}" 0 "$version_option" - "unfcheck ${version:?}\n" '' -
done
nothing_made='after="[ -z \"\$(ls -A | grep -v \"^\\.\\|in.unf\")\" ] || bad+=(\"a file was made\")"'
# /? asks for help wherever it stands, as on Windows; a file of that name
# is ./? (or //?), where a name may hold a ?.
for args in 'in.unf /?' '/? in.unf' 'in.unf out.bin /?'; do
    t "help_${args//[^a-z]/_}" 0 "$args" "$example" "$usage" '' - "$nothing_made"
done
t_posix file_named_help 0 'in.unf ./?' "$example" "$(checked '2 Lines of 3 Bytes')" '' - \
    "after='[ \"\$(cat ./?)\" = abcdef ] || bad+=(./?)'"
# Help or the version that stdout cannot take: one message, exit 1.
t_posix help_unwritable 1 '--help' - '' 'Error writing help.\r\n' - 'wrap=(bash -c "exec \"\$@\" >/dev/full" full)'
t_posix version_unwritable 1 '-V' - '' 'Error writing version.\r\n' - 'wrap=(bash -c "exec \"\$@\" >/dev/full" full)'

# An option is one only alone: before or after a name it is the usage.
for args in '-x' '--helpme' 'in.unf --help' '--help in.unf' '-V in.unf' 'in.unf -V' '--' '-- a b c'; do
    t "not_an_option_${args//[^a-zA-Z]/_}" 1 "$args" "$example" '' "$usage" - "$nothing_made"
done
# A name that begins with - is given as ./-name, or after --, which ends
# the options: what follows it are names, -V and /? among them.
dash_named="printf '$example' >-dash.unf; after='[ \"\$(cat ./-out)\" = abcdef ] || bad+=(./-out)'"
t dash_named_file 0 './-dash.unf ./-out' - "$(checked '2 Lines of 3 Bytes')" '' - "$dash_named"
t dash_named_after_double_dash 0 '-- -dash.unf -out' - "$(checked '2 Lines of 3 Bytes')" '' - "$dash_named"
t option_named_after_double_dash 1 '-- -V' - '' 'Unable to open UNF file <-V>.\r\n' -
t_posix help_named_after_double_dash 1 '-- /?' - '' 'Unable to open UNF file </?>.\r\n' -
t check_after_double_dash 0 '-- in.unf' "$example" "$(checked '2 Lines of 3 Bytes')" '' -
t missing_file 1 'missing.unf' - '' 'Unable to open UNF file <missing.unf>.\r\n' -
t folder 1 'adir out.bin' - '' 'Unable to open UNF file <adir>.\r\n' 'PRECIOUS' 'mkdir adir; printf PRECIOUS >out.bin'
# The UNF file is where the summary would go: refused before it is read.
t file_is_stdout 1 'in.unf' "$example" '' 'Source file <in.unf> is standard output.\r\n' - \
    'wrap=(bash -c "exec \"\$@\" >>in.unf" append)'
# The UNF file is where stderr goes: no word at all, which would land in it.
t_posix file_is_stderr 1 'u.unf' "$example" '' '' - \
    'cp in.unf u.unf; wrap=(bash -c "exec \"\$@\" 2>>u.unf" append)
     after="cmp -s u.unf in.unf || bad+=(u.unf)"'

# --- whole files
t check_only 0 'in.unf' "$example" "$(checked '2 Lines of 3 Bytes')" '' -
t extract 0 'in.unf out.bin' "$example" "$(checked '2 Lines of 3 Bytes')" '' 'abcdef'
t lengths_differ 0 'in.unf out.bin' '1,a\r\n0,\r\n5,bcdef\r\n\032' "$(checked '3 Lines of 0 to 5 Bytes')" '' 'abcdef'
# Records of no bytes are still records: counted, not an empty file.
t only_empty_records 0 'in.unf out.bin' '0,\r\n0,\r\n\032' "$(checked '2 Lines of 0 Bytes')" '' ''
t no_records 0 'in.unf out.bin' '\032' "$(checked '0 Lines')" '' ''
# A check with nothing to write still replaces what an existing Destfile
# held: it is left empty, as a new one is.
t no_records_over_an_older_file 0 'in.unf out.bin' '\032' "$(checked '0 Lines')" '' '' 'printf "older records" >out.bin'
t only_empty_records_over_an_older_file 0 'in.unf out.bin' '0,\r\n\032' "$(checked '1 Lines of 0 Bytes')" '' '' \
    'printf "older records" >out.bin'
t round_trip 0 'in.unf out.bin' - "$(checked '3000 Lines of 100 Bytes')" '' @want.bin 'round_trip 300016 100 16'
t round_trip_largest_records 0 'in.unf out.bin' - "$(checked '5 Lines of 57000 Bytes')" '' @want.bin \
    'round_trip 285000 57000 0'
t_posix pipe_input 0 '/dev/stdin out.bin' - "$(checked '2 Lines of 3 Bytes')" '' 'abcdef' "printf '$example' >.feed"

# --- - is standard input as the UNF file and standard output as Destfile,
# where the records then go alone, byte for byte (CR LF and 0x1A in them
# too), and the summary goes to stderr
frame_bytes='4,\r\n\032\032\r\n2,\r\n\r\n\032'
printf_records() { printf '\r\n\032\032\r\n' >want.bin; }
t stdin_to_file 0 '- out.bin' - "$(checked '2 Lines of 2 to 4 Bytes')" '' '\r\n\032\032\r\n' \
    "printf '$frame_bytes' >.feed"
t file_to_stdout 0 'in.unf -' "$frame_bytes" @want.bin "$(checked '2 Lines of 2 to 4 Bytes')" - 'printf_records'
t stdin_to_stdout 0 '- -' - @want.bin "$(checked '2 Lines of 2 to 4 Bytes')" - \
    "printf '$frame_bytes' >.feed; printf_records"
t stdout_is_the_unf_file 1 'in.unf -' "$example" '' 'Destination File <-> is the source file.\r\n' - \
    'wrap=(bash -c "exec \"\$@\" >>in.unf" append)'
t_posix stdout_is_stderr 1 'in.unf -' "$example" '' '' - \
    'wrap=(bash -c "exec \"\$@\" >both.txt 2>&1" both)
     after="[ ! -s both.txt ] || bad+=(both.txt)"'
# The pipe the README shows: recslice's UNF through descriptor 3 into unfcheck.
t_posix recslice_piped_in 0 '- out.bin' - "$(checked '3 Lines of 100 Bytes')" '' @want.bin \
    'head -c 316 /dev/urandom >data.bin; tail -c 300 data.bin >want.bin
     feed() { "$recslice" data.bin /dev/fd/3 100 16 3>&1 >/dev/null 2>&1; }'

# --- broken files: the message, and only the whole records before the break
t empty_file 1 'in.unf out.bin' '' '' "$(broken in.unf 0 'a length digit or the end mark' 0)" ''
t failed_conversion 1 'in.unf out.bin' '3,abc\r\n3,def\r\n' '' "$(broken in.unf 14 'a length digit or the end mark' 14)" 'abcdef'
t bytes_after_end_mark 1 'in.unf out.bin' '3,abc\r\n\032x' '' "$(broken in.unf 8 'the end of the file after the end mark' 7)" 'abc'
t leading_zero 1 'in.unf out.bin' '3,abc\r\n03,def\r\n\032' '' \
    "$(broken in.unf 8 'the comma (a length has no leading zero)' 7)" 'abc'
t zero_then_letter 1 'in.unf out.bin' '3,abc\r\n0x\r\n\032' '' \
    "$(broken in.unf 8 'the comma (a length has no leading zero)' 7)" 'abc'
t no_comma 1 'in.unf' '3abc\r\n\032' '' "$(broken in.unf 1 'a length digit or the comma' 0)" -
t ends_inside_record 1 'in.unf out.bin' '3,abc\r\n5,de' '' "$(broken in.unf 11 '3 more bytes of the record' 7)" 'abc'
t no_cr_lf 1 'in.unf out.bin' '3,abc\r\n3,defg\r\n\032' '' "$(broken in.unf 12 'CR LF' 7)" 'abc'
t half_cr_lf 1 'in.unf out.bin' '3,abc\r\n3,def\rx' '' "$(broken in.unf 13 'the LF of CR LF' 7)" 'abc'
t length_too_long 1 'in.unf out.bin' '99999999999999999999,x\r\n\032' '' \
    "$(broken in.unf 18 'the comma (the length is too long to be real)' 0)" ''
t broken_name_outside_ascii 1 'données-日本.unf' - '' "$(broken 'données-日本.unf' 0 'a length digit or the end mark' 0)" - \
    ': >données-日本.unf'

# --- the destination: refused as recslice refuses it
t dest_is_the_unf_file 1 'in.unf in.unf' "$example" '' 'Destination File <in.unf> is the source file.\r\n' -
t dest_is_stdout 1 'in.unf .stdout' "$example" '' 'Destination File <.stdout> is standard output.\r\n' -

# --- one FIFO as both files: refused, nothing read back
t_posix one_fifo_as_both 1 'both.fifo both.fifo' - '' 'Destination File <both.fifo> is the source file.\r\n' - \
    'mkfifo both.fifo; (printf "3,abc\r\n\032" >both.fifo &)'

# --- closed console streams change nothing but where their text goes
for closed in '<&- >&-' '<&- 2>&-' '<&- >&- 2>&-'; do
    out=$(checked '2 Lines of 3 Bytes')
    [[ $closed != *' >&-'* ]] || out=''
    t "closed_${closed//[^0-9]/_}" 0 'in.unf out.bin' "$example" "$out" '' 'abcdef' \
        "wrap=(bash -c 'exec \"\$@\" $closed' closer)"
done

# A file the tool creates gets what the umask leaves of 0666: 000 shows
# the mode asked for whole, 027 that the umask is applied.
for mask in 027 000; do
    t_posix "created_with_umask_$mask" 0 'in.unf out.bin' "$example" "$(checked '2 Lines of 3 Bytes')" '' 'abcdef' \
        "wrap=(bash -c 'umask $mask; exec \"\$@\"' mask)
         after='has_mode out.bin $(printf %o $((0666 & ~0$mask)))'"
done

# --- a socket as the UNF file: its records reach the destination as they
# come, as from a pipe; and one socket as both stdin and stdout is one
# object
t_posix socket_records_as_they_come 0 '- out.bin' - "$(checked '2 Lines of 3 Bytes')" '' 'abcdef' \
    'socket_stdin
     feed() { printf "3,abc\r\n"; wait_for test -s out.bin || touch .waited; printf "3,def\r\n\032"; }
     after="[ ! -e .waited ] || bad+=(\"the record came out only at the end\")"'
# One socket as both stdin and stdout, as inetd starts a program: its two
# directions are two streams, so what goes to stdout goes back to the
# peer: the records, or with the records to a file, the summary.
one_socket='wrap=(perl -MSocket -e "socketpair(my \$a, my \$b, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die;
                              if (!fork) { close \$a; syswrite \$b, \"3,abc\\r\\n3,def\\r\\n\\032\"; shutdown(\$b, 1);
                                           open(my \$got, \">\", \"got.out\") or die; print \$got \$_ while <\$b>; exit }
                              close \$b; open(STDIN, \"<&\", \$a) or die; open(STDOUT, \">&\", \$a) or die; exec @ARGV")'
t_posix one_socket_as_stdin_and_stdout 0 '- -' - '' "$(checked '2 Lines of 3 Bytes')" - \
    "$one_socket"'
     after="printf abcdef >want.out; wait_for cmp -s got.out want.out || bad+=(got.out)"'
t_posix one_socket_as_stdin_and_stdout_records_to_a_file 0 '- out.bin' - '' '' 'abcdef' \
    "$one_socket
     after=\"printf '$(checked '2 Lines of 3 Bytes')' >want.out
            wait_for cmp -s got.out want.out || bad+=('got.out: the summary')\""
# One socket as stdout and stderr, as inetd gives a program, is one
# stream: the records and the words would mix in it, so, as for one pipe,
# the records are refused and nothing is written.
t_posix one_socket_as_stdout_and_stderr 1 'in.unf -' "$example" '' '' - \
    'wrap=(perl -MSocket -e "socketpair(my \$a, my \$b, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die;
                              if (!fork) { close \$a; open(my \$got, \">\", \"got.part\") or die; print \$got \$_ while <\$b>;
                                           close \$got; rename \"got.part\", \"got.out\"; exit }
                              close \$b; open(STDOUT, \">&\", \$a) or die; open(STDERR, \">&\", \$a) or die; exec @ARGV")
     after="wait_for test -e got.out; [ ! -s got.out ] || bad+=(\"got.out: \$(cat got.out)\")"'

# --- - with a console stream closed: records to a closed stdout go to the
# null device that stands in for it, the summary to stderr; a closed stdin
# is no UNF file
t_posix records_to_closed_stdout 0 'in.unf -' "$example" '' "$(checked '2 Lines of 3 Bytes')" - \
    "wrap=(bash -c 'exec \"\$@\" >&-' closer)"
t_posix closed_stdin_as_the_unf_file 1 '- out.bin' - '' 'Unable to open UNF file <->.\r\n' - \
    "wrap=(bash -c 'exec \"\$@\" <&-' closer)"

# Records to a closed stdout go to the null device that stands in for it,
# with stdin closed too: the summary, on stderr, is all that shows.
t_posix closed_0_1_records_to_stdout 0 'in.unf -' "$example" '' "$(checked '2 Lines of 3 Bytes')" - \
    "wrap=(bash -c 'exec \"\$@\" <&- >&-' closer)"

finish
