/*
 * Turns the implicit head solid into textured triangle meshes: skin, hair, ears, eyeballs, lashes
 * and body. A SurfaceMap first casts one ray per grid point from the head's centre and stores
 * where it meets the solid, with the normal, hair depth and crease shading found there. Skin and
 * hair are both laid over that grid and use its fractions as texture coordinates, so a colour
 * sampled at (s, t) lands on the same spot of the mesh. The other parts are built from formulas of
 * their own, placed by the shape's surface, eye frames, lid edges or midline.
 */
#include "tools/make_demo_head/head_parts.h"

#include <cmath>

#include "model/rotation.h"

namespace {

// Unit vector for angles in degrees: polar 0 is straight up, azimuth 0 faces +z and azimuth 90
// faces +x. Azimuth -180 and 180 both point to the back, where the grid's seam lies.
Vec3 direction(double azimuth, double polar) {
    double a = radians(azimuth), p = radians(polar);
    return {std::sin(p) * std::sin(a), std::cos(p), std::sin(p) * std::cos(a)};
}

// The grid's angles: dense over the face, which looks along +z.
const WarpedAxis& azimuthAxis() {
    // The axis does not depend on the grid's size, so a given fraction means the same angle in a
    // coarse map and a fine one.
    static const WarpedAxis axis(-180, 180, 0, 55, 1.6);
    return axis;
}
const WarpedAxis& polarAxis() {
    static const WarpedAxis axis(0, 180, 108, 32, 1.3);
    return axis;
}

// Flips a part whose normals mostly point towards `inside`.
void orientOutward(MeshPart& part, Vec3 inside) {
    // A majority vote rather than a test per vertex, because hollows such as the ear's can have
    // single normals that point towards `inside` on a correctly wound part. The normals must be
    // filled in before the call.
    int inward = 0;
    for (size_t i = 0; i < part.positions.size(); ++i)
        if (dot(part.normals[i], part.positions[i] - inside) < 0) ++inward;
    if (inward * 2 <= int(part.positions.size())) return;
    for (Vec3& n : part.normals) n = -n;
    for (Triangle& t : part.triangles) {
        // Swapping two corners reverses the winding to match the negated normals; the texture
        // coordinates must be swapped with them or the image would be scrambled within each
        // triangle.
        std::swap(t.vertex[1], t.vertex[2]);
        std::swap(t.texCoord[1], t.texCoord[2]);
    }
}

// Darkening of creases: how much the solid closes in along the normal.
double occlusion(const HeadShape& shape, Vec3 p, Vec3 n) {
    double sum = 0;
    for (int i = 1; i <= 4; ++i) {
        double h = 2.5 * i;
        // Over open, flat ground the distance at height h is about h and the term is 0; where
        // another surface is near, the distance falls short and the term grows towards 1 / i.
        // Close samples therefore weigh most, and the clamp drops the negative sums.
        sum += (h - shape.distance(p + n * h)) / h / i;
    }
    return clamp01(sum * 0.9);
}

}  // namespace

// Both counts must be at least 1, since they are divided by. Each row stores columns + 1 points,
// the last one repeating the first so that sampling can blend right up to the seam.
SurfaceMap::SurfaceMap(const HeadShape& shape, int rows, int columns) : rows_(rows), columns_(columns) {
    size_t count = size_t(rows + 1) * size_t(columns + 1);
    points_.resize(count);
    normals_.resize(count);
    hairDepth_.resize(count);
    occlusion_.resize(count);
    for (int r = 0; r <= rows; ++r) {
        double polar = polarAxis().angleAt(double(r) / rows);
        for (int c = 0; c <= columns; ++c) {
            size_t i = index(r, c);
            // The poles and the seam repeat one ray, so they are one point.
            int column = (r == 0 || r == rows) ? 0 : c % columns;
            // Column 0 of the row is filled before any column that copies it. Copying, rather than
            // casting the ray again, keeps the repeated points identical to the last bit, so no
            // crack can open.
            if (column != c) {
                size_t j = index(r, column);
                points_[i] = points_[j];
                normals_[i] = normals_[j];
                hairDepth_[i] = hairDepth_[j];
                occlusion_[i] = occlusion_[j];
                continue;
            }
            double azimuth = azimuthAxis().angleAt(double(c) / columns);
            Vec3 p = shape.surfaceAlong(direction(azimuth, polar));
            points_[i] = p;
            normals_[i] = shape.gradient(p);
            hairDepth_[i] = shape.hairDepth(p);
            occlusion_[i] = occlusion(shape, p, normals_[i]);
        }
    }
}

