#include "tools/common/scratch_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);

// What the handler needs, set before it is installed.
char gPath[PATH_MAX];
volatile sig_atomic_t gWorker = 0;
struct sigaction gPrevious[kSignalCount];
bool gInstalled[kSignalCount];

// Removes the folder's files and the folder with calls that are safe in a
// signal handler: the entries are read with getdents64, not readdir.
void removeFlatFolder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        alignas(8) char entries[4096];
        for (;;) {
            const long got = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                // struct linux_dirent64: inode, offset, record length, type, name.
                unsigned short length = 0;
                std::memcpy(&length, entries + at + 16, sizeof length);
                const char* name = entries + at + 19;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(fd, name, 0);
                at += length;
            }
        }
        ::close(fd);
    }
    ::rmdir(path);
}

void onSignal(int signal) {
    const int saved = errno;
    // Only a child of ours that still runs: once reaped, its id may be another's.
    if (gWorker > 0 && ::waitpid(pid_t(gWorker), nullptr, WNOHANG) == 0) {
        ::kill(pid_t(gWorker), SIGKILL);
        ::waitpid(pid_t(gWorker), nullptr, 0);
    }
    if (gPath[0] != '\0') removeFlatFolder(gPath);
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal && gInstalled[i]) ::sigaction(signal, &gPrevious[i], nullptr);
    errno = saved;
    // Delivered once this handler returns, by the action the program had before.
    ::raise(signal);
}

void install() {
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction previous {};
        ::sigaction(kSignals[i], nullptr, &previous);
        // A signal the program ignores (as under nohup) stays ignored.
        gInstalled[i] = previous.sa_handler != SIG_IGN;
        if (!gInstalled[i]) continue;
        gPrevious[i] = previous;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        ::sigaction(kSignals[i], &action, nullptr);
    }
}

void uninstall() {
    for (int i = 0; i < kSignalCount; ++i)
        if (gInstalled[i]) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
}

// Scratch folders of this prefix whose process is gone: a kill left them.
void removeAbandoned(const std::string& parent, const std::string& prefix) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix + "-", 0) != 0) continue;
        char* after = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size() + 1, &after, 10);
        if (pid <= 0 || *after != '-' || pid == long(::getpid())) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::directory) fs::remove_all(it->path(), ignored);
    }
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& parent, const std::string& prefix) {
    const std::string folder = parent.empty() ? "." : parent;
    removeAbandoned(folder, prefix);
    std::string pattern = folder + "/" + prefix + "-" + std::to_string(::getpid()) + "-XXXXXX";
    if (pattern.size() >= sizeof gPath) {
        errno = ENAMETOOLONG;
    } else if (::mkdtemp(pattern.data())) {
        // Blocked while the handler's state changes, so that it never sees half of it.
        sigset_t block, previous;
        sigemptyset(&block);
        for (int signal : kSignals) sigaddset(&block, signal);
        ::sigprocmask(SIG_BLOCK, &block, &previous);
        path_ = pattern;
        std::strcpy(gPath, path_.c_str());
        gWorker = 0;
        install();
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        return;
    }
    error_ = std::strerror(errno);
}

void ScratchFolder::setWorker(pid_t child) { gWorker = child; }

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    sigset_t block, previous;
    sigemptyset(&block);
    for (int signal : kSignals) sigaddset(&block, signal);
    ::sigprocmask(SIG_BLOCK, &block, &previous);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    gPath[0] = '\0';
    gWorker = 0;
    uninstall();
    // A signal that came meanwhile now takes its course, with nothing left behind.
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}
