// The bounds of the importer's child process: memory and wall-clock time
// (model/budgets.h gives the defaults), a life no longer than its parent's,
// and whether it may read files outside the source's folder. A source that
// passes them is refused in words that say which.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "model/budgets.h"

struct ImportLimits {
    double memoryGb = kImportMemoryGb;
    double seconds = kImportSeconds;
    // No file outside the source's folder is read (--no-outside-files).
    bool insideOnly = false;
};

// In the child, first thing after the fork: it dies with `parent`, and ends
// with a status of its own when it cannot have the memory it asks for.
void limitImportChild(pid_t parent, const ImportLimits& limits);

// In the parent, from the fork until the child has been waited for: ends the
// child once it takes too long (or, where the address space cannot be
// limited, holds too much memory), and on SIGINT, SIGTERM or SIGHUP before
// the parent itself ends by them (signal_cleanup.h).
class ImportWatch {
public:
    ImportWatch(pid_t child, const ImportLimits& limits);
    ~ImportWatch();
    ImportWatch(const ImportWatch&) = delete;
    ImportWatch& operator=(const ImportWatch&) = delete;

    // Why the child ended, given its wait status, when a limit ended it
    // ("the source needs more than 2 GB", "the import took longer than 60 s");
    // empty otherwise.
    std::string refusal(int waitStatus) const;

private:
    void watch();

    pid_t child_;
    ImportLimits limits_;
    std::atomic<int> ended_{0};  // which limit ended the child: 1 memory, 2 time
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
