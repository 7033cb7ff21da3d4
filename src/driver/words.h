#ifndef RECSLICE_WORDS_H
#define RECSLICE_WORDS_H

// The words both tools share, and how any word goes out. Each tool's own
// words are in recslice_words.h and unfcheck_words.h.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace recslice {

constexpr char WriteFailedMessage[] = "Error writing destination file.\r\n";
constexpr char SummaryFailedMessage[] = "Error writing summary.\r\n";

// What is said of a file a run refuses, around its name.
constexpr char SourceIsOutput[] = "Source file <";
constexpr char DestinationRefused[] = "Destination File <";
constexpr char DestinationUnopenable[] = "Unable to open Destination File <";
constexpr char IsStandardOutput[] = "> is standard output.\r\n";
constexpr char IsTheSource[] = "> is the source file.\r\n";
constexpr char CannotTellFromSource[] = "> cannot be told apart from the source file.\r\n";
constexpr char IsInUse[] = "> is in use.\r\n";
constexpr char NameEnd[] = ">.\r\n";

// The most characters a number takes in a message: a 64-bit count, and a
// signed 32-bit number with its sign. A message is formatted into the
// size of its format and these for each number in it.
constexpr std::size_t MaxCountChars = 20;
constexpr std::size_t MaxInt32Chars = 11;

// Writes text to a console stream; false where it could not take it all.
bool say(std::FILE *stream, const char *text);

// Writes a summary to out; false where out could not take it. An interrupt
// gives a summary that waits up: the run is over.
bool say_summary(std::FILE *out, const char *summary);

// The exit status of a completed run once its summary went to out, or not
// (said): 0 where it did, or where out is closed (text there has nowhere
// to go, and that is no failure). Where an interrupt stopped it, the
// process ends as interrupted, after interrupted_message; otherwise
// "Error writing summary." and 1.
int after_summary(bool said, std::FILE *out, const char *interrupted_message);

// The message for a write that failed where the destination could not be
// cut back from part of a record, naming where its whole records end.
void report_part_left(std::uint64_t whole_end);

// Once an interrupt has come: writes message to stderr and ends the process
// as that interrupt would.
[[noreturn]] void end_interrupted(const char *message);

} // namespace recslice

#endif
