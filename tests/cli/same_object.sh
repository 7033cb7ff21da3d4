#!/usr/bin/env bash
# recslice's cases of one object seen through another view: overlay mounts
# and their layers, binds inside them, btrfs, loop devices stacked and
# reached by other names, FUSE drivers that fold case, read an image or
# show another folder; and the checks that cannot look (descriptors used
# up, /proc or /sys hidden), which refuse rather than guess. Each case
# builds its views as root, in a mount namespace of its own, and checks
# that the source and what it lives on are unchanged. unfcheck's are in
# unfcheck_faults.sh.
# usage: same_object.sh RECSLICE  (see harness.sh)
source "$(dirname "$0")/harness.sh"
source "$(dirname "$0")/recslice_words.sh"
source "$(dirname "$0")/views.sh"

is_source() { printf '%sDestination File <%s> is the source file.\\r\\n' "$(settings 0 4)" "$1"; }
cannot_tell() { printf '%sDestination File <%s> cannot be told apart from the source file.\\r\\n' "$(settings 0 4)" "$1"; }

# --- overlay mounts: every view is one object with the file, whatever the
# layers are called and however many there are

# escaped_layers: o is an overlay of 'lo,wer' and 'b\sl', names the
# kernel writes with escapes of its own, and upper layer 'up,per'; f is in
# 'lo,wer', g in 'b\sl', h copied up.
escaped_layers() {
    mkdir -p 'lo,wer' 'b\sl' 'up,per' w o
    in_namespace 'random lo,wer/f && random "b\\sl/g" && random lo,wer/h &&
                  mount -t overlay overlay -o "lowerdir=lo\\,wer:b\\\\sl,upperdir=up\\,per,workdir=w" o &&
                  echo >>o/h && keep lo,wer/f "b\\sl/g" up,per/h'
}
for pair in 'o/f lo,wer/f' 'o/g b\sl/g' 'o/h up,per/h' 'up,per/h o/h'; do
    read -r from to <<<"$pair"
    t_root "overlay_escaped_${from//[^a-z]/_}_onto_${to//[^a-z]/_}" 1 "'$from' '$to' 4 0" - '' \
        "$(is_source "${to//\\/\\\\}")" - 'escaped_layers'
done
# An overlay mounted with an empty source name.
t_root overlay_without_a_source 1 'o/f l/f 4 0' - '' "$(is_source l/f)" - \
    'mkdir -p l u w o
     in_namespace "random l/f && keep l/f && mount -t overlay \"\" -o lowerdir=l,upperdir=u,workdir=w o"'
# A file in the 70th of 80 lower layers.
deep_overlay() {
    local i lowers=
    for ((i = 1; i <= 80; i++)); do
        mkdir -p "l$i"
        lowers+="${lowers:+:}l$i"
    done
    mkdir -p u w o
    in_namespace "random l70/f && keep l70/f && mount -t overlay overlay -o lowerdir=$lowers,upperdir=u,workdir=w o"
}
t_root overlay_70_layers_down 1 'o/f l70/f 4 0' - '' "$(is_source l70/f)" - 'deep_overlay'
# A bind of a folder inside the overlay shows that folder, not the
# overlay's root: a file of the same name elsewhere is another file, and
# once the overlay itself is gone the bind is still a view.
overlay_bind() {
    mkdir -p l/sub u w o bind
    in_namespace "random l/sub/f && random l/f && keep l/sub/f &&
                  mount -t overlay overlay -o lowerdir=l,upperdir=u,workdir=w o && mount --bind o/sub bind
                  ${1:-}"
}
t_root overlay_bind_another_file 0 'bind/f l/f 4 0' - "$(lines 29)" "$(settings 0 4)$(glyphs 29)" '*' \
    'overlay_bind'
t_root overlay_bind_left_alone 1 'bind/f l/sub/f 4 0' - '' "$(is_source l/sub/f)" - \
    'overlay_bind "umount o"'

# An overlay whose upper layer is on a mounted image lives on the image.
t_root overlay_upper_layer_on_an_image 1 'o/f img 4 0' - '' "$(is_source img)" - \
    'image img mkfs.ext2 -q -F && mkdir -p m l o
     in_namespace "attach dev img && mount -o noatime \$dev m && undo=\"umount m; \$undo\" && mkdir m/u m/w &&
                   random l/f && mount -t overlay overlay -o lowerdir=\$PWD/l,upperdir=\$PWD/m/u,workdir=\$PWD/m/w o &&
                   undo=\"umount o; \$undo\" && echo >>o/f && sync -f m && keep_head img"'
# The same with the upper layer named by a relative path, the lower from
# the root: where the upper layer is cannot be told, and the image could
# hold it.
t_root overlay_relative_upper_layer_on_an_image 1 'o/f img 4 0' - '' "$(cannot_tell img)" - \
    'image img mkfs.ext2 -q -F && mkdir -p m l o
     in_namespace "attach dev img && mount -o noatime \$dev m && undo=\"umount m; \$undo\" && mkdir m/u m/w &&
                   random l/f && mount -t overlay overlay -o lowerdir=\$PWD/l,upperdir=m/u,workdir=m/w o &&
                   undo=\"umount o; \$undo\" && echo >>o/f && sync -f m && keep_head img"'

# A file renamed in the overlay keeps its data in the lower file
# (metacopy), and a directory renamed is found by a redirect: the overlay's
# file is still the lower file.
renamed_in_overlay() {
    mkdir -p l/dir u w o
    in_namespace 'random l/f && random l/dir/g && keep l/f l/dir/g &&
                  mount -t overlay overlay -o lowerdir=$PWD/l,upperdir=$PWD/u,workdir=$PWD/w,metacopy=on,redirect_dir=on o &&
                  mv o/f o/f2 && mv o/dir o/dir2'
}
t_root overlay_metacopy_renamed_file 1 'o/f2 l/f 4 0' - '' "$(is_source l/f)" - 'renamed_in_overlay'
t_root overlay_redirect_renamed_directory 1 'o/dir2/g l/dir/g 4 0' - '' "$(is_source l/dir/g)" - 'renamed_in_overlay'

# --- btrfs: its files report a device number of their subvolume, which
# no table names; the file system says which devices it lives on
on_btrfs() {
    image btr.img mkfs.btrfs -q --mixed
    in_namespace 'attach dev btr.img && mkdir m && mount -o noatime $dev m && undo="umount m; $undo" &&
                  random m/src.bin && btrfs subvolume create m/sv && random m/sv/x.bin && ln -s $dev loopdev &&
                  sync -f m && keep_head btr.img && keep m/src.bin m/sv/x.bin'
}
t_root btrfs_file_onto_its_image 1 'm/src.bin btr.img 4 0' - '' "$(is_source btr.img)" - 'on_btrfs'
t_root btrfs_subvolume_file_onto_its_image 1 'm/sv/x.bin btr.img 4 0' - '' "$(is_source btr.img)" - \
    'on_btrfs'
t_root btrfs_device_onto_a_file_on_it 1 'loopdev m/out.unf 4 0' - '' "$(is_source m/out.unf)" - 'on_btrfs'

# --- loop devices over loop devices, and over files reached by another name
stacked_loops() {
    image fs.img mkfs.ext2 -q -F
    in_namespace 'attach l0 fs.img && attach l1 $l0 && attach l2 $l1 && mkdir m && mount -o noatime $l1 m &&
                  undo="umount m; $undo" && random m/src.bin && ln -s $l0 loop0 && ln -s $l2 loop2 &&
                  sync -f m && keep_head fs.img && keep m/src.bin'
}
# The image as the source, a file on the file system mounted from it as
# the destination, new or there already: writing it would change the image.
t_root image_onto_a_new_file_on_it 1 'fs.img m/new.unf 4 0' - '' "$(is_source m/new.unf)" - 'stacked_loops'
t_root image_onto_a_file_on_it 1 'fs.img m/src.bin 4 0' - '' "$(is_source m/src.bin)" - 'stacked_loops'
t_root file_onto_the_loop_under_its_loop 1 'm/src.bin loop0 4 0' - '' "$(is_source loop0)" - 'stacked_loops'
t_root loop_two_deep_onto_the_image 1 'loop2 fs.img 4 0' - '' "$(is_source fs.img)" - 'stacked_loops'
# The image's first name removed, kept by a hard link; a name that ends in
# a newline, which sysfs ends with one more.
renamed_image() {
    image "$1" mkfs.ext2 -q -F && ln "$1" kept.img
    in_namespace "attach dev \"$1\" && rm -f ${2:-none} && mkdir m && mount -o noatime \$dev m &&
                  undo=\"umount m; \$undo\" && random m/src.bin && sync -f m && keep_head kept.img && keep m/src.bin"
}
t_root loop_file_removed_kept_by_a_link 1 'm/src.bin kept.img 4 0' - '' "$(is_source kept.img)" - \
    'renamed_image gone.img gone.img'
t_root loop_file_named_with_a_newline 1 'm/src.bin kept.img 4 0' - '' "$(is_source kept.img)" - \
    "renamed_image \$'fs.img\\n'"
# A loop device is the file it reads: where standard output goes to that
# file, the device is refused as a destination, whatever their names.
loop_over_stdout() {
    head -c 8 /dev/zero >src.bin && truncate -s 1M out.img
    wrap=(bash -c 'exec "$@" >>out.img' append)
    in_namespace 'attach dev out.img && ln -s $dev loopdev && keep_head out.img'
}
t_root loop_device_whose_file_is_stdout 1 'src.bin loopdev 4 0' - '' \
    "$(settings 0 4)Destination File <loopdev> is standard output.\r\n" - 'loop_over_stdout'

# --- a device stacked on others (device mapper, RAID) lists them in its
# slaves folder: sysfs is made to show the file system's loop device so,
# over a second loop device, whose image the file system then lives on
# (a machine without such drivers could not build one)
stacked_by_sysfs() {
    image fs.img mkfs.ext2 -q -F && truncate -s 1M under.img
    in_namespace 'attach top fs.img && attach under under.img && mkdir m && mount -o noatime $top m &&
                  undo="umount m; $undo" && random m/src.bin && keep under.img && mkdir real &&
                  for e in /sys/dev/block/*; do ln -s "$(readlink -f "$e")" "real/${e##*/}" || return 1; done &&
                  number() { echo $((16#$(stat -c %t "$1"))):$((16#$(stat -c %T "$1"))); } &&
                  mount -t tmpfs none /sys/dev/block && cp -a real/. /sys/dev/block/ &&
                  rm /sys/dev/block/$(number $top) && mkdir -p /sys/dev/block/$(number $top)/slaves/under &&
                  number $under >/sys/dev/block/$(number $top)/slaves/under/dev'
}
t_root stacked_file_onto_the_image_under_it 1 'm/src.bin under.img 4 0' - '' "$(is_source under.img)" - \
    'stacked_by_sysfs'

# --- where the checks cannot look, a destination that could hold the
# source is refused; an ordinary run on one file system goes on
loop_image() {
    image img mkfs.ext2 -q -F
    in_namespace "attach dev img && mkdir m && mount -o noatime \$dev m && undo=\"umount m; \$undo\" &&
                  random m/src.bin 100 && sync -f m && keep_head img && keep m/src.bin; ${1:-}"
}
t_root descriptors_used_up 1 'm/src.bin img 4 0' - '' "$(cannot_tell img)" - \
    'loop_image; few_descriptors 5'
t_root sys_hidden 1 'm/src.bin img 4 0' - '' "$(cannot_tell img)" - 'loop_image "mount -t tmpfs none /sys"'
t_root sys_hidden_ordinary_run 0 'a.bin out.unf 4 0' '' "$(lines 1)" "$(settings 0 4)-\b" '4,abcd\r\n\032' \
    'printf abcd >a.bin; in_namespace "mount -t tmpfs none /sys"'
# An overlay's file and its upper file are seen to be one by an access
# time, which needs no /proc. (A sanitizer build's runtime warns on
# stderr, before anything else, that it cannot read /proc: there the case
# cannot run.)
if grep -q __asan_init "$tool"; then
    skip proc_hidden_overlay 'a build without the sanitizers, whose runtime needs /proc'
else
    t_root proc_hidden_overlay 1 'o/f u/f 4 0' - '' "$(is_source u/f)" - \
        'mkdir -p l u w o
         in_namespace "random l/f && mount -t overlay overlay -o lowerdir=l,upperdir=u,workdir=w o && echo >>o/f &&
                       keep u/f && mount -t tmpfs none /proc"'
fi

# --- FUSE drivers: a folder that folds case keeps one spelling of each
# name, whatever numbers the driver gives the others; a driver that reads
# an image lives on it; a view of another folder is that folder
fat_image() {
    image fat.img mkfs.vfat
    in_namespace 'mkdir m && fusefat -o rw+ fat.img m && undo="fusermount -u m; $undo" && random m/DATA.BIN &&
                  keep_head fat.img && keep m/DATA.BIN'
}
t_root fat_another_spelling 1 'm/DATA.BIN m/data.bin 4 0' - '' "$(is_source m/data.bin)" - 'fat_image'
t_root fat_file_onto_its_image 1 'm/DATA.BIN fat.img 4 0' - '' "$(is_source fat.img)" - 'fat_image'
t_root fat_image_onto_a_file_in_it 1 'fat.img m/new.unf 4 0' - '' "$(is_source m/new.unf)" - 'fat_image'
# What a driver of another user's holds open cannot be looked at: the tool
# runs as nobody, the driver as root, and the image may be written by all.
fat_of_another_user() {
    image fat.img mkfs.vfat && chmod 666 fat.img || return 1
    wrap=(runuser -u nobody --)
    in_namespace "mkdir m && fusefat -o rw+,allow_other fat.img m && undo=\"fusermount -u m; \$undo\" &&
                  random m/DATA.BIN && keep_head fat.img && keep m/DATA.BIN; ${1:-}"
}
t_root_as_nobody fat_driver_of_another_user 1 'm/DATA.BIN fat.img 4 0' - '' "$(cannot_tell fat.img)" - \
    'fat_of_another_user'
# With /proc mounted hidepid=2 the user sees no other user's process: the
# driver is not even listed, yet the file system lives on something.
t_root_as_nobody fat_driver_hidden_by_hidepid 1 'm/DATA.BIN fat.img 4 0' - '' "$(cannot_tell fat.img)" - \
    'fat_of_another_user "mount -t proc -o hidepid=2 proc /proc"'
# The image is the user's own too: the driver has it open, which no
# hidden process can hide.
t_root_as_nobody fat_driver_hidden_over_the_users_image 1 'm/DATA.BIN fat.img 4 0' - '' "$(cannot_tell fat.img)" - \
    'fat_of_another_user "chown nobody fat.img && mount -t proc -o hidepid=2 proc /proc"'
# The user's own driver, which no one may look into (its program may be
# run but not read, so it is not dumpable), beside another driver of the
# user's that may be: the image it reads cannot be told apart.
fat_driver_not_dumpable() {
    image fat.img mkfs.vfat && cp /usr/bin/fusefat fusefat.x && chmod 711 fusefat.x && mkdir -p m real view &&
        chown nobody fat.img m real view . || return 1
    wrap=(runuser -u nobody --)
    in_namespace 'fuse_for_all &&
                  runuser -u nobody -- sh -c "./fusefat.x -o rw+ fat.img m && bindfs --no-allow-other real view" &&
                  undo="fusermount -u m; fusermount -u view; $undo" &&
                  runuser -u nobody -- sh -c "head -c 116 /dev/urandom >m/DATA.BIN" && keep_head fat.img'
}
if [ -x /usr/bin/fusefat ] && [ -x /usr/bin/bindfs ]; then
    t_root_as_nobody fat_driver_not_dumpable 1 'm/DATA.BIN fat.img 4 0' - '' "$(cannot_tell fat.img)" - \
        'fat_driver_not_dumpable'
else
    skip fat_driver_not_dumpable 'fusefat and bindfs'
fi
exfat_image() {
    image ex.img mkfs.exfat
    in_namespace "attach dev ex.img && mkdir m && mount.exfat-fuse \$dev m && undo=\"umount m; \$undo\" &&
                  random m/DATA.BIN && keep m/DATA.BIN; ${1:-}"
}
t_root exfat_another_spelling 1 'm/data.bin m/DATA.BIN 4 0' - '' "$(is_source m/DATA.BIN)" - 'exfat_image'
# exFAT folds letters beyond ASCII too, by a table the tool does not
# know: a spelling that matches no name it can fold cannot be told apart.
t_root exfat_spelling_folded_past_ascii 1 'm/ä.bin m/Ä.bin 4 0' - '' "$(cannot_tell m/Ä.bin)" - \
    "exfat_image 'random m/ä.bin && keep m/ä.bin'"
# Two runs on two spellings of one name: the second finds it in use, and
# the first completes.
t_root exfat_two_runs_two_spellings 1 'in.bin m/out.unf 3 0' 'xyz' '' \
    "$(settings 0 3)Destination File <m/out.unf> is in use.\r\n" - \
    "exfat_image 'mkfifo feed || return 1
                  { \"$tool\" feed m/OUT.UNF 3 0 >first.out 2>first.err; echo \$? >first.done; } &
                  exec 5>feed && printf abc >&5 && undo=\"exec 5>&-; wait; \$undo\" || return 1
                  for i in \$(seq 600); do ! grep -q -- - first.err 2>/dev/null || break; sleep 0.05; done'
     after+=$'\n''[ \"\$(cat first.done)\" = 0 ] || bad+=(\"the first run failed\")'"
bindfs_view() {
    mkdir -p real view
    in_namespace 'random real/a.bin && keep real/a.bin && bindfs real view && undo="fusermount -u view; $undo"'
}
t_root bindfs_view_onto_the_folder 1 'view/a.bin real/a.bin 4 0' - '' "$(is_source real/a.bin)" - 'bindfs_view'
t_root bindfs_folder_onto_the_view 1 'real/a.bin view/a.bin 4 0' - '' "$(is_source view/a.bin)" - 'bindfs_view'

# --- the lock: a file system that keeps no locks (ENOLCK) lets the run go
# on; any other answer may be another run's lock, worded by a driver
if command -v strace >/dev/null; then
    t_root lock_refused_with_eacces 1 'a.bin out.unf 4 0' - '' \
        "$(settings 0 4)Destination File <out.unf> is in use.\r\n" 'old\n' \
        "printf abcd >a.bin && echo old >out.unf && strace_on out.unf 'flock:error=EACCES'"
    t_root lock_not_kept_goes_on 0 'a.bin out.unf 4 0' - "$(lines 1)" "$(settings 0 4)-\b" '4,abcd\r\n\032' \
        "printf abcd >a.bin && echo old >out.unf && strace_on out.unf 'flock:error=ENOLCK'"
else
    skip lock_errors strace
fi

# --- views that give no numbers: a FUSE driver that keeps no file open,
# sshfs, union file systems, an overlay reached by a deep directory. An
# access time set through one file and seen through the other tells.
per_op_driver=$here/per_op_fuse.py
# view_of KIND: view/ shows real/, which holds a.bin, by a driver of KIND.
view_of() {
    mkdir -p real view
    case $1 in
    per_op) in_namespace "random real/a.bin && random real/b.bin && keep real/a.bin &&
                          /usr/bin/python3 '$per_op_driver' real view && undo=\"fusermount -u view; \$undo\"" ;;
    sshfs) sftp_server &&
        in_namespace 'random real/a.bin && random real/b.bin && keep real/a.bin &&
                      sshfs -o ssh_command=$PWD/sftp.sh x:$PWD/real view && undo="fusermount -u view; $undo"' ;;
    fuse_overlayfs) mkdir -p up work &&
        in_namespace 'random real/a.bin && random real/b.bin && keep real/a.bin &&
                      fuse-overlayfs -o lowerdir=real,upperdir=up,workdir=work view && undo="fusermount -u view; $undo"' ;;
    unionfs) in_namespace 'random real/a.bin && random real/b.bin && keep real/a.bin &&
                           unionfs-fuse real view && undo="fusermount -u view; $undo"' ;;
    esac
}
for kind in per_op sshfs fuse_overlayfs unionfs; do
    case $kind in
    per_op) needs=/usr/bin/python3 ;;
    sshfs) needs=/usr/lib/openssh/sftp-server ;;
    fuse_overlayfs) needs=/usr/bin/fuse-overlayfs ;;
    unionfs) needs=/usr/bin/unionfs-fuse ;;
    esac
    if [ "$kind" = per_op ] && ! /usr/bin/python3 -c 'import fusepy' 2>/dev/null || [ ! -x "$needs" ]; then
        skip "${kind}_view" "the FUSE driver for it (python3-fusepy, sshfs, fuse-overlayfs, unionfs-fuse)"
        continue
    fi
    t_root "${kind}_view_onto_its_file" 1 'view/a.bin real/a.bin 4 0' - '' "$(is_source real/a.bin)" - "view_of $kind"
    # A union's view of a file not yet copied up reads the lower file: only
    # that way round is it the source.
    case $kind in
    fuse_overlayfs | unionfs) ;;
    *) t_root "${kind}_file_onto_its_view" 1 'real/a.bin view/a.bin 4 0' - '' "$(is_source view/a.bin)" - \
        "view_of $kind" ;;
    esac
    t_root "${kind}_view_onto_another_file" 0 'view/a.bin real/b.bin 4 0' - "$(lines 29)" \
        "$(settings 0 4)$(glyphs 29)" '*' "view_of $kind"
