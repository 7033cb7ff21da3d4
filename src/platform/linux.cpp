// What only Linux shows of a file, beyond what stat says of it: the other
// views of the same file (through an overlay mount and the folders it is
// made of, through a FUSE mount that shows another folder, under the
// spelling its folder keeps where a FUSE or SMB file system folds case),
// and what its bytes live on (the block devices under a file system, the
// disk a partition is part of, the devices under a stacked one, the file
// or device a loop device reads). Numbers come from the open files where
// the system gives them (a loop device's status, btrfs' list of devices);
// paths, from the table of mounts and from sysfs, only to find what to ask
// about. Where the system cannot be asked, the description says so.

#include "linux_private.h"
#include "posix_private.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <linux/btrfs.h>
#include <linux/loop.h>
#include <linux/magic.h>

namespace recslice {

using namespace linux_fs;

namespace {

// Views of views, and storage under storage, are followed this deep: any
// real stack is far shallower, and a loop never ends.
constexpr int MaxDepth = 16;

// What a visitor makes of a view of a file: a new one, whose own views are
// walked in turn; one seen before; or the end of the walk.
enum class Visit { new_view, seen, stop };

// The walk over a file's views, for a visitor with
// Visit visit(const char *path, const struct stat &st): learns their ids,
// or locks them. known becomes could_not_look where a view could not be
// looked for.
template <typename Visitor>
struct ViewWalk {
    Visitor &visitor;
    MountTable &mounts;
    Known &known;

    bool from(int fd, const char *path, std::uint64_t type, int depth);
    bool look_at(const char *folder, const char *inner, int depth);
    bool overlay(const Mount &mount, const char *inner, int depth);
    bool spelling(const char *path, int depth);
};

// Makes a layer's relative path absolute. A mount made with relative
// layers lists them as it was given them, relative to where it was made:
// the current folder and the folders above the mount point are tried, and
// the first where every layer is a folder (and the work folder holds
// overlayfs's own "work") is taken.
class LayerBase {
public:
    explicit LayerBase(const Mount &mount) : mount_(mount) {}
    bool find();
    bool absolute(const char *layer, char *out, std::size_t size) const
    {
        return layer[0] == '/' ? join(out, size, layer, "") : join(out, size, base_, layer);
    }

private:
    bool fits(const char *base);
    const Mount &mount_;
    char base_[PATH_MAX] = "";
};

bool LayerBase::fits(const char *base)
{
    std::snprintf(base_, sizeof base_, "%s", base);
    OverlayLayers layers(mount_.options);
    char layer[PATH_MAX], path[PATH_MAX];
    bool all = layers.upper(layer, sizeof layer);
    if (all && layer[0] != '\0') {
        char work[PATH_MAX], inside[PATH_MAX];
        all = absolute(layer, path, sizeof path) && is_folder(path) && layers.work(work, sizeof work) &&
              absolute(work, path, sizeof path) && join(inside, sizeof inside, path, "work") && is_folder(inside);
    }
    bool fit = true;
    while (all && layers.next_lower(layer, sizeof layer, fit))
        all = absolute(layer, path, sizeof path) && is_folder(path);
    return all && fit;
}

bool LayerBase::find()
{
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) && fits(cwd))
        return true;
    char above[PATH_MAX];
    std::snprintf(above, sizeof above, "%s", mount_.mount_point);
    for (;;) {
        char *const slash = std::strrchr(above, '/');
        if (!slash)
            return false;
        *slash = '\0';
        if (fits(above[0] != '\0' ? above : "/"))
            return true;
        if (above[0] == '\0')
            return false;
    }
}

// Looks at the file at folder + inner, a view of the file: visits it
// where it is there, and its own views in turn.
template <typename Visitor>
bool ViewWalk<Visitor>::look_at(const char *folder, const char *inner, int depth)
{
    char path[PATH_MAX];
    struct stat st;
    if (!join(path, sizeof path, folder, inner[0] == '/' ? inner + 1 : inner)) {
        cannot_look(known);
        return true;
    }
    if (stat(path, &st) != 0) {
        // Not in this layer: no view here.
        if (errno != ENOENT && errno != ENOTDIR)
            cannot_look(known);
        return true;
    }
    if (!S_ISREG(st.st_mode))
        return true;
    switch (visitor.visit(path, st)) {
    case Visit::new_view:
        return from(-1, path, fs_type_of(-1, path), depth + 1);
    case Visit::seen:
        return true;
    case Visit::stop:
        break;
    }
    return false;
}

