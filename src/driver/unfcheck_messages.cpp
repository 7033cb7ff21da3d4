#include "unfcheck_messages.h"

#include <cstdio>
#include <string>

namespace recslice {

namespace {

// What was expected where a file breaks, in words.
constexpr const char *expected_text(Expected expected)
{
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
    std::size_t longest = 0;
    for (const Expected expected :
         {Expected::length_or_end_mark, Expected::digit_or_comma, Expected::comma_not_zero, Expected::comma_not_longer,
          Expected::record_bytes, Expected::cr_lf, Expected::lf, Expected::end_of_file}) {
        const std::size_t size = std::char_traits<char>::length(expected_text(expected));
        longest = size > longest ? size : longest;
    }
    return longest;
}

static_assert(BreakSize >= sizeof BreakFormat + longest_expected() + 2 * MaxCountChars &&
                  BreakSize >= sizeof MissingFormat + 3 * MaxCountChars,
              "either break message fits, with its numbers");

} // namespace

void format_break(char (&to)[BreakSize], const UnfReport &report)
{
    if (report.expected == Expected::record_bytes)
        std::snprintf(to, sizeof to, MissingFormat, report.offset, report.missing, report.records_end);
    else
        std::snprintf(to, sizeof to, BreakFormat, report.offset, expected_text(report.expected), report.records_end);
}

void format_checked(char (&to)[CheckedSize], const UnfReport &report)
{
    if (report.records == 0)
        std::snprintf(to, sizeof to, CheckedNoneFormat);
    else if (report.shortest == report.longest)
        std::snprintf(to, sizeof to, CheckedFormat, report.records, report.longest);
    else
        std::snprintf(to, sizeof to, CheckedRangeFormat, report.records, report.shortest, report.longest);
}

} // namespace recslice
