// The platform layer over the simulated world: a third half beside
// posix.cpp and windows.cpp, for the simulation's tests only. Every answer
// a system may give comes from the run's schedule; platform.cpp's write
// loop and names on a console are the tools' own, as on every system.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/platform_private.h"
#include "world.h"

namespace sim {

World *world = nullptr;

namespace {

// The streams of the run, made with fopencookie so that the tools' own
// fclose works on them, each with a descriptor number of its own; the
// cookie is the stream's entry, which its close marks.
struct Stream {
    File *file;
    int fd;
    bool closed;
};
std::map<std::FILE *, std::unique_ptr<Stream>> streams;
int next_fd = 100;

File &file_of(int fd)
{
    for (auto &entry : streams)
        if (entry.second->fd == fd)
            return *entry.second->file;
    std::abort();
}

File &file_of(std::FILE *stream)
{
    return *streams.at(stream)->file;
}

bool is_dest(const File &file)
{
    return &file == &world->dest;
}

// A decision of the run: the option the schedule takes of count.
int choose(int count, const char *what)
{
    ++world->step;
    return count > 1 ? world->schedule->choose(count, what) : 0;
}

void land_interrupt()
{
    if (world->interrupts++ == 0)
        world->first_interrupt = world->step;
}

bool may_interrupt()
{
    return world->interrupts < world->max_interrupts;
}

// Before a call: an interrupt may land.
void maybe_interrupt(const char *where)
{
    if (may_interrupt() && choose(2, where) == 1)
        land_interrupt();
}

void failed(File &file)
{
    if (is_dest(file) && world->first_failure < 0)
        world->first_failure = world->step;
}

int bearable(recslice::Patience patience)
{
    return patience == recslice::Patience::first_interrupt ? 0 : 1;
}

} // namespace

std::FILE *stream_for(File &file)
{
    auto entry = std::make_unique<Stream>(Stream{&file, next_fd++, false});
    cookie_io_functions_t io = {};
    io.close = [](void *cookie) {
        static_cast<Stream *>(cookie)->closed = true;
        return 0;
    };
    std::FILE *stream = fopencookie(entry.get(), "r+", io);
    streams[stream] = std::move(entry);
    return stream;
}

void close_streams()
{
    for (auto &entry : streams)
        if (!entry.second->closed)
            std::fclose(entry.first);
    streams.clear();
}

} // namespace sim

