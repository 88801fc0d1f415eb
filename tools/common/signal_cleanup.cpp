#include "tools/common/signal_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A fixed table, so that the handler touches no allocator.
enum ScratchKind : int { kFree = 0, kFile = 1, kFolderWithFiles = 2, kEmptyFolder = 3 };
struct Scratch {
    char path[PATH_MAX];
    volatile sig_atomic_t kind;
};
constexpr int kScratches = 64;
Scratch scratches[kScratches];

constexpr int kChildren = 8;
volatile sig_atomic_t children[kChildren];

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// Removes the files of a folder with calls that are safe in a signal
// handler: the entries are read with getdents64, not readdir.
void removeFilesIn(const char* folder) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    alignas(8) char buffer[8192];
    // Entries removed while the folder is read may hide others: read it again
    // until it is empty, a few times at most.
    for (int pass = 0; pass < 8; ++pass) {
        ::lseek(fd, 0, SEEK_SET);
        bool removed = false;
        for (;;) {
            const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && ::unlinkat(fd, name, 0) == 0)
                    removed = true;
                at += entry->d_reclen;
            }
        }
        if (!removed) break;
    }
    ::close(fd);
}

void onEndingSignal(int signal) {
    const int saved = errno;
    // Children first, so that none writes into a folder being removed. Only a
    // child that still runs: once reaped, its id may be another's.
    for (int i = 0; i < kChildren; ++i) {
        const pid_t child = pid_t(children[i]);
        if (child <= 0 || ::waitpid(child, nullptr, WNOHANG) != 0) continue;
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (int i = kScratches - 1; i >= 0; --i) {
        const int kind = scratches[i].kind;
        if (kind == kFile) ::unlink(scratches[i].path);
        if (kind == kFolderWithFiles) removeFilesIn(scratches[i].path);
        if (kind == kFolderWithFiles || kind == kEmptyFolder) ::rmdir(scratches[i].path);
    }
    ::signal(signal, SIG_DFL);
    errno = saved;
    // Delivered once this handler returns, with its default action.
    ::raise(signal);
}

}  // namespace

void installSignalCleanup() {
    static const bool installed = [] {
        for (int signal : kEndingSignals) {
            struct sigaction current {};
            // A program that handles or ignores the signal keeps its own way.
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                (current.sa_flags & SA_SIGINFO))
                continue;
            struct sigaction cleanup {};
            cleanup.sa_handler = onEndingSignal;
            sigemptyset(&cleanup.sa_mask);
            for (int other : kEndingSignals) sigaddset(&cleanup.sa_mask, other);
            ::sigaction(signal, &cleanup, nullptr);
        }
        return true;
    }();
    (void)installed;
}

void removeOnSignal(const std::string& path, OnSignal what) {
    installSignalCleanup();
    if (path.size() >= sizeof scratches[0].path) return;
    const ScratchKind kind = what == OnSignal::removeFile          ? kFile
                             : what == OnSignal::removeEmptyFolder ? kEmptyFolder
                                                                   : kFolderWithFiles;
    for (Scratch& scratch : scratches) {
        if (scratch.kind != kFree) continue;
        std::memcpy(scratch.path, path.c_str(), path.size() + 1);
        // The path is whole before the handler may read it.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        scratch.kind = kind;
        return;
    }
}

void forgetOnSignal(const std::string& path) {
    for (Scratch& scratch : scratches)
        if (scratch.kind != kFree && path == scratch.path) {
            scratch.kind = kFree;
            return;
        }
}

void endOnSignal(pid_t child) {
    installSignalCleanup();
    if (child <= 0) return;
    for (volatile sig_atomic_t& slot : children)
        if (slot == 0) {
            slot = sig_atomic_t(child);
            return;
        }
}

void forgetChildOnSignal(pid_t child) {
    if (child <= 0) return;
    for (volatile sig_atomic_t& slot : children)
        if (slot == sig_atomic_t(child)) {
            slot = 0;
            return;
        }
}

EndingSignalsHeld::EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kEndingSignals) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
