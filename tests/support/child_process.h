// Programs started by the tests as a user starts them: fork and exec, with
// a working directory and environment of their own, their standard output
// (and error) going to files read back after they end.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

struct ChildSetup {
    std::string cwd;  // the test's own when empty
    // Variables set in the child's environment, or removed where without a value.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // Standard error to the test's own (for a long-running program whose
    // complaints belong in the test's log) instead of a file.
    bool shareStderr = false;
    // For runToEnd: milliseconds before it gives up on a program that hangs
    // (the program is killed, and ToolRun::hung set); < 0 waits for ever.
    int timeoutMs = -1;
};

class ChildProcess {
public:
    // Starts `program` (a path, or a name looked up in PATH) with `args`.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const ChildSetup& setup = {});
    // Kills it if it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running();
    pid_t pid() const { return pid_; }
    // Waits for the end; its wait status, or -1 on time-out (timeoutMs < 0: no time limit).
    int wait(int timeoutMs = -1);
    // What it has written so far.
    std::string out() const;
    std::string err() const;
    // Its peak resident memory in KiB (the kernel's count), once it has ended.
    long peakResidentKb() const { return peakResidentKb_; }

private:
    // Collects its end, with `options` as wait4 takes them; true when it has ended.
    bool reap(int options);

    TempDir capture_;
    pid_t pid_ = -1;
    int status_ = -1;
    long peakResidentKb_ = 0;
};

struct ToolRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
    long peakResidentKb = 0;
    bool hung = false;  // still running at ChildSetup::timeoutMs
};

// Runs `program` with `args` to its end.
ToolRun runToEnd(const std::string& program, const std::vector<std::string>& args, const ChildSetup& setup);
// The same in `cwd` (the test's own when empty); with `withoutDisplay` the
// program finds no DISPLAY in its environment.
ToolRun runTool(const std::string& program, const std::vector<std::string>& args, const std::string& cwd = "",
                bool withoutDisplay = false);
// Runs a shell command; its standard output, trailing newlines removed.
std::string runCommand(const std::string& command);
// The text without its trailing newlines.
std::string withoutTrailingNewlines(std::string text);
