// Finding the texture file a model names as it really is on disk.
#pragma once

#include <map>
#include <string>
#include <utility>

// The file that `named` (as a model file writes it: backslashes, another
// letter case, absolute from another machine, relative to the model) stands
// for in `modelFolder`; empty when there is none. With `insideOnly`, a file
// outside `modelFolder` does not count.
std::string resolveTexturePath(const std::string& named, const std::string& modelFolder, bool insideOnly = false);

// resolveTexturePath for one model's folder, each distinct name resolved
// once: a model may name one path (of a few hundred "a/.." steps) from a
// thousand materials. With `insideOnly` the search never reads a folder
// outside the model's.
class TexturePaths {
public:
    TexturePaths(std::string modelFolder, bool insideOnly) : folder_(std::move(modelFolder)), insideOnly_(insideOnly) {}
    const std::string& resolve(const std::string& named);
    // How many distinct names it resolved.
    size_t resolved() const { return found_.size(); }

private:
    std::string folder_;
    bool insideOnly_;
    std::map<std::string, std::string> found_;
};
// Whether `path` lies inside `folder` once links and ".." are followed.
bool isInsideFolder(const std::string& path, const std::string& folder);
// `text` with each %XX taken for the byte it encodes, as URIs write names.
std::string decodePercents(const std::string& text);
// `path` absolute, with links and ".." followed where they exist.
std::string canonicalPath(const std::string& path);
