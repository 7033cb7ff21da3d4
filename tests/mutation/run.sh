#!/usr/bin/env bash
# The mutation check: plants one bug at a time (tests/mutation/mutants.txt)
# in a scratch copy of the tree, rebuilds it, runs the default preset's
# tests and says whether they caught it. Run by hand, not by CI: it takes
# many minutes.
#
# usage: tests/mutation/run.sh [PATTERN]
#   PATTERN  an extended regular expression: only the mutants whose name or
#            file matches it (say "posix.cpp|transfer")
#        tests/mutation/run.sh --check
#   only checks that each mutant has a name of its own and that its text
#   occurs exactly once in its file, as the tree stands, and that the
#   file still compiles with it planted
#   (syntax only, with $CXX or c++; .ci/lint runs it), and links nothing
#
# Each mutant is killed (a test failed), survived (every test passed: a
# gap, unless the list shows why no user could see the change), or does
# not build (a mistake in the list). Warnings are not errors here: a slip
# the compiler would warn of is left for the tests to catch. A mutant that
# only a sanitizer can see (a write past a buffer's end) names the asan
# preset, whose tests CI runs too, and is judged by them.
#
# The scratch copy takes the working tree as it is, uncommitted changes
# too, and is removed at the end. Every test keeps its own time and
# file-size limits; a whole run of the suite is also ended after
# SUITE_SECONDS (default 600), and a case gives up waiting for what the
# tool should do after RECSLICE_PATIENCE seconds (default 5 here, not 30):
# a mutant that hangs has failed all the same.
set -u
export RECSLICE_PATIENCE=${RECSLICE_PATIENCE:-5}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
pattern=${1:-.}
suite_seconds=${SUITE_SECONDS:-600}

