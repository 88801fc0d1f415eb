// A framebuffer object with colour and depth of a given size, bound for
// drawing and reading while it lives: frames drawn into it are neither cut by
// the screen's size nor covered by other windows. Its names live apart from
// texture names, so the texture table's slot rule holds as in the viewer.
// Needs a current OpenGL context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class OffscreenFramebuffer {
public:
    OffscreenFramebuffer(int width, int height);
    // Binds the window's own framebuffer again.
    ~OffscreenFramebuffer();
    OffscreenFramebuffer(const OffscreenFramebuffer&) = delete;
    OffscreenFramebuffer& operator=(const OffscreenFramebuffer&) = delete;

    bool ok() const { return problem_.empty(); }
    // Why it cannot be drawn into, for a message; empty when it can.
    const std::string& problem() const { return problem_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The pixels as OpenGL holds them, rows from the bottom; `channels` 3
    // reads RGB, 4 RGBA, a byte each.
    std::vector<uint8_t> read(int channels) const;

private:
    int width_;
    int height_;
    std::string problem_;
    unsigned framebuffer_ = 0;
    unsigned renderbuffers_[2] = {};
};
