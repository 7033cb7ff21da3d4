#ifndef RECSLICE_RECSLICE_MESSAGES_H
#define RECSLICE_RECSLICE_MESSAGES_H

// What recslice says, but for what both tools say (messages.h).

#include <cinttypes>
#include <cstddef>
#include <cstdint>

#include "convert/record_copy.h"
#include "messages.h"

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
constexpr char SkippingFormat[] = "Skipping %" PRId32 " Bytes of Header.\r\n";
constexpr char ExtractingFormat[] = "Extracting %" PRId32 " Bytes Per Record.\r\n";
constexpr char TooLargeFormat[] = "Error: Maximum record size currently %" PRId32 " bytes.\n";
constexpr char TooSmallMessage[] = "Error: Minimum record size is 1 byte.\n";
constexpr char SourceUnopenable[] = "Unable to open source file <%s>.\r\n";
constexpr char HeaderReadFailed[] = "Error reading data file header.\r\n";
constexpr char SourceReadFailed[] = "Error reading data file.\r\n";
constexpr char ConversionInterrupted[] = "Conversion interrupted.\r\n";
constexpr char CopiedFormat[] = "Completed.  Copied %" PRIu64 " Lines.\r\n";

// "Skipping <HeaderSize> Bytes of Header.", "Extracting <NumBytes> Bytes
// Per Record." and the too-large error on stderr.
void write_skipping(std::int32_t HeaderSize);
void write_extracting(std::int32_t NumBytes);
void write_too_large();

// The summary of a completed run, formatted into to.
constexpr std::size_t CopiedSize = sizeof CopiedFormat + MaxCountChars;
void format_copied(char (&to)[CopiedSize], std::uint64_t records);

} // namespace recslice

#endif
