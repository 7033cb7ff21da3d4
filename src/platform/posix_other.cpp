// POSIX systems other than Linux show nothing here of a file beyond what
// stat says: the object itself is compared, and nothing under it.

#include "posix_private.h"

#include <unistd.h>

namespace recslice {

void posix::describe_more(int, const struct stat &, Described &)
{
}

void sys::learn_views(Described &d, MountTable &)
{
    d.views = Known::yes;
}

void sys::learn_storage(Described &d, MountTable &)
{
    d.storage = Known::yes;
}

sys::Lock sys::lock_views(Described &, MountTable &, Descriptors &)
{
    return Lock::held;
}

bool posix::sync_file_system(int)
{
    sync();
    return true;
}

} // namespace recslice
