/*
 * Sends the shared console messages out through write_text, and turns how a summary went into an
 * exit status. A message counts as said only where every byte went out. An interrupt behind a
 * failed summary ends the process instead of returning.
 */
#include "words.h"

#include <cinttypes>
#include <cstring>
#include <limits>

#include "platform/platform.h"

namespace recslice {

// These tie the widths to the types: 20 digits for UINT64_MAX, and 10 digits plus a sign for
// INT32_MIN.
static_assert(MaxCountChars == std::numeric_limits<std::uint64_t>::digits10 + 1, "UINT64_MAX's digits");
static_assert(MaxInt32Chars == std::numeric_limits<std::int32_t>::digits10 + 2, "INT32_MIN's digits and sign");

namespace {

constexpr char PartLeftFormat[] = "Error writing destination file; it holds part of a record after byte %" PRIu64
                                  ", where its whole records end.\r\n";

} // namespace

bool say(std::FILE *stream, const char *text)
{
    return write_text(stream, text, std::strlen(text)) == Written::all;
}

bool say_summary(std::FILE *out, const char *summary)
{
    return write_text(out, summary, std::strlen(summary), Patience::first_interrupt) == Written::all;
}

int after_summary(bool said, std::FILE *out, const char *interrupted_message)
{
    if (said || stream_closed(out))
        return 0;
    // The interrupt is asked about before the failure is reported. A summary cut off by Ctrl-C
    // then ends the process as interrupted, not as a write error.
    if (interrupted())
        end_interrupted(interrupted_message);
    (void)say(stderr, SummaryFailedMessage);
    return 1;
}

void report_part_left(std::uint64_t whole_end)
{
    // The buffer holds the format plus one 20-digit offset.
    char message[sizeof PartLeftFormat + MaxCountChars];
    std::snprintf(message, sizeof message, PartLeftFormat, whole_end);
    (void)say(stderr, message);
}

void end_interrupted(const char *message)
{
    (void)say(stderr, message);
    end_as_interrupted();
}

} // namespace recslice
