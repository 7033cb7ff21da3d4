#!/usr/bin/env bash
# Every example command of the README and the two manuals, read from the
# documents themselves, run as a user would type it, in a fresh folder with
# the files it names, and checked against what the documents say it does.
# An example the table below does not know fails, as does an entry of the
# table that no document shows any more: a change to a document or to the
# tools that parts them fails here. So does an example that writes a file
# another one reads, or that gives a name another gives to other bytes,
# since a reader who follows them all in one folder would lose a file.
# The README's pictures of the sample's bytes must be what od shows, and
# the README, a guide a user reads through, at most 220 lines long.
# usage: doc_examples.sh SOURCE_DIR RECSLICE UNFCHECK [SAMPLES]
#   The examples that name the sample as the packages install it
#   (/usr/share/doc/recslice/examples) take SOURCE_DIR/examples in its
#   place. Given SAMPLES, the folder of an installed or unpacked package's
#   samples, only those run, with SAMPLES in its place: the samples'
#   own path where the package is installed there, as written.
set -u
src=$(realpath "$1")
installed=/usr/share/doc/recslice/examples
samples=$src/examples only_samples=0
[ $# -lt 4 ] || { samples=$(realpath "$4"); only_samples=1; }
bin=$(mktemp -d "${TMPDIR:-/tmp}/doc-bin.XXXXXX")
ln -s "$(realpath "$2")" "$bin/recslice"
ln -s "$(realpath "$3")" "$bin/unfcheck"
work=$(mktemp -d "${TMPDIR:-/tmp}/doc-examples.XXXXXX")
trap 'rm -rf "$work" "$bin"' EXIT
export PATH="$bin:$PATH"

# examples: each example command of the documents, one a line, a command
# that runs on over lines ending in &&, | or \ joined into one: the fenced sh
# blocks of the README, and the .EX blocks of the manuals' EXAMPLES, their
# roff escapes undone.
examples() {
    {
        awk '/^```sh$/ { on = 1; next } /^```/ { on = 0 } on' "$src/README.md"
        for page in "$src"/doc/*.1.in; do
            awk '/^\.SH / { examples = ($0 ~ /^\.SH EXAMPLES/) } examples && /^\.EX$/ { on = 1; next }
                 /^\.EE$/ { on = 0 } on' "$page" | sed -e 's/\\-/-/g' -e 's/\\e/\\/g'
        done
    } | awk '{ sub(/^[ \t]+/, ""); more = sub(/ *\\$/, ""); line = line == "" ? $0 : line " " $0 }
             line != "" && !more && $0 !~ /(&&|\|)$/ { print line; line = "" }' | sort -u
}

# The files the examples name: data.bin and src.bin, a 16-byte header and
# 50 records of 100 bytes; data.bin.gz, data.bin compressed; archive.unf.gz
# and out.unf, their UNF; cut.unf, a UNF of 100-byte records cut at byte
# 250; table.dbf, a dBase table of 58-byte records after a 162-byte header,
# ending in 0x1A. Made once, so that one name is one file in every example.
fixtures() {
    head -c 5016 /dev/urandom >data.bin
    cp data.bin src.bin
    gzip -c data.bin >data.bin.gz
    tail -c +17 data.bin >records.want
    unf_of records.want 100 >data.unf.want
    gzip -c data.unf.want >archive.unf.gz
    cp data.unf.want out.unf
    head -c 250 data.unf.want >cut.unf
    { head -c 162 /dev/urandom; head -c 580 /dev/urandom >table.records; cat table.records; printf '\032'; } >table.dbf
}

# unf_of FILE NUMBYTES: FILE framed as whole records, then 0x1A.
unf_of() {
    perl -e 'binmode STDIN; binmode STDOUT; $/ = \$ARGV[0]; while (<STDIN>) { print "$ARGV[0],$_\r\n" } print "\032"' "$2" <"$1"
}

# run COMMAND: runs the example with its output in out.txt and err.txt, the
# packaged sample's path swapped for the samples here, and lists in
# .written every file of the folder that it made, changed or removed.
run() {
    local status
    contents >.before
    bash -c "${1//"$installed/"/$samples/}" >out.txt 2>err.txt
    status=$?
    contents | diff .before - | sed -n 's/^[<>] [0-9a-f]*  \.\///p' | sort -u >.written
    return $status
}
# contents: each file of the folder with its checksum, but the runner's own.
contents() {
    find . -type f ! -name out.txt ! -name err.txt ! -name '.before' ! -name '.written' -print0 | sort -z | xargs -0 -r md5sum
}

passed=0 failed=0 skipped=0

# What each example does, as the documents say it. Each runs COMMAND in a
# folder with the fixtures and returns 0, or prints what is wrong.
runs_these_tests() { echo "skipped (it runs these tests)"; return 2; }
quick_start() {
    # A copy of the tree, built as the README says, converts the sample.
    tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -xf -
    run "$1" || { echo "exit $?: $(tail -n 3 err.txt)"; return 1; }
    [ "$(tail -n 1 out.txt | tr -d '\r')" = 'Completed.  Copied 3 Lines.' ] || { echo "no summary"; return 1; }
    cmp -s build/sample.unf examples/sample.unf || { echo "build/sample.unf"; return 1; }
}
converts_the_sample() {
    run "$1" || { echo "exit $?"; return 1; }
    cmp -s sample.unf "$src/examples/sample.unf" || { echo "sample.unf"; return 1; }
    [ "$(tr -d '\r' <out.txt)" = 'Completed.  Copied 3 Lines.' ] || { echo "the summary"; return 1; }
}
reads_the_sample_back() {
    run "$1" || { echo "exit $?"; return 1; }
    tail -c +17 "$src/examples/sample.bin" | cmp -s - sample-records.bin || { echo "sample-records.bin"; return 1; }
    [ "$(tr -d '\r' <out.txt)" = 'Completed.  Checked 3 Lines of 100 Bytes.' ] || { echo "the summary"; return 1; }
}
converts_data() {
    run "$1" || { echo "exit $?"; return 1; }
    cmp -s data.unf data.unf.want || { echo "data.unf"; return 1; }
    [ "$(tr -d '\r' <out.txt)" = 'Completed.  Copied 50 Lines.' ] || { echo "the summary"; return 1; }
}
gzips_the_unf() {
    run "$1" || { echo "exit $?"; return 1; }
    gunzip -c data.unf.gz | cmp -s - data.unf.want || { echo "data.unf.gz"; return 1; }
}
checks_as_made() {
    run "$1" || { echo "exit $?"; return 1; }
    cmp -s back.bin records.want || { echo "back.bin"; return 1; }
    [ "$(tr -d '\r' <out.txt)" = 'Completed.  Checked 50 Lines of 100 Bytes.' ] || { echo "the summary"; return 1; }
}
sums_the_records() {
    run "$1" || { echo "exit $?"; return 1; }
    [ "$(cat out.txt)" = "$(sha256sum <records.want)" ] || { echo "the checksum"; return 1; }
    [ "$(tr -d '\r' <err.txt)" = 'Completed.  Checked 50 Lines of 100 Bytes.' ] || { echo "the summary"; return 1; }
}
keeps_whole_records() {
    # 212 is where unfcheck says the whole records of cut.unf end.
    unfcheck cut.unf 2>.said
    grep -q 'whole records end at byte 212\.' .said || { echo "unfcheck does not say 212: $(cat .said)"; return 1; }
    rm .said
    run "$1" || { echo "exit $?"; return 1; }
    { head -c 212 data.unf.want; printf '\032'; } | cmp -s - whole.unf || { echo "whole.unf"; return 1; }
    unfcheck whole.unf >/dev/null || { echo "whole.unf is not whole"; return 1; }
}
reads_whole_records() {
    local status want='Error in UNF file <cut.unf> at byte 250: expected 66 more bytes of the record; whole records end at byte 212.'
    run "$1"
    status=$?
    [ $status = 1 ] && [ "$(tr -d '\r' <err.txt)" = "$want" ] || { echo "exit $status, $(cat err.txt)"; return 1; }
    head -c 200 records.want | cmp -s - records.bin || { echo "records.bin"; return 1; }
}
converts_the_table() {
    run "$1" || { echo "exit $?"; return 1; }
    unf_of table.records 58 | cmp -s - table.unf || { echo "table.unf"; return 1; }
}
converts_and_checks() {
    run "$1" || { echo "exit $?"; return 1; }
    [ "$(tr -d '\r' <out.txt)" = $'Completed.  Copied 50 Lines.\nCompleted.  Checked 50 Lines of 100 Bytes.' ] ||
        { echo "the summaries"; return 1; }
}
reads_records_back() {
    run "$1" || { echo "exit $?"; return 1; }
    cmp -s archive.bin records.want || { echo "archive.bin"; return 1; }
}
leaves_no_bytes_over() {
    # 0 where the records fit, and the bytes over where they do not, which
    # recslice then refuses.
    run "$1" || { echo "exit $?"; return 1; }
    [ "$(cat out.txt)" = 0 ] || { echo "prints $(cat out.txt), not 0"; return 1; }
    head -c 7 /dev/urandom >>data.bin
    run "$1" || { echo "exit $?"; return 1; }
    [ "$(cat out.txt)" = 7 ] || { echo "prints $(cat out.txt), not 7, for 7 bytes over"; return 1; }
    recslice data.bin /dev/null 100 16 2>&1 >/dev/null | grep -q 'Error reading data file\.' ||
        { echo "recslice takes 7 bytes over"; return 1; }
}
keeps_the_messages() {
    local want=$'Skipping 16 Bytes of Header.\r\nExtracting 100 Bytes Per Record.\r\nCompleted.  Copied 50 Lines.\r'
    run "$1" || { echo "exit $?"; return 1; }
    cmp -s data.unf data.unf.want || { echo "data.unf"; return 1; }
    [ "$(cat out.txt)" = "$want" ] || { echo "prints: $(od -c out.txt | head -n 5)"; return 1; }
}

# Each example: what it does, then the files it reads and those it writes
# ("READS > WRITES"; a name ending in / is a folder and all in it).
declare -A does=() files=()
example() { does[$1]=$2 files[$1]=$3; }
example 'cmake --workflow --preset default' runs_these_tests ' > '
example 'cmake --preset release && cmake --build --preset release && build/release/recslice examples/sample.bin build/sample.unf 100 16' \
    quick_start 'examples/sample.bin > build/'
example "recslice $installed/sample.bin sample.unf 100 16" converts_the_sample "$installed/sample.bin > sample.unf"
example "unfcheck $installed/sample.unf sample-records.bin" reads_the_sample_back "$installed/sample.unf > sample-records.bin"
example 'recslice data.bin data.unf 100 16' converts_data 'data.bin > data.unf'
example 'gunzip -c data.bin.gz | recslice /dev/stdin data.unf 100 16' converts_data 'data.bin.gz > data.unf'
example 'recslice data.bin /dev/fd/3 100 16 3>&1 >/dev/null | gzip >data.unf.gz' gzips_the_unf 'data.bin > data.unf.gz'
example 'recslice src.bin /dev/fd/3 100 16 3>&1 >/dev/null | unfcheck - back.bin' checks_as_made 'src.bin > back.bin'
example 'unfcheck out.unf - | sha256sum' sums_the_records 'out.unf > '
example "head -c 212 cut.unf >whole.unf && printf '\\032' >>whole.unf" keeps_whole_records 'cut.unf > whole.unf'
example 'unfcheck cut.unf records.bin' reads_whole_records 'cut.unf > records.bin'
example 'head -c -1 table.dbf | recslice /dev/stdin table.unf 58 162' converts_the_table 'table.dbf > table.unf'
example 'recslice data.bin data.unf 100 16 && unfcheck data.unf' converts_and_checks 'data.bin > data.unf'
example 'gunzip -c archive.unf.gz | unfcheck - archive.bin' reads_records_back 'archive.unf.gz > archive.bin'
example "stat -c %s data.bin | awk '{ print (\$1 - 16) % 100 }'" leaves_no_bytes_over 'data.bin > '
example "recslice data.bin data.unf 100 16 2>&1 | sed 's/[-\\\\|/]\\x08//g'" keeps_the_messages 'data.bin > data.unf'

# reads CMD, writes CMD: the names the table gives.
reads() { echo ${files[$1]% > *}; }
writes() { echo ${files[$1]#* > }; }
# covers NAMES NAME: NAME is one of NAMES, or in a folder among them.
covers() {
    local name
    for name in $1; do
        [ "$name" = "$2" ] || [[ $name == */ && $2 == "$name"* ]] && return 0
    done
    return 1
}
# named_files CMD: the words of CMD that name a file, redirections' too;
# not devices, options, numbers or quoted text.
named_files() {
    local word
    for word in $1; do
        word=${word#[0-9]}
        word=${word#>>}
        word=${word#[<>]}
        word=${word#&}
        case $word in
        /dev/* | -* | "'"*) ;;
        */* | *.*) echo "$word" ;;
        esac
    done
}
# The table says what the commands name, and no example writes a file that
# another reads: checked once, before anything runs.
for cmd in "${!files[@]}"; do
    named=$(named_files "$cmd")
    for name in $named; do
        covers "$(reads "$cmd") $(writes "$cmd")" "$name" ||
            { echo "FAIL $cmd: the table does not say whether it reads or writes $name"; failed=$((failed + 1)); }
    done
    for name in $(reads "$cmd") $(writes "$cmd"); do
        [[ $name == */ ]] && covers "$name" "$(grep -m 1 -F "$name" <<<"$named")" || grep -qxF "$name" <<<"$named" ||
            { echo "FAIL $cmd: the table names $name, which the command does not"; failed=$((failed + 1)); }
    done
    for other in "${!files[@]}"; do
        [ "$other" != "$cmd" ] || continue
        for name in $(reads "$other"); do
            ! covers "$(writes "$cmd")" "$name" ||
                { echo "FAIL $cmd: writes $name, which another example reads: $other"; failed=$((failed + 1)); }
        done
    done
done

mkdir "$work/fixtures" && (cd "$work/fixtures" && fixtures) || exit 2
declare -A shown=() made=() made_by=()
while IFS= read -r cmd; do
    shown[$cmd]=1
    if [ -z "${does[$cmd]:-}" ]; then
        echo "FAIL $cmd: an example this test does not know: say here what it does"
        failed=$((failed + 1))
        continue
    fi
    [ $only_samples = 0 ] || [[ $cmd == *"$installed/"* ]] || continue
    cd "$(mktemp -d "$work/example.XXXXXX")" && cp -p "$work"/fixtures/* . || exit 2
    why=$("${does[$cmd]}" "$cmd")
    status=$?
    # It wrote only what the table says, and what two examples write under
    # one name is one file.
    if [ -f .written ]; then
        written=$(writes "$cmd")
        while IFS= read -r name; do
            covers "$written" "$name" || { why+="; wrote $name, which the table does not say"; status=1; }
            [[ " $written " == *" $name "* ]] || continue
            sum=$(md5sum <"$name")
            if [ -n "${made[$name]:-}" ] && [ "${made[$name]}" != "$sum" ]; then
                why+="; wrote other bytes to $name than: ${made_by[$name]}"
                status=1
            fi
            made[$name]=$sum made_by[$name]=$cmd
        done <.written
    fi
    case $status in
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

# Each picture of the sample's bytes in the README, a fenced block after a
# line that names the od command it shows, is what that command prints.
if [ $only_samples = 0 ]; then
    # The awk prints each command, its picture's lines after a "|", and "."
    # after the last.
    pictures=0
    while IFS= read -r line; do
        case $line in
        '|'*) shows+=${line#|}$'\n' ;;
        .)
            pictures=$((pictures + 1))
            if [ "$(cd "$src" && bash -c "$command")"$'\n' = "$shows" ]; then
                echo "passed: the picture of $command"
                passed=$((passed + 1))
            else
                echo "FAIL the README's picture is not what $command shows"
                failed=$((failed + 1))
            fi ;;
        *) command=$line shows= ;;
        esac
    done < <(awk '/^```/ { if (on) print "."; else if (od != "") print od; on = !on && od != ""; od = ""; next }
                  on { print "|" $0; next }
                  /`od [^`]*`/ { od = $0; sub(/^[^`]*`/, "", od); sub(/`.*$/, "", od); next }
                  NF { od = "" }' "$src/README.md")
    [ $pictures != 0 ] || { echo "FAIL the README shows no picture of the sample's bytes"; failed=$((failed + 1)); }
    # The README is a guide a user reads through: 220 lines at most.
    lines=$(wc -l <"$src/README.md")
    if [ "$lines" -le 220 ]; then
        echo "passed: the README's $lines lines"
        passed=$((passed + 1))
    else
        echo "FAIL the README has $lines lines, more than 220: move the detail to the manuals or doc/"
        failed=$((failed + 1))
    fi
fi
echo "$passed passed, $failed failed, $skipped skipped"
[ $failed = 0 ]
