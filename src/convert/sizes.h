#ifndef RECSLICE_SIZES_H
#define RECSLICE_SIZES_H

// The sizes the read-and-write core is made of, in one place: the first
// of each pair in the simulation's build, which shrinks them
// (ScaledDown, platform.h), the second in the tools. The assertions below
// hold for both.

#include <cstddef>

#include "platform/platform.h"
#include "unf.h"

namespace recslice {

// Records up to this long lie whole in the read block before any of their
// bytes goes out, so a record that then breaks, or a run interrupted
// part-way through one, leaves none of it even where the destination
// cannot be truncated. Only longer records, which unfcheck may meet, stream
// through the block. (Measured against 1 MiB: the same CPU time for
// recslice, 2 to 7 percent less for unfcheck; doc/performance.md.)
constexpr std::size_t WholeRecordBound = ScaledDown ? 16 : std::size_t{256} * 1024;
// Short records are copied into a buffer of this size instead of being
// written from where they were read.
constexpr std::size_t PackSize = ScaledDown ? 8 : std::size_t{256} * 1024;
// How many groups of whole records of one length the ledger holds at most.
constexpr std::size_t MaxRecordGroups = ScaledDown ? 2 : 256;
// recslice's frames up to this size are packed: below it a copy costs less
// than the three pieces of a gather write.
constexpr std::size_t PackedFrameLimit = ScaledDown ? 6 : 256;
// unfcheck's records up to this size are packed; longer ones are written
// from where they were read.
constexpr std::size_t PackedRecordLimit = ScaledDown ? 2 : 128;
// The spinner's queue of glyph and backspace pairs.
constexpr std::size_t SpinBufferSize = ScaledDown ? 8 : std::size_t{64} * 1024;

// The source is read into a block that holds the longest frame of a record
// of WholeRecordBound bytes: its prefix, the record and CR LF.
constexpr std::size_t BlockSize = frame_size(WholeRecordBound);

// Short frames are packed with moves of a fixed size that may run past the
// frame: a prefix is moved as PrefixMove bytes, a record of up to Slack
// bytes as Slack bytes. The read block and the pack buffer leave Slack
// bytes past their ends for them.
constexpr std::size_t PrefixMove = 8;
constexpr std::size_t Slack = 16;

static_assert(prefix_size(WholeRecordBound) <= PrefixMove,
              "the longest prefix of a record that lies whole fits its move");
static_assert(PrefixMove <= Slack, "a prefix's move runs over into the slack only");
static_assert(PackedFrameLimit <= PackSize && PackedRecordLimit <= PackSize, "a packed record fits the buffer");
static_assert(MaxRecordGroups >= 1 && MaxPieces >= 1, "the ledger and a write take something");
// The simulation's block (21 bytes) holds three short frames, more than a
// write takes pieces and the pack buffer bytes: every buffer fills.
static_assert(!ScaledDown || (BlockSize >= 3 * frame_size(1) && 3 > MaxPieces && 3 * frame_size(1) > PackSize),
              "a short run fills every buffer of the scaled-down core");

} // namespace recslice

#endif
