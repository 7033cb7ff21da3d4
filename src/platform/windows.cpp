// The Windows half of the platform layer.

#include "system.h"

#include <cstring>
#include <cwchar>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace recslice {

namespace {

// The console event that came first, plus one (Ctrl-C is event 0); 0
// until then; and how many have come.
volatile LONG caught = 0;
volatile LONG events = 0;
// How many times the main thread has gone into and out of a read, and a
// write, that the handler may cancel: odd while it is in one. A count, not
// a flag, so that the handler cancels only the call it found under way and
// never a later one, which saw the event before it started: the message
// that the run was interrupted goes to the console just after the write
// the handler cancelled.
volatile LONG reads = 0;
volatile LONG writes = 0;
// How many events the write under way sits through, set before its count
// is raised.
volatile LONG write_bears = 0;
HANDLE main_thread = nullptr;

bool is_pipe(HANDLE handle)
{
    return GetFileType(handle) == FILE_TYPE_PIPE;
}

// Once more events have come than a write bears, nothing more may wait:
// a pipe, which may keep a write waiting for ever, takes only what it has
// room for at once; a file or a console still takes what it is given.
bool out_of_patience(HANDLE handle, Patience patience)
{
    return events > bearable(patience) && is_pipe(handle);
}

BOOL WINAPI on_console_event(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    const LONG count = InterlockedIncrement(&events);
    if (count == 1)
        InterlockedExchange(&caught, static_cast<LONG>(event) + 1);
    // A read that waits ends at the first event, and so does a write that
    // bears none (the spinner's, the summary's); a write of records goes on
    // until a second, so that the whole records held still reach a slow
    // reader. The main thread may have looked at the count just before
    // this and be about to start its call: cancel until it has left it, so
    // that none starts after the event and waits on. The write's count is
    // read before what it bears: a later write's, set meanwhile, comes
    // with a count that no longer matches.
    const LONG read_at = reads;
    const LONG write_at = writes;
    const bool write_ends = count > write_bears;
    while (((read_at & 1) != 0 && reads == read_at) || (write_ends && (write_at & 1) != 0 && writes == write_at)) {
        (void)CancelSynchronousIo(main_thread);
        Sleep(10);
    }
    // Once this returns from a close event the system ends the process:
    // wait here while the main thread finishes the file.
    if (event == CTRL_CLOSE_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

HANDLE handle_of(std::FILE *stream)
{
    return handle_of(sys::descriptor(stream));
}

// Where a file on disk lives: its volume and its id there.
struct Identity {
    ULONGLONG volume;
    unsigned char id[16];
};

// The identity of a file on disk; false for devices, pipes and directories.
// Windows 8 and later give a 128-bit id (ReFS needs it); older systems the
// 64-bit file index, laid out the same way.
bool identity(HANDLE handle, Identity &who)
{
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
        return false;
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    FILE_ID_INFO info;
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info)) {
        who.volume = info.VolumeSerialNumber;
        std::memcpy(who.id, info.FileId.Identifier, sizeof who.id);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION old;
    if (!GetFileInformationByHandle(handle, &old) || (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    who.volume = old.dwVolumeSerialNumber;
    const ULONGLONG index = (static_cast<ULONGLONG>(old.nFileIndexHigh) << 32) | old.nFileIndexLow;
    std::memset(who.id, 0, sizeof who.id);
    std::memcpy(who.id, &index, sizeof index);
    return true;
}

// A stream over an open handle, or null, the handle closed, where there
// is none to be had (no descriptor left).
std::FILE *stream_of(HANDLE handle, int flags, const char *mode)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE *const stream = _fdopen(fd, mode);
    if (!stream)
        _close(fd);
    return stream;
}

// Cuts a file on disk to zero length; devices are left as they are.
bool empty_disk_file(HANDLE file)
{
    if (GetFileType(file) != FILE_TYPE_DISK)
        return true;
    LARGE_INTEGER start = {};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

// How much a write that must not wait gives a pipe at once, as much as
// POSIX's PIPE_BUF.
constexpr DWORD AtOnce = 4096;

// Windows has no gather write for files: the pieces are put together in
// one buffer and written from there, as much of them as it holds.
constexpr std::size_t GatherSize = std::size_t{256} * 1024;

// Writes up to AtOnce bytes to a pipe without waiting, its end set not to
// wait meanwhile: what it takes whole, or interrupted where it has no room
// for them or cannot be set so (wine's pipes from its host). The mode
// belongs to the end, which other processes may share: it is set back at
// once.
IoResult write_at_once(HANDLE pipe, const char *from, std::size_t size)
{
    // Only the wait changes. An end that cannot show its state, the write
    // end of an anonymous pipe, reads bytes and waits.
    DWORD state = PIPE_READMODE_BYTE | PIPE_WAIT;
    (void)GetNamedPipeHandleState(pipe, &state, nullptr, nullptr, nullptr, nullptr, 0);
    DWORD no_wait = (state & PIPE_READMODE_MESSAGE) | PIPE_NOWAIT;
    if (!SetNamedPipeHandleState(pipe, &no_wait, nullptr, nullptr))
        return {Io::interrupted, 0};
    DWORD put = 0;
    const BOOL written = WriteFile(pipe, from, size < AtOnce ? static_cast<DWORD>(size) : AtOnce, &put, nullptr);
    (void)SetNamedPipeHandleState(pipe, &state, nullptr, nullptr);
    if (!written)
        return {Io::failed, 0};
    return {put > 0 ? Io::done : Io::interrupted, put};
}

// Whether the C runtime gives each LF written to fd a CR: the mode, read
// by setting it and setting it back.
bool text_mode(int fd)
{
    const int mode = _setmode(fd, _O_BINARY);
    if (mode != -1)
        (void)_setmode(fd, mode);
    return mode != -1 && (mode & _O_TEXT) != 0;
}

// One write of up to size bytes to a pipe: the bytes it took, which a pipe
// that does not wait may leave at none. (The C runtime may report a write
// that took part as one that failed.)
IoResult write_pipe(HANDLE pipe, const char *from, std::size_t size)
{
    DWORD put = 0;
    if (!WriteFile(pipe, from, static_cast<DWORD>(size), &put, nullptr))
        return {Io::failed, 0};
    return {Io::done, put};
}

// write (write_pipe or write_at_once) as the C runtime would write to fd:
// where fd is in text mode, each LF as CR LF, up to AtOnce bytes at a time.
// The bytes of from whose translation went out whole.
IoResult as_runtime_writes(int fd, HANDLE pipe, const char *from, std::size_t size,
                           IoResult (*write)(HANDLE, const char *, std::size_t))
{
    if (!text_mode(fd))
        return write(pipe, from, size);
    static char sent[2 * AtOnce];
    std::size_t taken = 0, n = 0;
    for (; taken < size && taken < AtOnce; ++taken) {
        if (from[taken] == '\n')
            sent[n++] = '\r';
        sent[n++] = from[taken];
    }
    const IoResult put = write(pipe, sent, n);
    if (put.how != Io::done)
        return put;
    std::size_t whole = 0;
    for (std::size_t out = 0; whole < taken; ++whole) {
        out += from[whole] == '\n' ? 2 : 1;
        if (out > put.bytes)
            break;
    }
    return {Io::done, whole};
}

// One write to a pipe, waiting for room as long as the write bears the
// events that come. A pipe that another program set not to wait
// (PIPE_NOWAIT) takes nothing while it is full, and some such pipes take a
// write only whole (wine's): less is asked for, down to a byte, and where
// even that finds no room it is written to again every few milliseconds,
// as a pipe that waits would take it once there is room.
IoResult write_waiting(int fd, HANDLE pipe, const char *from, std::size_t size, Patience patience)
{
    std::size_t asked = size;
    for (;;) {
        const IoResult put = as_runtime_writes(fd, pipe, from, asked, write_pipe);
        if (put.how == Io::done && put.bytes > 0)
            return put;
        if (events > bearable(patience))
            return {Io::interrupted, 0};
        if (put.how != Io::done)
            return put;
        if (asked > 1) {
            asked /= 2;
            continue;
        }
        asked = size;
        Sleep(10);
    }
}

// Whether a console needs the text in UTF-16 to show it: bytes past ASCII,
// which the console would read in its own code page.
bool needs_wide(HANDLE handle, const char *text, std::size_t size)
{
    DWORD mode;
    if (!GetConsoleMode(handle, &mode))
        return false;
    for (std::size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return true;
    return false;
}

// Writes text to a console in UTF-16. The text comes in the process's code
// page: UTF-8 where the manifest takes effect, the legacy ANSI page on
// older Windows.
IoResult write_wide(HANDLE console, const char *text, std::size_t size)
{
    static wchar_t wide[GatherSize];
    const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(size), wide, GatherSize);
    DWORD written = 0;
    if (units <= 0 || !WriteConsoleW(console, wide, static_cast<DWORD>(units), &written, nullptr) ||
        written != static_cast<DWORD>(units))
        return {Io::failed, 0};
    return {Io::done, size};
}

// After a read of no bytes that worked: whether more may come. A pipe
// whose writer is still there (its peek works) has sent an empty message
// or written no bytes; it ends only once the writer has gone. A pipe that
// cannot be peeked at (wine's pipes from its host) ends there, as on
// POSIX, and so do a file and a console.
bool more_may_come(HANDLE handle)
{
    return is_pipe(handle) && PeekNamedPipe(handle, nullptr, 0, nullptr, nullptr, nullptr);
}

// Waits up to wait_ms for bytes on a pipe or a console, or for the end:
// ready, timed_out, or interrupted once an event has come. Anything else
// never keeps a read waiting long.
Io wait_readable(HANDLE handle, std::uint64_t wait_ms)
{
    DWORD mode;
    if (GetConsoleMode(handle, &mode)) {
        const DWORD ms = wait_ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(wait_ms);
        if (caught)
            return Io::interrupted;
        return WaitForSingleObject(handle, ms) == WAIT_TIMEOUT ? Io::timed_out : Io::done;
    }
    if (!is_pipe(handle))
        return Io::done;
    // A pipe has nothing to wait on with a time limit: it is looked at
    // every few milliseconds. One whose writer has gone fails the peek.
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG until = wait_ms > UINT64_MAX - now ? UINT64_MAX : now + wait_ms;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0)
            return Io::done;
        if (caught)
            return Io::interrupted;
        if (GetTickCount64() >= until)
            return Io::timed_out;
        Sleep(10);
    }
}

// What a read that failed with error means: interrupted, the end, failed;
// or done where the pipe has bytes now and the read goes on.
IoResult after_failed_read(HANDLE handle, DWORD error, std::uint64_t wait_ms)
{
    if (caught)
        return {Io::interrupted, 0};
    // A pipe that another program set not to wait (PIPE_NOWAIT) has
    // nothing yet: it is waited on all the same.
    if (error == ERROR_NO_DATA && more_may_come(handle))
        return {wait_readable(handle, wait_ms == 0 ? Forever : wait_ms), 0};
    // A pipe whose writer has gone, or whose server disconnected, has sent
    // all it had.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA)
        return {Io::end, 0};
    return {Io::failed, 0};
}

} // namespace

int sys::descriptor(std::FILE *stream)
{
    return _fileno(stream);
}

// ReadFile and _write take 32-bit counts; the tools never ask for more.
IoResult read_some(std::FILE *stream, void *buffer, std::size_t size, std::uint64_t wait_ms)
{
    HANDLE handle = handle_of(stream);
    // A read with no time limit waits in ReadFile, which the handler
    // cancels.
    if (wait_ms != 0 && wait_ms != Forever) {
        const Io waited = wait_readable(handle, wait_ms);
        if (waited != Io::done)
            return {waited, 0};
    }
    for (;;) {
        // The count is raised before caught is looked at, so the handler
        // either sees the read under way and cancels it, or the read is
        // never started.
        InterlockedIncrement(&reads);
        DWORD got = 0;
        const BOOL read = caught ? FALSE : ReadFile(handle, buffer, static_cast<DWORD>(size), &got, nullptr);
        const DWORD error = GetLastError();
        InterlockedIncrement(&reads);
        // A message longer than the read is read on by the next; what
        // came of it is kept.
        if ((read || error == ERROR_MORE_DATA) && got > 0)
            return {Io::done, got};
        if (read && !more_may_come(handle))
            return {Io::end, 0};
        if (read)
            continue;
        const IoResult failed = after_failed_read(handle, error, wait_ms);
        if (failed.how != Io::done)
            return failed;
    }
}

IoResult sys::write_once(int fd, const Piece *pieces, std::size_t count, Patience patience)
{
    static char gathered[GatherSize];
    const char *from = static_cast<const char *>(pieces[0].data);
    std::size_t size = pieces[0].size;
    if (count > 1) {
        size = 0;
        for (std::size_t i = 0; i < count && size < sizeof gathered; ++i) {
            std::size_t n = pieces[i].size;
            if (n > sizeof gathered - size)
                n = sizeof gathered - size;
            std::memcpy(gathered + size, pieces[i].data, n);
            size += n;
        }
        from = gathered;
    }
    if (size > GatherSize)
        size = GatherSize;
    HANDLE handle = handle_of(fd);
    // As in read_some: the count is raised before the events are counted, so
    // the handler either cancels this write or it is never started. A
    // console is never out of patience: it does not keep a write waiting.
    write_bears = bearable(patience);
    InterlockedIncrement(&writes);
    const bool patient = !out_of_patience(handle, patience);
    IoResult put = {Io::interrupted, 0};
    if (patient && needs_wide(handle, from, size)) {
        put = write_wide(handle, from, size);
    } else if (patient && is_pipe(handle)) {
        put = write_waiting(fd, handle, from, size, patience);
    } else if (patient) {
        const int wrote = _write(fd, from, static_cast<unsigned>(size));
        if (wrote >= 0)
            put = {Io::done, static_cast<std::size_t>(wrote)};
        else
            put = {events > bearable(patience) ? Io::interrupted : Io::failed, 0};
    }
    InterlockedIncrement(&writes);
    return patient ? put : as_runtime_writes(fd, handle, from, size, write_at_once);
}

bool may_wait(std::FILE *stream)
{
    HANDLE handle = handle_of(stream);
    DWORD mode;
    return handle != INVALID_HANDLE_VALUE && (GetFileType(handle) == FILE_TYPE_PIPE || GetConsoleMode(handle, &mode));
}

bool data_ready(std::FILE *stream)
{
    HANDLE handle = handle_of(stream);
    if (GetFileType(handle) != FILE_TYPE_PIPE)
        return false;
    DWORD available = 0;
    // A pipe whose writer has gone fails the peek: the read ends at once.
    return !PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0;
}

bool is_console(std::FILE *stream)
{
    DWORD mode;
    // _isatty is also true of NUL; only a console has a console mode.
    return GetConsoleMode(handle_of(stream), &mode) != 0;
}

namespace {

// Whether the handle is the screen of a console. One opened for writing
// alone (CON, CONOUT$) has no mode to read, but takes a write of nothing as
// only a console does.
bool on_screen(HANDLE handle)
{
    DWORD mode, written;
    return GetConsoleMode(handle, &mode) || WriteConsoleW(handle, L"", 0, &written, nullptr);
}

} // namespace

bool same_console(std::FILE *one, std::FILE *other)
{
    // A process has one console at most, and a console's handles work in
    // that console alone.
    return on_screen(handle_of(one)) && on_screen(handle_of(other));
}

FileSize file_size(std::FILE *stream, std::uint64_t &size)
{
    struct _stati64 st;
    if (_fstati64(sys::descriptor(stream), &st) != 0)
        return FileSize::unknown;
    if ((st.st_mode & _S_IFMT) != _S_IFREG)
        return FileSize::not_regular;
    size = static_cast<std::uint64_t>(st.st_size);
    return FileSize::regular;
}

bool truncate_file(std::FILE *stream, std::uint64_t size)
{
    return _chsize_s(sys::descriptor(stream), static_cast<__int64>(size)) == 0;
}

void start_process()
{
    // A closed pipe or a full disk fails the write: Windows has no signals
    // for them. The C runtime keeps descriptors 0 to 2 for the console
    // streams, so a file the tool opens cannot take their place.
    // Ctrl-C, Ctrl-Break and closing the console reach the handler, which
    // may cancel what the main thread waits in.
    (void)DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0, FALSE,
                          DUPLICATE_SAME_ACCESS);
    (void)SetConsoleCtrlHandler(on_console_event, TRUE);
}

