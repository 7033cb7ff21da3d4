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

#include "platform/system.h"
#include "same_object/per_system.h"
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
    return &file == world->destination;
}

// Writes bytes where the file's next write lands: over what it held there,
// and past its end.
void put(File &f, const std::string &bytes)
{
    if (is_dest(f) && !bytes.empty())
        world->happened(Event::What::dest_write);
    f.bytes.replace(f.at, std::min(bytes.size(), f.bytes.size() - f.at), bytes);
    f.at += bytes.size();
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
    world->happened(Event::What::interrupt);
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
using sim::Event;
using sim::File;
using sim::Kind;
using sim::world;

int sys::descriptor(std::FILE *stream)
{
    return sim::streams.count(stream) ? sim::streams.at(stream)->fd : -1;
}

IoResult read_some(std::FILE *stream, void *buffer, std::size_t size, std::uint64_t wait_ms)
{
    File &f = sim::file_of(stream);
    if (world->first_failure >= 0)
        ++world->reads_after_failure;
    sim::maybe_interrupt("interrupt before a read");
    if (wait_ms != 0) {
        // The wait ends with bytes, an interrupt, or its time limit.
        const bool timed = wait_ms != Forever;
        const int ended =
            choose(1 + sim::may_interrupt() + timed, "the wait for input ends with bytes, an interrupt, the time");
        if (ended == 1 && sim::may_interrupt()) {
            sim::land_interrupt();
            return {Io::interrupted, 0};
        }
        if (ended != 0) {
            world->clock += wait_ms;
            return {Io::timed_out, 0};
        }
    }
    const std::size_t left = f.bytes.size() - f.taken;
    const std::size_t n = left < size ? left : size;
    // All there is (the end, where nothing is left), one byte, a read
    // error, an interrupt that ends the read, all there is with an
    // interrupt landing as it returns.
    int options[5], count = 0;
    options[count++] = 0;
    if (n > 1)
        options[count++] = 1;
    options[count++] = 2;
    if (sim::may_interrupt())
        options[count++] = 3;
    if (n > 0 && sim::may_interrupt())
        options[count++] = 4;
    switch (options[choose(count, "a read takes all, one byte, fails, is interrupted, takes all as one lands")]) {
    case 4:
        std::memcpy(buffer, f.bytes.data() + f.taken, n);
        f.taken += n;
        sim::land_interrupt();
        return {Io::done, n};
    case 0:
        std::memcpy(buffer, f.bytes.data() + f.taken, n);
        f.taken += n;
        return {n > 0 ? Io::done : Io::end, n};
    case 1:
        std::memcpy(buffer, f.bytes.data() + f.taken, 1);
        f.taken += 1;
        return {Io::done, 1};
    case 2:
        world->read_failed = true;
        return {Io::failed, 0};
    default:
        sim::land_interrupt();
        return {Io::interrupted, 0};
    }
}

IoResult sys::write_once(int fd, const Piece *pieces, std::size_t count, Patience patience)
{
    File &f = sim::file_of(fd);
    struct Watch {
        File &f;
        int before;
        ~Watch()
        {
            if (&f == world->summary && world->interrupts > before)
                world->summary_interrupted = true;
        }
    } watch{f, world->interrupts};
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes.append(static_cast<const char *>(pieces[i].data), pieces[i].size);
    if (f.kind == Kind::closed)
        return {Io::done, bytes.size()};
    if (f.kind == Kind::full) {
        sim::failed(f);
        return {Io::failed, 0};
    }
    sim::maybe_interrupt("interrupt before a write");
    // A pipe that fills takes what fits, then stalls.
    if (f.kind == Kind::fills && f.bytes.size() < sim::FillSize) {
        const std::size_t fit = std::min(bytes.size(), sim::FillSize - f.bytes.size());
        sim::put(f, bytes.substr(0, fit));
        return {Io::done, fit};
    }
    const bool stalled = f.kind == Kind::stalled || f.kind == Kind::fills;
    const bool waits = f.kind == Kind::pipe || stalled || f.kind == Kind::console;
    for (;;) {
        // Once patience has run out, only what the file takes at once goes.
        if (world->interrupts > bearable(patience)) {
            if (stalled || (waits && choose(2, "after patience, the write takes all or nothing") == 1))
                return {Io::interrupted, 0};
            sim::put(f, bytes);
            return {Io::done, bytes.size()};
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
            sim::put(f, bytes);
            return {Io::done, bytes.size()};
        case 1:
            sim::put(f, bytes.substr(0, 1));
            return {Io::done, 1};
        case 2:
            sim::failed(f);
            return {Io::failed, 0};
        case 3:
            sim::put(f, bytes.substr(0, 1));
            sim::failed(f);
            return {Io::failed, 0};
        default:
            sim::land_interrupt();
            if (world->interrupts > bearable(patience))
                return {Io::interrupted, 0};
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

bool same_console(std::FILE *one, std::FILE *other)
{
    // The world has one console.
    return is_console(one) && is_console(other);
}

FileSize file_size(std::FILE *stream, std::uint64_t &size)
{
    const File &f = sim::file_of(stream);
    if (f.kind != Kind::regular)
        return FileSize::not_regular;
    // A file system whose server has gone cannot say.
    if (sim::is_dest(f) && choose(2, "the destination's size is read, or cannot be") == 1) {
        world->size_unknown = true;
        return FileSize::unknown;
    }
    size = f.bytes.size();
    return FileSize::regular;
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
    world->happened(Event::What::cut);
    return true;
}

std::uint64_t write_offset(std::FILE *stream)
{
    return sim::file_of(stream).at;
}

std::FILE *sys::open_reading(const char *)
{
    return world->source.kind == Kind::missing ? nullptr : sim::stream_for(world->source);
}

std::FILE *sys::open_writing(const char *, WriteOpen &how)
{
    // There already, if only empty: the checks of a file that is there run.
    how = WriteOpen::opened;
    return sim::stream_for(world->dest);
}

std::FILE *sys::open_looking(const char *)
{
    return nullptr;
}

void sys::remove_created(const char *, std::FILE *)
{
}

bool sys::still_named(const char *, std::FILE *)
{
    return true;
}

int sys::keep_directory(const char *)
{
    return -1;
}

namespace {

// Each file of the world is an object of its own, but for stdin and stdout
// where a scenario makes them one socket.
ObjectId id_of(const File &f)
{
    const File *const same = &f == &world->out && world->one_socket ? &world->in : &f;
    // Each on a volume of its own, so that what one lives on matters.
    const auto number = reinterpret_cast<std::uintptr_t>(same);
    return {false, number, {number, 0}};
}

FileKind kind_of(const File &f)
{
    switch (f.kind) {
    case Kind::regular:
        return FileKind::regular;
    case Kind::pipe:
    case Kind::stalled:
    case Kind::fills:
        return f.socket ? FileKind::socket : FileKind::fifo;
    case Kind::console:
    case Kind::full:
        return FileKind::other;
    case Kind::closed:
    case Kind::missing:
        break;
    }
    return FileKind::none;
}

} // namespace

void sys::describe(std::FILE *stream, Described &d)
{
    d = Described();
    const File &f = sim::file_of(stream);
    // What the system said of the destination is said anew of each
    // description of it: the last is the one its open is judged by.
    if (&f == world->destination)
        world->dest_is_source = world->dest_unknown = false;
    d.kind = kind_of(f);
    d.fd = descriptor(stream);
    if (d.kind != FileKind::none && d.kind != FileKind::other)
        (void)d.ids.add(id_of(f));
}

void sys::describe_name(const char *, Described &d)
{
    // Only the source and the destination have names; neither is stderr.
    d = Described();
}

// Whether the destination is the source, or lives on it, is the system's
// answer: found, not found, or not to be had; and so is what an observed
// access time shows.
namespace {

// The destination, where its source is a file it could be one with.
bool is_the_destination(const Described &d)
{
    return d.ids.size() > 0 && d.ids[0].number[0] == reinterpret_cast<std::uintptr_t>(world->destination) &&
           world->source_file->kind == Kind::regular;
}

bool is_the_source(const Described &d)
{
    return d.ids.size() > 0 && d.ids[0].number[0] == id_of(*world->source_file).number[0];
}

} // namespace

// The destination and the source are on file systems whose numbers do not
// tell, so that the observation is made.
bool same::told_by_numbers(const Described &d)
{
    return !is_the_destination(d) && !is_the_source(d);
}

same::Seen same::observe(const Described &written, const Described &other)
{
    if (!is_the_destination(written) || !is_the_source(other))
        return Seen::no;
    switch (choose(3, "the access time marked on the destination: not seen on the source, seen, not to be set")) {
    case 1:
        world->dest_is_source = true;
        return Seen::yes;
    case 2:
        world->dest_unknown = true;
        return Seen::could_not;
    default:
        return Seen::no;
    }
}

void same::learn_storage(Described &d, MountTable &)
{
    d.storage = Known::answered;
    if (!is_the_destination(d))
        return;
    switch (choose(3, "the destination's storage: apart from the source, holding it, not to be looked at")) {
    case 1:
        (void)d.lives_on.add(id_of(*world->source_file));
        world->dest_is_source = true;
        break;
    case 2:
        d.storage = Known::could_not_look;
        world->dest_unknown = true;
        break;
    default:
        break;
    }
}

// The source may always hold a file system: where what the destination
// lives on is not to be had, it cannot be told apart.
void same::learn_holding(Described &d, MountTable &)
{
    d.holding = Known::answered;
    d.holds = true;
}

void same::learn_names(Described &d, MountTable &, Descriptors *, bool &in_use)
{
    d.names = Known::answered;
    in_use = false;
}

sys::Lock sys::lock(std::FILE *)
{
    return Lock::held;
}

void sys::release(Descriptors &)
{
}

bool sys::empty_file(std::FILE *file)
{
    File &f = sim::file_of(file);
    if (f.kind != Kind::regular)
        return true;
    if (!f.bytes.empty() && choose(2, "the destination is emptied, or cannot be") == 1) {
        world->empty_refused = true;
        sim::failed(f);
        return false;
    }
    world->emptied_at = world->step;
    f.bytes.clear();
    f.at = 0;
    return true;
}

bool sys::sync_file(std::FILE *file, int, bool)
{
    File &f = sim::file_of(file);
    if (f.kind != Kind::regular || choose(2, "the sync is done or fails") == 0) {
        if (world->synced_at < 0)
            world->synced_at = world->step;
        world->happened(Event::What::sync);
        return true;
    }
    sim::failed(f);
    return false;
}

void sys::close_directory(int)
{
}

bool sys::close_file(std::FILE *file)
{
    File &f = sim::file_of(file);
    // An interrupt may land while the close is under way: the tool learns
    // of it only once the close returns, and the destination is done only
    // then.
    sim::maybe_interrupt("interrupt while the destination closes");
    world->closed_at = world->step;
    world->happened(Event::What::close);
    const bool closed = choose(f.kind == Kind::regular ? 2 : 1, "the close is done or fails") == 0;
    if (!closed) {
        world->close_failed = true;
        sim::failed(f);
    } else if (world->first_failure < 0) {
        world->dest_done = world->step;
    }
    std::fclose(file);
    return closed;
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

} // namespace recslice
