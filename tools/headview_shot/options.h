// What headview-shot is asked to do, from its command line.
#pragma once

#include <string>

#include "app/scene.h"

constexpr const char* kProgram = "headview-shot";

// Exit statuses of its own, listed in the help text beside the shared ones.
constexpr int kExitIncomplete = 1;  // picture written, but the folder does not show completely
constexpr int kExitNoDisplay = 5;
constexpr int kExitXTimeout = 6;  // the X server did not answer in time

struct Options {
    std::string folder;
    std::string output;
    float yaw = 0;
    float pitch = 0;
    int width = kWindowWidth;
    int height = kWindowHeight;
};

// Reads the options, answering --help and --version and reporting bad usage
// itself. Returns -1 when the options are complete, else the exit status.
int parseOptions(int argc, char** argv, Options& options);
