// glTF (.gltf, .glb, and .vrm, which is a .glb) read by a reader made for
// the format, into the same SourceModel as the other formats, by the same
// file rules (source_files.h), in the import's child process.
#pragma once

#include <string>

#include "tools/arg_convert/source.h"

// Whether the file's name says glTF.
bool isGltfFile(const std::string& path);

// As importModel's work in its child process: false with a sentence in
// `error` when the file cannot be read (an extension it requires that is not
// read here, a URI or buffer that cannot be followed, an accessor past its
// data, numbers that are not finite); true with an empty model for a file
// of points and lines alone.
bool importGltf(const std::string& path, SourceModel& model, std::string& error, bool insideOnly);
