// Feeds arbitrary bytes to the TGA loader as a texture file, with a real
// OpenGL context: a GLUT window opened once on the X server of DISPLAY.
#include <GL/freeglut.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "textures/texture_loader.h"

namespace {

std::string texturePath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // What GLUT and the OpenGL driver keep for the life of the context is
    // theirs; leak checking covers everything from the first input on.
    __lsan::ScopedDisabler driverAllocations;
    glutInit(argc, *argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(64, 64);
    glutCreateWindow("tga fuzzer");
    glutDisplayFunc([] {});
    glutMainLoopEvent();
    // One scratch file for every input, in memory-backed storage when there is some.
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    texturePath = std::string(folder) + "/tga-fuzzer-" + std::to_string(getpid()) + ".tga";
    std::atexit([] { std::remove(texturePath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(texturePath.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);

    TextureLoader loader;
    int result = loader.loadTexture(texturePath);
    if (result == 0 || result < -2) __builtin_trap();
    // The viewer keeps every name; the fuzzer frees the loader's name (the
    // one below the next free name) and its image again, so that memory stays
    // flat over millions of inputs.
    GLuint names[2] = {0, 0};
    glGenTextures(1, &names[1]);
    names[0] = names[1] - 1;
    if (result > 0 && GLuint(result) != names[0]) __builtin_trap();
    glDeleteTextures(2, names);
    return 0;
}
