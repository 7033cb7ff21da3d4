#ifndef RECSLICE_PLATFORM_H
#define RECSLICE_PLATFORM_H

// What differs between POSIX and Windows, behind one small interface over
// the C library's streams: reading and writing, the process, console text.
// The run's files and their checks are in run_files.h. posix.cpp (with
// linux.cpp) and windows.cpp each hold one system's half, platform.cpp and
// run_files.cpp what both share, system.h the calls each half gives the
// shared part. Of this interface, platform.cpp implements write_pieces,
// came_of_interrupt, failure, write_text and write_named over system.h;
// each system's half (and the simulation's, in the tests) implements the
// rest directly. Nothing else in the tools includes a system header
// beyond the C and C++ standard libraries, except the same-object check's
// per-system files (same_object/) and the sanitizer's interface in a
// sanitizer build (convert/slack.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace recslice {

// --- reading and writing

// One piece of what is written: bytes that stay where they are until the
// write is done.
struct Piece {
    const void *data;
    std::size_t size;
};

// How a read or a write went.
enum class Io {
    done,        // bytes came or went (all of them, for a whole write)
    end,         // a read met the end of the file
    failed,      // a read error; a full disk, a size limit, a reader gone
    interrupted, // an interrupt stopped a read; a write gave up on a reader
                 // once patience ran out, or failed after an interrupt
    timed_out,   // a read waited for as long as it was let
};

// How one read or one write went, and how many bytes it moved.
struct IoResult {
    Io how;
    std::size_t bytes;
};

// Milliseconds that a wait may last; Forever for no limit.
constexpr std::uint64_t Forever = UINT64_MAX;

// Reads what the stream has to give, up to size bytes. A stream with
// nothing yet is waited on for up to wait_ms (0: the caller knows that
// bytes or the end are there), in a way that no interrupt can slip past:
// one that came before the wait, or comes during it, ends it.
IoResult read_some(std::FILE *stream, void *buffer, std::size_t size, std::uint64_t wait_ms);

// How many interrupts a write that waits on its reader sits through.
enum class Patience {
    // It goes on after the first, so that the whole records the tool holds
    // still reach a slow reader, and gives up at the second.
    second_interrupt,
    // It gives up at the first: progress and a summary, which are not
    // worth waiting for once the run is ending.
    first_interrupt,
};

// How many interrupts a write with this patience sits through.
constexpr int bearable(Patience patience)
{
    return patience == Patience::first_interrupt ? 0 : 1;
}

// The simulation's build (tests/sim) defines RECSLICE_SCALED_DOWN: the
// buffers and limits of the core (convert/sizes.h, MaxPieces here) shrink,
// so that a few dozen bytes walk every path a full size takes.
#ifdef RECSLICE_SCALED_DOWN
constexpr bool ScaledDown = true;
#else
constexpr bool ScaledDown = false;
#endif

// How many pieces one write takes at most.
constexpr std::size_t MaxPieces = ScaledDown ? 2 : 1024;

// Writes the pieces, in order, straight to the stream's file: one gather
// write where the system has one, then more where it took only part.
// count is at most MaxPieces; the pieces may be changed. Once patience has
// run out, only what the file takes without waiting is written. done,
// failed, or interrupted.
Io write_pieces(std::FILE *stream, Piece *pieces, std::size_t count, Patience patience);

// True when a read of the stream can wait for its writer: a pipe, a
// terminal, a socket. Files and devices on disk never keep it waiting long.
bool may_wait(std::FILE *stream);

// True when a read of the stream would return at once: data, the end of
// the file, or an error is there.
bool data_ready(std::FILE *stream);

// True when the stream is the screen of a console or terminal.
bool is_console(std::FILE *stream);

// True when both streams are the screen of one console or terminal, under
// whatever names they were opened (/dev/tty, CON, CONOUT$).
bool same_console(std::FILE *one, std::FILE *other);

// What is behind a stream, for its size: a regular file, whose size is
// then set; anything else (a pipe, a device, a terminal); or nothing the
// system could say (a file system whose server has gone).
enum class FileSize { regular, not_regular, unknown };
FileSize file_size(std::FILE *stream, std::uint64_t &size);

// Cuts the file behind the stream down to size bytes; false where it cannot.
bool truncate_file(std::FILE *stream, std::uint64_t size);

// Where the next write to the stream lands in its regular file, the end
// where it appends; 0 for anything else. A destination may hold bytes the
// run must never truncate.
std::uint64_t write_offset(std::FILE *stream);

// Makes a standard stream carry bytes unchanged: on Windows a text-mode
// stdin stops at the first 0x1A and turns CR LF into LF.
void binary_mode(std::FILE *stream);

// --- the process

// Readies the process for a run, before anything else. Descriptors 0, 1
// and 2 are taken before anything is opened, so that no file the tool
// opens lands on one: a closed standard output or error gets the null
// device in its place, so that console text has somewhere to go; a closed
// standard input gets a directory (the root), which no read takes and which
// /dev/stdin cannot open as a source, and stays closed to the tool
// (stream_closed). A closed pipe or a file-size limit fails the write that
// meets it instead of killing the process (EPIPE, EFBIG); and from then on
// an interrupt only raises a flag, and stops a read that is waiting. An
// interrupt is any signal that would end the process and that it may catch
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the real-time
// signals and more), but for the ones a fault in the program raises; on
// Windows Ctrl-C, Ctrl-Break and closing the console. Signals that were
// ignored at start stay ignored, so nohup keeps working.
void start_process();

// True when the stream has no file behind it: it was closed when the tool
// started and nothing could stand in for it (standard input: nothing ever
// does). Text written there has nowhere to go, and that is no failure.
bool stream_closed(std::FILE *stream);

// True once an interrupt has come.
bool interrupted();

// Whether a step that stopped with how (a read or write that did not
// work, a sync, an emptying, a truncation) stopped because of an
// interrupt: the system said so (a wait given up, a call cut short), or
// one had come by then, as where Ctrl-C ended the reader of a pipe too.
// Each of those steps asks here as it stops; ending.h says who asks for
// the close, an open and the summary.
bool came_of_interrupt(Io how);
// A failed step's result as the run records it: interrupted where it came
// of an interrupt, else failed.
Io failure(Io how);

// Ends the process the way the interrupt that came would have ended it, so
// that the shell sees it (and a loop over many runs stops too).
[[noreturn]] void end_as_interrupted();

// Milliseconds on a clock that only moves forward, from an arbitrary start.
std::uint64_t monotonic_ms();

// --- console text

// Writes size bytes of text to a console stream (standard output or
// error), as write_pieces writes. On Windows a stream in text mode gives
// each LF a CR before it, as the C library would.
Io write_text(std::FILE *stream, const char *text, std::size_t size, Patience patience);

// Writes message to a console stream, as write_text does, with name in
// place of its one "%s" (a message without one, or a null name, goes out
// as it is). On a console or terminal the name's control characters show
// as '?', so that no name can move the cursor, forge a line or send the
// terminal a command; elsewhere its bytes go out exact. Names are bytes on
// POSIX; on Windows they come in the process's code page (UTF-8 where the
// manifest takes effect), and a console is given text past ASCII in
// UTF-16, so that it shows it whatever its own code page.
Io write_named(std::FILE *stream, const char *message, const char *name, Patience patience);

} // namespace recslice

#endif
