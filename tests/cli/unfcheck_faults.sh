#!/usr/bin/env bash
# unfcheck's fault cases: under any fault it either fails cleanly (one
# message, only whole records in the destination) or gives the exact
# output; interrupts end it as they would, after its message. POSIX only:
# they use devices, limits, FIFOs and strace.
# usage: unfcheck_faults.sh UNFCHECK RECSLICE  (see harness.sh)
source "$(dirname "$0")/unfcheck_fixtures.sh"
source "$(dirname "$0")/views.sh"

# --- the destination, or the summary's stream, cannot take what goes there
t_posix dest_is_dev_full 1 'in.unf /dev/full' "$example" '' 'Error writing destination file.\r\n' -
t_posix summary_cannot_be_written 1 'in.unf out.bin' "$example" '' 'Error writing summary.\r\n' 'abcdef' \
    'wrap=(bash -c "exec \"\$@\" >/dev/full" full)'
# Help for a stdout that was closed, where not even the null device can
# stand in for it (an empty /dev, in a mount namespace of the case's own):
# nowhere to go is no failure.
t_root help_nowhere_to_go 0 '--help' - '' '' - \
    'wrap=(unshare -m bash -c "mount -t tmpfs none /dev && exec \"\$@\" >&-" hidden)'


# --- a write that stops part-way (a size limit, as on a small file system):
# whole records only, and the write failure is reported though the file
# also breaks after them. The UNF file holds 100 records of 1000 bytes.
hundred() { round_trip 100000 1000 0 && head -c $(($1 * 1000)) data.bin >want.bin; }
t_posix size_limit_64k 1 'in.unf out.bin' - '' "$write_error" @want.bin 'hundred 65; limit_size 64'
t_posix size_limit_50k 1 'in.unf out.bin' - '' "$write_error" @want.bin 'hundred 51; limit_size 50'
t_posix size_limit_before_a_break 1 'in.unf out.bin' - '' "$write_error" @want.bin \
    'hundred 65; head -c -1 in.unf >cut; printf "5,ab" >>cut; mv cut in.unf; limit_size 64'

# Records to stdout that is appended to a file: a cut back keeps the bytes
# the file held before.
t_posix size_limit_appended 1 'in.unf -' - '' "$write_error" - \
    'hundred 65; printf KEEP >log.bin
     wrap=(bash -c "trap - XFSZ; ulimit -f 64; exec \"\$@\" >>log.bin" append)
     after="cmp -s log.bin <(printf KEEP; cat want.bin) || bad+=(log.bin)"'

# --- a write that waits on a reader: one interrupt lets the whole records
# held reach it, a second gives up on it; either way the tool dies of the
# signal. 20 records of 57000 bytes: the first block holds four.
twenty() { round_trip 1140000 57000 0 && head -c 228000 data.bin >want.bin; }
t_posix stuck_write_given_up TERM 'in.unf out.fifo' - '' "$interrupted" - \
    'twenty; reader_after_signals 2 TERM never'
t_posix stuck_write_finished TERM 'in.unf out.fifo' - '' "$interrupted" - \
    'twenty; reader_after_signals 1 TERM; after+="; cmp -s got.out want.bin || bad+=(got.out)"'# The same on a stdout another process made non-blocking, where the tool
# waits in poll instead of in the write.
t_posix stuck_nonblocking_given_up TERM 'in.unf -' - '' "$interrupted" - \
    'twenty; reader_after_signals 2 TERM "never polled"; nonblocking 1; stream_to_fifo 1 out.fifo'
t_posix stuck_nonblocking_finished TERM 'in.unf -' - '' "$interrupted" - \
    'twenty; reader_after_signals 1 TERM polled; nonblocking 1; stream_to_fifo 1 out.fifo
     after+="; cmp -s got.out want.bin || bad+=(got.out)"'
# An interrupt while the records read so far go out before a wait: the
# file then sits idle and open, but the run ends once they are out, with
# whole records only.
idle_file() {
    hundred 0
    feed() { cat in.unf; wait_for test -e .how >/dev/null; }
    reader_after_signals 1 TERM
    after+='; size=$(stat -c %s got.out)
            [ $((size % 1000)) = 0 ] && [ "$size" -gt 0 ] && cmp -s got.out <(head -c "$size" data.bin) || bad+=(got.out)'
}
t_posix interrupt_while_records_go_out TERM '/dev/stdin out.fifo' - '' "$interrupted" - 'idle_file'

# An interrupt while the summary waits on a stdout that is never read ends
# the run as the interrupt.
t_posix interrupt_while_summary_waits TERM 'in.unf out.bin' "$example" '' "$interrupted" 'abcdef' \
    'reader_after_signals 1 TERM "full never" summary.fifo; stream_to_fifo 1 summary.fifo'

