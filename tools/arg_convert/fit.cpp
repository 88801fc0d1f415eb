// Fitting the geometry to the viewer: upright and with the eyes on their
// pivots, or centred and scaled for the fixed camera; and to the format: at
// most kMaxPositions positions for 16-bit indices and no more faces than the
// reader takes, simplified with meshoptimizer when asked.
#include <meshoptimizer.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <unordered_set>

#include "model/model_writer.h"
#include "tools/arg_convert/stages.h"

namespace {

size_t countPositions(const std::vector<SourceMesh>& meshes) {
    std::unordered_set<PositionKey, PositionHash> seen;
    for (const SourceMesh& mesh : meshes)
        for (uint32_t index : mesh.indices) seen.insert(keyOf(mesh.vertices[index].position));
    return seen.size();
}

// Simplifies every mesh to about `ratio` of its triangles. Borders between
// meshes (where materials meet) stay put when `lockBorders` holds, so the
// pieces still meet.
std::vector<SourceMesh> simplified(const std::vector<SourceMesh>& meshes, double ratio, bool lockBorders, bool sloppy) {
    std::vector<SourceMesh> out = meshes;
    for (SourceMesh& mesh : out) {
        const size_t target = std::max<size_t>(3, size_t(double(mesh.indices.size() / 3) * ratio) * 3);
        if (target >= mesh.indices.size()) continue;
        std::vector<uint32_t> result(mesh.indices.size());
        const float* positions = mesh.vertices[0].position;
        size_t kept = sloppy ? meshopt_simplifySloppy(result.data(), mesh.indices.data(), mesh.indices.size(), positions,
                                                      mesh.vertices.size(), sizeof(SourceVertex), target, 1.0f, nullptr)
                             : meshopt_simplify(result.data(), mesh.indices.data(), mesh.indices.size(), positions,
                                                mesh.vertices.size(), sizeof(SourceVertex), target, 1.0f,
                                                lockBorders ? meshopt_SimplifyLockBorder : 0, nullptr);
        result.resize(kept);
        mesh.indices.swap(result);
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const SourceMesh& m) { return m.indices.empty(); }), out.end());
    return out;
}

int64_t triangleCount(const std::vector<SourceMesh>& meshes) {
    int64_t count = 0;
    for (const SourceMesh& mesh : meshes) count += int64_t(mesh.indices.size() / 3);
    return count;
}

// Reduces the meshes until the format can index them; false when even the
// coarsest attempt keeps too many positions.
bool simplifyToFit(std::vector<SourceMesh>& meshes, size_t& positions, std::vector<std::string>& summary) {
    const int64_t faces = triangleCount(meshes);
    double ratio = std::min(0.95 * double(kMaxPositions) / double(positions), 0.95 * double(maxFaces()) / double(faces));
    ratio = std::min(ratio, 1.0);
    // Careful first (borders kept, so materials still meet), then freer,
    // then sloppy clustering as the last resort.
    const struct {
        bool lockBorders, sloppy;
    } kAttempts[] = {{true, false}, {true, false}, {true, false}, {false, false}, {false, false}, {false, true},
                     {false, true}, {false, true}};
    Progress progress(faces, "simplifying");
    int attempt = 0;
    for (const auto& how : kAttempts) {
        progress.step(faces * attempt++ / int64_t(std::size(kAttempts)));
        std::vector<SourceMesh> candidate = simplified(meshes, ratio, how.lockBorders, how.sloppy);
        const size_t got = countPositions(candidate);
        const int64_t gotFaces = triangleCount(candidate);
        if (got <= kMaxPositions && gotFaces <= maxFaces() && gotFaces > 0) {
            summary.push_back("simplified from " + std::to_string(faces) + " faces and " + std::to_string(positions) +
                              " positions to " + std::to_string(gotFaces) + " faces and " + std::to_string(got) +
                              " positions");
            meshes.swap(candidate);
            positions = got;
            return true;
        }
        if (got > 0) ratio *= std::min(0.9, 0.9 * double(kMaxPositions) / double(got));
        else ratio *= 0.5;
    }
    return false;
}


// Every position through `place` and every normal through `turn`.
void transform(SourceModel& source, const std::function<Vec3(const SourceMesh&, Vec3)>& place,
               const std::function<Vec3(const SourceMesh&, Vec3)>& turn) {
    for (SourceMesh& mesh : source.meshes)
        for (SourceVertex& v : mesh.vertices) {
            const Vec3 p = place(mesh, {v.position[0], v.position[1], v.position[2]});
            const Vec3 n = turn(mesh, {v.normal[0], v.normal[1], v.normal[2]});
            v.position[0] = float(p.x), v.position[1] = float(p.y), v.position[2] = float(p.z);
            v.normal[0] = float(n.x), v.normal[1] = float(n.y), v.normal[2] = float(n.z);
        }
}

std::string point(Vec3 p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.6g, %.6g, %.6g)", p.x, p.y, p.z);
    return text;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

