#ifndef RECSLICE_SAME_OBJECT_PER_SYSTEM_H
#define RECSLICE_SAME_OBJECT_PER_SYSTEM_H

// What each system's part of the check gives the comparison in
// same_object.cpp: linux.cpp, elsewhere.cpp (systems that show nothing
// beyond a file's own numbers), and the simulation's.

#include "platform/described.h"
#include "platform/destination.h"

namespace recslice {
namespace same {

// Whether the file system of regular file d numbers each file once, so
// that no other file with other numbers, on it or on another mount, can
// be the same file: false for FUSE, overlays, network file systems and
// any kind the check does not know.
bool told_by_numbers(const Described &d);

enum class Seen { yes, no, could_not };
// Whether regular files written (one the run writes) and other, which no
// numbers tell apart, are one file: yes where an access time set through
// one shows through the other, or their data lies in the same blocks; no
// where their first bytes differ, or each was set and neither showed;
// could_not where a time could not be set or read. Times are put back;
// neither file's bytes change, nor its modification time, but that a
// driver that keeps whole seconds (sshfs) may round it.
Seen observe(const Described &written, const Described &other);

// What d's bytes live on, into d.lives_on; sets d.storage, and
// d.unseen_driver where no FUSE driver it may live on could be seen.
void learn_storage(Described &d, MountTable &mounts);

// Whether a file system lives on d, a regular file: into d.holds, and
// d.holding says whether that could be looked at. Nothing lives on a file
// that nothing but the run has open, since the drivers that could be
// seen hold open what they read.
void learn_holding(Described &d, MountTable &mounts);

// The numbers of d's other names, into d.ids, where a FUSE or SMB file
// system folds case or an overlay has an upper file; sets d.names. Where
// held is given, each is locked too and kept open in it, and so is each
// file a FUSE driver holds open that d is observed to be: in_use where
// another run holds one.
void learn_names(Described &d, MountTable &mounts, Descriptors *held, bool &in_use);

} // namespace same
} // namespace recslice

#endif
