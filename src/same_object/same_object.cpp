// The comparison, written once for every system over what each system's
// part gives (per_system.h).

#include "same_object.h"

#include <initializer_list>

#include "per_system.h"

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

// Whether two regular files with different numbers may still be one file
// that some mount shows under other numbers. A file the run made is new:
// no other file is it.
bool may_be_one_file(const Described &a, const Described &b)
{
    return a.kind == FileKind::regular && b.kind == FileKind::regular && !a.made && !b.made &&
           !(same::told_by_numbers(a) && same::told_by_numbers(b));
}

// Whether two regular files that some mount may show under other numbers
// are one file: by their other names where a file system makes up
// numbers for each, else observed, both ways.
Relation relate_views(Described &a, Described &b, Compared compared, MountTable &mounts)
{
    // The destination's other names were learnt as it was locked.
    bool in_use = false;
    for (Described *d : {&a, &b})
        if (d->names == Known::not_asked)
            same::learn_names(*d, mounts, nullptr, in_use);
    if (meets(a.ids, b.ids))
        return Relation::one_object;
    const bool a_written = compared != Compared::source_and_console;
    switch (same::observe(a_written ? a : b, a_written ? b : a)) {
    case same::Seen::yes:
        return Relation::one_object;
    case same::Seen::could_not:
        return Relation::cannot_tell;
    case same::Seen::no:
        break;
    }
    return Relation::apart;
}

// Whether x's bytes may live on y: two files on one file system never
// do, since a file system cannot live in a file it holds.
bool may_live_on(const Described &x, const Described &y)
{
    return x.kind == FileKind::block || y.kind == FileKind::block || x.ids[0].volume != y.ids[0].volume;
}

// Whether x lives on y: on y itself, or on what y is. Where what x lives
// on could not all be learnt, it cannot be told only if y could hold a
// file system: a new file holds none, a block device may, a regular file
// where a loop device or a FUSE driver reads it, or any existing file
// where a FUSE driver x may live on could not be seen at all.
Relation lives_on(Described &x, Described &y, MountTable &mounts)
{
    if (y.made)
        return Relation::apart;
    if (x.storage == Known::not_asked)
        same::learn_storage(x, mounts);
    if (meets(y.ids, x.lives_on))
        return Relation::one_object;
    if (x.storage == Known::answered && !x.lives_on.lost())
        return Relation::apart;
    if (y.kind == FileKind::block || x.unseen_driver)
        return Relation::cannot_tell;
    if (y.holding == Known::not_asked)
        same::learn_holding(y, mounts);
    return y.holding == Known::answered && !y.holds ? Relation::apart : Relation::cannot_tell;
}

} // namespace

Relation relate(Described &a, Described &b, Compared compared, MountTable &mounts)
{
    if (a.kind == FileKind::none || b.kind == FileKind::none || a.kind == FileKind::other || b.kind == FileKind::other)
        return Relation::apart;
    if (!stored(a) || !stored(b))
        return relate_streams(a, b, compared);
    if (meets(a.ids, b.ids))
        return Relation::one_object;
    if (may_meet(a.ids, b.ids))
        return when_ids_cannot_tell(compared);
    bool unknown = false;
    if (may_be_one_file(a, b)) {
        const Relation views = relate_views(a, b, compared, mounts);
        if (views == Relation::one_object)
            return views;
        unknown = views == Relation::cannot_tell;
    }
    // A console stream is compared by what the run can see of it: only the
    // destination is refused where it could not look.
    if (compared != Compared::source_and_destination)
        return Relation::apart;
    if (may_live_on(a, b)) {
        const Relation ab = lives_on(a, b, mounts);
        if (ab == Relation::one_object)
            return ab;
        const Relation ba = lives_on(b, a, mounts);
        if (ba == Relation::one_object)
            return ba;
        unknown = unknown || ab == Relation::cannot_tell || ba == Relation::cannot_tell;
    }
    return unknown ? Relation::cannot_tell : Relation::apart;
}

bool lock_other_names(Described &d, MountTable &mounts, Descriptors &held)
{
    bool in_use = false;
    if (d.kind == FileKind::regular && d.names == Known::not_asked)
        same::learn_names(d, mounts, &held, in_use);
    return !in_use;
}

} // namespace recslice
