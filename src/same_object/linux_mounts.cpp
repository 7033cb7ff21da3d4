// Where a file is on Linux, and what the mount it is on shows: the table
// of mounts, read once a run, or statmount where the kernel has it; and
// the kinds of file system that matter to the walks in linux.cpp.

#include "linux_private.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <linux/magic.h>

namespace recslice {
namespace linux_fs {

namespace {

// What statx says of a file's mount beyond older kernels' STATX_MNT_ID:
// an ID never reused (Linux 6.8 and later), which statmount takes.
constexpr unsigned StatxMountUnique = 0x4000;

// With an open file, the empty name and AT_EMPTY_PATH ask about that file itself; otherwise name
// is looked up from the current directory. A true result means only that the call succeeded:
// callers must still test stx_mask for the field they asked for.
bool statx_of(int fd, const char *name, unsigned mask, struct statx &stx)
{
    return (fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, mask, &stx) : statx(AT_FDCWD, name, 0, mask, &stx)) == 0;
}

// statmount (Linux 6.11 and later): one mount's fields, asked of the
// kernel by its ID, in time that does not grow with the number of mounts.
// The structures are the kernel's (linux/mount.h), which the C library's
// headers may predate.
struct MountIdRequest {
    std::uint32_t size, spare;
    std::uint64_t mnt_id, param;
};
// The string fields (mnt_root, mnt_point, fs_type, mnt_opts) are offsets into the text that
// follows this header in the same buffer, as mount_of reads them.
struct StatMount {
    std::uint32_t size, mnt_opts;
    std::uint64_t mask;
    std::uint32_t sb_dev_major, sb_dev_minor;
    std::uint64_t sb_magic;
    std::uint32_t sb_flags, fs_type;
    std::uint64_t mnt_id, mnt_parent_id;
    std::uint32_t mnt_id_old, mnt_parent_id_old;
    std::uint64_t mnt_attr, mnt_propagation, mnt_peer_group, mnt_master, propagate_from;
    std::uint32_t mnt_root, mnt_point;
    std::uint64_t mnt_ns_id;
    std::uint32_t fs_subtype, sb_source, opt_num, opt_array, opt_sec_num, opt_sec_array;
    std::uint64_t spare[46];
};
constexpr long StatMountCall = 457;
constexpr std::uint32_t MountIdRequestSize = 24;
// Super, root, point and type must all come back; options are asked for but may be missing.
constexpr std::uint64_t StatMountSuper = 0x1, StatMountRoot = 0x8, StatMountPoint = 0x10, StatMountType = 0x20,
                        StatMountOptions = 0x80;

} // namespace

void cannot_look(Known &known)
{
    known = Known::could_not_look;
}

bool read_text(int directory, const char *name, char *text, std::size_t size)
{
    const int fd = openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // Only one read of at most size - 1 bytes, so there is room for the terminator. An empty file
    // counts as unreadable. For "8:1\n", got is 4, the newline is dropped and text becomes "8:1".
    const ssize_t got = read(fd, text, size - 1);
    (void)close(fd);
    if (got <= 0)
        return false;
    std::size_t n = static_cast<std::size_t>(got);
    if (text[n - 1] == '\n')
        --n;
    text[n] = '\0';
    return true;
}

bool read_dev(int directory, const char *name, dev_t &dev)
{
    char text[32];
    unsigned major_number = 0, minor_number = 0;
    if (!read_text(directory, name, text, sizeof text) || std::sscanf(text, "%u:%u", &major_number, &minor_number) != 2)
        return false;
    dev = makedev(major_number, minor_number);
    return true;
}

bool join(char *out, std::size_t size, const char *directory, const char *rest)
{
    const std::size_t n = std::strlen(directory);
    const char *const slash = n > 0 && directory[n - 1] == '/' ? "" : "/";
    // A slash goes in only when directory lacks a trailing one and rest is not empty: ("/", "a/b")
    // gives "/a/b", and ("/srv", "") gives "/srv". A result of size or more means snprintf cut the
    // text short.
    const int made = std::snprintf(out, size, "%s%s%s", directory, rest[0] != '\0' ? slash : "", rest);
    return made >= 0 && static_cast<std::size_t>(made) < size;
}

// --- the table of mounts

bool read_mounts(MountTable &mounts)
{
    // The first call's outcome is cached in mounts.read, so a failure also sticks for the rest of
    // the run.
    if (mounts.read != Known::not_asked)
        return mounts.read == Known::answered;
    // Marked as failed first, so every break below leaves could_not_look unless end of file is
    // reached.
    mounts.read = Known::could_not_look;
    const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t room = 0;
    for (;;) {
        // The buffer grows whenever fewer than 4096 bytes are free: 65536 bytes at first, then
        // doubling. One byte is always held back for the terminator.
        if (room - mounts.size < 4096) {
            room = room == 0 ? 65536 : 2 * room;
            void *const grown = std::realloc(mounts.text, room);
            if (!grown)
                break;
            mounts.text = static_cast<char *>(grown);
        }
        const ssize_t got = read(fd, mounts.text + mounts.size, room - mounts.size - 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Only end of file marks the table as answered. A read error or a failed realloc keeps
            // what was read, but the table is reported as unreadable.
            if (got == 0)
                mounts.read = Known::answered;
            break;
        }
        mounts.size += static_cast<std::size_t>(got);
    }
    (void)close(fd);
    // The text is terminated even on failure, so it is always a C string once it exists.
    if (mounts.text)
        mounts.text[mounts.size] = '\0';
    return mounts.read == Known::answered;
}

bool MountLines::next(Mount &mount)
{
    while (at < table.size) {
        const char *const start = table.text + at;
        const char *end = std::strchr(start, '\n');
        const std::size_t n = end ? static_cast<std::size_t>(end - start) : std::strlen(start);
        // The skip of n + 1 passes the newline. A last line without one moves at past size, which
        // ends the loop.
        at += n + 1;
        if (!line || n + 1 > room) {
            void *const grown = std::realloc(line, n + 1);
            if (!grown)
                return false;
            line = static_cast<char *>(grown);
            room = n + 1;
        }
        // The line is copied because split_mount writes into it; the table stays intact. The
        // mount's fields point into line and stay valid only until the next call.
        std::memcpy(line, start, n);
        line[n] = '\0';
        if (split_mount(line, mount))
            return true;
    }
    return false;
}

// --- file system types

bool is_overlay(std::uint64_t type)
{
    return type == OVERLAYFS_SUPER_MAGIC;
}

bool is_fuse(std::uint64_t type)
{
    return type == FUSE_SUPER_MAGIC;
}

bool numbers_per_name(std::uint64_t type)
{
    return type == FUSE_SUPER_MAGIC || type == CIFS_SUPER_MAGIC || type == SMB2_SUPER_MAGIC;
}

std::uint64_t fs_type_of(int fd, const char *path)
{
    struct statfs fs;
    if (fd >= 0 ? fstatfs(fd, &fs) != 0 : statfs(path, &fs) != 0)
        return 0;
    return fs_type(fs);
}

// --- where a file is

bool place_of(int fd, const char *name, Place &place)
{
    struct statx stx;
    place.unique_id = 0;
    // On kernels that do not report the unique ID, unique_id stays 0 and mount_of falls back to
    // the table of mounts.
    if (statx_of(fd, name, StatxMountUnique, stx) && (stx.stx_mask & StatxMountUnique))
        place.unique_id = stx.stx_mnt_id;
    if (!statx_of(fd, name, STATX_MNT_ID, stx) || !(stx.stx_mask & STATX_MNT_ID))
        return false;
    place.mount_id = stx.stx_mnt_id;
    if (fd < 0)
        return realpath(name, place.path) != nullptr;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, place.path, sizeof place.path - 1);
    // A link that fills the buffer may be cut short. A target that does not begin with '/' is not
    // a path on any mount. Either one fails. readlink does not terminate, hence the next line.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof place.path - 1 || place.path[0] != '/')
        return false;
    place.path[n] = '\0';
    return true;
}

