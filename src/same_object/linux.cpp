// What Linux shows of whether two files are one object.
//
// What a file lives on comes from the numbers the system gives: the
// device of its file system; sysfs for the disk under a partition and the
// devices under a stacked one; a loop device's status for the file it
// reads; btrfs' list of its devices; the files a FUSE driver holds open.
// Paths are used only to find what to ask about (sysfs, an overlay's
// layers, a loop device's file by the name sysfs gives), and are taken
// only where what they name has the numbers expected, or, for a loop
// device the run may not ask, as the name sysfs gives now.
//
// Whether two regular files are one file where a FUSE mount, an overlay
// or a network file system shows it under other numbers is observed: see
// observe below.

#include "linux_private.h"
#include "per_system.h"
#include "platform/posix_private.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <linux/btrfs.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <linux/magic.h>

namespace recslice {

using namespace linux_fs;

namespace {

// Storage under storage, and names of names, are followed this deep: any
// real stack is far shallower, and a loop never ends.
constexpr int MaxDepth = 16;

// Opens what path names only where it is a file, a directory or a block
// device (a FIFO or a character device may do something of its own on an
// open), and only where it is still what st says.
int open_checked(const char *path, const struct stat &st)
{
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISBLK(st.st_mode))
        return -1;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd >= 0 && (fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
        (void)close(fd);
        return -1;
    }
    return fd;
}

// Calls each(directory, name) for each entry but "." and ".." of the
// directory that path names from at (AT_FDCWD, or an open directory),
// directory being it, open: false where it cannot be opened, errno saying
// why.
template <typename Each>
bool for_each_entry(int at, const char *path, Each each)
{
    const int fd = openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *const entries = fd < 0 ? nullptr : fdopendir(fd);
    if (!entries) {
        const int error = errno;
        if (fd >= 0)
            (void)close(fd);
        errno = error;
        return false;
    }
    while (const struct dirent *entry = readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            each(fd, entry->d_name);
    }
    (void)closedir(entries);
    return true;
}

// --- FUSE drivers

// The device number of /dev/fuse, through which every FUSE driver talks.
constexpr unsigned FuseMajor = 10, FuseMinor = 229;

// Calls each(directory, name) for each descriptor the process pid holds,
// directory being its /proc/PID/fd: false where they cannot be looked at.
template <typename Each>
bool for_each_descriptor(const char *pid, Each each)
{
    char directory[NAME_MAX + 16];
    std::snprintf(directory, sizeof directory, "/proc/%s/fd", pid);
    // A process that ended meanwhile holds nothing.
    return for_each_entry(AT_FDCWD, directory, each) || errno == ENOENT;
}

// Whether the descriptor name in directory is /dev/fuse. Only a link that
// names a fuse device is followed: following any other would look at a
// file that may lie on a FUSE mount whose driver is slow or stuck, and
// wait with it.
bool is_fuse_device(int directory, const char *name)
{
    char link[PATH_MAX];
    const ssize_t n = readlinkat(directory, name, link, sizeof link);
    struct stat st;
    return n >= 4 && std::memcmp(link + n - 4, "fuse", 4) == 0 && fstatat(directory, name, &st, 0) == 0 &&
           S_ISCHR(st.st_mode) && st.st_rdev == makedev(FuseMajor, FuseMinor);
}

// Calls each(directory, name, st) for each file that a FUSE driver holds
// open, of the drivers run by user (any user where user is -1), counting
// the drivers: false where such a process could not be looked at.
template <typename Each>
bool for_each_driver_file(long user, std::size_t &drivers, Each each)
{
    bool all = true;
    const bool listed = for_each_entry(AT_FDCWD, "/proc", [&](int proc, const char *pid) {
        struct stat process;
        if (pid[0] < '0' || pid[0] > '9' || fstatat(proc, pid, &process, 0) != 0 ||
            (user >= 0 && process.st_uid != static_cast<uid_t>(user)))
            return;
        bool driver = false;
        all = for_each_descriptor(
                  pid, [&](int directory, const char *name) { driver = driver || is_fuse_device(directory, name); }) &&
              all;
        if (!driver)
            return;
        ++drivers;
        all = for_each_descriptor(pid,
                                  [&](int directory, const char *name) {
                                      struct stat st;
                                      if (fstatat(directory, name, &st, 0) == 0)
                                          each(directory, name, st);
                                  }) &&
              all;
    });
    return listed && all;
}

// The user a FUSE mount's driver runs as, from its options; -1 where they
// do not say.
long fuse_user(const Mount &mount)
{
    const char *const at = std::strstr(mount.options, "user_id=");
    if (!at || (at != mount.options && at[-1] != ','))
        return -1;
    char *end = nullptr;
    const long user = std::strtol(at + 8, &end, 10);
    return end != at + 8 ? user : -1;
}

// --- storage

// The walk over what a file lives on: each of_ adds what it finds to
// d.lives_on and walks on under it, marking d.storage where it cannot look.
class Storage {
public:
    Storage(Described &d, MountTable &mounts) : d_(d), mounts_(mounts) {}
    void of_device(dev_t dev, int depth);
    void of_open_file(int fd, const struct stat &st, int depth);
    void of_file_id(const ObjectId &file, int depth);

private:
    void unknown() { cannot_look(d_.storage); }
    void of_path(const char *path, int depth);
    void of_block_device(dev_t dev, int depth);
    void of_loop(int sysfs, dev_t dev, int depth);
    void of_anonymous(dev_t dev, int depth);
    void of_mount(const Mount &mount, dev_t dev, int depth);
    void of_overlay_layers(const Mount &mount, int depth);
    void of_btrfs(int fd, int depth);
    void of_fuse_driver(const Mount &mount, int depth);

