#!/usr/bin/env bash
# The Windows guide's cmd.exe examples, read from WINDOWS.txt as the .zip
# ships it and run in order under wine's cmd, in one copy of the unpacked
# .zip as a reader who follows the guide would: the window shows what the
# guide says it shows (the turning mark, which the summary overwrites,
# left out), and the files each example writes hold what the guide says.
# An example the table below does not know fails, as does an entry of the
# table that the guide no longer shows. The PowerShell examples need
# PowerShell, which wine lacks: they are not run.
# usage: windows_guide.sh FOLDER   (the unpacked .zip's folder; needs wine)
set -u
folder=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/windows-guide.XXXXXX")
# A wine prefix of the test's own, its server stopped at the end.
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$WINEPREFIX"
wineboot --init </dev/null >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; echo "FAIL: no wine prefix"; exit 1; }
cp -r "$folder" "$work/guide"
cd "$work/guide" || exit 2

# What the files hold after each example, as the guide says it. Each
# returns 0, or prints what is wrong.
records() { tail -c +17 examples/sample.bin; }
sample_converted() { cmp -s sample.unf examples/sample.unf || echo "sample.unf"; }
records_read_out() { records | cmp -s - records.bin || echo "records.bin"; }
nothing_for_a_missing_source() { [ ! -e missing.unf ] || echo "missing.unf was made"; }
# A 10-byte header leaves three whole records, and 6 bytes after them.
whole_records_kept() {
    sample_converted
    local i
    for i in 0 1 2; do
        printf '100,'
        tail -c +$((11 + 100 * i)) examples/sample.bin | head -c 100
        printf '\r\n'
    done | cmp -s - wrong.unf || echo "wrong.unf"
}
streams_apart() {
    [ "$(od -An -c summary.txt | tr -d ' \n')" = 'Completed.Copied3Lines.\r\r\n' ] || echo "summary.txt: $(od -An -c summary.txt)"
    [ "$(od -An -c messages.txt | tr -d ' \n')" = \
        'Skipping16BytesofHeader.\r\r\nExtracting100BytesPerRecord.\r\r\n-\b\\b|\b' ] || echo "messages.txt: $(od -An -c messages.txt)"
}
paths_taken() {
    cmp -s "My Data/out.unf" examples/sample.unf || echo "My Data/out.unf"
    [ ! -e NUL ] || echo "a file NUL was made"
}
declare -A does=(
    ['recslice examples\sample.bin sample.unf 100 16']=sample_converted
    ['unfcheck sample.unf records.bin']=records_read_out
    ['recslice examples\sample.bin sample.unf 100 16 2>nul']=nothing_for_a_missing_source
    ['recslice examples\sample.bin sample.unf 100 16 2>nul && unfcheck sample.unf']=whole_records_kept
    ['recslice examples\sample.bin sample.unf 100 16 >summary.txt 2>messages.txt']=streams_apart
    ['type sample.unf | unfcheck - records.bin']=records_read_out
    ['mkdir "My Data"']=paths_taken
)

# The guide's examples: each cmd block's lines after "B", then "R"; the
# block after it that shows the window, its lines after "T", then "E".
blocks() {
    tr -d '\r' <WINDOWS.txt | awk '
        /^```/ { if (on == "bat") print "R"; else if (on == "text") print "E"
                 if (on) on = ""; else if ($0 == "```bat") on = "bat"; else if ($0 == "```text") on = "text"; else on = "other"
                 next }
        on == "bat" { print "B" $0 } on == "text" { print "T" $0 }'
}

passed=0 failed=0
declare -A shown=()
# run LINES WINDOW: runs the block, as a batch file that echoes nothing,
# and checks the window and the files.
run() {
    local first=${1%%$'\n'*} why
    shown[$first]=1
    if [ -z "${does[$first]:-}" ]; then
        echo "FAIL $first: an example this test does not know: say here what it does"
        failed=$((failed + 1))
        return
    fi
    printf '@echo off\r\n%s\r\n' "${1//$'\n'/$'\r\n'}" >example.bat
    wine cmd /c example.bat </dev/null >window.txt 2>&1
    rm example.bat
    why=$(perl -pe 's/[-\\|\/]\x08//g; s/\r//g' window.txt | diff - <(printf '%s' "$2"))
    rm window.txt
    why+=$("${does[$first]}")
    if [ -z "$why" ]; then
        echo "passed: $first"
        passed=$((passed + 1))
    else
        echo "FAIL $first:"
        echo "$why"
        failed=$((failed + 1))
    fi
}
# no_window LINES: the guide shows no window after the example.
no_window() { echo "FAIL ${1%%$'\n'*}: the guide shows no window after it"; failed=$((failed + 1)); }
lines='' ready='' window=''
while IFS= read -r line; do
    case $line in
    B*) lines+=${lines:+$'\n'}${line#B} ;;
    R)
        [ -z "$ready" ] || no_window "$ready"
        ready=$lines lines='' ;;
    T*) window+=${line#T}$'\n' ;;
    E)
        [ -n "$ready" ] && run "$ready" "$window"
        ready='' window='' ;;
    esac
done < <(blocks)
[ -z "$ready" ] || no_window "$ready"
for first in "${!does[@]}"; do
    [ -n "${shown[$first]:-}" ] || { echo "FAIL $first: the guide no longer shows this example"; failed=$((failed + 1)); }
done
echo "$passed passed, $failed failed"
[ $failed = 0 ]
