// The POSIX half of the platform layer.

#include "platform_private.h"
#include "storage.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace recslice {

namespace {

// The interrupt that came, 0 until then, and how many have come.
volatile std::sig_atomic_t caught = 0;
volatile std::sig_atomic_t interrupts = 0;
// The signals that interrupt a run, once watch_interrupts has run.
sigset_t watched_set;

// Moves a descriptor the tool opened off 0, 1 and 2, which belong to the
// console streams even while they are closed: the new descriptor, or -1
// with fd still open where it cannot move.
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

// How a wait for input ended.
enum class Waited { ready, interrupted, timed_out };

// Waits until a read of fd would not wait, or for wait_ms. The interrupts
// are held back while the flag is looked at and let in only inside the
// wait itself, so one that comes just before the wait still ends it.
Waited wait_readable(int fd, std::uint64_t wait_ms = Forever)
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
        return Waited::interrupted;
    return ready == 0 ? Waited::timed_out : Waited::ready;
}

// The interrupts a write with this patience sits through.
int bearable(Patience patience)
{
    return patience == Patience::first_interrupt ? 0 : 1;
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

// An open file and what fstat says of it.
struct Opened {
    int fd;
    struct stat st;
};

bool opened(std::FILE *stream, Opened &file)
{
    file.fd = descriptor(stream);
    return fstat(file.fd, &file.st) == 0;
}

// Whether a and b are one object: the same regular file (under any name,
// or seen through another view of an overlay mount), pipe or socket, the
// same block device under any name (or two loop devices over one file),
// and, where the source is concerned, any two that share bytes: a block
// device and a file on it, a disk and its partitions, a device and those
// stacked on it, a loop device and the file it reads (storage.h).
// Terminals and other character devices never are.
bool one_object(const Opened &a, const Opened &b, bool source)
{
    const auto stored = [](const struct stat &st) { return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode); };
    if (stored(a.st) && stored(b.st)) {
        storage::Storage in_a, in_b;
        storage::describe(a.fd, a.st, in_a);
        storage::describe(b.fd, b.st, in_b);
        return source ? storage::overlap(in_a, in_b) : storage::same(in_a, in_b);
    }
    const bool kinds =
        (S_ISFIFO(a.st.st_mode) && S_ISFIFO(b.st.st_mode)) || (S_ISSOCK(a.st.st_mode) && S_ISSOCK(b.st.st_mode));
    return kinds && a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino;
}

