#ifndef RECSLICE_PLATFORM_H
#define RECSLICE_PLATFORM_H

// What differs between POSIX and Windows, behind one small interface over
// the C library's streams: posix.cpp and windows.cpp each hold one
// system's half, platform.cpp what both share, platform_private.h the glue
// only they use. Nothing else in the tools includes a system header beyond
// the C and C++ standard libraries.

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

// What a read of the source gave besides bytes.
constexpr std::int64_t ReadFailed = -1;
constexpr std::int64_t ReadInterrupted = -2;
constexpr std::int64_t ReadTimedOut = -3;

// Milliseconds that a wait may last; Forever for no limit.
constexpr std::uint64_t Forever = UINT64_MAX;

// Reads what the stream has to give, up to size bytes: the byte count, 0
// at the end, ReadFailed, or ReadInterrupted once an interrupt has come.
// With wait, a stream that has nothing yet is first waited on in a way
// that no interrupt can slip past: one that came before the wait, or comes
// during it, ends it. A non-blocking descriptor with nothing yet is waited
// on the same way. A wait that lasts wait_ms ends in ReadTimedOut, where the
// system can wait with a time limit (POSIX); elsewhere it goes on.
std::int64_t read_some(std::FILE *stream, void *buffer, std::size_t size, bool wait, std::uint64_t wait_ms = Forever);

enum class Written {
    all,
    failed,  // a write error: a full disk, a size limit, a reader gone
    gave_up, // a write waited on a reader that never reads until interrupts came
};

// How many interrupts a write that waits on its reader sits through.
enum class Patience {
    // It goes on after the first, so that the whole records the tool holds
    // still reach a slow reader, and gives up at the second.
    second_interrupt,
    // It gives up at the first: the spinner, which is not worth waiting
    // for once the run is ending.
    first_interrupt,
};

// How many pieces one write takes at most.
#ifdef RECSLICE_SCALED_DOWN
// The simulation's build (tests/sim): few enough that a short run fills them.
constexpr std::size_t MaxPieces = 2;
#else
constexpr std::size_t MaxPieces = 1024;
#endif

// Writes the pieces, in order, straight to the stream's file: one gather
// write where the system has one. count is at most MaxPieces; the pieces
// may be changed. Once patience has run out, only what the file takes
// without waiting is written. A write that fails once an interrupt has
// come failed because of it (a reader that the same Ctrl-C ended): gave_up.
Written write_pieces(std::FILE *stream, Piece *pieces, std::size_t count,
                     Patience patience = Patience::second_interrupt);

// True when a read of the stream can wait for its writer: a pipe, a
// terminal, a socket. Files and devices on disk never keep it waiting long.
bool may_wait(std::FILE *stream);

// True when a read of the stream would return at once: data, the end of
// the file, or an error is there.
bool data_ready(std::FILE *stream);

// True when the stream is the screen of a console or terminal.
bool is_console(std::FILE *stream);

// Size of the regular file behind the stream; false for anything else.
bool regular_file_size(std::FILE *stream, std::uint64_t &size);

// Cuts the file behind the stream down to size bytes; false where it cannot.
bool truncate_file(std::FILE *stream, std::uint64_t size);

// --- the source

// Opens path for binary reading: null, as for a name that cannot be
// opened, where it is a folder, which holds no bytes to read.
std::FILE *open_source(const char *path);

// Which console stream an open file is the same object as: the same
// regular file (under any view of an overlay mount), pipe, socket or block
// device. Terminals and other character devices never are.
enum class ConsoleStream { neither, output, error };
ConsoleStream console_stream_of(std::FILE *file, std::FILE *out, std::FILE *err);

// Whether the file at path, with its links followed, is the same object as
// the open stream, as console_stream_of judges; false where there is none.
bool names_stream(const char *path, std::FILE *stream);

// --- the destination

enum class DestOpen {
    opened,
    unopenable, // it cannot be opened for writing, or cut to zero length
    is_source,  // the same file, or storage, as the source
    is_output,  // the same file or pipe as standard output
    is_error,   // the same file or pipe as standard error
    in_use,     // another run holds it
};

