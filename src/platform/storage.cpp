// Which storage a file or block device is, and what it lives on. Linux
// shows it in /sys/dev/block (partitions, devices stacked on others, loop
// devices) and /proc/self/mountinfo (the device of a file system that has
// no block device number of its own, the layers of overlay mounts); other
// systems compare the object itself only.

#include "storage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#ifdef __linux__
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

#include <linux/loop.h>
#endif

namespace recslice {
namespace storage {

namespace {

bool equal(const Node &a, const Node &b)
{
    return a.file == b.file && a.dev == b.dev && (!a.file || a.ino == b.ino);
}

bool holds(const Nodes &nodes, const Node &node)
{
    for (std::size_t i = 0; i < nodes.count; ++i)
        if (equal(nodes.node[i], node))
            return true;
    return false;
}

// Adds node where it is new and there is room: false where it is not added.
bool add(Nodes &nodes, const Node &node)
{
    if (nodes.count == MaxNodes || holds(nodes, node))
        return false;
    nodes.node[nodes.count++] = node;
    return true;
}

Node file_node(const struct stat &st)
{
    return {true, st.st_dev, st.st_ino};
}

Node device_node(dev_t dev)
{
    return {false, dev, 0};
}

// Views of one file kept open for their locks while the destination is.
constexpr std::size_t MaxViews = 16;
int view_fds[MaxViews];
std::size_t view_count = 0;

#ifdef __linux__

// Stacks deeper than this are not followed further.
constexpr int MaxDepth = 16;

// Reads the small text file at path into text, its line end dropped.
bool read_text(const char *path, char *text, std::size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const ssize_t got = read(fd, text, size - 1);
    (void)close(fd);
    if (got <= 0)
        return false;
    std::size_t n = static_cast<std::size_t>(got);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r'))
        --n;
    text[n] = '\0';
    return true;
}

// The device number a sysfs "dev" file holds ("MAJOR:MINOR").
bool read_dev(const char *path, dev_t &dev)
{
    char text[32];
    unsigned major_number = 0, minor_number = 0;
    if (!read_text(path, text, sizeof text) || std::sscanf(text, "%u:%u", &major_number, &minor_number) != 2)
        return false;
    dev = makedev(major_number, minor_number);
    return true;
}

// Turns the octal escapes that mountinfo writes for blanks, tabs, newlines
// and backslashes back into bytes, in place.
void unescape(char *text)
{
    char *to = text;
    for (const char *from = text; *from != '\0';) {
        if (from[0] == '\\' && from[1] >= '0' && from[1] <= '3' && from[2] >= '0' && from[2] <= '7' && from[3] >= '0' &&
            from[3] <= '7') {
            *to++ = static_cast<char>((from[1] - '0') * 64 + (from[2] - '0') * 8 + (from[3] - '0'));
            from += 4;
        } else {
            *to++ = *from++;
        }
    }
    *to = '\0';
}

// One line of /proc/self/mountinfo, split into the fields used here.
struct Mount {
    dev_t dev;               // what files on it report as st_dev
    const char *mount_point; // absolute
    const char *type;
    const char *source;
    char *options; // the file system's own, comma-separated
};

// Splits a mountinfo line in place; false for a line of another shape.
// Its fields: ID, parent ID, MAJOR:MINOR, root, mount point, options, any
// optional fields, "-", type, source, the file system's own options.
bool split_mount(char *line, Mount &mount)
{
    constexpr std::size_t MaxFields = 32;
    char *field[MaxFields];
    std::size_t count = 0, dash = 0;
    char *save = nullptr;
    for (char *f = strtok_r(line, " \n", &save); f && count < MaxFields; f = strtok_r(nullptr, " \n", &save)) {
        if (dash == 0 && count >= 6 && std::strcmp(f, "-") == 0)
            dash = count;
        field[count++] = f;
    }
    unsigned major_number = 0, minor_number = 0;
    if (dash == 0 || dash + 2 >= count || std::sscanf(field[2], "%u:%u", &major_number, &minor_number) != 2)
        return false;
    unescape(field[4]);
    unescape(field[dash + 2]);
    mount = {makedev(major_number, minor_number), field[4], field[dash + 1], field[dash + 2],
             dash + 3 < count ? field[dash + 3] : nullptr};
    return true;
}

// /proc/self/mountinfo, read a line at a time: open_mounts, next_mount
// until it is false, close_mounts. (Plain functions, with no destructor
// that would need the C++ runtime to unwind.)
struct MountTable {
    std::FILE *file;
    char *line;
    std::size_t size;
};

MountTable open_mounts()
{
    return {std::fopen("/proc/self/mountinfo", "re"), nullptr, 0};
}

bool next_mount(MountTable &mounts, Mount &mount)
{
    while (mounts.file && getline(&mounts.line, &mounts.size, mounts.file) > 0) {
        if (split_mount(mounts.line, mount))
            return true;
    }
    return false;
}

void close_mounts(MountTable &mounts)
{
    std::free(mounts.line);
    if (mounts.file)
        (void)std::fclose(mounts.file);
}

void add_device(Nodes &under, dev_t dev, int depth);

// A file whose bytes the storage holds: it, and what it lives on.
void add_file(Nodes &under, const struct stat &st, int depth)
{
    if (add(under, file_node(st)))
        add_device(under, st.st_dev, depth + 1);
}

// A file system with no block device number of its own (btrfs, a memory
// file system): the block device mountinfo names as its source, if any.
void add_mount_source(Nodes &under, dev_t dev, int depth)
{
    MountTable mounts = open_mounts();
    Mount mount;
    struct stat st;
    while (next_mount(mounts, mount)) {
        if (mount.dev == dev && mount.source[0] == '/' && stat(mount.source, &st) == 0 && S_ISBLK(st.st_mode)) {
            add_device(under, st.st_rdev, depth + 1);
            break;
        }
    }
    close_mounts(mounts);
}

// The block device dev and all it is stacked on: the disk a partition is
// part of, the devices in its slaves folder (device mapper, RAID), the
// file a loop device reads.
void add_device(Nodes &under, dev_t dev, int depth)
{
    if (depth > MaxDepth || !add(under, device_node(dev)))
        return;
    char folder[64], path[PATH_MAX];
    std::snprintf(folder, sizeof folder, "/sys/dev/block/%u:%u", major(dev), minor(dev));
    if (access(folder, F_OK) != 0) {
        if (major(dev) == 0)
            add_mount_source(under, dev, depth);
        return;
    }
    dev_t parent;
    std::snprintf(path, sizeof path, "%s/partition", folder);
    if (access(path, F_OK) == 0) {
        std::snprintf(path, sizeof path, "%s/../dev", folder);
        if (read_dev(path, parent))
            add_device(under, parent, depth + 1);
    }
    std::snprintf(path, sizeof path, "%s/slaves", folder);
    if (DIR *slaves = opendir(path)) {
        while (const struct dirent *entry = readdir(slaves)) {
            char dev_path[PATH_MAX];
            if (entry->d_name[0] != '.' &&
                std::snprintf(dev_path, sizeof dev_path, "%s/%s/dev", path, entry->d_name) < PATH_MAX &&
                read_dev(dev_path, parent))
                add_device(under, parent, depth + 1);
        }
        (void)closedir(slaves);
    }
    char backing[PATH_MAX];
    struct stat st;
    std::snprintf(path, sizeof path, "%s/loop/backing_file", folder);
    if (read_text(path, backing, sizeof backing) && stat(backing, &st) == 0)
        add_file(under, st, depth);
}

// The file a loop device reads, from the device itself: exact, even where
// the file has been renamed or removed since.
bool loop_backing(int fd, Node &file)
{
    struct loop_info64 info;
    if (ioctl(fd, LOOP_GET_STATUS64, &info) != 0)
        return false;
    file = {true, static_cast<dev_t>(info.lo_device), static_cast<ino_t>(info.lo_inode)};
    return true;
}

// --- overlay mounts

// path relative to folder: what follows folder and a slash, "" for folder
// itself, or null where path does not lie in folder.
const char *inside(const char *path, const char *folder)
{
    const std::size_t n = std::strlen(folder);
    if (n == 1 && folder[0] == '/')
        return path + 1;
    if (std::strncmp(path, folder, n) != 0)
        return nullptr;
    if (path[n] == '\0')
        return path + n;
    return path[n] == '/' ? path + n + 1 : nullptr;
}

// An overlay mount's folders: where it is mounted, its upper layer (may be
// empty) and its lower layers, as absolute paths.
constexpr std::size_t MaxLayers = 64;
struct Overlay {
    char merged[PATH_MAX];
    char upper[PATH_MAX];
    char work[PATH_MAX];
    char lower[MaxLayers][PATH_MAX];
    std::size_t lowers;
};

bool is_folder(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes path absolute under base where it is relative; false where it
// would not fit.
bool make_absolute(char *path, const char *base)
{
    if (path[0] == '/' || path[0] == '\0')
        return true;
    char joined[PATH_MAX];
    const bool fits = std::snprintf(joined, sizeof joined, "%s/%s", base, path) < PATH_MAX;
    std::memcpy(path, joined, PATH_MAX);
    return fits;
}

// o's layers made absolute under base, into tried: true where every one
// of them is there, and the work folder holds overlayfs's own "work".
bool layers_under(const Overlay &o, const char *base, Overlay &tried)
{
    tried = o;
    bool all = make_absolute(tried.upper, base);
    all = make_absolute(tried.work, base) && all;
    for (std::size_t i = 0; i < tried.lowers; ++i)
        all = make_absolute(tried.lower[i], base) && is_folder(tried.lower[i]) && all;
    if (tried.upper[0] != '\0') {
        char work[PATH_MAX + 8];
        std::snprintf(work, sizeof work, "%s/work", tried.work);
        all = all && is_folder(tried.upper) && is_folder(work);
    }
    return all;
}

// Makes the layer paths absolute. A mount made with relative paths lists
// them as given, relative to where it was made: the current folder and
// the folders above the mount point are tried, and taken where the work
// folder there holds overlayfs's own "work" folder and every layer exists.
bool resolve_layers(Overlay &o)
{
    if (o.upper[0] == '/' || (o.upper[0] == '\0' && (o.lowers == 0 || o.lower[0][0] == '/')))
        return true;
    // Far larger than a stack should hold.
    static Overlay tried;
    char base[PATH_MAX];
    if (!getcwd(base, sizeof base))
        base[0] = '\0';
    char above[PATH_MAX];
    std::snprintf(above, sizeof above, "%s", o.merged);
    for (;;) {
        if (base[0] != '\0' && layers_under(o, base, tried)) {
            o = tried;
            return true;
        }
        char *slash = std::strrchr(above, '/');
        if (!slash || slash == above)
            return false;
        *slash = '\0';
        std::snprintf(base, sizeof base, "%s", above);
    }
}

// Adds the layers of a "lowerdir=" value: split by ':', "\:" inside a
// name, "::" before the data-only ones.
void add_lower_layers(Overlay &o, const char *value)
{
    std::size_t n = 0;
    for (const char *c = value;; ++c) {
        if (*c == '\\' && c[1] == ':') {
            ++c;
        } else if (*c == ':' || *c == '\0') {
            if (n > 0 && o.lowers < MaxLayers)
                o.lower[o.lowers++][n] = '\0';
            n = 0;
            if (*c == '\0')
                return;
            continue;
        }
        if (o.lowers < MaxLayers && n + 1 < PATH_MAX)
            o.lower[o.lowers][n++] = *c;
    }
}

// Takes one option of an overlay mount, "name=value", where it names a
// layer or the work folder.
void take_option(Overlay &o, char *option)
{
    char *value = std::strchr(option, '=');
    if (!value)
        return;
    *value++ = '\0';
    if (std::strcmp(option, "upperdir") == 0) {
        std::snprintf(o.upper, sizeof o.upper, "%s", value);
    } else if (std::strcmp(option, "workdir") == 0) {
        std::snprintf(o.work, sizeof o.work, "%s", value);
    } else if (std::strcmp(option, "lowerdir+") == 0 || std::strcmp(option, "datadir+") == 0) {
        if (o.lowers < MaxLayers)
            std::snprintf(o.lower[o.lowers++], PATH_MAX, "%s", value);
    } else if (std::strcmp(option, "lowerdir") == 0) {
        add_lower_layers(o, value);
    }
}

// Reads an overlay mount's layers from its options: "upperdir=",
// "workdir=", and "lowerdir=" with its layers, or one "lowerdir+=" or
// "datadir+=" a layer.
bool read_overlay(const Mount &mount, Overlay &o)
{
    o.lowers = 0;
    o.upper[0] = o.work[0] = '\0';
    std::snprintf(o.merged, sizeof o.merged, "%s", mount.mount_point);
    char *save = nullptr;
    char none[] = "";
    char *const options = mount.options ? mount.options : none;
    for (char *option = strtok_r(options, ",", &save); option; option = strtok_r(nullptr, ",", &save)) {
        unescape(option);
        take_option(o, option);
    }
    return resolve_layers(o);
}

// Calls view(path) for each path at which the file at path is seen in
// another view of an overlay mount: through the mount where path is in a
// layer, and in each layer where path is in the mount or another layer.
template <typename View>
void for_each_view(const char *path, View view)
{
    MountTable mounts = open_mounts();
    Mount mount;
    static Overlay o;
    while (next_mount(mounts, mount)) {
        if (std::strcmp(mount.type, "overlay") != 0 || !read_overlay(mount, o))
            continue;
        const char *folders[MaxLayers + 2];
        std::size_t count = 0;
        folders[count++] = o.merged;
        if (o.upper[0] != '\0')
            folders[count++] = o.upper;
        for (std::size_t i = 0; i < o.lowers; ++i)
            folders[count++] = o.lower[i];
        for (std::size_t at = 0; at < count; ++at) {
            const char *const rest = inside(path, folders[at]);
            if (!rest)
                continue;
            for (std::size_t other = 0; other < count; ++other) {
                char seen[PATH_MAX];
                if (other != at && std::snprintf(seen, sizeof seen, "%s/%s", folders[other], rest) < PATH_MAX)
                    view(seen);
            }
            break;
        }
    }
    close_mounts(mounts);
}

// The path the open file fd was reached by, from the root.
bool path_of(int fd, char *path, std::size_t size)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, size - 1);
    if (n <= 0 || path[0] != '/')
        return false;
    path[n] = '\0';
    return true;
}

#endif

} // namespace

void describe(int fd, const struct stat &st, Storage &storage)
{
    storage.self.count = storage.under.count = 0;
    if (S_ISBLK(st.st_mode)) {
        (void)add(storage.self, device_node(st.st_rdev));
#ifdef __linux__
        Node backing;
        if (loop_backing(fd, backing))
            (void)add(storage.self, backing);
#endif
    } else {
        (void)add(storage.self, file_node(st));
#ifdef __linux__
        char path[PATH_MAX];
        if (S_ISREG(st.st_mode) && path_of(fd, path, sizeof path)) {
            for_each_view(path, [&](const char *seen) {
                struct stat view;
                if (stat(seen, &view) == 0 && S_ISREG(view.st_mode))
                    (void)add(storage.self, file_node(view));
            });
        }
#endif
    }
    for (std::size_t i = 0; i < storage.self.count; ++i) {
        const Node &node = storage.self.node[i];
        (void)add(storage.under, node);
#ifdef __linux__
        if (S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))
            add_device(storage.under, node.dev, 0);
#endif
    }
#ifndef __linux__
    (void)fd;
#endif
}

