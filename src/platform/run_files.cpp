// The run's files, written once for every system over the calls each
// system's half gives (system.h): how they are opened, described and
// compared.

#include "run_files.h"

#include <cstdlib>
#include <cstring>

#include "system.h"

namespace recslice {

namespace {

Relation relate(RunFiles &files, Described &a, Described &b, Compared compared)
{
    return recslice::relate(a, b, compared, files.mounts);
}

// Whether the destination is the source (or may be), or the file of a
// console stream: opened where it is neither.
DestOpen check_destination(RunFiles &files, Against against)
{
    switch (relate(files, files.dest_file, files.source_file, Compared::source_and_destination)) {
    case Relation::one_object:
        return DestOpen::is_source;
    case Relation::cannot_tell:
        return DestOpen::cannot_tell;
    case Relation::apart:
        break;
    }
    if (against == Against::stdout_and_stderr &&
        relate(files, files.dest_file, files.out, Compared::destination_and_console) != Relation::apart)
        return DestOpen::is_output;
    if (relate(files, files.dest_file, files.err, Compared::destination_and_console) != Relation::apart)
        return DestOpen::is_error;
    return DestOpen::opened;
}

// How a file the run opened for writing came out of its locks.
enum class Locking { held, in_use, name_lost };

// Locks the destination the run opened, then its other names, and makes
// sure path still names it: a run that created the file and was refused
// removes it again, so a file this run locked may have lost its name.
Locking lock_destination(RunFiles &files, const char *path, std::FILE *file)
{
    if (files.dest_file.kind != FileKind::regular)
        return Locking::held;
    if (sys::lock(file) == sys::Lock::in_use)
        return Locking::in_use;
    if (!sys::still_named(path, file))
        return Locking::name_lost;
    return lock_other_names(files.dest_file, files.mounts, files.locked_views) ? Locking::held : Locking::in_use;
}

// A file held by another program that the system will not open for
// writing (Windows' share modes): the run's own source or console stream,
// or another run's.
DestOpen held_elsewhere(RunFiles &files, const char *path)
{
    std::FILE *const looked_at = sys::open_looking(path);
    if (!looked_at)
        return DestOpen::in_use;
    sys::describe(looked_at, files.dest_file);
    const DestOpen verdict = check_destination(files, Against::stdout_and_stderr);
    (void)std::fclose(looked_at);
    files.dest_file = Described();
    return verdict == DestOpen::opened ? DestOpen::in_use : verdict;
}

// One go at opening path for writing, into files.destination; name_lost
// where the name came to name another file before it could be locked.
DestOpen try_destination(RunFiles &files, const char *path, bool &name_lost)
{
    sys::WriteOpen how = sys::WriteOpen::unopenable;
    std::FILE *const file = sys::open_writing(path, how);
    if (!file)
        return how == sys::WriteOpen::in_use ? held_elsewhere(files, path) : DestOpen::unopenable;
    const bool created = how == sys::WriteOpen::created;
    sys::describe(file, files.dest_file);
    files.dest_file.made = created;
    const Locking locking =
        files.dest_file.kind == FileKind::none ? Locking::held : lock_destination(files, path, file);
    name_lost = locking == Locking::name_lost;
    DestOpen verdict = DestOpen::unopenable;
    if (locking == Locking::in_use)
        verdict = DestOpen::in_use;
    else if (files.dest_file.kind != FileKind::none && !name_lost)
        verdict = check_destination(files, Against::stdout_and_stderr);
    if (verdict == DestOpen::opened) {
        files.destination = {file, true, created, created ? sys::keep_directory(path) : -1};
        return verdict;
    }
    // Only while this run holds its lock is a file it made its own: where
    // another run got there first, the file is that run's.
    if (created && locking == Locking::held)
        sys::remove_created(path, file);
    sys::release(files.locked_views);
    (void)std::fclose(file);
    files.dest_file = Described();
    return verdict;
}

} // namespace

void start_files(RunFiles &files, std::FILE *out, std::FILE *err)
{
    sys::describe(out, files.out);
    sys::describe(err, files.err);
}

void end_files(RunFiles &files)
{
    Described *const all[] = {&files.out, &files.err, &files.source_file, &files.dest_file};
    for (Described *d : all)
        *d = Described();
    sys::release(files.locked_views);
    files.mounts.clear();
}

Relation names_standard_error(RunFiles &files, const char *path, Compared compared)
{
    Described named;
    sys::describe_name(path, named);
    return relate(files, named, files.err, compared);
}

Relation is_standard_error(RunFiles &files, std::FILE *stream, Compared compared)
{
    Described described;
    sys::describe(stream, described);
    return relate(files, described, files.err, compared);
}

SourceOpen open_source(RunFiles &files, const char *path, std::FILE *stream, Against against)
{
    std::FILE *const source = stream ? stream : sys::open_reading(path);
    if (!source)
        return SourceOpen::unopenable;
    sys::describe(source, files.source_file);
    SourceOpen verdict = SourceOpen::opened;
    if (files.source_file.kind == FileKind::none)
        verdict = SourceOpen::unopenable;
    else if (against == Against::stdout_and_stderr &&
             relate(files, files.source_file, files.out, Compared::source_and_console) != Relation::apart)
        verdict = SourceOpen::is_output;
    else if (relate(files, files.source_file, files.err, Compared::source_and_console) != Relation::apart)
        verdict = SourceOpen::is_error;
    if (verdict == SourceOpen::opened) {
        files.source_stream = source;
        return verdict;
    }
    (void)std::fclose(source);
    files.source_file = Described();
    return verdict;
}

void close_source(RunFiles &files)
{
    if (files.source_stream)
        (void)std::fclose(files.source_stream);
    files.source_stream = nullptr;
    files.source_file = Described();
}

DestOpen open_destination(RunFiles &files, const char *path, std::FILE *stream)
{
    if (stream) {
        // stdout itself: only the source and stderr can be it too.
        sys::describe(stream, files.dest_file);
        const DestOpen verdict = files.dest_file.kind == FileKind::none
                                     ? DestOpen::unopenable
                                     : check_destination(files, Against::stderr_only);
        if (verdict == DestOpen::opened)
            files.destination = {stream, false, false, -1};
        else
            files.dest_file = Described();
        return verdict;
    }
    // A run that created the name and was refused removes it again while
    // it holds the lock; a run that then gets the lock finds the name gone
    // or another file's, and opens it afresh.
    constexpr int Tries = 3;
    DestOpen verdict = DestOpen::in_use;
    for (int i = 0; i < Tries; ++i) {
        bool name_lost = false;
        verdict = try_destination(files, path, name_lost);
        if (!name_lost)
            return verdict;
        verdict = DestOpen::in_use;
    }
    return verdict;
}

bool empty_destination(Destination &dest)
{
    if (!dest.empty_first)
        return true;
    dest.empty_first = false;
    return sys::empty_file(dest.stream);
}

bool sync_destination(Destination &dest)
{
    return sys::sync_file(dest.stream, dest.directory, dest.created);
}

bool close_destination(RunFiles &files)
{
    Destination &dest = files.destination;
    const bool closed = sys::close_file(dest.stream);
    sys::release(files.locked_views);
    sys::close_directory(dest.directory);
    dest = Destination();
    files.dest_file = Described();
    return closed;
}

} // namespace recslice
