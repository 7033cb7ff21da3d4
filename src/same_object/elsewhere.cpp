// Systems other than Linux show nothing of a file here beyond its own
// numbers (Windows: its volume's serial number and its id): those
// numbers are the answer, and nothing lives on a file.

#include "per_system.h"

namespace recslice {

bool same::told_by_numbers(const Described &)
{
    return true;
}

same::Seen same::observe(const Described &, const Described &)
{
    return Seen::no;
}

void same::learn_storage(Described &d, MountTable &)
{
    d.storage = Known::answered;
}

void same::learn_holding(Described &d, MountTable &)
{
    d.holding = Known::answered;
}

void same::learn_names(Described &d, MountTable &, Descriptors *, bool &in_use)
{
    d.names = Known::answered;
    in_use = false;
}

} // namespace recslice