    Described &d_;
    MountTable &mounts_;
};

void Storage::of_device(dev_t dev, int depth)
{
    if (depth > MaxDepth) {
        unknown();
        return;
    }
    if (!d_.lives_on.add(posix::device_id(dev)))
        return;
    if (major(dev) == 0)
        of_anonymous(dev, depth);
    else
        of_block_device(dev, depth);
}

// A block device and what it is stacked on, as sysfs shows it: the disk of
// a partition, the devices in its slaves directory (device mapper, RAID),
// the file or device a loop device reads.
void Storage::of_block_device(dev_t dev, int depth)
{
    char directory[64];
    std::snprintf(directory, sizeof directory, "/sys/dev/block/%u:%u", major(dev), minor(dev));
    const int sysfs = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sysfs < 0) {
        unknown();
        return;
    }
    dev_t parent;
    if (faccessat(sysfs, "partition", F_OK, 0) == 0) {
        if (read_dev(sysfs, "../dev", parent))
            of_device(parent, depth + 1);
        else
            unknown();
    }
    const bool listed = for_each_entry(sysfs, "slaves", [&](int slaves, const char *slave) {
        char name[NAME_MAX + 8];
        std::snprintf(name, sizeof name, "%s/dev", slave);
        if (read_dev(slaves, name, parent))
            of_device(parent, depth + 1);
        else
            unknown();
    });
    if (!listed)
        unknown();
    if (faccessat(sysfs, "loop", F_OK, 0) == 0)
        of_loop(sysfs, dev, depth);
    (void)close(sysfs);
}

