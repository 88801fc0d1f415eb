// The table of formats' axis conventions, each checked against the
// importer's behaviour with a real file of it where one was at hand.
#include "tools/arg_convert/formats.h"

#include <cctype>
#include <cstring>
#include <filesystem>

namespace {

constexpr AxisDirection kPlusX{0, 1}, kMinusY{1, -1}, kPlusZ{2, 1}, kNone{};

const FormatConvention kConventions[] = {
    // Collada names its up axis; the importer turns a Z-up or X-up file to Y-up.
    {"dae zae", "Collada", true, kNone, kNone},
    // Z-up, facing -y, as the modelling tools that write them: turned by the importer.
    {"3ds", "3DS", true, kPlusZ, kMinusY},
    // Quake and Doom models and their heirs: Z-up, facing +x; turned by the importer.
    {"md2 md3 mdc", "Quake", true, kPlusZ, kPlusX},
    {"iqm", "IQM", true, kPlusZ, kPlusX},
    {"md5mesh", "MD5", true, kPlusZ, kPlusX},
    // Left as stored: Z-up, facing -y.
    {"blend", "Blender", false, kPlusZ, kMinusY},
    {"stl", "STL", false, kPlusZ, kMinusY},  // as 3-D printing writes it
    {"ply", "PLY", false, kPlusZ, kMinusY},  // as scanners and the modelling tools write it
};

}  // namespace

const FormatConvention* conventionFor(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (extension.empty()) return nullptr;
    extension.erase(0, 1);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const FormatConvention& format : kConventions) {
        const std::string list = std::string(" ") + format.extensions + " ";
        if (list.find(" " + extension + " ") != std::string::npos) return &format;
    }
    return nullptr;
}
