// Shared by the tests of the command-line tools: running a tool as a user
// does, and the model folder most of them start from.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/model_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"

// ---- Model folders ----

// A 200 by 200 square facing the camera, two faces of material 2.
inline Bytes squareFile(int textureEntries = 3, int16_t material = 2) {
    fixture::MeshFile square;
    square.faces = {fixture::meshFace(material, {0, 1, 2}, {0, 0, 1, 0, 1, 1}),
                    fixture::meshFace(material, {0, 2, 3}, {0, 0, 1, 1, 0, 1})};
    square.vertices = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}};
    square.textureEntries = textureEntries;
    return fixture::meshFile(square);
}

// A folder that shows completely: the square in red on slot 2, grey eyes.
inline void writeSquareFolder(const TempDir& folder) {
    folder.write("head7.arg", squareFile().data());
    folder.write("3ds_tez1.tga", solidTga(2, 2, 24, 128, 128, 128).data());
    folder.write("3ds_tez2.tga", solidTga(2, 2, 24, 128, 128, 128).data());
    folder.write("3ds_tez3.tga", solidTga(2, 2, 24, 255, 0, 0).data());
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
