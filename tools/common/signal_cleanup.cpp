/*
 * Keeps two fixed tables, of scratch paths and of child ids, which the program fills and empties
 * as it runs and cleanUp reads when an ending signal comes. The kind alone tells whether a path
 * slot is in use, so a freed slot keeps its old path. What finds no free slot is not entered.
 */
#include "tools/common/signal_cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

namespace {

// A fixed table, so that the clean-up touches no allocator.
enum ScratchKind : int { kFree = 0, kFile = 1, kFolderWithFiles = 2, kEmptyFolder = 3 };
struct Scratch {
    char path[kLongestScratchPath];
    volatile sig_atomic_t kind;
};
constexpr int kScratches = 64;
Scratch scratches[kScratches];

constexpr int kChildren = 8;
std::atomic<long> children[kChildren];

void cleanUp() {
    // Children first, so that none writes into a folder being removed.
    for (std::atomic<long>& child : children)
        if (const long id = child.load(); id > 0) platform::endChildNow(id);
    // From the highest slot down, so that a file in a later slot than its folder goes first: an
    // empty-folder removal needs the folder empty by then.
    for (int i = kScratches - 1; i >= 0; --i) {
        const int kind = scratches[i].kind;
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
    // The terminating zero needs a place too: the longest path entered has 4095 characters.
    if (path.size() >= sizeof scratches[0].path) return;
    const ScratchKind kind = what == OnSignal::removeFile          ? kFile
                             : what == OnSignal::removeEmptyFolder ? kEmptyFolder
                                                                   : kFolderWithFiles;
    for (Scratch& scratch : scratches) {
        if (scratch.kind != kFree) continue;
        std::memcpy(scratch.path, path.c_str(), path.size() + 1);
        // The path is whole before the clean-up may read it.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        scratch.kind = kind;
        return;
    }
}

void forgetOnSignal(const std::string& path) {
    for (Scratch& scratch : scratches)
        if (scratch.kind != kFree && path == scratch.path) {
            // Frees the first match only; a path entered twice needs two calls.
            scratch.kind = kFree;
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
