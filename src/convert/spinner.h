#ifndef RECSLICE_SPINNER_H
#define RECSLICE_SPINNER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

struct SpinState {
    std::FILE *console; // null until spin_to: standard error
    SpinMode mode;
    std::size_t step; // the glyph the next step draws, 0 to SpinGlyphCount - 1
    bool undrawn;     // on_clock: steps have come since the last draw
    SpinTime drawn_at;
    std::size_t pending;
    char queued[SpinBufferSize];
};

// The spinner's state lives for the whole process.
extern SpinState spinner;

// Takes the next steps of the mark, one per record about to be read.
void spin_progress(std::size_t steps = 1);

// Called once per batch of records with the time: where an interval has
// passed since the last, writes the queued pairs, or on a console draws
// the mark.
void spin_pace(SpinTime now);

// Before any other console text, and at the end: whatever the mark owes
// goes out, so the latest record's glyph is on the screen.
void spin_flush();

// Before the tool waits for its source, and again when the time it returns
// has passed: the queued pairs go out to a file or a pipe, so that its
// reader sees them while the tool waits; on a console the mark keeps its
// pace, drawing what it owes once the pace allows. Returns the
// milliseconds until then, or Forever where nothing is owed.
std::uint64_t spin_before_wait();

// Sends later steps to console, drawn as mode says, from start on: on a
// clock the first draw comes no sooner than an interval after it, so a
// run too short to see draws only its last glyph.
void spin_to(std::FILE *console, SpinMode mode = SpinMode::every_step, SpinTime start = 0);

} // namespace recslice

#endif
