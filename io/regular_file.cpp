// What the system calls found, in words; the calls themselves are in
// platform_posix.cpp and platform_windows.cpp.
#include "io/regular_file.h"

#include <cstring>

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
    // Reached only by a value outside the enumerators.
    return "not a regular file";
}

// The kind is looked up afresh by path after the failed open, so a FIFO gives "it is a FIFO"
// whatever openError holds.
std::string whyNotOpened(const char* path, int openError) {
    int kindError = 0;
    const FileKind kind = fileKindOf(path, kindError);
    // These three kinds explain nothing by themselves, so the text comes from openError; kindError
    // only satisfies fileKindOf's signature.
    if (kind == FileKind::regular || kind == FileKind::missing || kind == FileKind::unreachable)
        return std::strerror(openError);
    return std::string("it is ") + describeFileKind(kind);
}
