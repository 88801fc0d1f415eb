// arg-convert: makes a folder that the viewer shows out of a mesh file in
// any format that the Open Asset Import Library reads.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/regular_file.h"
#include "model/head_folder.h"
#include "tools/arg_convert/convert.h"
#include "tools/arg_convert/images.h"
#include "tools/common/cli.h"
#include "tools/common/exit_status.h"

namespace {

constexpr const char* kProgram = "arg-convert";

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string point(const EyePivot& pivot) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", pivot.x, pivot.y, pivot.z);
    return text;
}

std::string helpText() {
    using std::to_string;
    const std::string size = number(kTargetSize);
    const std::string eyeSlots = "0 and " + to_string(kEyeCount - 1);
    const std::string freeSlots = to_string(kFirstFreeSlot) + " to " + to_string(kTextureSlots - 1);
    const std::string ownSlots = to_string(kFirstFreeSlot) + " to " + to_string(kSharedSlot - 1);
    const std::string side = to_string(kMaxTextureSide);
    const std::string versions = to_string(kFileVersions[0]) + "|" + to_string(kFileVersions[1]);
    return std::string("Usage: ") + kProgram +
           " INPUT OUTDIR [options]\n"
           "\n"
           "Converts a mesh (OBJ, FBX, glTF, Collada, 3DS, PLY, STL and every other\n"
           "format that the Open Asset Import Library reads) into a folder that the\n"
           "viewer shows: OUTDIR/" + kModelFileName + " and its textures " + textureFileNames[0] + " ... The\n"
           "folder is created if needed; files of these names in it are replaced,\n"
           "all of them or, when any cannot be written, none.\n"
           "\n"
           "The mesh is triangulated, given smooth normals where it has none, and\n"
           "its identical vertex positions are joined; it is centred on the origin\n"
           "and scaled so that the largest side of its bounding box is " + size + " units,\n"
           "which the viewer's fixed camera shows whole.\n"
           "\n"
           "Materials and texture slots: slots " + eyeSlots + " are the eyes, which the viewer\n"
           "turns about fixed points, " + point(kEyePivots[0]) + " and " + point(kEyePivots[1]) + " in\n"
           "the converted model's units. --eyes names the two materials drawn there;\n"
           "without it the two slots get small placeholder textures that no face\n"
           "uses. Every other material takes one of the slots " + freeSlots + ", in the order of\n"
           "the source; a material without a usable texture gets a texture of its\n"
           "diffuse colour. Textures are decoded (JPEG, PNG, TGA, BMP, GIF, PSD, HDR\n"
           "and embedded ones), resized to power-of-two sides of at most " + side + " and\n"
           "written as uncompressed TGA. Texture paths are found as they are on disk:\n"
           "backslashes, another letter case, a path from another machine whose end\n"
           "lies beside the model.\n"
           "\n"
           "Options:\n"
           "  --eyes A,B          materials A and B become the eyes (slots " + eyeSlots + ")\n"
           "  --scale F           multiply positions by F instead of fitting to " + size + "\n"
           "                      units\n"
           "  --no-centre         keep the source's origin\n"
           "  --merge-materials   with more than " + to_string(kTextureSlots - kFirstFreeSlot) +
           " materials besides the eyes: the\n"
           "                      " + to_string(kSharedSlot - kFirstFreeSlot) +
           " with the most faces keep slots " + ownSlots + ", and all\n"
           "                      the others share slot " + to_string(kSharedSlot) + ", each in a cell of an equal\n"
           "                      grid in one " + side + "x" + side + " texture (their texture\n"
           "                      coordinates are clamped into the cell, as the viewer\n"
           "                      clamps them to 0..1 anyway)\n"
           "  --simplify          reduce a mesh with more than " + to_string(kMaxPositions) + " distinct positions\n"
           "                      (or more faces than the viewer reads) until it fits\n"
           "  --file-version " + versions + "\n"
           "                      file version to write (default " + to_string(kNewestVersion) + ")\n"
           "  --help              this text\n"
           "  --version           the program's version\n"
           "\n"
           "Inputs with more than " + to_string(kProgressFaces) + " faces show a progress line on standard error.\n"
           "What went into which slot is listed on standard output.\n"
           "\n"
           "Exit status:\n"
           "  0  the folder is written (warnings, such as a texture that was not\n"
           "     found and became a solid colour, are on standard error)\n"
           "  1  the input cannot be converted: not a mesh the importer reads, or\n"
           "     one its validation finds broken (face indices out of range) or\n"
           "     that it crashes or loops on (it runs in a process of its own); no\n"
           "     triangles, too many positions or materials; positions, normals or\n"
           "     texture coordinates that are not finite (inf or NaN), counted and\n"
           "     located in the message: such a mesh is refused, no faces are dropped\n"
           "  2  bad usage, or --eyes names a material that the input does not have\n"
           "  3  INPUT cannot be read\n"
           "  4  OUTDIR or a file in it cannot be written (the system's reason is\n"
           "     given); the files are written under temporary names and put in\n"
           "     place only when all are complete, so OUTDIR keeps its earlier\n"
           "     files as they were\n";
}

}  // namespace

