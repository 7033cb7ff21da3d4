#include "transfer.h"

#include "platform/platform.h"

namespace recslice {

void Transfer::start(std::FILE *source, Destination *dest, BeforeWait before_wait)
{
    block_.start(source);
    ledger_.start();
    output_.start(dest, ledger_);
    before_wait_ = before_wait;
    ended_ = false;
    stopped_ = Ending::completed;
    whole_end_ = 0;
}

bool Transfer::stop(Ending why)
{
    stopped_ = why;
    return false;
}

bool Transfer::stop_for_fault()
{
    return stop(output_.fault() == Written::gave_up ? Ending::interrupted : Ending::write_failed);
}

bool Transfer::read_more(std::uint64_t skip, std::size_t unit)
{
    // A write that failed where one was let go (the ledger's or the queue's
    // own) ends the run before the source is read again.
    if (output_.fault() != Written::all)
        return stop_for_fault();
    if (interrupted())
        return stop(Ending::interrupted);
    std::size_t room = block_.room(skip, unit);
    if (room == 0) {
        // What is held points into the block: it goes out before the block
        // is filled again.
        if (!output_.write_held())
            return stop_for_fault();
        block_.compact();
        room = block_.room(skip, unit);
    }
    // Before the source keeps the tool waiting, what it has read goes out:
    // a slow pipe's records reach the file as they arrive.
    const bool wait = block_.would_wait();
    if (wait && !output_.write_held())
        return stop_for_fault();
    std::int64_t got = ReadTimedOut;
    while (got == ReadTimedOut) {
        // The progress may owe a step that it shows while the tool waits.
        const std::uint64_t wait_ms = wait && before_wait_.show ? before_wait_.show(before_wait_.progress) : Forever;
        // One that came while what was held went out ends the run here.
        if (interrupted())
            return stop(Ending::interrupted);
        got = block_.read(room, wait, wait_ms);
    }
    if (got > 0)
        return true;
    if (got == ReadInterrupted || interrupted())
        return stop(Ending::interrupted);
    if (got == 0) {
        ended_ = true;
        return false;
    }
    return stop(Ending::read_failed);
}

bool Transfer::hold(const void *data, std::size_t size)
{
    return output_.hold(data, size) || stop_for_fault();
}

unsigned char *Transfer::pack_room(std::size_t size)
{
    unsigned char *const room = output_.pack_room(size);
    if (!room)
        (void)stop_for_fault();
    return room;
}

bool Transfer::pack(const void *data, std::size_t size)
{
    return output_.pack(data, size) || stop_for_fault();
}

bool Transfer::mark_whole(std::uint64_t length, std::uint64_t count)
{
    if (!output_.active() || count == 0)
        return true;
    // No room for another group of records: what is held goes out, and
    // the ledger starts again after it.
    if (!ledger_.has_room(length) && !output_.write_held())
        return stop_for_fault();
    ledger_.enter(length, count);
    return true;
}

// The rest of a completed run: what is held, then the trailer where no
// interrupt has come by then (one that comes while the trailer goes out
// ends the run all the same: the cut back then takes the trailer away),
// then the sync; false where a write or the sync failed.
bool Transfer::write_out(const void *trailer, std::size_t size)
{
    if (!output_.write_held())
        return false;
    if (size != 0 && !interrupted() && !(output_.hold(trailer, size) && output_.write_held()))
        return false;
    // A run is done only once what it wrote is on the disk.
    return !output_.active() || output_.sync();
}

// A file may hold part of a record a write put there before it failed, or
// one that was let go before it broke: it keeps only its whole records.
// Bytes the file held before the run wrote to it are never cut, so where
// the run's last whole record ends before them, what the run wrote past it
// stays. False where the file holds part of a record after the cut (or
// may: where its size cannot be read, the cut is made all the same);
// whole_end_ then says where its whole records end.
bool Transfer::cut_back()
{
    if (!output_.began() || output_.unopenable())
        return true;
    std::uint64_t size = 0;
    const FileSize sized = file_size(output_.dest(), size);
    if (sized == FileSize::not_regular)
        return true;
    const std::uint64_t start = output_.start_offset();
    // Where the whole records end: by the file's size where it can be
    // read and all past the start is the run's, else no further than what
    // is known to be written.
    const bool known = sized == FileSize::regular && size >= start && output_.floor_known() && output_.floor() <= start;
    whole_end_ = start + ledger_.whole_end_within(known ? size - start : output_.written());
    const bool wrote_past = start + output_.attempted() > whole_end_;
    if (!output_.floor_known())
        return !wrote_past;
    const std::uint64_t keep = output_.floor() > whole_end_ ? output_.floor() : whole_end_;
    const bool cut = (known && size <= keep) || truncate_file(output_.dest(), keep);
    return cut && !(keep > whole_end_ && wrote_past);
}

Ending Transfer::finish(Ending how, const void *trailer, std::size_t size)
{
    if (how == Ending::completed) {
        if (!write_out(trailer, size))
            how = output_.fault() == Written::gave_up ? Ending::interrupted : Ending::write_failed;
    } else if (output_.active() && output_.fault() == Written::all) {
        (void)output_.write_through(ledger_.whole_end());
    }
    // A destination that could not be emptied holds what it held: nothing
    // of this run's was written.
    if (output_.active() && output_.unopenable())
        return output_.fault() == Written::gave_up ? Ending::interrupted : Ending::unopenable;
    // An interrupt that came before the destination is closed ends the run
    // as the interrupt, whatever the source did; only a write that failed
    // before it came is how the run ended instead.
    if (interrupted() && output_.fault() != Written::failed)
        how = Ending::interrupted;
    const bool cut = !output_.active() || how == Ending::completed || cut_back();
    // A failed write is how the run ended, whatever the source did; one
    // that failed once an interrupt had come is the interrupt's doing.
    if (output_.fault() == Written::failed)
        return cut ? Ending::write_failed : Ending::cut_failed;
    if (output_.fault() == Written::gave_up || how == Ending::interrupted)
        return Ending::interrupted;
    // An interrupt that came before the cut back failed is what ended it.
    if (!cut)
        return interrupted() ? Ending::interrupted : Ending::cut_failed;
    return how;
}

Ending after_close(Ending how, bool closed)
{
    if (how == Ending::write_failed || how == Ending::cut_failed || how == Ending::interrupted ||
        how == Ending::unopenable)
        return how;
    // An interrupt that came before the destination was closed ends the
    // run as the interrupt, whatever the source did, and whether or not
    // the close then failed.
    if (interrupted())
        return Ending::interrupted;
    return closed ? how : Ending::write_failed;
}

} // namespace recslice
