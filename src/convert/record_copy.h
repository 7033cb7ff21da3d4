#ifndef RECSLICE_RECORD_COPY_H
#define RECSLICE_RECORD_COPY_H

#include <cstdint>
#include <cstdio>

#include "transfer.h"
#include "unf.h"

namespace recslice {

struct CopyReport {
    Ending ending;
    bool in_header;          // broken or read_failed: while the header was read
    std::uint64_t records;   // written whole to the destination
    std::uint64_t whole_end; // cut_failed: where the destination's whole frames end
};

// Skips HeaderSize bytes of source, then writes each NumBytes-byte record
// to dest as "<NumBytes>,<bytes>\r\n" and ends dest with 0x1A, turning the
// spinner on progress (stderr in the tool) one step per record. dest is
// emptied, where the run opened it, as its first byte goes; on failure it
// keeps the whole records before it and nothing more (transfer.h), and a
// run that fails before its first byte leaves it as it was. Whole records
// read from a source that may wait are written before each wait, and an
// interrupt stops the copy after the block in hand. NumBytes must lie in
// 1..MaxRecordSize. The files stay open: the caller opened them, and
// closes them.
CopyReport copy_records(std::FILE *source, Destination *dest, std::int32_t NumBytes, std::int32_t HeaderSize,
                        std::FILE *progress = stderr);

} // namespace recslice

#endif
