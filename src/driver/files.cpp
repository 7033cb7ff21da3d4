#include "files.h"

#include <cstring>

#include "messages.h"
#include "platform/platform.h"

namespace recslice {

namespace {

// What is said of a refused destination, naming it.
const char *refusal_for(DestOpen verdict)
{
    switch (verdict) {
    case DestOpen::is_source:
        return DestinationIsTheSource;
    case DestOpen::cannot_tell:
        return DestinationMayBeTheSource;
    case DestOpen::is_output:
        return DestinationIsStandardOutput;
    case DestOpen::in_use:
        return DestinationInUse;
    case DestOpen::is_error:
    case DestOpen::unopenable:
    case DestOpen::opened:
        break;
    }
    return DestinationUnopenable;
}

bool is_dash(const char *path, const Opening &opening)
{
    return opening.dash == Dash::standard_stream && std::strcmp(path, StandardStream) == 0;
}

// An open may wait (a FIFO waits for the other end) and be interrupted.
void end_if_interrupted(const char *message)
{
    if (interrupted())
        end_interrupted(message);
}

// Whether path, used as compared says (or the standard stream it stands
// for), is where stderr goes.
bool goes_to_stderr(RunFiles &files, const char *path, const Opening &opening, std::FILE *standard, Compared compared)
{
    if (is_dash(path, opening))
        return !stream_closed(standard) && is_standard_error(files, standard, compared) != Relation::apart;
    return names_standard_error(files, path, compared) != Relation::apart;
}

// Where path is "-" and the run takes it, stream, made to carry bytes
// unchanged, into taken; false after the message where it was closed.
bool take_standard_stream(const char *path, const Opening &opening, std::FILE *stream, const char *unopenable,
                          std::FILE *&taken)
{
    if (!is_dash(path, opening))
        return true;
    if (stream_closed(stream)) {
        (void)write_message(stderr, unopenable, path);
        return false;
    }
    taken = stream;
    binary_mode(taken);
    return true;
}

} // namespace

bool either_is_standard_error(RunFiles &files, const char *Sourcefile, const char *Destfile, const Opening &opening)
{
    return goes_to_stderr(files, Sourcefile, opening, stdin, Compared::source_and_console) ||
           (Destfile && goes_to_stderr(files, Destfile, opening, stdout, Compared::destination_and_console));
}

bool open_checked_source(RunFiles &files, const char *path, const char *unopenable, const Opening &opening)
{
    std::FILE *standard = nullptr;
    if (!take_standard_stream(path, opening, stdin, unopenable, standard))
        return false;
    // Where stdout carries the records, the destination's checks see to it.
    const SourceOpen verdict =
        open_source(files, path, standard,
                    opening.records == RecordsTo::standard_output ? Against::stderr_only : Against::stdout_and_stderr);
    end_if_interrupted(opening.interrupted_message);
    switch (verdict) {
    case SourceOpen::opened:
        return true;
    case SourceOpen::is_output:
        (void)write_message(stderr, SourceIsStandardOutput, path);
        break;
    case SourceOpen::is_error:
        // Any word would be written into the source itself.
        break;
    case SourceOpen::unopenable:
        (void)write_message(stderr, unopenable, path);
        break;
    }
    return false;
}

bool open_checked_destination(RunFiles &files, const char *Destfile, const Opening &opening)
{
    std::FILE *standard = nullptr;
    if (!take_standard_stream(Destfile, opening, stdout, DestinationUnopenable, standard))
        return false;
    const DestOpen verdict = open_destination(files, Destfile, standard);
    end_if_interrupted(opening.interrupted_message);
    if (verdict == DestOpen::opened)
        return true;
    // Any word about a destination that is stderr's own would be written
    // into it.
    if (verdict != DestOpen::is_error)
        (void)write_message(stderr, refusal_for(verdict), Destfile);
    return false;
}

Ending close_run(RunFiles &files, RunFacts facts)
{
    close_source(files);
    const bool closed = !files.destination.stream || close_destination(files);
    return ended_after_close(facts, closed);
}

} // namespace recslice
