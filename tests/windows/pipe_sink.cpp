// Pipes for the console-event tests.
//
// usage: pipe_sink.exe PIPE LISTENING READY
// A named pipe server that never reads: it makes the file LISTENING once
// the pipe is there to be opened, the file READY once its client's write
// has filled the pipe and waits on it, and it ends when the client has
// gone.
//
// usage: pipe_sink.exe --stream out|err HOW READY COMMAND...
// Runs COMMAND (a Windows path, then its arguments) with its standard
// output or error on a pipe, and exits with COMMAND's exit status. HOW:
//   full       the pipe is full before COMMAND starts and is never read;
//              READY once a write of COMMAND's waits on it
//   full:FILE  the same, and once that write has given way to another
//              that waits, all the pipe holds and gets is read into FILE
//   read:FILE  all that COMMAND writes is read into FILE as it comes, and
//              READY is made as COMMAND starts
// The console's events are COMMAND's: this goes on through them.

#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "command_line.h"

namespace {

constexpr DWORD PipeSize = 4096;

// How much the pipe holds, the write that waits on it included; false
// once the other end has gone.
bool held(HANDLE pipe, DWORD &bytes)
{
    return PeekNamedPipe(pipe, nullptr, 0, nullptr, &bytes, nullptr) != 0;
}

void touch(const char *path)
{
    std::fclose(std::fopen(path, "wb"));
}

int sink(const char *name, const char *listening, const char *ready)
{
    const HANDLE pipe =
        CreateNamedPipeA(name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, PipeSize, PipeSize, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        return 1;
    touch(listening);
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED)
        return 1;
    // The pipe holds all it takes, and nobody reads: the client's write waits.
    DWORD bytes = 0;
    while (held(pipe, bytes) && bytes < PipeSize)
        Sleep(10);
    touch(ready);
    while (held(pipe, bytes))
        Sleep(10);
    CloseHandle(pipe);
    return 0;
}

// Reads all that comes from the pipe into path, until its writer has gone.
bool read_all(HANDLE pipe, const char *path)
{
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    static char bytes[PipeSize];
    DWORD got = 0;
    while (ReadFile(pipe, bytes, sizeof bytes, &got, nullptr))
        (void)std::fwrite(bytes, 1, got, file);
    return std::fclose(file) == 0;
}

BOOL WINAPI go_on(DWORD)
{
    return TRUE;
}

int run(bool on_stderr, const char *how, const char *ready, char **command)
{
    (void)SetConsoleCtrlHandler(go_on, TRUE);
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr, writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inherited, PipeSize) || !SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0))
        return 1;
    const bool full = std::strncmp(how, "full", 4) == 0;
    const char *const colon = std::strchr(how, ':');
    const char *const file = colon ? colon + 1 : nullptr;
    if (full) {
        static char filler[PipeSize];
        DWORD put = 0;
        if (!WriteFile(writer, filler, sizeof filler, &put, nullptr) || put != sizeof filler)
            return 1;
    }
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = on_stderr ? GetStdHandle(STD_OUTPUT_HANDLE) : writer;
    start.hStdError = on_stderr ? writer : GetStdHandle(STD_ERROR_HANDLE);
    std::string line = command_line(command);
    PROCESS_INFORMATION child = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child))
        return 1;
    CloseHandle(writer);
    if (!full) {
        touch(ready);
        if (!read_all(reader, file))
            return 1;
    } else {
        // A write that waits shows as more than the pipe's size; one that
        // gives way to another, as another size.
        DWORD bytes = 0, waiting = 0;
        while (WaitForSingleObject(child.hProcess, 10) == WAIT_TIMEOUT && held(reader, bytes)) {
            if (waiting == 0 && bytes > PipeSize) {
                waiting = bytes;
                touch(ready);
            } else if (file && waiting != 0 && bytes > PipeSize && bytes != waiting) {
                if (!read_all(reader, file))
                    return 1;
                break;
            }
        }
    }
    DWORD status = 1;
    (void)WaitForSingleObject(child.hProcess, INFINITE);
    (void)GetExitCodeProcess(child.hProcess, &status);
    return static_cast<int>(status);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4)
        return sink(argv[1], argv[2], argv[3]);
    if (argc < 6 || std::strcmp(argv[1], "--stream") != 0)
        return 2;
    return run(std::strcmp(argv[2], "err") == 0, argv[3], argv[4], argv + 5);
}
