// The run's files, written once for every system over the calls each
// system's half gives (system.h): how they are opened, described and
// compared.

#include "run_files.h"

#include <cstdlib>
#include <cstring>

#include "system.h"

namespace recslice {

namespace {

bool meets(const ObjectIds &a, const ObjectIds &b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (b.holds(a[i]))
            return true;
    return false;
}

bool may_meet(const ObjectIds &a, const ObjectIds &b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (b.may_hold(a[i]))
            return true;
    return false;
}

bool stored(const Described &d)
{
    return d.kind == FileKind::regular || d.kind == FileKind::block;
}

// Whether one file of the two may hold the other's bytes. Two files on one
// file system, neither of them seen in another view, never do: a file
// system cannot live in a file it holds.
bool storage_matters(const Described &a, const Described &b)
{
    if (a.kind == FileKind::block || b.kind == FileKind::block)
        return true;
    const bool plain = a.ids.size() == 1 && b.ids.size() == 1 && a.views == Known::yes && b.views == Known::yes;
    return !(plain && a.ids[0].volume == b.ids[0].volume);
}

// Two pipes, FIFOs or sockets are one object where they are the same one;
// but a socket's two directions are two streams, so one read while the
// other is written never are.
Relation relate_streams(const Described &a, const Described &b, Compared compared)
{
    if (a.kind != b.kind || a.ids.size() == 0 || b.ids.size() == 0)
        return Relation::apart;
    if (a.kind == FileKind::socket && compared != Compared::destination_and_console)
        return Relation::apart;
    return b.ids.holds(a.ids[0]) ? Relation::one_object : Relation::apart;
}

// Where the ids cannot tell two files apart (a volume that gives no
// serial number): a console stream is taken to be the file, which is a
// refusal too many at worst; the source and the destination cannot be
// told apart.
Relation when_ids_cannot_tell(Compared compared)
{
    return compared == Compared::source_and_destination ? Relation::cannot_tell : Relation::one_object;
}

bool could_not_look(Known known)
{
    return known == Known::could_not_look;
}

void learn_views(RunFiles &files, Described &d)
{
    if (d.views == Known::not_asked)
        sys::learn_views(d, files.mounts);
}

void learn_storage(RunFiles &files, Described &d)
{
    if (d.storage == Known::not_asked)
        sys::learn_storage(d, files.mounts);
}

// Whether the destination is the source (or may be), or the file of a
// console stream: opened where it is neither.
// Whether the file made, new, lives on old.
Relation relate_new(RunFiles &files, Described &old, Described &made)
{
    if (made.kind == FileKind::block || old.kind == FileKind::block || old.ids[0].volume != made.ids[0].volume) {
        learn_storage(files, made);
        if (meets(old.ids, made.lives_on))
            return Relation::one_object;
        if (could_not_look(made.storage) || made.lives_on.lost())
            return Relation::cannot_tell;
    }
    return Relation::apart;
}

// Whether two of the run's files are one object, used as compared says.
Relation relate(RunFiles &files, Described &a, Described &b, Compared compared)
{
    if (a.kind == FileKind::none || b.kind == FileKind::none || a.kind == FileKind::other || b.kind == FileKind::other)
        return Relation::apart;
    if (!stored(a) || !stored(b))
        return relate_streams(a, b, compared);
    // A file the run made is new: it is no other file and holds none, but
    // it may live on one, as a file made in a file system that an image
    // holds lives on the image.
    if (compared == Compared::source_and_destination && (a.made || b.made))
        return relate_new(files, a.made ? b : a, a.made ? a : b);
    learn_views(files, a);
    learn_views(files, b);
    if (meets(a.ids, b.ids))
        return Relation::one_object;
    bool unknown = could_not_look(a.views) || could_not_look(b.views) || a.ids.lost() || b.ids.lost();
    if (compared == Compared::source_and_destination && storage_matters(a, b)) {
        learn_storage(files, a);
        learn_storage(files, b);
        if (meets(a.ids, b.lives_on) || meets(b.ids, a.lives_on))
            return Relation::one_object;
        unknown =
            unknown || could_not_look(a.storage) || could_not_look(b.storage) || a.lives_on.lost() || b.lives_on.lost();
    }
    if (may_meet(a.ids, b.ids))
        return when_ids_cannot_tell(compared);
    // A console stream is compared by what the run can see of it: only the
    // source is refused where it could not look.
    return unknown && compared == Compared::source_and_destination ? Relation::cannot_tell : Relation::apart;
}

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
enum class Locking { held, in_use, renamed };

// Locks the destination the run opened, then each of its views, and makes
// sure path still names it: a run that created the file and was refused
// removes it again, so a file this run locked may have lost its name.
Locking lock_destination(RunFiles &files, const char *path, std::FILE *file)
{
    if (files.dest_file.kind != FileKind::regular)
        return Locking::held;
    if (sys::lock(file) == sys::Lock::in_use)
        return Locking::in_use;
    if (!sys::still_named(path, file))
        return Locking::renamed;
    return sys::lock_views(files.dest_file, files.mounts, files.locked_views) == sys::Lock::in_use ? Locking::in_use
                                                                                                   : Locking::held;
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

// One go at opening path for writing, into files.destination; renamed
// where the name came to name another file before it could be locked.
DestOpen try_destination(RunFiles &files, const char *path, bool &renamed)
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
    renamed = locking == Locking::renamed;
    DestOpen verdict = DestOpen::unopenable;
    if (locking == Locking::in_use)
        verdict = DestOpen::in_use;
    else if (files.dest_file.kind != FileKind::none && !renamed)
        verdict = check_destination(files, Against::stdout_and_stderr);
    if (verdict == DestOpen::opened) {
        files.destination = {file, true, created, created ? sys::keep_folder(path) : -1};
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
        bool renamed = false;
        verdict = try_destination(files, path, renamed);
        if (!renamed)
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
    return sys::sync_file(dest.stream, dest.folder, dest.created);
}

bool close_destination(RunFiles &files)
{
    Destination &dest = files.destination;
    const bool closed = sys::close_file(dest.stream);
    sys::release(files.locked_views);
    sys::close_folder(dest.folder);
    dest = Destination();
    files.dest_file = Described();
    return closed;
}

} // namespace recslice
