#ifndef RECSLICE_SIM_WORLD_H
#define RECSLICE_SIM_WORLD_H

// The simulated system both tools run against in the simulation's tests
// (sim_platform.cpp is the platform layer over it). A run's every answer,
// how much a read or a write takes, whether a call fails, when an
// interrupt lands, comes from its schedule: the same schedule gives the
// same run, and every schedule up to a bound can be walked in turn.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sim {

// The choices one run makes, in order. Each decision names its options,
// the first being the smooth answer (all read, all taken, nothing fails,
// no interrupt); the run takes its prefix's choices, then the first
// option at every decision after it.
struct Schedule {
    std::vector<int> prefix;
    std::vector<int> made;   // every choice of the run
    std::vector<int> counts; // how many options each decision had
    std::vector<std::string> names;

    int choose(int count, const char *what);
    // The next prefix in depth-first order that leaves the smooth answer
    // at most deviations times, after this run; false when none is left.
    bool next(int deviations);
    std::string text() const;  // the choices as a replay argument: "0.2.1"
    std::string story() const; // each decision and the option taken
};

// What a file is to the tools.
enum class Kind {
    regular, // a file on disk: never waits; a failed write may have put part of it there
    pipe,    // a pipe or a socket: reads may wait, writes may wait on the reader
    console, // a terminal: the spinner draws on a clock
    stalled, // a pipe nobody reads: every write waits until interrupts give up on it
    fills,   // a pipe nobody reads that holds FillSize bytes: then as stalled
    full,    // every write fails
    closed,  // closed when the tool started; the null device stands in for it
    missing, // no file of that name
};

constexpr std::size_t FillSize = 72;

struct File {
    Kind kind = Kind::regular;
    bool socket = false;   // a pipe that is a socket
    std::string bytes;     // a source: all it holds; anything else: what it holds now
    std::string held;      // what it held before the run
    std::size_t taken = 0; // a source: the bytes the tool has read
    std::size_t at = 0;    // where the next write lands
};

// A step of a run that a promise speaks of, in the order they came.
struct Event {
    enum class What { dest_write, sync, cut, close, interrupt } what;
    long step;         // decisions before it
    std::size_t taken; // the source's bytes the tool had read by then
};

// A run's world, and what happened in it that the documents speak of.
struct World {
    Schedule *schedule = nullptr;
    File source, dest, in, out, err;
    // The files the tool reads and writes: source and dest, or for "-"
    // stdin and stdout.
    File *source_file = &source;
    File *destination = &dest;
    File *summary = &out;
    bool one_socket = false; // stdin and stdout are one socket
    int max_interrupts = 2;
    std::uint64_t clock = 0;

    int interrupts = 0;               // landed so far
    long step = 0;                    // decisions so far: when things happened
    long first_interrupt = -1;        // the step of the first interrupt
    long first_failure = -1;          // ... of the first failed write, sync, close or cut of the destination
    long dest_done = -1;              // ... where the destination was closed whole
    long synced_at = -1;              // ... where the destination was first synced
    long closed_at = -1;              // ... where the tool closed the destination: how the run ends is settled
    bool close_failed = false;        // the close of the destination failed
    bool summary_interrupted = false; // an interrupt landed while stdout's write was under way
    bool waits_on_mark = false;       // the run waits for ever on the spinner's pairs
    bool read_failed = false;         // a read of the source failed
    bool cut_refused = false;         // a cut back of the destination was refused
    int reads_after_failure = 0;
    long emptied_at = -1;        // the step where the destination was emptied
    bool empty_refused = false;  // ... or where that was refused
    bool size_unknown = false;   // the destination's size could not be read
    bool dest_is_source = false; // the system said the destination is, or holds, the source
    bool dest_unknown = false;   // ... or that it could not say
    std::vector<Event> events;

    void happened(Event::What what) { events.push_back({what, step, source_file->taken}); }
    // The step of the last event of a kind, or -1.
    long last(Event::What what) const
    {
        long at = -1;
        for (const Event &e : events)
            at = e.what == what ? e.step : at;
        return at;
    }
};

// The world of the run under way.
extern World *world;

// Thrown where a tool ends the process as its interrupt would.
struct Died {
    int signal;
};
// Thrown where a tool would wait for ever: a write on a stream nobody reads
// with no interrupt left to come.
struct Waits {};

// Fake descriptors and streams for the run: the tools' stdin, stdout,
// stderr and the files they open stand for the world's files.
std::FILE *stream_for(File &file);
void close_streams();

} // namespace sim

#endif
