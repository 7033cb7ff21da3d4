#ifndef RECSLICE_METER_H
#define RECSLICE_METER_H

// How far a check has read, shown on a terminal while it runs: the share
// of the file where its size is known, else the bytes read. It is drawn
// on a clock, over itself (a carriage return, no new line), only once a
// check has taken longer than a glance, and it is erased before any other
// text goes out.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "convert/progress.h"
#include "platform/platform.h"

namespace recslice {

class Meter final : public ReadProgress {
public:
    // Times are milliseconds on the platform's monotonic clock.
    using Time = std::uint64_t;
    // Nothing shows before a check has run this long, nor more often.
    static constexpr Time FirstDraw = 1000;
    static constexpr Time Interval = 250;
    // The longest text drawn: the bytes of a 64-bit count and the text around it.
    static constexpr std::size_t TextSize = 40;

    // Shows the progress on console from start on: size is the file's, 0
    // where it is not known. It waits on a slow console as patience says.
    void start(std::FILE *console, std::uint64_t size, Time start, Patience patience);
    // The check has read read bytes of the file: drawn where the clock
    // allows.
    void at(std::uint64_t read, Time now) override;
    // Before the check waits for its file: drawn where the clock allows;
    // the milliseconds until it may be drawn again, for the wait to end
    // then (Forever: never).
    std::uint64_t before_wait() override;
    // Takes the progress off the console, if it was drawn.
    void erase();

private:
    void draw(Time now);

    std::FILE *console_ = nullptr;
    Patience patience_ = Patience::first_interrupt;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
    Time next_ = 0;         // the earliest time of the next draw
    std::size_t drawn_ = 0; // the characters on the console now
};

} // namespace recslice

#endif
