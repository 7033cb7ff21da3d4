#!/usr/bin/env bash
# The manuals render without a warning and within 80 columns, carry the
# project's version and a date, have the sections a reader looks for, and
# name each other under SEE ALSO.
# usage: man_pages.sh VERSION PAGE...   (exit 77: skipped, groff is missing)
set -u
version=$1
shift
if ! command -v groff >/dev/null; then
    echo "skipped: groff is missing"
    exit 77
fi
failed=0
for page in "$@"; do
    name=$(basename "$page")
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || { echo "FAIL $name: groff warns:"; echo "$warnings"; failed=1; }
    grep -q "^\.TH .* \"[a-z]* $version\"" "$page" || { echo "FAIL $name: no version $version in .TH"; failed=1; }
    grep -q '^\.TH [A-Z]* 1 [0-9]\{4\}-[0-9][0-9]-[0-9][0-9] ' "$page" || { echo "FAIL $name: no YYYY-MM-DD date in .TH"; failed=1; }
    for section in NAME SYNOPSIS DESCRIPTION '"EXIT STATUS"' DIAGNOSTICS EXAMPLES COPYRIGHT '"SEE ALSO"'; do
        grep -q "^\.SH $section" "$page" || { echo "FAIL $name: no section $section"; failed=1; }
    done
    # Examples are set as written: a long one runs past the terminal's edge.
    wide=$(groff -man -Tascii -P-cbou -rLL=80n "$page" | awk 'length > 80')
    [ -z "$wide" ] || { echo "FAIL $name: wider than 80 columns:"; echo "$wide"; failed=1; }
    see_also=$(sed -n '/^\.SH "SEE ALSO"/,/^\.SH/p' "$page")
    for other in "$@"; do
        other=$(basename "$other" .1)
        [ "$other" = "${name%.1}" ] || grep -q "^\.BR $other (1)" <<<"$see_also" ||
            { echo "FAIL $name: SEE ALSO does not name $other(1)"; failed=1; }
    done
    [ $failed = 1 ] || echo "passed: $name"
done
exit $failed
