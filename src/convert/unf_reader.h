#ifndef RECSLICE_UNF_READER_H
#define RECSLICE_UNF_READER_H

#include <cstdint>
#include <cstdio>

#include "progress.h"
#include "transfer.h"
#include "unf.h"

namespace recslice {

// What was expected where a malformed file breaks.
enum class Expected {
    length_or_end_mark, // a frame starts here, or the end mark
    digit_or_comma,     // inside a length
    comma_not_zero,     // after a length 0: a length has no leading zero
    length_too_long,    // the length has grown past MaxUnfLength
    record_bytes,       // the file ends inside a record
    cr_lf,              // a record's bytes are followed by CR LF
    lf,                 // ... and its CR by LF
    end_of_file,        // nothing follows the end mark
};

struct UnfReport {
    RunFacts facts;        // all but the close: how_it_ended weighs them
    std::uint64_t offset;  // broken: the 0-based offset of the break
    Expected expected;     // broken: what should have been there
    std::uint64_t missing; // broken at record_bytes: how many bytes are missing
    // broken: the offset just past the last whole record's CR LF, where the
    // file could be cut to keep its whole records (0 where there is none)
    std::uint64_t source_whole_end;
    std::uint64_t records;  // the whole records read
    std::uint64_t shortest; // their shortest and longest lengths, where records > 0
    std::uint64_t longest;
    std::uint64_t dest_whole_end; // cut_failed: where dest's whole records end
};

// Reads unf once, front to back, through the transfer t, and checks that
// it is a whole UNF file. With dest (which may be null) the records' bytes
// go there one after another, unframed; dest is emptied, where the run
// opened it, only as its first byte goes. Where the file is not whole,
// dest keeps the records before the break and nothing more (a pipe may
// also have the start of a record too long to lie whole in the block).
// progress, which may be null, is told how far the check has read, and
// shown before each wait. The caller opened the files, and closes them.
UnfReport read_unf(Transfer &t, std::FILE *unf, Destination *dest, ReadProgress *progress);

} // namespace recslice

#endif
