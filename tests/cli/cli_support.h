// Shared by the tests of the command-line tools: running a tool as a user
// does, and model folders built byte by byte at the offsets of the format.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"

struct ToolRun {
    int status = -1;  // exit status, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Runs `binary` with `args` in `cwd` (the test's own when empty); with
// `withoutDisplay` the tool finds no DISPLAY in its environment.
inline ToolRun runTool(const std::string& binary, const std::vector<std::string>& args, const std::string& cwd = "",
                       bool withoutDisplay = false) {
    TempDir capture;
    const std::string outPath = capture.file("out"), errPath = capture.file("err");
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        if (withoutDisplay) unsetenv("DISPLAY");
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    ToolRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    const std::vector<uint8_t> out = readWholeFile(outPath), err = readWholeFile(errPath);
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    return run;
}

// ---- Model files ----

constexpr uint32_t kWide = 65538;    // 116-byte faces, label entries
constexpr uint32_t kNarrow = 65537;  // 84-byte faces, no label entries

struct FixtureFace {
    int16_t material = 2;
    std::array<uint16_t, 3> corners{0, 1, 2};
    std::array<float, 6> uv{0, 0, 1, 0, 0, 1};
    std::array<float, 9> normals{0, 0, 1, 0, 0, 1, 0, 0, 1};  // corner by corner
};

// One face image: 116 bytes (newer layout) or 84 (older).
inline Bytes faceBytes(const FixtureFace& f, uint32_t version) {
    Bytes b;
    b.u16(0).i16(f.material);                 // 0 wordA, 2 materialIndex
    if (version >= kWide) b.u16(0xFFFF);      // 4 wordB (newer layout only)
    b.u16(0xFFFF);                            // wordC
    for (uint16_t c : f.corners) b.u16(c);    // vertexIndices
    for (float n : f.normals) b.f32(n);       // cornerNormals
    for (float t : f.uv) b.f32(t);            // cornerTexCoords
    b.fill(12);                               // blockA
    if (version >= kWide) b.fill(12).fill(12).fill(6);  // blockB, blockC, blockD
    return b;
}

// One vertex image, 30 bytes.
inline Bytes vertexBytes(float x, float y, float z) {
    Bytes b;
    b.f32(x).f32(y).f32(z).fill(12).fill(4).fill(2);
    return b;
}

// One texture entry image, 1094 bytes: name, word, 4 discarded bytes, block.
inline Bytes textureEntryBytes(const std::string& name) {
    Bytes b;
    b.name(name).u16(0).u32(0xDEADBEEF).fill(1024);
    return b;
}

// A whole file without attribute sets and nodes: the mesh section only.
inline Bytes meshFile(const std::vector<FixtureFace>& faces, const std::vector<std::array<float, 3>>& vertices,
                      int textureEntries, uint32_t version = kWide, const std::string& name = "fixture") {
    Bytes b = modelHeader(version, "arg00", name);
    b.i32(0);  // 73: attribute sets
    b.i32(0);  // 77: nodes
    b.i32(int32_t(faces.size()));  // 81: faces
    for (const FixtureFace& f : faces) b.append(faceBytes(f, version));
    b.i32(int32_t(vertices.size()));
    for (const auto& v : vertices) b.append(vertexBytes(v[0], v[1], v[2]));
    b.i32(textureEntries);
    for (int i = 0; i < textureEntries; ++i) b.append(textureEntryBytes("entry " + std::to_string(i)));
    b.i32(0).i32(0);  // value entries, list entries
    if (version >= kWide) b.i32(0);  // label entries
    return b;
}

// A 200 by 200 square facing the camera, two faces of material 2.
inline Bytes squareFile(int textureEntries = 3, int16_t material = 2) {
    FixtureFace lower{material, {0, 1, 2}, {0, 0, 1, 0, 1, 1}};
    FixtureFace upper{material, {0, 2, 3}, {0, 0, 1, 1, 0, 1}};
    return meshFile({lower, upper}, {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}},
                    textureEntries);
}

// A 2 by 2 24-bit image of one colour, stored blue, green, red.
inline Bytes solidTga(uint8_t red, uint8_t green, uint8_t blue) {
    Bytes b = tgaHeader(kImageTypeTrueColour, 2, 2, 24);
    for (int i = 0; i < 4; ++i) b.u8(blue).u8(green).u8(red);
    return b;
}

// A folder that shows completely: the square in red on slot 2, grey eyes.
inline void writeSquareFolder(const TempDir& folder) {
    folder.write("head7.arg", squareFile().data());
    folder.write("3ds_tez1.tga", solidTga(128, 128, 128).data());
    folder.write("3ds_tez2.tga", solidTga(128, 128, 128).data());
    folder.write("3ds_tez3.tga", solidTga(255, 0, 0).data());
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
