#ifndef RECSLICE_SPINNER_H
#define RECSLICE_SPINNER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "progress.h"
#include "sizes.h"

namespace recslice {

// The rotating progress mark: one step per record, each drawn as a glyph
// and a backspace so that it lands on the one before it.
constexpr char SpinGlyphs[] = "-\\|/";
constexpr std::size_t SpinGlyphCount = sizeof SpinGlyphs - 1;
// Each step is a glyph and a backspace.
constexpr std::size_t SpinPairSize = 2;
// Times are milliseconds on the platform's monotonic clock.
using SpinTime = std::uint64_t;
// On a console the mark is drawn at most this often.
constexpr SpinTime SpinInterval = 50;

enum class SpinMode {
    // A file or a pipe: every step's pair, in order. Pairs are queued and
    // written on the same clock, not once per record or per block.
    every_step,
    // A console: a person sees only the glyph on the screen, so the mark is
    // drawn on a clock, each draw the glyph of the latest record.
    on_clock,
};

class Spinner final : public Progress {
public:
    // Draws on console as mode says, from start on: on a clock the first
    // draw comes no sooner than an interval after start, so that a run too
    // short to see draws only its last glyph. It waits on a slow console
    // as patience says.
    Spinner(std::FILE *console, SpinMode mode, SpinTime start, Patience patience);

    // Takes the next steps, one per record about to be read.
    void step(std::size_t steps);
    // Called once per batch of records: where an interval has passed since
    // the last, writes the queued pairs, or on a console draws the mark.
    void pace(SpinTime now);
    // Before any other console text, and at the end: whatever the mark owes
    // goes out, so that the latest record's glyph is on the screen.
    void flush();
    // The queued pairs go out to a file or a pipe, so that its reader sees
    // them while the tool waits; on a console the mark keeps its pace.
    // Returns the milliseconds until it owes a draw, or Forever.
    std::uint64_t before_wait() override;

private:
    void write_queued();
    void draw(SpinTime now);

    // step_: the glyph the next step draws, 0 to SpinGlyphCount - 1;
    // undrawn_ (on_clock): steps have come since the last draw; queued_
    // holds pending_ bytes of pairs (every_step), pending_ <= SpinBufferSize.
    std::FILE *console_;
    SpinMode mode_;
    Patience patience_;
    std::size_t step_ = 0;
    bool undrawn_ = false;
    SpinTime drawn_at_;
    std::size_t pending_ = 0;
    char queued_[SpinBufferSize];
};

} // namespace recslice

#endif