template <class T>
T SurfaceMap::sample(const std::vector<T>& values, double s, double t) const {
    double x = clamp01(s) * columns_, y = clamp01(t) * rows_;
    // At s = 1 the cell is held to the last one and the fraction becomes 1: with 4 columns, x = 4
    // gives c = 3 and fx = 1. Without the limit, c + 1 would run past the row.
    int c = std::min(int(x), columns_ - 1), r = std::min(int(y), rows_ - 1);
    double fx = x - c, fy = y - r;
    T top = values[index(r, c)] * (1 - fx) + values[index(r, c + 1)] * fx;
    T bottom = values[index(r + 1, c)] * (1 - fx) + values[index(r + 1, c + 1)] * fx;
    return top * (1 - fy) + bottom * fy;
}

Vec3 SurfaceMap::pointAt(double s, double t) const { return sample(points_, s, t); }
// A blend of unit vectors is shorter than 1 where they differ, hence the normalizing.
Vec3 SurfaceMap::normalAt(double s, double t) const { return normalize(sample(normals_, s, t)); }
double SurfaceMap::occlusionAt(double s, double t) const { return sample(occlusion_, s, t); }
double SurfaceMap::hairDepthAt(double s, double t) const { return sample(hairDepth_, s, t); }

// Thickness grows in two steps: 1.4 up to depth -2, 12.4 between 38 and 60, and 15.4 from 110 on.
// The thin start lets the hair line lie close to the skin.
double hairThickness(double hairDepth) {
    return 1.4 + 11.0 * smoothstep(-2, 38, hairDepth) + 3.0 * smoothstep(60, 110, hairDepth);
}

MeshPart buildSkin(const SurfaceMap& map, const HeadShape& shape) {
    MeshPart part;
    part.name = "skin";
    GridShape grid{map.rows(), map.columns(), true, true, true};
    // Cells deep under the hair or inside the shoulders are never seen.
    auto keep = [&](int r, int c) {
        // One corner that passes both tests keeps the whole cell. The limit of 9 lies well above
        // kHairEdge, so the skin runs on beneath the hair's edge and no gap shows between them.
        for (int dr = 0; dr <= 1; ++dr)
            for (int dc = 0; dc <= 1; ++dc)
                if (map.hairDepth(r + dr, c + dc) < 9 && map.point(r + dr, c + dc).y > -190) return true;
        return false;
    };
    addGrid(
        part, grid, [&](int r, int c) { return map.point(r, c); },
        [&](int r, int c) { return TexCoord{double(c) / map.columns(), double(r) / map.rows()}; }, keep);
    // Normals from the solid itself: smooth across every seam of the grid.
    part.normals.resize(part.positions.size());
    for (size_t i = 0; i < part.positions.size(); ++i) part.normals[i] = shape.gradient(part.positions[i]);
    return part;
}

MeshPart buildHair(const SurfaceMap& map) {
    MeshPart part;
    part.name = "hair";
    GridShape grid{map.rows(), map.columns(), true, true, true};
    auto keep = [&](int r, int c) {
        for (int dr = 0; dr <= 1; ++dr)
            for (int dc = 0; dc <= 1; ++dc)
                if (map.hairDepth(r + dr, c + dc) > kHairEdge) return true;
        return false;
    };
    addGrid(
        part, grid,
        [&](int r, int c) { return map.point(r, c) + map.normal(r, c) * hairThickness(map.hairDepth(r, c)); },
        [&](int r, int c) { return TexCoord{double(c) / map.columns(), double(r) / map.rows()}; }, keep);
    // The varying thickness tilts the surface away from the solid beneath, so the solid's gradient
    // would not fit here and the normals come from the mesh.
    part.computeNormals();
    return part;
}