bool overlap(const Storage &a, const Storage &b)
{
    for (std::size_t i = 0; i < a.self.count; ++i)
        if (holds(b.under, a.self.node[i]))
            return true;
    for (std::size_t i = 0; i < b.self.count; ++i)
        if (holds(a.under, b.self.node[i]))
            return true;
    return false;
}

bool same(const Storage &a, const Storage &b)
{
    for (std::size_t i = 0; i < a.self.count; ++i)
        if (holds(b.self, a.self.node[i]))
            return true;
    return false;
}

bool lock_views(int fd, bool (*lock)(int view))
{
    release_views();
    bool locked = true;
#ifdef __linux__
    char path[PATH_MAX];
    if (!path_of(fd, path, sizeof path))
        return true;
    for_each_view(path, [&](const char *seen) {
        // Read-only and without waiting: a view is only opened to lock it.
        const int view = open(seen, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (view < 0)
            return;
        if (view_count == MaxViews || fstat(view, &st) != 0 || !S_ISREG(st.st_mode)) {
            (void)close(view);
            return;
        }
        view_fds[view_count++] = view;
        locked = locked && lock(view);
    });
#else
    (void)fd, (void)lock;
#endif
    return locked;
}

void release_views()
{
    while (view_count > 0)
        (void)close(view_fds[--view_count]);
}

} // namespace storage
} // namespace recslice
