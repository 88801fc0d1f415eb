// The Windows side of io/platform.h and of the system calls behind
// io/regular_file.h. Paths arrive as UTF-8 and go to the wide-character
// calls; the programs' manifest makes UTF-8 their code page as well, for
// the C library's own calls.
#include "io/platform.h"

#include <windows.h>
#include <psapi.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <new>
#include <thread>

#include "io/deadline.h"
#include "io/regular_file.h"

namespace {

// Every file in binary mode, as on POSIX systems: a text-mode write turns
// each byte 10 into 13 10. Standard output and error stay text.
const bool binaryFiles = (_fmode = _O_BINARY, true);

// Whether the program waits for a key where it is alone on its console:
// set by the tools, not by the viewer, whose window is its own.
std::atomic<bool> keepsUntilKey{false};

// Messages are UTF-8, as files and pipes get them. The C library writes a
// console's share a character at a time, in a code page of its own, which
// garbles every name beyond ASCII; so standard output and error, where they
// are a console, go into one pipe (keeping their order), and a thread writes
// what arrives to the console as wide text, whatever its code page.
class ConsoleText {
public:
    ConsoleText() {
        DWORD mode = 0;
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        const bool outToConsole = GetConsoleMode(out, &mode) != 0;
        const bool errToConsole = GetConsoleMode(err, &mode) != 0;
        if (!outToConsole && !errToConsole) return;
        // Started from Explorer (a mesh dropped on the program, a double
        // click), the program is alone on a console made for it, which
        // closes with it: a tool waits for a key, so that its message can
        // be read. Not when its input or output goes elsewhere.
        DWORD processes[2];
        waitsForKey_ = outToConsole && GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0 &&
                       GetConsoleProcessList(processes, 2) == 1;
        // A handle of its own: moving the streams onto the pipe closes theirs.
        const HANDLE process = GetCurrentProcess();
        if (!DuplicateHandle(process, outToConsole ? out : err, process, &console_, 0, FALSE, DUPLICATE_SAME_ACCESS))
            return;
        HANDLE writer = nullptr;
        if (!CreatePipe(&reader_, &writer, nullptr, 0)) return;
        const int fd = _open_osfhandle(intptr_t(writer), _O_TEXT | _O_WRONLY);
        if (fd < 0) {
            CloseHandle(writer);
            return;
        }
        thread_ = CreateThread(nullptr, 0, &ConsoleText::drain, this, 0, nullptr);
        if (thread_ == nullptr) {
            _close(fd);
            return;
        }
        // Unbuffered, as a console stream is: each message shows as written.
        if (outToConsole && _dup2(fd, 1) == 0) {
            redirected_[1] = true;
            std::setvbuf(stdout, nullptr, _IONBF, 0);
        }
        if (errToConsole && _dup2(fd, 2) == 0) redirected_[2] = true;
        _close(fd);
        // No child keeps the pipe open past this program's end.
        for (int stream = 1; stream <= 2; ++stream)
            if (redirected_[stream]) SetHandleInformation(HANDLE(_get_osfhandle(stream)), HANDLE_FLAG_INHERIT, 0);
    }
    ~ConsoleText() {
        if (thread_ == nullptr) return;
        std::fflush(stdout);
        std::fflush(stderr);
        // The pipe's last writers closed, the thread writes what is left and ends.
        for (int stream = 1; stream <= 2; ++stream)
            if (redirected_[stream]) _close(stream);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(reader_);
        if (waitsForKey_ && keepsUntilKey.load()) waitForKey();
        CloseHandle(console_);
    }
    ConsoleText(const ConsoleText&) = delete;
    ConsoleText& operator=(const ConsoleText&) = delete;

