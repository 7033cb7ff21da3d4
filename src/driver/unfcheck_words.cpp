#include "unfcheck_words.h"

#include <cinttypes>

#include "platform/platform.h"
#include "words.h"

namespace recslice {

namespace {

// The words for what was expected where a file breaks.
const char *expected_text(Expected expected)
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

} // namespace

void report_break(const char *UNFfile, const UnfReport &report)
{
    char what[96];
    if (report.expected == Expected::record_bytes)
        std::snprintf(what, sizeof what, "%" PRIu64 " more bytes of the record", report.missing);
    else
        std::snprintf(what, sizeof what, "%s", expected_text(report.expected));
    char after[200];
    std::snprintf(after, sizeof after, "> at byte %" PRIu64 ": expected %s; whole records end at byte %" PRIu64 ".\r\n",
                  report.offset, what, report.records_end);
    (void)write_named(stderr, "Error in UNF file <", UNFfile, after);
}

bool say_checked(std::FILE *out, const UnfReport &report)
{
    char summary[128];
    if (report.records == 0)
        std::snprintf(summary, sizeof summary, "Completed.  Checked 0 Lines.\r\n");
    else if (report.shortest == report.longest)
        std::snprintf(summary, sizeof summary, "Completed.  Checked %" PRIu64 " Lines of %" PRIu64 " Bytes.\r\n",
                      report.records, report.longest);
    else
        std::snprintf(summary, sizeof summary,
                      "Completed.  Checked %" PRIu64 " Lines of %" PRIu64 " to %" PRIu64 " Bytes.\r\n", report.records,
                      report.shortest, report.longest);
    return say_summary(out, summary);
}

} // namespace recslice
