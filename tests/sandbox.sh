#!/usr/bin/env bash
# Runs one test in a folder of its own, made under TMPDIR where it is set
# and removed when the test ends, however it ends. A runaway meets a time
# limit and a file-size limit and fails its test, never the machine.
# usage: sandbox.sh SECONDS FILE_KIB COMMAND...
#   The command runs with TMPDIR (and TEST_TMPDIR, which GoogleTest takes
#   first, also under wine) set to the folder, every file it writes capped
#   at FILE_KIB KiB, and is ended SECONDS after it starts. Where the
#   caller's hard file-size limit is lower than FILE_KIB, it is skipped
#   (exit 77). Where the machine
#   has a tmpfs at /dev/shm, RECSLICE_MEMDIR names a second folder of the
#   run's own there, for sparse files, whose holes a disk would read slowly.
set -u
seconds=$1 kib=$2
shift 2
folder=$(mktemp -d "${TMPDIR:-/tmp}/recslice-test.XXXXXX") || exit 1
memdir=
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    memdir=$(mktemp -d /dev/shm/recslice-test.XXXXXX) || exit 1
fi
trap 'rm -rf "$folder" ${memdir:+"$memdir"}' EXIT
# Others may pass through, not list it: a case may run a tool as another
# user in a folder of its own there.
chmod 711 "$folder" || exit 1
export TMPDIR=$folder TEST_TMPDIR=$folder/ RECSLICE_MEMDIR=${memdir:-$folder}
# The soft limit only: a caller's lower hard limit stays as it is, and a
# test that may need more than it allows is skipped with a word.
hard=$(ulimit -H -f)
if [ "$hard" != unlimited ] && [ "$hard" -lt "$kib" ]; then
    echo "skipped: this test may write files of up to $kib KiB, and the file-size limit it was given is $hard KiB"
    exit 77
fi
ulimit -S -f "$kib" || exit 1
# A signal that dumps core leaves no core file behind.
ulimit -c 0
timeout --kill-after=10 "$seconds" "$@"
status=$?
[ $status != 124 ] || echo "FAIL: still running after $seconds s, ended"
exit $status