// The views through an overlay mount's layers of the file at inner.
template <typename Visitor>
bool ViewWalk<Visitor>::overlay(const Mount &mount, const char *inner, int depth)
{
    LayerBase base(mount);
    OverlayLayers layers(mount.options);
    char layer[PATH_MAX], folder[PATH_MAX];
    bool fit = true;
    if (!layers.upper(layer, sizeof layer)) {
        cannot_look(known);
        return true;
    }
    bool relative = layer[0] != '\0' && layer[0] != '/';
    while (layers.next_lower(folder, sizeof folder, fit))
        relative = relative || folder[0] != '/';
    if (!fit || (relative && !base.find())) {
        cannot_look(known);
        return true;
    }
    if (layer[0] != '\0') {
        if (!base.absolute(layer, folder, sizeof folder))
            cannot_look(known);
        else if (!look_at(folder, inner, depth))
            return false;
    }
    OverlayLayers lowers(mount.options);
    while (lowers.next_lower(layer, sizeof layer, fit)) {
        if (!base.absolute(layer, folder, sizeof folder))
            cannot_look(known);
        else if (!look_at(folder, inner, depth))
            return false;
    }
    return true;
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

// A file system that makes up a file's number for each name it is reached
// by: where the folder lists no entry of exactly this name, the file
// system folded it, and the entry it resolved to is the same file under
// the spelling the folder keeps.
template <typename Visitor>
bool ViewWalk<Visitor>::spelling(const char *path, int depth)
{
    char folder[PATH_MAX];
    std::snprintf(folder, sizeof folder, "%s", path);
    char *const slash = std::strrchr(folder, '/');
    if (!slash) {
        cannot_look(known);
        return true;
    }
    char name[NAME_MAX + 1];
    std::snprintf(name, sizeof name, "%s", slash + 1);
    // The folder of "/x" is the root.
    slash[slash == folder ? 1 : 0] = '\0';
    DIR *const listing = opendir(folder);
    if (!listing) {
        cannot_look(known);
        return true;
    }
    char kept[NAME_MAX + 1] = "";
    int matches = 0;
    bool exact = false;
    while (const struct dirent *entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, name) == 0)
            exact = true;
        else if (same_but_case(entry->d_name, name) && matches++ == 0)
            std::snprintf(kept, sizeof kept, "%s", entry->d_name);
    }
    (void)closedir(listing);
    if (exact)
        return true;
    // One entry the name folds to is the file; none, or several, and the
    // file system resolved it by a rule not known here.
    if (matches != 1) {
        cannot_look(known);
        return true;
    }
    return look_at(folder, kept, depth);
}

// Visits each other view of the file at path (or of the open file fd),
// and theirs in turn: false where the visitor stopped the walk.
template <typename Visitor>
bool ViewWalk<Visitor>::from(int fd, const char *path, std::uint64_t type, int depth)
{
    if (!is_overlay(type) && !is_fuse(type) && !numbers_per_name(type))
        return true;
    if (depth > MaxDepth) {
        cannot_look(known);
        return true;
    }
    Place where;
    MountLines lines(mounts);
    FoundMount found;
    const Mount &mount = found.mount;
    char inner[PATH_MAX];
    bool go_on = true;
    if (!place_of(fd, path, where) || !mount_of(where, mounts, lines, found) ||
        !inner_path(where, mount, inner, sizeof inner)) {
        cannot_look(known);
    } else if (is_overlay(type)) {
        go_on = overlay(mount, inner, depth);
    } else {
        // A FUSE mount whose source is a folder shows that folder.
        if (is_fuse(type) && mount.source[0] == '/' && is_folder(mount.source))
            go_on = look_at(mount.source, inner, depth);
        if (go_on && numbers_per_name(type))
            go_on = spelling(where.path, depth);
    }
    return go_on;
}

// Learns each view's id.
struct IdsOfViews {
    ObjectIds &ids;
    Visit visit(const char *, const struct stat &st)
    {
        if (ids.add(posix::file_id(st)))
            return Visit::new_view;
        return ids.lost() ? Visit::stop : Visit::seen;
    }
};

// Locks each view, keeping it open while the file is: stops at one that
// another run holds.
struct LocksOfViews {
    Descriptors &held;
    ObjectIds &seen;
    bool in_use = false;

