#ifndef RECSLICE_MESSAGES_H
#define RECSLICE_MESSAGES_H

// The words both tools report outcomes in.

#include <cstdint>
#include <cstdio>

#include "convert/record_copy.h"

namespace recslice {

constexpr char WriteFailedMessage[] = "Error writing destination file.\r\n";
constexpr char SummaryFailedMessage[] = "Error writing summary.\r\n";
constexpr char ConversionInterrupted[] = "Conversion interrupted.\r\n";

// recslice's one message on stderr for a conversion that did not complete;
// null for completed, and for cut_failed, whose message is report_part_left.
const char *message_for(CopyStatus status);

// The message for a write that failed where the destination could not be
// cut back from part of a record, naming where its whole records end.
void report_part_left(std::uint64_t whole_end);

// Writes "Completed.  Copied <lines> Lines.\r\n" to out, the count in full
// 64 bits on every platform. False if out could not take it.
bool print_summary(std::FILE *out, std::uint64_t lines);

} // namespace recslice

#endif