int main(int argc, char** argv) {
    ToolCommandLine cli(kProgram, helpText());
    ConvertOptions options;
    std::vector<std::string> positional;
    std::string eyes, scale, fileVersion;
    bool keepOrigin = false;
    CLI::App& app = cli.app;
    app.add_option("--eyes", eyes)->type_name("A,B");
    app.add_option("--scale", scale)->type_name("F");
    app.add_flag("--no-centre,--no-center", keepOrigin);
    app.add_flag("--merge-materials", options.mergeMaterials);
    app.add_flag("--simplify", options.simplify);
    app.add_option("--file-version", fileVersion)->type_name("VERSION");
    app.add_option("paths", positional);
    if (std::optional<int> status = cli.parse(argc, argv)) return *status;

    if (app.count("--file-version")) {
        bool known = false;
        for (uint32_t version : kFileVersions)
            if (fileVersion == std::to_string(version)) {
                options.version = version;
                known = true;
            }
        if (!known)
            return cli.usageError("--file-version: the file version is " + std::to_string(kFileVersions[0]) +
                                  " or " + std::to_string(kFileVersions[1]));
    }
    if (app.count("--eyes")) {
        const size_t comma = eyes.find(',');
        if (comma == std::string::npos || comma == 0 || comma + 1 == eyes.size())
            return cli.usageError("--eyes needs two material names: --eyes A,B");
        options.haveEyes = true;
        options.eyes[0] = eyes.substr(0, comma);
        options.eyes[1] = eyes.substr(comma + 1);
    }
    if (app.count("--scale")) {
        char* end = nullptr;
        options.scale = std::strtod(scale.c_str(), &end);
        if (end == scale.c_str() || *end != '\0' || !std::isfinite(options.scale) || options.scale <= 0)
            return cli.usageError("--scale needs a positive number");
        options.haveScale = true;
    }
    options.centre = !keepOrigin;
    if (positional.size() != 2) return cli.usageError("needs an input mesh and an output folder");
    const std::string& input = positional[0];
    const std::string& outdir = positional[1];

    // The importer opens the file itself, and would wait for ever on a FIFO.
    std::FILE* probe = openRegularFile(input.c_str(), "rb");
    if (!probe) {
        std::fprintf(stderr, "%s: %s: cannot read: %s\n", kProgram, input.c_str(),
                     whyNotOpened(input.c_str(), errno).c_str());
        return kExitUnreadable;
    }
    std::fclose(probe);

    SourceModel source;
    std::string error;
    if (!importModel(input, source, error)) {
        std::fprintf(stderr, "%s: %s: cannot import: %s\n", kProgram, input.c_str(), error.c_str());
        return kExitBadData;
    }
    const std::string name = std::filesystem::path(input).stem().string();
    ConvertResult result = convertModel(source, options, outdir, name);
    for (const std::string& warning : result.warnings)
        std::fprintf(stderr, "%s: %s: warning: %s\n", kProgram, input.c_str(), warning.c_str());
    switch (result.fault) {
    case ConvertFault::none:
        break;
    case ConvertFault::badUsage:
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, input.c_str(), result.error.c_str());
        return kExitUsage;
    case ConvertFault::badData:
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, input.c_str(), result.error.c_str());
        return kExitBadData;
    case ConvertFault::cannotWrite:
        std::fprintf(stderr, "%s: %s\n", kProgram, result.error.c_str());
        return kExitCannotWrite;
    }
    for (const std::string& line : result.summary) std::printf("%s\n", line.c_str());
    return kExitOk;
}
