#ifndef RECSLICE_SIM_ORACLE_H
#define RECSLICE_SIM_ORACLE_H

// What the README and the manuals promise of a run, judged from what the
// run left in each simulated file and how it ended; written from the
// documents, not from the code.

#include <cstddef>
#include <string>

#include "world.h"

namespace sim {

// How a run ended: an exit status, death by a signal, or a wait for ever
// on a stream nobody reads.
struct Outcome {
    enum class End { exited, died, waits } end;
    int status; // exited: the status; died: the signal
};

// "" where the run kept every promise, else the first one it broke.
// NumBytes and HeaderSize are recslice's; bound is the longest record
// that lies whole in the read block (the scaled-down build's).
std::string judge_recslice(int NumBytes, int HeaderSize, const World &world, const Outcome &outcome);
std::string judge_unfcheck(const char *UNFfile, const char *Destfile, std::size_t bound, const World &world,
                           const Outcome &outcome);

} // namespace sim

#endif
