// The mark's two ways of drawing: every pair where stderr is a file or a
// pipe, and on a console the latest record's glyph, on a clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "convert/spinner.h"
#include "platform/platform.h"
#include "test_files.h"

using namespace recslice;
using namespace recslice_test;

namespace {

// An hour into the clock, in milliseconds.
const SpinTime T0 = 3600 * 1000;

// Runs steps on a spinner over a console that is a file, from one
// interval before T0, and returns what reached it.
template <typename Steps>
std::string drawn(SpinMode mode, Steps steps, SpinTime start = T0 - SpinInterval)
{
    const std::string path = temp_path("console");
    std::FILE *console = std::fopen(path.c_str(), "wb");
    EXPECT_NE(console, nullptr);
    {
        Spinner spinner(console, mode, start, Patience::first_interrupt);
        steps(spinner);
    }
    std::fclose(console);
    return read_file(path);
}

TEST(Spinner, EveryStepWritesEveryPairInOrder)
{
    EXPECT_EQ(drawn(SpinMode::every_step,
                    [](Spinner &spinner) {
                        spinner.step(3);
                        spinner.pace(T0);
                        spinner.step(2);
                        spinner.flush();
                    }),
              "-\b\\\b|\b/\b-\b");
}

TEST(Spinner, OnAClockDrawsTheLatestGlyphAtMostOncePerInterval)
{
    EXPECT_EQ(drawn(SpinMode::on_clock,
                    [](Spinner &spinner) {
                        spinner.step(5); // records 1..5: the fifth shows -
                        spinner.pace(T0);
                        spinner.step(1000); // too soon to draw again
                        spinner.pace(T0 + 10);
                        spinner.step(1); // record 1006 shows the second glyph
                        spinner.pace(T0 + SpinInterval);
                        spinner.pace(T0 + 10 * SpinInterval); // nothing new to draw
                    }),
              "-\b\\\b");
}

TEST(Spinner, OnAClockAMessageShowsTheLatestGlyphAtOnce)
{
    EXPECT_EQ(drawn(SpinMode::on_clock,
                    [](Spinner &spinner) {
                        spinner.step(1);
                        spinner.pace(T0);
                        spinner.step(2); // a burst, then a message comes
                        spinner.flush();
                        spinner.flush(); // nothing more to draw
                        spinner.step(1);
                        spinner.pace(T0 + 1); // not due, but the summary comes next
                        spinner.flush();
                    }),
              "-\b|\b/\b");
}

// Before a wait for the source the mark keeps its pace on a console: what
// it owes is drawn once the pace allows, and the wait is told how long it
// may last until then. A file or a pipe gets its pairs before each wait.
TEST(Spinner, BeforeAWaitKeepsThePace)
{
    std::uint64_t first = 0, second = 0;
    // Drawn a moment ago: the glyph is owed until the end, which draws it.
    EXPECT_EQ(drawn(
                  SpinMode::on_clock,
                  [&](Spinner &spinner) {
                      spinner.step(1);
                      first = spinner.before_wait();
                      spinner.flush();
                  },
                  monotonic_ms()),
              "-\b");
    EXPECT_GT(first, 0u);
    EXPECT_LE(first, SpinInterval);
    // Due: drawn before the wait, and nothing more is owed.
    EXPECT_EQ(drawn(
                  SpinMode::on_clock,
                  [&](Spinner &spinner) {
                      spinner.step(2);
                      second = spinner.before_wait();
                  },
                  monotonic_ms() - SpinInterval),
              "\\\b");
    EXPECT_EQ(second, Forever);
    EXPECT_EQ(drawn(SpinMode::every_step,
                    [&](Spinner &spinner) {
                        spinner.step(2);
                        second = spinner.before_wait();
                    }),
              "-\b\\\b");
    EXPECT_EQ(second, Forever);
}

TEST(Spinner, ARunShorterThanAnIntervalDrawsOnlyItsLastGlyph)
{
    EXPECT_EQ(drawn(
                  SpinMode::on_clock,
                  [](Spinner &spinner) {
                      spinner.step(131072);
                      spinner.pace(T0 + 2);
                      spinner.step(3);
                      spinner.pace(T0 + 4);
                      spinner.flush(); // the summary comes next
                  },
                  T0),
              "|\b");
}

TEST(Spinner, NoRecordsDrawNothing)
{
    for (SpinMode mode : {SpinMode::every_step, SpinMode::on_clock})
        EXPECT_EQ(drawn(mode,
                        [](Spinner &spinner) {
                            spinner.pace(T0);
                            spinner.flush();
                        }),
                  "");
}

// The step index goes on across whole cycles, however large the batch.
TEST(Spinner, BatchesKeepTheCycle)
{
    EXPECT_EQ(drawn(SpinMode::on_clock,
                    [](Spinner &spinner) {
                        spinner.step(4 * 1000003 + 3);
                        spinner.flush();
                    }),
              "|\b");
}

// The clock the mark is drawn on counts milliseconds, forward only.
TEST(Clock, CountsMilliseconds)
{
    const std::uint64_t before = monotonic_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::uint64_t after = monotonic_ms();
    EXPECT_GE(after - before, 90u) << "the clock runs slow";
    EXPECT_LT(after - before, 10000u) << "the clock runs fast";
}

} // namespace