MeshPart buildEar(const HeadShape& shape, double side) {
    MeshPart part;
    part.name = side > 0 ? "ear.0" : "ear.1";
    Vec3 root = shape.surfaceAlong(normalize({side, -0.16, -0.22}));
    Vec3 outward = normalize(Vec3{side, 0, 0.05});
    // Turned to face a little forwards, and leaning back at the top.
    outward = normalize(outward + Vec3{0, 0, 0.42});
    Vec3 up = normalize(rotate(Vec3{0, 1, 0}, Vec3{1, 0, 0}, -14));
    // Removes the part of `up` that lies along `outward`, so that the ear's three axes are
    // perpendicular and its outline is not sheared.
    up = normalize(up - outward * dot(up, outward));
    // The factor `side` makes this axis point towards the face on both ears. It also mirrors the
    // frame of one ear, which reverses its winding; orientOutward settles that at the end.
    Vec3 front = cross(outward, up) * side;
    Vec3 origin = root + outward * 1.0 + Vec3{0, 4, 0};
    const double height = 28, width = 15, thickness = 5.5;
    const int rows = 18, columns = 40;
    GridShape grid{rows, columns, true, true, true};
    auto shapeAt = [&](int r, int c, double& along, double& across) {
        // alpha runs from the middle of the outer face (0) over the rim (half of pi) to the middle
        // of the back (pi), and beta runs around. along and across are thus the position within a
        // unit disc.
        double alpha = kPi * r / rows, beta = 2 * kPi * c / columns;
        double rho = std::sin(alpha);
        along = rho * std::sin(beta);
        across = rho * std::cos(beta);
        double depth;
        if (std::cos(alpha) >= 0) {
            // The outer face: a raised rim around a hollow.
            double lift = mix(-0.25, 1.25, smoothstep(0.35, 0.82, rho));
            // In the middle lift is -0.25, a dent of about 1.4 units at thickness 5.5; at rho 0.82
            // it is 1.25 and the rim stands about 3.9 out. At rho 1 the root is 0, which meets the
            // back face without a step.
            depth = std::sqrt(std::max(0.0, 1 - rho * rho)) * lift;
        } else {
            depth = std::cos(alpha);
        }
        // Narrower lobe at the bottom, wider top.
        double widthScale = along < 0 ? mix(1.0, 0.7, -along) : 1.0;
        return origin + outward * (thickness * depth) + up * (height * along) +
               front * (width * across * widthScale);
    };
    addGrid(
        part, grid,
        [&](int r, int c) {
            double along, across;
            return shapeAt(r, c, along, across);
        },
        [&](int r, int c) {
            double along, across;
            shapeAt(r, c, along, across);
            // The front and the back share the same texels, as depth plays no part. The factor
            // 0.45 leaves a margin of 0.05 around the image.
            return TexCoord{0.5 + 0.45 * across, 0.5 + 0.45 * along};
        });
    part.computeNormals();
    // The reference point must lie inside the shell: 3 behind the origin is between the dent,
    // about 1.4 behind, and the back, 5.5 behind.
    orientOutward(part, origin - outward * 3);
    return part;
}

// The power below 1 spreads out the front: 30 degrees is a sixth of the way to the back but
// reaches about a third of the texture's radius. Angle 180 lands on the circle of radius 0.5.
TexCoord eyeTexCoord(double alpha, double beta) {
    // More of the texture for the front, where the iris is.
    double radius = 0.5 * std::pow(alpha / 180.0, 0.6);
    return {0.5 + radius * std::cos(radians(beta)), 0.5 + radius * std::sin(radians(beta))};
}

