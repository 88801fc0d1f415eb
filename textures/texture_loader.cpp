#include "textures/texture_loader.h"

#include <cstdlib>

#include "io/regular_file.h"
#include "textures/tga_header.h"

namespace {

// Bytes from the current position to the end, or -1 when unknown.
int64_t bytesLeft(FILE* file) {
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
    return int64_t(end) - int64_t(here);
}

// One read of the whole block; refused before the allocation when the file
// cannot hold it, so a tiny file cannot reserve gigabytes.
uint8_t* readBlock(FILE* file, uint32_t pixelCount, unsigned bytesPerPixel) {
    uint64_t size = uint64_t(pixelCount) * bytesPerPixel;
    int64_t left = bytesLeft(file);
    if (left >= 0 && uint64_t(left) < size) return nullptr;
    if (size > SIZE_MAX) return nullptr;
    auto* pixels = static_cast<uint8_t*>(std::malloc(size ? size_t(size) : 1));
    if (!pixels) return nullptr;
    if (std::fread(pixels, 1, size_t(size), file) != size_t(size)) {
        std::free(pixels);
        return nullptr;
    }
    return pixels;
}

// Stored blue first; OpenGL wants red first.
void swapRedBlue(uint8_t* pixels, uint32_t pixelCount, unsigned bytesPerPixel) {
    for (uint64_t i = 0; i < pixelCount; ++i) {
        uint8_t* pixel = pixels + i * bytesPerPixel;
        uint8_t blue = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = blue;
    }
}

}  // namespace

int TextureLoader::loadTexture(std::string fileName) { return loadTga(fileName); }

int TextureLoader::loadTga(std::string fileName) {
    GLuint name = 0;
    glGenTextures(1, &name);

    // Read-only: a texture on a read-only file or folder must still load.
    // Regular files only: a FIFO would block the viewer's start for ever.
    FILE* file = openRegularFile(fileName.c_str(), "rb");
    if (!file) return kTextureUnreadable;

    uint8_t start[3] = {};
    uint8_t geometry[6] = {};
    size_t gotStart = std::fread(start, 1, sizeof start, file);
    size_t gotGeometry = 0;
    if (std::fseek(file, 12, SEEK_SET) == 0) gotGeometry = std::fread(geometry, 1, sizeof geometry, file);
    if (gotStart != sizeof start || gotGeometry != sizeof geometry) {
        std::fclose(file);
        return kTextureUnreadable;
    }
    const TgaHeader header = decodeTgaHeader(start, geometry);
    if (!isAcceptedTgaType(header)) {
        std::fclose(file);
        return kTextureUnreadable;
    }
    const int32_t width = header.width;
    const int32_t height = header.height;
    const int depth = header.depth;
    const uint32_t pixelCount = uint32_t(width) * uint32_t(height);
    if (!isValidSize(width) || !isValidSize(height) || !isSupportedTgaDepth(header.depth)) {
        std::fclose(file);
        return kTextureUnreadable;
    }
    uint8_t* pixels = readPixels(file, pixelCount, depth);
    std::fclose(file);
    if (!pixels) return kTexturePixelsMissing;

    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(GL_MODULATE));
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(pixelFormat), width, height, 0, pixelFormat,
                 GL_UNSIGNED_BYTE, pixels);
    std::free(pixels);
    return int(name);
}

bool TextureLoader::isValidSize(int32_t) { return true; }

uint8_t* TextureLoader::readPixels(FILE* file, uint32_t pixelCount, int depth) {
    switch (depth) {
    case 32: return readRgba(file, pixelCount);
    case 24: return readRgb(file, pixelCount);
    case 8: return readLuminance(file, pixelCount);
    default: return nullptr;
    }
}

uint8_t* TextureLoader::readRgba(FILE* file, uint32_t pixelCount) {
    uint8_t* pixels = readBlock(file, pixelCount, 4);
    if (!pixels) return nullptr;
    swapRedBlue(pixels, pixelCount, 4);
    pixelFormat = GL_RGBA;
    return pixels;
}

uint8_t* TextureLoader::readRgb(FILE* file, uint32_t pixelCount) {
    uint8_t* pixels = readBlock(file, pixelCount, 3);
    if (!pixels) return nullptr;
    swapRedBlue(pixels, pixelCount, 3);
    pixelFormat = GL_RGB;
    return pixels;
}

uint8_t* TextureLoader::readLuminance(FILE* file, uint32_t pixelCount) {
    uint8_t* pixels = readBlock(file, pixelCount, 1);
    if (!pixels) return nullptr;
    pixelFormat = GL_LUMINANCE;
    return pixels;
}
