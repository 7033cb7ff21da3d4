#ifndef RECSLICE_SYSTEM_H
#define RECSLICE_SYSTEM_H

// What each system's half of the platform layer (posix.cpp with linux.cpp,
// windows.cpp, and the simulation's) gives the part both share: the calls
// it makes into the system, each doing one thing. The shared part
// (platform.cpp, run_files.cpp) calls these; these call nothing above them.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "described.h"
#include "destination.h"
#include "platform.h"

namespace recslice {
namespace sys {

// --- reading and writing

// A stream's descriptor.
int descriptor(std::FILE *stream);

// One write of as many of the pieces, from the front, as the system takes
// at once: done with the byte count, which may be short; failed; or
// interrupted where it waited on a reader until patience ran out. After
// that, a write takes only what the file takes without waiting, and gives
// up where it takes nothing. A descriptor that another process made
// non-blocking is waited on as a blocking one is.
IoResult write_once(int fd, const Piece *pieces, std::size_t count, Patience patience);

// --- opening the run's files

// Opens path for binary reading: null where it cannot, or where it is a
// directory. Never on descriptor 0, 1 or 2.
std::FILE *open_reading(const char *path);

enum class WriteOpen { opened, created, unopenable, in_use };
// Opens path for binary writing, without emptying it, creating it where
// it is missing: created where this open made it; in_use where the system
// refuses it because another program writes it (Windows' share modes).
// Never on descriptor 0, 1 or 2.
std::FILE *open_writing(const char *path, WriteOpen &how);

// Opens path with no access asked for, only to describe it: null where
// the system has no such open (POSIX, where open_writing is never in_use).
std::FILE *open_looking(const char *path);

// Removes the file at path that this run created as file, where the name
// still names it.
void remove_created(const char *path, std::FILE *file);

// Whether path still names the open file: nothing removed or put in its
// place since it was opened.
bool still_named(const char *path, std::FILE *file);

// Keeps open the directory of path, a file the run created, so that its entry
// can be synced: -1 where it cannot (the POSIX half only).
int keep_directory(const char *path);

// --- describing them

// The kind of the open stream and the object it is (for a loop device,
// the file it reads too); or of the file path names, its links followed.
void describe(std::FILE *stream, Described &d);
void describe_name(const char *path, Described &d);

// --- locks

enum class Lock { held, in_use, not_supported };
// Locks the open file against other writers.
Lock lock(std::FILE *file);
// Closes what held keeps open (the other names locked).
void release(Descriptors &held);

// --- the end of a destination

// Cuts a regular file to zero length; anything else is left as it is.
bool empty_file(std::FILE *file);
// Makes what was written to the file durable, and where the run created
// it its entry in directory (-1 where the directory could not be kept open);
// false where the system says it could not be kept.
bool sync_file(std::FILE *file, int directory, bool created);
void close_directory(int directory);
// Closes the destination's stream: false where the close reports that
// what was written could not be kept.
bool close_file(std::FILE *file);

} // namespace sys
} // namespace recslice

#endif
