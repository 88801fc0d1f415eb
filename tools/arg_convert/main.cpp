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

#include "tools/arg_convert/convert.h"
#include "tools/common/exit_status.h"

namespace {

constexpr const char* kProgram = "arg-convert";


void printHelp() {
    std::printf(
        "Usage: %s INPUT OUTDIR [options]\n"
        "\n"
        "Converts a mesh (OBJ, FBX, glTF, Collada, 3DS, PLY, STL and every other\n"
        "format that the Open Asset Import Library reads) into a folder that the\n"
        "viewer shows: OUTDIR/head7.arg and its textures 3ds_tez1.tga ... The\n"
        "folder is created if needed; files of these names in it are replaced.\n"
        "\n"
        "The mesh is triangulated, given smooth normals where it has none, and\n"
        "its identical vertex positions are joined; it is centred on the origin\n"
        "and scaled so that the largest side of its bounding box is 200 units,\n"
        "which the viewer's fixed camera shows whole.\n"
        "\n"
        "Materials and texture slots: slots 0 and 1 are the eyes, which the viewer\n"
        "turns about fixed points, (34.0, 40.8, 35.0) and (-36.2, 39.6, 35.0) in\n"
        "the converted model's units. --eyes names the two materials drawn there;\n"
        "without it the two slots get small placeholder textures that no face\n"
        "uses. Every other material takes one of the slots 2 to 7, in the order of\n"
        "the source; a material without a usable texture gets a texture of its\n"
        "diffuse colour. Textures are decoded (JPEG, PNG, TGA, BMP, GIF, PSD, HDR\n"
        "and embedded ones), resized to power-of-two sides of at most 1024 and\n"
        "written as uncompressed TGA. Texture paths are found as they are on disk:\n"
        "backslashes, another letter case, a path from another machine whose end\n"
        "lies beside the model.\n"
        "\n"
        "Options:\n"
        "  --eyes A,B          materials A and B become the eyes (slots 0 and 1)\n"
        "  --scale F           multiply positions by F instead of fitting to 200\n"
        "                      units\n"
        "  --no-centre         keep the source's origin\n"
        "  --merge-materials   with more than six materials besides the eyes: the\n"
        "                      five with the most faces keep slots 2 to 6, and all\n"
        "                      the others share slot 7, each in a cell of an equal\n"
        "                      grid in one 1024x1024 texture (their texture\n"
        "                      coordinates are clamped into the cell, as the viewer\n"
        "                      clamps them to 0..1 anyway)\n"
        "  --untilt-eyes       the eyes' faces already sit as they are to be seen\n"
        "                      (as arg-export writes them): store them turned back\n"
        "                      by the tilt that the viewer gives them\n"
        "  --simplify          reduce a mesh with more than 65536 distinct positions\n"
        "                      (or more faces than the viewer reads) until it fits\n"
        "  --version 65537|65538\n"
        "                      file version to write (default 65538); --version\n"
        "                      without one of these numbers prints the program's\n"
        "                      version\n"
        "  --help              this text\n"
        "\n"
        "Inputs with more than 100000 faces show a progress line on standard error.\n"
        "What went into which slot is listed on standard output.\n"
        "\n"
        "Exit status:\n"
        "  0  the folder is written (warnings, such as a texture that was not\n"
        "     found and became a solid colour, are on standard error)\n"
        "  1  the input cannot be converted: not a mesh the importer reads, no\n"
        "     triangles, too many positions or materials\n"
        "  2  bad usage, or --eyes names a material that the input does not have\n"
        "  3  INPUT cannot be read\n"
        "  4  OUTDIR or a file in it cannot be written\n",
        kProgram);
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return kExitUsage;
}

bool isFileVersion(const char* text) { return std::strcmp(text, "65537") == 0 || std::strcmp(text, "65538") == 0; }

}  // namespace

int main(int argc, char** argv) {
    ConvertOptions options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return kExitOk;
        } else if (arg == "--version") {
            if (!hasValue || (!isFileVersion(argv[i + 1]) && (argv[i + 1][0] < '0' || argv[i + 1][0] > '9'))) {
                std::printf("%s %s\n", kProgram, HEADVIEW_VERSION);
                return kExitOk;
            }
            if (!isFileVersion(argv[i + 1])) return usageError("--version: the file version is 65537 or 65538");
            options.version = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--eyes") {
            const std::string value = hasValue ? argv[++i] : "";
            const size_t comma = value.find(',');
            if (comma == std::string::npos || comma == 0 || comma + 1 == value.size())
                return usageError("--eyes needs two material names: --eyes A,B");
            options.haveEyes = true;
            options.eyes[0] = value.substr(0, comma);
            options.eyes[1] = value.substr(comma + 1);
        } else if (arg == "--scale") {
            char* end = nullptr;
            const char* text = hasValue ? argv[++i] : "";
            options.scale = std::strtod(text, &end);
            if (end == text || *end != '\0' || !std::isfinite(options.scale) || options.scale <= 0)
                return usageError("--scale needs a positive number");
            options.haveScale = true;
        } else if (arg == "--no-centre" || arg == "--no-center") {
            options.centre = false;
        } else if (arg == "--merge-materials") {
            options.mergeMaterials = true;
        } else if (arg == "--untilt-eyes") {
            options.untiltEyes = true;
        } else if (arg == "--simplify") {
            options.simplify = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option '" + arg + "'");
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return usageError("needs an input mesh and an output folder");
    const std::string& input = positional[0];
    const std::string& outdir = positional[1];

    std::FILE* probe = std::fopen(input.c_str(), "rb");
    std::error_code fsError;
    if (!probe || std::filesystem::is_directory(input, fsError)) {
        std::fprintf(stderr, "%s: %s: cannot read: %s\n", kProgram, input.c_str(),
                     probe ? "it is a folder" : std::strerror(errno));
        if (probe) std::fclose(probe);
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
