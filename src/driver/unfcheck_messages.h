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
// Where a file breaks: %%s comes out as the %s for the file's name.
constexpr char BreakFormat[] =
    "Error in UNF file <%%s> at byte %" PRIu64 ": expected %s; whole records end at byte %" PRIu64 ".\r\n";
constexpr char MissingFormat[] = "Error in UNF file <%%s> at byte %" PRIu64 ": expected %" PRIu64
                                 " more bytes of the record; whole records end at byte %" PRIu64 ".\r\n";
constexpr char CheckInterrupted[] = "Check interrupted.\r\n";
constexpr char CheckedNoneFormat[] = "Completed.  Checked 0 Lines.\r\n";
constexpr char CheckedFormat[] = "Completed.  Checked %" PRIu64 " Lines of %" PRIu64 " Bytes.\r\n";
constexpr char CheckedRangeFormat[] = "Completed.  Checked %" PRIu64 " Lines of %" PRIu64 " to %" PRIu64 " Bytes.\r\n";

// The message for where the file broke, with %s for its name, formatted
// into to.
constexpr std::size_t BreakSize = 256;
void format_break(char (&to)[BreakSize], const UnfReport &report);

// The summary of a completed check, formatted into to: the count, and the
// records' length, or their shortest and longest where they differ.
constexpr std::size_t CheckedSize = sizeof CheckedRangeFormat + 3 * MaxCountChars;
void format_checked(char (&to)[CheckedSize], const UnfReport &report);

} // namespace recslice

#endif
