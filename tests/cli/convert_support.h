// Shared by the tests of arg-convert: writing a source, converting it as a
// user does and reading the folder back with the viewer's own reader, and
// its picture by headview-shot.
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

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

struct Converted {
    ToolRun run;
    int loadResult = -1;
    Model model;
};

// Converts and reads the result back with the viewer's own reader.
inline void convert(const std::vector<std::string>& args, Converted& out, const std::string& outdir) {
    out.run = runTool(kConvert, args);
    InputFileStream in((outdir + "/head7.arg").c_str());
    if (in.isOpen()) out.loadResult = out.model.load(in);
}

inline std::set<int> materialsOf(const Model& model) {
    std::set<int> found;
    for (int32_t i = 0; i < model.mesh.geometry.numFaces; ++i) found.insert(model.mesh.geometry.faces[i].materialIndex);
    return found;
}

// headview-shot's picture of a folder; `options` after the size.
inline Picture shoot(const std::string& folder, const std::string& size = "320x256",
                     const std::vector<std::string>& options = {}) {
    const std::string png = folder + "/shot.png";
    std::vector<std::string> args = {folder, png, "--size", size};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = runTool(kShot, args);
    EXPECT_EQ(run.status, 0) << run.err;
    Picture picture = readPng(png);
    std::remove(png.c_str());
    return picture;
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