namespace recslice {

using sim::choose;
using sim::File;
using sim::Kind;
using sim::world;

int descriptor(std::FILE *stream)
{
    return sim::streams.count(stream) ? sim::streams.at(stream)->fd : -1;
}

std::int64_t read_some(std::FILE *stream, void *buffer, std::size_t size, bool wait, std::uint64_t wait_ms)
{
    File &f = sim::file_of(stream);
    if (world->first_failure >= 0)
        ++world->reads_after_failure;
    sim::maybe_interrupt("interrupt before a read");
    if (wait) {
        // The wait ends with bytes, an interrupt, or its time limit.
        const bool timed = wait_ms != Forever;
        const int ended =
            choose(1 + sim::may_interrupt() + timed, "the wait for input ends with bytes, an interrupt, the time");
        if (ended == 1 && sim::may_interrupt()) {
            sim::land_interrupt();
            return ReadInterrupted;
        }
        if (ended != 0) {
            world->clock += wait_ms;
            return ReadTimedOut;
        }
    }
    const std::size_t left = f.bytes.size() - f.taken;
    const std::size_t n = left < size ? left : size;
    // All there is (the end, where nothing is left), one byte, a read
    // error, an interrupt that ends the read.
    int options[4], count = 0;
    options[count++] = 0;
    if (n > 1)
        options[count++] = 1;
    options[count++] = 2;
    if (sim::may_interrupt())
        options[count++] = 3;
    switch (options[choose(count, "a read takes all, one byte, fails, is interrupted")]) {
    case 0:
        std::memcpy(buffer, f.bytes.data() + f.taken, n);
        f.taken += n;
        return static_cast<std::int64_t>(n);
    case 1:
        std::memcpy(buffer, f.bytes.data() + f.taken, 1);
        f.taken += 1;
        return 1;
    case 2:
        world->read_failed = true;
        return ReadFailed;
    default:
        sim::land_interrupt();
        return ReadInterrupted;
    }
}

std::int64_t write_once(int fd, const Piece *pieces, std::size_t count, Patience patience)
{
    File &f = sim::file_of(fd);
    struct Watch {
        File &f;
        int before;
        ~Watch()
        {
            if (&f == &world->out && world->interrupts > before)
                world->summary_interrupted = true;
        }
    } watch{f, world->interrupts};
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.append(static_cast<const char *>(pieces[i].data), pieces[i].size);
    if (f.kind == Kind::closed)
        return static_cast<std::int64_t>(bytes.size());
    if (f.kind == Kind::full) {
        sim::failed(f);
        return WriteFailed;
    }
    sim::maybe_interrupt("interrupt before a write");
    // A pipe that fills takes what fits, then stalls.
    if (f.kind == Kind::fills && f.bytes.size() < sim::FillSize) {
        const std::size_t fit = std::min(bytes.size(), sim::FillSize - f.bytes.size());
        f.bytes += bytes.substr(0, fit);
        return static_cast<std::int64_t>(fit);
    }
    const bool stalled = f.kind == Kind::stalled || f.kind == Kind::fills;
    const bool waits = f.kind == Kind::pipe || stalled || f.kind == Kind::console;
    for (;;) {
        // Once patience has run out, only what the file takes at once goes.
        if (world->interrupts > sim::bearable(patience)) {
            if (stalled || (waits && choose(2, "after patience, the write takes all or nothing") == 1))
                return WriteGaveUp;
            f.bytes += bytes;
            return static_cast<std::int64_t>(bytes.size());
        }
        if (stalled) {
            // Nobody reads: only interrupts end the wait.
            if (!sim::may_interrupt()) {
                world->waits_on_mark = bytes.find_first_not_of("-\\|/\b") == std::string::npos;
                throw sim::Waits{};
            }
            sim::land_interrupt();
            continue;
        }
        // All, one byte, a failure, a failure after part of it (a file),
        // a wait on the reader until an interrupt lands (a pipe). Only the
        // destination fails: a console stream that fails every write is a
        // scenario's (Kind::full).
        const bool part = bytes.size() > 1;
        const bool fails = sim::is_dest(f);
        int options[5], n = 0;
        options[n++] = 0;
        if (part)
            options[n++] = 1;
        if (fails)
            options[n++] = 2;
        if (fails && part && f.kind == Kind::regular)
            options[n++] = 3;
        if (waits && sim::may_interrupt())
            options[n++] = 4;
        switch (options[choose(n, "a write takes all, one byte, fails, fails after part, waits")]) {
        case 0:
            f.bytes += bytes;
            return static_cast<std::int64_t>(bytes.size());
        case 1:
            f.bytes += bytes.substr(0, 1);
            return 1;
        case 2:
            sim::failed(f);
            return WriteFailed;
        case 3:
            f.bytes += bytes.substr(0, 1);
            sim::failed(f);
            return WriteFailed;
        default:
            sim::land_interrupt();
            if (world->interrupts > sim::bearable(patience))
                return WriteGaveUp;
            break;
        }
    }
}

bool may_wait(std::FILE *stream)
{
    const Kind kind = sim::file_of(stream).kind;
    return kind == Kind::pipe || kind == Kind::console;
}

bool data_ready(std::FILE *)
{
    return choose(2, "the source has bytes ready, or would wait") == 0;
}

bool is_console(std::FILE *stream)
{
    return sim::streams.count(stream) && sim::file_of(stream).kind == Kind::console;
}

bool regular_file_size(std::FILE *stream, std::uint64_t &size)
{
    const File &f = sim::file_of(stream);
    size = f.bytes.size();
    return f.kind == Kind::regular;
}

bool truncate_file(std::FILE *stream, std::uint64_t size)
{
    File &f = sim::file_of(stream);
    if (choose(2, "a cut back is done or refused") == 1) {
        world->cut_refused = true;
        sim::failed(f);
        return false;
    }
    f.bytes.resize(static_cast<std::size_t>(size));
    return true;
}

std::FILE *open_source(const char *)
{
    return world->source.kind == Kind::missing ? nullptr : sim::stream_for(world->source);
}

bool same_object(std::FILE *, std::FILE *, bool)
{
    return false;
}

bool names_stream(const char *, std::FILE *)
{
    return false;
}

DestOpen open_destination(const char *, std::FILE *, std::FILE *, std::FILE *, std::FILE **dest)
{
    *dest = sim::stream_for(world->dest);
    return DestOpen::opened;
}

bool sync_destination(std::FILE *dest)
{
    File &f = sim::file_of(dest);
    if (f.kind != Kind::regular || choose(2, "the sync is done or fails") == 0) {
        if (world->synced_at < 0)
            world->synced_at = world->step;
        return true;
    }
    sim::failed(f);
    return false;
}

bool close_destination(std::FILE *dest)
{
    File &f = sim::file_of(dest);
    world->closed_at = world->step;
    const bool closed = f.kind != Kind::regular || choose(2, "the close is done or fails") == 0;
    if (!closed) {
        world->close_failed = true;
        sim::failed(f);
    } else if (world->first_failure < 0)
        world->dest_done = world->step;
    std::fclose(dest);
    return closed;
}

std::uint64_t write_offset(std::FILE *)
{
    return 0;
}

void binary_mode(std::FILE *)
{
}

void start_process()
{
}

bool stream_closed(std::FILE *stream)
{
    return sim::file_of(stream).kind == Kind::closed;
}

bool interrupted()
{
    return world->interrupts > 0;
}

void end_as_interrupted()
{
    throw sim::Died{SIGTERM};
}

std::uint64_t monotonic_ms()
{
    return world->clock += 10;
}

Written write_text(std::FILE *stream, const char *text, std::size_t size, Patience patience)
{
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
