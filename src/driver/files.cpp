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

bool is_dash(const char *path, const Opening &run)
{
    return run.dash == Dash::standard_stream && std::strcmp(path, StandardStream) == 0;
}

// An open may wait (a FIFO waits for the other end) and be interrupted.
void end_if_interrupted(const char *message)
{
    if (interrupted())
        end_interrupted(message);
}

// Whether path, used as compared says (or the standard stream it stands
// for), is where stderr goes.
bool is_standard_error(RunFiles &files, const char *path, const Opening &run, std::FILE *standard, Compared compared)
{
    if (is_dash(path, run))
        return !stream_closed(standard) && is_standard_error(files, standard, compared) != Relation::apart;
    return names_standard_error(files, path, compared) != Relation::apart;
}

// Where path is "-" and the run takes it, stream, made to carry bytes
// unchanged, into taken; false after the message where it was closed.
bool take_standard_stream(const char *path, const Opening &run, std::FILE *stream, const char *unopenable,
                          std::FILE *&taken)
{
    if (!is_dash(path, run))
        return true;
    if (stream_closed(stream)) {
        (void)write_named(stderr, unopenable, path);
        return false;
    }
    taken = stream;
    binary_mode(taken);
    return true;
}

} // namespace

bool either_is_standard_error(RunFiles &files, const char *Sourcefile, const char *Destfile, const Opening &run)
{
    return is_standard_error(files, Sourcefile, run, stdin, Compared::source_and_console) ||
           (Destfile && is_standard_error(files, Destfile, run, stdout, Compared::destination_and_console));
}

bool open_checked_source(RunFiles &files, const char *path, const char *unopenable, const Opening &run)
{
    std::FILE *standard = nullptr;
    if (!take_standard_stream(path, run, stdin, unopenable, standard))
        return false;
    // Where stdout carries the records, the destination's checks see to it.
    const SourceOpen verdict = open_source(files, path, standard, run.records != RecordsTo::standard_output);
    end_if_interrupted(run.interrupted);
    switch (verdict) {
    case SourceOpen::opened:
        return true;
    case SourceOpen::is_output:
        (void)write_named(stderr, SourceIsStandardOutput, path);
        break;
    case SourceOpen::is_error:
        // Any word would be written into the source itself.
        break;
    case SourceOpen::unopenable:
        (void)write_named(stderr, unopenable, path);
        break;
    }
    return false;
}

bool open_checked_destination(RunFiles &files, const char *Destfile, const Opening &run)
{
    std::FILE *standard = nullptr;
    if (!take_standard_stream(Destfile, run, stdout, DestinationUnopenable, standard))
        return false;
    const DestOpen verdict = open_destination(files, Destfile, standard);
    end_if_interrupted(run.interrupted);
    if (verdict == DestOpen::opened)
        return true;
    // Any word about a destination that is stderr's own would be written
    // into it.
    if (verdict != DestOpen::is_error)
        (void)write_named(stderr, refusal_for(verdict), Destfile);
    return false;
}

} // namespace recslice
