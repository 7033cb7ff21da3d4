#include "files.h"

#include <cstring>

#include "platform/platform.h"
#include "words.h"

namespace recslice {

namespace {

// What a refused destination's message says after its name.
const char *refusal_for(DestOpen verdict)
{
    switch (verdict) {
    case DestOpen::is_source:
        return IsTheSource;
    case DestOpen::is_output:
        return IsStandardOutput;
    case DestOpen::in_use:
        return IsInUse;
    case DestOpen::is_error:
    case DestOpen::unopenable:
    case DestOpen::opened:
        break;
    }
    return nullptr;
}

bool is_dash(const char *path, const Opening &run)
{
    return run.dash && std::strcmp(path, StandardStream) == 0;
}

// An open may wait (a FIFO waits for the other end) and be interrupted.
void end_if_interrupted(const char *message)
{
    if (interrupted())
        end_interrupted(message);
}

} // namespace

bool is_standard_error(const char *path, const Opening &run, std::FILE *dash)
{
    if (is_dash(path, run))
        return !stream_closed(dash) && console_stream_of(dash, nullptr, stderr) == ConsoleStream::error;
    return names_stream(path, stderr);
}

std::FILE *open_checked_source(const char *path, const char *unopenable, const Opening &run)
{
    std::FILE *source = nullptr;
    if (!is_dash(path, run)) {
        source = open_source(path);
        end_if_interrupted(run.interrupted);
    } else if (!stream_closed(stdin)) {
        source = stdin;
        binary_mode(source);
    }
    const char *before = unopenable, *after = NameEnd;
    if (source) {
        // Where stdout carries the records, the destination's checks see to it.
        switch (console_stream_of(source, run.records_on_stdout ? nullptr : stdout, stderr)) {
        case ConsoleStream::neither:
            return source;
        case ConsoleStream::output:
            before = SourceIsOutput;
            after = IsStandardOutput;
            break;
        case ConsoleStream::error:
            // Any word would be written into the source itself.
            (void)std::fclose(source);
            return nullptr;
        }
        (void)std::fclose(source);
    }
    (void)write_named(stderr, before, path, after);
    return nullptr;
}

std::FILE *open_checked_destination(const char *Destfile, std::FILE *source, const Opening &run)
{
    std::FILE *dest = nullptr;
    DestOpen verdict = DestOpen::unopenable;
    if (!is_dash(Destfile, run)) {
        verdict = open_destination(Destfile, source, stdout, stderr, &dest);
        end_if_interrupted(run.interrupted);
    } else if (!stream_closed(stdout)) {
        dest = stdout;
        binary_mode(dest);
        verdict = judge_open_destination(dest, source, nullptr, stderr);
    }
    if (verdict == DestOpen::opened)
        return dest;
    // Any word about a destination that is stderr's own would be written
    // into it.
    if (verdict == DestOpen::is_error)
        return nullptr;
    const char *const refusal = refusal_for(verdict);
    if (refusal)
        (void)write_named(stderr, DestinationRefused, Destfile, refusal);
    else
        (void)write_named(stderr, DestinationUnopenable, Destfile, NameEnd);
    return nullptr;
}

} // namespace recslice
