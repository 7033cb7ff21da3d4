#ifndef RECSLICE_FILES_H
#define RECSLICE_FILES_H

// How both tools open and check their two files, with the same checks and
// the same words for what they refuse. Whoever opens a file here closes
// it: the source with close_source, the destination with
// close_destination (run_files.h).

#include <cstdio>

#include "platform/run_files.h"

namespace recslice {

// The name that stands for a standard stream where a tool takes one.
constexpr char StandardStream[] = "-";

// What "-" is among a run's names.
enum class Dash { a_name, standard_stream };
// Where the records go: where it is standard output, the tool's text goes
// to stderr only.
enum class RecordsTo { a_file, standard_output };

// How a run's files are opened and checked.
struct Opening {
    const char *interrupted; // the message for an interrupt while one opens
    Dash dash;
    RecordsTo records;
};

// Whether the source's name (or for "-", where the run takes it, stdin)
// and the destination's (stdout) are where stderr goes. Nothing may then
// be written to stderr at all: it would land in the run's own file.
bool either_is_standard_error(RunFiles &files, const char *Sourcefile, const char *Destfile, const Opening &run);

// Opens the file a run reads (standard input for "-" where the run takes
// it), refused before a byte of it is read where it is the file, pipe or
// device that the console text goes to: the tool would read its own text
// back. True with files.source_stream open; false after one message on
// stderr (none where the source is stderr's own): unopenable, naming it,
// where it cannot be opened or is a folder. An interrupt
// while it opens (a FIFO waits for its writer) ends the process after the
// run's message.
bool open_checked_source(RunFiles &files, const char *path, const char *unopenable, const Opening &run);

// Opens Destfile (standard output for "-" where the run takes it) for a run
// that reads the source, refused before anything in it is cut where it is
// the source, holds it or lives on it, where that cannot be found out,
// where it is the file or pipe of the console's own streams, or a file
// another run writes. True with files.destination open; false after one
// message on stderr (none where the destination is stderr's own). An
// interrupt while it opens ends the process after the run's message.
bool open_checked_destination(RunFiles &files, const char *Destfile, const Opening &run);

} // namespace recslice

#endif
