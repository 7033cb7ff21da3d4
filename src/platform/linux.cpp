// What only Linux shows of a file when it is first described: the kind of
// file system it is on, and for a loop device the file or device it reads,
// by the numbers the device's status gives.

#include "posix_private.h"

#include <cstdint>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <linux/loop.h>

namespace recslice {

void posix::describe_more(int fd, const struct stat &st, Described &d)
{
    if (S_ISREG(st.st_mode)) {
        struct statfs fs;
        // The kinds are 32-bit numbers in a signed word, which on a 32-bit
        // system is 32 bits wide: widened as it is, btrfs's would come out
        // negative.
        if (fd >= 0 ? fstatfs(fd, &fs) == 0 : statfs(d.name, &fs) == 0)
            d.fs_type = static_cast<std::uint32_t>(fs.f_type);
        return;
    }
    // A loop device is also the file it reads, exactly, whatever its name.
    struct loop_info64 info;
    if (S_ISBLK(st.st_mode) && fd >= 0 && ioctl(fd, LOOP_GET_STATUS64, &info) == 0)
        (void)d.ids.add(info.lo_rdevice != 0 ? device_id(static_cast<dev_t>(info.lo_rdevice))
                                             : ObjectId{false, info.lo_device, {info.lo_inode, 0}});
}

bool posix::sync_file_system(int fd)
{
    return syncfs(fd) == 0;
}

} // namespace recslice