    // Whether the descriptor's output reaches a console.
    bool reachesConsole(int fd) const {
        DWORD mode = 0;
        return (fd >= 0 && fd <= 2 && redirected_[fd]) || GetConsoleMode(HANDLE(_get_osfhandle(fd)), &mode) != 0;
    }

private:
    static DWORD WINAPI drain(void* self) {
        const ConsoleText& text = *static_cast<const ConsoleText*>(self);
        char bytes[4096];
        size_t kept = 0;  // the start of a character the next read completes
        DWORD got = 0;
        while (ReadFile(text.reader_, bytes + kept, DWORD(sizeof bytes - kept), &got, nullptr) && got > 0) {
            const size_t size = kept + got;
            const size_t whole = wholeCharacters(bytes, size);
            text.show(bytes, whole);
            kept = size - whole;
            std::memmove(bytes, bytes + whole, kept);
        }
        text.show(bytes, kept);
        return 0;
    }
    void waitForKey() const {
        const char prompt[] = "Press a key to close this window.";
        show(prompt, sizeof prompt - 1);
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        FlushConsoleInputBuffer(input);
        INPUT_RECORD record;
        DWORD read = 0;
        while (ReadConsoleInputW(input, &record, 1, &read) && read == 1)
            if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
    }
    // How many of the bytes end where a UTF-8 character ends.
    static size_t wholeCharacters(const char* bytes, size_t size) {
        size_t lead = size;
        while (lead > 0 && size - lead < 4 && (uint8_t(bytes[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead == 0) return size;
        const uint8_t first = uint8_t(bytes[lead - 1]);
        const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        return size - (lead - 1) < length ? lead - 1 : size;
    }
    void show(const char* bytes, size_t size) const {
        if (size == 0) return;
        const int length = MultiByteToWideChar(CP_UTF8, 0, bytes, int(size), nullptr, 0);
        if (length <= 0) return;
        std::wstring wideText(size_t(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, bytes, int(size), wideText.data(), length);
        DWORD written = 0;
        WriteConsoleW(console_, wideText.data(), DWORD(wideText.size()), &written, nullptr);
    }

    HANDLE console_ = nullptr;
    HANDLE reader_ = nullptr;
    HANDLE thread_ = nullptr;
    bool redirected_[3] = {false, false, false};
    bool waitsForKey_ = false;
};
const ConsoleText consoleText;

std::wstring wide(const char* utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring out(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), length);
    out.resize(size_t(length - 1));
    return out;
}

// errno for the last failed call, for the messages that POSIX systems give.
void setErrnoFromLastError() {
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: errno = EACCES; break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_DIRECTORY: errno = ENOTDIR; break;
    default: errno = EIO; break;
    }
}

// A C stream over a handle, which it then owns; null (the handle closed)
// when the C library refuses it.
std::FILE* streamOf(HANDLE handle, int flags, const char* mode) {
    const int fd = _open_osfhandle(intptr_t(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, mode);
    if (!file) _close(fd);
    return file;
}

// A handle on whatever the path names, to ask what it is: folders and
// reparse points (links, junctions) are opened themselves, not followed.
HANDLE openToExamine(const std::wstring& path) {
    return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

FileKind kindOfHandle(HANDLE handle) {
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_CHAR: return FileKind::device;
    case FILE_TYPE_PIPE: return FileKind::fifo;
    default: return FileKind::other;
    }
    BY_HANDLE_FILE_INFORMATION information {};
    if (!GetFileInformationByHandle(handle, &information)) return FileKind::other;
    // A link is refused as a whole, as the reparse points that Windows has
    // are not all links to files.
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::other;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::folder;
    return FileKind::regular;
}

// Which file a handle is: its volume and its number there.
struct FileIdentity {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && high == other.high && low == other.low;
    }
};

bool identityOf(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information {};
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

// The identity of what a path names, links followed.
bool identityOfPath(const char* path, FileIdentity& identity) {
    const HANDLE handle = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return false;
    }
    const bool known = identityOf(handle, identity);
    CloseHandle(handle);
    return known;
}

// ---- What Ctrl-C, Ctrl-Break or the console's closing does first ----
// The console calls the handler in a thread of its own while the program
// goes on; the clean-up waits for what holds the ending back.

std::atomic<void (*)()> endingCleanup{nullptr};
std::atomic<int> endingHeld{0};

BOOL WINAPI onEnding(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    // The console closing leaves a few seconds in all.
    for (int waited = 0; endingHeld.load() > 0 && waited < 2000; ++waited) Sleep(1);
    if (void (*cleanup)() = endingCleanup.load()) cleanup();
    // The next handler, the system's, ends the program.
    return FALSE;
}

void installEndingHandler() {
    static const bool installed = SetConsoleCtrlHandler(onEnding, TRUE) != 0;
    (void)installed;
}

// The child's end of the import pipe, handed down in the environment.
constexpr wchar_t kChildPipe[] = L"HEADVIEW_CHILD_PIPE";

// A stream for reading and writing over a temporary file that goes away
// with its handle.
std::FILE* openScratchStream() {
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"hvm", 0, name)) return nullptr;
    const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return nullptr;
    }
    return streamOf(handle, _O_RDWR, "w+b");
}

