// Finding the texture file a model names as it really is on disk.
#pragma once

#include <string>

// The file that `named` (as a model file writes it: backslashes, another
// letter case, absolute from another machine, relative to the model) stands
// for in `modelFolder`; empty when there is none. With `insideOnly`, a file
// outside `modelFolder` does not count.
std::string resolveTexturePath(const std::string& named, const std::string& modelFolder, bool insideOnly = false);
// Whether `path` lies inside `folder` once links and ".." are followed.
bool isInsideFolder(const std::string& path, const std::string& folder);
// `text` with each %XX taken for the byte it encodes, as URIs write names.
std::string decodePercents(const std::string& text);
// `path` absolute, with links and ".." followed where they exist.
std::string canonicalPath(const std::string& path);
