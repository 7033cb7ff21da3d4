#ifndef RECSLICE_LINUX_PRIVATE_H
#define RECSLICE_LINUX_PRIVATE_H

// Between the parts of what only Linux shows: where a file is and what
// mount it is on, from the table of mounts or statmount, and the kinds of
// file system (linux_mounts.cpp), for the walks over a file's other names
// and its storage (linux.cpp).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <limits.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include "mount_table.h"
#include "platform/described.h"

namespace recslice {
namespace linux_fs {

// Marks a fact as one the system could not be asked.
void cannot_look(Known &known);

// Reads the small text file name in directory (AT_FDCWD: a path) into text,
// with exactly one line end dropped: false where it cannot be read.
bool read_text(int directory, const char *name, char *text, std::size_t size);
// The device number a sysfs "dev" file holds ("MAJOR:MINOR").
bool read_dev(int directory, const char *name, dev_t &dev);
// Joins directory and rest (which may be empty) into out; false where it
// would not fit.
bool join(char *out, std::size_t size, const char *directory, const char *rest);

// --- the table of mounts

// Reads /proc/self/mountinfo whole, once a run.
bool read_mounts(MountTable &mounts);

// The table's lines, one at a time, split into a copy of their own.
struct MountLines {
    const MountTable &table;
    std::size_t at = 0;
    char *line = nullptr;
    std::size_t room = 0;

    explicit MountLines(const MountTable &t) : table(t) {}
    MountLines(const MountLines &) = delete;
    MountLines &operator=(const MountLines &) = delete;
    ~MountLines() { std::free(line); }
    // The next mount of the table, false at its end, or where no memory
    // is left: either way no mount is found, and the caller cannot look.
    bool next(Mount &mount);
};

// The first mount the test picks, into found; its text lives in lines.
// false where the table cannot be read or holds no such mount.
template <typename Picks>
bool find_mount(MountTable &mounts, MountLines &lines, Mount &found, Picks picks)
{
    if (!read_mounts(mounts))
        return false;
    while (lines.next(found)) {
        if (picks(found))
            return true;
    }
    return false;
}

// --- file system types

bool is_overlay(std::uint64_t type);
bool is_fuse(std::uint64_t type);
// File systems whose driver may make up a file's number for each name it
// is reached by: a second spelling of one name is then known only by what
// the file system resolves it to.
bool numbers_per_name(std::uint64_t type);
// The kind of file system the open file fd, or else path, is on; 0 where
// the system does not say.
std::uint64_t fs_type_of(int fd, const char *path);
// The kinds are 32-bit numbers in a signed word, which on a 32-bit system
// is 32 bits wide: widened as it is, btrfs's would come out negative.
inline std::uint64_t fs_type(const struct statfs &fs)
{
    return static_cast<std::uint32_t>(fs.f_type);
}

// --- where a file is

// Where a file is: its path from the root, and the mount it was reached by.
struct Place {
    char path[PATH_MAX];
    std::uint64_t mount_id;  // as the table of mounts numbers it
    std::uint64_t unique_id; // as statmount does, 0 where the kernel gives none
};

// The path of an open file (fd), or of a name, from the root, and the
// mount it is on.
bool place_of(int fd, const char *name, Place &place);

// A mount found, and the memory its fields point into.
struct FoundMount {
    FoundMount() = default;
    FoundMount(const FoundMount &) = delete;
    FoundMount &operator=(const FoundMount &) = delete;
    ~FoundMount() { std::free(held); }

    Mount mount = {};
    char *held = nullptr;
};

// The mount at place, by statmount where the kernel has it, else from the
// table of mounts: false where neither can say.
bool mount_of(const Place &place, MountTable &mounts, MountLines &lines, FoundMount &found);

// The file's path inside the file system the mount shows: the mount's
// root, then the path past the mount point.
bool inner_path(const Place &place, const Mount &mount, char *inner, std::size_t size);

} // namespace linux_fs
} // namespace recslice

#endif
