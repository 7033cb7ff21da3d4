#ifndef RECSLICE_POSIX_PRIVATE_H
#define RECSLICE_POSIX_PRIVATE_H

// Between the parts of the POSIX half: what every POSIX system shares
// (posix.cpp) and what only Linux shows as a file is described (linux.cpp:
// the kind of file system, the file a loop device reads, syncfs); other
// systems have posix_other.cpp instead. What a file lives on is the
// same-object check's (same_object/linux.cpp).

#include <sys/stat.h>

#include "system.h"

namespace recslice {
namespace posix {

// The id of a file, or of a device.
ObjectId file_id(const struct stat &st);
ObjectId device_id(dev_t dev);

// What the first look at a file gives beyond stat, st, into d: the kind
// of file system a regular file is on, the file a loop device reads. fd
// is the open file, or -1 where only the name d.name is known.
void describe_more(int fd, const struct stat &st, Described &d);

// Syncs the whole file system the open file fd is on: false where the
// system says what it holds could not be kept.
bool sync_file_system(int fd);

// Keeps fd open in held: false, with fd closed, where no memory is left.
bool hold(Descriptors &held, int fd);

} // namespace posix
} // namespace recslice

#endif
