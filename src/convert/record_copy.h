#ifndef RECSLICE_RECORD_COPY_H
#define RECSLICE_RECORD_COPY_H

#include <cstdint>
#include <cstdio>

#include "unf.h"

namespace recslice {

enum class CopyStatus {
    completed,    // every record written, 0x1A ended the file
    header_short, // the source ended, or failed, inside the header
    read_failed,  // the source ended inside a record, or failed
    write_failed, // the destination could not be written or closed
    cut_failed,   // ... and could not be cut back from part of a record
    interrupted,  // an interrupt stopped it at a record boundary
};

struct CopyReport {
    CopyStatus status;
    std::uint64_t records;   // written whole to the destination
    std::uint64_t whole_end; // cut_failed: where the destination's whole frames end
};

// Skips HeaderSize bytes of source, then writes each NumBytes-byte record
// to dest as "<NumBytes>,<bytes>\r\n" and ends dest with 0x1A, turning the
// spinner on progress (stderr in the tool) one step per record. Closes both
// files whatever happens; on failure dest keeps the whole records before it
// and nothing more. Whole records read from a source that may wait are
// written before each wait, and an interrupt stops the copy after the block
// in hand. NumBytes must lie in 1..MaxRecordSize, and dest must be empty.
CopyReport copy_records(std::FILE *source, std::FILE *dest, std::int32_t NumBytes, std::int32_t HeaderSize,
                        std::FILE *progress = stderr);

} // namespace recslice

#endif