done
# Two runs onto one file, one through a unionfs-fuse view and one onto
# the file in its branch, either first: the second finds it in use, and
# the first completes.
if [ -x /usr/bin/unionfs-fuse ]; then
    t_root union_view_then_its_branch 1 'in.bin rw/x.unf 3 0' 'xyz' '' \
        "$(settings 0 3)Destination File <rw/x.unf> is in use.\r\n" - 'union_held "$tool" view/x.unf'
    t_root union_branch_then_its_view 1 'in.bin view/x.unf 3 0' 'xyz' '' \
        "$(settings 0 3)Destination File <view/x.unf> is in use.\r\n" - 'union_held "$tool" rw/x.unf'
else
    skip union_held unionfs-fuse
fi
# A driver that opens its image only for each operation, and that a run
# in a PID namespace of its own cannot see: though nothing holds the
# image open, it cannot be told apart from a file in it, either way round.
hidden_image_driver() {
    mkdir -p m
    wrap=(unshare -p -f --mount-proc)
    in_namespace "random image.img 8192 && keep_head image.img &&
                  /usr/bin/python3 '$per_op_driver' --image image.img m && undo=\"fusermount -u m; \$undo\" &&
                  keep m/data.bin"
}
if /usr/bin/python3 -c 'import fusepy' 2>/dev/null; then
    t_root per_op_image_driver_hidden 1 'm/data.bin image.img 4 0' - '' "$(cannot_tell image.img)" - \
        'hidden_image_driver'
    t_root per_op_image_driver_hidden_reversed 1 'image.img m/data.bin 4 0' - '' "$(cannot_tell m/data.bin)" - \
        'hidden_image_driver'
