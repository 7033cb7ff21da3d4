#ifndef RECSLICE_SIZES_H
#define RECSLICE_SIZES_H

// The sizes the read-and-write core is made of, in one place. The
// simulation's build (tests/sim) defines RECSLICE_SCALED_DOWN and shrinks
// them, so that a few dozen bytes fill every buffer and walk every path a
// full one takes; the tools are built with the sizes below it.

#include <cstddef>

#include "unf.h"

namespace recslice {

#ifdef RECSLICE_SCALED_DOWN
// A block of 21 bytes holds three short frames, more than the gather write
// takes (platform.h) and than the pack buffer holds of records.
constexpr std::size_t WholeRecordBound = 16;
constexpr std::size_t PackSize = 8;
constexpr std::size_t MaxRecordGroups = 2;
constexpr std::size_t PackedFrameLimit = 6;
constexpr std::size_t PackedRecordLimit = 2;
constexpr std::size_t SpinBufferSize = 8;
#else
// Records up to this long lie whole in the read block before any of their
// bytes goes out, so a record that then breaks, or a run interrupted
// part-way through one, leaves none of it even where the destination
// cannot be cut back. Only longer records, which unfcheck may meet, stream
// through the block. (Measured against 1 MiB: the same CPU time for
// recslice, 2 to 7 percent less for unfcheck; doc/performance.md.)
constexpr std::size_t WholeRecordBound = std::size_t{256} * 1024;
// Short records are copied into a buffer of this size instead of being
// written from where they were read.
constexpr std::size_t PackSize = std::size_t{256} * 1024;
// How many groups of whole records of one length the ledger holds at most.
constexpr std::size_t MaxRecordGroups = 256;
// recslice's frames up to this size are packed: below it a copy costs less
// than the three pieces of a gather write.
constexpr std::size_t PackedFrameLimit = 256;
// unfcheck's records up to this size are packed; longer ones are written
// from where they were read.
constexpr std::size_t PackedRecordLimit = 128;
// The spinner's queue of glyph and backspace pairs.
constexpr std::size_t SpinBufferSize = std::size_t{64} * 1024;
static_assert(MaxRecordSize <= WholeRecordBound, "recslice's records always lie whole in the read block");
#endif

// The source is read into a block that holds the longest frame of a record
// of WholeRecordBound bytes: its prefix, the record and CR LF.
constexpr std::size_t BlockSize = prefix_size(WholeRecordBound) + WholeRecordBound + sizeof UnfLineEnd;
// The read block and the pack buffer leave this many bytes past their ends
// for moves of a fixed size that may run over: a frame's prefix (at most 8
// bytes where it is copied whole) and a short record (at most Slack).
constexpr std::size_t Slack = 16;
static_assert(PackedFrameLimit <= PackSize && PackedRecordLimit <= PackSize, "a packed record fits the buffer");

} // namespace recslice

#endif
