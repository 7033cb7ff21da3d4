/*
 * Formats unfcheck's two report messages into buffers whose sizes the header fixes: where a UNF
 * file broke, and the summary of a completed check. Both read an UnfReport. The break message
 * keeps a %s where the file's name goes.
 */
#include "unfcheck_messages.h"

#include <cstdio>

namespace recslice {

void format_break(char (&to)[BreakSize], const UnfReport &report)
{
    const std::uint64_t at = report.offset, end = report.source_whole_end;
    // Each case picks the format whose wording matches what was expected. snprintf turns the %%s
    // in each into a single %s, so the result still holds a place for the name.
    switch (report.expected) {
    case Expected::length_or_end_mark:
        std::snprintf(to, sizeof to, BrokenLengthOrEndMark, at, end);
        break;
    case Expected::digit_or_comma:
        std::snprintf(to, sizeof to, BrokenDigitOrComma, at, end);
        break;
    case Expected::comma_not_zero:
        std::snprintf(to, sizeof to, BrokenCommaNotZero, at, end);
        break;
    case Expected::length_too_long:
        std::snprintf(to, sizeof to, BrokenLengthTooLong, at, end);
        break;
    case Expected::record_bytes:
        // A record cut short is the one case with three numbers: the offset, then the bytes still
        // missing, then where the whole records end.
        std::snprintf(to, sizeof to, BrokenRecordBytes, at, report.missing, end);
        break;
    case Expected::cr_lf:
        std::snprintf(to, sizeof to, BrokenCrLf, at, end);
        break;
    case Expected::lf:
        std::snprintf(to, sizeof to, BrokenLf, at, end);
        break;
    case Expected::end_of_file:
        std::snprintf(to, sizeof to, BrokenEndOfFile, at, end);
        break;
    }
}

void format_checked(char (&to)[CheckedSize], const UnfReport &report)
{
    // With no records there is no length to show, so only the count goes out. Where all lengths
    // are equal, three records of 80 bytes give "Checked 3 Lines of 80 Bytes."
    if (report.records == 0)
        std::snprintf(to, sizeof to, CheckedNoneFormat);
    else if (report.shortest == report.longest)
        std::snprintf(to, sizeof to, CheckedFormat, report.records, report.longest);
    else
        std::snprintf(to, sizeof to, CheckedRangeFormat, report.records, report.shortest, report.longest);
}

} // namespace recslice
