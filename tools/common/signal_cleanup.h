// What SIGINT, SIGTERM or SIGHUP cleans up before it ends the program: child
// processes of ours that still run are ended (SIGKILL, then waited for), and
// scratch files and folders are removed, the last named first; then the
// signal takes its default course. One handler for every tool, installed
// once, the first time anything is named; a signal the program ignores (as
// under nohup) stays ignored, and one it handles itself keeps its handler.
// The handler reads a fixed table and calls only what a signal handler may.
//
//   removeOnSignal(temporary, OnSignal::removeFile);  // before it is made
//   ... write it, rename it into place ...
//   forgetOnSignal(temporary);
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

enum class OnSignal { removeFile, removeEmptyFolder, removeFolderWithFiles };

// At most a few dozen at once; a path too long for the table is left to the
// program's own clean-up. A folder with files holds no folders.
void removeOnSignal(const std::string& path, OnSignal what);
void forgetOnSignal(const std::string& path);

// A child process of ours, ended first should an ending signal come.
void endOnSignal(pid_t child);
void forgetChildOnSignal(pid_t child);

// Installs the handler, if it is not yet: before the first scratch is made,
// so that none is ever made without it.
void installSignalCleanup();

// The ending signals, held back in this thread while it lives (a commit, a
// change of what the handler would clean up), delivered when it ends.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t before_;
};
