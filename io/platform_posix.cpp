// The POSIX side of io/platform.h and of the system calls behind
// io/regular_file.h.
#include "io/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>

#include "io/regular_file.h"

namespace {

// The open(2) flags of an fopen mode, or -1 for a mode fopen would refuse.
int openFlags(const char* mode) {
    const bool update = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': return update ? O_RDWR : O_RDONLY;
    case 'w': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
    }
}

ssize_t readBytes(void* cookie, char* buffer, size_t count) {
    auto* source = static_cast<platform::ByteSource*>(cookie);
    const int64_t size = int64_t(source->bytes.size());
    if (source->position >= size) return 0;
    const size_t left = size_t(size - source->position);
    const size_t n = count < left ? count : left;
    std::memcpy(buffer, source->bytes.data() + source->position, n);
    source->position += int64_t(n);
    return ssize_t(n);
}

int seekBytes(void* cookie, off64_t* offset, int origin) {
    auto* source = static_cast<platform::ByteSource*>(cookie);
    int64_t base = 0;
    if (origin == SEEK_CUR) {
        base = source->position;
    } else if (origin == SEEK_END) {
        base = int64_t(source->bytes.size());
    } else if (origin != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    const int64_t target = base + *offset;
    if (target < 0) {
        errno = EINVAL;
        return -1;
    }
    source->position = target;
    *offset = target;
    return 0;
}

}  // namespace

FileKind fileKindOf(const char* path, int& error) {
    error = 0;
    struct stat status {};
    if (::stat(path, &status) != 0) {
        if (errno == ELOOP) return FileKind::linkLoop;
        if (errno == ENOENT) {
            struct stat link {};
            const bool isLink = ::lstat(path, &link) == 0 && S_ISLNK(link.st_mode);
            return isLink ? FileKind::danglingLink : FileKind::missing;
        }
        error = errno;
        return FileKind::unreachable;
    }
    if (S_ISREG(status.st_mode)) return FileKind::regular;
    if (S_ISDIR(status.st_mode)) return FileKind::folder;
    if (S_ISFIFO(status.st_mode)) return FileKind::fifo;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return FileKind::device;
    if (S_ISSOCK(status.st_mode)) return FileKind::socket;
    return FileKind::other;
}

std::FILE* openRegularFile(const char* path, const char* mode) {
    const int flags = mode ? openFlags(mode) : -1;
    if (!path || flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    // Reads of a regular file never block; clear the flag all the same so the
    // stream behaves as fopen's would.
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags >= 0) ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) ::close(fd);
    return file;
}

namespace platform {

int createNewFile(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

bool syncFile(int fd) { return ::fsync(fd) == 0; }

bool syncFolder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
    const int syncErrno = errno;
    ::close(fd);
    errno = syncErrno;
    return synced;
}

bool replaceFile(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool makeUniqueFolder(std::string& pattern) { return ::mkdtemp(pattern.data()) != nullptr; }

std::FILE* openByteSource(ByteSource& source) {
    // fmemopen would do, but it refuses to seek past the end, which a file on
    // disk allows. No write callback: writing fails, as on a file opened for
    // reading.
    return fopencookie(&source, "rb", cookie_io_functions_t{readBytes, nullptr, seekBytes, nullptr});
}

ChildEnd runInChildProcess(const std::function<bool(std::FILE*)>& task,
                           const std::function<void(std::FILE*)>& receive) {
    ChildEnd end;
    int ends[2];
    if (::pipe(ends) != 0) return end;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return end;
    }
    if (child == 0) {
        // A crash here ends this process alone, whatever handlers the parent
        // has (a sanitizer's, a fuzzer's).
        for (int fault : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(fault, SIG_DFL);
        ::close(ends[0]);
        std::FILE* out = ::fdopen(ends[1], "wb");
        const bool ok = out && task(out);
        const bool sent = ok && std::fclose(out) == 0;
        std::fflush(stderr);
        ::_exit(sent ? 0 : 1);
    }
    end.started = true;
    ::close(ends[1]);
    std::FILE* in = ::fdopen(ends[0], "rb");
    if (in) {
        receive(in);
        std::fclose(in);
    } else {
        ::close(ends[0]);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        end.crashed = true;
        end.fault = strsignal(WTERMSIG(status));
    } else {
        end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    return end;
}

}  // namespace platform
