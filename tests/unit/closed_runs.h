#ifndef RECSLICE_CLOSED_RUNS_H
#define RECSLICE_CLOSED_RUNS_H

// The two tools' runs over files a test opened, closed once the run has
// ended as the drivers close them: how a run ended then counts a failed
// close of the destination, and an interrupt that came before it. The
// destination is taken as it is: a test opens it empty.

#include <cstdio>

#include "convert/record_copy.h"
#include "convert/unf_reader.h"
#include "platform/platform.h"

namespace recslice_test {

// Closes source and dest (either may be null); how the run ended once
// they are closed.
inline recslice::Ending close_run(recslice::Ending how, std::FILE *source, std::FILE *dest)
{
    if (source)
        (void)std::fclose(source);
    return recslice::after_close(how, !dest || std::fclose(dest) == 0);
}

inline recslice::CopyReport copy_closed(std::FILE *source, std::FILE *dest, int NumBytes, int HeaderSize,
                                        std::FILE *progress)
{
    recslice::Destination to;
    to.stream = dest;
    recslice::CopyReport report = recslice::copy_records(source, &to, NumBytes, HeaderSize, progress);
    report.ending = close_run(report.ending, source, dest);
    return report;
}

inline recslice::UnfReport read_closed(std::FILE *unf, std::FILE *dest)
{
    recslice::Destination to;
    to.stream = dest;
    recslice::UnfReport report = recslice::read_unf(unf, dest ? &to : nullptr);
    report.ending = close_run(report.ending, unf, dest);
    return report;
}

} // namespace recslice_test

#endif
