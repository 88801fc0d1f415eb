// The command line of arg-export.
#pragma once

#include <string>

#include "tools/arg_export/drawn.h"

struct ExportOptions {
    std::string folder;
    std::string output;
    std::string format;  // given with --format, else from the output's extension
    bool listFormats = false;
    bool camera = false;
    bool json = false;
    bool posed = false;
    Pose pose;
};

// -1 when the program goes on with `options`, else the exit status to end
// with (help and version printed, or a usage error reported).
int parseOptions(int argc, char** argv, ExportOptions& options);
