#ifndef RECSLICE_TRANSFER_H
#define RECSLICE_TRANSFER_H

// The read-and-write core that recslice and unfcheck share; the two differ
// only in what a whole record is. Its three parts are the source block
// (source_block.h), the output queue (output_queue.h) and the ledger of
// whole records (record_ledger.h); a transfer works them together. What is
// held points into the block, so it goes out before the block is filled
// again; before a read that would wait, all that is held goes out, so that
// a slow source's records reach the destination as they come; every
// interrupt is seen, one that comes while those are written included. After
// a failed write, or a run that fails after letting part of a record go,
// the destination is cut back to the last whole record it really holds,
// but never past what it held before the run wrote to it.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "output_queue.h"
#include "record_ledger.h"
#include "source_block.h"

namespace recslice {

// How a run ended.
enum class Ending {
    completed,    // every record written, the destination synced
    broken,       // the source ended, or broke the format, where it may not
    read_failed,  // the source could not be read
    write_failed, // the destination could not be written, synced or closed
    cut_failed,   // ... and holds part of a record it could not be cut back from
    interrupted,  // an interrupt came, or a write gave up because of them
    unopenable,   // the destination could not be emptied for the first write
};

// What the progress owes, shown before the source keeps the tool waiting:
// show(progress) returns how long the wait may last before it is to be
// asked again (Forever: no limit). show may be null: nothing to show.
struct BeforeWait {
    std::uint64_t (*show)(void *progress);
    void *progress;
};

class Transfer {
public:
    // Starts a run from source to dest, which may be null: the records are
    // then only read.
    void start(std::FILE *source, Destination *dest, BeforeWait before_wait = {nullptr, nullptr});

    // Reads more of the source, after the bytes not yet taken: true where
    // bytes came; false at the end of the source (ended()) or where the run
    // must stop (stopped(), for why). A read ends, where it can, skip bytes
    // and then a whole number of units past next(); unit 0: no unit.
    bool read_more(std::uint64_t skip, std::size_t unit);
    bool ended() const { return ended_; }
    // Why a step stopped the run: a read that failed, a write that failed
    // or gave up, an interrupt.
    Ending stopped() const { return stopped_; }

    // The bytes read and not yet taken (source_block.h).
    const unsigned char *next() const { return block_.next(); }
    std::size_t left() const { return block_.left(); }
    void take(std::size_t n) { block_.take(n); }
    std::uint64_t offset(std::size_t at) const { return block_.offset(at); }

    // Output (output_queue.h); a step that returns false stopped the run.
    bool writes() const { return output_.active(); }
    bool hold(const void *data, std::size_t size);
    unsigned char *pack_room(std::size_t size);
    void hold_packed(std::size_t size) { output_.hold_packed(size); }
    bool pack(const void *data, std::size_t size);
    // The last count times length bytes held are count whole records.
    bool mark_whole(std::uint64_t length, std::uint64_t count);

    // Ends the run as how says, its files still open. Where it completed,
    // the rest goes out, then trailer where no interrupt has come by then,
    // and the destination is synced; otherwise its whole records go out and
    // it is cut back past them. Returns how the run ended.
    Ending finish(Ending how, const void *trailer = nullptr, std::size_t size = 0);
    // cut_failed: where the destination's whole records end, counted from
    // the start of the file (past them it holds part of a record, or bytes
    // it held before the run that the run wrote part of a record over).
    std::uint64_t whole_end() const { return whole_end_; }

private:
    bool stop(Ending why);
    bool stop_for_fault();
    bool write_out(const void *trailer, std::size_t size);
    bool cut_back();

    SourceBlock block_;
    RecordLedger ledger_;
    OutputQueue output_;
    BeforeWait before_wait_ = {nullptr, nullptr};
    bool ended_ = false;
    Ending stopped_ = Ending::completed;
    std::uint64_t whole_end_ = 0;
};

// How a run ended once its destination is closed (closed: the close
// worked): an interrupt that came before the close ends it as the
// interrupt, and a close that failed is a failed write, but where a write
// had failed or an interrupt come first.
Ending after_close(Ending how, bool closed);

} // namespace recslice

#endif
