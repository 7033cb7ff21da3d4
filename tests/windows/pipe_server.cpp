// A named pipe server for the Windows tests, for one client. It serves the
// bytes of FILE and then ends as many servers do, flushing and
// disconnecting the pipe (disconnect) or closing its end (close); or it
// takes what its client writes into FILE, until the client has gone
// (take). The pipe carries bytes or messages, as TYPE says; what it serves
// goes in writes of the SIZEs given (0: an empty write), each read by the
// client before the next goes, then the rest in one. It makes FILE.ready
// once the pipe is there to connect to.
// usage: pipe_server.exe PIPE FILE disconnect|close|take byte|message [SIZE...]

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

namespace {

constexpr DWORD BufferSize = 65536;
char bytes[1 << 20];

// Writes size bytes and waits until the client has read them all.
bool serve(HANDLE pipe, const char *from, std::size_t size)
{
    DWORD put = 0;
    if (!WriteFile(pipe, from, static_cast<DWORD>(size), &put, nullptr) || put != size)
        return false;
    (void)FlushFileBuffers(pipe);
    return true;
}

int take(HANDLE pipe, const char *path)
{
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return 1;
    DWORD got = 0;
    // A read fails once the client has closed its end.
    while (ReadFile(pipe, bytes, sizeof bytes, &got, nullptr))
        (void)std::fwrite(bytes, 1, got, file);
    return std::fclose(file) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    const bool taking = std::strcmp(argv[3], "take") == 0;
    std::size_t size = 0;
    if (!taking) {
        std::FILE *file = std::fopen(argv[2], "rb");
        if (!file)
            return 1;
        size = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
    }

    const DWORD type = std::strcmp(argv[4], "message") == 0 ? PIPE_TYPE_MESSAGE : PIPE_TYPE_BYTE;
    const HANDLE pipe = CreateNamedPipeA(argv[1], taking ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND, type | PIPE_WAIT,
                                         1, BufferSize, BufferSize, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return 1;
    char ready[MAX_PATH];
    std::snprintf(ready, sizeof ready, "%s.ready", argv[2]);
    std::fclose(std::fopen(ready, "wb"));
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
        return 1;
    if (taking)
        return take(pipe, argv[2]);

    std::size_t at = 0;
    for (int i = 5; i < argc; ++i) {
        std::size_t n = std::strtoul(argv[i], nullptr, 10);
        n = n < size - at ? n : size - at;
        if (!serve(pipe, bytes + at, n))
            return 1;
        at += n;
    }
    if (at < size && !serve(pipe, bytes + at, size - at))
        return 1;
    if (std::strcmp(argv[3], "disconnect") == 0)
        (void)DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    return 0;
}
