// Gives drawing a target of its own size: a framebuffer object with a colour and a depth
// renderbuffer, bound by the constructor and left bound for the caller's drawing and read(). A
// failure is kept as text in problem_.
#define GL_GLEXT_PROTOTYPES 1
#include "tools/display/offscreen_framebuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

OffscreenFramebuffer::OffscreenFramebuffer(int width, int height) : width_(width), height_(height) {
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSide);
    // Judged before anything is made: framebuffer_ stays 0, and the destructor then touches
    // nothing.
    if (maxSide < width || maxSide < height) {
        problem_ = "OpenGL draws at most " + std::to_string(maxSide) + " pixels a side";
        return;
    }
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(2, renderbuffers_);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
    // The names exist even when this fails, so the destructor still deletes them.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        problem_ = "OpenGL cannot draw off screen (framebuffer incomplete)";
}

OffscreenFramebuffer::~OffscreenFramebuffer() {
    if (framebuffer_) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(2, renderbuffers_);
        glDeleteFramebuffers(1, &framebuffer_);
    }
}

std::vector<uint8_t> OffscreenFramebuffer::read(int channels) const {
    std::vector<uint8_t> pixels(size_t(width_) * size_t(height_) * size_t(channels));
    // The default alignment of 4 would pad RGB rows: a width of 5 takes 15 bytes, padded to 16,
    // and the rows would overrun the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
