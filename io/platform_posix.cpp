// The POSIX side of io/platform.h that a desktop system alone has:
// processes, signals and the folder lock (files: platform_posix_files.cpp).
#include "io/platform.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <thread>

#include "io/deadline.h"
#include "io/regular_file.h"

namespace {

// ---- What an ending signal does first ----
// Fixed tables, so that the handler touches no allocator and calls only what
// a signal handler may.

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<void (*)()> endingCleanup{nullptr};

void onEndingSignal(int signal) {
    const int saved = errno;
    if (void (*cleanup)() = endingCleanup.load()) cleanup();
    ::signal(signal, SIG_DFL);
    errno = saved;
    // Delivered once this handler returns, with its default action.
    ::raise(signal);
}

void installEndingHandler() {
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

// ---- Child processes ----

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

// The child's status when an allocation fails; it otherwise ends with 0 or 1.
constexpr int kOutOfMemoryStatus = 3;
constexpr auto kWatchInterval = std::chrono::milliseconds(20);

[[noreturn]] void outOfMemory() { ::_exit(kOutOfMemoryStatus); }

long residentBytes(pid_t child) {
    std::ifstream statm("/proc/" + std::to_string(child) + "/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The child's side, first thing after the fork.
[[noreturn]] void runChild(const std::function<bool(std::FILE*)>& task, int out, pid_t parent,
                           const platform::ChildOptions& options) {
    // A crash or an ending signal ends this process alone, whatever handlers
    // the parent has (a sanitizer's, a fuzzer's, a clean-up's).
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
    // A parent that ends, however it ends, takes the child with it; it may
    // have gone before the line below took effect.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    if (options.memoryBytes > 0) {
        std::set_new_handler(outOfMemory);
        if (!HEADVIEW_WATCH_RESIDENT) {
            rlimit space{};
            space.rlim_cur = space.rlim_max =
                options.memoryBytes >= double(RLIM_INFINITY) ? RLIM_INFINITY : rlim_t(options.memoryBytes);
            ::setrlimit(RLIMIT_AS, &space);
        }
    }
    std::FILE* stream = ::fdopen(out, "wb");
    const bool ok = stream && task(stream);
    const bool sent = ok && std::fclose(stream) == 0;
    std::fflush(nullptr);
    ::_exit(sent ? 0 : 1);
}

// Ends the child once it takes too long or, where its address space cannot
// be limited, holds too much memory; from the fork until it is waited for.
class ChildWatch {
public:
    ChildWatch(pid_t child, const platform::ChildOptions& options) : child_(child), options_(options) {
        const bool watchMemory = HEADVIEW_WATCH_RESIDENT && options.memoryBytes > 0;
        if (!(options.seconds > 0 || watchMemory)) return;
        // The watcher starts with the ending signals held, so that their
        // handler runs in the thread that changes what it cleans up.
        const platform::EndingHeld held;
        thread_ = std::thread([this] { watch(); });
    }
    ~ChildWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    ChildWatch(const ChildWatch&) = delete;
    ChildWatch& operator=(const ChildWatch&) = delete;

    // Which limit ended the child: 1 memory, 2 time, or 0.
    int ended() const { return ended_; }

private:
    void watch() {
        const SteadyTime deadline = deadlineAfter(options_.seconds);
        const bool timed = !isUnlimited(deadline);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (timed && std::chrono::steady_clock::now() >= deadline) {
                ended_ = 2;
            } else if (HEADVIEW_WATCH_RESIDENT && options_.memoryBytes > 0 &&
                       double(residentBytes(child_)) > options_.memoryBytes) {
                ended_ = 1;
            }
            if (ended_) {
                ::kill(child_, SIGKILL);
                return;
            }
            wake_.wait_for(lock, kWatchInterval);
        }
    }

    pid_t child_;
    platform::ChildOptions options_;
    std::atomic<int> ended_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

namespace platform {

bool processRuns(long id) { return ::kill(pid_t(id), 0) == 0 || errno != ESRCH; }

LockTry tryLockFolder(const char* path, FolderLock& lock) {
    // Without a folder to open, or a lock the file system keeps, the files
    // are written unlocked and their own writes tell what fails.
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LockTry::unsupported;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK || errno == EINTR;
        ::close(fd);
        return busy ? LockTry::busy : LockTry::unsupported;
    }
    // The writer waited for may have removed the folder it made: the lock
    // must be on the folder that the name finds now.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(path, &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
        lock.handle = fd;
        return LockTry::locked;
    }
    ::close(fd);
    return LockTry::replaced;
}

void unlockFolder(FolderLock& lock) {
    if (lock.handle >= 0) ::close(int(lock.handle));
    lock.handle = -1;
}

void cleanUpOnEnding(void (*cleanup)()) {
    endingCleanup = cleanup;
    installEndingHandler();
}

EndingHeld::EndingHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_, "a signal set fits");
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kEndingSignals) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(saved_));
}

