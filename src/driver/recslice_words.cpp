#include "recslice_words.h"

#include <cinttypes>

#include "words.h"

namespace recslice {

void say_skipping(std::int32_t HeaderSize)
{
    char line[64];
    std::snprintf(line, sizeof line, "Skipping %" PRId32 " Bytes of Header.\r\n", HeaderSize);
    (void)say(stderr, line);
}

void say_extracting(std::int32_t NumBytes)
{
    char line[64];
    std::snprintf(line, sizeof line, "Extracting %" PRId32 " Bytes Per Record.\r\n", NumBytes);
    (void)say(stderr, line);
}

void report_too_large()
{
    char line[64];
    std::snprintf(line, sizeof line, "Error: Maximum record size currently %" PRId32 " bytes.\n", MaxRecordSize);
    (void)say(stderr, line);
}

bool say_copied(std::FILE *out, std::uint64_t records)
{
    char summary[64];
    std::snprintf(summary, sizeof summary, "Completed.  Copied %" PRIu64 " Lines.\r\n", records);
    return say_summary(out, summary);
}

} // namespace recslice
