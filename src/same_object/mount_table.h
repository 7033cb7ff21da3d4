#ifndef RECSLICE_MOUNT_TABLE_H
#define RECSLICE_MOUNT_TABLE_H

// Linux's table of mounts, /proc/self/mountinfo, read as the kernel writes
// it, and the options of an overlay mount that name its layers: text in,
// text out. The rest of the platform layer asks the system about the paths
// these give; the unit tests hold these to lines as the kernel writes them.
//
// A line is ten or more fields split by single blanks: ID, parent ID,
// MAJOR:MINOR, root, mount point, mount options, any optional fields, "-",
// type, source, the file system's own options. An empty source is an empty
// field, so blanks are never run together. In every field the kernel
// writes blank, tab, newline and backslash as octal escapes (\040, \011,
// \012, \134); an overlay's options escape comma and equals sign too.

#include <cstddef>
#include <cstdint>

namespace recslice {

struct Mount {
    std::uint64_t id;
    unsigned major, minor;   // what files on it report as their device
    const char *root;        // the directory of its file system that it shows
    const char *mount_point; // where it shows it, from the process's root
    const char *type;
    const char *options; // the file system's own, still escaped
};

// Splits one line, without its newline, in place; false for a line of
// another shape. Every field kept but options is unescaped; the source
// is not kept.
bool split_mount(char *line, Mount &mount);

// An overlay mount's layers, from its options, with the kernel's escapes
// and the overlay's own undone: the upper layer and its work directory
// ("upperdir=", "workdir="), and each lower layer in order, whether the
// mount was given one list ("lowerdir=A:B", where a backslash takes the
// next character as it is and "::" starts the data-only layers) or one
// layer an option ("lowerdir+=", "datadir+=", taken as they are). Paths
// are as the mount was given them: they may be relative. Each call writes
// into out, of size bytes, and is false where the path would not fit.
class OverlayLayers {
public:
    explicit OverlayLayers(const char *options) : options_(options), next_(options) {}

    // "" where the mount has no upper layer.
    bool upper(char *out, std::size_t size) const { return find("upperdir", out, size); }
    bool work(char *out, std::size_t size) const { return find("workdir", out, size); }

    // The next lower layer into out: false once there are no more, or
    // where the layer would not fit (then fits is false).
    bool next_lower(char *out, std::size_t size, bool &fits);

private:
    bool find(const char *name, char *out, std::size_t size) const;

    const char *options_;
    const char *next_;           // the next option to look at
    const char *list_ = nullptr; // inside a "lowerdir=" list: its next layer
};

} // namespace recslice

#endif