EndingHeld::~EndingHeld() { ::pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr); }

void removeFolderWithFilesNow(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        alignas(8) char buffer[8192];
        // Entries removed while the folder is read may hide others: read it
        // again until it is empty, a few times at most. getdents64, not
        // readdir, which may allocate.
        for (int pass = 0; pass < 8; ++pass) {
            ::lseek(fd, 0, SEEK_SET);
            bool removed = false;
            for (;;) {
                const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
                if (got <= 0) break;
                for (long at = 0; at < got;) {
                    // struct linux_dirent64: inode, offset, record length, type, name.
                    unsigned short length = 0;
                    std::memcpy(&length, buffer + at + 16, sizeof length);
                    const char* name = buffer + at + 19;
                    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && ::unlinkat(fd, name, 0) == 0)
                        removed = true;
                    at += length;
                }
            }
            if (!removed) break;
        }
        ::close(fd);
    }
    ::rmdir(path);
}

void endChildNow(long child) {
    // Only a child that still runs: once reaped, its id may be another's.
    if (child <= 0 || ::waitpid(pid_t(child), nullptr, WNOHANG) != 0) return;
    ::kill(pid_t(child), SIGKILL);
    while (::waitpid(pid_t(child), nullptr, 0) < 0 && errno == EINTR) {
    }
}

void keepFreedMemory() {
#if defined(__GLIBC__)
    // Blocks up to 32 MiB (the most it takes) come from the heap, which
    // keeps what is freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT32_MAX);
#endif
}

ChildEnd runInChildProcess(const std::function<bool(std::FILE*)>& task,
                           const std::function<void(std::FILE*)>& receive, const ChildOptions& options) {
    ChildEnd end;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        end.fault = std::strerror(errno);
        return end;
    }
#ifdef F_SETPIPE_SZ
    // A model of millions of faces crosses in fewer turns between the two
    // processes through a larger pipe; the default one does where it is refused.
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
#endif
    // What this process has buffered would be written twice.
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        end.fault = std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return end;
    }
    if (child == 0) {
        ::close(ends[0]);
        runChild(task, ends[1], parent, options);
    }
    end.started = true;
    ::close(ends[1]);
    if (options.started) options.started(long(child));
    int status = 0;
    int ended = 0;
    {
        const ChildWatch watch(child, options);
        std::FILE* in = ::fdopen(ends[0], "rb");
        if (in) {
            receive(in);
            std::fclose(in);
        } else {
            ::close(ends[0]);
        }
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ended = watch.ended();
    }
    end.outOfMemory = ended == 1 || (options.memoryBytes > 0 && WIFEXITED(status) &&
                                     WEXITSTATUS(status) == kOutOfMemoryStatus);
    end.outOfTime = ended == 2;
    if (WIFSIGNALED(status) && !ended) {
        end.crashed = true;
        end.fault = strsignal(WTERMSIG(status));
    } else {
        end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    return end;
}

}  // namespace platform
