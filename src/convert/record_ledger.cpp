#include "record_ledger.h"

#include <cassert>

namespace recslice {

void RecordLedger::start()
{
    entered_end_ = committed_ = 0;
    group_count_ = 0;
}

bool RecordLedger::has_room(std::uint64_t length) const
{
    return group_count_ < MaxRecordGroups || groups_[group_count_ - 1].length == length;
}

void RecordLedger::enter(std::uint64_t length, std::uint64_t count)
{
    if (count == 0)
        return;
    if (group_count_ == 0 || groups_[group_count_ - 1].length != length) {
        // Where there was no room the caller wrote what was held, which
        // commits the groups: there were MaxRecordGroups of them, and as
        // neighbours differ in length, some held bytes to write.
        assert(group_count_ < MaxRecordGroups);
        groups_[group_count_++] = {entered_end_, length, 0};
    }
    groups_[group_count_ - 1].count += count;
    entered_end_ += length * count;
}

void RecordLedger::commit()
{
    committed_ = entered_end_;
    group_count_ = 0;
}

std::uint64_t RecordLedger::entered_end_within(std::uint64_t size) const
{
    std::uint64_t end = committed_;
    for (std::size_t i = 0; i < group_count_; ++i) {
        const Group &group = groups_[i];
        if (size < group.start)
            break;
        const std::uint64_t fit = group.length == 0 ? group.count : (size - group.start) / group.length;
        if (fit < group.count)
            return group.start + fit * group.length;
        end = group.start + group.count * group.length;
    }
    return end;
}

} // namespace recslice