else
    skip per_op_image_driver_hidden python3-fusepy
fi
# A driver that folds case and keeps no times it is given: the spelling
# the directory keeps tells the file under another spelling, where no
# access time can. stdout and stderr are pipes, so that the source's
# other names are learnt only as the destination is checked.
fold_view() {
    mkdir -p real view
    wrap=(bash -c 'set -o pipefail; { "$@" 2>&1 1>&3 3>&- | cat >&2; } 3>&1 | cat' pipes)
    in_namespace "random real/DATA.BIN && keep real/DATA.BIN &&
                  /usr/bin/python3 '$per_op_driver' --fold real view && undo=\"fusermount -u view; \$undo\""
}
if /usr/bin/python3 -c 'import fusepy' 2>/dev/null; then
    t_root folding_driver_without_times 1 'view/data.bin view/DATA.BIN 4 0' - '' "$(is_source view/DATA.BIN)" - \
        'fold_view'
else
    skip folding_driver_without_times python3-fusepy
fi
# A copy of the file, which only the access times tell apart: marked
# through sshfs, which sends both times, the source keeps its
# modification time (to the second, all that sshfs keeps).
sshfs_copy() {
    mkdir -p real view && sftp_server || return 1
    in_namespace 'random real/a.bin && cp real/a.bin real/b.bin && touch -d @981173106 real/a.bin && keep real/a.bin &&
                  sshfs -o ssh_command=$PWD/sftp.sh x:$PWD/real view && undo="fusermount -u view; $undo"'
    after+=$'\n''[ "$(stat -c %Y real/a.bin)" = 981173106 ] || bad+=("a.bin modified at $(stat -c %y real/a.bin)")'
}
if [ -x /usr/lib/openssh/sftp-server ]; then
    t_root sshfs_view_onto_a_copy 0 'view/a.bin real/b.bin 4 0' - "$(lines 29)" "$(settings 0 4)$(glyphs 29)" '*' \
        'sshfs_copy'
