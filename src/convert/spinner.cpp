#include "spinner.h"

#include <cstring>

#include "platform/platform.h"

namespace recslice {

SpinState spinner = {nullptr, SpinMode::every_step, 0, false, 0, 0, {}};

namespace {

// Glyph and backspace pairs, over and over. Any number of steps, up to
// SliceBytes' worth, starting at any glyph is a slice of it, so many steps
// are queued with one copy.
constexpr std::size_t CycleBytes = SpinPairSize * SpinGlyphCount;
constexpr std::size_t SliceBytes = 4096;
static_assert(SliceBytes % CycleBytes == 0, "steps come in whole pairs");
static_assert(SpinBufferSize % SpinPairSize == 0, "the queue holds whole pairs");

struct Pairs {
    char bytes[SliceBytes + CycleBytes];
    constexpr Pairs() : bytes()
    {
        for (std::size_t i = 0; i < sizeof bytes; i += SpinPairSize) {
            bytes[i] = SpinGlyphs[i / SpinPairSize % SpinGlyphCount];
            bytes[i + 1] = '\b';
        }
    }
};

// The glyph steps after the one at step.
std::size_t glyph_after(std::size_t step, std::size_t steps)
{
    return (step + steps % SpinGlyphCount) % SpinGlyphCount;
}
constexpr Pairs pairs;

std::FILE *mark_stream()
{
    return spinner.console ? spinner.console : stderr;
}

// The mark waits on a slow console as any text does, but once an interrupt
// has come the run is ending: from then on the mark goes out only where the
// console takes it at once, so that one that does not cannot hold the run
// up. Nothing can be reported about a console that cannot be written.
void write_queued()
{
    if (spinner.pending != 0)
        (void)write_text(mark_stream(), spinner.queued, spinner.pending, Patience::first_interrupt);
    spinner.pending = 0;
}

// Draws the glyph of the latest step, the one before the next.
void draw(SpinTime now)
{
    const std::size_t latest = glyph_after(spinner.step, SpinGlyphCount - 1);
    (void)write_text(mark_stream(), pairs.bytes + SpinPairSize * latest, SpinPairSize, Patience::first_interrupt);
    spinner.undrawn = false;
    spinner.drawn_at = now;
}

} // namespace

void spin_progress(std::size_t steps)
{
    if (spinner.mode == SpinMode::on_clock) {
        spinner.step = glyph_after(spinner.step, steps);
        spinner.undrawn = spinner.undrawn || steps > 0;
        return;
    }
    while (steps > 0) {
        if (spinner.pending == SpinBufferSize)
            write_queued();
        std::size_t bytes = SpinPairSize * steps;
        if (bytes > SliceBytes)
            bytes = SliceBytes;
        if (bytes > SpinBufferSize - spinner.pending)
            bytes = SpinBufferSize - spinner.pending;
        std::memcpy(spinner.queued + spinner.pending, pairs.bytes + SpinPairSize * spinner.step, bytes);
        spinner.pending += bytes;
        steps -= bytes / SpinPairSize;
        spinner.step = glyph_after(spinner.step, bytes / SpinPairSize);
    }
}

void spin_pace(SpinTime now)
{
    if (now - spinner.drawn_at < SpinInterval)
        return;
    if (spinner.mode == SpinMode::every_step) {
        write_queued();
        spinner.drawn_at = now;
    } else if (spinner.undrawn) {
        draw(now);
    }
}

void spin_flush()
{
    if (spinner.mode == SpinMode::every_step)
        write_queued();
    else if (spinner.undrawn)
        draw(monotonic_ms());
}

std::uint64_t spin_before_wait()
{
    if (spinner.mode == SpinMode::every_step) {
        write_queued();
        return Forever;
    }
    const SpinTime now = monotonic_ms();
    spin_pace(now);
    return spinner.undrawn ? SpinInterval - (now - spinner.drawn_at) : Forever;
}

void spin_to(std::FILE *console, SpinMode mode, SpinTime start)
{
    spin_flush();
    spinner.console = console;
    spinner.mode = mode;
    spinner.undrawn = false;
    spinner.drawn_at = start;
}

} // namespace recslice
