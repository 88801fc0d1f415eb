// Loads one uncompressed TGA file into a new OpenGL 2-D texture, read by the
// rules of textures/tga_image.h.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>

#include "textures/tga_header.h"

// What the loader does with decoded pixels (rows as in the file, format
// GL_RGBA, GL_RGB or GL_LUMINANCE): binds `name` and gives it the wrap,
// filters, texture mode and image. The first-frame benchmark's floor
// uploads with it too.
void uploadTextureImage(GLuint name, GLenum format, int32_t width, int32_t height, const void* pixels);

class TextureLoader {
public:
    // Always generates one texture name first, whatever the outcome, so the
    // n-th load of a fresh context owns name n. Needs a current context.
    int loadTexture(std::string fileName);

    // A width or height that this OpenGL takes: at most its
    // GL_MAX_TEXTURE_SIZE, asked once per process.
    bool isValidSize(int32_t dimension);

    GLenum pixelFormat = GL_RGBA;
};