else
    skip sshfs_view_onto_a_copy sftp-server
fi
# Both files in one directory 4,400 bytes deep on an overlay, past what a
# path may hold, run from that directory: apart.
deep_overlay_directory() {
    mkdir -p l u w o
    in_namespace 'mount -t overlay overlay -o lowerdir=l,upperdir=u,workdir=w o && cd o &&
                  for i in $(seq 40); do mkdir d$(printf "d%.0s" {1..108}) && cd d* || return 1; done &&
                  random a.bin'
}
# --- ordinary runs beside what the checks cannot see: each completes

# A container's root: an overlay whose layers were hidden once it was
# mounted, and a volume on tmpfs beside it.
container_root() {
    mkdir -p L/l L/u L/w o vol
    in_namespace 'random L/l/f && mount -t overlay overlay -o lowerdir=$PWD/L/l,upperdir=$PWD/L/u,workdir=$PWD/L/w o &&
                  mount -t tmpfs none L && mount -t tmpfs none vol && random vol/in.bin 116 && echo old >vol/out.unf &&
                  echo old >o/out.unf'
}
t_root container_image_onto_a_volume 0 'o/f vol/out.unf 4 0' - "$(lines 29)" "$(settings 0 4)$(glyphs 29)" '*' \
    'container_root'