# The mutants, one per line: name, file, what to find (exactly once), what
# to put in its place, the preset that judges it, and why no user could see
# the change where the mutant is equivalent; fields split by tabs, newlines
# in them as \n.
tabulate() {
    perl -0777 -ne '
        sub field { my ($block, $name) = @_; $block =~ /^$name: (.*?)\n(?=(?:file|find|into|preset|equivalent): |\z)/ms ? $1 : undef }
        sub escaped { my $text = shift; $text =~ s/\\/\\\\/g; $text =~ s/\n/\\n/g; $text =~ s/\t/\\t/g; $text }
        for my $block (split /^== /m, $_) {
            next unless $block =~ /^(\S+)\n/;
            my $name = $1;
            $block =~ s/^#.*\n//mg;
            $block =~ s/\n*\z/\n/;
            my ($file, $find, $into, $preset, $why) = map { field($block, $_) } qw(file find into preset equivalent);
            die "mutant $name: no file, find or into\n" unless defined $file && defined $find && defined $into;
            print join("\t", $name, $file, escaped($find), escaped($into), $preset // "default", $why // ""), "\n";
        }
    ' "$1"
}
# plant FILE FIND INTO: FIND, which must occur exactly once in FILE, is
# replaced by INTO (escaped as tabulate writes them).
plant() {
    FIND=$2 INTO=$3 perl -0pi -e '
        my ($find, $into) = map { (my $t = $_) =~ s/\\(.)/$1 eq "n" ? "\n" : $1 eq "t" ? "\t" : $1/ge; $t } @ENV{qw(FIND INTO)};
        my $n = () = /\Q$find\E/g;
        die "found $n times\n" if $n != 1;
        s/\Q$find\E/$into/' "$1"
}

if [ "$pattern" = --check ]; then
    cd "$top" || exit 1
    checks=$(mktemp -d "${TMPDIR:-/tmp}/recslice-mutants.XXXXXX")
    trap 'rm -rf "$checks"' EXIT
    tabulate tests/mutation/mutants.txt >"$checks/mutants.tsv" || exit 1
    stale=0
    # A name given twice would leave one mutant's results under the other's.
    for name in $(cut -f1 "$checks/mutants.tsv" | sort | uniq -d); do
        echo "mutant $name is named twice"
        stale=$((stale + 1))
    done
    while IFS=$'\t' read -r -u 3 name file find into preset why; do
        # Each is planted in a copy, beside the file so that its own
        # includes are found: the tree is left as it is.
        planted="$checks/${file##*/}"
        if ! cp "$file" "$planted" 2>/dev/null || ! plant "$planted" "$find" "$into" 2>/dev/null; then
            echo "mutant $name cannot be planted in $file"
            stale=$((stale + 1))
        elif ! "${CXX:-c++}" -std=c++17 -fsyntax-only -D_FILE_OFFSET_BITS=64 -DRECSLICE_VERSION='"0"' -iquote "$(dirname "$file")" -I src \
            -x c++ "$planted" 2>"$checks/errors"; then
            echo "mutant $name does not compile in $file:"
            sed 's/^/    /' "$checks/errors" | head -5
            stale=$((stale + 1))
        fi
        rm -f "$planted"
    done 3<"$checks/mutants.tsv"
    [ $stale = 0 ]
    exit
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/recslice-mutation.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Others may pass through to the tools, as cases that run them as another
# user need.
chmod 711 "$scratch" || exit 1
(cd "$top" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$scratch")
cd "$scratch" || exit 1
# The list as it was when the copy was made, like the sources.
list=$scratch/tests/mutation/mutants.txt

# configure PRESET, build PRESET, suite PRESET.
configure() { cmake --preset "$1" -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF >configure.log 2>&1 </dev/null; }
build() { cmake --build --preset "$1" >build.log 2>&1 </dev/null; }
# The whole suite, two tests at a time, in rounds from the quickest, each
# ended by its first failure. ctest waits for the tests still running
# when one fails, so the tests that take seconds go first; then the
# simulation's schedules of up to two deviations (a part of its own
# test's); then the slower cases (the views as root, the terminal under
# script, the faults under strace); then, for a mutant that got through,
# the three long ones. Most mutants are killed in seconds. A mutant is
# killed only where a test of the suite fails; one that survives has met
# the whole suite.
slow_tests='^(same_object_as_root|terminal_with_script|recslice_faults_under_strace)$'
long_tests='^(simulation|recslice_faults|big_count)$'
suite() {
    local sim=build/$1/tests/sim/recslice_sim
    {
        timeout --kill-after=10 "$suite_seconds" ctest --preset "$1" -j2 --stop-on-failure -E "$slow_tests|$long_tests" &&
            { timeout --kill-after=10 "$suite_seconds" "$sim" --bound 2 >sim.log || { tail -n 4 sim.log; echo "1 - simulation (Failed)"; false; }; } &&
            timeout --kill-after=10 "$suite_seconds" ctest --preset "$1" -j2 --stop-on-failure -R "$slow_tests" &&
            timeout --kill-after=10 "$suite_seconds" ctest --preset "$1" -j2 --stop-on-failure -R "$long_tests"
    } >suite.log 2>&1 </dev/null
}
# ready PRESET: configured and built once, its suite passing without any mutant.
declare -A readied
ready() {
    [ -z "${readied[$1]:-}" ] || return 0
    configure "$1" || { cat configure.log; exit 1; }
    build "$1" || { tail -n 30 build.log; exit 1; }
    suite "$1" || { echo "the $1 suite fails without any mutant:"; tail -n 30 suite.log; exit 1; }
    readied[$1]=1
}

echo "scratch copy of $top in $scratch"
ready default

tabulate "$list" >mutants.tsv || exit 1

killed=0 survived=0 equivalent=0 broken=0 missed=()
# The list comes in on its own descriptor: nothing the tests run reads it.
while IFS=$'\t' read -r -u 3 name file find into preset why; do
    [[ $name =~ $pattern || $file =~ $pattern ]] || continue
    ready "$preset"
    cp "$file" "$file.orig"
    if ! plant "$file" "$find" "$into" 2>planted.log; then
        echo "$name: cannot be planted in $file: $(cat planted.log)"
        broken=$((broken + 1))
    elif ! build "$preset"; then
        echo "$name: does not build"
        broken=$((broken + 1))
    elif ! suite "$preset"; then
        echo "$name: killed ($preset: $(grep -m1 -o '[0-9]* - [a-z_]* ([A-Za-z]*)' suite.log || echo 'suite ended'))"
        killed=$((killed + 1))
    elif [ -n "$why" ]; then
        echo "$name: survived, equivalent: $why"
        equivalent=$((equivalent + 1))
    else
        echo "$name: SURVIVED ($file)"
        survived=$((survived + 1))
        missed+=("$name")
    fi
    # The next mutant's build builds this file again too.
    mv "$file.orig" "$file"
    touch "$file"
done 3<mutants.tsv

echo
echo "killed $killed, survived $survived, equivalent $equivalent, could not be planted or built $broken"
[ ${#missed[@]} = 0 ] || echo "survivors: ${missed[*]}"
[ $survived = 0 ] && [ $broken = 0 ]