# --- standard streams another process made non-blocking are waited on:
# stdin brings the UNF file in two pieces, stdout is drained slowly
nonblocking_streams() {
    round_trip 400000 40 0 || return
    feed() { head -c 200000 in.unf; wait_for read_all; tail -c +200001 in.unf; }
    slow_reader records.fifo
    nonblocking 0 1
    stream_to_fifo 1 records.fifo
    after+='; cmp -s got.out want.bin || bad+=(got.out)'
}
t_posix nonblocking_streams 0 '- -' - '' "$(checked '10000 Lines of 40 Bytes')" - 'nonblocking_streams'

# --- a new destination refused at any step is removed again: here no
# descriptor is left to move it off standard input's
t_posix new_destination_no_descriptor_left 1 'in.unf out.bin' "$example" '' \
    'Unable to open Destination File <out.bin>.\r\n' - 'few_descriptors 4'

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

# --- the UNF file fails, or the destination's close does (strace)
t_strace read_error 1 'in.unf out.bin' "$example" '' 'Error reading UNF file <in.unf>.\r\n' '' \
    'strace_on in.unf read:error=EIO:when=1'
t_strace read_error_later 1 'in.unf out.bin' - '' 'Error reading UNF file <in.unf>.\r\n' @want.bin \
    'twenty; strace_on in.unf read:error=EIO:when=2'
t_strace close_fails 1 'in.unf out.bin' "$example" '' "$write_error" 'abcdef' 'strace_on out.bin close:error=EIO'
# An interrupt that lands while the destination is closed, after the
# records are synced, still ends the run as the interrupt, not Completed.
t_strace interrupted_at_the_close INT 'in.unf out.bin' "$example" '' "$interrupted" 'abcdef' \
    'strace_on out.bin close:signal=INT; with_default_interrupts_after_strace'
# A run that fails before it has a byte to write leaves the old output as
# it was: a read that fails, a file broken at its first byte, an interrupt
# while the UNF file has nothing yet.
t_strace read_error_keeps_the_old_output 1 'in.unf out.bin' "$example" '' 'Error reading UNF file <in.unf>.\r\n' \
    'older records' 'printf "older records" >out.bin; strace_on in.unf read:error=EIO:when=1'
t broken_at_once_keeps_the_old_output 1 'in.unf out.bin' 'x' '' "$(broken in.unf 0 'a length digit or the end mark' 0)" \
    'older records' 'printf "older records" >out.bin'
t_posix interrupted_before_a_record_keeps_the_old_output TERM '/dev/stdin out.bin' - '' "$interrupted" 'older records' \
    'printf "older records" >out.bin; with_default_interrupts
     feed() { wait_for test -s .pid && kill -s TERM "$(cat .pid)"; wait_for test -e .how; }'

# Records to stdout over a file longer than they are (1<>data.bin, as a
# shell opens it read-write without emptying it): a run that fails leaves
# every byte it did not write, wherever stdout stood in the file.
over_longer_file() {
    head -c 100000 /dev/zero | tr '\0' x >data.bin
    cp data.bin data.orig
    wrap=(perl -e 'open(STDOUT, "+<", "data.bin") or die; seek(STDOUT, shift, 0) or die; exec @ARGV' "$1" "${wrap[@]}")
    after+=$'\n'"cmp -s data.bin <(head -c $1 data.orig; printf '$2'; tail -c +\$(($1 + ${#2} + 1)) data.orig) ||
                  bad+=(data.bin)"
}
t_posix records_over_a_longer_stdout 1 'in.unf -' '3,abc\r\n5,de' '' "$(broken in.unf 11 '3 more bytes of the record' 7)" - \
    'over_longer_file 0 abc'
t_posix records_over_a_longer_stdout_past_its_start 1 'in.unf -' '3,abc\r\n5,de' '' \
    "$(broken in.unf 11 '3 more bytes of the record' 7)" - 'over_longer_file 50000 abc'
t_posix broken_at_once_over_a_longer_stdout 1 'in.unf -' 'x' '' "$(broken in.unf 0 'a length digit or the end mark' 0)" - \
    'over_longer_file 0 ""'
t_posix completed_over_a_longer_stdout 0 'in.unf -' "$example" '' "$(checked '2 Lines of 3 Bytes')" - \
    'over_longer_file 0 abcdef'
t_posix interrupted_over_a_longer_stdout TERM '/dev/stdin -' - '' "$interrupted" - \
    'with_default_interrupts; over_longer_file 0 abc
     written() { [ "$(head -c 3 data.bin)" = abc ]; }
     feed() { printf "3,abc\r\n3,d"; wait_for written && kill -s TERM "$(cat .pid)"
              wait_for test -e .how >/dev/null; printf "ef\r\n\032"; }'