t_root container_volume_onto_the_image 0 'vol/in.bin o/out.unf 4 0' - "$(lines 29)" "$(settings 0 4)$(glyphs 29)" \
    '*' 'container_root'
# A loop device over an image on btrfs, at its top and in a subvolume.
for at in m m/sv; do
    t_root "loop_over_an_image_in_btrfs_${at//\//_}" 0 'a.bin innerdev 4 0' - "$(lines 1)" "$(settings 0 4)-\b" '*' \
        "printf abcd >a.bin; image btr.img mkfs.btrfs -q --mixed
         in_namespace 'attach dev btr.img && mkdir m && mount \$dev m && undo=\"umount m; \$undo\" &&
                       btrfs subvolume create m/sv && truncate -s 1M $at/inner.img && attach inner $at/inner.img &&
                       ln -s \$inner innerdev'"
done
# A FUSE driver in another mount namespace reads an image on a file system
# only it sees; a run from a FUSE mount with no path as its source.
driver_elsewhere() {
    image inner_fat.img mkfs.vfat && mkdir -p t m2 real view
    in_namespace 'unshare -m sh -c "mount -t tmpfs none t && cp inner_fat.img t/ && fusefat -o rw+ \$PWD/t/inner_fat.img m2" &&
                  undo="pkill -f \"$PWD/t/inner_fat.img\"; $undo" && random real/a.bin && echo old >out.unf &&
                  bindfs -o fsname=nopath real view && undo="fusermount -u view; $undo"'
}
t_root fuse_driver_in_another_namespace 0 'view/a.bin out.unf 4 0' - "$(lines 29)" "$(settings 0 4)$(glyphs 29)" \
    '*' 'driver_elsewhere'
