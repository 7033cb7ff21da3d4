#ifndef RECSLICE_FUZZ_STREAMS_H
#define RECSLICE_FUZZ_STREAMS_H

// What both fuzz targets share: a check that aborts, and real descriptors
// for the tools to read and write, as they do in use. A source is a
// memory file (read as a file on disk is) or a socket that a thread feeds
// in pieces (read as a pipe is, waiting for each piece), and may fail part
// way; the destination is a memory file whose size may be capped, as a full
// disk or a size limit caps it.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include "../unit/size_cap.h"

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "invariant broken: %s (line %d)\n", #cond, __LINE__);                                 \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// Writes all of bytes to fd; false if the reader went away.
inline bool put_all(int fd, const char *bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The source: its bytes, handed out whole or, after its first bytes, in
// pieces of piece bytes; then the end, or a read error where fails is set.
struct Source {
    std::string bytes;
    bool socket;
    std::size_t piece;
    bool fails;
    std::size_t first;
    std::thread feeder;

    Source(std::string given, bool is_socket, std::size_t piece_size, bool fail, std::size_t first_piece = 0)
        : bytes(std::move(given)), socket(is_socket), piece(piece_size), fails(fail), first(first_piece)
    {
    }

    std::FILE *open()
    {
        if (!socket && !fails) {
            const int fd = memfd_create("source", 0);
            CHECK(fd >= 0 && put_all(fd, bytes.data(), bytes.size()) && lseek(fd, 0, SEEK_SET) == 0);
            return fdopen(fd, "rb");
        }
        // The tool may stop reading before the feeder is done; the feeder
        // then stops too, as the tool's own writes do.
        (void)std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0);
        // A socket closed while bytes sent to it are still unread resets
        // the connection: its peer reads all that was sent, then an error.
        if (fails)
            CHECK(write(ends[0], "x", 1) == 1);
        feeder = std::thread([this, fd = ends[1]] {
            for (std::size_t at = 0; at < bytes.size();) {
                std::size_t n = at == 0 && first != 0 ? first : piece;
                n = bytes.size() - at < n ? bytes.size() - at : n;
                if (!put_all(fd, bytes.data() + at, n))
                    break;
                at += n;
            }
            close(fd);
        });
        return fdopen(ends[0], "rb");
    }
    ~Source()
    {
        if (feeder.joinable())
            feeder.join();
    }
};

// A memory file the tool writes and closes; what it holds stays readable.
struct Sink {
    int kept = -1;
    std::FILE *open()
    {
        const int fd = memfd_create("sink", 0);
        CHECK(fd >= 0);
        kept = dup(fd);
        return fdopen(fd, "wb");
    }
    std::string taken() const
    {
        std::string bytes;
        char block[65536];
        ssize_t got;
        CHECK(lseek(kept, 0, SEEK_SET) == 0);
        while ((got = read(kept, block, sizeof block)) > 0)
            bytes.append(block, static_cast<std::size_t>(got));
        return bytes;
    }
    ~Sink()
    {
        if (kept >= 0)
            close(kept);
    }
};

// A pipe a thread reads to its end: the mark's steps, which no size cap
// may cut short.
struct Collector {
    std::string bytes;
    std::thread reader;
    std::FILE *open()
    {
        int ends[2];
        CHECK(pipe(ends) == 0);
        reader = std::thread([this, fd = ends[0]] {
            char block[4096];
            ssize_t got;
            while ((got = read(fd, block, sizeof block)) > 0 || (got < 0 && errno == EINTR))
                if (got > 0)
                    bytes.append(block, static_cast<std::size_t>(got));
            close(fd);
        });
        return fdopen(ends[1], "wb");
    }
    // Once the write end is closed: all that came.
    const std::string &taken()
    {
        if (reader.joinable())
            reader.join();
        return bytes;
    }
};

#endif
