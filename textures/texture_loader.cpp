#include "textures/texture_loader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "textures/tga_image.h"

namespace {

GLenum formatForDepth(int depth) { return depth == 32 ? GL_RGBA : depth == 24 ? GL_RGB : GL_LUMINANCE; }

// The pixels in a buffer from malloc, for the callers that free them.
uint8_t* copyToMalloc(const std::vector<uint8_t>& pixels) {
    auto* copy = static_cast<uint8_t*>(std::malloc(pixels.empty() ? 1 : pixels.size()));
    if (copy && !pixels.empty()) std::memcpy(copy, pixels.data(), pixels.size());
    return copy;
}

}  // namespace

int TextureLoader::loadTexture(std::string fileName) { return loadTga(fileName); }

int TextureLoader::loadTga(std::string fileName) {
    GLuint name = 0;
    glGenTextures(1, &name);

    TgaImage image;
    TgaReadRules rules;
    // Sides this OpenGL refuses are refused from the header, before the
    // pixels are read.
    rules.acceptSide = [this](int32_t side) { return isValidSize(side); };
    if (int result = readTgaImage(fileName, image, rules)) return result;
    const int32_t width = image.header.width;
    const int32_t height = image.header.height;
    pixelFormat = formatForDepth(image.header.depth);

    uploadTextureImage(name, pixelFormat, width, height, image.pixels.empty() ? nullptr : image.pixels.data());
    return int(name);
}

void uploadTextureImage(GLuint name, GLenum format, int32_t width, int32_t height, const void* pixels) {
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLfloat(GL_MODULATE));
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
}

bool TextureLoader::isValidSize(int32_t dimension) {
    // Asked once: the largest side does not change within a process's
    // context. Without a context the query leaves 0, and the next load asks again.
    static GLint largest = 0;
    if (largest <= 0) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return dimension >= 0 && (largest <= 0 || dimension <= largest);
}

uint8_t* TextureLoader::readPixels(FILE* file, uint32_t pixelCount, int depth) {
    switch (depth) {
    case 32: return readRgba(file, pixelCount);
    case 24: return readRgb(file, pixelCount);
    case 8: return readLuminance(file, pixelCount);
    default: return nullptr;
    }
}

uint8_t* TextureLoader::readRgba(FILE* file, uint32_t pixelCount) { return readAs(file, pixelCount, 32); }
uint8_t* TextureLoader::readRgb(FILE* file, uint32_t pixelCount) { return readAs(file, pixelCount, 24); }
uint8_t* TextureLoader::readLuminance(FILE* file, uint32_t pixelCount) { return readAs(file, pixelCount, 8); }

uint8_t* TextureLoader::readAs(FILE* file, uint32_t pixelCount, int depth) {
    std::vector<uint8_t> pixels;
    if (!readTgaPixels(file, pixelCount, unsigned(depth) / 8u, pixels)) return nullptr;
    uint8_t* copy = copyToMalloc(pixels);
    if (copy) pixelFormat = formatForDepth(depth);
    return copy;
}
