#ifndef RECSLICE_SOURCE_BLOCK_H
#define RECSLICE_SOURCE_BLOCK_H

// The reading side: the source, read once front to back into one block.
// Each read lands after the bytes already there, and where records repeat
// it asks for a size that ends on a record boundary, so that records lie
// whole in the block.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "sizes.h"
#include "slack.h"

namespace recslice {

class SourceBlock {
public:
    void start(std::FILE *source);

    // The bytes read and not yet taken, and how many there are.
    const unsigned char *next() const { return bytes_.data() + taken_; }
    std::size_t left() const { return fill_ - taken_; }
    // The client is done with n more of them (n <= left()).
    void take(std::size_t n) { taken_ += n; }
    // Where next()[at] lies in the source.
    std::uint64_t offset(std::size_t at) const { return base_ + taken_ + at; }

    // How many bytes the next read may ask for: up to skip bytes and then
    // whole units past next() where that is more than none, else up to the
    // end of the block (unit 0: no units). 0: compact first.
    std::size_t room(std::uint64_t skip, std::size_t unit) const;
    // Moves the bytes not yet taken to the front of the block. Whatever
    // points into the block must have been written first.
    void compact();

    // Whether a read would wait now for the source's writer (a pipe, a
    // terminal, a socket).
    bool would_wait() const;
    // Reads up to room bytes after those there, as read_some does.
    IoResult read(std::size_t room, std::uint64_t wait_ms);

private:
    // taken_ <= fill_ <= BlockSize: bytes_[taken_, fill_) are read and not
    // taken, and began at offset base_ + taken_ of the source. Slack bytes
    // past the block leave room for moves of a fixed size that run over.
    std::FILE *source_ = nullptr;
    bool waits_ = false;
    std::size_t taken_ = 0;
    std::size_t fill_ = 0;
    std::uint64_t base_ = 0;
    SlackBuffer<BlockSize> bytes_;
};

} // namespace recslice

#endif
