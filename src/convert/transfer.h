#ifndef RECSLICE_TRANSFER_H
#define RECSLICE_TRANSFER_H

// The read-and-write core that recslice and unfcheck share; the two differ
// only in what a whole record is.
//
// Reading: the source is read into one block, each read after the bytes
// already there and, where records repeat, in a size that ends on a record
// boundary, so that records lie whole in the block. Before a read that
// would wait, everything held is written; every interrupt is seen, one that
// comes while that is written included.
//
// Writing: output is held as pieces, most of them pointing at record bytes
// where they were read, and written with one gather write, so that the only
// copies of a record are the kernel's. Records so short that a piece each
// costs more than a copy are packed into one buffer instead. The core knows
// how far the destination holds whole records, and after any failed write,
// or a run that fails after letting part of a record go, cuts it back there.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "sizes.h"

namespace recslice {

// How far a run has come, or how it ended. Where a write failed, that is
// how the run ended, whatever else came.
enum class Flow {
    more,         // the caller goes on
    done,         // the source ended where the format lets it end
    broken,       // the source ended, or broke the format, where it may not
    read_failed,  // the source could not be read
    interrupted,  // an interrupt came, or a write gave up because of them
    write_failed, // the destination could not be written or closed
    cut_failed,   // ... and holds part of a record it could not be cut back from
};

// count whole records of length bytes each, one after another from start in
// the destination.
struct Run {
    std::uint64_t start;
    std::uint64_t length;
    std::uint64_t count;
};

struct Transfer {
    // The reading side: block[0, fill) holds data, which began at offset base
    // of the source.
    std::FILE *source;
    int in;
    bool waits;            // a read of the source may wait for its writer
    // Shows the progress so far before the source keeps the tool waiting;
    // may be null. It returns how long the wait may last before it is to
    // be called again (Forever where nothing more is owed).
    std::uint64_t (*before_wait)();
    unsigned char *block;
    std::size_t fill;
    std::uint64_t base;

    // The writing side, where there is a destination (dest not null). The
    // offsets count from the start of the run's output: past all that is
    // held, all that is written, the last whole record (held or written)
    // and the last whole record written.
    std::FILE *dest;
    int out;
    std::uint64_t start; // where the run's output begins in the file
    Piece pieces[MaxPieces];
    std::size_t count;
    std::size_t packed; // bytes of the pack buffer in use
    std::uint64_t held, written, whole, committed;
    Run runs[MaxRuns]; // the whole records held and not yet written
    std::size_t run_count;
    Written fault; // all, or how a write failed
    // cut_failed: where the destination's whole records end, counted from
    // the start of the file.
    std::uint64_t whole_end;
};

// Starts t over source and dest (dest may be null: nothing is written).
void transfer_start(Transfer &t, std::FILE *source, std::FILE *dest);

// Reads more of the source into the block. block[keep, fill) are bytes read
// but not yet taken: they stay, moved to the front of the block when there
// is no room after them (keep then says where they are). The read ends, if
// it can, skip bytes and then a whole number of units past keep: a unit is
// the size of what repeats, 0 where it is not known. more: the new bytes
// are at block[fill before, fill); done at the end of the source.
Flow read_more(Transfer &t, std::size_t &keep, std::uint64_t skip, std::size_t unit);

// Holds size bytes that stay where they are until they are written.
Flow hold(Transfer &t, const void *data, std::size_t size);
// Holds a copy of size bytes, at most PackSize.
Flow pack(Transfer &t, const void *data, std::size_t size);
// Room in the pack buffer for size bytes (at most PackSize), and Slack past
// them; packed() then holds them.
Flow pack_room(Transfer &t, std::size_t size, unsigned char *&room);
void packed(Transfer &t, std::size_t size);

// The last count times length bytes held are count whole records.
void whole(Transfer &t, std::uint64_t length, std::uint64_t count);

// Writes all that is held.
Flow write_held(Transfer &t);

// Ends the run that went as far as how says. Where it is done, the whole
// records go out, then trailer if no interrupt has come by then, and the
// destination is made durable. A run that is not done leaves the
// destination with its whole records and nothing after them, cut back
// where part of a record reached the file. Closes both files and returns
// how the run ended.
Flow transfer_end(Transfer &t, Flow how, const void *trailer = nullptr, std::size_t size = 0);

} // namespace recslice

#endif
