// arg-info: tells what the viewer makes of a model folder or a model file,
// and why a folder does not show completely.
#include <cstdio>
#include <string>

#include "tools/arg_info/examine.h"
#include "tools/common/exit_status.h"

namespace {

constexpr const char* kProgram = "arg-info";


void printHelp() {
    std::printf(
        "Usage: %s FOLDER-or-FILE [--json]\n"
        "\n"
        "Reads a model file with the viewer's own reader and reports what the\n"
        "viewer makes of it: the load result and, when the reader gives up or the\n"
        "file ends early, where (section, table, record, file offset); version and\n"
        "name; the count of every table; the node tree's depth; the mesh's bounding\n"
        "box; the faces of each material index with their texture slot and file;\n"
        "faces that name vertices outside the vertex table.\n"
        "\n"
        "Given a FOLDER, it reads FOLDER/head7.arg and also checks the folder's\n"
        "eight texture files (3ds_tez1.tga ... 3ds_tez7.tga, 3ds_tez0.tga): present\n"
        "or not, their TGA header, and whether the viewer's loader accepts them,\n"
        "with the reason when not. Given a FILE, it reports on that model alone.\n"
        "\n"
        "Options:\n"
        "  --json      the same report as one JSON object on standard output\n"
        "  --help      this text\n"
        "  --version   the program's version\n"
        "\n"
        "Exit status:\n"
        "  0  the folder displays completely (for a FILE: the model loads and every\n"
        "     face can be drawn)\n"
        "  1  it does not: the report's problems say why\n"
        "  2  bad usage\n"
        "  3  the input, or the folder's head7.arg, cannot be read\n",
        kProgram);
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input;
    bool json = false;
    bool haveInput = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return kExitOk;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", kProgram, HEADVIEW_VERSION);
            return kExitOk;
        }
        if (arg == "--json") {
            json = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option '" + arg + "'");
        } else if (haveInput) {
            return usageError("takes one folder or file, not two");
        } else {
            input = arg;
            haveInput = true;
        }
    }
    if (!haveInput) return usageError("needs a model folder or a model file");

    const ModelReport report = inspect(input);
    if (json)
        std::printf("%s\n", reportJson(report).dump(2).c_str());
    else
        printReport(report, stdout);

    if (!report.opened) {
        std::fprintf(stderr, "%s: %s: cannot open: %s\n", kProgram, report.modelPath.c_str(),
                     report.openError.c_str());
        return kExitUnreadable;
    }
    for (const Problem& problem : report.problems)
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, problem.file.c_str(), problem.text.c_str());
    return report.problems.empty() ? kExitOk : kExitBadData;
}
