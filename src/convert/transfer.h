#ifndef RECSLICE_TRANSFER_H
#define RECSLICE_TRANSFER_H

// The read-and-write core that recslice and unfcheck share; the two differ
// only in what a whole record is. Its three parts are the source block
// (source_block.h), the output queue (output_queue.h) and the ledger of
// whole records (record_ledger.h); a transfer works them together.
//
// What is held points into the block, so it goes out before the block is
// filled again; before a read that would wait, all that is held goes out,
// so that a slow source's records reach the destination as they come. A
// run that does not complete is cut back to the last whole record the
// destination really holds, but never past what it held before the run
// wrote to it.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ending.h"
#include "output_queue.h"
#include "progress.h"
#include "record_ledger.h"
#include "source_block.h"

namespace recslice {

// Whole records to go out: count records of length bytes, the first at
// first and each stride bytes after the one before; framed as
// "<length>,<record>\r\n" where prefix is given, else bare. prefix holds
// PrefixMove bytes (sizes.h), the first prefix_size of them "<length>,",
// and stays where it is until the run has ended.
struct Records {
    const unsigned char *first;
    std::size_t stride;
    std::size_t length;
    std::size_t count;
    const char *prefix;
    std::size_t prefix_size;
};

class Transfer {
public:
    // A transfer whose writes wait on a slow reader as patience says.
    explicit Transfer(Patience patience) : patience_(patience) {}

    // Starts a run from source to dest, which may be null: the records are
    // then only read. progress, which may be null, is shown before each
    // wait for the source.
    void start(std::FILE *source, Destination *dest, Progress *progress);

    // Reads more of the source after the bytes not yet taken, ending the
    // read, where it can, skip bytes and then a whole number of units past
    // next() (unit 0: anywhere). True where bytes came; false where the
    // source ended or the run must stop, and reading() says which.
    bool read_more(std::uint64_t skip, std::size_t unit);
    Reading reading() const { return reading_; }

    // The bytes read and not yet taken.
    const unsigned char *next() const { return block_.next(); }
    std::size_t left() const { return block_.left(); }
    void take(std::size_t n) { block_.take(n); }
    // Where next()[at] lies in the source.
    std::uint64_t offset(std::size_t at) const { return block_.offset(at); }

    // Whether the records go anywhere, or are only read.
    bool has_destination() const { return output_.active(); }
    // Writes whole records (soon: they are held until the block is needed
    // again, or the source would keep the tool waiting). False where a
    // write failed or gave up: the run stops.
    bool put_records(const Records &records);
    // Writes part of a record too long to lie whole in the block; once its
    // last part is put, end_parts says that they make one whole record of
    // length bytes. False as for put_records.
    bool put_part(const void *data, std::size_t size);
    bool end_parts(std::uint64_t length);

    // Ends the run, its files still open, the reading having stopped as how
    // says. Where it was read to the end, the rest goes out, then trailer
    // where no interrupt has come by then, and the destination is synced;
    // otherwise its whole records go out and it is cut back past them.
    // The facts it leaves lack only the close.
    RunFacts finish(Reading how, const void *trailer = nullptr, std::size_t size = 0);
    // Where the destination's whole records end, counted from the start of
    // the file, once finish found it holds part of a record (past them, or
    // bytes it held before the run that the run wrote part of a record
    // over).
    std::uint64_t whole_end() const { return whole_end_; }

private:
    bool stop(Reading why);
    bool stop_for_fault();
    bool write_out(const void *trailer, std::size_t size);
    bool cut_back();
    bool pack_records(const Records &records);
    bool hold_records(const Records &records);
    bool enter_whole(std::uint64_t length, std::uint64_t count);

    Patience patience_;
    SourceBlock block_;
    RecordLedger ledger_;
    OutputQueue output_;
    Progress *progress_ = nullptr;
    Reading reading_ = Reading::to_the_end;
    std::uint64_t whole_end_ = 0;
};

} // namespace recslice

#endif
