// The Windows side of io/platform.h and of the system calls behind
// io/regular_file.h. Paths arrive as UTF-8 and go to the wide-character
// calls; the programs' manifest makes UTF-8 their code page as well, for
// the C library's own calls.
#include "io/platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "io/regular_file.h"

namespace {

// Every file in binary mode, as on POSIX systems: a text-mode write turns
// each byte 10 into 13 10. Standard output and error stay text.
const bool binaryFiles = (_fmode = _O_BINARY, true);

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

// The child's end of the import pipe, handed down in the environment.
constexpr wchar_t kChildPipe[] = L"HEADVIEW_CHILD_PIPE";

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

}  // namespace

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

int createNewFile(const char* path) {
    const HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

std::FILE* openByteSource(ByteSource& source) {
    // No stream over memory here: the bytes go to a temporary file that
    // goes away with its handle, read as the file it is.
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"hvm", 0, name)) return nullptr;
    const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return nullptr;
    }
    const uint8_t* data = source.bytes.data();
    size_t left = source.bytes.size();
    while (left > 0) {
        DWORD wrote = 0;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : DWORD(left);
        if (!WriteFile(handle, data, chunk, &wrote, nullptr) || wrote == 0) {
            CloseHandle(handle);
            return nullptr;
        }
        data += wrote;
        left -= wrote;
    }
    SetFilePointer(handle, 0, nullptr, FILE_BEGIN);
    return streamOf(handle, _O_RDONLY, "rb");
}

ChildEnd runInChildProcess(const std::function<bool(std::FILE*)>& task,
                           const std::function<void(std::FILE*)>& receive) {
    ChildEnd end;
    wchar_t given[32];
    const DWORD givenLength = GetEnvironmentVariableW(kChildPipe, given, 32);
    if (givenLength > 0 && givenLength < 32) {
        // This is the child: the program started again by the call below,
        // which has come to the same call. A fault ends it without a dialog.
        SetEnvironmentVariableW(kChildPipe, nullptr);
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
        const HANDLE pipe = HANDLE(uintptr_t(std::wcstoull(given, nullptr, 10)));
        std::FILE* out = streamOf(pipe, _O_WRONLY, "wb");
        const bool ok = out && task(out);
        const bool sent = ok && std::fclose(out) == 0;
        std::fflush(stderr);
        _exit(sent ? 0 : 1);
    }

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return end;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // The child's standard output is nowhere (it would say again what this
    // process said before the import); its errors are this process's.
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
    SetEnvironmentVariableW(kChildPipe, nullptr);
    CloseHandle(writeEnd);
    if (errors != nowhere) CloseHandle(errors);
    if (nowhere != INVALID_HANDLE_VALUE) CloseHandle(nowhere);
    if (!made) {
        CloseHandle(readEnd);
        return end;
    }
    // In a job that ends it when this process ends, however that happens.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
                                                  JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        AssignProcessToJobObject(job, child.hProcess);
    }
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);
    end.started = true;
    std::FILE* in = streamOf(readEnd, _O_RDONLY, "rb");
    if (in) {
        receive(in);
        std::fclose(in);
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    if (job) CloseHandle(job);
    if (code >= 0xC0000000u || code == 3) {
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
