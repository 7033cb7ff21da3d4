# Views of one object that the fault tables build, as root, in mount
# namespaces of each case's own: overlay mounts, loop devices, btrfs,
# FUSE drivers. Sourced after harness.sh.

# in_namespace SCRIPT: the tool runs in a mount namespace of its own, once
# SCRIPT (bash, in the case's folder) has made the views the case needs.
# In SCRIPT:
#   random FILE [SIZE] FILE, of SIZE (116) random bytes;
#   attach NAME FILE  a loop device over FILE, in $NAME;
#   keep FILE...      the case fails where FILE is not as it was now once
#                     the tool has ended;
#   keep_head FILE    the same of FILE's first 4 KiB, where the tool's
#                     first bytes would land (an image whose file system,
#                     mounted, writes the rest);
#   fuse_for_all      /dev/fuse open to every user, in the namespace only,
#                     so that an ordinary user may run a FUSE driver;
#   undo+=...         what to undo once the tool has ended and the files
#                     are checked: FUSE drivers to end, mounts, loop
#                     devices, in that order (each added in front).
# A SCRIPT that fails (or returns 1) ends the case with exit 99. Where the
# case is killed by its timeout before it can undo, leftovers (below) does
# it from outside.
in_namespace() {
    wrap=(unshare -m bash -c 'undo=: kept=()
        readlink /proc/self/ns/mnt >.namespace
        random() { head -c "${2:-116}" /dev/urandom >"$1"; }
        attach() { local loop; realpath -- "$2" >>.attached || return 1; loop=$(losetup -f --show "$2") || return 1
                   undo="losetup -d $loop; $undo"; eval "$1=\$loop"; }
        keep() { local f; mkdir -p .kept; for f; do cp -- "$f" ".kept/${f//\//_}" && kept+=("$f"); done; }
        fuse_for_all() { mkdir dev && mount -t tmpfs none dev && mknod dev/fuse c 10 229 && chmod 666 dev/fuse &&
                         mount --bind dev/fuse /dev/fuse; }
        keep_head() { mkdir -p .kept && head -c 4096 -- "$1" >".kept/${1//\//_}" && kept+=("head:$1"); }
        changed() { case $1 in head:*) ! head -c 4096 -- "${1#head:}" | cmp -s - ".kept/${1#head:}" ;;
                               *) ! cmp -s -- "$1" ".kept/${1//\//_}" ;; esac; }
        views() { eval "$0"; }
        views >/dev/null 2>&1 || { eval "$undo" >/dev/null 2>&1; exit 99; }
        "$@"
        status=$?
        for f in "${kept[@]}"; do changed "$f" && echo "${f#head:}" >>.changed; done
        eval "$undo" >/dev/null 2>&1
        exit $status' "$1" "${wrap[@]}")
    after+=$'\n''[ ! -s .changed ] || bad+=("changed: $(tr "\n" " " <.changed)")'
    after+=$'\n''leftovers'
}

# leftovers: what a case killed by its timeout left of its views: the
# processes still in its mount namespace (FUSE drivers, which keep it and
# its mounts alive) are killed, and loop devices still over its files are
# detached (they belong to no namespace). A namespace's number is given
# to the next one made once it is gone, perhaps by a suite running beside
# this one: only a namespace that still mounts something in the case's
# folder is the case's. A FUSE driver of a block device (exFAT) that is
# the last process of its namespace waits for ever on its own unmount as
# it ends, so its connection is aborted first through fusectl (mounted
# where it is not; it names a connection by the mount's device number,
# MAJOR << 20 | MINOR).
leftovers() {
    local proc namespace file loop here connection
    here=" $(pwd -P)/"
    if [ -s .namespace ]; then
        namespace=$(cat .namespace)
        for proc in /proc/[0-9]*; do
            [ "$(readlink "$proc/ns/mnt" 2>/dev/null)" = "$namespace" ] &&
                grep -qF "$here" "$proc/mountinfo" 2>/dev/null || continue
            for connection in $(awk -v here="$here" 'index($0, here) && / - fuse/ { split($3, d, ":"); print d[1] * 1048576 + d[2] }' \
                "$proc/mountinfo" 2>/dev/null); do
                [ -e /sys/fs/fuse/connections/$connection ] ||
                    mount -t fusectl none /sys/fs/fuse/connections 2>/dev/null
                echo 1 >"/sys/fs/fuse/connections/$connection/abort" 2>/dev/null
            done
            kill -KILL "${proc#/proc/}" 2>/dev/null
        done
    fi
    [ -s .attached ] || return 0
    while read -r file; do
        # An image whose name ends in a newline is listed on two lines.
        [ -e "$file" ] || continue
        for loop in $(losetup -n -O NAME -j "$file" 2>/dev/null); do
            losetup -d "$loop" 2>/dev/null && bad+=("left $loop attached")
        done
    done <.attached
}

# image FILE MKFS...: FILE, a 16 MiB image with the file system MKFS makes.
image() {
    local file=$1
    shift
    truncate -s 16M "$file" && "$@" "$file" >/dev/null 2>&1
}

# union_held TOOL DEST: view/ is a unionfs-fuse copy-on-write view over
# the branch rw/, and TOOL (recslice) writes DEST, there already, from a
# pipe that waits until the case's own run is over; it must complete.
union_held() {
    mkdir -p ro rw view
    in_namespace "echo old >rw/${2##*/} && unionfs-fuse -o cow \$PWD/rw=RW:\$PWD/ro=RO view &&
                  undo=\"fusermount -u view; \$undo\" && mkfifo feed || return 1
                  { \"$1\" feed $2 3 0 >first.out 2>first.err; echo \$? >first.done; } &
                  exec 5>feed && printf abc >&5 && undo=\"exec 5>&-; wait; \$undo\" || return 1
                  for i in \$(seq 600); do ! grep -q -- - first.err 2>/dev/null || break; sleep 0.05; done"
    after+=$'\n''[ "$(cat first.done)" = 0 ] || bad+=("the first run failed")'
}

# sftp_server: sftp.sh starts sftp-server as ssh would, for sshfs over
# loopback with no daemon (sshfs -o ssh_command=$PWD/sftp.sh x:DIR).
sftp_server() { printf '#!/bin/sh\nexec /usr/lib/openssh/sftp-server\n' >sftp.sh && chmod +x sftp.sh; }
