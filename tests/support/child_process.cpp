/*
 * Runs a program in a forked child whose output goes to files, and collects its end exactly once.
 * The end is noticed only when running() or wait() asks: both go through reap(), which stores the
 * status and the memory peak. The free functions build on this, from runToEnd() up to runTool()
 * and runCommand().
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildSetup& setup) {
    const std::string outPath = capture_.file("out"), errPath = capture_.file("err");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Opened before the fork, and so before the child's chdir, which therefore cannot affect where
    // the output goes.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With -1 the child skips the second dup2 and keeps the error stream it inherited.
    const int err = setup.shareStderr ? -1 : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out, STDOUT_FILENO);
        if (err >= 0) dup2(err, STDERR_FILENO);
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) _exit(126);
        // Changed in the child only, so the test's own environment stays as it was. A PATH given
        // here also governs execvp's lookup.
        for (const auto& [name, value] : setup.env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        execvp(program.c_str(), argv.data());
        // 127 tells a program that could not be started, as in a shell; 126 above tells a
        // directory that could not be entered.
        _exit(127);
    }
    if (out >= 0) close(out);
    if (err >= 0) close(err);
}

ChildProcess::~ChildProcess() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool ChildProcess::running() {
    // A failed fork leaves pid_ at -1, which wait4 would take as any child. A child already
    // collected must not be waited for again, as its number may be reused.
    if (pid_ <= 0 || status_ != -1) return false;
    // Asking also collects: with WNOHANG, reap() returns at once and stores the status if the
    // child has ended.
    return !reap(WNOHANG);
}

bool ChildProcess::reap(int options) {
    int status = 0;
    struct rusage usage {};
    if (wait4(pid_, &status, options, &usage) != pid_) return false;
    // This is the raw wait status, not the exit code: exit code 3 is stored as 768 on Linux. -1
    // stays free to mean "not collected".
    status_ = status;
    peakResidentKb_ = usage.ru_maxrss;
    return true;
}

int ChildProcess::wait(int timeoutMs) {
    if (timeoutMs < 0) {
        // Options of 0 make wait4 block until the end. After a failed fork this is skipped and -1
        // returned.
        if (running()) reap(0);
        return status_;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (!running()) return status_;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string ChildProcess::out() const {
    const std::vector<uint8_t> bytes = readWholeFile(capture_.file("out"));
    return std::string(bytes.begin(), bytes.end());
}

std::string ChildProcess::err() const {
    const std::vector<uint8_t> bytes = readWholeFile(capture_.file("err"));
    return std::string(bytes.begin(), bytes.end());
}

ToolRun runToEnd(const std::string& program, const std::vector<std::string>& args, const ChildSetup& setup) {
    ChildProcess child(program, args, setup);
    ToolRun run;
    const int status = child.wait(setup.timeoutMs);
    // -1 alone does not prove a hang, as a failed fork gives it too.
    run.hung = status == -1 && child.running();
    // A program ended by a signal keeps status -1.
    if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.peakResidentKb = child.peakResidentKb();
    // Read before `child` goes out of scope, when its destructor kills a program that hangs.
    run.out = child.out();
    run.err = child.err();
    return run;
}

ToolRun runTool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                bool withoutDisplay) {
    ChildSetup setup;
    setup.cwd = cwd;
    if (withoutDisplay) setup.env.push_back({"DISPLAY", std::nullopt});
    return runToEnd(program, args, setup);
}

std::string runCommand(const std::string& command) {
    return withoutTrailingNewlines(runToEnd("/bin/sh", {"-c", command}, {}).out);
}

std::string withoutTrailingNewlines(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}