    Visit visit(const char *path, const struct stat &st)
    {
        if (!seen.add(posix::file_id(st)))
            return seen.lost() ? Visit::stop : Visit::seen;
        // Read-only and without waiting: a view is only opened to lock it.
        const int view = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct stat opened;
        if (view < 0 || fstat(view, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            if (view >= 0)
                (void)close(view);
            return Visit::new_view;
        }
        if (!posix::hold(held, view))
            return Visit::new_view;
        if (flock(view, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            in_use = true;
            return Visit::stop;
        }
        return Visit::new_view;
    }
};

// --- storage

// The device number of /dev/fuse, through which every FUSE driver talks.
constexpr unsigned FuseMajor = 10, FuseMinor = 229;

// Calls each(stat) for each file the process pid holds open: false where
// they cannot be looked at.
template <typename Each>
bool for_each_open_file(const char *pid, Each each)
{
    char folder[NAME_MAX + 16];
    std::snprintf(folder, sizeof folder, "/proc/%s/fd", pid);
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *const open_files = fd < 0 ? nullptr : fdopendir(fd);
    if (!open_files) {
        if (fd >= 0)
            (void)close(fd);
        // A process that ended meanwhile holds nothing.
        return errno == ENOENT;
    }
    while (const struct dirent *entry = readdir(open_files)) {
        struct stat st;
        if (entry->d_name[0] != '.' && fstatat(fd, entry->d_name, &st, 0) == 0)
            each(st);
    }
    (void)closedir(open_files);
    return true;
}

// What every FUSE driver running holds open, into mounts.fuse_files: the
// files and devices of the processes that hold /dev/fuse, any of which a
// FUSE file system whose source names no path may live on. False where a
// process cannot be looked at (another user's): the answer is not to be
// had.
bool read_fuse_files(MountTable &mounts)
{
    DIR *const processes = opendir("/proc");
    if (!processes)
        return false;
    bool all = true;
    while (const struct dirent *entry = readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        bool driver = false;
        all = for_each_open_file(entry->d_name,
                                 [&](const struct stat &st) {
                                     driver =
                                         driver || (S_ISCHR(st.st_mode) && st.st_rdev == makedev(FuseMajor, FuseMinor));
                                 }) &&
              all;
        if (driver)
            all = for_each_open_file(entry->d_name,
                                     [&](const struct stat &st) {
                                         if (S_ISREG(st.st_mode))
                                             (void)mounts.fuse_files.add(posix::file_id(st));
                                         else if (S_ISBLK(st.st_mode))
                                             (void)mounts.fuse_files.add(posix::device_id(st.st_rdev));
                                     }) &&
                  all;
    }
    (void)closedir(processes);
    return all;
}

// The walk over what a file lives on: each of_ adds what it finds to
// d.lives_on and walks on under it, marking d.storage where it cannot look.
class Storage {
public:
    Storage(Described &d, MountTable &mounts) : d_(d), mounts_(mounts) {}
    void of_device(dev_t dev, int depth);
    void of_open_file(int fd, const struct stat &st, int depth);
    void of_file_id(const ObjectId &file, int depth);
    void of_path(const char *path, int depth);

private:
    void unknown() { cannot_look(d_.storage); }
    void of_block_device(dev_t dev, int depth);
    void of_loop(int sysfs, dev_t dev, int depth);
    void of_anonymous(dev_t dev, int depth);
    void of_mount(const Mount &mount, dev_t dev, int depth);
    void of_mount_source(const Mount &mount, int depth);
    void of_overlay_layers(const Mount &mount, int depth);
    void of_btrfs(int fd, int depth);
    void of_fuse_drivers(int depth);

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
// a partition, the devices in its slaves folder (device mapper, RAID), the
// file or device a loop device reads.
void Storage::of_block_device(dev_t dev, int depth)
{
    char folder[64];
    std::snprintf(folder, sizeof folder, "/sys/dev/block/%u:%u", major(dev), minor(dev));
    const int sysfs = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    const int slaves_fd = openat(sysfs, "slaves", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *const slaves = slaves_fd < 0 ? nullptr : fdopendir(slaves_fd);
    if (!slaves) {
        if (slaves_fd >= 0)
            (void)close(slaves_fd);
        unknown();
    } else {
        while (const struct dirent *entry = readdir(slaves)) {
            char name[NAME_MAX + 8];
            if (entry->d_name[0] == '.')
                continue;
            std::snprintf(name, sizeof name, "%s/dev", entry->d_name);
            if (read_dev(slaves_fd, name, parent))
                of_device(parent, depth + 1);
            else
                unknown();
        }
        (void)closedir(slaves);
    }
    if (faccessat(sysfs, "loop", F_OK, 0) == 0)
        of_loop(sysfs, dev, depth);
    (void)close(sysfs);
}

// What a loop device reads, from the device itself where the run may open
// it: exact, even where the file has been renamed or removed since. Where
// it may not, the path sysfs shows, taken as it names a file now.
void Storage::of_loop(int sysfs, dev_t dev, int depth)
{
    char text[PATH_MAX + 16], node[PATH_MAX];
    int fd = -1;
    if (read_text(sysfs, "uevent", text, sizeof text)) {
        const char *const name = std::strstr(text, "DEVNAME=");
        const char *const end = name ? std::strchr(name, '\n') : nullptr;
        if (name && std::snprintf(node, sizeof node, "/dev/%.*s",
                                  static_cast<int>(end ? end - name - 8 : static_cast<long>(std::strlen(name + 8))),
                                  name + 8) < static_cast<int>(sizeof node))
            fd = open(node, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    struct stat st;
    struct loop_info64 info;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev &&
        ioctl(fd, LOOP_GET_STATUS64, &info) == 0) {
        (void)close(fd);
        if (info.lo_rdevice != 0)
            of_device(static_cast<dev_t>(info.lo_rdevice), depth + 1);
        else
            of_file_id({false, info.lo_device, {info.lo_inode, 0}}, depth + 1);
        return;
    }
    if (fd >= 0)
        (void)close(fd);
    if (!read_text(sysfs, "loop/backing_file", text, sizeof text)) {
        // A loop device with nothing behind it has no backing_file.
        if (errno != ENOENT && errno != ENXIO)
            unknown();
        return;
    }
    of_path(text, depth + 1);
}

// What the file or folder at path is and lives on (a loop device's file,
// a layer of an overlay, the folder a FUSE mount shows), opened so that
// its own file system answers; a device, and what it is stacked on. A name
// the file no longer has cannot say.
void Storage::of_path(const char *path, int depth)
{
    struct stat st;
    if (stat(path, &st) != 0) {
        unknown();
        return;
    }
    if (S_ISBLK(st.st_mode)) {
        of_device(st.st_rdev, depth);
        return;
    }
    // Only files and folders are opened: a FIFO or a device may do
    // something of its own on an open.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        unknown();
        return;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd >= 0 && fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino)
        of_open_file(fd, opened, depth);
    else
        unknown();
    if (fd >= 0)
        (void)close(fd);
}

// A file known by its id alone (the file a loop device reads).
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
    char folder[96];
    std::snprintf(folder, sizeof folder,
                  "/sys/fs/btrfs/%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x/devices", u[0],
                  u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    const int devices_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *const devices = devices_fd < 0 ? nullptr : fdopendir(devices_fd);
    if (!devices) {
        if (devices_fd >= 0)
            (void)close(devices_fd);
        unknown();
        return;
    }
    std::uint64_t found = 0;
    while (const struct dirent *entry = readdir(devices)) {
        char name[NAME_MAX + 8];
        dev_t dev;
        if (entry->d_name[0] == '.')
            continue;
        std::snprintf(name, sizeof name, "%s/dev", entry->d_name);
        if (read_dev(devices_fd, name, dev)) {
            of_device(dev, depth + 1);
            ++found;
        } else {
            unknown();
        }
    }
    (void)closedir(devices);
    if (found < info.num_devices)
        unknown();
}

// A file system with no device number of its own, as the table of mounts
// shows it.
void Storage::of_anonymous(dev_t dev, int depth)
{
    MountLines lines(mounts_);
    Mount mount;
    if (find_mount(mounts_, lines, mount, [&](const Mount &m) { return makedev(m.major, m.minor) == dev; }))
        of_mount(mount, dev, depth);
    else
        unknown();
}

// What the file system of a mount lives on, dev being its device number.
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
    } else if (!in_memory(mount.type)) {
        of_mount_source(mount, depth);
    }
}

// An overlay mount lives on what its layers live on.
void Storage::of_overlay_layers(const Mount &mount, int depth)
{
    LayerBase base(mount);
    OverlayLayers layers(mount.options);
    char layer[PATH_MAX], folder[PATH_MAX];
    bool fit = true;
    if (!base.find() || !layers.upper(layer, sizeof layer)) {
        unknown();
        return;
    }
    // Each layer's folder, opened, answers for its own file system.
    if (layer[0] != '\0') {
        if (base.absolute(layer, folder, sizeof folder))
            of_path(folder, depth + 1);
        else
            unknown();
    }
    while (layers.next_lower(layer, sizeof layer, fit)) {
        if (base.absolute(layer, folder, sizeof folder))
            of_path(folder, depth + 1);
        else
            unknown();
    }
    if (!fit)
        unknown();
}

// Any other file system lives on what its mount names as its source, where
// that is a path: a block device, a file (an image a FUSE driver reads), a
// folder (a FUSE view of it). A FUSE driver that names no path may read
// any file it holds open. A source that is no path otherwise (a network
// share, a pool's name) names nothing here.
void Storage::of_mount_source(const Mount &mount, int depth)
{
    if (mount.source[0] != '/') {
        if (std::strncmp(mount.type, "fuse", 4) == 0)
            of_fuse_drivers(depth);
        return;
    }
    struct stat st;
    if (stat(mount.source, &st) != 0) {
        unknown();
        return;
    }
    if (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        of_path(mount.source, depth + 1);
}

void Storage::of_fuse_drivers(int depth)
{
    if (mounts_.fuse_files_read == Known::not_asked) {
        mounts_.fuse_files_read = Known::yes;
        if (!read_fuse_files(mounts_))
            mounts_.fuse_files_read = Known::could_not_look;
    }
    if (mounts_.fuse_files_read != Known::yes || mounts_.fuse_files.lost()) {
        unknown();
        return;
    }
    for (std::size_t i = 0; i < mounts_.fuse_files.size(); ++i) {
        const ObjectId &id = mounts_.fuse_files[i];
        if (id.device)
            of_device(static_cast<dev_t>(id.volume), depth + 1);
        else
            of_file_id(id, depth + 1);
    }
}

// What each view lives on.
struct StorageOfViews {
    Storage &storage;
    ObjectIds &seen;

    Visit visit(const char *path, const struct stat &st)
    {
        if (!seen.add(posix::file_id(st)))
            return seen.lost() ? Visit::stop : Visit::seen;
        storage.of_path(path, 0);
        return Visit::new_view;
    }
};

} // namespace

void posix::describe_more(int fd, const struct stat &st, Described &d)
{
    if (S_ISREG(st.st_mode)) {
        struct statfs fs;
        if (fd >= 0 ? fstatfs(fd, &fs) == 0 : statfs(d.name, &fs) == 0)
            d.fs_type = fs_type(fs);
        return;
    }
    // A loop device is also the file it reads, exactly, whatever its name.
    struct loop_info64 info;
    if (S_ISBLK(st.st_mode) && fd >= 0 && ioctl(fd, LOOP_GET_STATUS64, &info) == 0)
        (void)d.ids.add(info.lo_rdevice != 0 ? device_id(static_cast<dev_t>(info.lo_rdevice))
                                             : ObjectId{false, info.lo_device, {info.lo_inode, 0}});
}

void sys::learn_views(Described &d, MountTable &mounts)
{
    d.views = Known::yes;
    if (d.kind != FileKind::regular)
        return;
    IdsOfViews ids{d.ids};
    ViewWalk<IdsOfViews> walk{ids, mounts, d.views};
    (void)walk.from(d.fd, d.name, d.fs_type, 0);
    if (d.ids.lost())
        cannot_look(d.views);
}

void sys::learn_storage(Described &d, MountTable &mounts)
{
    d.storage = Known::yes;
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
    if (d.fd >= 0 && fstat(d.fd, &st) == 0)
        storage.of_open_file(d.fd, st, 0);
    else if (d.fd >= 0 || !d.name)
        cannot_look(d.storage);
    else
        storage.of_path(d.name, 0);
    // The other views live where they live: each is walked to again and
    // opened, so that its own file system answers for it.
    if (d.ids.size() > 1) {
        ObjectIds seen;
        (void)seen.add(d.ids[0]);
        StorageOfViews views{storage, seen};
        ViewWalk<StorageOfViews> walk{views, mounts, d.storage};
        (void)walk.from(d.fd, d.name, d.fs_type, 0);
    }
}

sys::Lock sys::lock_views(Described &d, MountTable &mounts, Descriptors &held)
{
    if (d.kind != FileKind::regular)
        return Lock::held;
    ObjectIds seen;
    (void)seen.add(d.ids[0]);
    LocksOfViews locks{held, seen};
    Known known = Known::yes;
    ViewWalk<LocksOfViews> walk{locks, mounts, known};
    (void)walk.from(d.fd, d.name, d.fs_type, 0);
    return locks.in_use ? Lock::in_use : Lock::held;
}

bool posix::sync_file_system(int fd)
{
    return syncfs(fd) == 0;
}

} // namespace recslice
