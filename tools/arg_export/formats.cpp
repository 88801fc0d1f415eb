/*
 * A fixed table of formats and the look-ups over it. An id or an output path leads to a row, and
 * that row's flags then steer the check of the output's file name. Look-ups hand out pointers into
 * the table, which stays unchanged for the whole run, so callers may keep them but do not own
 * them.
 */
#include "tools/arg_export/formats.h"

#include <cctype>
#include <filesystem>

#include "tools/common/printable.h"

namespace {

// The flags stand in the struct's order: flat, namesFiles, utf8, camera, zUp. So obj's single true
// means that it names other files.
const std::vector<ExportFormat> kFormats = {
    {kPageFormat, "html", "Web page that shows the head as the viewer does (one file)", false, false, false, false, false},
    {"glb2", "glb", "glTF 2, binary: eye nodes, textures inside", false, false, false, true, false},
    {"gltf2", "gltf", "glTF 2 with a .bin: eye nodes, textures beside it", false, true, true, true, false},
    {"obj", "obj", "Wavefront OBJ with a .mtl: head and eyes as objects, textures beside it", false, true, false, false,
     false},
    {"collada", "dae", "Collada: eye nodes, textures beside it", false, true, true, true, false},
    // Z-up, facing -y, as 3-D printing and the modelling tools read them
    // (and arg-convert's table of formats' axes).
    {"ply", "ply", "PLY: the geometry at rest, Z-up, no materials", true, false, false, false, true},
    {"stl", "stl", "STL: the geometry at rest, Z-up, no materials", true, false, false, false, true},
};

// The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can be.
std::string lowered(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

const std::vector<ExportFormat>& exportFormats() { return kFormats; }

const ExportFormat* formatById(const std::string& id) {
    for (const ExportFormat& format : kFormats)
        if (id == format.id) return &format;
    return nullptr;
}

// "Head.HTM" gives ".htm", then ".html", and so the page format. A path without an extension
// matches no row, and a shared extension would pick the earlier row.
const ExportFormat* formatForPath(const std::string& path) {
    std::string extension = lowered(std::filesystem::path(path).extension().string());
    if (extension == ".htm") extension = ".html";
    for (const ExportFormat& format : kFormats)
        if (extension == std::string(".") + format.extension) return &format;
    return nullptr;
}

std::string nameProblem(const ExportFormat& format, const std::string& output) {
    // A format that names no other files takes any name.
    if (!format.namesFiles) return "";
    // Only the last part of the path is checked, not its folders.
    const std::string name = std::filesystem::path(output).filename().string();
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // A line of a .mtl ends at a line break; readers take a backslash
        // for a folder separator.
        if (byte < 0x20 || byte == 0x7f) return "a control character (such as a newline)";
        if (c == '\\') return "a backslash";
    }
    if (format.utf8 && !isUtf8(name)) return "bytes that are not UTF-8";
    return "";
}
