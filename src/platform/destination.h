#ifndef RECSLICE_DESTINATION_H
#define RECSLICE_DESTINATION_H

// The destination of a run as the core writes it: emptied as the first
// write goes, made durable at the end. The driver opens, checks and
// closes it (run_files.h).

#include <cstddef>
#include <cstdio>

namespace recslice {

// A destination the run writes, and how it ends. Only a file the run
// opened itself is emptied, and only as the run writes its first byte (or
// completes without one): a run that fails before then leaves the file as
// it was.
struct Destination {
    std::FILE *stream = nullptr;
    bool empty_first = false; // a file the run opened: not emptied yet
    bool created = false;     // the run made the file: its directory's entry is synced too
    int directory = -1;       // POSIX: that directory, kept open to sync it
};

// Descriptors kept open while the destination is: its other names,
// locked as it is.
struct Descriptors {
    int *fds = nullptr;
    std::size_t count = 0;
    std::size_t room = 0;
};

// Empties a destination the run opened, as its first write is about to
// go: false where it cannot be emptied. Anything else is left as it is.
bool empty_destination(Destination &dest);

// Makes what was written durable: its data reaches the device, and where
// the run created the file, so does its entry in its directory. False
// where the system reports that it could not be kept. A pipe, a terminal
// or a character device has nothing to make durable.
bool sync_destination(Destination &dest);

} // namespace recslice

#endif