// The child's status when an allocation fails; it otherwise ends with 0 or 1
// (3 is abort's).
constexpr DWORD kOutOfMemoryStatus = 4;
// The status a child ended at its time or memory limit is given.
constexpr DWORD kEndedStatus = 0xE0000001u;
constexpr DWORD kWatchMilliseconds = 20;

// The memory a process holds for itself, or 0 when the system does not say.
double privateBytes(HANDLE process) {
    PROCESS_MEMORY_COUNTERS_EX counters {};
    if (!K32GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        return 0;
    // The commit charge; Wine gives it as PagefileUsage alone.
    return double(counters.PrivateUsage > counters.PagefileUsage ? counters.PrivateUsage : counters.PagefileUsage);
}

const char* faultName(DWORD code) {
    switch (code) {
    case 3: return "aborted";
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case 0xC0000409: return "stack buffer overrun";
    default: return nullptr;
    }
}

// The multibyte conversions of the C library, as UTF-8: std::filesystem
// turns narrow paths into wide ones through them, and the runtime's own
// ones read bytes as Latin-1 whatever the program's code page is. The
// state holds a low surrogate still to hand out, or a high one still to
// pair.
constexpr int kPendingFlag = 0x10000;

}  // namespace

extern "C" {

size_t mbrtowc(wchar_t* out, const char* in, size_t n, mbstate_t* state) {
    static mbstate_t own = 0;
    if (!state) state = &own;
    if (!in) {
        *state = 0;
        return 0;
    }
    if (*state & kPendingFlag) {
        if (out) *out = wchar_t(*state & 0xFFFF);
        *state = 0;
        return size_t(-3);
    }
    if (n == 0) return size_t(-2);
    const auto lead = static_cast<unsigned char>(in[0]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
        length = 1, code = lead;
    } else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) {
        length = 2, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        errno = EILSEQ;
        return size_t(-1);
    }
    for (size_t i = 1; i < length; ++i) {
        if (i >= n) return size_t(-2);
        const auto next = static_cast<unsigned char>(in[i]);
        if ((next & 0xC0) != 0x80) {
            errno = EILSEQ;
            return size_t(-1);
        }
        code = (code << 6) | (next & 0x3F);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code < 0xE000))) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) {
        errno = EILSEQ;
        return size_t(-1);
    }
    if (code >= 0x10000) {
        code -= 0x10000;
        if (out) *out = wchar_t(0xD800 | (code >> 10));
        *state = mbstate_t(kPendingFlag | 0xDC00 | (code & 0x3FF));
    } else if (out) {
        *out = wchar_t(code);
    }
    return code == 0 ? 0 : length;
}

size_t mbrlen(const char* in, size_t n, mbstate_t* state) {
    static mbstate_t own = 0;
    return mbrtowc(nullptr, in, n, state ? state : &own);
}

size_t mbsrtowcs(wchar_t* out, const char** in, size_t count, mbstate_t* state) {
    static mbstate_t own = 0;
    if (!state) state = &own;
    size_t written = 0;
    const char* from = *in;
    while (!out || written < count) {
        wchar_t unit = 0;
        const size_t used = mbrtowc(&unit, from, 4, state);
        if (used == size_t(-1)) {
            if (out) *in = from;
            return used;
        }
        if (out) out[written] = unit;
        if (unit == 0) {
            if (out) *in = nullptr;
            return written;
        }
        ++written;
        if (used != size_t(-3)) from += used;
    }
    *in = from;
    return written;
}

