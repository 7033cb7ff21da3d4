#ifndef RECSLICE_ENDING_H
#define RECSLICE_ENDING_H

// How a run ended, decided in one place from what its steps record. Each
// step notes how it stopped. Whether a failed read, write, sync, emptying
// or truncation came of an interrupt is decided as it stops, by
// came_of_interrupt (platform.h), since only that moment tells; the close
// is weighed here with whether an interrupt had come by the time it
// returned (ended_after_close). An open or the summary that fails ends
// the run at once, and the driver asks there (driver/files.cpp,
// driver/messages.cpp). how_it_ended weighs what the steps noted.

#include "platform/platform.h"

namespace recslice {

// How a run ended.
enum class Ending {
    completed,    // every record written, the destination synced and closed
    broken,       // the source ended, or broke the format, where it may not
    read_failed,  // the source could not be read
    write_failed, // the destination could not be written, synced or closed
    cut_failed,   // ... and holds part of a record it could not be truncated from
    interrupted,  // an interrupt came, or a write gave up because of them
    not_emptied,  // the destination could not be emptied for the first write
};

// Why the reading stopped.
enum class Reading {
    to_the_end,       // the source ended (the caller makes an end inside a record broken)
    broken,           // the source ended, or broke the format, where it may not
    failed,           // a read failed
    interrupted,      // an interrupt stopped a read, or came before the next
    stopped_by_write, // a write failed or gave up, and no more was read
};

// What a run's steps record.
struct RunFacts {
    Reading reading = Reading::to_the_end;
    // How the first failed write, sync or emptying of the destination
    // failed (interrupted: after an interrupt came); done if none failed.
    Io write = Io::done;
    // The destination could not be emptied for the first write.
    bool not_emptied = false;
    // The truncation to the destination's last whole record: done if it
    // holds whole records only (the run completed, or there is no
    // destination); else failed (interrupted: after an interrupt came).
    Io cut = Io::done;
    // The destination's close worked (or there is none).
    bool closed = true;
    // An interrupt came by the time the destination's close returned.
    bool interrupted = false;
};

// How the run ended. An interrupt that came before the close ends it as
// interrupted, whatever the source did, unless a write or a truncation
// failed before the interrupt came, or the destination could not be
// emptied. A failed write ends it as failed whatever the source did; the
// source's end counts only if every write worked.
Ending how_it_ended(const RunFacts &facts);

// How a run ended once its files are closed: facts, with whether the
// destination's close kept what was written (closed), and whether an
// interrupt came before the close, asked now that it is done. Both
// drivers end their runs so.
Ending ended_after_close(RunFacts facts, bool closed);

} // namespace recslice

#endif
