#ifndef RECSLICE_PLATFORM_PRIVATE_H
#define RECSLICE_PLATFORM_PRIVATE_H

// What each system's half of the platform layer provides to the part both
// share (platform.cpp), and to nothing else.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform.h"

namespace recslice {

// A stream's descriptor.
int descriptor(std::FILE *stream);

// Whether a and b (b may be null) are one object that the tool must not
// write while it also reads or prints to it: the same regular file under
// any name or view, pipe, socket or block device; and, where the source is
// concerned, any two that share their storage. Terminals and other
// character devices never are.
bool same_object(std::FILE *a, std::FILE *b, bool source);

// The longest name a command line can hold, and name as a console shows
// it: every control character (below 0x20, and 0x7F) as '?'.
constexpr std::size_t MaxNameSize = 131072;
const char *shown_on_console(const char *name);

// One write of as many of the pieces, from the front, as the system takes
// at once: the byte count, which may be short, or WriteFailed, or
// WriteGaveUp where it waited on a reader until patience ran out. After
// that, a write takes only what the file takes without waiting, and gives
// up where it takes nothing. A descriptor that another process made
// non-blocking is waited on as a blocking one is.
constexpr std::int64_t WriteFailed = -1;
constexpr std::int64_t WriteGaveUp = -2;
std::int64_t write_once(int fd, const Piece *pieces, std::size_t count, Patience patience);

// Which of the run's own files an open destination is, if any: opened if
// none. Written once over same_object, for both systems.
DestOpen whose(std::FILE *dest, std::FILE *source, std::FILE *out, std::FILE *err);

} // namespace recslice

#endif
