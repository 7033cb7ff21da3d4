#ifndef RECSLICE_PLATFORM_STORAGE_H
#define RECSLICE_PLATFORM_STORAGE_H

// Private to the POSIX half of the platform layer: which storage an open
// regular file or block device is, and what its bytes live on, as far as
// the system shows it. Two names are one object where either's bytes live
// in the other: a file and the block device its file system is on (or a
// disk one of whose partitions carries it, or a device stacked over those),
// a loop device and the file it reads, one file seen through an overlay
// mount and through the folders it is made of.

#include <cstddef>

#include <sys/stat.h>
#include <sys/types.h>

namespace recslice {
namespace storage {

// A file (its file system's device and its inode) or a block device.
struct Node {
    bool file;
    dev_t dev;
    ino_t ino; // files only
};

// Sets of nodes of a fixed size: whatever would not fit is left out, so a
// stack deeper than any real one is compared as far as it goes.
constexpr std::size_t MaxNodes = 64;
struct Nodes {
    Node node[MaxNodes];
    std::size_t count;
};

// What one open file or device is, and what it lives on.
struct Storage {
    // The object itself: the file, and the same file seen through the other
    // views of an overlay mount; or the device, and for a loop device the
    // file it reads.
    Nodes self;
    // All of self, and every block device and file its bytes live on.
    Nodes under;
};

// Describes the open file fd, which fstat gave st for: a regular file or a
// block device. Anything else is only itself.
void describe(int fd, const struct stat &st, Storage &storage);

// Whether a and b share bytes: either is in what the other lives on.
bool overlap(const Storage &a, const Storage &b);

// Whether a and b are the same object under any name or view.
bool same(const Storage &a, const Storage &b);

// Calls lock(fd) for a read-only descriptor on each other view of the open
// regular file fd (the file seen through an overlay mount, or through the
// folders an overlay mount is made of), and keeps it open while the file
// is: false where lock refused one. The views are let go with release.
bool lock_views(int fd, bool (*lock)(int view));
void release_views();

} // namespace storage
} // namespace recslice

#endif
