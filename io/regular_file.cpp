#include "io/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

const char* describeFileKind(FileKind kind) {
    switch (kind) {
    case FileKind::regular: return "a regular file";
    case FileKind::missing: return "missing";
    case FileKind::folder: return "a folder";
    case FileKind::fifo: return "a FIFO";
    case FileKind::device: return "a device";
    case FileKind::socket: return "a socket";
    case FileKind::danglingLink: return "a dangling link";
    case FileKind::linkLoop: return "a link loop";
    case FileKind::other: return "not a regular file";
    case FileKind::unreachable: return "unreachable";
    }
    return "not a regular file";
}

std::string whyNotOpened(const char* path, int openError) {
    int kindError = 0;
    const FileKind kind = fileKindOf(path, kindError);
    if (kind == FileKind::regular || kind == FileKind::missing || kind == FileKind::unreachable)
        return std::strerror(openError);
    return std::string("it is ") + describeFileKind(kind);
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