bool placeOnEyes(SourceModel& source, const ConvertOptions& options, const Orientation& orientation,
                 EyeParts& eyes, ConvertResult& result, double& scale) {
    const bool fit = eyes.found && options.centre && !options.haveScale;
    if (eyes.found && !fit)
        result.summary.push_back("eyes: not fitted to the pivots, as --scale or --no-centre keeps the source's place");
    if (!fit) {
        auto upright = [&](const SourceMesh&, Vec3 v) { return orientation.toUpright(v); };
        transform(source, upright, upright);
        return false;
    }
    // In the upright source, the eye line (slot 0 to slot 1) and up across it.
    const Vec3 from[2] = {orientation.toUpright(eyes.eye[0].centre), orientation.toUpright(eyes.eye[1].centre)};
    const Vec3 line = normalize(from[1] - from[0]);
    const Vec3 up = normalize(Vec3{0, 1, 0} - line * line.y);
    const Vec3 ahead = cross(line, up);
    // The same on the pivots' line, leaned back about it by the camera's
    // tilt so that the face looks at the camera at rest.
    const Vec3 to[kEyeCount] = {pivotOf(kEyePivots[0]), pivotOf(kEyePivots[1])};
    const Vec3 pivotLine = normalize(to[1] - to[0]);
    const Vec3 pivotUp = rotate(normalize(Vec3{0, 1, 0} - pivotLine * pivotLine.y), -pivotLine, -kHeadTilt);
    const Vec3 pivotAhead = cross(pivotLine, pivotUp);
    scale = length(to[1] - to[0]) / length(from[1] - from[0]);
    auto turn = [&](Vec3 v) {
        const Vec3 w = orientation.toUpright(v);
        return pivotLine * dot(w, line) + pivotUp * dot(w, up) + pivotAhead * dot(w, ahead);
    };
    const Vec3 start = eyes.eye[0].centre;
    transform(source, [&](const SourceMesh&, Vec3 p) { return to[0] + turn(p - start) * scale; },
              [&](const SourceMesh&, Vec3 n) { return turn(n); });

    char line0[160];
    std::snprintf(line0, sizeof line0,
                  "fit: scaled by %.6g, turned and moved so that the eyes' centres lie on their pivots, leaning back "
                  "%g degrees about the eye line",
                  scale, kHeadTilt);
    result.summary.push_back(line0);
    // The viewer turns each eye by its fixed tilt before anything else: the
    // eye is turned back by as much, so that at rest it looks where it did.
    for (int k = 0; k < kEyeCount; ++k) {
        const int material = eyes.eye[k].material;
        const Placement untilt = eyeInHead(kEyePivots[k], 0, 0).inverse();
        transform(
            source, [&](const SourceMesh& mesh, Vec3 p) { return mesh.material == material ? untilt.place(p) : p; },
            [&](const SourceMesh& mesh, Vec3 n) { return mesh.material == material ? untilt.turn(n) : n; });
    }
    for (int k = 0; k < kEyeCount; ++k) {
        EyePart placed = eyes.eye[k];
        fitEyeSphere(source, placed.material, placed);
        result.summary.push_back("eye " + std::to_string(k) + (k == 0 ? " (viewer's right): " : " (viewer's left): ") +
                                 inQuotes(source.materials[size_t(placed.material)].name) + " from " + placed.found +
                                 ", centre " + point(eyes.eye[k].centre) + " radius " + number(eyes.eye[k].radius) +
                                 " in the source (" + (placed.spherical ? "fitted sphere" : "its box, not a sphere") +
                                 "), now " + point(placed.centre) + " radius " + number(placed.radius) + ", " +
                                 number(length(placed.centre - to[k])) + " from its pivot");
    }
    return true;
}

bool fitToFormat(SourceModel& source, const ConvertOptions& options, ConvertResult& result) {
    auto fail = [&](ConvertFault fault, const std::string& error) { return failWith(result, fault, error); };
    // Too many positions for 16-bit indices, or faces for the reader's table.
    size_t positions = countPositions(source.meshes);
    if (positions > kMaxPositions || source.triangles() > maxFaces()) {
        const std::string counts = std::to_string(source.triangles()) + " faces and " + std::to_string(positions) +
                                   " distinct vertex positions";
        if (!options.simplify)
            return fail(ConvertFault::badData, "has " + counts + "; the format holds at most " +
                                                   std::to_string(kMaxPositions) + " positions and the viewer " +
                                                   std::to_string(maxFaces()) + " faces; --simplify reduces it");
        if (!simplifyToFit(source.meshes, positions, result.summary))
            return fail(ConvertFault::badData, "has " + counts + " and cannot be simplified below " +
                                                   std::to_string(kMaxPositions) + " positions");
    }
    return true;
}

double placeVertices(const std::vector<const float*>& uniquePositions, const ConvertOptions& options, Model& model) {
    float low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = std::numeric_limits<float>::infinity();
        high[c] = -low[c];
    }
    for (const float* p : uniquePositions)
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
    double centre[3] = {0, 0, 0};
    double extent = 0;
    for (int c = 0; c < 3; ++c) {
        if (options.centre) centre[c] = (double(low[c]) + double(high[c])) / 2;
        extent = std::max(extent, double(high[c]) - double(low[c]));
    }
    const double scale = options.haveScale ? options.scale : extent > 0 ? kTargetSize / extent : 1.0;
    allocateTable(model.mesh.geometry.numVertices, model.mesh.geometry.vertices, int32_t(uniquePositions.size()));
    for (size_t i = 0; i < uniquePositions.size(); ++i) {
        Vertex& v = model.mesh.geometry.vertices[i];
        v.x = float((uniquePositions[i][0] - centre[0]) * scale);
        v.y = float((uniquePositions[i][1] - centre[1]) * scale);
        v.z = float((uniquePositions[i][2] - centre[2]) * scale);
    }
    return scale;
}
