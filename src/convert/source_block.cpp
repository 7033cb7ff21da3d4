/*
 * Holds the source's read block: reads append after fill_, take() moves taken_ past bytes the
 * client is done with, and compact() slides the rest to the front. room() sizes each read so whole
 * units end it.
 */
#include "source_block.h"

#include <cstring>

#include "platform/platform.h"

namespace recslice {

void SourceBlock::start(std::FILE *source)
{
    source_ = source;
    waits_ = recslice::may_wait(source);
    taken_ = fill_ = 0;
    base_ = 0;
}

std::size_t SourceBlock::room(std::uint64_t skip, std::size_t unit) const
{
    std::size_t end = BlockSize;
    if (unit != 0 && skip < BlockSize - taken_) {
        const std::size_t first = taken_ + static_cast<std::size_t>(skip);
        end = first + (BlockSize - first) / unit * unit;
        // With nothing taken, compacting frees no room, so the read may run to the block's end.
        if (end <= fill_ && taken_ == 0)
            end = BlockSize;
    }
    return end > fill_ ? end - fill_ : 0;
}

void SourceBlock::compact()
{
    const std::size_t kept = fill_ - taken_;
    std::memmove(bytes_.data(), bytes_.data() + taken_, kept);
    // base_ grows by what was dropped, so offset() still names the same source bytes.
    base_ += taken_;
    fill_ = kept;
    taken_ = 0;
}

bool SourceBlock::would_wait() const
{
    return waits_ && !data_ready(source_);
}

IoResult SourceBlock::read(std::size_t room, std::uint64_t wait_ms)
{
    const IoResult got = read_some(source_, bytes_.data() + fill_, room, wait_ms);
    // Only a done read adds bytes; a failed one leaves fill_ as it was.
    if (got.how == Io::done)
        fill_ += got.bytes;
    return got;
}

} // namespace recslice
