#include "record_copy.h"

#include <cstddef>
#include <cstring>

#include "platform/platform.h"
#include "spinner.h"
#include "transfer.h"

namespace recslice {
namespace {

// What every frame of a run shares: its "<NumBytes>," prefix and its sizes.
struct FrameShape {
    char prefix[8]; // "57000," at the longest, copied as 8 bytes
    std::size_t prefix_len;
    std::size_t record;
    std::size_t frame;
};

// Writes "<NumBytes>,", the record and CR LF at `at`. Short records are
// moved as one fixed block of Slack bytes, which compiles to a few plain
// moves instead of a call per record; the pack buffer and the read block
// both leave Slack bytes of room past their ends for it.
inline void put_frame(unsigned char *at, const FrameShape &shape, const unsigned char *record)
{
    std::memcpy(at, shape.prefix, sizeof shape.prefix);
    at += shape.prefix_len;
    if (shape.record <= Slack)
        std::memcpy(at, record, Slack);
    else
        std::memcpy(at, record, shape.record);
    std::memcpy(at + shape.record, UnfLineEnd, sizeof UnfLineEnd);
}

// Holds count whole records from `records` as frames.
Flow frame_records(Transfer &t, const FrameShape &shape, const unsigned char *records, std::size_t count)
{
    if (shape.frame <= PackedFrameLimit) {
        while (count > 0) {
            std::size_t run = PackSize / shape.frame;
            if (run > count)
                run = count;
            unsigned char *room = nullptr;
            const Flow made = pack_room(t, run * shape.frame, room);
            if (made != Flow::more)
                return made;
            for (std::size_t i = 0; i < run; ++i)
                put_frame(room + i * shape.frame, shape, records + i * shape.record);
            packed(t, run * shape.frame);
            whole(t, shape.frame, run);
            records += run * shape.record;
            count -= run;
        }
        return Flow::more;
    }
    // Larger records go out from where they were read.
    for (std::size_t i = 0; i < count; ++i, records += shape.record) {
        Flow held = hold(t, shape.prefix, shape.prefix_len);
        if (held == Flow::more)
            held = hold(t, records, shape.record);
        if (held == Flow::more)
            held = hold(t, UnfLineEnd, sizeof UnfLineEnd);
        if (held != Flow::more)
            return held;
        whole(t, shape.frame, 1);
    }
    return Flow::more;
}

} // namespace

CopyReport copy_records(std::FILE *source, std::FILE *dest, std::int32_t NumBytes, std::int32_t HeaderSize,
                        std::FILE *progress)
{
    spin_to(progress, is_console(progress) ? SpinMode::on_clock : SpinMode::every_step, monotonic_ms());
    Transfer t;
    transfer_start(t, source, dest);
    t.before_wait = spin_before_wait;

    FrameShape shape = {{}, 0, static_cast<std::size_t>(NumBytes), 0};
    shape.prefix_len = put_prefix(shape.prefix, shape.record);
    shape.frame = shape.prefix_len + shape.record + sizeof UnfLineEnd;

    // The header may be far longer than the block: it is dropped as it
    // streams by.
    std::uint64_t skip = HeaderSize > 0 ? static_cast<std::uint64_t>(HeaderSize) : 0;
    std::size_t keep = 0; // block[keep, fill): the record being read
    std::uint64_t count = 0, shown = 0;
    Flow flow = Flow::more;
    while (flow == Flow::more) {
        flow = read_more(t, keep, skip, shape.record);
        // The source ends inside the header or a record.
        if (flow == Flow::done && (skip > 0 || keep < t.fill))
            flow = Flow::broken;
        if (flow != Flow::more)
            break;
        if (skip > 0) {
            const std::size_t have = t.fill - keep;
            const std::size_t dropped = skip < have ? static_cast<std::size_t>(skip) : have;
            keep += dropped;
            skip -= dropped;
        }
        const std::size_t run = (t.fill - keep) / shape.record;
        flow = frame_records(t, shape, t.block + keep, run);
        keep += run * shape.record;
        count += run;
        // One step per record, the one being read included.
        const std::uint64_t steps = count + (keep < t.fill ? 1 : 0);
        spin_progress(static_cast<std::size_t>(steps - shown));
        shown = steps;
        spin_pace(monotonic_ms());
    }
    const bool in_header = skip > 0;

    flow = transfer_end(t, flow, &UnfEndMark, 1);
    spin_flush();
    switch (flow) {
    case Flow::done:
        return {CopyStatus::completed, count, 0};
    case Flow::write_failed:
        return {CopyStatus::write_failed, count, 0};
    case Flow::cut_failed:
        return {CopyStatus::cut_failed, count, t.whole_end};
    case Flow::interrupted:
        return {CopyStatus::interrupted, count, 0};
    case Flow::more:
    case Flow::broken:
    case Flow::read_failed:
        break;
    }
    return {in_header ? CopyStatus::header_short : CopyStatus::read_failed, count, 0};
}

} // namespace recslice
