// POSIX systems other than Linux show nothing here of a file beyond what
// stat says.

#include "posix_private.h"

#include <unistd.h>

namespace recslice {

void posix::describe_more(int, const struct stat &, Described &)
{
}

bool posix::sync_file_system(int)
{
    sync();
    return true;
}

} // namespace recslice
