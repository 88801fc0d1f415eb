// The demo folder that make-demo-head writes, made once per test program.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

#ifndef MAKE_DEMO_HEAD_BINARY
#error "MAKE_DEMO_HEAD_BINARY must name the built make-demo-head"
#endif

// Runs make-demo-head with the arguments (already quoted for the shell);
// its exit status, or -1 when it did not end normally. Standard output and
// error go to the files named, when given.
inline int runMakeDemoHead(const std::string& arguments, const std::string& out = "/dev/null",
                           const std::string& err = "/dev/null") {
    std::string command = std::string("'") + MAKE_DEMO_HEAD_BINARY + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct DemoFolder {
    DemoFolder() : status(runMakeDemoHead("'" + dir.path() + "'")) {}
    std::string path() const { return dir.path(); }
    std::string file(const std::string& name) const { return dir.file(name); }

    TempDir dir;
    int status;
};

inline const DemoFolder& demoFolder() {
    static const DemoFolder folder;
    return folder;
}

// The texture files of the demo, slot by slot.
constexpr int kDemoTextures = 7;
inline const char* const kDemoTextureFiles[kDemoTextures] = {
    "3ds_tez1.tga", "3ds_tez2.tga", "3ds_tez3.tga", "3ds_tez4.tga",
    "3ds_tez5.tga", "3ds_tez6.tga", "3ds_tez7.tga",
};
