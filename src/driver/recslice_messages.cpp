/*
 * Formats recslice's numbered messages into stack buffers, each sized as its format plus the most
 * characters its number can take, and sends them to stderr through write_message.
 */
#include "recslice_messages.h"

#include <cstdio>

namespace recslice {

void write_skipping(std::int32_t HeaderSize)
{
    char message[sizeof SkippingFormat + MaxInt32Chars];
    std::snprintf(message, sizeof message, SkippingFormat, HeaderSize);
    (void)write_message(stderr, message);
}

void write_extracting(std::int32_t NumBytes)
{
    char message[sizeof ExtractingFormat + MaxInt32Chars];
    std::snprintf(message, sizeof message, ExtractingFormat, NumBytes);
    (void)write_message(stderr, message);
}

void write_too_large()
{
    char message[sizeof TooLargeFormat + MaxInt32Chars];
    std::snprintf(message, sizeof message, TooLargeFormat, MaxRecordSize);
    (void)write_message(stderr, message);
}

void format_copied(char (&to)[CopiedSize], std::uint64_t records)
{
    // Because to is a reference to an array, sizeof to is CopiedSize, so the summary is cut off at
    // the caller's array size.
    std::snprintf(to, sizeof to, CopiedFormat, records);
}

} // namespace recslice