MeshPart buildEyeball(const HeadShape& shape, int eyeIndex) {
    const EyeFrame& e = shape.eye(eyeIndex);
    MeshPart part;
    part.name = eyeIndex == 0 ? "eye.0" : "eye.1";
    const int rows = 24, columns = 44;
    GridShape grid{rows, columns, true, true, true};
    // Rows crowd towards the gaze: the first lies about 2.9 degrees from it, where even spacing
    // would give 7.5.
    auto alphaAt = [&](int r) { return 180.0 * std::pow(double(r) / rows, 1.3); };
    addGrid(
        part, grid,
        [&](int r, int c) {
            double alpha = radians(alphaAt(r)), beta = 2 * kPi * c / columns;
            Vec3 dir = e.forward * std::cos(alpha) +
                       (e.right * std::cos(beta) + e.up * std::sin(beta)) * std::sin(alpha);
            return e.centre + dir * kEyeRadius;
        },
        [&](int r, int c) { return eyeTexCoord(alphaAt(r), 360.0 * c / columns); });
    // A sphere's normals point away from its centre.
    part.normals.resize(part.positions.size());
    for (size_t i = 0; i < part.positions.size(); ++i) part.normals[i] = normalize(part.positions[i] - e.centre);
    orientOutward(part, e.centre);
    return part;
}

MeshPart buildLashes(const HeadShape& shape, int eyeIndex) {
    const EyeFrame& e = shape.eye(eyeIndex);
    MeshPart part;
    part.name = eyeIndex == 0 ? "lashes.0" : "lashes.1";
    // Angles use the same convention as the shape's lidEdges and openingMargin, azimuth towards
    // `right` and elevation towards `up`, so their results can be passed in directly.
    auto onEye = [&](double azimuth, double elevation) {
        double a = radians(azimuth), b = radians(elevation);
        return normalize(e.forward * (std::cos(b) * std::cos(a)) + e.right * (std::cos(b) * std::sin(a)) +
                         e.up * std::sin(b));
    };
    const int columns = 26;
    // Upper lashes sweep out and up, the lower ones out and down, shorter.
    for (int lid = 0; lid < 2; ++lid) {
        bool upper = lid == 0;
        double length = upper ? 4.8 : 2.4;
        int first = int(part.positions.size());
        const int rows = 3;
        for (int c = 0; c <= columns; ++c) {
            // -1 is the corner by the nose and 1 the outer one; the lashes stop short of both,
            // sooner at the nose.
            double across = mix(-0.88, 0.96, double(c) / columns);
            double azimuth, top, bottom;
            shape.lidEdges(eyeIndex, across, azimuth, top, bottom);
            // 1.5 degrees outside the opening's edge, so that the roots stand on the lid and not
            // on the bare eyeball.
            double elevation = upper ? top + 1.5 : bottom - 1.5;
            Vec3 radial = onEye(azimuth, elevation);
            double lidHeight = shape.lidHeight(eyeIndex, radial, shape.openingMargin(eyeIndex, radial));
            // Sunk 0.3 below the lid's height so that no gap shows at the root.
            Vec3 rootPoint = e.centre + radial * (kEyeRadius + lidHeight - 0.3);
            Vec3 lift = upper ? e.up : -e.up;
            // Shorter towards the corners.
            double scale = length * mix(0.55, 1.0, std::sin(kPi * (across + 1) * 0.5 * 0.9 + 0.15));
            for (int r = 0; r <= rows; ++r) {
                double t = double(r) / rows;
                Vec3 bend = normalize(radial + lift * (0.2 + 1.0 * t));
                Vec3 p = rootPoint + bend * (scale * t);
                // Each point continues from the one before with a direction turned further towards
                // `lift`, which curves the lash while its length stays `scale`. This relies on the
                // column's previous vertex being the last one added.
                if (r > 0) {
                    Vec3 previous = part.positions.back();
                    p = previous + bend * (scale / rows);
                }
                part.addVertex(p);
            }
        }
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < rows; ++r) {
                // Vertices lie column by column, rows + 1 to each, counted from this lid's first:
                // b is the next point along the lash, f the same point in the next column and d
                // the one diagonally across.
                int a = first + c * (rows + 1) + r, b = a + 1, d = a + rows + 2, f = a + rows + 1;
                double s0 = double(c) / columns, s1 = double(c + 1) / columns;
                // The upper lashes use the texture's half from 0 to 0.5, the lower ones that from
                // 0.5 to 1, with the root at the smaller value.
                double t0 = (upper ? 0.0 : 0.5) + 0.5 * r / rows, t1 = t0 + 0.5 / rows;
                part.addTriangle(a, b, d, {s0, t0}, {s0, t1}, {s1, t1});
                part.addTriangle(a, d, f, {s0, t0}, {s1, t1}, {s1, t0});
            }
        }
    }
    // Lit like the lid they grow from.
    part.normals.resize(part.positions.size());
    for (size_t i = 0; i < part.positions.size(); ++i) part.normals[i] = normalize(part.positions[i] - e.centre);
    return part;
}

