// How a run ended, from what its steps recorded: every way the manuals say
// a run can end, and which fact wins where several come together.

#include <gtest/gtest.h>

#include <string>

#include "convert/ending.h"

using recslice::Ending;
using recslice::Io;
using recslice::Reading;
using recslice::RunFacts;

namespace {

// One row: the facts how_it_ended weighs, copied field by field into a fresh RunFacts, and the
// Ending it must give; name becomes the test's name through the generator at the end of the suite.
struct Case {
    const char *name;
    Reading reading;
    // How the writes and the final sync ended: failed with a source read to the end stands for a
    // failed sync.
    Io write;
    // How cutting back a partial record ended: gave_up, an Io::interrupted cut, does not count as
    // cut_failed.
    Io cut;
    bool not_emptied;
    // False where closing the destination failed; on its own this gives write_failed, whatever the
    // reading was.
    bool closed;
    bool interrupted;
    Ending ending;
};

class HowItEnded : public testing::TestWithParam<Case> {};

TEST_P(HowItEnded, WeighsTheFacts)
{
    const Case &c = GetParam();
    RunFacts facts;
    facts.reading = c.reading;
    facts.write = c.write;
    facts.cut = c.cut;
    facts.not_emptied = c.not_emptied;
    facts.closed = c.closed;
    facts.interrupted = c.interrupted;
    EXPECT_EQ(recslice::how_it_ended(facts), c.ending);
}

// Short names so that each row fits on a line or two.
constexpr auto end = Reading::to_the_end;
constexpr auto done = Io::done;
constexpr auto failed = Io::failed;
constexpr auto gave_up = Io::interrupted;

// Precedence the rows pin down, highest first: a failed cut back or not_emptied, then a failed
// write or sync, then an interrupt, then a failed close, then how the reading ended. For example,
// BrokenCloseFailed (broken reading, closed false, no interrupt) gives write_failed. Setting
// interrupted in that row gives interrupted instead, as CloseFailedAfterInterrupt shows, while
// WriteFailedThenInterrupt stays write_failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HowItEnded,
    testing::Values(
        // Each step alone.
        Case{"Completed", end, done, done, false, true, false, Ending::completed},
        Case{"SourceBroken", Reading::broken, done, done, false, true, false, Ending::broken},
        Case{"ReadFailed", Reading::failed, done, done, false, true, false, Ending::read_failed},
        Case{"ReadInterrupted", Reading::interrupted, done, done, false, true, true, Ending::interrupted},
        Case{"WriteFailed", Reading::stopped_by_write, failed, done, false, true, false, Ending::write_failed},
        Case{"SyncFailed", end, failed, done, false, true, false, Ending::write_failed},
        Case{"WriteGaveUp", Reading::stopped_by_write, gave_up, done, false, true, true, Ending::interrupted},
        Case{"CloseFailed", end, done, done, false, false, false, Ending::write_failed},
        Case{"NotEmptied", Reading::stopped_by_write, failed, done, true, true, false, Ending::not_emptied},
        // A part of a record left behind.
        Case{"WriteFailedCutFailed", Reading::stopped_by_write, failed, failed, false, true, false, Ending::cut_failed},
        Case{"BrokenCutFailed", Reading::broken, done, failed, false, true, false, Ending::cut_failed},
        Case{"ReadFailedCutFailed", Reading::failed, done, failed, false, true, false, Ending::cut_failed},
        // An interrupt before the close wins over how the source ended...
        Case{"CompletedThenInterrupt", end, done, done, false, true, true, Ending::interrupted},
        Case{"BrokenThenInterrupt", Reading::broken, done, done, false, true, true, Ending::interrupted},
        Case{"ReadFailedThenInterrupt", Reading::failed, done, done, false, true, true, Ending::interrupted},
        Case{"CloseFailedAfterInterrupt", end, done, done, false, false, true, Ending::interrupted},
        Case{"CutFailedAfterInterrupt", Reading::broken, done, gave_up, false, true, true, Ending::interrupted},
        Case{"EmptyingFailedAfterInterrupt", Reading::stopped_by_write, gave_up, done, true, true, true,
             Ending::interrupted},
        // ... but not over a write or a cut back that failed before it came.
        Case{"WriteFailedThenInterrupt", Reading::stopped_by_write, failed, done, false, true, true,
             Ending::write_failed},
        Case{"WriteFailedThenInterruptCutFailed", Reading::stopped_by_write, failed, gave_up, false, true, true,
             Ending::cut_failed},
        Case{"CutFailedThenInterrupt", Reading::broken, done, failed, false, true, true, Ending::cut_failed},
        Case{"NotEmptiedThenInterrupt", Reading::stopped_by_write, failed, done, true, true, true, Ending::not_emptied},
        // A failed write wins over how the source ended, and over the close.
        Case{"WriteFailedCloseFailed", Reading::stopped_by_write, failed, done, false, false, false,
             Ending::write_failed},
        Case{"BrokenCloseFailed", Reading::broken, done, done, false, false, false, Ending::write_failed},
        Case{"CutFailedCloseFailed", Reading::broken, done, failed, false, false, false, Ending::cut_failed},
        Case{"NotEmptiedCloseFailed", Reading::stopped_by_write, failed, done, true, false, false,
             Ending::not_emptied}),
    [](const testing::TestParamInfo<Case> &tested) { return std::string(tested.param.name); });

} // namespace
