// Finding textures: which file or embedded image each material is drawn
// with, found as it is on disk, or none (the material is then drawn in its
// diffuse colour, with a warning).
#include <cstdio>
#include <map>

#include "tools/arg_convert/images.h"
#include "tools/arg_convert/materials.h"
#include "tools/arg_convert/names.h"
#include "tools/arg_convert/stages.h"
#include "tools/arg_convert/texture_paths.h"

namespace {

// The importer names a texture like this where the file names none.
bool isPlaceholderName(const std::string& name) { return name.rfind("$texture", 0) == 0; }

}  // namespace
bool findTextures(SourceModel& source, const ConvertOptions& options, ConvertResult& result) {
    std::map<std::string, std::vector<std::string>> outside;  // file: the materials drawn with it
    std::map<std::string, std::string> realFiles;              // file found: as it is on disk
    TexturePaths paths(source.folder, options.noOutsideFiles);
    for (SourceMaterial& m : source.materials) {
        m.useTexture = false;
        m.textureFile.clear();
        if (m.faces == 0 || m.texture.empty()) continue;
        auto fallback = [&](const std::string& why) { result.warnings.push_back(drawnInColour(m, why)); };
        if (isPlaceholderName(m.texture) && !m.embedded) {
            m.texture.clear();  // no texture, as far as the source says
            continue;
        }
        if (!m.hasUvs) {
            fallback("texture " + m.texture + " but no texture coordinates");
            continue;
        }
        if (m.embedded) {
            m.useTexture = true;
            continue;
        }
        // Each distinct name costs a search of the disk: the time limit is checked before each.
        const size_t searched = paths.resolved();
        m.textureFile = paths.resolve(m.texture);
        if (paths.resolved() != searched && pastDeadline(options, result)) return false;
        if (m.textureFile.empty()) {
            // With --no-outside-files nothing outside was looked at, and nothing outside is named.
            fallback("texture " + m.texture + (options.noOutsideFiles
                                                   ? " not found in the model's folder (--no-outside-files looks nowhere else)"
                                                   : " not found beside the model"));
            continue;
        }
        m.useTexture = true;
        auto real = realFiles.find(m.textureFile);
        if (real == realFiles.end()) {
            const std::string onDisk = isInsideFolder(m.textureFile, source.folder) ? "" : canonicalPath(m.textureFile);
            real = realFiles.emplace(m.textureFile, onDisk).first;
        }
        if (!real->second.empty()) outside[real->second].push_back(inQuotes(m.name));
    }
    for (const auto& [file, names] : outside) {
        std::string who;
        for (const std::string& name : names) who += (who.empty() ? "" : ", ") + name;
        result.warnings.push_back("texture " + file + " lies outside the model's folder and is used (material" +
                                  (names.size() > 1 ? "s " : " ") + who + "); --no-outside-files refuses it");
    }
    return true;
}
