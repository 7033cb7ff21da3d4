#ifndef RECSLICE_UNFCHECK_MESSAGES_H
#define RECSLICE_UNFCHECK_MESSAGES_H

// What unfcheck says, but for what both tools say (messages.h).

#include <cinttypes>
#include <cstddef>

#include "convert/unf_reader.h"
#include "messages.h"

namespace recslice {

constexpr char UnfcheckUsage[] =
    "\nUsage: UNFCHECK [--] <UNFfile> [<Destfile>]\n\n"
    "    This utility reads a UNF file once, front to back, and checks that it\n"
    "    is whole: every record framed as its length, a comma, the bytes and\n"
    "    CR LF, and one end mark after the last.\n"
    "    <UNFfile> is the UNF file to check; - reads standard input.\n"
    "    <Destfile>, if given, receives the records' bytes, one after another;\n"
    "    - writes them to standard output, and the summary to standard error.\n"
    "    A file whose name begins with - is given as ./-name, or after --.\n"
    "    --help or -h shows this text, --version or -V the version.\n";
constexpr char UnfcheckVersion[] = "unfcheck " RECSLICE_VERSION "\n";
constexpr char HelpFailed[] = "Error writing help.\r\n";
constexpr char VersionFailed[] = "Error writing version.\r\n";
constexpr char UnfUnopenable[] = "Unable to open UNF file <%s>.\r\n";
constexpr char UnfReadFailed[] = "Error reading UNF file <%s>.\r\n";
// Where a file breaks, by what was expected there: the offset of the break
// and where the whole records end (and what is missing of a record cut
// short). %%s comes out as the %s for the file's name.
constexpr char BrokenLengthOrEndMark[] =
    "Error in UNF file <%%s> at byte %" PRIu64
    ": expected a length digit or the end mark; whole records end at byte %" PRIu64 ".\r\n";
constexpr char BrokenDigitOrComma[] =
    "Error in UNF file <%%s> at byte %" PRIu64
    ": expected a length digit or the comma; whole records end at byte %" PRIu64 ".\r\n";
constexpr char BrokenCommaNotZero[] =
    "Error in UNF file <%%s> at byte %" PRIu64
    ": expected the comma (a length has no leading zero); whole records end at byte %" PRIu64 ".\r\n";
constexpr char BrokenLengthTooLong[] =
    "Error in UNF file <%%s> at byte %" PRIu64
    ": expected the comma (the length is too long to be real); whole records end at byte %" PRIu64 ".\r\n";
constexpr char BrokenCrLf[] =
    "Error in UNF file <%%s> at byte %" PRIu64 ": expected CR LF; whole records end at byte %" PRIu64 ".\r\n";
constexpr char BrokenLf[] =
    "Error in UNF file <%%s> at byte %" PRIu64 ": expected the LF of CR LF; whole records end at byte %" PRIu64 ".\r\n";
constexpr char BrokenEndOfFile[] =
    "Error in UNF file <%%s> at byte %" PRIu64
    ": expected the end of the file after the end mark; whole records end at byte %" PRIu64 ".\r\n";
constexpr char BrokenRecordBytes[] = "Error in UNF file <%%s> at byte %" PRIu64 ": expected %" PRIu64
                                     " more bytes of the record; whole records end at byte %" PRIu64 ".\r\n";
constexpr char CheckInterrupted[] = "Check interrupted.\r\n";
// The progress on a terminal: the share of the file read, or where its
// size is not known, the bytes.
constexpr char MeterShareFormat[] = "%3" PRIu64 "%% checked";
constexpr char MeterBytesFormat[] = "%" PRIu64 " bytes checked";
constexpr char CheckedNoneFormat[] = "Completed.  Checked 0 Lines.\r\n";
constexpr char CheckedFormat[] = "Completed.  Checked %" PRIu64 " Lines of %" PRIu64 " Bytes.\r\n";
constexpr char CheckedRangeFormat[] = "Completed.  Checked %" PRIu64 " Lines of %" PRIu64 " to %" PRIu64 " Bytes.\r\n";

// The longest break message, with the longest numbers.
constexpr std::size_t BreakSize =
    sizeof BrokenLengthTooLong + 2 * MaxCountChars > sizeof BrokenRecordBytes + 3 * MaxCountChars
        ? sizeof BrokenLengthTooLong + 2 * MaxCountChars
        : sizeof BrokenRecordBytes + 3 * MaxCountChars;
static_assert(sizeof BrokenLengthOrEndMark + 2 * MaxCountChars <= BreakSize &&
                  sizeof BrokenDigitOrComma + 2 * MaxCountChars <= BreakSize &&
                  sizeof BrokenCommaNotZero + 2 * MaxCountChars <= BreakSize &&
                  sizeof BrokenCrLf + 2 * MaxCountChars <= BreakSize &&
                  sizeof BrokenLf + 2 * MaxCountChars <= BreakSize &&
                  sizeof BrokenEndOfFile + 2 * MaxCountChars <= BreakSize,
              "every break message fits");
// The message for where the file broke, with %s for its name, formatted
// into to.
void format_break(char (&to)[BreakSize], const UnfReport &report);

// The summary of a completed check, formatted into to: the count, and the
// records' length, or their shortest and longest where they differ.
constexpr std::size_t CheckedSize = sizeof CheckedRangeFormat + 3 * MaxCountChars;
void format_checked(char (&to)[CheckedSize], const UnfReport &report);

} // namespace recslice

#endif
