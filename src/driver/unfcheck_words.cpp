/*
 * Writes unfcheck's break report and its completion summary. The break message goes out in two
 * parts. A fixed lead-in and the file's name go to write_named. The rest, from the closing bracket
 * on, is formatted here into a buffer sized at compile time from the longest wording of what was
 * expected. The summary is formatted here too and handed to say_summary, which gives up at the
 * first interrupt.
 */
#include "unfcheck_words.h"

#include <cinttypes>
#include <string>

#include "platform/platform.h"
#include "words.h"

namespace recslice {

namespace {

// The words for what was expected where a file breaks.
constexpr const char *expected_text(Expected expected)
{
    // Each value listed below has a wording here. A value outside them falls through to the return
    // after the switch.
    switch (expected) {
    case Expected::length_or_end_mark:
        return "a length digit or the end mark";
    case Expected::digit_or_comma:
        return "a length digit or the comma";
    case Expected::comma_not_zero:
        return "the comma (a length has no leading zero)";
    case Expected::comma_not_longer:
        return "the comma (the length is too long to be real)";
    case Expected::record_bytes:
        return "the rest of the record";
    case Expected::cr_lf:
        return "CR LF";
    case Expected::lf:
        return "the LF of CR LF";
    case Expected::end_of_file:
        return "the end of the file after the end mark";
    }
    return "";
}

// The longest of those words.
constexpr std::size_t longest_expected()
{
    // This runs at compile time, so BreakSize follows any change to a wording. A new Expected
    // value must also be added to this list, or its wording may not fit the buffer.
    std::size_t longest = 0;
    for (const Expected expected :
         {Expected::length_or_end_mark, Expected::digit_or_comma, Expected::comma_not_zero, Expected::comma_not_longer,
          Expected::record_bytes, Expected::cr_lf, Expected::lf, Expected::end_of_file}) {
        const std::size_t size = std::char_traits<char>::length(expected_text(expected));
        longest = size > longest ? size : longest;
    }
    return longest;
}
constexpr std::size_t LongestExpected = longest_expected();

// "... at byte <offset>: expected <what>; whole records end at byte <end>.",
// what being, at a record cut short, how many bytes of it are missing.
constexpr char BreakFormat[] = "> at byte %" PRIu64 ": expected %s; whole records end at byte %" PRIu64 ".\r\n";
// The count of missing bytes takes the place of the wording, so this form needs room for one more
// number instead of the longest wording.
constexpr char MissingFormat[] =
    "> at byte %" PRIu64 ": expected %" PRIu64 " more bytes of the record; whole records end at byte %" PRIu64 ".\r\n";
// Room for either, with the offset and where the whole records end.
constexpr std::size_t BreakSize = (sizeof BreakFormat + LongestExpected > sizeof MissingFormat + MaxCountChars
                                       ? sizeof BreakFormat + LongestExpected
                                       : sizeof MissingFormat + MaxCountChars) +
                                  2 * MaxCountChars;

constexpr char CheckedNoneFormat[] = "Completed.  Checked 0 Lines.\r\n";
constexpr char CheckedFormat[] = "Completed.  Checked %" PRIu64 " Lines of %" PRIu64 " Bytes.\r\n";
constexpr char CheckedRangeFormat[] = "Completed.  Checked %" PRIu64 " Lines of %" PRIu64 " to %" PRIu64 " Bytes.\r\n";

} // namespace

void report_break(const char *UNFfile, const UnfReport &report)
{
    // The buffer holds the longer of the two forms plus two 20-character numbers. The format's own
    // conversion specifiers take room that the output does not, so the bound is generous.
    char after[BreakSize];
    // A record cut short reports how many bytes are missing. Every other break reports what was
    // expected, in words.
    if (report.expected == Expected::record_bytes)
        std::snprintf(after, sizeof after, MissingFormat, report.offset, report.missing, report.records_end);
    else
        std::snprintf(after, sizeof after, BreakFormat, report.offset, expected_text(report.expected),
                      report.records_end);
    (void)write_named(stderr, "Error in UNF file <", UNFfile, after);
}

bool say_checked(std::FILE *out, const UnfReport &report)
{
    // The range form is the longest of the three, with up to three 20-digit numbers, so this room
    // serves all of them.
    char summary[sizeof CheckedRangeFormat + 3 * MaxCountChars];
    // With no records, shortest and longest mean nothing. Five records of 120 bytes each have
    // equal shortest and longest, so they give the single-length form.
    if (report.records == 0)
        std::snprintf(summary, sizeof summary, CheckedNoneFormat);
    else if (report.shortest == report.longest)
        std::snprintf(summary, sizeof summary, CheckedFormat, report.records, report.longest);
    else
        std::snprintf(summary, sizeof summary, CheckedRangeFormat, report.records, report.shortest, report.longest);
    // True only where the whole summary went out. The write stops waiting at the first interrupt.
    return say_summary(out, summary);
}

} // namespace recslice
