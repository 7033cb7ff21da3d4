#ifndef RECSLICE_SAME_OBJECT_H
#define RECSLICE_SAME_OBJECT_H

// Whether two of a run's files are one object, or one holds the other.
//
// The numbers the system gives about the open files decide first: device
// and inode, the file a loop device reads, the devices btrfs lists, the
// disk under a partition and the devices under a stacked one, the files a
// FUSE driver holds open. Two regular files that a FUSE mount, an overlay
// or a network file system may show as one, which no number says, are
// compared by an effect: an access time set through one is read back
// through the other, past the caches, and put back. "Cannot tell" is the
// answer only where a look or an observation that was needed could not
// be made and the destination could hold the source, or where two files
// on volumes that give no serial number have one number (Windows);
// otherwise the answer is one object or apart.

#include "platform/described.h"
#include "platform/destination.h"

namespace recslice {

// How two of the run's files may be one object.
enum class Relation { apart, one_object, cannot_tell };

// How the two files compared are used.
enum class Compared {
    // The source and the destination: one read while the other is
    // written, so sharing storage counts, and a socket's two directions
    // are two streams.
    source_and_destination,
    // The source and a console stream: one read, one written; the object
    // alone counts.
    source_and_console,
    // The destination and a console stream: both written; the object
    // alone counts, and where the ids cannot tell, one is as good.
    destination_and_console,
};

// Whether a and b are one object, used as compared says: a is the
// destination, or b the console stream. What the check
// learns of each is kept in it; the table of mounts is read into mounts
// where the kernel cannot say what a mount is by its ID.
Relation relate(Described &a, Described &b, Compared compared, MountTable &mounts);

// Locks the destination d's other names where a file system shows one
// file under several (a spelling that folds case, an overlay's upper file,
// the file a FUSE driver passes d on to, found among the files its
// drivers hold open by the same access-time mark as relate's), keeping
// each open in held while the file is: false where another run holds one.
bool lock_other_names(Described &d, MountTable &mounts, Descriptors &held);

} // namespace recslice

#endif
