/*
 * Recomputes in plain arithmetic where a model point lands in the window and how a texel is lit,
 * for comparison with pixels read back. Matrices are column-major as in OpenGL, and in a product
 * the rightmost factor acts first. headMatrix() and eyeMatrix() place the model, and
 * windowPosition() and litTexel() take the result.
 */
#include "tests/support/gl_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace glmath {

namespace {

const Vec3 kAxisX{1, 0, 0};
const Vec3 kAxisY{0, 1, 0};

}  // namespace

const Eye kEye1{{33.962811, 40.770615, 35.0}, -9};
const Eye kEye2{{-36.21793, 39.562206, 35.0}, 9};

double distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    // The element at a row and column is stored at col * 4 + row.
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) r[col * 4 + row] += a[k * 4 + row] * b[col * 4 + k];
    return r;
}

Mat4 translation(Vec3 t) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1}; }

Mat4 rotation(double degrees, Vec3 axis) {
    double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // The axis may have any length but zero.
    double x = axis.x / length, y = axis.y / length, z = axis.z / length;
    double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180), t = 1 - c;
    return {x * x * t + c,     y * x * t + z * s, x * z * t - y * s, 0,
            x * y * t - z * s, y * y * t + c,     y * z * t + x * s, 0,
            x * z * t + y * s, y * z * t - x * s, z * z * t + c,     0,
            0,                 0,                 0,                 1};
}

Mat4 perspective(double fovyDegrees, double aspect, double zNear, double zFar) {
    // Dividing by 360 halves the angle as it turns it into radians: 70 degrees gives 1 / tan 35,
    // about 1.43.
    double f = 1 / std::tan(fovyDegrees * kPi / 360);
    Mat4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1;
    m[14] = 2 * zFar * zNear / (zNear - zFar);
    return m;
}

std::array<double, 4> transformed(const Mat4& m, Vec3 p, double w) {
    std::array<double, 4> r{};
    const double in[4] = {p.x, p.y, p.z, w};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k) r[row] += m[k * 4 + row] * in[k];
    return r;
}

Mat4 headMatrix(double yaw, double pitch) {
    // The point is pitched, then yawed, then tipped by 20 degrees, and last moved 500 away from
    // the viewer.
    return translation({0, 0, -500}) * rotation(20, kAxisX) * rotation(-yaw, kAxisY) * rotation(-pitch, kAxisX);
}

Mat4 eyeMatrix(const Eye& eye, double yaw, double pitch) {
    // The eye turns about its own pivot, which is moved to the origin and back, so the pivot
    // itself follows the head alone. At zero pitch and tilt, a yaw of 10 turns the head by -10 and
    // the eye by 12, leaving 2.
    return headMatrix(yaw, pitch) * translation(eye.pivot) * rotation(1.2 * yaw, kAxisY) *
           rotation(1.4 * pitch, kAxisX) * rotation(eye.tilt, {0, 1, 1}) * translation(-eye.pivot);
}

Vec2 windowPosition(const Mat4& modelView, Vec3 p, int width, int height) {
    std::array<double, 4> clip = transformed(perspective(70, double(width) / height, 3, 700) * modelView, p);
    // Dividing by w gives -1 to 1, mapped to pixels from the bottom left: 0.5 in a width of 400 is
    // 300.
    return {(clip[0] / clip[3] + 1) / 2 * width, (clip[1] / clip[3] + 1) / 2 * height};
}

Vec3 centroid(const std::vector<Vec3>& v, size_t first) {
    return {(v[first].x + v[first + 1].x + v[first + 2].x) / 3, (v[first].y + v[first + 1].y + v[first + 2].y) / 3,
            (v[first].z + v[first + 1].z + v[first + 2].z) / 3};
}

Rgba litTexel(const Mat4& modelView, Vec3 normal, Rgba texel) {
    // A w of 0 keeps the translation out of a direction.
    std::array<double, 4> n = transformed(modelView, normal, 0);
    double nDotL = n[2] / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The light shines along the view axis. A texel value of 200 becomes 188 when facing the
    // viewer and 28 when turned away.
    double light = std::min(1.0, 0.14 + 0.8 * std::max(0.0, nDotL));
    return {int(std::lround(texel[0] * light)), int(std::lround(texel[1] * light)),
            int(std::lround(texel[2] * light)), texel[3]};
}

bool near(const Rgba& a, const Rgba& b, int tolerance) {
    // Alpha is not compared.
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

std::string show(const Rgba& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

}  // namespace glmath
