#include "tools/arg_convert/run.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "io/deadline.h"
#include "io/platform.h"
#include "io/regular_file.h"
#include "model/file_layout.h"
#include "model/head_folder.h"
#include "model/model.h"
#include "model/model_writer.h"
#include "tools/arg_convert/convert.h"
#include "tools/arg_convert/options.h"
#include "tools/arg_convert/stages.h"
#include "tools/arg_convert/texture_paths.h"
#include "tools/common/background.h"
#include "tools/common/exit_status.h"
#include "tools/common/fault.h"
#include "tools/common/folder_writer.h"
#include "tools/common/printable.h"

namespace {

// Sets `inTheWay` to the file of the folder that the conversion would
// replace or remove and that the source itself is made of (the input, every
// file the import opened, or a texture it names, each distinct name searched
// for once), or empties it. False, with the result's fault, when the time
// limit passed on the way.
bool sourceFileInTheWay(const std::string& input, const SourceModel& source, const ConvertOptions& options,
                        const std::string& outdir, std::string& inTheWay, ConvertResult& result) {
    std::vector<std::string> sourceFiles = {input};
    sourceFiles.insert(sourceFiles.end(), source.openedFiles.begin(), source.openedFiles.end());
    TexturePaths textures(source.folder, options.noOutsideFiles);
    for (const SourceMaterial& m : source.materials) {
        if (m.embedded || m.texture.empty()) continue;
        const size_t searched = textures.resolved();
        const std::string& file = textures.resolve(m.texture);
        if (textures.resolved() == searched) continue;  // a name already searched for
        if (pastDeadline(options, result)) return false;
        sourceFiles.push_back(file);
    }
    inTheWay.clear();
    for (const char* name : folderFileNames())
        for (const std::string& file : sourceFiles)
            if (!file.empty() && isSameFile(platform::joinPath(outdir, name), file)) {
                inTheWay = platform::joinPath(outdir, name);
                return true;
            }
    return true;
}

// Only the viewer's own file names are removed, by the commit, so that a
// second writer of the folder never sees them half gone.
void removeUnusedSlotFiles(FolderWriter& folder, size_t slotsUsed, ConvertResult& result) {
    for (size_t s = slotsUsed; s < size_t(kTextureSlots); ++s)
        if (folder.removeOnCommit(textureFileNames[s]))
            result.summary.push_back("removed " + folder.pathOf(textureFileNames[s]) + ", of a slot this model does not use");
}

// The slots' textures, written into the folder on a thread of their own
// from the moment they are made while the model is built (the writer then
// takes the model file, and is dropped, with what it wrote, when the
// building fails).
struct TextureWriting {
    std::unique_ptr<FolderWriter> folder;
    Background<bool> written;  // declared after the writer: waited for before it goes
    void start(const std::string& outdir, const std::vector<TextureFile>& textures, const FaultReporter& report) {
        folder = std::make_unique<FolderWriter>(outdir, report);
        FolderWriter* writer = folder.get();
        written = Background<bool>([writer, &textures] {
            for (const TextureFile& texture : textures)
                if (!writer->add(texture.name, texture.bytes)) return false;
            return true;
        });
    }
};

// The slots' textures (being written), then the model file beside them,
// every file put in place together (nothing of the folder changes unless
// all are written), with the textures an earlier conversion left for slots
// this model does not use removed; puts the summary's first line.
bool writeFolder(const BuiltFolder& built, TextureWriting& textures, ConvertResult& result) {
    const Model& model = built.model;
    // The model file's bytes are made while the textures are written.
    Background<std::vector<uint8_t>> modelBytes([&model] { return serializeModel(model); });
    FolderWriter& folder = *textures.folder;
    if (!textures.written.get()) return failWith(result, ConvertFault::cannotWrite, folder.error());
    const std::string modelPath = folder.pathOf(kModelFileName);
    removeUnusedSlotFiles(folder, built.textures.size(), result);
    if (!folder.add(kModelFileName, modelBytes.get()) || !folder.commit())
        return failWith(result, ConvertFault::cannotWrite, folder.error());
    result.faces = model.mesh.geometry.numFaces;
    result.vertices = model.mesh.geometry.numVertices;
    char line[256];
    std::snprintf(line, sizeof line, "%s: %lld faces, %lld vertices, %d texture slots, version %u, scaled by %g",
                  modelPath.c_str(), static_cast<long long>(result.faces), static_cast<long long>(result.vertices),
                  int(built.textures.size()), unsigned(model.version), built.scale);
    result.summary.insert(result.summary.begin(), line);
    return true;
}

// Why the folder beside the input, which no OUTDIR named, is not one to
// write: the input has no extension to drop, or the name is taken by a file,
// or by a folder that holds other things than a model folder does; empty
// when it is new, empty or a model folder.
std::string besideFolderRefusal(const std::string& input, const std::string& outdir) {
    const std::string choose = ": name the output folder after the mesh (" + std::string(kConvertProgram) +
                               " INPUT OUTDIR)";
    if (outdir.empty() || outdir == input)
        return input + " has no extension to drop for the name of a folder beside it" + choose;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(outdir, error);
    if (status.type() == std::filesystem::file_type::not_found) return "";
    if (status.type() != std::filesystem::file_type::directory)
        return outdir + " is there and is not a folder" + choose;
    if (std::filesystem::is_empty(outdir, error) && !error) return "";
    if (platform::isPlainFile(platform::joinPath(outdir, kModelFileName).c_str())) return "";
    return outdir + " is a folder with no " + kModelFileName + " in it, so no model folder of an earlier conversion" +
           choose;
}

int convertFile(const ToolCommandLine& cli, const ConvertRequest& request) {
    const FaultReporter& report = cli.report();
    // The time limit holds from here to the folder written.
    ConvertOptions options = request.options;
    options.deadline = deadlineAfter(request.limits.seconds);
    options.seconds = request.limits.seconds;
    const std::string& input = request.input;
    const std::string& outdir = request.outdir;
    // The importer opens the file itself, and would wait for ever on a FIFO.
    std::FILE* probe = openRegularFile(input.c_str(), "rb");
    if (!probe) return report.fail(Fault::unreadable, input + ": cannot read: " + whyNotOpened(input.c_str(), errno));
    std::fclose(probe);
    // Refused before the import, as the folder writer would refuse it after.
    if (const std::string refused = unwritableName(outdir); !refused.empty())
        return report.fail(Fault::cannotWrite, refused);
    if (request.outdirBesideInput)
        if (const std::string refusal = besideFolderRefusal(input, outdir); !refusal.empty())
            return cli.usageError(refusal);

    SourceModel source;
    std::string error;
    const bool imported = importModel(input, source, error, request.limits);
    for (const std::string& warning : source.importWarnings) report.warn(input, warning);
    if (!imported) return report.fail(Fault::badData, input + ": cannot import: " + error);
    // The stages go through buffers of megabytes, each freed once used. (The
    // import's child keeps the allocator as the importer was made with.)
    platform::keepFreedMemory();
    ConvertResult result;
    if (!fitsWithoutSimplifying(source, options, result)) return report.outcome(result.fault, input, result.error);
    if (const std::string refusal = scaleRefusal(request, source); !refusal.empty()) return cli.usageError(refusal);
    std::string inTheWay;
    if (!sourceFileInTheWay(input, source, options, outdir, inTheWay, result))
        return report.outcome(result.fault, input, result.error);
    if (!inTheWay.empty())
        return cli.usageError(inTheWay + " is a file of the source, which the conversion would replace or remove: "
                              "choose another output folder");
    const std::string name = std::filesystem::path(input).stem().string();
    Decision decision;
    BuiltFolder built;
    TextureWriting textures;
    if (decide(source, options, decision, result) &&
        build(source, decision, name, built, result, [&] { textures.start(outdir, built.textures, report); }))
        writeFolder(built, textures, result);
    for (const std::string& warning : result.warnings) report.warn(input, warning);
    if (result.fault != Fault::none) return report.outcome(result.fault, input, result.error);
    for (const std::string& line : result.summary) std::printf("%s\n", printableLines(line).c_str());
    if (request.outdirBesideInput)
        std::printf("%s\n", printableLines(outdir + ": the model folder beside the mesh, named after it").c_str());
    return kExitOk;
}

}  // namespace

int runArgConvert(int argc, char** argv) {
    ToolCommandLine cli(kConvertProgram, helpIntroduction(), helpClosing(), kHelpColumn);
    ConvertRequest request;
    if (std::optional<int> status = parseOptions(cli, argc, argv, request)) return *status;
    return convertFile(cli, request);
}
