#include "tools/arg_export/run.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "io/file_stream.h"
#include "io/platform.h"
#include "io/regular_file.h"
#include "model/head_folder.h"
#include "model/model.h"
#include "tools/arg_export/exporter.h"
#include "tools/arg_export/formats.h"
#include "tools/arg_export/options.h"
#include "tools/arg_export/summary.h"
#include "tools/arg_export/textures.h"
#include "tools/arg_export/web_page.h"
#include "tools/common/exit_status.h"
#include "tools/common/fault.h"
#include "tools/common/folder_writer.h"
#include "tools/common/printable.h"

namespace {

const char* const kProgram = "arg-export";

void listFormats() {
    for (const ExportFormat& format : exportFormats())
        std::printf("%-10s .%-6s %s\n", format.id, format.extension, format.description);
}

// The folder's model, loaded as the viewer loads it; an exit status when it
// cannot be read or does not load.
int loadModel(const std::string& folder, Model& model) {
    const FaultReporter report(kProgram);
    const std::string path = platform::joinPath(folder, kModelFileName);
    InputFileStream in(path.c_str());
    if (!in.isOpen()) return report.fail(Fault::unreadable, path + ": cannot read: " + whyNotOpened(path.c_str(), errno));
    // The viewer draws only a model that loads: its face count is set on success alone.
    const int loaded = model.load(in);
    if (loaded != 0)
        return report.fail(Fault::badData, path + ": the model does not load (result " + std::to_string(loaded) +
                                               "), so the viewer draws nothing; arg-info tells why");
    return kExitOk;
}

// The export decodes every slot the viewer loads for the model (a format
// that keeps textures): their headers' pixels together within the folder's
// budget, or an exit status.
int checkTextureBudget(const ExportRequest& request, const Model& model) {
    const ExportFormat* format = formatById(request.format);
    if (format && format->flat) return kExitOk;
    const std::string fault = slotTexturesFault(model, request.folder);
    return fault.empty() ? kExitOk : FaultReporter(kProgram).fail(Fault::badData, request.folder + ": " + fault);
}

}  // namespace

int runArgExport(int argc, char** argv) {
    ExportOptions options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;
    if (options.listFormats) {
        listFormats();
        return kExitOk;
    }
    const ExportRequest& request = options.request;
    // The export never takes the place of a file it reads.
    for (const char* input : folderFileNames())
        if (isSameFile(request.output, platform::joinPath(request.folder, input)))
            return FaultReporter(kProgram).fail(Fault::badUsage, request.output + " is " +
                                                                     platform::joinPath(request.folder, input) +
                                                                     ", which the export reads: choose another output");
    // Refused before the export: the exporter would write to the device.
    if (const std::string refused = unwritableName(request.output); !refused.empty())
        return FaultReporter(kProgram).fail(Fault::cannotWrite, refused);
    // A folder caught between a writer's renames may hold one write's model
    // with another's textures: it is not exported as if it were one.
    if (const std::string journal = unfinishedCommitJournal(request.folder); !journal.empty())
        return FaultReporter(kProgram).fail(Fault::badData, journal + ": " + kUnfinishedCommitText);
    Model model;
    if (const int status = loadModel(request.folder, model); status != kExitOk) return status;
    if (const int status = checkTextureBudget(request, model); status != kExitOk) return status;

    const int32_t faces = model.mesh.geometry.numFaces;
    const FaultReporter report(kProgram);
    ExportResult result = request.format == kPageFormat ? exportPage(model, faces, request, report)
                                                        : exportModel(model, faces, request, report);
    const ExportFormat* format = formatById(request.format);
    if (request.camera && format && !format->camera)
        result.warnings.insert(result.warnings.begin(),
                               std::string("--camera: the ") + format->id + " format holds no camera, so none is written");
    for (const std::string& warning : result.warnings) report.warn(request.folder, warning);
    if (result.fault != Fault::none) return report.outcome(result.fault, request.folder, result.error);
    if (options.json)
        // OUT's name may hold bytes that are not UTF-8, which JSON cannot carry.
        std::printf("%s\n", printableJson(summaryJson(request, result).dump(2, ' ', false,
                                                                           nlohmann::json::error_handler_t::replace))
                                .c_str());
    else
        printSummary(request, result);
    return kExitOk;
}