size_t wcrtomb(char* out, wchar_t unit, mbstate_t* state) {
    static mbstate_t own = 0;
    if (!state) state = &own;
    char spare[4];
    if (!out) {
        out = spare;
        unit = 0;
    }
    uint32_t code = uint16_t(unit);
    if (code >= 0xD800 && code < 0xDC00) {
        *state = mbstate_t(code);
        return 0;
    }
    if (code >= 0xDC00 && code < 0xE000) {
        if (*state < 0xD800 || *state >= 0xDC00) {
            errno = EILSEQ;
            return size_t(-1);
        }
        code = 0x10000 + ((uint32_t(*state) - 0xD800) << 10) + (code - 0xDC00);
    }
    *state = 0;
    if (code < 0x80) {
        out[0] = char(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = char(0xC0 | (code >> 6));
        out[1] = char(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        out[0] = char(0xE0 | (code >> 12));
        out[1] = char(0x80 | ((code >> 6) & 0x3F));
        out[2] = char(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (code >> 18));
    out[1] = char(0x80 | ((code >> 12) & 0x3F));
    out[2] = char(0x80 | ((code >> 6) & 0x3F));
    out[3] = char(0x80 | (code & 0x3F));
    return 4;
}

size_t wcsrtombs(char* out, const wchar_t** in, size_t count, mbstate_t* state) {
    static mbstate_t own = 0;
    if (!state) state = &own;
    size_t written = 0;
    const wchar_t* from = *in;
    char bytes[4];
    for (;; ++from) {
        const size_t length = wcrtomb(bytes, *from, state);
        if (length == size_t(-1)) {
            if (out) *in = from;
            return length;
        }
        if (out && written + length > count) break;
        if (out) std::memcpy(out + written, bytes, length);
        if (*from == 0) {
            if (out) *in = nullptr;
            return written;
        }
        written += length;
    }
    *in = from;
    return written;
}

}  // extern "C"

FileKind fileKindOf(const char* path, int& error) {
    error = 0;
    const HANDLE handle = openToExamine(wide(path));
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        if (errno == ENOENT) return FileKind::missing;
        error = errno;
        return FileKind::unreachable;
    }
    const FileKind kind = kindOfHandle(handle);
    CloseHandle(handle);
    return kind;
}

std::FILE* openRegularFile(const char* path, const char* mode) {
    if (!path || !mode || !std::strchr("rwa", mode[0])) {
        errno = EINVAL;
        return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    DWORD access = 0, disposition = 0;
    int flags = 0;
    switch (mode[0]) {
    case 'r':
        access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
        disposition = OPEN_EXISTING;
        flags = update ? _O_RDWR : _O_RDONLY;
        break;
    case 'w':
        access = GENERIC_WRITE | (update ? GENERIC_READ : 0);
        disposition = CREATE_ALWAYS;
        flags = update ? _O_RDWR : _O_WRONLY;
        break;
    default:
        access = GENERIC_WRITE | (update ? GENERIC_READ : 0);
        disposition = OPEN_ALWAYS;
        flags = (update ? _O_RDWR : _O_WRONLY) | _O_APPEND;
        break;
    }
    // Folders open too (backup semantics) so that they are refused as
    // POSIX systems refuse them, by what they are, not by a failed open.
    const HANDLE handle = CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return nullptr;
    }
    if (kindOfHandle(handle) != FileKind::regular) {
        CloseHandle(handle);
        errno = EINVAL;
        return nullptr;
    }
    return streamOf(handle, flags, mode);
}

namespace platform {

void keepConsoleUntilKey() { keepsUntilKey = true; }

std::string joinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '\\';
    path += name;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

namespace {

// CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9 (with the superscript
// digits one to three), whatever the case, alone or before any extension,
// spaces before the extension dropped as Windows drops them.
bool isDeviceName(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    if (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0) return false;
    const std::string digit = base.substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" || digit == "\xC2\xB2" ||
           digit == "\xC2\xB3";
}

}  // namespace

std::string refusedName(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find_first_of("/\\", start), path.size());
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == "." || name == ".." || name == "?") continue;
        if (isDeviceName(name))
            return name + " is a name Windows keeps for a device (CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9, "
                          "in any case and with any extension): choose another name";
        if (name.back() == '.' || name.back() == ' ')
            return "\"" + name + "\" ends in a dot or a space, which Windows drops from a name: choose another name";
    }
    return {};
}

