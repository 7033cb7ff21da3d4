#ifndef RECSLICE_FILES_H
#define RECSLICE_FILES_H

// How both tools open and check their two files, with the same checks and
// the same messages for what they refuse. Whoever opens a file here closes
// it: the source with close_source, the destination with
// close_destination (run_files.h).

#include <cstdio>

#include "convert/ending.h"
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
    const char *interrupted_message; // for an interrupt while one opens
    Dash dash;
    RecordsTo records;
};

// Whether the source's name (or for "-", where the run takes it, stdin)
// or the destination's (stdout) is where stderr goes. Nothing may then
// be written to stderr at all: it would land in the run's own file.
bool either_is_standard_error(RunFiles &files, const char *Sourcefile, const char *Destfile, const Opening &opening);

// Opens the file a run reads (standard input for "-" where the run takes
// it). It is refused where it is where console text goes: the tool would
// read its own text back. False after one message (none where the source
// is stderr's own); unopenable is the message where it cannot be opened.
// An interrupt while it opens (a FIFO waits for its writer) ends the
// process.
bool open_checked_source(RunFiles &files, const char *path, const char *unopenable, const Opening &opening);

// Opens Destfile (standard output for "-" where the run takes it). It is
// refused, before anything in it is cut, where it is the source, holds it
// or lives on it, or that cannot be found out; where it is a console
// stream's file or pipe; or where another run writes it. False after one
// message (none where it is stderr's own). An interrupt while it opens
// ends the process.
bool open_checked_destination(RunFiles &files, const char *Destfile, const Opening &opening);

// Closes the run's files once it has read and written all it will, and
// returns how it ended: facts, with the destination's close (a failed one
// could not keep what was written) and whether an interrupt came before
// it.
Ending close_run(RunFiles &files, RunFacts facts);

} // namespace recslice

#endif
