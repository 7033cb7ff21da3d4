/*
 * Builds the same recslice lines from this file's own copies of the formats. The skipping,
 * extracting and too-large lines go through say to stderr, and say_copied sends the summary to out
 * through say_summary and returns its result.
 */
#include "recslice_words.h"

#include <cinttypes>

#include "words.h"

namespace recslice {

namespace {

constexpr char SkippingFormat[] = "Skipping %" PRId32 " Bytes of Header.\r\n";
constexpr char ExtractingFormat[] = "Extracting %" PRId32 " Bytes Per Record.\r\n";
constexpr char TooLargeFormat[] = "Error: Maximum record size currently %" PRId32 " bytes.\n";
// PRIu64 prints the count's full 64 bits whatever printf conversion std::uint64_t needs on the
// platform.
constexpr char CopiedFormat[] = "Completed.  Copied %" PRIu64 " Lines.\r\n";

} // namespace

void say_skipping(std::int32_t HeaderSize)
{
    char line[sizeof SkippingFormat + MaxInt32Chars];
    std::snprintf(line, sizeof line, SkippingFormat, HeaderSize);
    (void)say(stderr, line);
}

void say_extracting(std::int32_t NumBytes)
{
    char line[sizeof ExtractingFormat + MaxInt32Chars];
    std::snprintf(line, sizeof line, ExtractingFormat, NumBytes);
    (void)say(stderr, line);
}

void report_too_large()
{
    char line[sizeof TooLargeFormat + MaxInt32Chars];
    std::snprintf(line, sizeof line, TooLargeFormat, MaxRecordSize);
    (void)say(stderr, line);
}

bool say_copied(std::FILE *out, std::uint64_t records)
{
    // The buffer holds the format plus room for the longest 64-bit count, so snprintf never cuts
    // the number short.
    char summary[sizeof CopiedFormat + MaxCountChars];
    std::snprintf(summary, sizeof summary, CopiedFormat, records);
    return say_summary(out, summary);
}

} // namespace recslice
