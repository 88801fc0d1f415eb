// The demo head's parts as meshes in the head's upright frame, and the
// surface samples that the skin and hair textures are painted from.
#pragma once

#include <vector>

#include "tools/make_demo_head/head_shape.h"
#include "tools/make_demo_head/mesh_part.h"
#include "tools/make_demo_head/warped_axis.h"

// The head's surface sampled on its texture grid: point (r, c) is where ray
// (r, c) from the head's centre leaves the solid, and its texture
// coordinates are the grid fractions (c / columns, r / rows).
class SurfaceMap {
public:
    // Rays from the head's centre, rows from the crown down, columns around
    // from the back, densest over the face.
    SurfaceMap(const HeadShape& shape, int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    Vec3 point(int r, int c) const { return points_[index(r, c)]; }
    Vec3 normal(int r, int c) const { return normals_[index(r, c)]; }
    double hairDepth(int r, int c) const { return hairDepth_[index(r, c)]; }
    // Bilinear samples at grid fractions (s, t).
    Vec3 pointAt(double s, double t) const;
    Vec3 normalAt(double s, double t) const;
    double occlusionAt(double s, double t) const;
    double hairDepthAt(double s, double t) const;

private:
    size_t index(int r, int c) const { return size_t(r) * size_t(columns_ + 1) + size_t(c); }
    template <class T>
    T sample(const std::vector<T>& values, double s, double t) const;

    int rows_, columns_;
    std::vector<Vec3> points_, normals_;
    std::vector<double> hairDepth_, occlusion_;
};

// Hair covers the head where hairDepth is above this, strand tips included.
constexpr double kHairEdge = -5;
double hairThickness(double hairDepth);

MeshPart buildSkin(const SurfaceMap& map, const HeadShape& shape);
MeshPart buildHair(const SurfaceMap& map);
// side +1 or -1: the ear on the +x or -x side of the head.
MeshPart buildEar(const HeadShape& shape, double side);
// The eyeball with its iris towards its eye's forward direction.
MeshPart buildEyeball(const HeadShape& shape, int eyeIndex);
MeshPart buildLashes(const HeadShape& shape, int eyeIndex);
MeshPart buildBody(const HeadShape& shape);

// Texture coordinates of an eyeball point at angle alpha (degrees) from the
// gaze and beta around it; shared by the mesh and the iris texture.
TexCoord eyeTexCoord(double alpha, double beta);
