// make-demo-head OUTDIR: writes a demo model folder for the viewer, the model
// file head7.arg and its textures, all made procedurally.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/make_demo_head/demo_head.h"

namespace {

constexpr int kExitBadUsage = 2;
constexpr int kExitCannotWrite = 1;

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: make-demo-head OUTDIR\n"
                 "Writes head7.arg (version 65538) and its seven textures 3ds_tez1.tga ..\n"
                 "3ds_tez7.tga into OUTDIR, made if missing, all drawn procedurally and the same\n"
                 "on every run. Run the viewer inside OUTDIR to see the head.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        usage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("make-demo-head 1.0.0\n");
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        usage(stderr);
        return kExitBadUsage;
    }
    std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "make-demo-head: %s: cannot make the folder: %s\n", folder.c_str(),
                     error ? error.message().c_str() : "not a folder");
        return kExitCannotWrite;
    }
    std::string failed;
    if (!writeDemoFolder(folder, failed)) {
        std::fprintf(stderr, "make-demo-head: %s: cannot write the file: %s\n", failed.c_str(), std::strerror(errno));
        return kExitCannotWrite;
    }
    return 0;
}
