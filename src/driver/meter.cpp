/*
 * Keeps the meter's state between calls. start resets it and puts the first draw FirstDraw
 * milliseconds out. at and before_wait draw only once the clock has passed next_, and each draw
 * pushes next_ on by Interval. erase blanks whatever the last draw left on the console.
 */
#include "meter.h"

#include <cstring>

#include "platform/platform.h"
#include "unfcheck_messages.h"

namespace recslice {

void Meter::start(std::FILE *console, std::uint64_t size, Time start, Patience patience)
{
    console_ = console;
    patience_ = patience;
    size_ = size;
    read_ = 0;
    next_ = start + FirstDraw;
    drawn_ = 0;
}

void Meter::at(std::uint64_t read, Time now)
{
    read_ = read;
    if (console_ && now >= next_)
        draw(now);
}

std::uint64_t Meter::before_wait()
{
    if (!console_)
        return Forever;
    const Time now = monotonic_ms();
    if (now >= next_)
        draw(now);
    // Right after a draw this is Interval (250); otherwise it is the time still left until next_.
    return next_ - now;
}

static_assert(sizeof MeterShareFormat + MaxCountChars <= Meter::TextSize &&
                  sizeof MeterBytesFormat + MaxCountChars <= Meter::TextSize,
              "the meter's text, with the longest count, fits");

void Meter::draw(Time now)
{
    // The text, then a carriage return: the next draw lands over it.
    char text[TextSize + 2];
    // The share is in whole percent, rounded down: 500 bytes read of 2000 gives 500 * 100 / 2000 =
    // 25.
    const int n = size_ != 0 ? std::snprintf(text, sizeof text, MeterShareFormat, read_ * 100 / size_)
                             : std::snprintf(text, sizeof text, MeterBytesFormat, read_);
    // A failed format counts as no text, so the line becomes only padding over the last text and
    // its carriage return.
    std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    // A shorter text than the last leaves none of the last behind.
    while (size < drawn_ && size < TextSize)
        text[size++] = ' ';
    text[size++] = '\r';
    (void)write_text(console_, text, size, patience_);
    // drawn_ leaves out the carriage return: a 10-character text after a 12-character one is
    // padded to 12, so drawn_ stays 12.
    drawn_ = size - 1;
    next_ = now + Interval;
}

void Meter::erase()
{
    if (!console_ || drawn_ == 0)
        return;
    char blank[TextSize + 2];
    std::memset(blank, ' ', drawn_);
    blank[drawn_] = '\r';
    (void)write_text(console_, blank, drawn_ + 1, patience_);
    drawn_ = 0;
}

} // namespace recslice
