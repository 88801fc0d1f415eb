#include "textures/texture_loader.h"

#include "textures/tga_image.h"

namespace {

GLenum formatForDepth(int depth) { return depth == 32 ? GL_RGBA : depth == 24 ? GL_RGB : GL_LUMINANCE; }

}  // namespace

int TextureLoader::loadTexture(std::string fileName) {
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
