#include "transfer.h"

#include <cstring>

namespace recslice {
namespace {

unsigned char source_block[BlockSize + Slack];
unsigned char pack_buffer[PackSize + Slack];

Flow fault_flow(const Transfer &t)
{
    return t.fault == Written::gave_up ? Flow::interrupted : Flow::write_failed;
}

// Writes what is held up to the destination offset limit, and lets the
// rest go.
Flow write_until(Transfer &t, std::uint64_t limit)
{
    if (t.fault != Written::all)
        return fault_flow(t);
    std::size_t n = 0;
    for (std::uint64_t at = t.written; n < t.count && at < limit; ++n) {
        if (t.pieces[n].size > limit - at)
            t.pieces[n].size = static_cast<std::size_t>(limit - at);
        at += t.pieces[n].size;
    }
    t.fault = write_pieces(t.out, t.pieces, n);
    t.count = 0;
    t.packed = 0;
    t.held = limit;
    if (t.fault != Written::all)
        return fault_flow(t);
    t.written = limit;
    t.committed = t.whole;
    t.run_count = 0;
    return Flow::more;
}

// The destination offset past the last whole record that ends at or
// before size: no further than committed, where nothing after it is known.
std::uint64_t last_whole_at(const Transfer &t, std::uint64_t size)
{
    std::uint64_t end = t.committed;
    for (std::size_t i = 0; i < t.run_count; ++i) {
        const Run &run = t.runs[i];
        if (size < run.start)
            break;
        const std::uint64_t fit = run.length == 0 ? run.count : (size - run.start) / run.length;
        if (fit < run.count)
            return run.start + fit * run.length;
        end = run.start + run.count * run.length;
    }
    return end;
}

// A file may hold part of a record a write put there before it failed, or
// one that was let go before it broke: it keeps only its whole records.
// False where it holds part of one and the file system refuses the cut;
// whole_end then says where its whole records end.
bool cut_back(Transfer &t)
{
    std::uint64_t size = 0;
    if (!regular_file_size(t.out, size) || size < t.start)
        return true;
    t.whole_end = t.start + last_whole_at(t, size - t.start);
    return size <= t.whole_end || truncate_file(t.out, t.whole_end);
}

// The room for the next read after fill: up to skip bytes and whole units
// past keep where that leaves any, else up to the end of the block.
std::size_t room_for(const Transfer &t, std::size_t keep, std::uint64_t skip, std::size_t unit)
{
    std::size_t end = BlockSize;
    if (unit != 0 && skip < BlockSize - keep) {
        const std::size_t first = keep + static_cast<std::size_t>(skip);
        end = first + (BlockSize - first) / unit * unit;
        if (end <= t.fill && keep == 0)
            end = BlockSize;
    }
    return end > t.fill ? end - t.fill : 0;
}

} // namespace

void transfer_start(Transfer &t, std::FILE *source, std::FILE *dest)
{
    t.source = source;
    t.in = descriptor(source);
    t.waits = may_wait(t.in);
    t.before_wait = nullptr;
    t.block = source_block;
    t.fill = 0;
    t.base = 0;
    t.dest = dest;
    t.out = dest ? descriptor(dest) : -1;
    t.start = dest ? write_offset(t.out) : 0;
    t.count = 0;
    t.packed = 0;
    t.held = t.written = t.whole = t.committed = 0;
    t.run_count = 0;
    t.fault = Written::all;
    t.whole_end = 0;
}

Flow read_more(Transfer &t, std::size_t &keep, std::uint64_t skip, std::size_t unit)
{
    // A write that failed, where whole() let one go out, ends the run
    // before the source is read again.
    if (t.fault != Written::all)
        return fault_flow(t);
    if (interrupted())
        return Flow::interrupted;
    std::size_t room = room_for(t, keep, skip, unit);
    if (room == 0) {
        // What is held points into the block: it goes out before the block
        // is filled again.
        const Flow wrote = write_held(t);
        if (wrote != Flow::more)
            return wrote;
        const std::size_t kept = t.fill - keep;
        std::memmove(t.block, t.block + keep, kept);
        t.base += keep;
        t.fill = kept;
        keep = 0;
        room = room_for(t, keep, skip, unit);
    }
    // Before the source keeps the tool waiting, what it has read goes out:
    // a slow pipe's records reach the file as they arrive.
    const bool wait = t.waits && !data_ready(t.in);
    if (wait) {
        const Flow wrote = write_held(t);
        if (wrote != Flow::more)
            return wrote;
    }
    std::int64_t got = ReadTimedOut;
    while (got == ReadTimedOut) {
        // The progress may owe a step it is to show while the tool waits.
        const std::uint64_t wait_ms = wait && t.before_wait ? t.before_wait() : Forever;
        // One that came while what was held went out ends the run here.
        if (interrupted())
            return Flow::interrupted;
        got = read_some(t.in, t.block + t.fill, room, wait, wait_ms);
    }
    if (got > 0) {
        t.fill += static_cast<std::size_t>(got);
        return Flow::more;
    }
    if (got == ReadInterrupted || interrupted())
        return Flow::interrupted;
    return got == 0 ? Flow::done : Flow::read_failed;
}

Flow hold(Transfer &t, const void *data, std::size_t size)
{
    if (!t.dest || size == 0)
        return Flow::more;
    if (t.count == MaxPieces) {
        const Flow wrote = write_held(t);
        if (wrote != Flow::more)
            return wrote;
    }
    t.pieces[t.count++] = {data, size};
    t.held += size;
    return Flow::more;
}

Flow pack_room(Transfer &t, std::size_t size, unsigned char *&room)
{
    if (t.dest && (t.packed + size > PackSize || t.count == MaxPieces)) {
        const Flow wrote = write_held(t);
        if (wrote != Flow::more)
            return wrote;
    }
    room = pack_buffer + t.packed;
    return Flow::more;
}

void packed(Transfer &t, std::size_t size)
{
    if (!t.dest || size == 0)
        return;
    unsigned char *const at = pack_buffer + t.packed;
    Piece *const last = t.count ? &t.pieces[t.count - 1] : nullptr;
    if (last && static_cast<const unsigned char *>(last->data) + last->size == at)
        last->size += size;
    else
        t.pieces[t.count++] = {at, size};
    t.packed += size;
    t.held += size;
}

Flow pack(Transfer &t, const void *data, std::size_t size)
{
    // Without a destination there is nothing to copy the bytes for.
    if (!t.dest)
        return Flow::more;
    unsigned char *room = nullptr;
    const Flow made = pack_room(t, size, room);
    if (made != Flow::more)
        return made;
    std::memcpy(room, data, size);
    packed(t, size);
    return Flow::more;
}

void whole(Transfer &t, std::uint64_t length, std::uint64_t count)
{
    if (!t.dest || count == 0)
        return;
    Run *last = t.run_count ? &t.runs[t.run_count - 1] : nullptr;
    if (!last || last->length != length) {
        // Out of room for another run: what is held goes out, and the runs
        // start again after it. Where that write fails, these records are
        // not whole in the file, and the caller's next step sees the fault.
        if (t.run_count == MaxRuns && write_held(t) != Flow::more)
            return;
        last = &t.runs[t.run_count++];
        *last = {t.whole, length, 0};
    }
    last->count += count;
    t.whole += length * count;
}

Flow write_held(Transfer &t)
{
    if (!t.dest || (t.count == 0 && t.fault == Written::all))
        return t.fault == Written::all ? Flow::more : fault_flow(t);
    return write_until(t, t.held);
}

Flow transfer_end(Transfer &t, Flow how, const void *trailer, std::size_t size)
{
    if (how == Flow::done) {
        Flow wrote = write_held(t);
        // An interrupt that came while the records went out ends the run
        // before its trailer, and one that came while the trailer went out
        // ends it all the same: the cut back then takes the trailer away.
        if (wrote == Flow::more && size != 0 && !interrupted()) {
            wrote = hold(t, trailer, size);
            if (wrote == Flow::more)
                wrote = write_held(t);
        }
        // A run is done only once what it wrote is on the disk.
        if (wrote == Flow::more && t.dest && !sync_destination(t.dest)) {
            t.fault = interrupted() ? Written::gave_up : Written::failed;
            wrote = fault_flow(t);
        }
        if (wrote != Flow::more)
            how = wrote;
    } else if (t.dest && t.fault == Written::all) {
        (void)write_until(t, t.whole);
    }
    // An interrupt that came before the destination is closed ends the run
    // as the interrupt, whatever the source did; only a write that failed
    // before it came is how the run ended instead.
    if (interrupted() && t.fault != Written::failed)
        how = Flow::interrupted;
    const bool cut = !t.dest || how == Flow::done || cut_back(t);

    (void)std::fclose(t.source);
    const bool closed = !t.dest || close_destination(t.dest);
    // A failed write is how the run ended, whatever the source did; one
    // that failed once an interrupt had come is the interrupt's doing.
    if (t.fault == Written::failed)
        return cut ? Flow::write_failed : Flow::cut_failed;
    if (t.fault == Written::gave_up || how == Flow::interrupted)
        return Flow::interrupted;
    // The cut back and the close come last: an interrupt that came before
    // either failed is what ended the run.
    if ((!cut || !closed) && interrupted())
        return Flow::interrupted;
    if (!cut)
        return Flow::cut_failed;
    return closed ? how : Flow::write_failed;
}

} // namespace recslice
