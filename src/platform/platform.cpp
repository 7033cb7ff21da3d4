// What both systems share: the write loop over each one's single write,
// and how a console shows a name.

#include "system.h"

namespace recslice {

Written write_pieces(std::FILE *stream, Piece *pieces, std::size_t count, Patience patience)
{
    const int fd = sys::descriptor(stream);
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
        put = sys::write_once(fd, pieces, count, patience);
        // A write that fails once an interrupt has come failed because of
        // it, as where Ctrl-C ended the reader of a pipe too.
        if (put == sys::WriteGaveUp || (put <= 0 && interrupted()))
            return Written::gave_up;
        if (put <= 0)
            return Written::failed;
    }
}

const char *sys::show_on_console(const char *name, char *shown)
{
    std::size_t i = 0;
    for (; name[i] != '\0' && i < MaxNameSize; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        shown[i] = c < 0x20 || c == 0x7F ? '?' : name[i];
    }
    shown[i] = '\0';
    return shown;
}

} // namespace recslice
