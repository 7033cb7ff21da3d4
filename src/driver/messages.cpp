#include "messages.h"

#include <cinttypes>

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
    case CopyStatus::interrupted:
        return ConversionInterrupted;
    case CopyStatus::completed:
        break;
    }
    return nullptr;
}

bool print_summary(std::FILE *out, std::uint64_t lines)
{
    std::fprintf(out, "Completed.  Copied %" PRIu64 " Lines.\r\n", lines);
    return std::fflush(out) == 0 && !std::ferror(out);
}

} // namespace recslice
