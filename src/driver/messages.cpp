#include "messages.h"

#include <cstring>
#include <limits>

#include "platform/platform.h"

namespace recslice {

static_assert(MaxCountChars == std::numeric_limits<std::uint64_t>::digits10 + 1, "UINT64_MAX's digits");
static_assert(MaxInt32Chars == std::numeric_limits<std::int32_t>::digits10 + 2, "INT32_MIN's digits and sign");

bool write_message(std::FILE *stream, const char *message, const char *name)
{
    return write_named(stream, message, name, Patience::second_interrupt) == Io::done;
}

int end_run(Ending ending, const RunMessages &messages)
{
    switch (ending) {
    case Ending::completed:
        // The summary is the run's last step that can fail. One that waits
        // on a reader gives up at the first interrupt: the run is over.
        // Text for a stream that was closed has nowhere to go, and that is
        // no failure.
        if (write_text(messages.summary_stream, messages.summary, std::strlen(messages.summary),
                       Patience::first_interrupt) == Io::done ||
            stream_closed(messages.summary_stream))
            return 0;
        if (!interrupted()) {
            (void)write_message(stderr, SummaryFailed);
            return 1;
        }
        break;
    case Ending::interrupted:
        break;
    case Ending::broken:
    case Ending::read_failed:
        (void)write_message(stderr, messages.source_failed, messages.source_name);
        return 1;
    case Ending::write_failed:
        (void)write_message(stderr, WriteFailed);
        return 1;
    case Ending::cut_failed: {
        char message[sizeof PartLeftFormat + MaxCountChars];
        std::snprintf(message, sizeof message, PartLeftFormat, messages.dest_whole_end);
        (void)write_message(stderr, message);
        return 1;
    }
    case Ending::not_emptied:
        (void)write_message(stderr, DestinationUnopenable, messages.Destfile);
        return 1;
    }
    end_interrupted(messages.interrupted_message);
}

void end_interrupted(const char *message)
{
    (void)write_message(stderr, message);
    end_as_interrupted();
}

} // namespace recslice