bool mount_of(const Place &place, MountTable &mounts, MountLines &lines, FoundMount &found)
{
    const MountIdRequest request = {MountIdRequestSize, 0, place.unique_id,
                                    StatMountSuper | StatMountRoot | StatMountPoint | StatMountType | StatMountOptions};
    // The buffer starts at 16384 bytes and doubles on EOVERFLOW, up to 1 << 24. It stays in
    // found.held, so the mount's strings outlive this call.
    for (std::size_t room = 16384; place.unique_id != 0 && room <= (std::size_t{1} << 24); room *= 2) {
        void *const buffer = std::realloc(found.held, room);
        if (!buffer)
            break;
        found.held = static_cast<char *>(buffer);
        // Any error other than EOVERFLOW falls through to the table of mounts.
        if (syscall(StatMountCall, &request, buffer, room, 0) != 0) {
            if (errno == EOVERFLOW)
                continue;
            break;
        }
        const StatMount &got = *static_cast<const StatMount *>(buffer);
        const char *const text = found.held + sizeof got;
        const std::uint64_t wanted = StatMountSuper | StatMountRoot | StatMountPoint | StatMountType;
        if ((got.mask & wanted) != wanted)
            break;
        // mount_id keeps the table's numbering from place, not statmount's unique ID, so callers
        // compare it the same way on either path.
        found.mount = {place.mount_id,
                       got.sb_dev_major,
                       got.sb_dev_minor,
                       text + got.mnt_root,
                       text + got.mnt_point,
                       text + got.fs_type,
                       got.mask & StatMountOptions ? text + got.mnt_opts : ""};
        return true;
    }
    // The fallback takes the first table line with the same mount ID; its strings live in lines.
    return find_mount(mounts, lines, found.mount, [&](const Mount &m) { return m.id == place.mount_id; });
}

bool inner_path(const Place &place, const Mount &mount, char *inner, std::size_t size)
{
    const std::size_t n = std::strlen(mount.mount_point);
    const char *rest = place.path;
    // The root mount "/" is a prefix of every path. Any other mount point must match whole
    // components: "/mnt/data" matches "/mnt/data/x" but not "/mnt/database".
    if (!(n == 1 && mount.mount_point[0] == '/')) {
        if (std::strncmp(place.path, mount.mount_point, n) != 0 || (place.path[n] != '/' && place.path[n] != '\0'))
            return false;
        rest = place.path + n;
    }
    // Example: mount point "/mnt/data", root "/sub" and path "/mnt/data/x" give rest "x" and inner
    // "/sub/x". A path equal to the mount point gives the root alone.
    while (*rest == '/')
        ++rest;
    return join(inner, size, mount.root, rest);
}

} // namespace linux_fs
} // namespace recslice
