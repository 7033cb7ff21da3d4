#ifndef RECSLICE_RECORD_COPY_H
#define RECSLICE_RECORD_COPY_H

#include <cstdint>
#include <cstdio>

#include "sizes.h"
#include "spinner.h"
#include "transfer.h"
#include "unf.h"

namespace recslice {

// The longest record recslice writes, which its command line enforces.
constexpr std::int32_t MaxRecordSize = 57000;
// The longest copy_records takes: recslice's longest, or in the
// scaled-down build the core's bound (the simulation asks for none
// longer).
constexpr std::size_t LongestRecsliceRecord = ScaledDown ? WholeRecordBound : MaxRecordSize;
static_assert(LongestRecsliceRecord <= WholeRecordBound, "recslice's records always lie whole in the read block");

struct CopyReport {
    RunFacts facts;               // all but the close: how_it_ended weighs them
    bool in_header;               // the reading stopped inside the header
    std::uint64_t records;        // handed to the destination whole: all written where the run completed
    std::uint64_t dest_whole_end; // cut_failed: where the destination's whole frames end
};

// Skips HeaderSize bytes of source, then writes each NumBytes-byte record
// to dest as a UNF frame (unf.h) and ends dest with the end mark, turning
// spinner one step per record, through the transfer t. dest is emptied,
// where the run opened it, as its first byte goes; on failure it keeps the whole
// records before it and nothing more (transfer.h), and a run that fails
// before its first byte leaves it as it was. Whole records read from a
// source that may wait are written before each wait, and an interrupt
// stops the copy after the block in hand. NumBytes must lie in 1 to
// LongestRecsliceRecord. The files stay open: the caller opened them, and
// closes them.
CopyReport copy_records(Transfer &t, std::FILE *source, Destination *dest, std::int32_t NumBytes,
                        std::int32_t HeaderSize, Spinner &spinner);

} // namespace recslice

#endif
