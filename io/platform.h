// What differs between Windows and POSIX systems, in one place: the rest of
// the tree calls these and never asks which system it runs on. Paths are
// UTF-8 everywhere. Built from platform_posix.cpp or platform_windows.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A new file, for writing only, in binary mode, not handed to child
// processes; -1 with errno EEXIST when the name is taken.
int createNewFile(const char* path);
// Puts what was written to the descriptor on the disk (fsync).
bool syncFile(int fd);
// Makes the renames in a folder survive a crash, where the system can.
bool syncFolder(const char* path);
// Renames `from` to `to`, replacing a file there, in one step.
bool replaceFile(const char* from, const char* to);
// Makes a new folder from a path ending in "XXXXXX", as mkdtemp does; false
// with errno when none can be made.
bool makeUniqueFolder(std::string& pattern);

// The bytes behind a read-only C stream: it reads them as a file holding
// them, and seeks past the end as such a file allows. Must outlive the stream.
struct ByteSource {
    std::vector<uint8_t> bytes;
    int64_t position = 0;
};
std::FILE* openByteSource(ByteSource& source);

// How a child process ended.
struct ChildEnd {
    bool started = false;  // false: no child could be made
    bool crashed = false;  // ended by a fault of its own, not by returning
    int status = 0;        // its exit status, when it did not crash
    std::string fault;     // what ended it, for a message: "Segmentation fault"
};
// Runs `task` in a child process, which ends when it returns (status 0 for
// true, 1 for false); what it writes to its stream reaches `receive` here,
// which reads to the end. A crash of the child is a ChildEnd, not a crash
// here. One such call per run of a program: on Windows the child is the
// program started again, which runs `task` at its first call.
ChildEnd runInChildProcess(const std::function<bool(std::FILE*)>& task,
                           const std::function<void(std::FILE*)>& receive);

}  // namespace platform
