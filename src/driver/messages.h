#ifndef RECSLICE_MESSAGES_H
#define RECSLICE_MESSAGES_H

// What both tools say, and how it goes out: each message whole, with %s
// where a file's name goes (write_named, platform.h). Each tool's own
// messages are in recslice_messages.h and unfcheck_messages.h.

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "convert/ending.h"

namespace recslice {

constexpr char WriteFailed[] = "Error writing destination file.\r\n";
constexpr char SummaryFailed[] = "Error writing summary.\r\n";
constexpr char PartLeftFormat[] = "Error writing destination file; it holds part of a record after byte %" PRIu64
                                  ", where its whole records end.\r\n";
constexpr char SourceIsStandardOutput[] = "Source file <%s> is standard output.\r\n";
constexpr char DestinationIsTheSource[] = "Destination File <%s> is the source file.\r\n";
constexpr char DestinationMayBeTheSource[] = "Destination File <%s> cannot be told apart from the source file.\r\n";
constexpr char DestinationIsStandardOutput[] = "Destination File <%s> is standard output.\r\n";
constexpr char DestinationInUse[] = "Destination File <%s> is in use.\r\n";
constexpr char DestinationUnopenable[] = "Unable to open Destination File <%s>.\r\n";

// The most characters a number takes in a message: a 64-bit count, and a
// signed 32-bit number with its sign. A message is formatted into the
// size of its format and these for each number in it.
constexpr std::size_t MaxCountChars = 20;
constexpr std::size_t MaxInt32Chars = 11;

// Writes message to a console stream, with name in place of its %s where
// it names a file; false where the stream could not take it all. It waits
// on a slow reader through one interrupt: the message says how the run
// ended.
bool write_message(std::FILE *stream, const char *message, const char *name = nullptr);

// The messages with which a tool ends its run.
struct RunMessages {
    std::FILE *summary_stream;
    const char *summary;       // completed
    const char *source_failed; // broken or read_failed, with %s for source_name where that is given
    const char *source_name;
    const char *interrupted_message;
    const char *Destfile;         // not_emptied
    std::uint64_t dest_whole_end; // cut_failed: where the destination's whole records end
};

// Says how a run ended and returns the exit status: 0 where it completed
// and its summary went out (or had nowhere to go), else 1 after one
// message on stderr. An interrupt ends the process as it would have, after
// its message; one that stops the summary too.
int end_run(Ending ending, const RunMessages &messages);

// Writes message to stderr and ends the process as the interrupt that came
// would have.
[[noreturn]] void end_interrupted(const char *message);

} // namespace recslice

#endif
