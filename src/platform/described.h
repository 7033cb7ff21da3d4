#ifndef RECSLICE_DESCRIBED_H
#define RECSLICE_DESCRIBED_H

// What each system's half says of a file, and of the system as a whole:
// the types system.h fills in for the shared part (run_files.h), below
// both.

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
// grows and lets go with clear, or as it goes.
class ObjectIds {
public:
    ObjectIds() = default;
    ObjectIds(ObjectIds &&other) noexcept { take(other); }
    ObjectIds &operator=(ObjectIds &&other) noexcept;
    ObjectIds(const ObjectIds &) = delete;
    ObjectIds &operator=(const ObjectIds &) = delete;
    ~ObjectIds() { clear(); }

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
    void take(ObjectIds &other);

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
    other, // a terminal, a character device, a directory: never one object with another
};

// Whether a fact about a file has been asked, and how that went.
enum class Known : unsigned char {
    not_asked,
    answered,
    could_not_look, // the system could not be asked: descriptors used up, /proc or /sys missing, an answer not read
};

// What the system says of one of the run's files. Its kind and the object
// it is are learnt where it is described; what it lives on and whether
// it holds a file system, where a check first needs them, once.
struct Described {
    FileKind kind = FileKind::none;
    int fd = -1;                // the open file; -1 where only a name was looked at
    const char *name = nullptr; // that name
    std::uint64_t fs_type = 0;  // the kind of file system it is on, where the system says
    bool made = false;          // the run made the file: it is new
    // The object: the file (device and inode) or the device, and for a
    // loop device the file or device it reads too; and the numbers of the
    // file's other names where a file system makes up numbers for each.
    ObjectIds ids;
    Known names = Known::not_asked;
    // Every device and file its bytes live on: the file system's device,
    // the disk a partition is part of, the devices under a stacked one,
    // the file or device a loop device reads, the files a FUSE driver
    // reads, and theirs in turn.
    ObjectIds lives_on;
    Known storage = Known::not_asked;
    // No FUSE driver it may live on could be seen at all (/proc hides
    // them): such a driver may read any file, even one it opens only for
    // each read, so no file can be shown not to hold it.
    bool unseen_driver = false;
    // Whether a file system lives on it: a loop device or a FUSE driver
    // reads it. A block device may always hold one.
    Known holding = Known::not_asked;
    bool holds = false;
};

// The table of mounts, read whole where a check first needs it and at most
// once a run: only where the kernel cannot say what a mount is by its ID.
struct MountTable {
    MountTable() = default;
    MountTable(const MountTable &) = delete;
    MountTable &operator=(const MountTable &) = delete;
    ~MountTable() { clear(); }
    // Lets go of all it learnt: it is as new.
    void clear();

    char *text = nullptr; // taken with malloc, and let go with the table
    std::size_t size = 0;
    Known read = Known::not_asked;
};

} // namespace recslice

#endif