// Opens path for binary writing. It is opened without truncating, checked
// as an open file (so no rename or symlink can slip in between) against the
// source and the two console streams, locked against other writers where it
// is a regular file (under each of its views, where an overlay mount shows
// it in more than one place), and only then cut to zero length. Terminals
// and character devices such as the null device are never refused or
// locked. On success *dest is the open stream and holds the locks until
// close_destination; a file refused that the open created is removed again.
DestOpen open_destination(const char *path, std::FILE *source, std::FILE *out, std::FILE *err, std::FILE **dest);

// Judges a stream that is already open, standard output, as the
// destination, as open_destination judges the file it opens; out may be
// null. It is neither locked nor cut: the shell opened it as it was asked.
DestOpen judge_open_destination(std::FILE *dest, std::FILE *source, std::FILE *out, std::FILE *err);

// Makes what was written to a regular file destination durable: its data
// reaches the disk, and where open_destination created the file, so does
// its entry in its folder. False where the system reports that it could
// not be kept. Anything else has nothing to make durable.
bool sync_destination(std::FILE *dest);

// Closes the destination and lets its locks go: false where the close
// reports that what was written could not be kept.
bool close_destination(std::FILE *dest);

// Where the next write to the stream lands in its regular file, the end
// where it appends; 0 for anything else. A destination may hold bytes the
// run must never cut back.
std::uint64_t write_offset(std::FILE *stream);

// Makes a standard stream carry bytes unchanged: on Windows a text-mode
// stdin stops at the first 0x1A and turns CR LF into LF.
void binary_mode(std::FILE *stream);

// --- the process

// Readies the process for a run, before anything else: a closed standard
// output or error gets the null device in its place, so that console text
// has somewhere to go (a closed standard input stays closed: nothing reads
// it but through a name, and a closed one must not turn into an empty
// source), and no file the tool opens takes descriptor 0, 1 or 2 whether
// or not the null device could be opened; a closed pipe or a file-size
// limit fails the write that meets it instead of killing the process
// (EPIPE, EFBIG); and from then on an interrupt only raises a flag, and
// stops a read that is waiting. An interrupt is any signal that would end
// the process and that it may catch (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGALRM, the real-time signals and more), but for the ones a
// fault in the program raises; on Windows Ctrl-C, Ctrl-Break and closing
// the console. Signals that were ignored at start stay ignored, so nohup
// keeps working. On Windows the console streams get buffers: console text
// goes out when the tool flushes it, as it does after each text it writes.
void start_process();

// True when the stream has no file behind it: it was closed when the tool
// started and nothing could stand in for it. Text written there has
// nowhere to go, and that is no failure.
bool stream_closed(std::FILE *stream);

// True once an interrupt has come.
bool interrupted();

// Ends the process the way the interrupt that came would have ended it, so
// that the shell sees it (and a loop over many runs stops too).
[[noreturn]] void end_as_interrupted();

// Milliseconds on a clock that only moves forward, from an arbitrary start.
std::uint64_t monotonic_ms();

// --- console text

// Writes size bytes of text to a console stream (standard output or
// error), whole, as write_pieces writes: a stream that would block is
// waited on until patience runs out. all, failed where the stream cannot
// take it, or gave_up.
Written write_text(std::FILE *stream, const char *text, std::size_t size,
                   Patience patience = Patience::second_interrupt);

// Writes before, name and after to a console stream as one text. Names are
// bytes on POSIX. On Windows they come in the process's code page (UTF-8
// where the manifest takes effect), and where the stream is a console the
// text goes out as UTF-16, so the console shows the name whatever its own
// code page. On a console or terminal the name's control characters show
// as '?', so that no name can move the cursor, forge a line or send the
// terminal a command; elsewhere its bytes go out exact.
Written write_named(std::FILE *stream, const char *before, const char *name, const char *after);

} // namespace recslice

#endif