MeshPart buildBody(const HeadShape& shape) {
    MeshPart part;
    part.name = "body";
    double x0 = shape.midline();
    const double zCentre = -27;
    // The outline from the base of the neck over the shoulders and down:
    // height, half-width and half-depth.
    struct Section {
        double y, width, depth;
    };
    const Section outline[] = {{-138, 54, 47},  {-150, 92, 58},  {-168, 138, 70}, {-192, 178, 80},
                               {-228, 198, 86}, {-280, 204, 89}, {-480, 198, 87}};
    const int sections = int(sizeof outline / sizeof outline[0]);
    const int rows = 32, columns = 60;
    // Blends neighbouring sections: t = 0.25 gives x = 1.5, halfway between the second and third,
    // so height -159 and half-width 115. Holding i to the last pair keeps i + 1 inside the table
    // at t = 1.
    auto sectionAt = [&](double t) {
        double x = t * (sections - 1);
        int i = std::min(int(x), sections - 2);
        double f = smoothstep(0, 1, x - i);
        return Section{mix(outline[i].y, outline[i + 1].y, f), mix(outline[i].width, outline[i + 1].width, f),
                       mix(outline[i].depth, outline[i + 1].depth, f)};
    };
    GridShape grid{rows, columns, true, false, false};
    addGrid(
        part, grid,
        [&](int r, int c) {
            Section s = sectionAt(double(r) / rows);
            // The texture's seam goes down the back.
            double a = 2 * kPi * c / columns + kPi;
            // A squarish section, as a chest is.
            double sx = std::sin(a), cz = std::cos(a);
            // The power 0.8 pushes the diagonals outwards, from 0.71 to 0.76 at 45 degrees. It is
            // taken of the absolute value and the sign put back, because a fractional power of a
            // negative number is not a number.
            double px = std::copysign(std::pow(std::fabs(sx), 0.8), sx);
            double pz = std::copysign(std::pow(std::fabs(cz), 0.8), cz);
            return Vec3{x0 + s.width * px, s.y, zCentre + s.depth * pz};
        },
        [&](int r, int c) { return TexCoord{double(c) / columns, 0.88 * r / rows}; });
    // A round collar where the neck goes in.
    const int ringRows = 12, ringColumns = 60;
    GridShape ring{ringRows, ringColumns, true, false, false};
    addGrid(
        part, ring,
        [&](int r, int c) {
            double a = 2 * kPi * r / ringRows, b = 2 * kPi * c / ringColumns + kPi;
            double tube = 4.5 * std::cos(a);
            // An oval ring with a tube of radius 4.5. Its inner edge, 54.5 by 47.5, is slightly
            // smaller than the neck's 57 by 50, so it sinks into the neck and covers the joint.
            return Vec3{x0 + (59 + tube) * std::sin(b), -140 + 4.5 * std::sin(a), -30 + (52 + tube) * std::cos(b)};
        },
        [&](int r, int c) { return TexCoord{double(c) / ringColumns, 0.9 + 0.1 * r / ringRows}; }, nullptr, true);
    part.computeNormals();
    return part;
}