// Opens the device whose sysfs directory is sysfs, by the name its
// uevent gives under /dev: -1 where it cannot.
int open_device_node(int sysfs)
{
    char text[PATH_MAX + 16], node[PATH_MAX];
    if (!read_text(sysfs, "uevent", text, sizeof text))
        return -1;
    const char *const name = std::strstr(text, "DEVNAME=");
    if (!name)
        return -1;
    const char *const end = std::strchr(name, '\n');
    const int length = static_cast<int>(end ? end - name - 8 : static_cast<long>(std::strlen(name + 8)));
    if (std::snprintf(node, sizeof node, "/dev/%.*s", length, name + 8) >= static_cast<int>(sizeof node))
        return -1;
    return open(node, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// What a loop device reads. The device's status gives its numbers, where
// the run may open the device; the name sysfs gives is opened where it
// still names that file (or, where the status could not be had, taken as
// it names a file now), so that the file's own file system answers for it
// without the table of mounts.
void Storage::of_loop(int sysfs, dev_t dev, int depth)
{
    char text[PATH_MAX + 16];
    const int fd = open_device_node(sysfs);
    struct stat st;
    struct loop_info64 info;
    const bool status = fd >= 0 && fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev &&
                        ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
    if (fd >= 0)
        (void)close(fd);
    if (status && info.lo_rdevice != 0) {
        of_device(static_cast<dev_t>(info.lo_rdevice), depth + 1);
        return;
    }
    const bool named = read_text(sysfs, "loop/backing_file", text, sizeof text);
    if (!named && !status) {
        // A loop device with nothing behind it has no backing_file.
        if (errno != ENOENT && errno != ENXIO)
            unknown();
        return;
    }
    const ObjectId file = {false, status ? info.lo_device : 0, {status ? info.lo_inode : 0, 0}};
    struct stat at;
    const int backing = named && stat(text, &at) == 0 ? open_checked(text, at) : -1;
    if (backing >= 0 && (!status || (at.st_dev == file.volume && at.st_ino == file.number[0])))
        of_open_file(backing, at, depth + 1);
    else if (status)
        of_file_id(file, depth + 1);
    else
        unknown();
    if (backing >= 0)
        (void)close(backing);
}

// What the file or directory at path is and lives on (an overlay's
// layer), opened so that its own file system answers.
void Storage::of_path(const char *path, int depth)
{
    struct stat st;
    if (stat(path, &st) == 0 && S_ISBLK(st.st_mode)) {
        of_device(st.st_rdev, depth);
        return;
    }
    const int fd = stat(path, &st) == 0 ? open_checked(path, st) : -1;
    if (fd < 0) {
        unknown();
        return;
    }
    of_open_file(fd, st, depth);
    (void)close(fd);
}

// A file known by its numbers alone (the file a loop device reads, where
// no name leads to it).
void Storage::of_file_id(const ObjectId &file, int depth)
{
    (void)d_.lives_on.add(file);
    of_device(static_cast<dev_t>(file.volume), depth + 1);
}

void Storage::of_open_file(int fd, const struct stat &st, int depth)
{
    if (S_ISREG(st.st_mode))
        (void)d_.lives_on.add(posix::file_id(st));
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) {
        unknown();
        return;
    }
    if (fs_type(fs) == BTRFS_SUPER_MAGIC) {
        if (d_.lives_on.add(posix::device_id(st.st_dev)))
            of_btrfs(fd, depth + 1);
        return;
    }
    if (fs_type(fs) == TMPFS_MAGIC || fs_type(fs) == RAMFS_MAGIC) {
        (void)d_.lives_on.add(posix::device_id(st.st_dev));
        return;
    }
    if (major(st.st_dev) != 0) {
        of_device(st.st_dev, depth + 1);
        return;
    }
    // A file system with no device number of its own: its mount, asked by
    // the open file, says what it lives on.
    Place place;
    MountLines lines(mounts_);
    FoundMount found;
    if (!d_.lives_on.add(posix::device_id(st.st_dev))) {
        // Seen before, with what it lives on.
    } else if (place_of(fd, nullptr, place) && mount_of(place, mounts_, lines, found)) {
        of_mount(found.mount, st.st_dev, depth + 1);
    } else {
        unknown();
    }
}

// btrfs lists the devices it lives on; its files report a device number of
// their subvolume, which no table names.
void Storage::of_btrfs(int fd, int depth)
{
    struct btrfs_ioctl_fs_info_args info;
    std::memset(&info, 0, sizeof info);
    if (ioctl(fd, BTRFS_IOC_FS_INFO, &info) != 0) {
        unknown();
        return;
    }
    const unsigned char *const u = info.fsid;
    char directory[96];
    std::snprintf(directory, sizeof directory,
                  "/sys/fs/btrfs/%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x/devices", u[0],
                  u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    std::uint64_t found = 0;
    const bool listed = for_each_entry(AT_FDCWD, directory, [&](int devices, const char *device) {
        char name[NAME_MAX + 8];
        dev_t dev;
        std::snprintf(name, sizeof name, "%s/dev", device);
        if (read_dev(devices, name, dev)) {
            of_device(dev, depth + 1);
            ++found;
        } else {
            unknown();
        }
    });
    if (!listed || found < info.num_devices)
        unknown();
}

// A file system with no device number of its own, known by that number
// alone: only the table of mounts can say which it is.
void Storage::of_anonymous(dev_t dev, int depth)
{
    MountLines lines(mounts_);
    Mount mount;
    if (find_mount(mounts_, lines, mount, [&](const Mount &m) { return makedev(m.major, m.minor) == dev; }))
        of_mount(mount, dev, depth);
    else
        unknown();
}

// What the file system of a mount with no device lives on, dev being the
// number its files report. A network file system lives on nothing here:
// where its server shows a file of this machine, observe sees it.
void Storage::of_mount(const Mount &mount, dev_t dev, int depth)
{
    if (std::strcmp(mount.type, "btrfs") == 0) {
        // Its mount point, made sure to be on it, answers for it.
        const int fd = open(mount.mount_point, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == dev)
            of_btrfs(fd, depth + 1);
        else
            unknown();
        if (fd >= 0)
            (void)close(fd);
    } else if (std::strcmp(mount.type, "overlay") == 0) {
        of_overlay_layers(mount, depth);
    } else if (std::strncmp(mount.type, "fuse", 4) == 0) {
        of_fuse_driver(mount, depth);
    }
}

// An overlay lives on what its layers live on. A layer given as a relative
// path names a directory relative to wherever the mount was made, which
// nothing here says.
void Storage::of_overlay_layers(const Mount &mount, int depth)
{
    OverlayLayers layers(mount.options);
    char layer[PATH_MAX];
    bool fit = true;
    if (!layers.upper(layer, sizeof layer)) {
        unknown();
        return;
    }
    if (layer[0] == '/')
        of_path(layer, depth + 1);
    else if (layer[0] != '\0')
        unknown();
    while (layers.next_lower(layer, sizeof layer, fit)) {
        if (layer[0] == '/')
            of_path(layer, depth + 1);
        else
            unknown();
    }
    if (!fit)
        unknown();
}

// A FUSE file system lives on what its driver reads: any file or device
// that a FUSE driver of the mount's user holds open, each opened again
// through /proc so that its own file system answers for it.
void Storage::of_fuse_driver(const Mount &mount, int depth)
{
    std::size_t drivers = 0;
    const bool all =
        for_each_driver_file(fuse_user(mount), drivers, [&](int directory, const char *name, const struct stat &st) {
            if (S_ISBLK(st.st_mode)) {
                of_device(st.st_rdev, depth + 1);
            } else if (S_ISREG(st.st_mode)) {
                (void)d_.lives_on.add(posix::file_id(st));
                const int fd = openat(directory, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
                struct stat opened;
                if (fd >= 0 && fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino)
                    of_open_file(fd, opened, depth + 1);
                else
                    of_device(st.st_dev, depth + 1);
                if (fd >= 0)
                    (void)close(fd);
            }
        });
    // A mount has a driver: where none was seen, /proc hides it. Where
    // some process of the user could not be looked into, the driver may
    // be that one, and what holds its files open decides (lives_on).
    if (!all || drivers == 0)
        unknown();
    if (drivers == 0)
        d_.unseen_driver = true;
}

// --- what lives on a file

// Whether a loop device reads the file st: false where a loop device's
// file could not be found out.
bool loops_read(const struct stat &st, bool &reads)
{
    bool all = true;
    const bool listed = for_each_entry(AT_FDCWD, "/sys/block", [&](int block, const char *device) {
        if (std::strncmp(device, "loop", 4) != 0)
            return;
        char node[NAME_MAX + 8], name[NAME_MAX + 32], text[PATH_MAX + 16];
        std::snprintf(node, sizeof node, "/dev/%s", device);
        std::snprintf(name, sizeof name, "%s/loop/backing_file", device);
        const int fd = open(node, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct loop_info64 info;
        if (fd >= 0 && ioctl(fd, LOOP_GET_STATUS64, &info) == 0) {
            reads = reads || (info.lo_rdevice == 0 && info.lo_device == st.st_dev && info.lo_inode == st.st_ino);
        } else if (read_text(block, name, text, sizeof text)) {
            // Taken by its name where the device may not be asked.
            struct stat backing;
            if (stat(text, &backing) == 0)
                reads = reads || (backing.st_dev == st.st_dev && backing.st_ino == st.st_ino);
            else
                all = false;
        } else if (errno != ENOENT && errno != ENXIO) {
            all = false;
        }
        if (fd >= 0)
            (void)close(fd);
    });
    return listed && all;
}

// Whether no open file but the run's own reaches d: the kernel grants a
// write lease only then, whatever namespace or user holds the others, and
// a loop device, or a FUSE driver that keeps its image open, holds open
// what it reads. The lease is let go at once; another open meanwhile
// would send SIGIO, which the run takes as an interrupt, so it is ignored
// for that moment. Only where the file system numbers each file once is
// that d's every name.
bool open_only_here(const Described &d)
{
    if (d.fd < 0 || !same::told_by_numbers(d))
        return false;
    struct sigaction ignore, was;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    if (sigaction(SIGIO, &ignore, &was) != 0)
        return false;
    const bool granted = fcntl(d.fd, F_SETLEASE, F_WRLCK) == 0;
    if (granted)
        (void)fcntl(d.fd, F_SETLEASE, F_UNLCK);
    (void)sigaction(SIGIO, &was, nullptr);
    return granted;
}

// --- other names of one file

// A FUSE or SMB file system that folds case, or an overlay over its upper
// directory, shows one file under several names, with other numbers for
// each; a FUSE driver may pass the file on to one of its own. Each other
// name's numbers are learnt into ids; where held is given, each is locked
// too, so that of two runs that reach one file by two names only one goes
// on. A name that cannot be followed is left to the observation, which
// decides there.
struct OtherNames {
    Described &d;
    Descriptors *held;
    MountTable &mounts_of_walk;
    bool in_use = false;

    bool from(int fd, const char *path, std::uint64_t type, int depth);
    bool take(const char *directory, const char *inner, int depth);
    bool spelling(const char *path, int depth);
    bool driver_files(const Mount &mount);
    bool lock(int &fd);
};

// Keeps fd open in held, locked: false where another run holds it. Where
// it cannot be kept it is closed, and fd is -1.
bool OtherNames::lock(int &fd)
{
    if (!posix::hold(*held, fd)) {
        fd = -1;
        return true;
    }
    // A file system that keeps no locks says ENOLCK; any other refusal may
    // be another run's lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno != ENOLCK) {
        in_use = true;
        return false;
    }
    return true;
}

// Takes the file at directory + inner where it is there, and its other names
// in turn: false once another run holds one.
bool OtherNames::take(const char *directory, const char *inner, int depth)
{
    char path[PATH_MAX];
    struct stat st;
    if (!join(path, sizeof path, directory, inner[0] == '/' ? inner + 1 : inner) || stat(path, &st) != 0 ||
        !S_ISREG(st.st_mode) || !d.ids.add(posix::file_id(st)))
        return true;
    // Read-only and without waiting: the name is only opened to lock it.
    int fd = held ? open_checked(path, st) : -1;
    if (fd >= 0 && !lock(fd))
        return false;
    return from(fd, path, fs_type_of(fd, path), depth + 1);
}

// While the run holds the destination open, a FUSE driver that passes it
// on to a file of its own holds that file open: each regular file the
// drivers of the mount's user hold open that the destination is observed
// to be is locked too.
bool OtherNames::driver_files(const Mount &mount)
{
    std::size_t drivers = 0;
    (void)for_each_driver_file(fuse_user(mount), drivers, [&](int directory, const char *name, const struct stat &st) {
        if (in_use || !S_ISREG(st.st_mode) || d.ids.holds(posix::file_id(st)))
            return;
        Described file;
        file.kind = FileKind::regular;
        // Its first bytes are read: without changing its access time,
        // where the run may say so.
        const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        file.fd = openat(directory, name, flags | O_NOATIME);
        if (file.fd < 0 && errno == EPERM)
            file.fd = openat(directory, name, flags);
        struct stat opened;
        const bool same_file =
            file.fd >= 0 && fstat(file.fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
        if (same_file && same::observe(d, file) == same::Seen::yes && d.ids.add(posix::file_id(st)))
            (void)lock(file.fd);
        else if (file.fd >= 0)
            (void)close(file.fd);
    });
    return !in_use;
}

// Whether two names are one name where case is folded (ASCII letters; the
// bytes of other characters as they are).
bool same_but_case(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(*a) != fold(*b))
            return false;
    }
    return *a == *b;
}

// Where the directory lists no entry of exactly this name, the file system
// folded it, and the entry it resolved to is the same file under the
// spelling the directory keeps. No entry, or several, that the name folds
// to here: the file system folded it by a rule not known here, and the
// observation decides.
bool OtherNames::spelling(const char *path, int depth)
{
    char directory[PATH_MAX];
    std::snprintf(directory, sizeof directory, "%s", path);
    char *const slash = std::strrchr(directory, '/');
    if (!slash)
        return true;
    char name[NAME_MAX + 1];
    std::snprintf(name, sizeof name, "%s", slash + 1);
    // The directory of "/x" is the root.
    slash[slash == directory ? 1 : 0] = '\0';
    char kept[NAME_MAX + 1] = "";
    int matches = 0;
    bool exact = false;
    const bool listed = for_each_entry(AT_FDCWD, directory, [&](int, const char *entry) {
        if (std::strcmp(entry, name) == 0)
            exact = true;
        else if (same_but_case(entry, name) && matches++ == 0)
            std::snprintf(kept, sizeof kept, "%s", entry);
    });
    return !listed || exact || matches != 1 || take(directory, kept, depth);
}

bool OtherNames::from(int fd, const char *path, std::uint64_t type, int depth)
{
    if (!numbers_per_name(type) && !is_overlay(type))
        return true;
    Place where;
    MountLines lines(mounts_of_walk);
    FoundMount found;
    const Mount &mount = found.mount;
    char inner[PATH_MAX];
    if (depth > MaxDepth || !place_of(fd, path, where) || !mount_of(where, mounts_of_walk, lines, found) ||
        !inner_path(where, mount, inner, sizeof inner))
        return true;
    if (is_overlay(type)) {
        // An overlay's file that is in its upper directory is that file: a
        // layer given as a relative path says nothing of where it is.
        char upper[PATH_MAX];
        return !OverlayLayers(mount.options).upper(upper, sizeof upper) || upper[0] != '/' || take(upper, inner, depth);
    }
    if (is_fuse(type) && held && depth == 0 && !driver_files(mount))
        return false;
    return spelling(where.path, depth);
}

// --- observing

// The times and first bytes of a file as its file system says them now,
// past the caches of a FUSE or network file system.
struct Look {
    struct statx stx;
    unsigned char head[4096];
    ssize_t head_size = -1; // -1 where the file could not be read
};

bool look(const Described &d, Look &seen)
{
    const unsigned mask = STATX_ATIME | STATX_MTIME | STATX_SIZE;
    const int got = d.fd >= 0 ? statx(d.fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, mask, &seen.stx)
                              : statx(AT_FDCWD, d.name, AT_STATX_FORCE_SYNC, mask, &seen.stx);
    return got == 0 && (seen.stx.stx_mask & (STATX_ATIME | STATX_MTIME)) == (STATX_ATIME | STATX_MTIME);
}

// Reads the first bytes of d: through its descriptor where it was opened
// for reading, else opened again read-only.
void read_head(const Described &d, Look &seen)
{
    seen.head_size = d.fd >= 0 ? pread(d.fd, seen.head, sizeof seen.head, 0) : -1;
    if (seen.head_size >= 0)
        return;
    char again[64];
    const char *path = d.name;
    if (d.fd >= 0) {
        std::snprintf(again, sizeof again, "/proc/self/fd/%d", d.fd);
        path = again;
    }
    struct stat was;
    if (d.fd >= 0 ? fstat(d.fd, &was) != 0 : stat(d.name, &was) != 0)
        return;
    const int fd = open_checked(path, was);
    if (fd < 0)
        return;
    seen.head_size = pread(fd, seen.head, sizeof seen.head, 0);
    (void)close(fd);
}

bool set_times(const Described &d, const struct timespec times[2])
{
    return (d.fd >= 0 ? futimens(d.fd, times) : utimensat(AT_FDCWD, d.name, times, 0)) == 0;
}

struct timespec time_of(const struct statx_timestamp &t)
{
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(t.tv_sec);
    ts.tv_nsec = static_cast<long>(t.tv_nsec);
    return ts;
}

// The access time set to observe: a day long past that neither file's own
// access time is near, so that no file system's rounding (FAT keeps only
// the date of an access, in local time) and no read by another process
// can make one look like the other.
constexpr std::int64_t Day = 86400;
std::int64_t mark_for(std::int64_t a, std::int64_t b)
{
    std::int64_t mark = 803217600; // 1995-06-15 12:00 UTC
    const auto near = [&](std::int64_t t) { return t > mark - 10 * Day && t < mark + 10 * Day; };
    while (near(a) || near(b))
        mark += 30 * Day;
    return mark;
}

bool shows_mark(const Look &seen, std::int64_t mark)
{
    return seen.stx.stx_atime.tv_sec > mark - 2 * Day && seen.stx.stx_atime.tv_sec < mark + 2 * Day;
}

enum class Through { shown, not_shown, not_made };

// Sets the access time of from to mark and reads to's back, then puts
// the times back as they were. Where the mark showed, they are put back
// through to, as to showed them: a driver may send both times when one is
// set through it, the modification time in whole seconds.
Through mark_through(const Described &from, const Look &from_was, const Described &to, const Look &to_was,
                     std::int64_t mark)
{
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(mark);
    times[0].tv_nsec = 0;
    times[1].tv_sec = 0;
    times[1].tv_nsec = UTIME_OMIT;
    // A driver may take a change of the access time and keep nothing of
    // it: only a mark that shows on the file it was set through counts.
    Look set;
    if (!set_times(from, times))
        return Through::not_made;
    const bool looked = look(from, set);
    Look now;
    const bool read = looked && shows_mark(set, mark) && look(to, now);
    const bool shown = read && shows_mark(now, mark);
    // An interrupt does not end the process here: the times are always
    // put back.
    times[0] = time_of(to_was.stx.stx_atime);
    times[1] = time_of(to_was.stx.stx_mtime);
    if (!(shown && set_times(to, times))) {
        // A driver that sends both times (sshfs) sets an omitted
        // modification time to now: where it moved, it is put back too.
        times[0] = time_of(from_was.stx.stx_atime);
        times[1] = time_of(from_was.stx.stx_mtime);
        if (!looked || (set.stx.stx_mtime.tv_sec == from_was.stx.stx_mtime.tv_sec &&
                        set.stx.stx_mtime.tv_nsec == from_was.stx.stx_mtime.tv_nsec))
            times[1].tv_nsec = UTIME_OMIT;
        (void)set_times(from, times);
    }
    if (!read)
        return Through::not_made;
    return shown ? Through::shown : Through::not_shown;
}

// The first extents of a file's data, as its file system maps them on
// its device: an overlay answers for the file that holds the data, where
// the access time it shows is another file's.
constexpr std::size_t FirstExtents = 4;
struct Extents {
    alignas(struct fiemap) unsigned char buffer[sizeof(struct fiemap) + FirstExtents * sizeof(struct fiemap_extent)];
    const struct fiemap &map() const { return *reinterpret_cast<const struct fiemap *>(buffer); }
};

// False where the file system does not say (tmpfs, FUSE), or where a
// block may not be the file's own: data not yet placed, shared with
// another file (a reflink), kept inline or encoded.
bool extents_of(const Described &d, Extents &x)
{
    int fd = d.fd;
    struct stat st;
    if (fd < 0 && (stat(d.name, &st) != 0 || (fd = open_checked(d.name, st)) < 0))
        return false;
    std::memset(x.buffer, 0, sizeof x.buffer);
    auto *const map = reinterpret_cast<struct fiemap *>(x.buffer);
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = FirstExtents;
    const bool mapped = ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents > 0;
    if (fd != d.fd)
        (void)close(fd);
    const std::uint32_t not_own = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_ENCODED |
                                  FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_NOT_ALIGNED | FIEMAP_EXTENT_SHARED |
                                  FIEMAP_EXTENT_UNWRITTEN;
    for (std::uint32_t i = 0; mapped && i < map->fm_mapped_extents; ++i)
        if (map->fm_extents[i].fe_flags & not_own)
            return false;
    return mapped;
}

// Whether two files' data lies in the same blocks.
bool same_blocks(const Described &a, const Described &b)
{
    Extents x, y;
    if (!extents_of(a, x) || !extents_of(b, y) || x.map().fm_mapped_extents != y.map().fm_mapped_extents)
        return false;
    for (std::uint32_t i = 0; i < x.map().fm_mapped_extents; ++i) {
        const struct fiemap_extent &e = x.map().fm_extents[i], &f = y.map().fm_extents[i];
        if (e.fe_logical != f.fe_logical || e.fe_physical != f.fe_physical || e.fe_length != f.fe_length)
            return false;
    }
    return true;
}

} // namespace

bool same::told_by_numbers(const Described &d)
{
    switch (d.fs_type) {
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case SQUASHFS_MAGIC:
    case ISOFS_SUPER_MAGIC:
    case EROFS_SUPER_MAGIC_V1:
    case HUGETLBFS_MAGIC:
    case 0x2011BAB0: // exFAT, in the kernel
    case 0x7366746E: // NTFS, in the kernel
    case 0x2FC12FC1: // ZFS
    case 0xCA451A4E: // bcachefs
        return true;
    default:
        return false;
    }
}

same::Seen same::observe(const Described &written, const Described &other)
{
    Look written_was, other_was;
    if (!look(written, written_was) || !look(other, other_was))
        return Seen::could_not;
    read_head(written, written_was);
    read_head(other, other_was);
    if (written_was.head_size >= 0 && other_was.head_size >= 0 &&
        (written_was.head_size != other_was.head_size ||
         std::memcmp(written_was.head, other_was.head, static_cast<std::size_t>(written_was.head_size)) != 0))
        return Seen::no;
    const std::int64_t mark = mark_for(written_was.stx.stx_atime.tv_sec, other_was.stx.stx_atime.tv_sec);
    // No one way shows on every file system: a driver may pass on a change
    // made through its view but not see one made under it, or the reverse.
    // The file the run writes anyway is marked first: marking a file
    // through a union's view copies it up.
    const Through first = mark_through(written, written_was, other, other_was, mark);
    if (first == Through::shown)
        return Seen::yes;
    const Through second = mark_through(other, other_was, written, written_was, mark);
    if (second == Through::shown || same_blocks(written, other))
        return Seen::yes;
    return first == Through::not_shown && second == Through::not_shown ? Seen::no : Seen::could_not;
}

void same::learn_storage(Described &d, MountTable &mounts)
{
    d.storage = Known::answered;
    Storage storage(d, mounts);
    if (d.kind == FileKind::block) {
        for (std::size_t i = 0; i < d.ids.size(); ++i) {
            const ObjectId id = d.ids[i];
            if (id.device)
                storage.of_device(static_cast<dev_t>(id.volume), 0);
            else
                storage.of_file_id(id, 0);
        }
        return;
    }
    struct stat st;
    int fd = d.fd;
    if (fd < 0 && d.name && stat(d.name, &st) == 0)
        fd = open_checked(d.name, st);
    if (fd >= 0 && fstat(fd, &st) == 0)
        storage.of_open_file(fd, st, 0);
    else
        cannot_look(d.storage);
    if (fd >= 0 && fd != d.fd)
        (void)close(fd);
}

void same::learn_holding(Described &d, MountTable &)
{
    d.holding = Known::answered;
    if (open_only_here(d))
        return;
    struct stat st;
    if (d.ids.size() == 0 || (d.fd >= 0 ? fstat(d.fd, &st) != 0 : stat(d.name, &st) != 0)) {
        cannot_look(d.holding);
        return;
    }
    bool holds = false;
    std::size_t drivers = 0;
    const bool all =
        loops_read(st, holds) && for_each_driver_file(-1, drivers, [&](int, const char *, const struct stat &open) {
            holds = holds || (S_ISREG(open.st_mode) && open.st_dev == st.st_dev && open.st_ino == st.st_ino);
        });
    d.holds = holds;
    if (!all && !holds)
        cannot_look(d.holding);
}

void same::learn_names(Described &d, MountTable &mounts, Descriptors *held, bool &in_use)
{
    d.names = Known::answered;
    OtherNames names{d, held, mounts};
    (void)names.from(d.fd, d.name, d.fs_type, 0);
    in_use = names.in_use;
}

} // namespace recslice
