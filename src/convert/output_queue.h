#ifndef RECSLICE_OUTPUT_QUEUE_H
#define RECSLICE_OUTPUT_QUEUE_H

// The writing side: what goes to the destination, held as pieces in order
// and written with one gather write if the system has one. Most pieces
// point at bytes where they were read, which stay there until they are
// written; records so short that a piece each costs more than a copy are
// copied into the queue's pack buffer instead. (On Windows, which has no
// gather write for files, the platform layer puts the pieces together.)
// A write that fails is sticky: nothing more is written after it. A file
// the run opened is emptied only as the first write goes out, so a run
// that fails before then leaves it as it was.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/destination.h"
#include "platform/platform.h"
#include "record_ledger.h"
#include "sizes.h"
#include "slack.h"

namespace recslice {

class OutputQueue {
public:
    // Starts over dest, which may be null: then nothing is held or
    // written. ledger learns of every write that succeeds: what it holds
    // is then written. Writes wait on a slow reader as patience says.
    void start(Destination *dest, RecordLedger &ledger, Patience patience);
    bool active() const { return dest_ != nullptr; }

    // Holds size bytes that stay where they are until they are written;
    // false if the write that made room for them failed.
    bool hold(const void *data, std::size_t size);
    // Room in the pack buffer for size bytes (at most PackSize), and Slack
    // bytes past them, which hold_packed(size) then holds; null if the
    // write that made the room failed.
    unsigned char *pack_room(std::size_t size);
    void hold_packed(std::size_t size);

    // Writes all that is held; false if the write failed.
    bool write_held();
    // Makes what was written durable (sync_destination), a file the run
    // opened emptied first if nothing was written to it; a sync that
    // fails is a failed write.
    bool sync();
    // Writes what is held up to end, counted from the start of the run's
    // output, and lets the rest go; false if the write failed.
    bool write_through(std::uint64_t end);

    // done, or how the write that failed failed.
    Io fault() const { return fault_; }
    // Whether the destination could not be emptied before the first write.
    bool not_emptied() const { return not_emptied_; }
    std::FILE *stream() const { return dest_->stream; }

    // What a truncation needs to know.
    // Whether the first write was readied (the file emptied, or tried
    // to be): the file is untouched until then.
    bool touched() const { return touched_; }
    // Where the run's output begins in the file.
    std::uint64_t start_offset() const { return start_; }
    // The file's size before the run wrote to it: the run never cuts below
    // it. Not known if the system could not say.
    bool size_before_known() const { return size_before_known_; }
    std::uint64_t size_before() const { return size_before_; }
    // How far the output was written, and how far any write tried to
    // reach, counted from where it begins.
    std::uint64_t written() const { return written_to_; }
    std::uint64_t attempted() const { return attempted_; }

private:
    bool ready_first_write();

    // The pieces hold, in order, the output from written_to_ to held_to_, the
    // pack buffer's packed_size_ bytes among them; piece_count_ <= MaxPieces,
    // packed_size_ <= PackSize, written_to_ <= attempted_, written_to_ <= held_to_.
    // After a failed write fault_ says how it failed and nothing more is
    // written. Nothing is written before touched_.
    Destination *dest_ = nullptr;
    RecordLedger *ledger_ = nullptr;
    bool touched_ = false;
    bool not_emptied_ = false;
    std::uint64_t start_ = 0;
    bool size_before_known_ = false;
    std::uint64_t size_before_ = 0;
    std::uint64_t attempted_ = 0;
    Piece pieces_[MaxPieces] = {};
    std::size_t piece_count_ = 0;
    std::size_t packed_size_ = 0;
    std::uint64_t held_to_ = 0;
    std::uint64_t written_to_ = 0;
    Io fault_ = Io::done;
    Patience patience_ = Patience::second_interrupt;
    SlackBuffer<PackSize> pack_buffer_;
};

} // namespace recslice

#endif
