// Shared by the tests of arg-convert, beside cli_support.h's conversion and
// pictures: the tools' paths, the materials a model draws, a TGA's header.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "io/file_stream.h"
#include "model/model.h"
#include "tests/cli/cli_support.h"
#include "textures/tga_header.h"

inline const std::string kConvert = ARG_CONVERT_BINARY;
inline const std::string kArgInfo = ARG_INFO_BINARY;
inline const std::string kShot = HEADVIEW_SHOT_BINARY;

inline std::set<int> materialsOf(const Model& model) {
    std::set<int> found;
    for (int32_t i = 0; i < model.mesh.geometry.numFaces; ++i) found.insert(model.mesh.geometry.faces[i].materialIndex);
    return found;
}

inline TgaHeader readTgaHeader(const std::string& path) {
    const std::vector<uint8_t> bytes = readWholeFile(path);
    uint8_t start[kTgaStartSize] = {}, geometry[kTgaGeometrySize] = {};
    if (bytes.size() >= 18) {
        std::copy(bytes.begin(), bytes.begin() + 3, start);
        std::copy(bytes.begin() + 12, bytes.begin() + 18, geometry);
    }
    return decodeTgaHeader(start, geometry);
}