# A block device is synced too: a loop device over a file on a 1 MiB file
# system takes 3 MB into its cache, and only the sync says that it could
# not keep them.
t_root block_device_that_cannot_keep_it 1 'in.unf loopdev' - '' "$write_error" '*' \
    'round_trip 3000000 1000 0; mkdir small
     in_namespace "mount -t tmpfs -o size=1M none small && truncate -s 4M small/backing && attach dev small/backing &&
                   ln -s \$dev loopdev"'
# A success is on the disk: the records' file and its folder's entry are
# synced before the summary; a sync that fails is a failed write.
t_strace completed_file_synced 0 'in.unf out.bin' "$example" "$(checked '2 Lines of 3 Bytes')" '' 'abcdef' \
    'wrap=(strace -f -qqq -y -o trace.txt -E ASAN_OPTIONS=detect_leaks=0 -e trace=fsync,fdatasync)
     after="grep -q \"fsync([0-9]*<\$PWD/out.bin>) = 0\" trace.txt || bad+=(\"out.bin not synced\")
            grep -q \"fsync([0-9]*<\$PWD>) = 0\" trace.txt || bad+=(\"its folder not synced\")"'
t_strace sync_fails 1 'in.unf out.bin' "$example" '' "$write_error" 'abcdef' 'strace_on out.bin fsync:error=EIO'
# A cut back the file system refuses: the message says where the whole
# records end (the first ftruncate is the open's cut to zero length).
t_strace cut_back_refused 1 'in.unf out.bin' - '' \
    'Error writing destination file; it holds part of a record after byte 10000, where its whole records end.\r\n' \
    @want.bin 'hundred 65; head -c 10240 data.bin >want.bin
               strace_on out.bin ftruncate,ftruncate64:error=EDQUOT:when=2
               wrap+=(bash -c "trap - XFSZ; ulimit -f 10; exec \"\$@\"" limit)'
# An interrupt while a regular file is read (60 records, each read held up
# a tenth of a second, so that one comes mid-file): whole records only.
t_strace interrupted_reading_a_file TERM 'in.unf out.bin' - '' "$interrupted" '*' \
    'round_trip 3420000 57000 0
     wrap=(strace -f -qqq -o /dev/null -P "$PWD/in.unf" -e inject=read:delay_exit=100000
           perl -e "open my \$f, \">\", \".pid\" or die; print \$f \$\$; close \$f; exec @ARGV")
     (wait_for test -s out.bin && kill -s TERM "$(cat .pid)") &
     after="wait; size=\$(stat -c %s out.bin)
            [ \$((size % 57000)) = 0 ] && [ \$size -lt 3420000 ] && cmp -s out.bin <(head -c \$size data.bin) ||
                bad+=(out.bin)"'
# And one that comes with the end of the file (strace sends it as the read
# that finds the end begins): the interrupt, not the break it would show.
t_strace interrupt_with_the_end TERM 'in.fifo out.bin' - '' "$interrupted" 'abc' \
    'mkfifo in.fifo; (printf "3,abc\r\n3,d" >in.fifo &)
     wrap=(strace -f -qqq -o /dev/null -P "$PWD/in.fifo" -e inject=read:signal=TERM:when=2)'
# And while a FIFO's open waits for its writer.
t_posix interrupted_opening INT 'in.fifo out.bin' - '' "$interrupted" - \
    'mkfifo in.fifo; interrupt_opening INT'

# A write that fails once, though later ones would succeed: the run fails
# with the records that reached the file (strace fails the second gather
# write only).
t_strace write_fails_once 1 'in.unf out.bin' - '' "$write_error" @want.bin \
    'twenty; strace_on out.bin writev:error=EIO:when=2'
# A write that fails once an interrupt has come is the interrupt's doing.
t_strace write_fails_after_an_interrupt TERM 'in.unf out.bin' - '' "$interrupted" @want.bin \
    'twenty; strace_on out.bin writev:error=EPIPE:signal=TERM:when=2; with_default_interrupts_after_strace'
# A write that fails while the UNF file keeps the tool waiting ends the run
# at once, not when the file ends.
t_posix write_fails_while_the_source_waits 1 '- /dev/full' - '' "$write_error" - \
    'feed() { printf "3,abc\r\n"; wait_for test -e .how || touch .waited; }
     after="[ ! -e .waited ] || bad+=(\"the tool waited for the source\")"'

