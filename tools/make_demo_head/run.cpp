/*
 * Turns the command line into one output folder and has the demo head written there, answering
 * with an exit status. Parsing comes first, then the folder checks, so bad usage ends the run
 * before writeDemoFolder is called.
 */
#include "tools/make_demo_head/run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "model/head_folder.h"
#include "model/model.h"
#include "tools/common/cli.h"
#include "tools/common/exit_status.h"
#include "tools/common/fault.h"
#include "tools/make_demo_head/demo_head.h"

namespace {

constexpr const char* kProgram = "make-demo-head";

std::string introduction() {
    // Starting from a std::string makes each + a concatenation; two bare char pointers cannot be
    // added.
    return std::string("Usage: ") + kProgram +
           " OUTDIR\n"
           "\n"
           "Writes " + kModelFileName + " (version " + std::to_string(kNewestVersion) + ") and its " +
           std::to_string(kDemoMaterials) + " textures " + textureFileNames[0] + " ..\n" +
           textureFileNames[kDemoMaterials - 1] +
           " into OUTDIR, made if missing, all drawn procedurally and the same\n"
           "on every run. Run the viewer inside OUTDIR to see the head.\n"
           "\n";
}

std::string closing() {
    // These numbers are typed by hand, so a change to the statuses returned below must be repeated
    // here.
    return "\n"
           "Exit status:\n"
           "  0  the folder is written\n"
           "  2  bad usage\n"
           "  4  OUTDIR or a file in it cannot be written; files already there\n"
           "     are left as they were\n";
}

}  // namespace

int runMakeDemoHead(int argc, char** argv) {
    ToolCommandLine cli(kProgram, introduction(), closing(), 14);
    // A vector, so that none, one or several folders can be told apart below.
    std::vector<std::string> folders;
    cli.app.add_option("outdir", folders);
    if (std::optional<int> status = cli.parse(argc, argv)) return *status;
    // The emptiness test must come first, since front() needs an element; an argument of "" counts
    // as missing.
    if (folders.empty() || folders.front().empty()) return cli.usageError("needs an output folder");
    if (folders.size() > 1) return cli.usageError("takes one folder, not two");
    const std::string& folder = folders.front();

    std::string error;
    if (!writeDemoFolder(folder, cli.report(), error)) return cli.report().fail(Fault::cannotWrite, error);
    return kExitOk;
}
