// A named pipe server for the Windows tests: it serves the bytes of a file
// to one client and then ends as many servers do, flushing and
// disconnecting the pipe, or by closing its end. It makes FILE.ready once
// the pipe is there to connect to.
// usage: pipe_server.exe PIPE FILE disconnect|close

#include <cstdio>
#include <cstring>

#include <windows.h>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    static char bytes[1 << 20];
    std::FILE *file = std::fopen(argv[2], "rb");
    if (!file)
        return 1;
    const std::size_t size = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);

    const HANDLE pipe =
        CreateNamedPipeA(argv[1], PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return 1;
    char ready[MAX_PATH];
    std::snprintf(ready, sizeof ready, "%s.ready", argv[2]);
    std::fclose(std::fopen(ready, "wb"));
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
        return 1;
    DWORD put = 0;
    if (!WriteFile(pipe, bytes, static_cast<DWORD>(size), &put, nullptr) || put != size)
        return 1;
    // Waits until the client has read it all.
    (void)FlushFileBuffers(pipe);
    if (std::strcmp(argv[3], "disconnect") == 0)
        (void)DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    return 0;
}
