// What headview-shot is asked to do, from its command line.
#pragma once

#include <string>

#include "model/view_pose.h"
#include "tools/common/exit_status.h"

constexpr const char* kProgram = "headview-shot";

// The picture is written, but the folder does not show completely.
constexpr int kExitIncomplete = kExitBadData;

struct Options {
    std::string folder;
    std::string output;
    double yaw = 0;    // degrees, within the viewer's limits
    double pitch = 0;  // degrees, within the viewer's limits
    int width = kWindowWidth;
    int height = kWindowHeight;
};

// Reads the options, answering --help and --version and reporting bad usage
// itself. Returns -1 when the options are complete, else the exit status.
int parseOptions(int argc, char** argv, Options& options);
