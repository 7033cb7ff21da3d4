#ifndef RECSLICE_CLOSED_RUNS_H
#define RECSLICE_CLOSED_RUNS_H

// The two tools' runs over files a test opened, closed once the run has
// ended as the drivers close them, with how the run ended then: a failed
// close of the destination counts, and so does an interrupt that came
// before it. The destination is taken as it is: a test opens it empty.

#include <cstdio>

#include "convert/record_copy.h"
#include "convert/unf_reader.h"
#include "platform/platform.h"

namespace recslice_test {

// Closes source and dest (either may be null); how the run ended once
// they are closed.
inline recslice::Ending close_run(recslice::RunFacts facts, std::FILE *source, std::FILE *dest)
{
    if (source)
        (void)std::fclose(source);
    const bool closed = !dest || std::fclose(dest) == 0;
    return recslice::ended_after_close(facts, closed);
}

// The transfer the tests' runs share, as each tool has one: one run at a
// time.
inline recslice::Transfer &test_transfer()
{
    static recslice::Transfer transfer(recslice::Patience::second_interrupt);
    return transfer;
}

struct ClosedCopy : recslice::CopyReport {
    recslice::Ending ending;
};

// A conversion whose spinner turns on progress, as recslice's does on
// stderr: on a clock where it is a console, else every step.
inline ClosedCopy copy_closed(std::FILE *source, std::FILE *dest, int NumBytes, int HeaderSize, std::FILE *progress)
{
    recslice::Destination to;
    to.stream = dest;
    recslice::Spinner spinner(
        progress, recslice::is_console(progress) ? recslice::SpinMode::on_clock : recslice::SpinMode::every_step,
        recslice::monotonic_ms(), recslice::Patience::first_interrupt);
    const recslice::CopyReport report =
        recslice::copy_records(test_transfer(), source, &to, NumBytes, HeaderSize, spinner);
    return {report, close_run(report.facts, source, dest)};
}

struct ClosedCheck : recslice::UnfReport {
    recslice::Ending ending;
};

inline ClosedCheck read_closed(std::FILE *unf, std::FILE *dest)
{
    recslice::Destination to;
    to.stream = dest;
    const recslice::UnfReport report = recslice::read_unf(test_transfer(), unf, dest ? &to : nullptr, nullptr);
    return {report, close_run(report.facts, unf, dest)};
}

} // namespace recslice_test

#endif