# A mount whose source looks like a path but names nothing here, as a
# network share's does.
t_root mount_source_naming_nothing 0 'a.bin view/out.unf 4 0' - "$(lines 1)" "$(settings 0 4)-\b" '*' \
    'printf abcd >a.bin && mkdir -p real view
     in_namespace "echo old >real/out.unf && bindfs -o fsname=//server/share real view &&
                   undo=\"fusermount -u view; \$undo\""'

# An ordinary user's own sshfs: the sftp-server that holds the files
# lets no one look at its open files, yet nothing but the run has the
# other file open, so nothing can live on it. /dev/fuse is opened to all
# in the case's namespace alone.
own_sshfs() {
    mkdir -p real view && sftp_server || return 1
    wrap=(runuser -u nobody --)
    in_namespace 'fuse_for_all && chown nobody real view . &&
                  runuser -u nobody -- sh -c "head -c 116 /dev/urandom >real/a.bin && echo old >real/out.unf &&
                                              cp real/a.bin b.bin && echo old >out.unf &&
                                              sshfs -o ssh_command=$PWD/sftp.sh x:$PWD/real view" &&
                  undo="fusermount -u view; $undo" && keep real/a.bin b.bin'
}
if [ -x /usr/lib/openssh/sftp-server ] && [ -x /usr/bin/sshfs ]; then
    t_root_as_nobody own_sshfs_view_onto_another_file 0 'view/a.bin out.unf 4 0' - "$(lines 29)" \
        "$(settings 0 4)$(glyphs 29)" '*' 'own_sshfs'
    t_root_as_nobody own_sshfs_file_onto_the_view 0 'b.bin view/out.unf 4 0' - "$(lines 29)" \
        "$(settings 0 4)$(glyphs 29)" '*' 'own_sshfs'
