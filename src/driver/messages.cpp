#include "messages.h"

#include <cstring>
#include <limits>

#include "platform/platform.h"

namespace recslice {

static_assert(MaxCountChars == std::numeric_limits<std::uint64_t>::digits10 + 1, "UINT64_MAX's digits");
static_assert(MaxInt32Chars == std::numeric_limits<std::int32_t>::digits10 + 2, "INT32_MIN's digits and sign");

bool write_message(std::FILE *stream, const char *message)
{
    return write_text(stream, message, std::strlen(message), Patience::second_interrupt) == Io::done;
}

int end_run(Ending ending, const RunWords &words)
{
    if (ending == Ending::interrupted)
        end_interrupted(words.interrupted);
    switch (ending) {
    case Ending::completed:
        // A summary that waits on a reader gives up at the first interrupt:
        // the run is over. Text for a stream that was closed has nowhere to
        // go, and that is no failure.
        if (write_text(words.summary_stream, words.summary, std::strlen(words.summary), Patience::first_interrupt) ==
                Io::done ||
            stream_closed(words.summary_stream))
            return 0;
        if (interrupted())
            end_interrupted(words.interrupted);
        (void)write_message(stderr, SummaryFailed);
        break;
    case Ending::broken:
    case Ending::read_failed:
        if (words.source_name)
            (void)write_named(stderr, words.source_failed, words.source_name);
        else
            (void)write_message(stderr, words.source_failed);
        break;
    case Ending::write_failed:
        (void)write_message(stderr, WriteFailed);
        break;
    case Ending::cut_failed: {
        char message[sizeof PartLeftFormat + MaxCountChars];
        std::snprintf(message, sizeof message, PartLeftFormat, words.whole_end);
        (void)write_message(stderr, message);
        break;
    }
    case Ending::unopenable:
        (void)write_named(stderr, DestinationUnopenable, words.Destfile);
        break;
    case Ending::interrupted:
        break;
    }
    return 1;
}

void end_interrupted(const char *message)
{
    (void)write_message(stderr, message);
    end_as_interrupted();
}

} // namespace recslice