int createNewFile(const char* path, bool replace) {
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      replace ? CREATE_ALWAYS : CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return -1;
    }
    const int fd = _open_osfhandle(intptr_t(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        // _write takes an unsigned count: large buffers go in pieces.
        const unsigned piece = unsigned(std::min<size_t>(size, size_t(1) << 30));
        const int wrote = _write(fd, data, piece);
        if (wrote < 0) return false;
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        data += wrote;
        size -= size_t(wrote);
    }
    return true;
}

bool closeFile(int fd) { return _close(fd) == 0; }

bool syncFile(int fd) {
    if (FlushFileBuffers(HANDLE(_get_osfhandle(fd)))) return true;
    setErrnoFromLastError();
    return false;
}

// Each rename was written through (replaceFile); a folder has nothing more to sync.
bool syncFolder(const char*) { return true; }

bool replaceFile(const char* from, const char* to) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    setErrnoFromLastError();
    return false;
}

bool makeUniqueFolder(std::string& pattern) {
    const size_t stem = pattern.size() >= 6 ? pattern.size() - 6 : std::string::npos;
    if (stem == std::string::npos || pattern.compare(stem, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return false;
    }
    static std::atomic<unsigned> counter{0};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned long long seed = (unsigned long long)GetCurrentProcessId() * 2654435761u ^ GetTickCount64() * 40503u ^
                                  (unsigned long long)(counter++) * 97u;
        for (size_t i = 0; i < 6; ++i) {
            pattern[stem + i] = kLetters[seed % 36];
            seed /= 36;
        }
        if (CreateDirectoryW(wide(pattern.c_str()).c_str(), nullptr)) return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    setErrnoFromLastError();
    return false;
}

bool isPlainFile(const char* path) {
    const HANDLE handle = openToExamine(wide(path));
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return false;
    }
    const bool plain = kindOfHandle(handle) == FileKind::regular;
    CloseHandle(handle);
    return plain;
}

bool isRegularFile(const char* path) {
    // Without FILE_FLAG_OPEN_REPARSE_POINT the handle is the link's target.
    const HANDLE handle = CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        setErrnoFromLastError();
        return false;
    }
    const bool regular = kindOfHandle(handle) == FileKind::regular;
    CloseHandle(handle);
    return regular;
}

bool isTerminal(int fd) { return consoleText.reachesConsole(fd); }

bool isFolder(const char* path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        setErrnoFromLastError();
        return false;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    errno = ENOTDIR;
    return false;
}

bool sameFile(const char* a, const char* b) {
    FileIdentity first, second;
    return identityOfPath(a, first) && identityOfPath(b, second) && first == second;
}

int64_t fileLength(std::FILE* stream) {
    const int fd = _fileno(stream);
    if (fd < 0) return -1;
    return int64_t(_filelengthi64(fd));
}

bool removeFile(const char* path) {
    if (DeleteFileW(wide(path).c_str())) return true;
    setErrnoFromLastError();
    return false;
}

bool removeEmptyFolder(const char* path) {
    if (RemoveDirectoryW(wide(path).c_str())) return true;
    setErrnoFromLastError();
    return false;
}

bool enterFolder(const char* path) {
    if (SetCurrentDirectoryW(wide(path).c_str())) return true;
    setErrnoFromLastError();
    return false;
}

long processId() { return long(GetCurrentProcessId()); }

void keepFreedMemory() {}

bool processRuns(long id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(id));
    // A process that exists but is not ours to open runs all the same.
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

