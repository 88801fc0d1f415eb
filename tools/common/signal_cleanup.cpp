#include "tools/common/signal_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// A fixed table, so that the clean-up touches no allocator. A path is named
// on one thread and read by the clean-up on another (a writer's thread, the
// signal's; on Windows the console's own): its kind, a lock-free atomic, is
// set only once the path is whole.
enum ScratchKind : int { kFree = 0, kFile = 1, kFolderWithFiles = 2, kEmptyFolder = 3, kTaken = 4 };
struct Scratch {
    char path[kLongestScratchPath];
    std::atomic<int> kind;
};
static_assert(std::atomic<int>::is_always_lock_free, "the clean-up reads the table from a signal handler");
constexpr int kScratches = 64;
Scratch scratches[kScratches];

constexpr int kChildren = 8;
std::atomic<long> children[kChildren];

void cleanUp() {
    // Children first, so that none writes into a folder being removed.
    for (std::atomic<long>& child : children)
        if (const long id = child.load(); id > 0) platform::endChildNow(id);
    for (int i = kScratches - 1; i >= 0; --i) {
        const int kind = scratches[i].kind.load(std::memory_order_acquire);
        if (kind == kFile) platform::removeFileNow(scratches[i].path);
        if (kind == kFolderWithFiles) platform::removeFolderWithFilesNow(scratches[i].path);
        if (kind == kEmptyFolder) platform::removeEmptyFolderNow(scratches[i].path);
    }
}

}  // namespace

void installSignalCleanup() {
    // A function's static is initialised once, so later calls do not register cleanUp again.
    static const bool installed = (platform::cleanUpOnEnding(cleanUp), true);
    (void)installed;
}

void removeOnSignal(const std::string& path, OnSignal what) {
    installSignalCleanup();
    if (path.size() >= sizeof scratches[0].path) return;
    const ScratchKind kind = what == OnSignal::removeFile          ? kFile
                             : what == OnSignal::removeEmptyFolder ? kEmptyFolder
                                                                   : kFolderWithFiles;
    for (Scratch& scratch : scratches) {
        // Taken by one thread alone, then named; the path is whole before
        // the clean-up may read it.
        int expected = kFree;
        if (!scratch.kind.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) continue;
        std::memcpy(scratch.path, path.c_str(), path.size() + 1);
        scratch.kind.store(kind, std::memory_order_release);
        return;
    }
}

void forgetOnSignal(const std::string& path) {
    for (Scratch& scratch : scratches)
        if (const int kind = scratch.kind.load(std::memory_order_acquire);
            kind != kFree && kind != kTaken && path == scratch.path) {
            scratch.kind.store(kFree, std::memory_order_release);
            return;
        }
}

void endOnSignal(long child) {
    installSignalCleanup();
    if (child <= 0) return;
    for (std::atomic<long>& slot : children) {
        // Reset for each slot, as a failed exchange overwrites it with the id found there.
        long none = 0;
        if (slot.compare_exchange_strong(none, child)) return;
    }
}

void forgetChildOnSignal(long child) {
    if (child <= 0) return;
    for (std::atomic<long>& slot : children) {
        long was = child;
        if (slot.compare_exchange_strong(was, 0)) return;
    }
}
