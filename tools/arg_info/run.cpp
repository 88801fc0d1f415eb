/*
 * Takes the command from its arguments to its exit status. runArgInfo parses the line, insists on
 * exactly one input and passes it to examineAndReport, which has the whole report built before any
 * of it is printed. The report goes to standard output as text or JSON, and its problems are then
 * told once more through a FaultReporter, which gives the status. An exception on the way becomes
 * an "unreadable" fault.
 */
#include "tools/arg_info/run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "model/head_folder.h"
#include "tools/arg_info/examine.h"
#include "tools/common/cli.h"
#include "tools/common/exit_status.h"
#include "tools/common/fault.h"

namespace {

constexpr const char* kProgram = "arg-info";

std::string introduction() {
    const std::string model = kModelFileName;
    // Names the first file, then the last two, by index: with N slots these are 0, N-2 and N-1, so
    // the table needs at least two entries.
    const std::string files = std::string(textureFileNames[0]) + " ... " + textureFileNames[kTextureSlots - 2] +
                              ", " + textureFileNames[kTextureSlots - 1];
    return std::string("Usage: ") + kProgram +
           " FOLDER-or-FILE [--json]\n"
           "\n"
           "Reads a model file with the viewer's own reader and reports what the\n"
           "viewer makes of it: the load result and, when the reader gives up or the\n"
           "file ends early, where (section, table, record, file offset); version and\n"
           "name; the count of every table; the node tree's depth; the mesh's bounding\n"
           "box; the faces of each material index with their texture slot and file;\n"
           "faces that name vertices outside the vertex table.\n"
           "\n"
           "Given a FOLDER, it reads FOLDER/" + model + " and also checks the folder's\n" +
           std::to_string(kTextureSlots) + " texture files (" + files + "): present\n"
           "or not, their TGA header, and whether the viewer's loader accepts them,\n"
           "with the reason when not. Given a FILE, it reports on that model alone.\n"
           "\n";
}

// The statuses listed here must be kept in step with what examineAndReport and runArgInfo return.
std::string closing() {
    const std::string model = kModelFileName;
    return std::string("\n"
           "Exit status:\n"
           "  0  the folder displays completely (for a FILE: the model loads and every\n"
           "     face can be drawn)\n"
           "  1  it does not: the report's problems say why\n"
           "  2  bad usage\n"
           "  3  the input, or the folder's " + model + ", cannot be read (a FIFO,\n"
           "     folder or device in its place is named as such)\n");
}

int examineAndReport(const std::string& input, bool json) {
    const ModelReport report = examine(input);
    if (json)
        std::printf("%s\n", jsonText(report).c_str());
    else
        printReport(report, stdout);

    const FaultReporter tell(kProgram);
    // Comes after the printing, so even an unopened model has its report on standard output, and
    // before the problems, so that this fault alone sets the status.
    if (!report.opened) return tell.fail(Fault::unreadable, report.modelPath + ": cannot open: " + report.openError);
    int status = kExitOk;
    // Every problem is told, and the last call's status is kept; all pass the same fault. With no
    // problems the loop does not run and the status stays kExitOk.
    for (const Problem& problem : report.problems) status = tell.outcome(Fault::badData, problem.file, problem.text);
    return status;
}

}  // namespace

int runArgInfo(int argc, char** argv) {
    ToolCommandLine cli(kProgram, introduction(), closing(), 14);
    bool json = false;
    // A list rather than one string, so that a second argument can be counted and refused below
    // with its own message.
    std::vector<std::string> inputs;
    cli.app.add_flag("--json", json,
                     "the same report as one JSON object on standard output\n"
                     "(bytes of names that are not UTF-8 become U+FFFD)");
    cli.app.add_option("input", inputs);
    // A value here means that parsing has already settled the run, so nothing is examined.
    if (std::optional<int> status = cli.parse(argc, argv)) return *status;
    if (inputs.empty()) return cli.usageError("needs a model folder or a model file");
    if (inputs.size() > 1) return cli.usageError("takes one folder or file, not two");
    const std::string& input = inputs.front();
    // Whatever goes wrong inside is said in a sentence, never an abort.
    try {
        return examineAndReport(input, json);
    } catch (const std::exception& error) {
        return cli.report().fail(Fault::unreadable, input + ": cannot examine it: " + error.what());
    } catch (...) {
        return cli.report().fail(Fault::unreadable, input + ": cannot examine it");
    }
}
