#include "spinner.h"

#include <cstring>

#include "platform/platform.h"

namespace recslice {

namespace {

// Glyph and backspace pairs, repeated so that any run of steps up to
// SliceBytes' worth, from any glyph, is one slice of it: many steps are
// queued with one copy.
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
constexpr Pairs pairs;

// The glyph that is steps on from glyph step.
std::size_t glyph_after(std::size_t step, std::size_t steps)
{
    return (step + steps % SpinGlyphCount) % SpinGlyphCount;
}

} // namespace

Spinner::Spinner(std::FILE *console, SpinMode mode, SpinTime start, Patience patience)
    : console_(console), mode_(mode), patience_(patience), drawn_at_(start)
{
}

void Spinner::write_queued()
{
    if (pending_ != 0)
        (void)write_text(console_, queued_, pending_, patience_);
    pending_ = 0;
}

// Draws the glyph of the latest step, the one before the next.
void Spinner::draw(SpinTime now)
{
    const std::size_t latest = glyph_after(step_, SpinGlyphCount - 1);
    (void)write_text(console_, pairs.bytes + SpinPairSize * latest, SpinPairSize, patience_);
    undrawn_ = false;
    drawn_at_ = now;
}

void Spinner::step(std::size_t steps)
{
    if (mode_ == SpinMode::on_clock) {
        step_ = glyph_after(step_, steps);
        undrawn_ = undrawn_ || steps > 0;
        return;
    }
    while (steps > 0) {
        if (pending_ == SpinBufferSize)
            write_queued();
        std::size_t bytes = SpinPairSize * steps;
        if (bytes > SliceBytes)
            bytes = SliceBytes;
        if (bytes > SpinBufferSize - pending_)
            bytes = SpinBufferSize - pending_;
        std::memcpy(queued_ + pending_, pairs.bytes + SpinPairSize * step_, bytes);
        pending_ += bytes;
        steps -= bytes / SpinPairSize;
        step_ = glyph_after(step_, bytes / SpinPairSize);
    }
}

void Spinner::pace(SpinTime now)
{
    if (now - drawn_at_ < SpinInterval)
        return;
    if (mode_ == SpinMode::every_step) {
        write_queued();
        drawn_at_ = now;
    } else if (undrawn_) {
        draw(now);
    }
}

void Spinner::flush()
{
    if (mode_ == SpinMode::every_step)
        write_queued();
    else if (undrawn_)
        draw(monotonic_ms());
}

std::uint64_t Spinner::before_wait()
{
    if (mode_ == SpinMode::every_step) {
        write_queued();
        return Forever;
    }
    const SpinTime now = monotonic_ms();
    pace(now);
    return undrawn_ ? SpinInterval - (now - drawn_at_) : Forever;
}

} // namespace recslice
