#include "tools/arg_convert/import_limits.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <new>

#include "tools/common/signal_cleanup.h"

// A sanitizer's shadow memory is terabytes of address space: there the
// child's resident memory is watched instead of its address space limited.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEADVIEW_WATCH_RESIDENT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define HEADVIEW_WATCH_RESIDENT 1
#endif
#endif
#ifndef HEADVIEW_WATCH_RESIDENT
#define HEADVIEW_WATCH_RESIDENT 0
#endif

namespace {

// The child's status when an allocation fails; it otherwise ends with 0 or 1.
constexpr int kOutOfMemoryStatus = 3;
constexpr auto kWatchInterval = std::chrono::milliseconds(20);

double bytesOf(double gb) { return gb * 1024.0 * 1024.0 * 1024.0; }

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

[[noreturn]] void outOfMemory() { ::_exit(kOutOfMemoryStatus); }

long residentBytes(pid_t child) {
    std::ifstream statm("/proc/" + std::to_string(child) + "/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * ::sysconf(_SC_PAGESIZE);
}

}  // namespace

void limitImportChild(pid_t parent, const ImportLimits& limits) {
    // A parent that ends, however it ends, takes the import with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    std::set_new_handler(outOfMemory);
    if (!HEADVIEW_WATCH_RESIDENT) {
        const double bytes = bytesOf(limits.memoryGb);
        rlimit space{};
        space.rlim_cur = space.rlim_max = bytes >= double(RLIM_INFINITY) ? RLIM_INFINITY : rlim_t(bytes);
        ::setrlimit(RLIMIT_AS, &space);
    }
}

ImportWatch::ImportWatch(pid_t child, const ImportLimits& limits) : child_(child), limits_(limits) {
    endOnSignal(child);
    // The watcher starts with the ending signals held, so that their handler
    // runs in the thread that changes what it cleans up.
    const EndingSignalsHeld held;
    thread_ = std::thread([this] { watch(); });
}

ImportWatch::~ImportWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    forgetChildOnSignal(child_);
}

void ImportWatch::watch() {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(limits_.seconds));
    const double memory = bytesOf(limits_.memoryGb);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ended_ = 2;
        } else if (HEADVIEW_WATCH_RESIDENT && double(residentBytes(child_)) > memory) {
            ended_ = 1;
        }
        if (ended_) {
            ::kill(child_, SIGKILL);
            return;
        }
        wake_.wait_for(lock, kWatchInterval);
    }
}

std::string ImportWatch::refusal(int waitStatus) const {
    const bool outOfMemory = ended_ == 1 || (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == kOutOfMemoryStatus);
    if (outOfMemory)
        return "the source needs more than " + number(limits_.memoryGb) + " GB of memory to import (--memory-limit raises it)";
    if (ended_ == 2)
        return "the import took longer than " + number(limits_.seconds) + " s (--time-limit raises it)";
    return {};
}
