// A named pipe server for the Windows tests that never reads: it makes the
// file LISTENING once the pipe is there to be opened, the file READY once
// its client's write has filled the pipe and waits on it, and it ends when
// the client has gone.
// usage: pipe_sink.exe PIPE LISTENING READY

#include <cstdio>

#include <windows.h>

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    constexpr DWORD PipeSize = 4096;
    const HANDLE pipe =
        CreateNamedPipeA(argv[1], PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, PipeSize, PipeSize, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return 1;
    std::fclose(std::fopen(argv[2], "wb"));
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
        return 1;
    // The pipe holds all it takes, and nobody reads: the client's write waits.
    DWORD held = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &held, nullptr) && held < PipeSize)
        Sleep(10);
    std::fclose(std::fopen(argv[3], "wb"));
    // A peek fails once the client has closed its end.
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &held, nullptr))
        Sleep(10);
    CloseHandle(pipe);
    return 0;
}
