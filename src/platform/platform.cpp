// What both systems share: the write loop over each one's single write,
// and console text on top of it.

#include <cstring>

#include "system.h"

namespace recslice {

Io write_pieces(std::FILE *stream, Piece *pieces, std::size_t count, Patience patience)
{
    const int fd = sys::descriptor(stream);
    std::size_t put = 0;
    for (;;) {
        // A short write goes on from the first byte it did not take.
        while (count > 0 && put >= pieces->size) {
            put -= pieces->size;
            ++pieces;
            --count;
        }
        if (count == 0)
            return Io::done;
        pieces->data = static_cast<const char *>(pieces->data) + put;
        pieces->size -= put;
        const IoResult once = sys::write_once(fd, pieces, count, patience);
        if (once.how != Io::done || once.bytes == 0)
            return failure(once.how);
        put = once.bytes;
    }
}

bool came_of_interrupt(Io how)
{
    return how == Io::interrupted || interrupted();
}

Io failure(Io how)
{
    return came_of_interrupt(how) ? Io::interrupted : Io::failed;
}

Io write_text(std::FILE *stream, const char *text, std::size_t size, Patience patience)
{
    Piece piece = {text, size};
    return write_pieces(stream, &piece, 1, patience);
}

// The longest name a command line can hold.
constexpr std::size_t MaxNameSize = 131072;

Io write_named(std::FILE *stream, const char *message, const char *name, Patience patience)
{
    const char *const at = name ? std::strstr(message, "%s") : nullptr;
    if (!at)
        return write_text(stream, message, std::strlen(message), patience);
    // On a console, control characters show as '?'.
    char shown[MaxNameSize + 1];
    const char *text = name;
    if (is_console(stream)) {
        std::size_t i = 0;
        for (; name[i] != '\0' && i < MaxNameSize; ++i) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            shown[i] = c < 0x20 || c == 0x7F ? '?' : name[i];
        }
        shown[i] = '\0';
        text = shown;
    }
    Piece pieces[] = {
        {message, static_cast<std::size_t>(at - message)}, {text, std::strlen(text)}, {at + 2, std::strlen(at + 2)}};
    return write_pieces(stream, pieces, 3, patience);
}

} // namespace recslice
