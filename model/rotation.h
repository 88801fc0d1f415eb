// A turn in space as OpenGL's glRotate makes it: `degrees` counter-clockwise
// about an axis, as a 3 by 3 matrix. The one rotation of the tools that move
// geometry the way the viewer draws it, without OpenGL.
#pragma once

#include <cmath>

#include "model/vec3.h"

struct Rotation {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    // `degrees` about the axis (x, y, z), which need not be of unit length;
    // a zero axis gives no turn.
    static Rotation about(double degrees, double x, double y, double z) {
        const double length = std::sqrt(x * x + y * y + z * z);
        Rotation r;
        if (!(length > 0)) return r;
        x /= length;
        y /= length;
        z /= length;
        const double a = radians(degrees), c = std::cos(a), s = std::sin(a), t = 1 - c;
        r.m[0][0] = t * x * x + c;
        r.m[0][1] = t * x * y - s * z;
        r.m[0][2] = t * x * z + s * y;
        r.m[1][0] = t * x * y + s * z;
        r.m[1][1] = t * y * y + c;
        r.m[1][2] = t * y * z - s * x;
        r.m[2][0] = t * x * z - s * y;
        r.m[2][1] = t * y * z + s * x;
        r.m[2][2] = t * z * z + c;
        return r;
    }
    static Rotation about(double degrees, Vec3 axis) { return about(degrees, axis.x, axis.y, axis.z); }

    // This rotation after `first`, as two glRotated calls in the order
    // this, first.
    Rotation operator*(const Rotation& first) const {
        Rotation r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m[i][0] * first.m[0][j] + m[i][1] * first.m[1][j] + m[i][2] * first.m[2][j];
        return r;
    }

    Rotation inverse() const {
        Rotation r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
        return r;
    }

    Vec3 apply(Vec3 v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    void apply(const double in[3], double out[3]) const {
        const Vec3 v = apply(Vec3{in[0], in[1], in[2]});
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
    }
};

// `v` turned by `degrees` about `axis`.
inline Vec3 rotate(Vec3 v, Vec3 axis, double degrees) { return Rotation::about(degrees, axis).apply(v); }
