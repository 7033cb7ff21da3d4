#include "ending.h"

namespace recslice {

Ending how_it_ended(const RunFacts &facts)
{
    // A file that could not be emptied holds what it held before the run.
    if (facts.not_emptied)
        return facts.write == Io::interrupted ? Ending::interrupted : Ending::not_emptied;
    if (facts.write == Io::failed)
        return facts.cut == Io::done ? Ending::write_failed : Ending::cut_failed;
    if (facts.cut == Io::failed)
        return Ending::cut_failed;
    if (facts.write == Io::interrupted || facts.cut == Io::interrupted || facts.interrupted ||
        facts.reading == Reading::interrupted)
        return Ending::interrupted;
    if (!facts.closed)
        return Ending::write_failed;
    switch (facts.reading) {
    case Reading::to_the_end:
        return Ending::completed;
    case Reading::broken:
        return Ending::broken;
    case Reading::failed:
        return Ending::read_failed;
    case Reading::interrupted:
    case Reading::stopped_by_write:
        break;
    }
    // A reading stopped by a write means the write failed or gave up.
    return Ending::write_failed;
}

Ending ended_after_close(RunFacts facts, bool closed)
{
    facts.closed = closed;
    facts.interrupted = interrupted();
    return how_it_ended(facts);
}

} // namespace recslice
