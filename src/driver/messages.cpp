#include "messages.h"

#include <cinttypes>

#include "files.h"
#include "platform/platform.h"

namespace recslice {

const char *message_for(CopyStatus status)
{
    switch (status) {
    case CopyStatus::header_short:
        return "Error reading data file header.\r\n";
    case CopyStatus::read_failed:
        return "Error reading data file.\r\n";
    case CopyStatus::write_failed:
        return WriteFailedMessage;
    case CopyStatus::cut_failed:
    case CopyStatus::interrupted:
        return ConversionInterrupted;
    case CopyStatus::completed:
        break;
    }
    return nullptr;
}

void report_part_left(std::uint64_t whole_end)
{
    char message[128];
    std::snprintf(message, sizeof message,
                  "Error writing destination file; it holds part of a record after byte %" PRIu64
                  ", where its whole records end.\r\n",
                  whole_end);
    (void)say(stderr, message);
}

bool print_summary(std::FILE *out, std::uint64_t lines)
{
    char summary[64];
    const int size = std::snprintf(summary, sizeof summary, "Completed.  Copied %" PRIu64 " Lines.\r\n", lines);
    // An interrupt ends a summary that waits: the run is over.
    return write_text(out, summary, static_cast<std::size_t>(size), Patience::first_interrupt) == Written::all;
}

} // namespace recslice
