#ifndef RECSLICE_FILES_H
#define RECSLICE_FILES_H

// How both tools open their two files, with the same checks and the same
// words for what they refuse.

#include <cstdio>

namespace recslice {

// If an interrupt has come (while a file was opening, say), writes message
// to stderr and ends the process as that interrupt would.
void end_if_interrupted(const char *message);

// Opens the file a run reads, refused before a byte of it is read where it
// is the file, pipe or device that standard output or standard error goes
// to: the tool would read its own text back. The open stream, or null
// after one message on stderr: unopenable, with the name for its %s, where
// it cannot be opened or is a folder. An interrupt while it opens (a FIFO
// waits for its writer) ends the process after interrupted_message.
std::FILE *open_checked_source(const char *path, const char *unopenable, const char *interrupted_message);

// Opens Destfile for a run that reads source, refused before anything in
// it is cut where it is the source, the file or pipe of the console's own
// streams, or a file another run writes: the open stream, or null after one
// message on stderr. An interrupt while it opens ends the process after
// interrupted_message.
std::FILE *open_checked_destination(const char *Destfile, std::FILE *source,
                                    const char *interrupted_message);

} // namespace recslice

#endif
