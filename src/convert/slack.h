#ifndef RECSLICE_SLACK_H
#define RECSLICE_SLACK_H

// A buffer of Size bytes with Slack bytes of room past them, for moves of
// a fixed size that may run over its end (sizes.h). The buffers sit inside
// larger objects, where a move that ran further would land in a neighbour
// unseen: an AddressSanitizer build fences off the bytes past the slack,
// so that such a move is caught.

#include <cstddef>

#include "sizes.h"

#if defined(__SANITIZE_ADDRESS__)
#define RECSLICE_FENCED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RECSLICE_FENCED 1
#endif
#endif
#ifdef RECSLICE_FENCED
#include <sanitizer/asan_interface.h>
#endif

namespace recslice {

template <std::size_t Size>
class SlackBuffer {
public:
    SlackBuffer() { fence(); }
    ~SlackBuffer() { unfence(); }
    SlackBuffer(const SlackBuffer &) = delete;
    SlackBuffer &operator=(const SlackBuffer &) = delete;

    unsigned char *data() { return bytes_; }
    const unsigned char *data() const { return bytes_; }

private:
#ifdef RECSLICE_FENCED
    static constexpr std::size_t Fence = 64;
    void fence()
    {
        ASAN_POISON_MEMORY_REGION(bytes_ + Size + Slack, Fence);
    }
    void unfence()
    {
        ASAN_UNPOISON_MEMORY_REGION(bytes_ + Size + Slack, Fence);
    }
#else
    static constexpr std::size_t Fence = 0;
    void fence()
    {
    }
    void unfence()
    {
    }
#endif
    // Left as it is: zeroing it would touch every page of a buffer that a
    // short run never fills.
    unsigned char bytes_[Size + Slack + Fence];
};

} // namespace recslice

#endif
