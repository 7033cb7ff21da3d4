#!/usr/bin/env bash
# Windows: the run's files by the names only Windows has. Whether stderr
# is the source or the destination is judged on the files themselves,
# before a word is written, however their names are spelled: in the
# device space, under the prefix for long names, in the object namespace,
# with forward slashes, by a short name, by a path the name check cannot
# read (wine's \\?\unix\ stands in for \\?\Volume{...}\ and
# \\?\GLOBALROOT\Device\..., which wine lacks). Paths past 260
# characters open. Where the system cannot tell two files apart, the
# refusal says so.
# usage: files.sh RECSLICE UNFCHECK RUNNER...  (see harness.sh)
recslice=$(realpath "$1")
unfcheck=$(realpath "$2")
shift 2
source "$(dirname "$0")/../cli/harness.sh" --windows "$recslice" "$@"
source "$(dirname "$0")/../cli/recslice_words.sh"

# The short names wine gives two long ones (its own hash of the name).
declare -A short=([source-file.bin]='SOUR~ULW.BIN' [destination.unf]='DEST~2RH.UNF')

# spell WAY FILE: FILE in the case's folder by its full path (wine's drive
# Z: is the root), spelled WAY.
spell() {
    local full="Z:${PWD//\//\\}\\$2"
    case $1 in
    device) printf '\\\\.\\%s' "$full" ;;
    device_slashes) printf '//./%s' "${full//\\//}" ;;
    long_prefix) printf '\\\\?\\%s' "$full" ;;
    object_namespace) printf '\\??\\%s' "$full" ;;
    slashes) printf '%s' "${full//\\//}" ;;
    short) printf '%s' "${full%\\*}\\${short[$2]}" ;;
    unix) printf '\\\\?\\unix%s' "${full#Z:}" ;;
    esac
}

# has_short_name FILE: wine finds FILE by the short name above.
has_short_name() {
    "${runner[@]}" cmd /c "if exist $(spell short "$1") (exit 0) else exit 1"
}

# --- stderr onto the source or the destination however it is spelled:
# nothing at all is written, and nothing lands in the file
for way in device device_slashes long_prefix object_namespace slashes short unix; do
    if [ $way = short ] && ! (cd "$work" && : >source-file.bin && has_short_name source-file.bin); then
        skip "spelled_$way" "wine's short names"
        continue
    fi
    t "source_is_stderr_$way" 1 "\"\$(spell $way source-file.bin)\" out.unf 1 4" 'abcdefgh' '' '' - \
        'cp in.bin source-file.bin; wrap=(bash -c "exec \"\$@\" 2>>source-file.bin" append)
         after="cmp -s in.bin source-file.bin || bad+=(source-file.bin)"'
    t "dest_is_stderr_$way" 1 "in.bin \"\$(spell $way destination.unf)\" 3 0" 'abc' '' '' - \
        'printf "a log to keep\n" >destination.unf; wrap=(bash -c "exec \"\$@\" 2>>destination.unf" log)
         after="[ \"\$(cat destination.unf)\" = \"a log to keep\" ] || bad+=(destination.unf)"'
done

# --- paths past 260 characters, relative and full
deep=$(printf 'a%.0s' {1..100})/$(printf 'b%.0s' {1..100})/$(printf 'c%.0s' {1..100})
t long_relative_paths 0 "$deep/in.bin $deep/out.unf 3 0" - "$(lines 2)" "$(settings 0 3)-\b\\\\\b" \
    '3,abc\r\n3,def\r\n\032' "mkdir -p $deep && printf abcdef >$deep/in.bin; after='mv $deep/out.unf out.unf'"
t long_source_is_stderr 1 "$deep/in.bin out.unf 1 0" - '' '' - \
    "mkdir -p $deep && printf abc >$deep/in.bin; wrap=(bash -c 'exec \"\$@\" 2>>$deep/in.bin' append)
     after='[ \"\$(cat $deep/in.bin)\" = abc ] || bad+=(in.bin)'"
tool=$unfcheck
source "$(dirname "$0")/../cli/unfcheck_words.sh"
t long_full_paths 0 "\"\$(spell slashes $deep/in.unf)\" \"\$(spell slashes $deep/out.bin)\"" - \
    "$(checked '2 Lines of 3 Bytes')" '' 'abcdef' \
    "mkdir -p $deep && printf '3,abc\\r\\n3,def\\r\\n\\032' >$deep/in.unf; after='mv $deep/out.bin out.bin'"

# --- wine passes on a file from its host as on a volume with no serial
# number; two such streams with one file number may be one file or two,
# and the refusal says just that
t one_host_file_as_both 1 '- -' '3,abc\r\n\032' '' 'Destination File <-> cannot be told apart from the source file.\r\n' - \
    'wrap=(bash -c "exec \"\$@\" <in.unf >>in.unf" both)'

finish