std::uint64_t write_offset(std::FILE *stream)
{
    const int fd = sys::descriptor(stream);
    struct _stati64 st;
    if (_fstati64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return 0;
    const __int64 at = _lseeki64(fd, 0, SEEK_CUR);
    return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

void binary_mode(std::FILE *stream)
{
    (void)_setmode(sys::descriptor(stream), _O_BINARY);
}

bool stream_closed(std::FILE *stream)
{
    // The C runtime marks a stream the process was started without.
    const int fd = sys::descriptor(stream);
    const intptr_t handle = fd < 0 ? -1 : _get_osfhandle(fd);
    return handle == -1 || handle == -2;
}

bool interrupted()
{
    return caught != 0;
}

void end_as_interrupted()
{
    std::fflush(nullptr);
    // What the default handler exits with for Ctrl-C and Ctrl-Break.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

std::uint64_t monotonic_ms()
{
    return GetTickCount64();
}

// --- the run's files

namespace {

// The longest path the system takes, in UTF-16 units with the null.
constexpr std::size_t MaxWidePath = 32768;

// The system's prefix for long names on a full path, and the length of it
// and of \??\, which the system passes on as it is too; under the prefix,
// a share's path begins with UNC\.
constexpr wchar_t LongPrefix[] = L"\\\\?\\";
constexpr std::size_t PrefixLength = 4;
constexpr wchar_t OnShare[] = L"UNC\\";
constexpr std::size_t OnShareLength = 4;

bool starts_with(const wchar_t *name, const wchar_t *prefix)
{
    return std::wcsncmp(name, prefix, std::wcslen(prefix)) == 0;
}

bool is_named(const wchar_t *name, std::size_t length, const wchar_t *word)
{
    return length == std::wcslen(word) && _wcsnicmp(name, word, length) == 0;
}

// Whether rest, a full path as the system has it past its prefix, names a
// file on a drive (C:\...) or, with share, on a share (server\share\...):
// the shares pipe, mailslot and IPC$ hold pipes and mailslots.
bool on_file_system(const wchar_t *rest, bool share)
{
    if (!share) {
        const wchar_t letter = static_cast<wchar_t>(rest[0] & ~0x20);
        return letter >= L'A' && letter <= L'Z' && rest[1] == L':' && rest[2] == L'\\';
    }
    const std::size_t server = std::wcscspn(rest, L"\\");
    if (server == 0 || rest[server] == L'\0')
        return false;
    const wchar_t *const name = rest + server + 1;
    const std::size_t length = std::wcscspn(name, L"\\");
    return length > 0 && !is_named(name, length, L"pipe") && !is_named(name, length, L"mailslot") &&
           !is_named(name, length, L"IPC$");
}

// The end of a path in the object namespace that begins with the directory
// top (\Device\NamedPipe), or null where it does not.
const wchar_t *under(const wchar_t *path, const wchar_t *top)
{
    const std::size_t length = std::wcslen(top);
    if (_wcsnicmp(path, top, length) != 0 || (path[length] != L'\\' && path[length] != L'\0'))
        return nullptr;
    return path + length + (path[length] == L'\\' ? 1 : 0);
}

// How many links of the object namespace a name is followed through.
constexpr int MaxLinks = 8;

// Whether rest, a name of the device space past its prefix (pipe\x,
// Volume{...}\x, GLOBALROOT\Device\...), may lead to a pipe or a mailslot.
// Its first part is a link in the object namespace (GLOBALROOT to the
// namespace's root), followed here to where it leads without opening
// anything: the named pipe or mailslot device, or a share's pipe, may; a
// path back into the device space (\??\pipe) is followed on. A first part
// that is no such link opens nothing on Windows (wine's unix\ opens its
// host's files).
bool may_be_pipe(const wchar_t *rest)
{
    static wchar_t device[MaxWidePath], target[MaxWidePath];
    // Two paths in turn: rest points into the one made before.
    static wchar_t paths[2][MaxWidePath];
    static const wchar_t *const device_space[] = {L"\\??", L"\\DosDevices", L"\\GLOBAL??"};
    for (int link = 0; link < MaxLinks; ++link) {
        const std::size_t length = std::wcscspn(rest, L"\\");
        if (length == 0 || length >= MaxWidePath)
            return true;
        std::wmemcpy(device, rest, length);
        device[length] = L'\0';
        if (QueryDosDeviceW(device, target, MaxWidePath) == 0)
            return false;
        wchar_t *const path = paths[link % 2];
        if (std::swprintf(path, MaxWidePath, L"%ls%ls", target, rest + length) < 0)
            return true;
        if (under(path, L"\\Device\\NamedPipe") || under(path, L"\\Device\\MailSlot"))
            return true;
        if (const wchar_t *const share = under(path, L"\\Device\\Mup"))
            return !on_file_system(share, true);
        rest = nullptr;
        for (const wchar_t *space : device_space)
            rest = rest ? rest : under(path, space);
        if (!rest)
            return false;
    }
    return true;
}

// Where name opens a file, the path the system opens for it, into path:
// true. The system takes a name that begins with the prefix for long
// names, or with \??\, as it is, and any other by its full path. A file on
// a drive or a share is under the prefix for long names (\\?\C:\...,
// \\?\UNC\server\...); any other name that cannot lead to a pipe or a
// mailslot (\\?\Volume{...}\..., \\?\GLOBALROOT\Device\HarddiskVolume1\...)
// as the system has it. A name that may lead to one is false: opening it,
// even only to look at it, could take the one connection a pipe's server
// has for the run itself.
bool file_path(const wchar_t *name, wchar_t *path)
{
    static wchar_t full[MaxWidePath];
    const wchar_t *rest = name + PrefixLength;
    bool share = false;
    if (!starts_with(name, LongPrefix) && !starts_with(name, L"\\??\\")) {
        const DWORD length = GetFullPathNameW(name, MaxWidePath, full, nullptr);
        if (length == 0 || length >= MaxWidePath)
            return false;
        // The device space, however it was spelt, comes back as \\.\ or
        // \\?\, and a share as \\server\share.
        rest = full;
        if (starts_with(full, L"\\\\.\\") || starts_with(full, LongPrefix)) {
            rest = full + PrefixLength;
        } else if (starts_with(full, L"\\\\")) {
            rest = full + 2;
            share = true;
        }
    }
    if (!share && _wcsnicmp(rest, OnShare, OnShareLength) == 0) {
        rest += OnShareLength;
        share = true;
    }
    if (!share && !on_file_system(rest, false))
        return !may_be_pipe(rest) && std::swprintf(path, MaxWidePath, L"%ls%ls", LongPrefix, rest) > 0;
    return on_file_system(rest, share) &&
           std::swprintf(path, MaxWidePath, L"%ls%ls%ls", LongPrefix, share ? OnShare : L"", rest) > 0;
}

// A name as the system takes it from the process's code page (UTF-8 where
// the manifest takes effect), in UTF-16, and where it opens a file, that
// file's path (file_path); each null where there is none.
struct WideName {
    const wchar_t *given;
    const wchar_t *file;
};

WideName widen(const char *path)
{
    static wchar_t given[MaxWidePath], file[MaxWidePath];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, given, MaxWidePath) == 0)
        return {nullptr, nullptr};
    return {given, file_path(given, file) ? file : nullptr};
}

// The name to open path by: as given, but where it is a file whose path
// is MAX_PATH long or more, that path under the prefix for long names,
// which opens it whether or not long paths are switched on. (Taken a
// little early, the prefixed path still names the same file.) Null where
// the name does not convert.
const wchar_t *name_to_open(const char *path)
{
    const WideName name = widen(path);
    return name.file && std::wcslen(name.file) >= MAX_PATH ? name.file : name.given;
}

// Opens name only to look at it: reading its attributes is a right that no
// share mode of another handle denies.
HANDLE look_at(const wchar_t *name)
{
    return CreateFileW(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The description of an open handle: its kind, and for a file on disk its
// volume's serial number (0 where the volume gives none) and its id.
void describe_handle(HANDLE handle, Described &d)
{
    if (handle == INVALID_HANDLE_VALUE)
        return;
    switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
        d.kind = FileKind::fifo;
        break;
    case FILE_TYPE_DISK:
        d.kind = FileKind::regular;
        break;
    default:
        d.kind = FileKind::other;
        return;
    }
    Identity who;
    if (d.kind == FileKind::regular && !identity(handle, who)) {
        // A directory, or a file whose id the system would not give.
        d.kind = FileKind::other;
        return;
    }
    if (d.kind == FileKind::regular) {
        ObjectId id = {false, who.volume, {0, 0}};
        std::memcpy(id.number, who.id, sizeof id.number);
        (void)d.ids.add(id);
    }
}

// A file this run made, by a second handle with the right to delete it,
// taken as it was made: a file refused is removed through it, never by
// name, whatever its name names by then. (A handle opened later for that
// would be opened by the name, in wine.) Other programs that open the file
// without sharing its removal can open it only once it is let go of: as
// soon as the run keeps the file, or removes it.
HANDLE made = INVALID_HANDLE_VALUE;

// Lets go of the file made, removing it where asked to.
void let_go_of_made(bool remove)
{
    if (made == INVALID_HANDLE_VALUE)
        return;
    if (remove) {
        FILE_DISPOSITION_INFO gone = {TRUE};
        (void)SetFileInformationByHandle(made, FileDispositionInfo, &gone, sizeof gone);
    }
    CloseHandle(made);
    made = INVALID_HANDLE_VALUE;
}

} // namespace

std::FILE *sys::open_reading(const char *path)
{
    const wchar_t *const name = name_to_open(path);
    // As fopen opens it: other programs may read and write it meanwhile.
    HANDLE file = name ? CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr)
                       : INVALID_HANDLE_VALUE;
    std::FILE *const source = file == INVALID_HANDLE_VALUE ? nullptr : stream_of(file, _O_RDONLY | _O_BINARY, "rb");
    struct _stati64 st;
    if (source && (_fstati64(descriptor(source), &st) != 0 || (st.st_mode & _S_IFMT) == _S_IFDIR)) {
        (void)std::fclose(source);
        return nullptr;
    }
    return source;
}

std::FILE *sys::open_writing(const char *path, WriteOpen &how)
{
    how = WriteOpen::unopenable;
    const wchar_t *const name = name_to_open(path);
    if (!name)
        return nullptr;
    let_go_of_made(false);
    // Other programs may read the file while this run writes it; no other
    // writer may open it.
    constexpr DWORD Shared = FILE_SHARE_READ | FILE_SHARE_DELETE;
    HANDLE file = CreateFileW(name, GENERIC_WRITE, Shared, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        made = CreateFileW(name, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Another program made it in between: opened as it is, and not
        // this run's to remove.
        if (made == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            file = CreateFileW(name, GENERIC_WRITE, Shared, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        else if (made != INVALID_HANDLE_VALUE)
            file = ReOpenFile(made, GENERIC_WRITE, Shared, 0);
        // wine reopens by the name: where another file took it meanwhile,
        // the one made goes, and the run does not write the other.
        Identity one, other;
        if (made != INVALID_HANDLE_VALUE &&
            (!identity(made, one) || !identity(file, other) || one.volume != other.volume ||
             std::memcmp(one.id, other.id, sizeof one.id) != 0)) {
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
            let_go_of_made(true);
            return nullptr;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_SHARING_VIOLATION)
            how = WriteOpen::in_use;
        return nullptr;
    }
    const bool created = made != INVALID_HANDLE_VALUE;
    std::FILE *const stream = stream_of(file, 0, "wb");
    if (!stream) {
        let_go_of_made(created);
        return nullptr;
    }
    how = created ? WriteOpen::created : WriteOpen::opened;
    return stream;
}

std::FILE *sys::open_looking(const char *path)
{
    const wchar_t *const name = name_to_open(path);
    HANDLE handle = name ? look_at(name) : INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE ? nullptr : stream_of(handle, _O_RDONLY, "rb");
}

void sys::remove_created(const char *, std::FILE *)
{
    let_go_of_made(true);
}

bool sys::still_named(const char *path, std::FILE *file)
{
    // Other programs may rename the file while the run holds it, and a
    // junction or a drive letter on the way may come to lead elsewhere:
    // the name is looked up again.
    const wchar_t *const name = name_to_open(path);
    HANDLE named = name ? look_at(name) : INVALID_HANDLE_VALUE;
    Identity opened, found;
    const bool same = identity(handle_of(file), opened) && identity(named, found) && opened.volume == found.volume &&
                      std::memcmp(opened.id, found.id, sizeof opened.id) == 0;
    if (named != INVALID_HANDLE_VALUE)
        CloseHandle(named);
    return same;
}

int sys::keep_directory(const char *)
{
    // The run keeps the file it made, which other programs may read from
    // now on. NTFS keeps the directory entry in its journal with the file's
    // own metadata, which syncing the file writes.
    let_go_of_made(false);
    return -1;
}

void sys::describe(std::FILE *stream, Described &d)
{
    d = Described();
    d.fd = descriptor(stream);
    describe_handle(handle_of(stream), d);
}

void sys::describe_name(const char *path, Described &d)
{
    d = Described();
    d.name = path;
    // Only a name that cannot lead to a pipe is looked at; a pipe is learnt
    // of where the run opens it.
    const WideName name = widen(path);
    if (!name.file)
        return;
    HANDLE named = look_at(name.file);
    describe_handle(named, d);
    if (named != INVALID_HANDLE_VALUE)
        CloseHandle(named);
}

sys::Lock sys::lock(std::FILE *)
{
    // The share mode it was opened with keeps other writers out.
    return Lock::held;
}

void sys::release(Descriptors &)
{
}

bool sys::empty_file(std::FILE *file)
{
    return empty_disk_file(handle_of(file));
}

bool sys::sync_file(std::FILE *file, int, bool)
{
    HANDLE handle = handle_of(file);
    if (GetFileType(handle) != FILE_TYPE_DISK)
        return true;
    return std::fflush(file) == 0 && FlushFileBuffers(handle) != 0;
}

void sys::close_directory(int)
{
}

bool sys::close_file(std::FILE *file)
{
    return std::fclose(file) == 0;
}

} // namespace recslice