else
    skip own_sshfs 'sshfs and sftp-server'
fi

# --- the paths this kernel does not take, forced: the table of mounts
# where the kernel has no statmount, a loop device's file by the name
# sysfs gives where the user may not ask the device
no_statmount=$(dirname "$tool")/tests/no_statmount
if [ -x "$no_statmount" ]; then
    t_root table_fat_another_spelling 1 'm/DATA.BIN m/data.bin 4 0' - '' "$(is_source m/data.bin)" - \
        'wrap=("$no_statmount"); fat_image'
    t_root table_fat_file_onto_its_image 1 'm/DATA.BIN fat.img 4 0' - '' "$(is_source fat.img)" - \
        'wrap=("$no_statmount"); fat_image'
    t_root table_bindfs_folder_onto_the_view 1 'real/a.bin view/a.bin 4 0' - '' "$(is_source view/a.bin)" - \
        'wrap=("$no_statmount"); bindfs_view'
    t_root table_overlay_70_layers_down 1 'o/f l70/f 4 0' - '' "$(is_source l70/f)" - \
        'wrap=("$no_statmount"); deep_overlay'
else
    skip table_of_mounts 'tests/no_statmount, built beside the tool'
fi
# As an ordinary user: the image's name ends in a newline, which sysfs
# ends with one more, and a hard link to it is the destination; the image
# may be written by all.
loop_as_nobody() {
    image $'fs.img\n' mkfs.ext2 -q -F && ln $'fs.img\n' kept.img && chmod 666 kept.img || return 1
    wrap=(runuser -u nobody --)
    in_namespace "attach dev \$'fs.img\\n' && mkdir m && mount -o noatime \$dev m && undo=\"umount m; \$undo\" &&
                  random m/src.bin && sync -f m && keep_head kept.img && keep m/src.bin; ${1:-}"
}
t_root_as_nobody loop_file_by_its_sysfs_name 1 'm/src.bin kept.img 4 0' - '' "$(is_source kept.img)" - \
    'loop_as_nobody'
