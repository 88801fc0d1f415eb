// Rotations as the renderer's glRotated makes them, for the tools that move
// geometry the way the viewer draws it (an eye's fixed tilt, the head's turn)
// without OpenGL.
#pragma once

#include <cmath>

struct Rotation {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    // `degrees` about the axis (x, y, z), which need not be of unit length.
    static Rotation about(double degrees, double x, double y, double z) {
        const double length = std::sqrt(x * x + y * y + z * z);
        Rotation r;
        if (!(length > 0)) return r;
        x /= length;
        y /= length;
        z /= length;
        const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), t = 1 - c;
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

    void apply(const double in[3], double out[3]) const {
        for (int i = 0; i < 3; ++i) out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
    }
};
