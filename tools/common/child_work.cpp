#include "tools/common/child_work.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        data += wrote;
        size -= size_t(wrote);
    }
    return true;
}

// The child's side: the work's text, its length first.
[[noreturn]] void runHere(const std::function<std::string()>& work, int out, pid_t parent) {
    for (int fault : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGINT, SIGTERM, SIGHUP}) std::signal(fault, SIG_DFL);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have gone before the line above took effect.
    if (::getppid() != parent) ::_exit(1);
    const std::string text = work();
    const uint64_t size = text.size();
    const bool sent = writeAll(out, reinterpret_cast<const char*>(&size), sizeof size) &&
                      writeAll(out, text.data(), text.size());
    std::fflush(nullptr);
    ::_exit(sent ? 0 : 1);
}

}  // namespace

ChildOutcome runInChild(const std::function<std::string()>& work, const std::function<void(pid_t)>& started) {
    ChildOutcome outcome;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        outcome.reason = std::strerror(errno);
        return outcome;
    }
    // What this process has buffered would be written twice.
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.reason = std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return outcome;
    }
    if (child == 0) {
        ::close(ends[0]);
        runHere(work, ends[1], parent);
    }
    outcome.started = true;
    ::close(ends[1]);
    if (started) started(child);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        bytes.append(buffer, size_t(got));
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
        outcome.reason = strsignal(outcome.signal);
        return outcome;
    }
    uint64_t size = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && bytes.size() >= sizeof size) {
        std::memcpy(&size, bytes.data(), sizeof size);
        if (bytes.size() - sizeof size == size) {
            outcome.finished = true;
            outcome.text = bytes.substr(sizeof size);
        }
    }
    if (!outcome.finished) outcome.reason = "it ended without handing back its result";
    return outcome;
}