# --- an interrupt: the whole records read so far are out before the wait,
# the half one is not, and the tool dies of the signal
# Every signal that ends a process and may be caught does it the same way.
for signal in TERM USR1 RTMIN+2; do
    t_posix "interrupted_by_${signal//+/_}" "$signal" '/dev/stdin out.bin' - '' "$interrupted" 'abc' \
        "with_default_interrupts
         feed() { printf '3,abc\r\n3,d'; wait_for test -s out.bin && kill -s $signal \"\$(cat .pid)\"; wait_for test -e .how >/dev/null; printf 'ef\r\n\032'; }"
done

# --- a destination that could hold the UNF file is refused where the
# checks cannot look, and a second spelling of its name on a file system
# that folds case is the file itself (same_object.sh has recslice's)
t_root descriptors_used_up 1 'm/in.unf img' - '' 'Destination File <img> cannot be told apart from the source file.\r\n' - \
    'image img mkfs.ext2 -q -F
     in_namespace "attach dev img && mkdir m && mount -o noatime \$dev m && undo=\"umount m; \$undo\" &&
                   printf \"$example\" >m/in.unf && sync -f m && keep_head img && keep m/in.unf"
     few_descriptors 5'
t_root exfat_another_spelling 1 'm/GOOD.UNF m/good.unf' - '' 'Destination File <m/good.unf> is the source file.\r\n' - \
    'image ex.img mkfs.exfat
     in_namespace "attach dev ex.img && mkdir m && mount.exfat-fuse \$dev m && undo=\"umount m; \$undo\" &&
                   printf \"$example\" >m/GOOD.UNF && keep m/GOOD.UNF"'
# Views that give no numbers, told by an access time: sshfs over loopback
# and a FUSE driver that keeps no file open, both ways; an overlay's file
# renamed with its data left in the lower file.
unf_view_of() {
    mkdir -p real view
    sftp_server
    local driver="sshfs -o ssh_command=\$PWD/sftp.sh x:\$PWD/real view"
    [ "$1" = sshfs ] || driver="/usr/bin/python3 '$here/per_op_fuse.py' real view"
    in_namespace "printf \"$example\" >real/in.unf && keep real/in.unf && $driver &&
                  undo=\"fusermount -u view; \$undo\""
}
for kind in sshfs per_op; do
    if [ ! -x /usr/lib/openssh/sftp-server ] || ! /usr/bin/python3 -c 'import fusepy' 2>/dev/null; then
        skip "${kind}_view" 'sshfs and python3-fusepy'
        continue
    fi
    t_root "${kind}_view_onto_its_file" 1 'view/in.unf real/in.unf' - '' \
        'Destination File <real/in.unf> is the source file.\r\n' - "unf_view_of $kind"
    t_root "${kind}_file_onto_its_view" 1 'real/in.unf view/in.unf' - '' \
        'Destination File <view/in.unf> is the source file.\r\n' - "unf_view_of $kind"
done
# An ordinary user's own sshfs, whose sftp-server no one may look into:
# nothing but the run has the other file open, so the check goes on,
# either way round.
own_sshfs() {
    mkdir -p real view && sftp_server || return 1
    wrap=(runuser -u nobody --)
    in_namespace "fuse_for_all && chown nobody real view . &&
                  runuser -u nobody -- sh -c 'printf \"$example\" >real/in.unf && cp real/in.unf in.unf &&
                                              echo old >$1 && sshfs -o ssh_command=\$PWD/sftp.sh x:\$PWD/real view' &&
                  undo=\"fusermount -u view; \$undo\" && keep real/in.unf in.unf"
}
if [ -x /usr/lib/openssh/sftp-server ] && [ -x /usr/bin/unionfs-fuse ]; then
    t_root_as_nobody own_sshfs_view_onto_a_file 0 'view/in.unf out.bin' - "$(checked '2 Lines of 3 Bytes')" '' \
        'abcdef' 'own_sshfs out.bin'
    t_root_as_nobody own_sshfs_file_onto_the_view 0 'in.unf view/out.bin' - "$(checked '2 Lines of 3 Bytes')" '' \
        - 'own_sshfs real/out.bin'
    # Two runs onto one file, recslice through a unionfs-fuse view and
    # unfcheck onto the file in its branch: the second finds it in use.
    t_root union_view_then_its_branch 1 'in.unf rw/x.bin' "$example" '' \
        'Destination File <rw/x.bin> is in use.\r\n' - 'union_held "$recslice" view/x.bin'
else
    skip own_sshfs_and_union 'sshfs and unionfs-fuse'
fi
t_root overlay_metacopy_renamed_file 1 'o/f2 l/f' - '' 'Destination File <l/f> is the source file.\r\n' - \
    'mkdir -p l u w o
     in_namespace "printf \"$example\" >l/f && keep l/f &&
                   mount -t overlay overlay -o lowerdir=\$PWD/l,upperdir=\$PWD/u,workdir=\$PWD/w,metacopy=on o &&
                   mv o/f o/f2"'

finish
