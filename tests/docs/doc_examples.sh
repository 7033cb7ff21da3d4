#!/usr/bin/env bash
# Every example command of the README and the two manuals, read from the
# documents themselves, run as a user would type it, in a fresh folder with
# the files it names, and checked against what the documents say it does.
# An example the table below does not know fails, as does an entry of the
# table that no document shows any more: a change to a document or to the
# tools that parts them fails here.
# usage: doc_examples.sh SOURCE_DIR RECSLICE UNFCHECK
set -u
src=$(realpath "$1")
bin=$(mktemp -d "${TMPDIR:-/tmp}/doc-bin.XXXXXX")
ln -s "$(realpath "$2")" "$bin/recslice"
ln -s "$(realpath "$3")" "$bin/unfcheck"
work=$(mktemp -d "${TMPDIR:-/tmp}/doc-examples.XXXXXX")
trap 'rm -rf "$work" "$bin"' EXIT
export PATH="$bin:$PATH"

# examples: each example command of the documents, one a line, a command
# that runs on over lines ending in && or | joined into one: the fenced sh
# blocks of the README, and the .EX blocks of the manuals' EXAMPLES, their
# roff escapes undone.
examples() {
    {
        awk '/^```sh$/ { on = 1; next } /^```/ { on = 0 } on' "$src/README.md"
        for page in "$src"/doc/*.1.in; do
            awk '/^\.SH / { examples = ($0 ~ /^\.SH EXAMPLES/) } examples && /^\.EX$/ { on = 1; next }
                 /^\.EE$/ { on = 0 } on' "$page" | sed -e 's/\\-/-/g' -e 's/\\e/\\/g'
        done
    } | awk '{ sub(/^[ \t]+/, ""); line = line == "" ? $0 : line " " $0 }
             line != "" && $0 !~ /(&&|\|)$/ { print line; line = "" }' | sort -u
}

# The files the examples name: data.bin and src.bin, a 16-byte header and
# 50 records of 100 bytes; data.unf.gz and out.unf, their UNF; cut.unf, a
# UNF of 100-byte records cut at byte 250; table.dbf, a dBase table of
# 58-byte records after a 162-byte header, ending in 0x1A.
fixtures() {
    head -c 5016 /dev/urandom >data.bin
    cp data.bin src.bin
    gzip -c data.bin >data.bin.gz
    tail -c +17 data.bin >records.want
    unf_of records.want 100 >data.unf.want
    gzip -c data.unf.want >data.unf.gz
    cp data.unf.want out.unf
    head -c 250 data.unf.want >cut.unf
    { head -c 162 /dev/urandom; head -c 580 /dev/urandom >table.records; cat table.records; printf '\032'; } >table.dbf
}

# unf_of FILE NUMBYTES: FILE framed as whole records, then 0x1A.
unf_of() {
    perl -e 'binmode STDIN; binmode STDOUT; $/ = \$ARGV[0]; while (<STDIN>) { print "$ARGV[0],$_\r\n" } print "\032"' "$2" <"$1"
}

passed=0 failed=0 skipped=0

# What each example does, as the documents say it. Each runs COMMAND in a
# folder with the fixtures and returns 0, or prints what is wrong.
runs_these_tests() { echo "skipped (it runs these tests)"; return 2; }
quick_start() {
    # A copy of the tree, built as the README says, converts the sample.
    tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -xf -
    bash -c "$1" >out.txt 2>err.txt || { echo "exit $?: $(tail -n 3 err.txt)"; return 1; }
    [ "$(tail -n 1 out.txt | tr -d '\r')" = 'Completed.  Copied 3 Lines.' ] || { echo "no summary"; return 1; }
    cmp -s build/sample.unf examples/sample.unf || { echo "build/sample.unf"; return 1; }
}
converts_data() {
    bash -c "$1" >out.txt 2>err.txt || { echo "exit $?"; return 1; }
    cmp -s data.unf data.unf.want || { echo "data.unf"; return 1; }
    [ "$(tr -d '\r' <out.txt)" = 'Completed.  Copied 50 Lines.' ] || { echo "the summary"; return 1; }
}
gzips_the_unf() {
    rm data.unf.gz
    bash -c "$1" 2>err.txt || { echo "exit $?"; return 1; }
    gunzip -c data.unf.gz | cmp -s - data.unf.want || { echo "data.unf.gz"; return 1; }
}
checks_as_made() {
    bash -c "$1" >out.txt 2>err.txt || { echo "exit $?"; return 1; }
    cmp -s back.bin records.want || { echo "back.bin"; return 1; }
    [ "$(tr -d '\r' <out.txt)" = 'Completed.  Checked 50 Lines of 100 Bytes.' ] || { echo "the summary"; return 1; }
}
sums_the_records() {
    bash -c "$1" >out.txt 2>err.txt || { echo "exit $?"; return 1; }
    [ "$(cat out.txt)" = "$(sha256sum <records.want)" ] || { echo "the checksum"; return 1; }
    [ "$(tr -d '\r' <err.txt)" = 'Completed.  Checked 50 Lines of 100 Bytes.' ] || { echo "the summary"; return 1; }
}
keeps_whole_records() {
    # 212 is where unfcheck says the whole records of cut.unf end.
    unfcheck cut.unf 2>err.txt
    grep -q 'whole records end at byte 212\.' err.txt || { echo "unfcheck does not say 212: $(cat err.txt)"; return 1; }
    bash -c "$1" || { echo "exit $?"; return 1; }
    { head -c 212 data.unf.want; printf '\032'; } | cmp -s - whole.unf || { echo "whole.unf"; return 1; }
    unfcheck whole.unf >/dev/null || { echo "whole.unf is not whole"; return 1; }
}
reads_whole_records() {
    local status want='Error in UNF file <cut.unf> at byte 250: expected 66 more bytes of the record; whole records end at byte 212.'
    bash -c "$1" >out.txt 2>err.txt
    status=$?
    [ $status = 1 ] && [ "$(tr -d '\r' <err.txt)" = "$want" ] || { echo "exit $status, $(cat err.txt)"; return 1; }
    head -c 200 records.want | cmp -s - records.bin || { echo "records.bin"; return 1; }
}
converts_the_table() {
    bash -c "$1" >out.txt 2>err.txt || { echo "exit $?"; return 1; }
    unf_of table.records 58 | cmp -s - table.unf || { echo "table.unf"; return 1; }
}
converts_and_checks() {
    bash -c "$1" >out.txt 2>err.txt || { echo "exit $?"; return 1; }
    [ "$(tr -d '\r' <out.txt)" = $'Completed.  Copied 50 Lines.\nCompleted.  Checked 50 Lines of 100 Bytes.' ] ||
        { echo "the summaries"; return 1; }
}
reads_records_back() {
    bash -c "$1" >out.txt 2>err.txt || { echo "exit $?"; return 1; }
    cmp -s data.bin records.want || { echo "data.bin"; return 1; }
}

declare -A does=(
    ['cmake --workflow --preset default']=runs_these_tests
    ['cmake --preset release && cmake --build --preset release && build/release/recslice examples/sample.bin build/sample.unf 100 16']=quick_start
    ['recslice data.bin data.unf 100 16']=converts_data
    ['gunzip -c data.bin.gz | recslice /dev/stdin data.unf 100 16']=converts_data
    ['recslice data.bin /dev/fd/3 100 16 3>&1 >/dev/null | gzip >data.unf.gz']=gzips_the_unf
    ['recslice src.bin /dev/fd/3 100 16 3>&1 >/dev/null | unfcheck - back.bin']=checks_as_made
    ['unfcheck out.unf - | sha256sum']=sums_the_records
    ["head -c 212 cut.unf >whole.unf && printf '\\032' >>whole.unf"]=keeps_whole_records
    ['unfcheck cut.unf records.bin']=reads_whole_records
    ['head -c -1 table.dbf | recslice /dev/stdin table.unf 58 162']=converts_the_table
    ['recslice data.bin data.unf 100 16 && unfcheck data.unf']=converts_and_checks
    ['gunzip -c data.unf.gz | unfcheck - data.bin']=reads_records_back
)

declare -A shown=()
while IFS= read -r cmd; do
    shown[$cmd]=1
    if [ -z "${does[$cmd]:-}" ]; then
        echo "FAIL $cmd: an example this test does not know: say here what it does"
        failed=$((failed + 1))
        continue
    fi
    cd "$(mktemp -d "$work/example.XXXXXX")" || exit 2
    fixtures
    why=$("${does[$cmd]}" "$cmd")
    case $? in
    0)
        echo "passed: $cmd"
        passed=$((passed + 1)) ;;
    2)
        echo "$why: $cmd"
        skipped=$((skipped + 1)) ;;
    *)
        echo "FAIL $cmd: $why"
        failed=$((failed + 1)) ;;
    esac
done < <(examples)
for cmd in "${!does[@]}"; do
    [ -n "${shown[$cmd]:-}" ] || { echo "FAIL $cmd: no document shows this example any more"; failed=$((failed + 1)); }
done
echo "$passed passed, $failed failed, $skipped skipped"
[ $failed = 0 ]
