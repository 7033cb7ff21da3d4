// The POSIX half of the platform layer: what every POSIX system shares.
// What only Linux shows of a file is in linux.cpp.

#include "posix_private.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace recslice {

namespace {

// The latest interrupt that came, 0 until then, which the process dies
// of; and how many have come.
volatile std::sig_atomic_t caught = 0;
volatile std::sig_atomic_t interrupts = 0;
// The signals that interrupt a run, once watch_interrupts has run.
sigset_t watched_set;
// Standard input was closed when the process started: the directory that
// holds its descriptor is no stream of the tool's.
bool stdin_closed = false;

// Moves a descriptor the tool opened off 0, 1 and 2, which belong to the
// console streams even while they are closed: the new descriptor, or -1
// with fd still open where it cannot move. Defence only: start_process
// takes 0, 1 and 2 before anything else is opened, so no descriptor the
// tool opens lands there.
int above_std(int fd)
{
    if (fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD, 3);
    if (moved >= 0)
        (void)close(fd);
    return moved;
}

void on_interrupt(int signo)
{
    caught = signo;
    interrupts = interrupts + 1;
}

// Waits until a read of fd would not wait, or for wait_ms: done,
// interrupted or timed_out. The interrupts are held back while the flag is
// looked at and let in only inside the wait itself, so one that comes
// just before the wait still ends it.
Io wait_readable(int fd, std::uint64_t wait_ms)
{
    sigset_t open;
    (void)sigprocmask(SIG_BLOCK, &watched_set, &open);
    struct pollfd p = {fd, POLLIN, 0};
    struct timespec limit = {static_cast<time_t>(wait_ms / 1000), static_cast<long>(wait_ms % 1000 * 1000000)};
    int ready = -1;
    while (caught == 0 && (ready = ppoll(&p, 1, wait_ms == Forever ? nullptr : &limit, &open)) < 0 && errno == EINTR) {
    }
    (void)sigprocmask(SIG_SETMASK, &open, nullptr);
    if (caught != 0)
        return Io::interrupted;
    return ready == 0 ? Io::timed_out : Io::done;
}

// Waits until a write to fd would not wait; false once more interrupts
// have come than it bears. As in wait_readable, no interrupt can slip in
// before the wait.
bool wait_writable(int fd, Patience patience)
{
    sigset_t open;
    (void)sigprocmask(SIG_BLOCK, &watched_set, &open);
    struct pollfd p = {fd, POLLOUT, 0};
    while (interrupts <= bearable(patience) && ppoll(&p, 1, nullptr, &open) < 0 && errno == EINTR) {
    }
    (void)sigprocmask(SIG_SETMASK, &open, nullptr);
    return interrupts <= bearable(patience);
}

bool would_block(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

// The pieces, from the front, as one gather write's vector of at most
// room bytes: how many entries it holds.
int gather(const Piece *pieces, std::size_t count, std::size_t room, struct iovec *io)
{
    std::size_t n = 0;
    for (; n < count && room > 0; ++n) {
        const std::size_t size = pieces[n].size < room ? pieces[n].size : room;
        io[n] = {const_cast<void *>(pieces[n].data), size};
        room -= size;
    }
    return static_cast<int>(n);
}

// Once patience has run out, a write takes only what the descriptor takes
// at once: a pipe or socket is asked for no more than that (RWF_NOWAIT),
// however its room compares with the size it takes whole. Where the
// system has no such write (a terminal, an older kernel), only where poll
// says there is room, and no more than PIPE_BUF bytes, which a pipe takes
// whole or not at all, so that the write cannot wait.
IoResult write_at_once(int fd, const Piece *pieces, std::size_t count)
{
    struct iovec io[MaxPieces];
#ifdef RWF_NOWAIT
    // A file never keeps a write waiting, and may refuse such a write
    // where it would only be slow.
    struct stat st;
    if (fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        const ssize_t put = pwritev2(fd, io, gather(pieces, count, SIZE_MAX, io), -1, RWF_NOWAIT);
        if (put >= 0)
            return {Io::done, static_cast<std::size_t>(put)};
        if (would_block(errno))
            return {Io::interrupted, 0};
        if (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS && errno != EINTR)
            return {Io::failed, 0};
    }
#endif
    struct pollfd ready = {fd, POLLOUT, 0};
    if (poll(&ready, 1, 0) <= 0)
        return {Io::interrupted, 0};
    const ssize_t some = writev(fd, io, gather(pieces, count, PIPE_BUF, io));
    if (some >= 0)
        return {Io::done, static_cast<std::size_t>(some)};
    return {would_block(errno) || errno == EINTR ? Io::interrupted : Io::failed, 0};
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// How many symbolic links a name is followed through, as the kernel does.
constexpr int MaxLinks = 40;

// Where name is a symbolic link, the name it leads to, into name: false
// where it is none, or the name would not fit. A relative link is read
// from the link's own directory.
bool follow_link(char *name)
{
    char target[PATH_MAX];
    const ssize_t n = readlink(name, target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
        return false;
    const char *const slash = std::strrchr(name, '/');
    const std::size_t directory = target[0] == '/' || !slash ? 0 : static_cast<std::size_t>(slash - name) + 1;
    if (directory + static_cast<std::size_t>(n) >= PATH_MAX)
        return false;
    std::memcpy(name + directory, target, static_cast<std::size_t>(n));
    name[directory + static_cast<std::size_t>(n)] = '\0';
    return true;
}

// The entry path names, into entry (PATH_MAX): path, or where path is a
// symbolic link (or a chain of them), the name the last link leads to.
// False where the chain is too long, or a name would not fit.
bool entry_of(const char *path, char *entry)
{
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return false;
    std::memcpy(entry, path, length + 1);
    for (int link = 0; link < MaxLinks; ++link) {
        struct stat st;
        if (lstat(entry, &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        if (!follow_link(entry))
            return false;
    }
    return false;
}

// Makes the file path names, which is not there yet: through a symbolic
// link to a name not there yet (or a chain of them), under the name the
// last link leads to, whose directory then holds its entry. The descriptor;
// or -1, EEXIST where another process made the file meanwhile.
int make_file(const char *name)
{
    char path[PATH_MAX];
    const std::size_t length = std::strlen(name);
    if (length >= sizeof path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(path, name, length + 1);
    for (int link = 0; link <= MaxLinks; ++link) {
        // O_EXCL follows no link: one that dangles is EEXIST too.
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        if (!follow_link(path)) {
            errno = EEXIST;
            return -1;
        }
    }
    errno = ELOOP;
    return -1;
}

// Opens path for writing, without truncating; created says whether this
// open made the file.
int open_for_writing(const char *path, bool &created)
{
    created = false;
    int fd = open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    fd = make_file(path);
    created = fd >= 0;
    // Another process made it in between: opened as it is, and not this
    // run's to remove.
    if (fd < 0 && errno == EEXIST)
        fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    return fd;
}

// Removes the entry of path (entry_of), the file made, where it is still
// that file: not the link that led to it, nor another file put there.
void unlink_made(const char *path, const struct stat &made)
{
    char entry[PATH_MAX];
    struct stat named;
    if (entry_of(path, entry) && lstat(entry, &named) == 0 && same_file(made, named))
        (void)unlink(entry);
}

// From here on the signals raise the flag, but for those ignored at start.
void watch(const int *signals, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        struct sigaction old;
        if (sigaction(signals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction on = {};
        on.sa_handler = on_interrupt;
        sigemptyset(&on.sa_mask);
        // No SA_RESTART, so a read that waits returns.
        on.sa_flags = 0;
        if (sigaction(signals[i], &on, nullptr) == 0)
            sigaddset(&watched_set, signals[i]);
    }
}

// What a stat says a file is.
FileKind kind_of(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return FileKind::regular;
    if (S_ISBLK(st.st_mode))
        return FileKind::block;
    if (S_ISFIFO(st.st_mode))
        return FileKind::fifo;
    if (S_ISSOCK(st.st_mode))
        return FileKind::socket;
    return FileKind::other;
}

// The description stat gives of a file: its kind and the object it is.
void describe_stat(int fd, const struct stat &st, Described &d)
{
    d.kind = kind_of(st);
    d.fd = fd;
    if (d.kind == FileKind::block)
        (void)d.ids.add(posix::device_id(st.st_rdev));
    else if (d.kind != FileKind::other)
        (void)d.ids.add(posix::file_id(st));
    posix::describe_more(fd, st, d);
}

// A stream over the open descriptor fd, moved off 0, 1 and 2; null, with
// fd closed, where there is none to be had.
std::FILE *stream_over(int fd, const char *mode)
{
    const int moved = above_std(fd);
    std::FILE *const stream = moved < 0 ? nullptr : fdopen(moved, mode);
    if (!stream)
        (void)close(moved < 0 ? fd : moved);
    return stream;
}

// Whether an fsync that failed with error failed only because the file
// has nothing to make durable: a pipe, a socket, a terminal, most
// character devices.
bool nothing_to_sync(int error)
{
#if EOPNOTSUPP != ENOTSUP
    if (error == EOPNOTSUPP)
        return true;
#endif
    return error == EINVAL || error == EROFS || error == ENOTSUP;
}

// Takes descriptors 0, 1 and 2 where they are closed, so that no file the
// tool opens lands on one: the null device for stdout and stderr, so that
// console text has somewhere to go, and for stdin the root directory, which
// no read takes and which /dev/stdin cannot open as a source. Each open
// lands on the lowest free descriptor, the one being taken.
void guard_std_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int taken = fd == 0 ? open("/", O_RDONLY | O_DIRECTORY) : open("/dev/null", O_WRONLY);
        if (taken >= 0 && taken != fd) {
            (void)dup2(taken, fd);
            (void)close(taken);
        }
        if (fd == 0)
            stdin_closed = true;
    }
}

// From here on the interrupts only raise the flag.
void watch_interrupts()
{
    // Every signal whose default ends the process, but for those a fault in
    // the program itself raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
    // SIGABRT, SIGSYS), and SIGPIPE and SIGXFSZ, which are ignored.
    static const int watched[] = {
        SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGIO
        SIGIO,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
    };
    sigemptyset(&watched_set);
    watch(watched, sizeof watched / sizeof watched[0]);
#ifdef SIGRTMIN
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
        watch(&signo, 1);
#endif
}

} // namespace

int sys::descriptor(std::FILE *stream)
{
    return fileno(stream);
}

IoResult read_some(std::FILE *stream, void *buffer, std::size_t size, std::uint64_t wait_ms)
{
    const int fd = sys::descriptor(stream);
    Io waited = wait_ms == 0 ? Io::done : wait_readable(fd, wait_ms);
    while (waited == Io::done) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0)
            return {got > 0 ? Io::done : Io::end, static_cast<std::size_t>(got)};
        // Another process made the descriptor non-blocking: it is waited on
        // all the same.
        if (would_block(errno))
            waited = wait_readable(fd, wait_ms == 0 ? Forever : wait_ms);
        else if (errno != EINTR)
            return {Io::failed, 0};
        else if (caught != 0)
            return {Io::interrupted, 0};
    }
    return {waited, 0};
}

// writev takes at most IOV_MAX pieces at once.
static_assert(MaxPieces <= IOV_MAX, "one gather write takes every piece");

IoResult sys::write_once(int fd, const Piece *pieces, std::size_t count, Patience patience)
{
    struct iovec io[MaxPieces];
    const int n = gather(pieces, count, SIZE_MAX, io);
    for (;;) {
        if (interrupts > bearable(patience))
            return write_at_once(fd, pieces, count);
        const ssize_t put = writev(fd, io, n);
        if (put >= 0)
            return {Io::done, static_cast<std::size_t>(put)};
        if (would_block(errno)) {
            if (!wait_writable(fd, patience))
                return {Io::interrupted, 0};
            continue;
        }
        if (errno != EINTR)
            return {Io::failed, 0};
        // timeout(1) may send its signal twice in a row, so a second
        // interrupt must not end the process: it only makes this write give
        // up on a reader that does not read.
        if (interrupts > bearable(patience))
            return {Io::interrupted, 0};
    }
}

bool may_wait(std::FILE *stream)
{
    const int fd = sys::descriptor(stream);
    struct stat st;
    return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(fd));
}

bool data_ready(std::FILE *stream)
{
    struct pollfd p = {sys::descriptor(stream), POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

bool is_console(std::FILE *stream)
{
    const int fd = sys::descriptor(stream);
    return fd >= 0 && isatty(fd);
}

bool same_console(std::FILE *one, std::FILE *other)
{
    const int a = sys::descriptor(one), b = sys::descriptor(other);
    struct stat sa, sb;
    if (!isatty(a) || !isatty(b) || fstat(a, &sa) != 0 || fstat(b, &sb) != 0)
        return false;
#ifdef TIOCGDEV
    // /dev/tty is a device of its own that stands for the process's
    // terminal: the terminal behind each descriptor is asked for.
    unsigned int da = 0, db = 0;
    if (ioctl(a, TIOCGDEV, &da) == 0 && ioctl(b, TIOCGDEV, &db) == 0)
        return da == db;
#endif
    return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

FileSize file_size(std::FILE *stream, std::uint64_t &size)
{
    struct stat st;
    if (fstat(sys::descriptor(stream), &st) != 0)
        return FileSize::unknown;
    if (!S_ISREG(st.st_mode))
        return FileSize::not_regular;
    size = static_cast<std::uint64_t>(st.st_size);
    return FileSize::regular;
}

bool truncate_file(std::FILE *stream, std::uint64_t size)
{
    return ftruncate(sys::descriptor(stream), static_cast<off_t>(size)) == 0;
}

bool stream_closed(std::FILE *stream)
{
    const int fd = sys::descriptor(stream);
    return (fd == 0 && stdin_closed) || (fcntl(fd, F_GETFD) == -1 && errno == EBADF);
}

void binary_mode(std::FILE *)
{
    // POSIX streams never change bytes.
}

std::uint64_t write_offset(std::FILE *stream)
{
    const int fd = sys::descriptor(stream);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const int flags = fcntl(fd, F_GETFL);
    const off_t at = flags != -1 && (flags & O_APPEND) ? st.st_size : lseek(fd, 0, SEEK_CUR);
    return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

void start_process()
{
    guard_std_streams();
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    watch_interrupts();
}

bool interrupted()
{
    return caught != 0;
}

void end_as_interrupted()
{
    const int signo = caught;
    (void)std::signal(signo, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    (void)sigprocmask(SIG_UNBLOCK, &set, nullptr);
    (void)std::raise(signo);
    _exit(128 + signo);
}

std::uint64_t monotonic_ms()
{
    struct timespec now;
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

// --- the run's files

ObjectId posix::file_id(const struct stat &st)
{
    return {false, static_cast<std::uint64_t>(st.st_dev), {static_cast<std::uint64_t>(st.st_ino), 0}};
}

ObjectId posix::device_id(dev_t dev)
{
    return {true, static_cast<std::uint64_t>(dev), {0, 0}};
}

bool posix::hold(Descriptors &held, int fd)
{
    if (held.count == held.room) {
        const std::size_t room = held.room == 0 ? 4 : 2 * held.room;
        void *const grown = std::realloc(held.fds, room * sizeof *held.fds);
        if (!grown) {
            (void)close(fd);
            return false;
        }
        held.fds = static_cast<int *>(grown);
        held.room = room;
    }
    held.fds[held.count++] = fd;
    return true;
}

std::FILE *sys::open_reading(const char *path)
{
    const int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        (void)close(fd);
        return nullptr;
    }
    return stream_over(fd, "rb");
}

std::FILE *sys::open_writing(const char *path, WriteOpen &how)
{
    bool created = false;
    const int fd = open_for_writing(path, created);
    how = WriteOpen::unopenable;
    if (fd < 0)
        return nullptr;
    // Moved off the console streams' descriptors while it still has the
    // name it was made under, so that a file made here and then refused
    // can be taken away.
    struct stat made;
    const bool known = fstat(fd, &made) == 0;
    std::FILE *const file = stream_over(fd, "wb");
    // Defence only, as above_std: a stream fails here only where fdopen
    // cannot allocate.
    if (!file) {
        struct stat named;
        if (created && known && stat(path, &named) == 0 && same_file(made, named))
            unlink_made(path, made);
        return nullptr;
    }
    how = created ? WriteOpen::created : WriteOpen::opened;
    return file;
}

std::FILE *sys::open_looking(const char *)
{
    return nullptr;
}

void sys::remove_created(const char *path, std::FILE *file)
{
    struct stat opened;
    if (fstat(descriptor(file), &opened) == 0)
        unlink_made(path, opened);
}

bool sys::still_named(const char *path, std::FILE *file)
{
    struct stat opened, named;
    return fstat(descriptor(file), &opened) == 0 && stat(path, &named) == 0 && same_file(opened, named);
}

int sys::keep_directory(const char *path)
{
    // The directory that holds the file's entry, not the link's where the
    // name is one.
    char entry[PATH_MAX];
    if (!entry_of(path, entry))
        return -1;
    char directory[PATH_MAX];
    const char *slash = std::strrchr(entry, '/');
    if (!slash)
        return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The directory of "/x" is the root.
    const std::size_t n = slash == entry ? 1 : static_cast<std::size_t>(slash - entry);
    if (n >= sizeof directory)
        return -1;
    std::memcpy(directory, entry, n);
    directory[n] = '\0';
    return open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void sys::describe(std::FILE *stream, Described &d)
{
    d = Described();
    const int fd = descriptor(stream);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return;
    describe_stat(fd, st, d);
}

void sys::describe_name(const char *path, Described &d)
{
    d = Described();
    d.name = path;
    struct stat st;
    if (stat(path, &st) == 0)
        describe_stat(-1, st, d);
}

sys::Lock sys::lock(std::FILE *file)
{
    if (flock(descriptor(file), LOCK_EX | LOCK_NB) == 0)
        return Lock::held;
    // A file system that keeps no locks says ENOLCK; any other refusal may
    // be another run's lock, reported so by a FUSE driver.
    return errno == ENOLCK ? Lock::not_supported : Lock::in_use;
}

void sys::release(Descriptors &held)
{
    for (std::size_t i = 0; i < held.count; ++i)
        (void)close(held.fds[i]);
    std::free(held.fds);
    held = Descriptors();
}

bool sys::empty_file(std::FILE *file)
{
    struct stat st;
    const int fd = descriptor(file);
    return fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || ftruncate(fd, 0) == 0);
}

bool sys::sync_file(std::FILE *file, int directory, bool created)
{
    const int fd = descriptor(file);
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode))
        return fsync(fd) == 0 || nothing_to_sync(errno);
    if (fsync(fd) != 0)
        return false;
    if (!created)
        return true;
    // A directory the user may write but not read cannot be opened to sync
    // its entry: the whole file system is synced instead.
    return directory >= 0 ? fsync(directory) == 0 : posix::sync_file_system(fd);
}

bool sys::close_file(std::FILE *file)
{
    return std::fclose(file) == 0;
}

void sys::close_directory(int directory)
{
    if (directory >= 0)
        (void)close(directory);
}

} // namespace recslice
