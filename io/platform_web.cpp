// The web side of io/platform.h beside platform_posix_files.cpp,
// for the page built to WebAssembly: the files are the
// ones the page hands over, in memory; there are no other processes, no
// signals from outside and no other writer of a folder.
#include "io/platform.h"

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace platform {

// The page is the only process there is.
bool processRuns(long id) { return id == processId(); }

void keepFreedMemory() {}

LockTry tryLockFolder(const char*, FolderLock&) { return LockTry::unsupported; }

void unlockFolder(FolderLock& lock) { lock.handle = -1; }

// Nothing ends the page from outside but closing it, which takes its
// files with it.
void cleanUpOnEnding(void (*)()) {}

// Nothing to hold back, and nothing saved.
EndingHeld::EndingHeld() { saved_[0] = 0; }

EndingHeld::~EndingHeld() {}

void removeFolderWithFilesNow(const char* path) {
    if (DIR* folder = ::opendir(path)) {
        while (const dirent* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            const std::string name = std::string(path) + "/" + entry->d_name;
            ::unlink(name.c_str());
        }
        ::closedir(folder);
    }
    ::rmdir(path);
}

void endChildNow(long) {}

ChildEnd runInChildProcess(const std::function<bool(std::FILE*)>&, const std::function<void(std::FILE*)>&,
                           const ChildOptions&) {
    ChildEnd end;
    end.fault = "a web page cannot start a child process";
    return end;
}

}  // namespace platform
