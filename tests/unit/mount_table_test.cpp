// The table of mounts and an overlay's layers, read from lines exactly as
// Linux writes them in /proc/self/mountinfo (each captured from a kernel,
// the odd names made to show its escapes).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "same_object/mount_table.h"

namespace {

using recslice::Mount;
using recslice::OverlayLayers;

struct Split {
    bool ok;
    Mount mount;
    std::string line; // what the fields point into
};

Split split(const std::string &text)
{
    Split s{false, {}, text};
    s.ok = recslice::split_mount(&s.line[0], s.mount);
    return s;
}

// The layers of an overlay's options: upper, work, then each lower one.
std::vector<std::string> layers(const char *options)
{
    OverlayLayers read(options);
    char path[4096];
    std::vector<std::string> all;
    EXPECT_TRUE(read.upper(path, sizeof path));
    all.emplace_back(path);
    EXPECT_TRUE(read.work(path, sizeof path));
    all.emplace_back(path);
    bool fits = true;
    while (read.next_lower(path, sizeof path, fits))
        all.emplace_back(path);
    EXPECT_TRUE(fits);
    return all;
}

TEST(MountTable, FieldsAsTheKernelWritesThem)
{
    struct Case {
        const char *line;
        std::uint64_t id;
        unsigned major, minor;
        const char *root, *mount_point, *type, *options;
    };
    const Case cases[] = {
        // An empty source is an empty field: two blanks in a row.
        {"69 47 0:41 / /tmp/ov/m rw,relatime - overlay  rw,lowerdir=/tmp/ov/l2,upperdir=/tmp/ov/u2,workdir=/tmp/ov/w2",
         69, 0, 41, "/", "/tmp/ov/m", "overlay", "rw,lowerdir=/tmp/ov/l2,upperdir=/tmp/ov/u2,workdir=/tmp/ov/w2"},
        // A bind of a folder inside: the root field says which.
        {"70 47 0:41 /d /tmp/ov/sub rw,relatime - overlay x rw,lowerdir=l", 70, 0, 41, "/d", "/tmp/ov/sub", "overlay",
         "rw,lowerdir=l"},
        // A newline in the mount point, a blank in the source.
        {"67 47 254:0 /tmp/ov/l2 /tmp/ov/new\\012line rw,relatime - ext4 /dev/vda rw,discard", 67, 254, 0, "/tmp/ov/l2",
         "/tmp/ov/new\nline", "ext4", "rw,discard"},
        {"67 47 0:41 / /tmp/ov/m rw,relatime - tmpfs tmp\\040fs rw", 67, 0, 41, "/", "/tmp/ov/m", "tmpfs", "rw"},
        // Optional fields before the dash, any number of them.
        {"36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue", 36, 98, 0, "/mnt1", "/mnt2",
         "ext3", "rw,errors=continue"},
        {"36 35 98:0 / /a\\134b rw shared:1 master:2 propagate_from:3 unbindable - ext3 /dev/root rw", 36, 98, 0, "/",
         "/a\\b", "ext3", "rw"},
    };
    for (const Case &c : cases) {
        const Split s = split(c.line);
        ASSERT_TRUE(s.ok) << c.line;
        EXPECT_EQ(s.mount.id, c.id) << c.line;
        EXPECT_EQ(s.mount.major, c.major) << c.line;
        EXPECT_EQ(s.mount.minor, c.minor) << c.line;
        EXPECT_STREQ(s.mount.root, c.root) << c.line;
        EXPECT_STREQ(s.mount.mount_point, c.mount_point) << c.line;
        EXPECT_STREQ(s.mount.type, c.type) << c.line;
        EXPECT_STREQ(s.mount.options, c.options) << c.line;
    }
}

TEST(MountTable, LinesOfAnotherShapeAreNotMounts)
{
    for (const char *line : {"", "36 35 98:0 /mnt1 /mnt2 rw", "36 35 98:0 / /m rw - ext3", "x 35 98:0 / /m rw - a b c",
                             "36 35 98 / /m rw - a b c", "36 35 98:0 / /m rw - a"})
        EXPECT_FALSE(split(line).ok) << line;
}

TEST(OverlayLayers, EveryEscapeUndone)
{
    // Folders named "lo,wer", "b\sl", "up,per" and "wo rk": the kernel
    // keeps the mount's own backslashes and escapes them again.
    EXPECT_EQ(layers("rw,lowerdir=lo\\134\\054wer:b\\134\\134sl,upperdir=up\\134\\054per,workdir=wo\\040rk,uuid=on"),
              (std::vector<std::string>{"up,per", "wo rk", "lo,wer", "b\\sl"}));
    // A colon inside a name, and "::" before the data-only layers.
    EXPECT_EQ(layers("rw,lowerdir=c\\134:l:d::e,upperdir=u,workdir=w,uuid=on"),
              (std::vector<std::string>{"u", "w", "c:l", "d", "e"}));
    // Layers given one an option are taken as they are.
    EXPECT_EQ(layers("ro,lowerdir+=/tmp/ov/b\\134sl,lowerdir+=/tmp/ov/co:lon,datadir+=/tmp/ov/l2"),
              (std::vector<std::string>{"", "", "/tmp/ov/b\\sl", "/tmp/ov/co:lon", "/tmp/ov/l2"}));
}

TEST(OverlayLayers, AnyNumberOfThem)
{
    std::string options = "rw,lowerdir=";
    std::vector<std::string> want = {"u", "w"};
    for (int i = 1; i <= 500; ++i) {
        options += (i > 1 ? ":l" : "l") + std::to_string(i);
        want.push_back("l" + std::to_string(i));
    }
    options += ",upperdir=u,workdir=w";
    EXPECT_EQ(layers(options.c_str()), want);
}

TEST(OverlayLayers, OneTooLongToHoldIsSaid)
{
    OverlayLayers read("rw,lowerdir=short:a-layer-too-long,upperdir=up");
    char path[8];
    bool fits = true;
    ASSERT_TRUE(read.next_lower(path, sizeof path, fits));
    EXPECT_STREQ(path, "short");
    EXPECT_FALSE(read.next_lower(path, sizeof path, fits));
    EXPECT_FALSE(fits);
    EXPECT_FALSE(read.upper(path, 2));
}

} // namespace
