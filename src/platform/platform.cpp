// What both systems share: the write loop over each one's single write, how
// a console shows a name, and which of a run's own files a file is.

#include "platform_private.h"

namespace recslice {

Written write_pieces(std::FILE *stream, Piece *pieces, std::size_t count, Patience patience)
{
    const int fd = descriptor(stream);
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
        put = write_once(fd, pieces, count, patience);
        // A write that fails once an interrupt has come failed because of
        // it, as where Ctrl-C ended the reader of a pipe too.
        if (put == WriteGaveUp || (put <= 0 && interrupted()))
            return Written::gave_up;
        if (put <= 0)
            return Written::failed;
    }
}

const char *shown_on_console(const char *name)
{
    static char shown[MaxNameSize + 1];
    std::size_t i = 0;
    for (; name[i] != '\0' && i < MaxNameSize; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        shown[i] = c < 0x20 || c == 0x7F ? '?' : name[i];
    }
    shown[i] = '\0';
    return shown;
}

ConsoleStream console_stream_of(std::FILE *file, std::FILE *out, std::FILE *err)
{
    if (same_object(file, out, false))
        return ConsoleStream::output;
    if (same_object(file, err, false))
        return ConsoleStream::error;
    return ConsoleStream::neither;
}

DestOpen whose(std::FILE *dest, std::FILE *source, std::FILE *out, std::FILE *err)
{
    if (same_object(dest, source, true))
        return DestOpen::is_source;
    switch (console_stream_of(dest, out, err)) {
    case ConsoleStream::output:
        return DestOpen::is_output;
    case ConsoleStream::error:
        return DestOpen::is_error;
    case ConsoleStream::neither:
        break;
    }
    return DestOpen::opened;
}

DestOpen judge_open_destination(std::FILE *dest, std::FILE *source, std::FILE *out, std::FILE *err)
{
    return whose(dest, source, out, err);
}

} // namespace recslice
