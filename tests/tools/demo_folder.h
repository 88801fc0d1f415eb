// The demo folder that make-demo-head writes, made once per test program.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#ifndef MAKE_DEMO_HEAD_BINARY
#error "MAKE_DEMO_HEAD_BINARY must name the built make-demo-head"
#endif

// Runs make-demo-head with the arguments to its end.
inline ToolRun runDemoHeadBinary(const std::vector<std::string>& args) { return runTool(MAKE_DEMO_HEAD_BINARY, args); }

struct DemoFolder {
    DemoFolder() : status(runDemoHeadBinary({dir.path()}).status) {}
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
