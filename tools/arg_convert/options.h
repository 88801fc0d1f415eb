// arg-convert's command line: each option declared once with its help and
// checked where it is read, into the request that the run carries out.
#pragma once

#include <optional>
#include <string>

#include "tools/arg_convert/convert.h"
#include "tools/arg_convert/import_limits.h"
#include "tools/common/cli.h"

constexpr const char* kConvertProgram = "arg-convert";

// What the command line asks for, once checked.
struct ConvertRequest {
    ConvertOptions options;
    std::string input, outdir;
    // No OUTDIR given: `outdir` is the folder beside the input named after
    // it (a mesh dropped on the program), which must be new, empty or an
    // earlier head folder.
    bool outdirBesideInput = false;
    ImportLimits limits;
    std::string scaleText;  // --scale as given, for the message that refuses it
};

// Why --scale cannot place this source (its positions times it pass what a
// position holds, or collapse the model to nothing the viewer shows); empty
// when it can or none is given.
std::string scaleRefusal(const ConvertRequest& request, const SourceModel& source);

// The help around the options, and the column their descriptions start at.
std::string helpIntroduction();
std::string helpClosing();
constexpr size_t kHelpColumn = 22;

// Declares the options into `cli`, parses the command line and checks it.
// The exit status when the program is done (help or version shown, or a
// usage error reported), else nothing and `request` filled.
std::optional<int> parseOptions(ToolCommandLine& cli, int argc, char** argv, ConvertRequest& request);
