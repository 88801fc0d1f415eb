// Where fixed-function OpenGL puts a point and what colour it lights it,
// worked out on the CPU from the viewer's camera, head and eye transforms
// and its lights, so that tests can check the pixels the renderer leaves
// without reusing the renderer's own code. Matrices are column-major, as in
// OpenGL. The numbers are stated here independently of the viewer's.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace glmath {

constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
    double x, y, z;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }

struct Vec2 {
    double x, y;
};
double distance(Vec2 a, Vec2 b);

using Mat4 = std::array<double, 16>;

Mat4 operator*(const Mat4& a, const Mat4& b);
Mat4 translation(Vec3 t);
// Rotation by `degrees` about `axis` (normalised here), counter-clockwise
// when the axis points at the viewer.
Mat4 rotation(double degrees, Vec3 axis);
Mat4 perspective(double fovyDegrees, double aspect, double zNear, double zFar);
// m * (p, w).
std::array<double, 4> transformed(const Mat4& m, Vec3 p, double w = 1);

// The camera and the head's turn: T(0,0,-500) Rx(20) Ry(-yaw) Rx(-pitch).
Mat4 headMatrix(double yaw, double pitch);

struct Eye {
    Vec3 pivot;
    double tilt;
};
extern const Eye kEye1;  // material 0, texture name 1
extern const Eye kEye2;  // material 1, texture name 2

// An eye within the head: turned through its pivot by 1.2 yaw and 1.4 pitch
// and by its fixed tilt about (0, 1, 1).
Mat4 eyeMatrix(const Eye& eye, double yaw, double pitch);

// Window position (pixels from the bottom left) of a model point in a
// window of this size, under the viewer's projection (70 degrees, near 3, far 700).
Vec2 windowPosition(const Mat4& modelView, Vec3 p, int width, int height);

// Mean of the three points from `first` on.
Vec3 centroid(const std::vector<Vec3>& v, size_t first = 0);

using Rgba = std::array<int, 4>;

// The lit colour of a face with this normal modulating its texel. Material
// defaults (ambient 0.2, diffuse 0.8, no specular) under the light-model
// ambient 0.2 and light 0 (ambient 0.5, diffuse 1, from the viewer along +z):
// 0.2 * 0.2 + 0.5 * 0.2 + 0.8 * max(N.L, 0). Lights 1 and 2 add nothing:
// their ambient and diffuse are black and the material has no specular.
// Alpha is the diffuse alpha 1 times the texel's.
Rgba litTexel(const Mat4& modelView, Vec3 normal, Rgba texel);

// An 8-bit framebuffer rounds the lit colour and then the product with the
// texel: two roundings of half a step each, so 2 covers any conforming result.
constexpr int kColourTolerance = 2;

// Red, green and blue each within the tolerance.
bool near(const Rgba& a, const Rgba& b, int tolerance = kColourTolerance);
// "(r, g, b)", for messages.
std::string show(const Rgba& c);

}  // namespace glmath
