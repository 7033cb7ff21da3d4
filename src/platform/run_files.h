#ifndef RECSLICE_RUN_FILES_H
#define RECSLICE_RUN_FILES_H

// The files of one run and what the system says of them: the console
// streams, the source and the destination, each described once, by what
// the system says of the open file, and every check asks those
// descriptions. A check tells whether the destination is the source, or
// holds it, or lives on it; whether either is where a console stream goes;
// whether another run writes the destination. Where the system cannot be
// asked what a check needs, the check says so, and the destination is
// refused: nothing is cut on a guess.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "described.h"
#include "destination.h"
#include "same_object/same_object.h"

namespace recslice {

// The run's files. The driver has one for the run: start_files describes
// the console streams, and whoever opens a file here closes it here.
struct RunFiles {
    // What the system says of each: standard output and standard error,
    // the source and the destination; and the two streams the run reads
    // and writes.
    Described out, err;
    Described source_file;
    std::FILE *source_stream = nullptr;
    Described dest_file;
    Destination destination;
    Descriptors locked_views;
    MountTable mounts;
};

// Describes the console streams: stdout and stderr, or the streams given.
void start_files(RunFiles &files, std::FILE *out = stdout, std::FILE *err = stderr);
// Lets go of what the run learnt: call once both files are closed.
void end_files(RunFiles &files);

// Whether the file path names (its links followed), which the run will
// use as compared says, is where stderr goes; and the same of an open
// stream, for "-".
Relation names_standard_error(RunFiles &files, const char *path, Compared compared);
Relation is_standard_error(RunFiles &files, std::FILE *stream, Compared compared);

// --- the source

enum class SourceOpen {
    opened,
    unopenable, // it cannot be opened for reading, or is a directory
    is_output,  // it is where stdout goes
    is_error,   // it is where stderr goes
};

// Which console streams a file is checked against: where stdout carries
// the records, the destination's own checks see to it.
enum class Against { stdout_and_stderr, stderr_only };

// Opens path for binary reading, or takes stream (stdin, for "-") where it
// is not null, and checks it against the console streams: the tool would
// read its own messages back. On opened the source is files.source_stream,
// until close_source.
SourceOpen open_source(RunFiles &files, const char *path, std::FILE *stream, Against against);
void close_source(RunFiles &files);

// --- the destination

enum class DestOpen {
    opened,
    unopenable,  // it cannot be opened for writing
    is_source,   // the same object as the source, or one holding it or on it
    cannot_tell, // whether it is, or holds, the source could not be found out
    is_output,   // the same file or pipe as stdout
    is_error,    // the same file or pipe as stderr
    in_use,      // another run writes it
};

// Opens path for binary writing, without emptying it, or takes stream
// (stdout, for "-"), which is neither locked nor emptied. The open file is
// checked against the source and the console streams, so that no rename
// or link can slip in between. A regular file is first locked under each
// of its names, so that of two runs that reach one name only one goes on,
// and its name must still name it then. A file the open created and the
// checks refused is removed again while it is locked. Terminals and
// devices such as the null device are never refused or locked. On opened
// the destination is files.destination, until close_destination.
DestOpen open_destination(RunFiles &files, const char *path, std::FILE *stream);

// Closes the destination and lets its locks go: false where the close
// reports that what was written could not be kept. The stream is closed
// even where the run took it over (stdout): the summary then goes to
// stderr.
bool close_destination(RunFiles &files);

} // namespace recslice

#endif
