#include "transfer.h"

#include <cstring>

#include "platform/platform.h"

namespace recslice {

void Transfer::start(std::FILE *source, Destination *dest, Progress *progress)
{
    block_.start(source);
    ledger_.start();
    output_.start(dest, ledger_, patience_);
    progress_ = progress;
    reading_ = Reading::to_the_end;
    dest_whole_end_ = 0;
}

bool Transfer::stop(Reading why)
{
    reading_ = why;
    return false;
}

bool Transfer::stop_for_fault()
{
    return stop(Reading::stopped_by_write);
}

bool Transfer::read_more(std::uint64_t skip, std::size_t unit)
{
    // A write that failed where one was let go (the ledger's or the queue's
    // own) ends the run before the source is read again.
    if (output_.fault() != Io::done)
        return stop_for_fault();
    if (interrupted())
        return stop(Reading::interrupted);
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
    IoResult got = {Io::timed_out, 0};
    while (got.how == Io::timed_out) {
        // The progress may owe a step that it shows while the tool waits.
        std::uint64_t wait_ms = 0;
        if (wait)
            wait_ms = progress_ ? progress_->before_wait() : Forever;
        // One that came while what was held went out ends the run here.
        if (interrupted())
            return stop(Reading::interrupted);
        got = block_.read(room, wait_ms);
    }
    if (got.how == Io::done)
        return true;
    if (came_of_interrupt(got.how))
        return stop(Reading::interrupted);
    return stop(got.how == Io::end ? Reading::to_the_end : Reading::failed);
}

bool Transfer::put_records(const Records &records)
{
    if (!output_.active() || records.count == 0)
        return true;
    // Short records cost less copied than written from where they were
    // read, as three pieces a frame or one a bare record.
    const bool pack = records.prefix ? records.prefix_size + records.length + sizeof UnfLineEnd <= PackedFrameLimit
                                     : records.length <= PackedRecordLimit;
    return pack ? pack_records(records) : hold_records(records);
}

// Copies the records into the pack buffer, as many at a time as it holds.
// A frame's prefix is moved as PrefixMove bytes and a record of up to
// Slack bytes as Slack bytes: fixed moves compile to a few plain stores
// instead of a call per record, and the slack past both buffers takes
// what runs over.
bool Transfer::pack_records(const Records &records)
{
    const std::size_t length = records.length;
    const std::size_t frame = records.prefix ? records.prefix_size + length + sizeof UnfLineEnd : length;
    const std::size_t fit = frame == 0 ? records.count : PackSize / frame;
    const unsigned char *record = records.first;
    for (std::size_t left = records.count; left > 0;) {
        const std::size_t batch = fit < left ? fit : left;
        unsigned char *at = output_.pack_room(batch * frame);
        if (!at)
            return stop_for_fault();
        for (std::size_t i = 0; i < batch; ++i, record += records.stride) {
            if (records.prefix) {
                std::memcpy(at, records.prefix, PrefixMove);
                at += records.prefix_size;
            }
            if (length <= Slack)
                std::memcpy(at, record, Slack);
            else
                std::memcpy(at, record, length);
            at += length;
            if (records.prefix) {
                std::memcpy(at, UnfLineEnd, sizeof UnfLineEnd);
                at += sizeof UnfLineEnd;
            }
        }
        output_.hold_packed(batch * frame);
        if (!enter_whole(frame, batch))
            return false;
        left -= batch;
    }
    return true;
}

// Holds each record as pieces written from where they lie.
bool Transfer::hold_records(const Records &records)
{
    const std::size_t frame =
        records.prefix ? records.prefix_size + records.length + sizeof UnfLineEnd : records.length;
    const unsigned char *record = records.first;
    for (std::size_t i = 0; i < records.count; ++i, record += records.stride) {
        if (records.prefix && !output_.hold(records.prefix, records.prefix_size))
            return stop_for_fault();
        if (!output_.hold(record, records.length))
            return stop_for_fault();
        if (records.prefix && !output_.hold(UnfLineEnd, sizeof UnfLineEnd))
            return stop_for_fault();
        if (!enter_whole(frame, 1))
            return false;
    }
    return true;
}

bool Transfer::put_part(const void *data, std::size_t size)
{
    if (!output_.hold(data, size))
        return stop_for_fault();
    return true;
}

bool Transfer::end_streamed_record(std::uint64_t length)
{
    return !output_.active() || enter_whole(length, 1);
}

// The last count times length bytes held are count whole records.
bool Transfer::enter_whole(std::uint64_t length, std::uint64_t count)
{
    // No room for another group of records: what is held goes out, and
    // the ledger starts again after it.
    if (!ledger_.has_room(length) && !output_.write_held())
        return stop_for_fault();
    ledger_.enter(length, count);
    return true;
}

// The rest of a run read to its end: what is held, then the trailer where
// no interrupt has come by then (one that comes while the trailer goes out
// ends the run all the same: the truncation then takes the trailer away),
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
// dest_whole_end_ then says where its whole records end.
bool Transfer::cut_back()
{
    if (!output_.touched() || output_.not_emptied())
        return true;
    std::uint64_t size = 0;
    const FileSize sized = file_size(output_.stream(), size);
    if (sized == FileSize::not_regular)
        return true;
    const std::uint64_t start = output_.start_offset();
    // Where the whole records end: by the file's size where it can be
    // read and all past the start is the run's, else no further than what
    // is known to be written.
    const bool known =
        sized == FileSize::regular && size >= start && output_.size_before_known() && output_.size_before() <= start;
    dest_whole_end_ = start + ledger_.entered_end_within(known ? size - start : output_.written());
    const bool wrote_past = start + output_.attempted() > dest_whole_end_;
    if (!output_.size_before_known())
        return !wrote_past;
    const std::uint64_t keep = output_.size_before() > dest_whole_end_ ? output_.size_before() : dest_whole_end_;
    const bool cut = (known && size <= keep) || truncate_file(output_.stream(), keep);
    return cut && !(keep > dest_whole_end_ && wrote_past);
}

RunFacts Transfer::finish(Reading how, const void *trailer, std::size_t size)
{
    RunFacts facts;
    facts.reading = how;
    bool complete = how == Reading::to_the_end;
    if (complete)
        complete = write_out(trailer, size);
    else if (output_.active() && output_.fault() == Io::done)
        (void)output_.write_through(ledger_.entered_end());
    // Only a run that completed before any interrupt came keeps all it
    // wrote; any other keeps its whole records.
    const bool whole = !output_.active() || (complete && !interrupted()) || cut_back();
    facts.cut = whole ? Io::done : failure(Io::failed);
    facts.write = output_.fault();
    facts.not_emptied = output_.active() && output_.not_emptied();
    return facts;
}

} // namespace recslice