LockTry tryLockFolder(const char* path, FolderLock& lock) {
    // No lock on a folder itself here: a mutex named for the folder's
    // identity, which the system releases when its holder ends, however.
    FileIdentity identity;
    if (!identityOfPath(path, identity)) return LockTry::unsupported;
    wchar_t suffix[64];
    std::swprintf(suffix, 64, L"headview-folder-%08lx-%08lx%08lx", (unsigned long)identity.volume,
                  (unsigned long)identity.high, (unsigned long)identity.low);
    // Seen by every session where the system allows it, by this one otherwise.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (std::wstring(L"Global\\") + suffix).c_str());
    if (!mutex) mutex = CreateMutexW(nullptr, FALSE, (std::wstring(L"Local\\") + suffix).c_str());
    if (!mutex) return LockTry::unsupported;
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return waited == WAIT_TIMEOUT ? LockTry::busy : LockTry::unsupported;
    }
    // The writer waited for may have removed the folder it made: the lock
    // must be on the folder that the name finds now.
    FileIdentity now;
    if (!identityOfPath(path, now) || !(now == identity)) {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        return LockTry::replaced;
    }
    lock.handle = intptr_t(mutex);
    return LockTry::locked;
}

void unlockFolder(FolderLock& lock) {
    if (lock.handle == -1) return;
    ReleaseMutex(HANDLE(lock.handle));
    CloseHandle(HANDLE(lock.handle));
    lock.handle = -1;
}

void cleanUpOnEnding(void (*cleanup)()) {
    endingCleanup = cleanup;
    installEndingHandler();
}

EndingHeld::EndingHeld() { ++endingHeld; }
EndingHeld::~EndingHeld() { --endingHeld; }

void removeFileNow(const char* path) { DeleteFileW(wide(path).c_str()); }

void removeFolderWithFilesNow(const char* path) {
    const std::wstring folder = wide(path);
    WIN32_FIND_DATAW entry;
    const HANDLE found = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (found != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + L"\\" + entry.cFileName).c_str());
        } while (FindNextFileW(found, &entry));
        FindClose(found);
    }
    RemoveDirectoryW(folder.c_str());
}

void removeEmptyFolderNow(const char* path) { RemoveDirectoryW(wide(path).c_str()); }

void endChildNow(long child) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(child));
    if (!process) return;
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 2000);
    }
    CloseHandle(process);
}

std::FILE* openByteSource(ByteSource& source) {
    // No stream over memory here: the bytes go to a temporary file that
    // goes away with its handle, read as the file it is.
    std::FILE* file = openScratchStream();
    if (!file) return nullptr;
    const HANDLE handle = HANDLE(_get_osfhandle(_fileno(file)));
    const uint8_t* data = source.bytes.data();
    size_t left = source.bytes.size();
    while (left > 0) {
        DWORD wrote = 0;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left);
        if (!WriteFile(handle, data, chunk, &wrote, nullptr) || wrote == 0) {
            std::fclose(file);
            return nullptr;
        }
        data += wrote;
        left -= wrote;
    }
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    return file;
}

