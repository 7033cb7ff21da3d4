#!/usr/bin/python3
# A FUSE driver that shows directory BACKING at MOUNT and keeps no file of
# it open: each operation opens what it needs and closes it again, so no
# driver's open files say what it shows.
# usage: per_op_fuse.py BACKING MOUNT
import os
import sys

import fusepy


class PerOperation(fusepy.Operations):
    def __init__(self, root):
        self.root = root

    def _path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise fusepy.FuseOSError(e.errno)
        keys = ('st_mode', 'st_nlink', 'st_uid', 'st_gid', 'st_size', 'st_atime', 'st_mtime', 'st_ctime')
        attrs = {k: getattr(st, k) for k in keys}
        attrs.update(st_atime=st.st_atime_ns / 1e9, st_mtime=st.st_mtime_ns / 1e9, st_ctime=st.st_ctime_ns / 1e9)
        return attrs

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self._path(path))

    def open(self, path, flags):
        return 0

    def create(self, path, mode, fi=None):
        os.close(os.open(self._path(path), os.O_WRONLY | os.O_CREAT, mode))
        return 0

    def _through(self, path, flags, act):
        # The backing file is opened for the one operation and closed again.
        fd = os.open(self._path(path), flags)
        try:
            return act(fd)
        finally:
            os.close(fd)

    def read(self, path, size, offset, fh):
        return self._through(path, os.O_RDONLY, lambda fd: os.pread(fd, size, offset))

    def write(self, path, data, offset, fh):
        return self._through(path, os.O_WRONLY, lambda fd: os.pwrite(fd, data, offset))

    def truncate(self, path, length, fh=None):
        os.truncate(self._path(path), length)

    def utimens(self, path, times=None):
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


if __name__ == '__main__':
    fusepy.FUSE(PerOperation(os.path.abspath(sys.argv[1])), os.path.abspath(sys.argv[2]), foreground=False, nothreads=True, default_permissions=True)
