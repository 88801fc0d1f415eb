// Opening a path only when it names a regular file, without blocking: a FIFO
// with no writer would hold fopen for ever, and a folder or device is no
// model or texture.
#pragma once

#include <cstdio>
#include <string>

// Like std::fopen, but refuses anything that is not a regular file once
// opened (errno EINVAL for a folder, device, socket or FIFO). The open itself
// never waits for a FIFO's other end.
std::FILE* openRegularFile(const char* path, const char* mode);

// What a path names, found without opening it.
enum class FileKind { regular, missing, folder, fifo, device, socket, danglingLink, linkLoop, other, unreachable };

// The kind, following links; `error` gets errno for unreachable (a folder
// on the way that cannot be searched, say), else 0.
FileKind fileKindOf(const char* path, int& error);
// "a folder", "a FIFO", "a device", "a dangling link", "a link loop", ...
// for a message; "missing" and "a regular file" for those.
const char* describeFileKind(FileKind kind);

// Why openRegularFile(path) failed with `openError`, for a message: "it is a
// FIFO", "it is a dangling link", ..., or else the system's reason.
std::string whyNotOpened(const char* path, int openError);
