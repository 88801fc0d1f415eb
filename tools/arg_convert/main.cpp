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

// "A,B" into its two names. A name may be in double or single quotes, or
// hold a backslash before a comma, quote or backslash that is its own.
bool splitEyeNames(const std::string& text, std::string names[2]) {
    int count = 0;
    std::string name;
    bool quoted = false, any = false;
    char quote = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ',';
        if (quote) {
            if (c == quote) quote = 0;
            else if (i == text.size()) return false;  // an unclosed quote
            else name += c;
        } else if (c == '\\' && i + 1 < text.size()) {
            name += text[++i];
            any = true;
        } else if ((c == '"' || c == '\'') && !any) {
            quote = c;
            quoted = any = true;
        } else if (c == ',') {
            if (name.empty() || count == 2) return false;
            names[count++] = name;
            name.clear();
            quoted = any = false;
        } else if (quoted) {
            return false;  // text after a closing quote
        } else {
            name += c;
            any = true;
        }
    }
    return count == 2;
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
           "folder is created if needed; files of these names in it are replaced, and\n"
           "textures of slots the new model does not use are removed.\n"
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
           "the source; materials that draw alike (the same texture and colour) share\n"
           "one, whatever their names, except the eyes. A material without a usable\n"
           "texture gets a texture of its diffuse colour. Textures are decoded\n"
           "(JPEG, PNG, TGA, BMP, GIF, PSD, HDR and embedded ones), resized to\n"
           "power-of-two sides of at most " + side + " and written as uncompressed TGA.\n"
           "Texture paths are found as they are on disk: backslashes, another letter\n"
           "case, a path from another machine whose end lies beside the model. A\n"
           "texture file outside the model's folder is used and named in a warning\n"
           "(see --no-outside-textures). The viewer clamps texture coordinates to\n"
           "0..1, so a texture that repeats (or mirrors) is repeated into its image\n"
           "as often as the coordinates need, and reduced with a warning where that\n"
           "would pass " + side + " pixels a side.\n"
           "\n"
           "A closed part wound inside out is reversed, and normals that point\n"
           "against their faces are flipped (each with a warning; see --keep-normals).\n"
           "\n"
           "Options:\n"
           "  --eyes A,B          materials A and B become the eyes (slots " + eyeSlots + "); a\n"
           "                      name that holds a comma is quoted (\"iris, left\",B) or\n"
           "                      has a backslash before the comma (iris\\, left,B)\n"
           "  --scale F           multiply positions by F instead of fitting to " + size + "\n"
           "                      units\n"
           "  --no-centre         keep the source's origin\n"
           "  --merge-materials   with more than " + to_string(kTextureSlots - kFirstFreeSlot) +
           " different materials besides the eyes:\n"
           "                      the " + to_string(kSharedSlot - kFirstFreeSlot) +
           " with the most faces keep slots " + ownSlots + ", and all the\n"
           "                      others share slot " + to_string(kSharedSlot) + ", each in a cell of an equal grid\n"
           "                      in one " + side + "x" + side + " texture\n"
           "  --simplify          reduce a mesh with more than " + to_string(kMaxPositions) + " distinct positions\n"
           "                      (or more faces than the viewer reads) until it fits\n"
           "  --keep-normals      keep the source's winding and normals as they are\n"
           "                      (what looks wrong is still named in a warning)\n"
           "  --no-outside-textures\n"
           "                      use no texture file outside the source's folder\n"
           "                      (such a material is drawn in its colour); without\n"
           "                      it each one is used and named in a warning\n"
           "  --file-version " + versions + "\n"
           "                      file version to write (default " + to_string(kNewestVersion) + ")\n"
           "  --help              this text\n"
           "  --version           the program's version\n"
           "\n"
           "Inputs with more than " + to_string(kProgressFaces) + " faces show a progress line on standard error\n"
           "when it is a terminal.\n"
           "What went into which slot is listed on standard output.\n"
           "\n"
           "Exit status:\n"
           "  0  the folder is written (warnings, such as a texture that was not\n"
           "     found and became a solid colour, are on standard error)\n"
           "  1  the input cannot be converted: not a mesh the importer reads, no\n"
           "     triangles, too many positions or materials\n"
           "  2  bad usage, or --eyes names a material that the input does not have\n"
           "  3  INPUT cannot be read\n"
           "  4  OUTDIR or a file in it cannot be written\n";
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
    app.add_flag("--keep-normals", options.keepNormals);
    app.add_flag("--no-outside-textures", options.noOutsideTextures);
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
        if (!splitEyeNames(eyes, options.eyes))
            return cli.usageError("--eyes needs two material names: --eyes A,B (a comma in a name: \"A,1\",B or "
                                  "A\\,1,B)");
        options.haveEyes = true;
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