t_root_as_nobody loop_file_onto_another_file 0 'm/src.bin out.unf 4 0' - "$(lines 29)" \
    "$(settings 0 4)$(glyphs 29)" '*' 'loop_as_nobody "echo old >out.unf && chmod 666 out.unf"'
# An ordinary user alone in a PID namespace, so that every process can be
# looked at: a loop device over another file, which the user may not
# open, is judged by the name sysfs gives for its file. A source whose
# storage cannot all be learnt (an overlay's relative layers) then goes
# onto another user's file that nothing reads. /sys/block shows that loop
# device alone, so that others' loop devices play no part.
alone_beside_a_loop() {
    image img mkfs.ext2 -q -F && mkdir -p l u w o block && echo old >out.unf && chmod 666 out.unf || return 1
    wrap=(unshare -p -f --mount-proc setpriv --reuid=nobody --regid=nogroup --clear-groups)
    in_namespace 'attach dev img && ln -s "$(readlink -f /sys/block/${dev#/dev/})" block/ &&
                  mount -t tmpfs none /sys/block && cp -a block/. /sys/block/ &&
                  random l/f && mount -t overlay overlay -o lowerdir=l,upperdir=u,workdir=w o'
}
t_root_as_nobody loop_by_its_sysfs_name_alone 0 'o/f out.unf 4 0' - "$(lines 29)" "$(settings 0 4)$(glyphs 29)" \
    '*' 'alone_beside_a_loop'
# A new file in the image's file system, where /sys cannot be read: what
# it lives on cannot be learnt, and the image could hold it.
t_root new_file_where_sys_is_hidden 1 'img m/new.unf 4 0' - '' "$(cannot_tell m/new.unf)" - \
    'loop_image "mount -t tmpfs none /sys"'
# Every letter folds, not only those of one name.
t_root exfat_every_letter_folded 1 'm/abcdefghijklmnopqrstuvwxyz.bin m/AbCdEfGhIjKlMnOpQrStUvWxYz.bin 4 0' - '' \
    "$(is_source m/AbCdEfGhIjKlMnOpQrStUvWxYz.bin)" - \
    "exfat_image 'random m/ABCDEFGHIJKLMNOPQRSTUVWXYZ.bin && keep m/ABCDEFGHIJKLMNOPQRSTUVWXYZ.bin'"

t_root overlay_directory_4400_bytes_deep 0 'a.bin out.unf 4 0' - "$(lines 29)" \
    "$(settings 0 4)$(glyphs 29)" '*' 'deep_overlay_directory'

finish
