// Source models built in code for the conversion's stages, as the import
// would hand them over: closed spheres wound outwards with their own
// normals, one mesh each, and a small head made of them.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "model/vec3.h"
#include "tools/arg_convert/source.h"

namespace test_models {

// Adds a material of one colour; returns its index.
inline int addMaterial(SourceModel& model, const std::string& name, float r = 0.8f, float g = 0.8f, float b = 0.8f,
                       float a = 1.0f) {
    SourceMaterial material;
    material.name = name;
    material.diffuse[0] = r, material.diffuse[1] = g, material.diffuse[2] = b, material.diffuse[3] = a;
    model.materials.push_back(material);
    return int(model.materials.size()) - 1;
}

// The faces of a sphere of the default bands and slices: a fan round each
// pole and two a quad between.
constexpr int64_t kSphereFaces = 2 * 12 + (8 - 2) * 12 * 2;

// A closed sphere of `rings` bands and `segments` slices, one vertex per
// position (the poles single), every face wound outwards.
inline void addSphere(SourceModel& model, int material, Vec3 centre, double radius, const std::string& meshName = "",
                      int rings = 8, int segments = 12) {
    SourceMesh mesh;
    mesh.material = material;
    mesh.name = meshName;
    mesh.storedNormals = true;
    auto vertex = [&](Vec3 direction) {
        SourceVertex v;
        const Vec3 p = centre + direction * radius;
        const float position[3] = {float(p.x), float(p.y), float(p.z)};
        const float normal[3] = {float(direction.x), float(direction.y), float(direction.z)};
        for (int c = 0; c < 3; ++c) v.position[c] = position[c], v.normal[c] = normal[c];
        mesh.vertices.push_back(v);
        return uint32_t(mesh.vertices.size() - 1);
    };
    const uint32_t top = vertex({0, 1, 0});
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double theta = kPi * i / rings, phi = 2 * kPi * j / segments;
            vertex({std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
        }
    const uint32_t bottom = vertex({0, -1, 0});
    auto at = [&](int ring, int j) { return uint32_t(1 + (ring - 1) * segments + (j % segments)); };
    auto face = [&](uint32_t a, uint32_t b, uint32_t c) {
        const auto p = [&](uint32_t i) {
            const float* q = mesh.vertices[i].position;
            return Vec3{q[0], q[1], q[2]};
        };
        const Vec3 middle = (p(a) + p(b) + p(c)) * (1.0 / 3);
        if (dot(cross(p(b) - p(a), p(c) - p(a)), middle - centre) < 0) std::swap(b, c);
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    };
    for (int j = 0; j < segments; ++j) {
        face(top, at(1, j), at(1, j + 1));
        for (int ring = 1; ring + 1 < rings; ++ring) {
            face(at(ring, j), at(ring + 1, j), at(ring + 1, j + 1));
            face(at(ring, j), at(ring + 1, j + 1), at(ring, j + 1));
        }
        face(bottom, at(rings - 1, j + 1), at(rings - 1, j));
    }
    model.meshes.push_back(std::move(mesh));
    model.tallyMaterials();
}

// A flat grid of `cells` by `cells` squares from `corner` along `along` and
// `across`, its corners shared, facing along along x across.
inline void addPlate(SourceModel& model, int material, Vec3 corner, Vec3 along, Vec3 across, int cells = 8) {
    SourceMesh mesh;
    mesh.material = material;
    mesh.storedNormals = true;
    const Vec3 normal = normalize(cross(along, across));
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            SourceVertex v;
            const Vec3 p = corner + along * (double(i) / cells) + across * (double(j) / cells);
            const double values[2][3] = {{p.x, p.y, p.z}, {normal.x, normal.y, normal.z}};
            for (int c = 0; c < 3; ++c) v.position[c] = float(values[0][c]), v.normal[c] = float(values[1][c]);
            mesh.vertices.push_back(v);
        }
    auto at = [&](int i, int j) { return uint32_t(j * (cells + 1) + i); };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
            mesh.indices.insert(mesh.indices.end(),
                                {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    model.meshes.push_back(std::move(mesh));
    model.tallyMaterials();
}

// Every position through `place`; the normals too when it is a turn about
// the origin (`turnsNormals`).
inline void transformAll(SourceModel& model, const std::function<Vec3(Vec3)>& place, bool turnsNormals = true) {
    for (SourceMesh& mesh : model.meshes)
        for (SourceVertex& v : mesh.vertices)
            for (float* value : {v.position, v.normal}) {
                if (value == v.normal && !turnsNormals) continue;
                const Vec3 t = place({value[0], value[1], value[2]});
                value[0] = float(t.x), value[1] = float(t.y), value[2] = float(t.z);
            }
}

// Where the head's eyes sit: the subject's left eye at +x, both looking
// along +z, up +y.
constexpr Vec3 kLeftEye = {3, 2, 8};
constexpr Vec3 kRightEye = {-3, 2, 8};
constexpr double kEyeRadius = 1.5;

// A head: a skin sphere of radius 10 about the origin and two eyes in
// front of it, each named as given (material names, unless on the mesh).
struct HeadNames {
    std::string left = "Eye_L", right = "Eye_R";
    bool onMeshes = false;  // the names are the meshes', the materials are "blue" and "blue.001"
};

inline SourceModel head(const HeadNames& names = {}) {
    SourceModel model;
    model.path = "head.obj";
    const int skin = addMaterial(model, "skin", 0.9f, 0.7f, 0.6f);
    addSphere(model, skin, {0, 0, 0}, 10, "", 12, 16);
    const int left = addMaterial(model, names.onMeshes ? "blue" : names.left, 0.2f, 0.3f, 0.8f);
    const int right = addMaterial(model, names.onMeshes ? "blue.001" : names.right, 0.2f, 0.3f, 0.8f);
    addSphere(model, left, kLeftEye, kEyeRadius, names.onMeshes ? names.left : "");
    addSphere(model, right, kRightEye, kEyeRadius, names.onMeshes ? names.right : "");
    return model;
}

// Both eyes drawn with one material, `name`.
inline SourceModel headWithOneEyeMaterial(const std::string& name) {
    SourceModel model;
    model.path = "head.obj";
    const int skin = addMaterial(model, "skin", 0.9f, 0.7f, 0.6f);
    addSphere(model, skin, {0, 0, 0}, 10, "", 12, 16);
    const int eyes = addMaterial(model, name, 0.2f, 0.3f, 0.8f);
    addSphere(model, eyes, kLeftEye, kEyeRadius);
    addSphere(model, eyes, kRightEye, kEyeRadius);
    return model;
}

}  // namespace test_models
