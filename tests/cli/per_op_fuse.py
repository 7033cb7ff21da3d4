#!/usr/bin/python3
# A FUSE driver that shows directory BACKING at MOUNT, or with --image the
# bytes of the file IMAGE past its first 512 as MOUNT/data.bin (as a
# driver of an image format would show a file in it), and keeps no file
# open: each operation opens what it needs and closes it again, so no
# driver's open files say what it shows or reads. With --fold it finds
# names in BACKING whatever their case (ASCII) and keeps no access or
# modification times that it is given.
# usage: per_op_fuse.py [--fold] BACKING MOUNT
#        per_op_fuse.py --image IMAGE MOUNT
import errno
import os
import stat
import sys

import fusepy


def through(path, flags, act):
    # The backing file is opened for the one operation and closed again.
    fd = os.open(path, flags)
    try:
        return act(fd)
    finally:
        os.close(fd)


def times_of(st):
    return dict(st_atime=st.st_atime_ns / 1e9, st_mtime=st.st_mtime_ns / 1e9, st_ctime=st.st_ctime_ns / 1e9)


class PerOperation(fusepy.Operations):
    def __init__(self, root, fold=False):
        self.root = root
        self.fold = fold

    def _path(self, path):
        name = path.lstrip('/')
        if self.fold and name and not os.path.exists(os.path.join(self.root, name)):
            # The one level the tests use: a name in BACKING itself.
            name = next((n for n in os.listdir(self.root) if n.lower() == name.lower()), name)
        return os.path.join(self.root, name)

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise fusepy.FuseOSError(e.errno)
        keys = ('st_mode', 'st_nlink', 'st_uid', 'st_gid', 'st_size')
        attrs = {k: getattr(st, k) for k in keys}
        attrs.update(times_of(st))
        return attrs

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self._path(path))

    def open(self, path, flags):
        return 0

    def create(self, path, mode, fi=None):
        os.close(os.open(self._path(path), os.O_WRONLY | os.O_CREAT, mode))
        return 0

    def read(self, path, size, offset, fh):
        return through(self._path(path), os.O_RDONLY, lambda fd: os.pread(fd, size, offset))

    def write(self, path, data, offset, fh):
        return through(self._path(path), os.O_WRONLY, lambda fd: os.pwrite(fd, data, offset))

    def truncate(self, path, length, fh=None):
        os.truncate(self._path(path), length)

    def utimens(self, path, times=None):
        if self.fold:
            return
        # A time left as it is comes as a second or so past 1970.
        st = os.stat(self._path(path))
        if times is None:
            os.utime(self._path(path))
            return
        atime, mtime = times
        os.utime(self._path(path), ns=(int(atime * 1e9) if atime >= 2 else st.st_atime_ns,
                                        int(mtime * 1e9) if mtime >= 2 else st.st_mtime_ns))

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        return 0

    def release(self, path, fh):
        return 0


class ImageWindow(fusepy.Operations):
    Header = 512

    def __init__(self, image):
        self.image = image

    def getattr(self, path, fh=None):
        if path == '/':
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2)
        if path != '/data.bin':
            raise fusepy.FuseOSError(errno.ENOENT)
        st = os.stat(self.image)
        attrs = dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=max(st.st_size - self.Header, 0))
        attrs.update(times_of(st))
        return attrs

    def readdir(self, path, fh):
        return ['.', '..', 'data.bin']

    def open(self, path, flags):
        return 0

    def read(self, path, size, offset, fh):
        return through(self.image, os.O_RDONLY, lambda fd: os.pread(fd, size, self.Header + offset))

    def write(self, path, data, offset, fh):
        return through(self.image, os.O_WRONLY, lambda fd: os.pwrite(fd, data, self.Header + offset))

    def truncate(self, path, length, fh=None):
        os.truncate(self.image, self.Header + length)


if __name__ == '__main__':
    if sys.argv[1] == '--image':
        operations, mount = ImageWindow(os.path.abspath(sys.argv[2])), sys.argv[3]
    elif sys.argv[1] == '--fold':
        operations, mount = PerOperation(os.path.abspath(sys.argv[2]), fold=True), sys.argv[3]
    else:
        operations, mount = PerOperation(os.path.abspath(sys.argv[1])), sys.argv[2]
    fusepy.FUSE(operations, os.path.abspath(mount), foreground=False, nothreads=True, default_permissions=True)
