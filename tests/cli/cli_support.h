// Shared by the tests of the command-line tools: running a tool as a user
// does, and the model folder most of them start from.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/model_bytes.h"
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
