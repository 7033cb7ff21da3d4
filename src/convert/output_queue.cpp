#include "output_queue.h"

namespace recslice {

void OutputQueue::start(Destination *dest, RecordLedger &ledger, Patience patience)
{
    dest_ = dest;
    ledger_ = &ledger;
    patience_ = patience;
    touched_ = not_emptied_ = size_before_known_ = false;
    start_ = size_before_ = attempted_ = 0;
    piece_count_ = packed_size_ = 0;
    held_to_ = written_to_ = 0;
    fault_ = Io::done;
}

// Readies the destination for its first write: a file the run opened is
// emptied, and what the file then holds, and where the output begins in
// it, is noted for a truncation.
bool OutputQueue::ready_first_write()
{
    touched_ = true;
    const bool emptied = dest_->empty_first;
    if (!empty_destination(*dest_)) {
        not_emptied_ = true;
        fault_ = failure(Io::failed);
        return false;
    }
    start_ = write_offset(dest_->stream);
    size_before_known_ = emptied || file_size(dest_->stream, size_before_) != FileSize::unknown;
    if (emptied)
        size_before_ = 0;
    return true;
}

bool OutputQueue::write_through(std::uint64_t end)
{
    if (fault_ != Io::done)
        return false;
    std::size_t n = 0;
    for (std::uint64_t at = written_to_; n < piece_count_ && at < end; ++n) {
        if (pieces_[n].size > end - at)
            pieces_[n].size = static_cast<std::size_t>(end - at);
        at += pieces_[n].size;
    }
    // The file is left as it was until the run has bytes for it.
    if (end > written_to_) {
        if (!touched_ && !ready_first_write())
            return false;
        attempted_ = end > attempted_ ? end : attempted_;
        fault_ = write_pieces(dest_->stream, pieces_, n, patience_);
    }
    piece_count_ = 0;
    packed_size_ = 0;
    held_to_ = end;
    if (fault_ != Io::done)
        return false;
    written_to_ = end;
    ledger_->commit();
    return true;
}

bool OutputQueue::write_held()
{
    if (!active() || (piece_count_ == 0 && fault_ == Io::done))
        return fault_ == Io::done;
    return write_through(held_to_);
}

bool OutputQueue::sync()
{
    // A run that completes with nothing to write still empties the file.
    if (!touched_ && !ready_first_write())
        return false;
    if (sync_destination(*dest_))
        return true;
    fault_ = failure(Io::failed);
    return false;
}

bool OutputQueue::hold(const void *data, std::size_t size)
{
    if (!active() || size == 0)
        return true;
    if (piece_count_ == MaxPieces && !write_held())
        return false;
    pieces_[piece_count_++] = {data, size};
    held_to_ += size;
    return true;
}

unsigned char *OutputQueue::pack_room(std::size_t size)
{
    if (active() && (packed_size_ + size > PackSize || piece_count_ == MaxPieces) && !write_held())
        return nullptr;
    return pack_buffer_.data() + packed_size_;
}

void OutputQueue::hold_packed(std::size_t size)
{
    if (!active() || size == 0)
        return;
    unsigned char *const at = pack_buffer_.data() + packed_size_;
    // Packed bytes right after the last piece's join it.
    Piece *const last = piece_count_ ? &pieces_[piece_count_ - 1] : nullptr;
    if (last && static_cast<const unsigned char *>(last->data) + last->size == at)
        last->size += size;
    else
        pieces_[piece_count_++] = {at, size};
    packed_size_ += size;
    held_to_ += size;
}

} // namespace recslice
