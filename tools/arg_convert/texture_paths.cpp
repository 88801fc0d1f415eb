#include "tools/arg_convert/texture_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "tools/arg_convert/names.h"

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The entry of `folder` named `name`, exactly or else in another letter case.
fs::path findEntry(const fs::path& folder, const std::string& name) {
    std::error_code error;
    if (fs::exists(folder / name, error)) return folder / name;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (sameIgnoringCase(it->path().filename().string(), name)) return it->path();
    return {};
}

// Whether `real` (absolute, links followed) is `folder` or lies inside it.
bool withinFolder(const fs::path& real, const fs::path& folder) {
    const fs::path inside = real.lexically_relative(folder);
    return !inside.empty() && *inside.begin() != "..";
}

// Follows `parts` down from `base`, each in any letter case. Given
// `within` (the real folder), a step that leaves it ends the search there,
// before any folder outside is read.
fs::path followIgnoringCase(fs::path base, const std::vector<std::string>& parts, size_t first,
                            const fs::path* within = nullptr) {
    for (size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // The real folder's parent, as the system finds it: "." has
            // none by its name, and a link's target has its own.
            std::error_code error;
            const fs::path real = fs::canonical(base, error);
            base = (error ? base : real).parent_path();
            if (within && !withinFolder(fs::absolute(base, error), *within)) return {};
            continue;
        }
        base = findEntry(base, part);
        if (base.empty()) return {};
        std::error_code error;
        if (within && fs::is_symlink(base, error) && !withinFolder(fs::weakly_canonical(base, error), *within))
            return {};
    }
    return isFile(base) ? base : fs::path();
}

// The first file that `named` may stand for and `accept` takes; with
// `insideOnly`, looked for inside the model's folder alone.
template <typename Accept>
std::string resolveOne(std::string named, const std::string& modelFolder, bool insideOnly, const Accept& accept) {
    std::replace(named.begin(), named.end(), '\\', '/');
    if (named.rfind("file://", 0) == 0) named = named.substr(7);
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t slash = named.find('/', start);
        parts.push_back(named.substr(start, slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const fs::path folder = modelFolder.empty() ? fs::path(".") : fs::path(modelFolder);
    const fs::path real = canonicalPath(folder.string());
    const fs::path* within = insideOnly ? &real : nullptr;
    if (!named.empty() && named[0] == '/') {
        // Inside the folder, the path as it stands is all there is to try.
        if (!insideOnly || isInsideFolder(named, modelFolder)) {
            if (isFile(named) && accept(named)) return named;
            fs::path found = insideOnly ? fs::path() : followIgnoringCase("/", parts, 1);
            if (!found.empty() && accept(found.string())) return found.make_preferred().string();
        }
    }
    // Relative to the model, then ever shorter tails of the path: a path
    // from another machine ("C:/work/maps/skin.jpg") often ends in one that
    // holds here ("maps/skin.jpg", "skin.jpg").
    for (size_t first = 0; first < parts.size(); ++first) {
        fs::path found = followIgnoringCase(folder, parts, first, within);
        // Shown and opened with the system's separator throughout.
        if (!found.empty() && accept(found.string())) return found.make_preferred().string();
    }
    return {};
}

}  // namespace

std::string resolveTexturePath(const std::string& named, const std::string& modelFolder, bool insideOnly) {
    if (named.empty()) return {};
    auto accept = [&](const std::string& path) { return !insideOnly || isInsideFolder(path, modelFolder); };
    std::string found = resolveOne(named, modelFolder, insideOnly, accept);
    if (found.empty() && named.find('%') != std::string::npos)
        found = resolveOne(decodePercents(named), modelFolder, insideOnly, accept);
    return found;
}

std::string decodePercents(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

const std::string& TexturePaths::resolve(const std::string& named) {
    auto known = found_.find(named);
    if (known == found_.end()) known = found_.emplace(named, resolveTexturePath(named, folder_, insideOnly_)).first;
    return known->second;
}

std::string canonicalPath(const std::string& path) {
    std::error_code error;
    const fs::path full = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path : full.string();
}

bool isInsideFolder(const std::string& path, const std::string& folder) {
    const fs::path inside = fs::path(canonicalPath(path)).lexically_relative(canonicalPath(folder.empty() ? "." : folder));
    return !inside.empty() && *inside.begin() != ".." && inside != ".";
}
