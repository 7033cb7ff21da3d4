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
// run that does not complete is truncated to the last whole record the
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
// first and each stride bytes after the one before, framed as
// "<length>,<record>\r\n" where prefix is given, else bare.
struct Records {
    // In the transfer's block, whose slack lets a record of up to Slack
    // bytes be read as Slack bytes (sizes.h).
    const unsigned char *first = nullptr;
    std::size_t stride = 0;
    std::size_t length = 0;
    std::size_t count = 0;
    // PrefixMove bytes, the first prefix_size of them "<length>,"; they
    // stay where they are until the run has ended.
    const char *prefix = nullptr;
    std::size_t prefix_size = 0;
};

class Transfer {
public:
    // A transfer whose writes wait on a slow reader as patience says. One
    // serves run after run: start readies it afresh.
    explicit Transfer(Patience patience) : patience_(patience) {}

    // Starts a run from source to dest, which may be null: the records are
    // then only read. progress, which may be null, is shown before each
    // wait for the source.
    void start(std::FILE *source, Destination *dest, Progress *progress);

    // Reads more into the block. Where it can, the read ends skip bytes
    // and then a whole number of units past next(), so that records lie
    // whole (unit 0: anywhere). False at the end of the source, or where
    // the run must stop: reading() says which.
    bool read_more(std::uint64_t skip, std::size_t unit);
    Reading reading() const { return reading_; }

    // The bytes read and not yet taken.
    const unsigned char *next() const { return block_.next(); }
    std::size_t left() const { return block_.left(); }
    void take(std::size_t n) { block_.take(n); }
    // Where next()[at] lies in the source.
    std::uint64_t offset(std::size_t at) const { return block_.offset(at); }

    // Writes whole records (soon: they are held until the block is needed
    // again, or the source would keep the tool waiting). False if a write
    // failed or gave up: the run stops.
    bool put_records(const Records &records);
    // Writes part of a record too long to lie whole in the block; once the
    // last part is put, end_streamed_record enters the parts as one whole
    // record of length bytes. False as for put_records.
    bool put_part(const void *data, std::size_t size);
    bool end_streamed_record(std::uint64_t length);

    // Ends the run, its files still open, the reading having stopped as how
    // says. If the source was read to the end, the rest goes out, then
    // trailer unless an interrupt has come by then, and the destination is
    // synced; otherwise its whole records go out and it is truncated to the
    // end of the last. The facts it returns lack only the close.
    RunFacts finish(Reading how, const void *trailer = nullptr, std::size_t size = 0);
    // Once finish found that the destination holds part of a record: the
    // offset in it where its last whole record ends.
    std::uint64_t dest_whole_end() const { return dest_whole_end_; }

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
    std::uint64_t dest_whole_end_ = 0;
};

} // namespace recslice

#endif
