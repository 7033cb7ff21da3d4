#ifndef RECSLICE_PROGRESS_H
#define RECSLICE_PROGRESS_H

// What a run shows of its progress while it waits for its source (the
// spinner, unfcheck's meter), chosen by the tool and passed to the core.

#include <cstdint>

namespace recslice {

class Progress {
public:
    // Before the tool waits for its source, and again each time the wait it
    // allowed has passed: shows what is owed, and returns how long the wait
    // may last before it is asked again (Forever: as long as it takes).
    virtual std::uint64_t before_wait() = 0;

protected:
    Progress() = default;
    Progress(const Progress &) = default;
    Progress &operator=(const Progress &) = default;
    ~Progress() = default;
};

} // namespace recslice

#endif
