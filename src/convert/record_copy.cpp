#include "record_copy.h"

#include <cstddef>
#include <cstring>

#include "platform/platform.h"
#include "spinner.h"

namespace recslice {
namespace {

// What every frame of a run shares: its "<NumBytes>," prefix and its sizes.
struct FrameShape {
    // Copied whole, as one move of 8 bytes, however long the prefix.
    char prefix[8];
    std::size_t prefix_size;
    std::size_t record;
    std::size_t frame;
};
static_assert(prefix_size(MaxRecordSize) <= sizeof FrameShape::prefix, "the longest prefix fits its move");
// put_frame's moves run over a frame's end by up to the prefix's room
// less the shortest frame's own size, and by up to Slack less a short
// record's: the block and the pack buffer leave Slack bytes for them.
static_assert(sizeof FrameShape::prefix <= Slack, "the prefix's move runs over into the slack only");

FrameShape shape_of(std::int32_t NumBytes)
{
    FrameShape shape = {{}, 0, static_cast<std::size_t>(NumBytes), 0};
    shape.prefix_size = put_prefix(shape.prefix, shape.record);
    shape.frame = shape.prefix_size + shape.record + sizeof UnfLineEnd;
    return shape;
}

// Writes "<NumBytes>,", the record and CR LF at `at`. Short records are
// moved as one fixed block of Slack bytes, which compiles to a few plain
// moves instead of a call per record.
inline void put_frame(unsigned char *at, const FrameShape &shape, const unsigned char *record)
{
    std::memcpy(at, shape.prefix, sizeof shape.prefix);
    at += shape.prefix_size;
    if (shape.record <= Slack)
        std::memcpy(at, record, Slack);
    else
        std::memcpy(at, record, shape.record);
    std::memcpy(at + shape.record, UnfLineEnd, sizeof UnfLineEnd);
}

// Packs count whole records from `records` as frames; false where a write
// that made room failed.
bool pack_frames(Transfer &t, const FrameShape &shape, const unsigned char *records, std::size_t count)
{
    while (count > 0) {
        const std::size_t batch = PackSize / shape.frame < count ? PackSize / shape.frame : count;
        unsigned char *const room = t.pack_room(batch * shape.frame);
        if (!room)
            return false;
        for (std::size_t i = 0; i < batch; ++i)
            put_frame(room + i * shape.frame, shape, records + i * shape.record);
        t.hold_packed(batch * shape.frame);
        if (!t.mark_whole(shape.frame, batch))
            return false;
        records += batch * shape.record;
        count -= batch;
    }
    return true;
}

// Holds count whole records from `records` as frames, each record written
// from where it was read; false where a write that made room failed.
bool hold_frames(Transfer &t, const FrameShape &shape, const unsigned char *records, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, records += shape.record) {
        if (!t.hold(shape.prefix, shape.prefix_size) || !t.hold(records, shape.record) ||
            !t.hold(UnfLineEnd, sizeof UnfLineEnd) || !t.mark_whole(shape.frame, 1))
            return false;
    }
    return true;
}

// Frames up to PackedFrameLimit bytes cost less copied than as three
// pieces of a gather write.
bool frame_records(Transfer &t, const FrameShape &shape, const unsigned char *records, std::size_t count)
{
    return shape.frame <= PackedFrameLimit ? pack_frames(t, shape, records, count)
                                           : hold_frames(t, shape, records, count);
}

} // namespace

CopyReport copy_records(std::FILE *source, Destination *dest, std::int32_t NumBytes, std::int32_t HeaderSize,
                        std::FILE *progress)
{
    spin_to(progress, is_console(progress) ? SpinMode::on_clock : SpinMode::every_step, monotonic_ms());
    // One transfer at a time, in static storage: its block and buffer are
    // far larger than a stack should hold.
    static Transfer t;
    t.start(source, dest, {[](void *) { return spin_before_wait(); }, nullptr});
    const FrameShape shape = shape_of(NumBytes);

    // The header may be far longer than the block: it is dropped as it
    // streams by.
    std::uint64_t skip = HeaderSize > 0 ? static_cast<std::uint64_t>(HeaderSize) : 0;
    std::uint64_t count = 0, shown = 0;
    bool framed = true;
    while (framed && t.read_more(skip, shape.record)) {
        const std::size_t dropped = skip < t.left() ? static_cast<std::size_t>(skip) : t.left();
        t.take(dropped);
        skip -= dropped;
        const std::size_t records = t.left() / shape.record;
        framed = frame_records(t, shape, t.next(), records);
        t.take(records * shape.record);
        count += records;
        // One step per record, the one being read included.
        const std::uint64_t steps = count + (t.left() > 0 ? 1 : 0);
        spin_progress(static_cast<std::size_t>(steps - shown));
        shown = steps;
        spin_pace(monotonic_ms());
    }
    Ending how = Ending::completed;
    if (!framed || !t.ended())
        how = t.stopped();
    else if (skip > 0 || t.left() > 0) // the source ends inside the header or a record
        how = Ending::broken;
    const Ending ending = t.finish(how, &UnfEndMark, 1);
    spin_flush();
    return {ending, skip > 0, count, t.whole_end()};
}

} // namespace recslice
