// The write loop both systems share, over each one's single write.

#include "platform.h"

namespace recslice {

Written write_pieces(int fd, Piece *pieces, std::size_t count)
{
    std::int64_t put = 0;
    for (;;) {
        // Past what the last write took: a short write goes on from the
        // first byte it did not take.
        while (count > 0 && static_cast<std::uint64_t>(put) >= pieces->size) {
            put -= static_cast<std::int64_t>(pieces->size);
            ++pieces;
            --count;
        }
        if (count == 0)
            return Written::all;
        pieces->data = static_cast<const char *>(pieces->data) + put;
        pieces->size -= static_cast<std::size_t>(put);
        put = write_once(fd, pieces, count);
        if (put == WriteGaveUp)
            return Written::gave_up;
        if (put <= 0)
            return Written::failed;
    }
}

} // namespace recslice
