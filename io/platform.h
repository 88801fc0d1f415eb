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

// ---- Files and folders ----

// A name in a folder as a path to open or to show: FOLDER, the system's
// separator ("/", or "\\" on Windows, which there also stands for every "/"
// of FOLDER and NAME) and NAME. Paths written into files keep "/".
std::string joinPath(const std::string& folder, const std::string& name);
// Why the system would not make a file or folder of one of the path's names
// as written (Windows keeps CON, AUX, NUL.txt and the like for devices, and
// drops a dot or space that ends a name), as a sentence about that name
// ("aux.glb is a name Windows keeps for a device ..."); "" when it would.
std::string refusedName(const std::string& path);

// A new file, for writing only, in binary mode, not handed to child
// processes; -1 with errno EEXIST when the name is taken, unless `replace`,
// which empties a file of that name instead.
int createNewFile(const char* path, bool replace = false);
// Writes all of `size` bytes to the descriptor, going on after a short write
// or a signal; false with errno.
bool writeAll(int fd, const uint8_t* data, size_t size);
// Puts what was written to the descriptor on the disk (fsync).
bool syncFile(int fd);
// Closes the descriptor; false with errno.
bool closeFile(int fd);
// Makes the renames in a folder survive a crash, where the system can.
bool syncFolder(const char* path);
// Renames `from` to `to`, replacing a file there, in one step.
bool replaceFile(const char* from, const char* to);
// Makes a new folder from a path ending in "XXXXXX", as mkdtemp does; false
// with errno when none can be made.
bool makeUniqueFolder(std::string& pattern);
// Whether the path names a regular file itself (a link is not one).
bool isPlainFile(const char* path);
// Whether the path names a regular file, links followed.
bool isRegularFile(const char* path);
// Whether the path names a folder (links followed).
bool isFolder(const char* path);
// Whether two paths name one existing file (links followed).
bool sameFile(const char* a, const char* b);
// The length of the file under a C stream, from its descriptor, leaving the
// stream's position alone; -1 for a stream without one.
int64_t fileLength(std::FILE* stream);
// Whether what is written to the descriptor shows on a terminal or console.
bool isTerminal(int fd);
// Makes the folder the working one (chdir), false with errno.
bool enterFolder(const char* path);
// unlink and rmdir (an empty folder), false with errno.
bool removeFile(const char* path);
bool removeEmptyFolder(const char* path);

// Keeps the program's console open at its end, with "Press a key to close
// this window.", until a key is pressed, where the program is alone on a
// console made for it and its input and output are that console (a tool
// started from Explorer on Windows, whose window would close on its
// message); nothing elsewhere.
void keepConsoleUntilKey();

// Keeps the memory the process frees for what it allocates next, large
// blocks too, rather than giving them back to the system and asking it for
// fresh, zeroed pages each time: a short run through large buffers then
// spends far less time in the system. Nothing where the allocator has no
// such setting.
void keepFreedMemory();

// This process's id, and whether a process of that id still runs.
long processId();
bool processRuns(long id);

// ---- One writer of a folder at a time ----

// A lock that writers of one folder take in turn; what it holds is the
// system's. Released by unlockFolder, or by the process's end.
struct FolderLock {
    intptr_t handle = -1;
};
enum class LockTry {
    locked,       // held, on the folder the path names now
    busy,         // another holds it
    replaced,     // the folder the lock was taken on is no longer the path's
    unsupported,  // no folder to lock, or no lock the file system keeps
};
LockTry tryLockFolder(const char* path, FolderLock& lock);
void unlockFolder(FolderLock& lock);

// ---- Streams over memory ----

// The bytes behind a read-only C stream: it reads them as a file holding
// them, and seeks past the end as such a file allows. Must outlive the stream.
struct ByteSource {
    std::vector<uint8_t> bytes;
    int64_t position = 0;
};
std::FILE* openByteSource(ByteSource& source);

// ---- The program ended from outside ----

// `cleanup` runs when the program is ended from outside (SIGINT, SIGTERM or
// SIGHUP; on Windows Ctrl-C, Ctrl-Break or its console closing); then the
// program ends as it would have. Where the program ignores or handles the
// signal itself, it keeps its own way. One clean-up for the program
// (tools/common/signal_cleanup.h's), which may only call what a signal
// handler may, such as the calls below.
void cleanUpOnEnding(void (*cleanup)());
// The ending held back in this thread while it lives (a commit, a change of
// what the clean-up would remove), and delivered when it ends.
class EndingHeld {
public:
    EndingHeld();
    ~EndingHeld();
    EndingHeld(const EndingHeld&) = delete;
    EndingHeld& operator=(const EndingHeld&) = delete;

private:
    alignas(16) unsigned char saved_[128];
};
// Fit for such a clean-up: removing a file; a folder with the files in it
// (no folders); an empty folder; ending a child process of ours that still
// runs, and waiting for it.
void removeFileNow(const char* path);
void removeFolderWithFilesNow(const char* path);
void removeEmptyFolderNow(const char* path);
void endChildNow(long child);

// ---- Child processes ----

// How a child process ended.
struct ChildEnd {
    bool started = false;      // false: no child could be made; `fault` says why
    bool crashed = false;      // ended by a fault of its own, not by returning
    bool outOfMemory = false;  // it asked for more memory than its limit
    bool outOfTime = false;    // it was ended at its time limit
    int status = 0;            // its exit status, when it did not crash
    std::string fault;         // what ended it, for a message: "Segmentation fault"
};
struct ChildOptions {
    double memoryBytes = 0;  // most memory the child may have; 0 for no limit
    double seconds = 0;      // longest it may run; 0 for no limit
    // Where no child can be a copy of this process (Windows): when true the
    // program is started again, with its own command line, and comes to the
    // same call as the child, so the call must be the program's only one
    // and the same in every run; when false the task runs in this process
    // there, and a crash of it is this process's.
    bool restartsProgram = false;
    // Called here with the child's id as soon as it runs, so that an ending
    // clean-up can end it (the id is not the child's once this call returns).
    std::function<void(long)> started;
};
// Runs `task` in a child process, which ends when it returns (status 0 for
// true, 1 for false); what it writes to its stream reaches `receive` here,
// which reads to the end. A crash of the child is a ChildEnd, not a crash
// here. The child dies with this process and takes the default action of
// every signal a crash or an ending raises, whatever handlers this process
// has (a sanitizer's, a clean-up's).
ChildEnd runInChildProcess(const std::function<bool(std::FILE*)>& task,
                           const std::function<void(std::FILE*)>& receive, const ChildOptions& options = {});

}  // namespace platform
