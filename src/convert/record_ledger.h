#ifndef RECSLICE_RECORD_LEDGER_H
#define RECSLICE_RECORD_LEDGER_H

// The ledger of whole records: how far the run's output holds whole
// records, and where each of them ends that is not yet known to be
// written, so that a destination a write left part-way through one can be
// truncated to the last whole record it really holds.

#include <cstddef>
#include <cstdint>

#include "sizes.h"

namespace recslice {

class RecordLedger {
public:
    // A run's ledger, nothing entered.
    void start();

    // Whether records of length bytes can be entered now: false where they
    // would open one group of same-length records more than the ledger
    // holds, and what it holds must first be written (commit).
    bool has_room(std::uint64_t length) const;
    // count whole records of length bytes each follow those entered.
    void enter(std::uint64_t length, std::uint64_t count);
    // Everything entered is written.
    void commit();

    // Past the last whole record entered, from the start of the run's output.
    std::uint64_t entered_end() const { return entered_end_; }
    // The end of the last whole record that ends at or before size, or,
    // where no record entered since the last commit ends by then, the end
    // of those committed.
    std::uint64_t entered_end_within(std::uint64_t size) const;

private:
    // count whole records of length bytes each, one after another from start.
    struct Group {
        std::uint64_t start;
        std::uint64_t length;
        std::uint64_t count;
    };
    // committed_ <= entered_end_; the groups, in order, cover [committed_, entered_end_)
    // without a gap, each of one length; none before committed_ is kept.
    std::uint64_t entered_end_ = 0;
    std::uint64_t committed_ = 0;
    Group groups_[MaxRecordGroups] = {};
    std::size_t group_count_ = 0;
};

} // namespace recslice

#endif
