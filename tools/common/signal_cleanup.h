// What SIGINT, SIGTERM or SIGHUP (on Windows Ctrl-C, Ctrl-Break or the
// console closing) cleans up before it ends the program: child processes of
// ours that still run are ended (then waited for), and scratch files and
// folders are removed, the last named first; then the signal takes its
// default course. One clean-up for every tool, installed once, the first
// time anything is named (platform::cleanUpOnEnding); a signal the program
// ignores (as under nohup) stays ignored, and one it handles itself keeps
// its handler. The clean-up reads a fixed table and calls only what a
// signal handler may.
//
//   removeOnSignal(temporary, OnSignal::removeFile);  // before it is made
//   ... write it, rename it into place ...
//   forgetOnSignal(temporary);
#pragma once

#include <cstddef>
#include <string>

#include "io/platform.h"

enum class OnSignal { removeFile, removeEmptyFolder, removeFolderWithFiles };

// The table's room for a path; a longer one is left to the program's own
// clean-up.
constexpr size_t kLongestScratchPath = 4096;

// At most a few dozen at once. A folder with files holds no folders.
void removeOnSignal(const std::string& path, OnSignal what);
void forgetOnSignal(const std::string& path);

// A child process of ours (its id), ended first should an ending signal come.
void endOnSignal(long child);
void forgetChildOnSignal(long child);

// Installs the clean-up, if it is not yet: before the first scratch is made,
// so that none is ever made without it.
void installSignalCleanup();

// The ending signals, held back in this thread while it lives (a commit, a
// change of what the clean-up would remove), delivered when it ends.
using EndingSignalsHeld = platform::EndingHeld;
