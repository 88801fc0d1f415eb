// Shared by the tests of the command-line tools: running a tool as a user
// does, and the model folder most of them start from.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "io/file_stream.h"
#include "model/model.h"
#include "tests/support/child_process.h"
#include "tests/support/model_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"

// ---- Model folders ----

// A 200 by 200 square facing the camera, two faces of material 2.
inline Bytes squareFile(int textureEntries = 3, int16_t material = 2, const std::string& name = "fixture") {
    fixture::MeshFile square;
    square.name = name;
    square.faces = {fixture::meshFace(material, {0, 1, 2}, {0, 0, 1, 0, 1, 1}),
                    fixture::meshFace(material, {0, 2, 3}, {0, 0, 1, 1, 0, 1})};
    square.vertices = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}};
    square.textureEntries = textureEntries;
    return fixture::meshFile(square);
}

// A folder that shows completely: the square in red on slot 2, grey eyes;
// the folder made if missing.
inline void writeSquareFolder(const std::string& folder) {
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(squareFile().writeTo(folder + "/head7.arg")) << folder;
    ASSERT_TRUE(solidTga(2, 2, 24, 128, 128, 128).writeTo(folder + "/3ds_tez1.tga"));
    ASSERT_TRUE(solidTga(2, 2, 24, 128, 128, 128).writeTo(folder + "/3ds_tez2.tga"));
    ASSERT_TRUE(solidTga(2, 2, 24, 255, 0, 0).writeTo(folder + "/3ds_tez3.tga"));
}
inline void writeSquareFolder(const TempDir& folder) { writeSquareFolder(folder.path()); }

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::vector<uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

// A folder writer's journal, field by field, each field ending in a zero
// byte: "R", TEMPORARY, NAME for a rename, "D", NAME for a removal, "E" last.
inline std::vector<uint8_t> journalBytes(const std::vector<std::string>& fields) {
    std::vector<uint8_t> bytes;
    for (const std::string& field : fields) {
        bytes.insert(bytes.end(), field.begin(), field.end());
        bytes.push_back(0);
    }
    return bytes;
}

// ---- Source files and pictures ----

inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// A PNG as headview-shot writes it.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first

    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    // The viewer's blue clear colour.
    bool isBackground(int x, int y) const { return at(x, y)[0] < 8 && at(x, y)[1] < 8 && at(x, y)[2] > 247; }
    double shareNotBackground() const {
        size_t count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) count += isBackground(x, y) ? 0 : 1;
        return width * height > 0 ? double(count) / double(width * height) : 0;
    }
    // The mean of red, green and blue over the pixels that are not background.
    double meanBrightness() const {
        double sum = 0;
        size_t count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (!isBackground(x, y)) {
                    sum += (at(x, y)[0] + at(x, y)[1] + at(x, y)[2]) / 3.0;
                    ++count;
                }
        return count ? sum / double(count) : 0;
    }
};

inline Picture readPng(const std::string& path) {
    Picture picture;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (!data) return picture;
    picture.rgb.assign(data, data + size_t(picture.width) * size_t(picture.height) * 3);
    stbi_image_free(data);
    return picture;
}

// The viewer's frame of the folder as headview-shot draws it; `more` are
// further options (--yaw, --pitch).
inline Picture shoot(const std::string& folder, const std::string& size = "320x256",
                     const std::vector<std::string>& more = {}) {
    const std::string png = folder + "/shot.png";
    std::vector<std::string> args = {folder, png, "--size", size};
    args.insert(args.end(), more.begin(), more.end());
    const ToolRun run = runTool(HEADVIEW_SHOT_BINARY, args);
    EXPECT_EQ(run.status, 0) << run.err;
    return readPng(png);
}

// ---- arg-convert ----

struct Converted {
    ToolRun run;
    int loadResult = -1;
    Model model;
};

// Converts and reads the result back with the viewer's own reader.
inline void convert(const std::vector<std::string>& args, Converted& out, const std::string& outdir) {
    out.run = runTool(ARG_CONVERT_BINARY, args);
    InputFileStream in((outdir + "/head7.arg").c_str());
    if (in.isOpen()) out.loadResult = out.model.load(in);
}

// The texture entry's name as a string.
inline std::string entryName(const Model& model, int slot) {
    const auto& name = model.mesh.textureEntries[slot].name;
    return std::string(reinterpret_cast<const char*>(name), strnlen(reinterpret_cast<const char*>(name), sizeof name));
}

// Every entry of a folder, hidden ones too, with the bytes of each file: a
// folder left as it was compares equal, byte for byte and without leftovers.
inline std::map<std::string, std::vector<uint8_t>> folderBytes(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> entries;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") entries[name] = readWholeFile(folder + "/" + name);
        }
        closedir(dir);
    }
    return entries;
}
