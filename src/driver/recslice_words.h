#ifndef RECSLICE_RECSLICE_WORDS_H
#define RECSLICE_RECSLICE_WORDS_H

// Everything recslice says, but for the words both tools share (words.h).

#include <cstdint>
#include <cstdio>

#include "convert/unf.h"

namespace recslice {

constexpr char RecsliceUsage[] =
    "\nUsage: RECSLICE <Sourcefile> <Destfile> <NumBytes> <HeaderSize>\n\n"
    "    This utility takes a binary file, grabs NumBytes at a time from it, \n"
    "    and writes them to DestFile, which will be formatted as a UNF.\n"
    "    <Sourcefile> is the source binary filename.\n"
    "    <Destfile> is the destination UNF file to be created.\n"
    "    <NumBytes> is the number of bytes to copy per record.\n"
    "    <HeaderSize> is the number of bytes to skip at the beginning.\n";
constexpr char DebugMessage[] = "[Full Debugger Enabled]\n";
constexpr char TooSmallMessage[] = "Error: Minimum record size is 1 byte.\n";
constexpr char ConversionInterrupted[] = "Conversion interrupted.\r\n";
constexpr char SourceUnopenable[] = "Unable to open source file <";
constexpr char HeaderReadFailed[] = "Error reading data file header.\r\n";
constexpr char SourceReadFailed[] = "Error reading data file.\r\n";

// "Skipping <HeaderSize> Bytes of Header." on stderr.
void say_skipping(std::int32_t HeaderSize);
// "Extracting <NumBytes> Bytes Per Record." on stderr.
void say_extracting(std::int32_t NumBytes);
// "Error: Maximum record size currently <MaxRecordSize> bytes." on stderr.
void report_too_large();

// Writes "Completed.  Copied <records> Lines." to out, the count in full
// 64 bits on every platform; false where out could not take it.
bool say_copied(std::FILE *out, std::uint64_t records);

} // namespace recslice

#endif