ChildEnd runInChildProcess(const std::function<bool(std::FILE*)>& task,
                           const std::function<void(std::FILE*)>& receive, const ChildOptions& options) {
    ChildEnd end;
    if (!options.restartsProgram) {
        // No copy of this process to run it in: here, through a scratch file.
        std::FILE* stream = openScratchStream();
        if (!stream) {
            end.fault = "no scratch file for the child's work";
            return end;
        }
        end.started = true;
        const bool ok = task(stream);
        if (std::fflush(stream) == 0 && std::fseek(stream, 0, SEEK_SET) == 0) receive(stream);
        std::fclose(stream);
        end.status = ok ? 0 : 1;
        return end;
    }
    wchar_t given[32];
    const DWORD givenLength = GetEnvironmentVariableW(kChildPipe, given, 32);
    if (givenLength > 0 && givenLength < 32) {
        // This is the child: the program started again by the call below,
        // which has come to the same call. A fault ends it without a dialog.
        SetEnvironmentVariableW(kChildPipe, nullptr);
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
        // Not even a debugger: the fault's code becomes the exit status.
        SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
        if (options.memoryBytes > 0) std::set_new_handler([] { _exit(int(kOutOfMemoryStatus)); });
        const HANDLE pipe = HANDLE(uintptr_t(std::wcstoull(given, nullptr, 10)));
        std::FILE* out = streamOf(pipe, _O_WRONLY, "wb");
        const bool ok = out && task(out);
        const bool sent = ok && std::fclose(out) == 0;
        std::fflush(nullptr);
        _exit(sent ? 0 : 1);
    }

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        setErrnoFromLastError();
        end.fault = std::strerror(errno);
        return end;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // The child's standard output is nowhere (it would say again what this
    // process said before the call); its errors are this process's.
    const HANDLE nowhere = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);
    HANDLE errors = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &errors, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        errors = nowhere;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nowhere;
    startup.hStdOutput = nowhere;
    startup.hStdError = errors;
    wchar_t program[32768];
    const DWORD programLength = GetModuleFileNameW(nullptr, program, 32768);
    std::wstring commandLine = GetCommandLineW();
    const std::wstring pipeValue = std::to_wstring(uintptr_t(writeEnd));
    SetEnvironmentVariableW(kChildPipe, pipeValue.c_str());
    std::fflush(nullptr);
    PROCESS_INFORMATION child{};
    const bool made = programLength > 0 && programLength < 32768 &&
                      CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                     nullptr, &startup, &child);
    if (!made) setErrnoFromLastError();
    SetEnvironmentVariableW(kChildPipe, nullptr);
    CloseHandle(writeEnd);
    if (errors != nowhere) CloseHandle(errors);
    if (nowhere != INVALID_HANDLE_VALUE) CloseHandle(nowhere);
    if (!made) {
        end.fault = std::strerror(errno);
        CloseHandle(readEnd);
        return end;
    }
    // In a job that ends it when this process ends, however that happens,
    // and that refuses it more memory than its limit.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                                  JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        if (options.memoryBytes > 0 && options.memoryBytes < 1e18) {
            limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
            limits.ProcessMemoryLimit = SIZE_T(options.memoryBytes);
        }
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(job, child.hProcess);
    }
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);
    end.started = true;
    if (options.started) options.started(long(child.dwProcessId));
    // Ends the child at its time limit, or once it holds more memory than
    // its limit where the job cannot refuse it that (Wine's jobs do not).
    std::atomic<int> ended{0};  // 1 memory, 2 time
    std::atomic<bool> stop{false};
    std::thread watch;
    if (options.seconds > 0 || options.memoryBytes > 0) {
        watch = std::thread([&] {
            const SteadyTime deadline = deadlineAfter(options.seconds);
            while (!stop.load()) {
                if (WaitForSingleObject(child.hProcess, kWatchMilliseconds) != WAIT_TIMEOUT) return;
                if (!isUnlimited(deadline) && std::chrono::steady_clock::now() >= deadline) {
                    ended = 2;
                } else if (options.memoryBytes > 0 && privateBytes(child.hProcess) > options.memoryBytes) {
                    ended = 1;
                }
                if (ended.load()) {
                    TerminateProcess(child.hProcess, kEndedStatus);
                    return;
                }
            }
        });
    }
    std::FILE* in = streamOf(readEnd, _O_RDONLY, "rb");
    if (in) {
        receive(in);
        std::fclose(in);
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    stop = true;
    if (watch.joinable()) watch.join();
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    if (job) CloseHandle(job);
    end.outOfMemory = ended.load() == 1 || (options.memoryBytes > 0 && code == kOutOfMemoryStatus);
    end.outOfTime = ended.load() == 2;
    if (ended.load()) {
        end.status = 1;
    } else if (code >= 0xC0000000u || code == 3) {
        end.crashed = true;
        const char* name = faultName(code);
        char text[64];
        std::snprintf(text, sizeof text, "exception 0x%08lX", (unsigned long)code);
        end.fault = name ? name : text;
    } else {
        end.status = int(code);
    }
    return end;
}

}  // namespace platform
