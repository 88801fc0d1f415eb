// The command line of arg-export.
#pragma once

#include "tools/arg_export/exporter.h"

struct ExportOptions {
    ExportRequest request;  // what to export, and where
    bool listFormats = false;
    bool json = false;
};

// -1 when the program goes on with `options`, else the exit status to end
// with (help and version printed, or a usage error reported).
int parseOptions(int argc, char** argv, ExportOptions& options);
