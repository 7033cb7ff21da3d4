#include "record_copy.h"

#include <cstddef>

#include "platform/platform.h"

namespace recslice {

CopyReport copy_records(Transfer &t, std::FILE *source, Destination *dest, std::int32_t NumBytes,
                        std::int32_t HeaderSize, Spinner &spinner)
{
    t.start(source, dest, &spinner);
    // Every frame of the run shares its prefix, "<NumBytes>,".
    char prefix[PrefixMove] = {};
    const std::size_t record = static_cast<std::size_t>(NumBytes);
    Records frames;
    frames.stride = frames.length = record;
    frames.prefix = prefix;
    frames.prefix_size = put_prefix(prefix, record);

    // The header may be far longer than the block: it is dropped as it
    // streams by.
    std::uint64_t skip = HeaderSize > 0 ? static_cast<std::uint64_t>(HeaderSize) : 0;
    std::uint64_t count = 0, shown = 0;
    bool framed = true;
    while (framed && t.read_more(skip, record)) {
        const std::size_t dropped = skip < t.left() ? static_cast<std::size_t>(skip) : t.left();
        t.take(dropped);
        skip -= dropped;
        frames.first = t.next();
        frames.count = t.left() / record;
        framed = t.put_records(frames);
        t.take(frames.count * record);
        count += frames.count;
        // One step per record, the one being read included.
        const std::uint64_t steps = count + (t.left() > 0 ? 1 : 0);
        spinner.step(static_cast<std::size_t>(steps - shown));
        shown = steps;
        spinner.pace(monotonic_ms());
    }
    Reading how = t.reading();
    // The source ends inside the header or a record.
    if (framed && how == Reading::to_the_end && (skip > 0 || t.left() > 0))
        how = Reading::broken;
    const RunFacts facts = t.finish(how, &UnfEndMark, sizeof UnfEndMark);
    spinner.flush();
    return {facts, skip > 0, count, t.dest_whole_end()};
}

} // namespace recslice
