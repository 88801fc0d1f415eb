// A real OpenGL context for tests: a GLUT window on the X server named by
// DISPLAY (test.sh starts Xvfb with Mesa's software renderer).
#pragma once

#include <GL/glut.h>

#include <array>
#include <cstdint>

// Opens a new double-buffered RGBA window with a depth buffer, with a fresh
// context of its own (texture names start again at 1), and makes it current.
// Closed at scope exit.
class GlWindow {
public:
    explicit GlWindow(int width = 64, int height = 64);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    int id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Lets GLUT handle pending window events (map, reshape).
    static void processEvents();

private:
    int id_;
    int width_;
    int height_;
};

// RGBA of one pixel of the buffer currently read (x, y from the bottom left).
std::array<uint8_t, 4> readPixel(int x, int y);
