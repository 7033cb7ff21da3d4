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

// What a check shows besides: how far it has read.
class ReadProgress : public Progress {
public:
    // The check has read read bytes of its file by now, a time on the
    // monotonic clock.
    virtual void at(std::uint64_t read, std::uint64_t now) = 0;

protected:
    ReadProgress() = default;
    ReadProgress(const ReadProgress &) = default;
    ReadProgress &operator=(const ReadProgress &) = default;
    ~ReadProgress() = default;
};

} // namespace recslice

#endif
