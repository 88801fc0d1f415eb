// The page's loader, built to WebAssembly: a model folder that the page has
// written into the memory file system, read by the viewer's own reader and
// TGA rules into the data the page's script draws (arg-export's page data,
// its textures as raw pixels), or the sentences that say why it shows
// nothing, worded as arg-info words them.
#include <emscripten/emscripten.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io/file_stream.h"
#include "model/budgets.h"
#include "model/head_folder.h"
#include "model/model.h"
#include "tools/arg_export/exporter.h"
#include "tools/arg_export/textures.h"
#include "tools/arg_export/web_page.h"
#include "tools/arg_info/examine.h"
#include "tools/common/folder_writer.h"

namespace {

using nlohmann::json;

// What the last open made, kept until the next: the answer's text and the
// textures' pixels, which the page copies out.
std::string answer;
std::vector<std::vector<uint8_t>> pixels;
// The last page written, kept until the next.
std::string page;

// arg-info's problems of the folder, each "FILE: what".
json problemsOf(const std::string& folder) {
    const ModelReport report = examine(folder);
    json problems = json::array();
    if (!report.opened) problems.push_back(report.modelPath + ": cannot open: " + report.openError);
    for (const Problem& problem : report.problems) problems.push_back(problem.file + ": " + problem.text);
    if (problems.empty()) problems.push_back(report.modelPath + ": the viewer draws no face of it");
    return problems;
}

json opened(const std::string& folder) {
    if (const std::string journal = unfinishedCommitJournal(folder); !journal.empty())
        return {{"problems", {journal + ": " + kUnfinishedCommitText}}};
    Model model;
    {
        const std::string path = folder + "/" + kModelFileName;
        InputFileStream in(path.c_str());
        // The viewer draws only a model that loads: its face count is set on success alone.
        if (!in.isOpen() || model.load(in) != 0) return {{"problems", problemsOf(folder)}};
    }
    if (const std::string fault = slotTexturesFault(model, folder); !fault.empty())
        return {{"problems", {folder + ": " + fault}}};

    ExportRequest request;
    request.folder = folder;
    ExportResult result;
    json data = pageData(model, model.mesh.geometry.numFaces, request, result, &pixels);
    if (result.fault != Fault::none) return {{"problems", problemsOf(folder)}};
    return {{"data", std::move(data)},
            {"warnings", result.warnings},
            {"faces", result.faces},
            {"vertices", result.vertices},
            {"meshes", result.meshes.size()}};
}

}  // namespace

extern "C" {

// Opens FOLDER (a name in the working folder, so that every message names
// the files as the user chose them) and answers in JSON: {"data", "warnings",
// ...} or {"problems"}. The text lives until the next call.
EMSCRIPTEN_KEEPALIVE const char* headviewOpen(const char* folder) {
    pixels.clear();
    answer = opened(folder).dump(-1, ' ', false, json::error_handler_t::replace);
    return answer.c_str();
}

// The one-file page arg-export writes of FOLDER (its textures as PNG), or
// none when the folder does not show; its bytes live until the next call.
EMSCRIPTEN_KEEPALIVE const char* headviewPage(const char* folder) {
    page.clear();
    Model model;
    const std::string path = std::string(folder) + "/" + kModelFileName;
    InputFileStream in(path.c_str());
    if (!in.isOpen() || model.load(in) != 0) return page.c_str();
    ExportRequest request;
    request.folder = folder;
    ExportResult result;
    page = webPage(model, model.mesh.geometry.numFaces, request, result);
    return page.c_str();
}
EMSCRIPTEN_KEEPALIVE int headviewPageSize() { return int(page.size()); }

// Whether NAME is a file of a model folder that the page hands over: the
// model, the texture slots' files and a writer's journal; the rest of a
// folder is left where it is.
EMSCRIPTEN_KEEPALIVE int headviewReads(const char* name) {
    for (const char* file : folderFileNames())
        if (std::strcmp(name, file) == 0) return 1;
    return std::strcmp(name, kFolderJournalName) == 0;
}

// The pixels of texture INDEX of the last open, and their size in bytes.
EMSCRIPTEN_KEEPALIVE const uint8_t* headviewTexture(int index) {
    return index >= 0 && size_t(index) < pixels.size() ? pixels[size_t(index)].data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int headviewTextureSize(int index) {
    return index >= 0 && size_t(index) < pixels.size() ? int(pixels[size_t(index)].size()) : 0;
}

// The converter's limits, which the page holds its worker to: the seconds a
// conversion may take and the memory (GB) its import may.
EMSCRIPTEN_KEEPALIVE double headviewConvertSeconds() { return kImportSeconds; }
EMSCRIPTEN_KEEPALIVE double headviewConvertMemoryGb() { return kImportMemoryGb; }

}  // extern "C"
