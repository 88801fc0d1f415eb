// Opening a path only when it names a regular file, without blocking: a FIFO
// with no writer would hold fopen for ever, and a folder or device is no
// model or texture.
#pragma once

#include <cstdio>

// Like std::fopen, but refuses anything that is not a regular file once
// opened (errno EINVAL for a folder, device, socket or FIFO). The open itself
// never waits for a FIFO's other end.
std::FILE* openRegularFile(const char* path, const char* mode);