// Locks fd against other writers: false where another holds it. A lock
// that the file system cannot take does not stop the run.
bool lock(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

// What the open destination is to the run: anything but opened refuses it.
// A regular file is locked, and only then cut to zero length.
DestOpen judge(std::FILE *dest, std::FILE *source, std::FILE *out, std::FILE *err)
{
    const int fd = descriptor(dest);
    struct stat st;
    if (fstat(fd, &st) != 0)
        return DestOpen::unopenable;
    const DestOpen verdict = whose(dest, source, out, err);
    if (verdict != DestOpen::opened || !S_ISREG(st.st_mode))
        return verdict;
    // The file is locked under every view of it, so that a run writing it
    // through another view of an overlay mount sees the lock too.
    if (!lock(fd) || !storage::lock_views(fd, lock))
        return DestOpen::in_use;
    return ftruncate(fd, 0) == 0 ? DestOpen::opened : DestOpen::unopenable;
}

// Opens path for writing, without truncating; created says whether this
// open made the file. The descriptor may be 0, 1 or 2.
int open_for_writing(const char *path, bool &created)
{
    created = false;
    int fd = open(path, O_WRONLY | O_NOCTTY);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    created = fd >= 0;
    // Another process made it in between, or it is a symlink to a file not
    // there yet: opened as it is, and not this run's to remove.
    if (fd < 0 && errno == EEXIST)
        fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
    return fd;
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

// The folder that holds a file this run created, open so that its entry
// can be made durable; -1 where the run created none.
int created_folder = -1;

// Opens the folder that holds path.
int open_folder_of(const char *path)
{
    static char folder[MaxNameSize + 1];
    const char *slash = std::strrchr(path, '/');
    if (!slash)
        return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::size_t n = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (n > MaxNameSize)
        return -1;
    std::memcpy(folder, path, n);
    folder[n] = '\0';
    return open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes the file at path that this run created as fd, unless the name
// has come to mean another file since.
void remove_created(const char *path, int fd)
{
    struct stat made, named;
    if (fstat(fd, &made) == 0 && stat(path, &named) == 0 && made.st_dev == named.st_dev && made.st_ino == named.st_ino)
        (void)unlink(path);
}

// A closed stdout or stderr gets the null device in its place.
void guard_std_streams()
{
    for (int fd = 1; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // With standard input closed too, the null device would open on 0:
        // it is put in its place.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0 && null != fd) {
            (void)dup2(null, fd);
            (void)close(null);
        }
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

int descriptor(std::FILE *stream)
{
    return fileno(stream);
}

bool same_object(std::FILE *a, std::FILE *b, bool source)
{
    Opened in_a, in_b;
    return a && b && opened(a, in_a) && opened(b, in_b) && one_object(in_a, in_b, source);
}

std::int64_t read_some(std::FILE *stream, void *buffer, std::size_t size, bool wait, std::uint64_t wait_ms)
{
    const int fd = descriptor(stream);
    if (wait) {
        const Waited waited = wait_readable(fd, wait_ms);
        if (waited != Waited::ready)
            return waited == Waited::interrupted ? ReadInterrupted : ReadTimedOut;
    }
    for (;;) {
        const ssize_t got = read(fd, buffer, size);
        if (got >= 0)
            return got;
        if (would_block(errno)) {
            if (wait_readable(fd) != Waited::ready)
                return ReadInterrupted;
            continue;
        }
        if (errno != EINTR)
            return ReadFailed;
        if (caught != 0)
            return ReadInterrupted;
    }
}

// writev takes at most IOV_MAX pieces at once.
static_assert(MaxPieces <= IOV_MAX, "one gather write takes every piece");

std::int64_t write_once(int fd, const Piece *pieces, std::size_t count, Patience patience)
{
    static struct iovec io[MaxPieces];
    for (;;) {
        // Once patience has run out, only what the descriptor takes at once
        // goes: where it has room, no more than PIPE_BUF bytes, which a
        // pipe takes whole or not at all, so that the write cannot wait.
        std::size_t room = SIZE_MAX;
        if (interrupts > bearable(patience)) {
            struct pollfd ready = {fd, POLLOUT, 0};
            if (poll(&ready, 1, 0) <= 0)
                return WriteGaveUp;
            room = PIPE_BUF;
        }
        std::size_t n = 0;
        for (; n < count && room > 0; ++n) {
            const std::size_t size = pieces[n].size < room ? pieces[n].size : room;
            io[n] = {const_cast<void *>(pieces[n].data), size};
            room -= size;
        }
        const ssize_t put = writev(fd, io, static_cast<int>(n));
        if (put >= 0)
            return put;
        if (would_block(errno)) {
            if (!wait_writable(fd, patience))
                return WriteGaveUp;
            continue;
        }
        if (errno != EINTR)
            return WriteFailed;
        // timeout sends its signal twice at once, so a second interrupt
        // cannot simply end the process: it gives up on a reader that never
        // reads.
        if (interrupts > bearable(patience))
            return WriteGaveUp;
    }
}

bool may_wait(std::FILE *stream)
{
    const int fd = descriptor(stream);
    struct stat st;
    return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(fd));
}

bool data_ready(std::FILE *stream)
{
    struct pollfd p = {descriptor(stream), POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

bool is_console(std::FILE *stream)
{
    const int fd = descriptor(stream);
    return fd >= 0 && isatty(fd);
}

bool regular_file_size(std::FILE *stream, std::uint64_t &size)
{
    struct stat st;
    if (fstat(descriptor(stream), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool truncate_file(std::FILE *stream, std::uint64_t size)
{
    return ftruncate(descriptor(stream), static_cast<off_t>(size)) == 0;
}

std::FILE *open_source(const char *path)
{
    const int opened_at = open(path, O_RDONLY | O_NOCTTY);
    if (opened_at < 0)
        return nullptr;
    const int fd = above_std(opened_at);
    if (fd < 0) {
        (void)close(opened_at);
        return nullptr;
    }
    struct stat st;
    std::FILE *source = nullptr;
    if (fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode))
        source = fdopen(fd, "rb");
    if (!source)
        (void)close(fd);
    return source;
}

bool names_stream(const char *path, std::FILE *stream)
{
    Opened named, other;
    named.fd = -1;
    return stat(path, &named.st) == 0 && stream && opened(stream, other) && one_object(named, other, false);
}

DestOpen open_destination(const char *path, std::FILE *source, std::FILE *out, std::FILE *err, std::FILE **dest)
{
    bool created = false;
    const int opened_at = open_for_writing(path, created);
    if (opened_at < 0)
        return DestOpen::unopenable;
    // A file this open made is removed again whatever step refuses it,
    // moving it off the console streams' descriptors included.
    const int fd = above_std(opened_at);
    if (fd < 0) {
        if (created)
            remove_created(path, opened_at);
        (void)close(opened_at);
        return DestOpen::unopenable;
    }
    std::FILE *const file = fdopen(fd, "wb");
    const DestOpen verdict = file ? judge(file, source, out, err) : DestOpen::unopenable;
    if (verdict != DestOpen::opened) {
        storage::release_views();
        if (created)
            remove_created(path, fd);
        if (file)
            (void)std::fclose(file);
        else
            (void)close(fd);
        return verdict;
    }
    *dest = file;
    if (created)
        created_folder = open_folder_of(path);
    return verdict;
}

bool sync_destination(std::FILE *dest)
{
    struct stat st;
    const int fd = descriptor(dest);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    // A folder that cannot be opened again leaves the entry to the file
    // system's own pace, as every tool that makes files does.
    return fsync(fd) == 0 && (created_folder < 0 || fsync(created_folder) == 0);
}

bool close_destination(std::FILE *dest)
{
    const bool closed = std::fclose(dest) == 0;
    storage::release_views();
    if (created_folder >= 0)
        (void)close(created_folder);
    created_folder = -1;
    return closed;
}

bool stream_closed(std::FILE *stream)
{
    return fcntl(descriptor(stream), F_GETFD) == -1 && errno == EBADF;
}

void binary_mode(std::FILE *)
{
    // POSIX streams never change bytes.
}

std::uint64_t write_offset(std::FILE *stream)
{
    const int fd = descriptor(stream);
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

Written write_text(std::FILE *stream, const char *text, std::size_t size, Patience patience)
{
    // Not through stdio, which drops what it holds when a write fails or
    // is interrupted: the tool's own loop waits and goes on.
    Piece piece = {text, size};
    return write_pieces(stream, &piece, 1, patience);
}

Written write_named(std::FILE *stream, const char *before, const char *name, const char *after)
{
    const char *const shown = is_console(stream) ? shown_on_console(name) : name;
    Piece pieces[] = {{before, std::strlen(before)}, {shown, std::strlen(shown)}, {after, std::strlen(after)}};
    return write_pieces(stream, pieces, 3);
}

} // namespace recslice
