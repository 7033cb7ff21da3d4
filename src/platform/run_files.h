#ifndef RECSLICE_RUN_FILES_H
#define RECSLICE_RUN_FILES_H

// The files of one run and what the system says of them: the console
// streams, the source and the destination, each described once, by what
// the system says of the open file, and every check asks those
// descriptions. A check tells whether the destination is the source, or
// holds it, or lives on it; whether either is where a console stream goes;
// whether another run writes the destination. Where the system cannot be
// asked what a check needs, the check says so, and the destination is
// refused: nothing is cut on a guess.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace recslice {

// One object as the system numbers it: a file, by its volume and its
// number there, or a device.
struct ObjectId {
    bool device;
    std::uint64_t volume;    // a file's volume (0 where the system gives it none), or the device's number
    std::uint64_t number[2]; // a file's number on its volume
};

// A set of them: a few kept in place, more in memory the set takes as it
// grows and lets go with clear.
class ObjectIds {
public:
    // Adds id where it is new: false where it was there already. Where no
    // memory is left it is not kept, and lost() says so.
    bool add(const ObjectId &id);
    bool holds(const ObjectId &id) const;
    // Whether an id here has id's number, both on volumes that give no
    // serial number: the ids alone cannot tell the two files apart.
    bool may_hold(const ObjectId &id) const;
    std::size_t size() const { return count_; }
    const ObjectId &operator[](std::size_t i) const { return i < InPlace ? in_place_[i] : more_[i - InPlace]; }
    bool lost() const { return lost_; }
    void clear();

private:
    static constexpr std::size_t InPlace = 4;
    ObjectId in_place_[InPlace] = {};
    ObjectId *more_ = nullptr;
    std::size_t count_ = 0;
    std::size_t room_ = 0; // of more_
    bool lost_ = false;
};

// What kind of file a run's file is.
enum class FileKind : unsigned char {
    none,    // no file: a stream closed at the start, or one the system would not describe
    regular, // a file on disk
    block,   // a block device
    fifo,    // a pipe or a FIFO
    socket,
    other, // a terminal, a character device, a folder: never one object with another
};

// How far a fact about a file is known.
enum class Known : unsigned char {
    not_asked,
    yes,
    could_not_look, // the system could not be asked: descriptors used up, /proc or /sys missing, an answer not read
};

// What the system says of one of the run's files. Its kind and the object
// it is are learnt where it is described; its other views and its storage
// where a check first needs them, once.
struct Described {
    FileKind kind = FileKind::none;
    int fd = -1;                // the open file; -1 where only a name was looked at
    const char *name = nullptr; // that name
    std::uint64_t fs_type = 0;  // the kind of file system it is on, where the system says
    bool made = false;          // the run made the file: it is new
    // The object: the file or device, and the same object under each of
    // its other views: through an overlay mount and the folders it is made
    // of, through a FUSE mount that shows another folder, under the
    // spelling its folder keeps where the folder folds case.
    ObjectIds is;
    Known views = Known::not_asked;
    // Every device and file its bytes live on: the file system's device,
    // the disk a partition is part of, the devices under a stacked one,
    // the file or device a loop device reads, and theirs in turn.
    ObjectIds lives_on;
    Known storage = Known::not_asked;
};

// What the run learns of the system as a whole, where a check first needs
// it and at most once a run: the table of mounts, read whole, and the
// files that FUSE drivers hold open, which such a file system may live on.
struct MountTable {
    char *text = nullptr;
    std::size_t size = 0;
    Known read = Known::not_asked;
    ObjectIds fuse_files;
    Known fuse_files_read = Known::not_asked;
};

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

// A destination the run writes, and how it ends. Only a file the run
// opened itself is emptied, and only as the run writes its first byte (or
// completes without one): a run that fails before then leaves the file as
// it was.
struct Destination {
    std::FILE *stream = nullptr;
    bool empty_first = false; // a file the run opened: not emptied yet
    bool created = false;     // the run made the file: its folder's entry is synced too
    int folder = -1;          // POSIX: that folder, kept open to sync it
};

// Descriptors kept open for a while: the views of the destination locked
// as it is.
struct Descriptors {
    int *fds = nullptr;
    std::size_t count = 0;
    std::size_t room = 0;
};

// The run's files. The driver has one for the run: start_files describes
// the console streams, and whoever opens a file here closes it here.
struct RunFiles {
    Described out, err; // standard output and standard error
    Described source;
    std::FILE *source_stream = nullptr;
    Described dest;
    Destination destination;
    Descriptors locked_views;
    MountTable mounts;
};

// Describes the console streams: stdout and stderr, or the streams given.
void start_files(RunFiles &files, std::FILE *out = stdout, std::FILE *err = stderr);
// Lets go of what the run learnt: call once both files are closed.
void end_files(RunFiles &files);

// Whether two of the run's files are one object, used as compared says.
Relation relate(RunFiles &files, Described &a, Described &b, Compared compared);

// Whether the file path names (its links followed), which the run will
// use as compared says, is where stderr goes; and the same of an open
// stream, for "-".
Relation names_standard_error(RunFiles &files, const char *path, Compared compared);
Relation is_standard_error(RunFiles &files, std::FILE *stream, Compared compared);

// --- the source

enum class SourceOpen {
    opened,
    unopenable, // it cannot be opened for reading, or is a folder
    is_output,  // it is where stdout goes
    is_error,   // it is where stderr goes
};

// Opens path for binary reading, or takes stream (stdin, for "-") where it
// is not null, and checks it against stderr and, with check_output,
// stdout: the tool would read its own words back. On opened the source is
// files.source_stream, until close_source.
SourceOpen open_source(RunFiles &files, const char *path, std::FILE *stream, bool check_output);
void close_source(RunFiles &files);

// --- the destination

enum class DestOpen {
    opened,
    unopenable,  // it cannot be opened for writing
    is_source,   // the same object as the source, or one holding it or on it
    cannot_tell, // whether it is, or holds, the source could not be found out
    is_output,   // the same file or pipe as stdout
    is_error,    // the same file or pipe as stderr
    in_use,      // another run writes it
};

// Opens path for binary writing, without emptying it, or takes stream
// (stdout, for "-") where it is not null, which the shell opened as it
// was asked: that is neither locked nor emptied. It is checked as an
// open file (no rename or symlink can slip in between) against the source
// and the console streams. A regular file the run opens is locked under
// each view of it, first, so that of two runs that reach one name only
// the one that holds its lock goes on, and the name is made sure to still
// name the file locked. A file refused that the open created is removed
// again while its lock is held. Terminals and character devices such as
// the null device are never refused or locked. On opened the destination
// is files.destination, until close_destination.
DestOpen open_destination(RunFiles &files, const char *path, std::FILE *stream);

// Empties a destination the run opened, as its first write is about to
// go: false where it cannot be emptied. Anything else is left as it is.
bool empty_destination(Destination &dest);

// Makes what was written durable: its data reaches the device, and where
// the run created the file, so does its entry in its folder. False where
// the system reports that it could not be kept. A pipe, a terminal or a
// character device has nothing to make durable.
bool sync_destination(Destination &dest);

// Closes the destination and lets its locks go: false where the close
// reports that what was written could not be kept. The stream is closed
// even where the run took it over (stdout): the summary then goes to
// stderr.
bool close_destination(RunFiles &files);

} // namespace recslice

#endif
