#ifndef RECSLICE_UNFCHECK_WORDS_H
#define RECSLICE_UNFCHECK_WORDS_H

// Everything unfcheck says, but for the words both tools share (words.h).

#include <cstdio>

#include "convert/unf_reader.h"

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
constexpr char CheckInterrupted[] = "Check interrupted.\r\n";
constexpr char UnfUnopenable[] = "Unable to open UNF file <";
constexpr char UnfReadFailed[] = "Error reading UNF file <";

// "Error in UNF file <UNFfile> at byte <offset>: expected <what>; whole
// records end at byte <end>." on stderr.
void report_break(const char *UNFfile, const UnfReport &report);

// Writes "Completed.  Checked <N> Lines of <length> Bytes.", or of
// <shortest> to <longest> Bytes where they differ, to out; false where out
// could not take it.
bool say_checked(std::FILE *out, const UnfReport &report);

} // namespace recslice

#endif
