// The side of io/platform.h and of the system calls behind io/regular_file.h
// that every POSIX-like build shares: files and folders as the C library and
// the kernel give them, on a desktop system and in the web page's memory file
// system alike. Processes, signals and the folder lock differ between the two
// (platform_posix.cpp, platform_web.cpp).
#include "io/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

// The cookie's offset type is off64_t with glibc and off_t elsewhere.
template <typename Offset>
int seekBytes(void* cookie, Offset* offset, int origin) {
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

std::string joinPath(const std::string& folder, const std::string& name) { return folder + "/" + name; }

std::string refusedName(const std::string&) { return {}; }

void keepConsoleUntilKey() {}

int createNewFile(const char* path, bool replace) {
    return ::open(path, O_WRONLY | O_CREAT | (replace ? O_TRUNC : O_EXCL) | O_CLOEXEC, 0666);
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        data += wrote;
        size -= size_t(wrote);
    }
    return true;
}

bool syncFile(int fd) { return ::fsync(fd) == 0; }

bool closeFile(int fd) { return ::close(fd) == 0; }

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

bool isPlainFile(const char* path) {
    struct stat status {};
    return ::lstat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool isRegularFile(const char* path) {
    struct stat status {};
    return ::stat(path, &status) == 0 && S_ISREG(status.st_mode);
}

bool isTerminal(int fd) { return isatty(fd) == 1; }

bool isFolder(const char* path) {
    struct stat status {};
    if (::stat(path, &status) != 0) return false;
    if (S_ISDIR(status.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

bool sameFile(const char* a, const char* b) {
    struct stat first {}, second {};
    return ::stat(a, &first) == 0 && ::stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

int64_t fileLength(std::FILE* stream) {
    const int fd = ::fileno(stream);
    if (fd < 0) return -1;
    const off_t saved = ::lseek(fd, 0, SEEK_CUR);
    if (saved < 0) return -1;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) return -1;
    if (end != saved) ::lseek(fd, saved, SEEK_SET);
    return int64_t(end);
}

bool removeFile(const char* path) { return ::unlink(path) == 0; }

bool removeEmptyFolder(const char* path) { return ::rmdir(path) == 0; }

bool enterFolder(const char* path) { return ::chdir(path) == 0; }

long processId() { return long(::getpid()); }

std::FILE* openByteSource(ByteSource& source) {
    // fmemopen would do, but it refuses to seek past the end, which a file on
    // disk allows. No write callback: writing fails, as on a file opened for
    // reading.
    return fopencookie(&source, "rb", cookie_io_functions_t{readBytes, nullptr, seekBytes, nullptr});
}

void removeFileNow(const char* path) { ::unlink(path); }

void removeEmptyFolderNow(const char* path) { ::rmdir(path); }

}  // namespace platform
