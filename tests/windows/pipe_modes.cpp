// A named pipe in a mode another program may give it, as a Windows tool's
// standard input or output.
//
// usage: pipe_modes.exe in|out MODE FILE PAUSE COMMAND...
// Runs COMMAND (a Windows path, then its arguments) with its standard
// input (in) or output (out) on its end of a named pipe that holds 4,096
// bytes, and exits with COMMAND's exit status, or 1 where the pipe failed
// this end. MODE:
//   byte     a pipe of bytes
//   message  a pipe of messages, which COMMAND's end reads as messages
//   nowait   a pipe of bytes, COMMAND's end set not to wait (PIPE_NOWAIT)
// in:  FILE's bytes go into the pipe in writes of 4,096 bytes (in message
//      mode a message each), the first after PAUSE, each once COMMAND has
//      read the one before; then this end is closed.
// out: what COMMAND writes is read into FILE, from PAUSE on, until COMMAND
//      has closed its end.
// PAUSE is milliseconds, or the name of a file, which ends it once it is
// there.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "command_line.h"

namespace {

constexpr DWORD PipeSize = 4096;
char bytes[1 << 20];

void wait(const char *pause)
{
    char *end = nullptr;
    const unsigned long ms = std::strtoul(pause, &end, 10);
    if (*end == '\0') {
        Sleep(ms);
        return;
    }
    while (GetFileAttributesA(pause) == INVALID_FILE_ATTRIBUTES)
        Sleep(10);
}

bool feed(HANDLE pipe, const char *path, const char *pause)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    const std::size_t size = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    wait(pause);
    for (std::size_t at = 0; at < size; at += PipeSize) {
        const DWORD n = size - at < PipeSize ? static_cast<DWORD>(size - at) : PipeSize;
        DWORD put = 0;
        if (!WriteFile(pipe, bytes + at, n, &put, nullptr) || put != n)
            return false;
        (void)FlushFileBuffers(pipe);
    }
    return true;
}

bool drain(HANDLE pipe, const char *path, const char *pause)
{
    wait(pause);
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    DWORD got = 0;
    // A read fails once the writer has closed its end.
    while (ReadFile(pipe, bytes, PipeSize, &got, nullptr))
        (void)std::fwrite(bytes, 1, got, file);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6)
        return 2;
    const bool in = std::strcmp(argv[1], "in") == 0;
    const bool message = std::strcmp(argv[2], "message") == 0;
    const DWORD waits = std::strcmp(argv[2], "nowait") == 0 ? PIPE_NOWAIT : PIPE_WAIT;
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "\\\\.\\pipe\\recslice-modes-%lu", GetCurrentProcessId());
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    const HANDLE theirs =
        CreateNamedPipeA(name, in ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND,
                         (message ? PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE : PIPE_TYPE_BYTE) | waits, 1, PipeSize,
                         PipeSize, 0, &inherited);
    if (theirs == INVALID_HANDLE_VALUE)
        return 1;
    const HANDLE ours = CreateFileA(name, in ? GENERIC_WRITE : GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (ours == INVALID_HANDLE_VALUE)
        return 1;
    STARTUPINFOA start = {};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in ? theirs : GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = in ? GetStdHandle(STD_OUTPUT_HANDLE) : theirs;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string line = command_line(argv + 5);
    PROCESS_INFORMATION child = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child))
        return 1;
    CloseHandle(theirs);
    const bool moved = in ? feed(ours, argv[3], argv[4]) : drain(ours, argv[3], argv[4]);
    CloseHandle(ours);
    DWORD status = 1;
    (void)WaitForSingleObject(child.hProcess, INFINITE);
    (void)GetExitCodeProcess(child.hProcess, &status);
    return moved ? static_cast<int>(status) : 1;
}
