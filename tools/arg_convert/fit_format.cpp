// Fitting the geometry to the format: at most kMaxPositions positions for
// 16-bit indices and no more faces than the reader takes, simplified with
// meshoptimizer when asked.
#include <meshoptimizer.h>

#include <algorithm>

#include "tools/arg_convert/progress.h"
#include "tools/arg_convert/stages.h"
#include "tools/arg_convert/topology.h"

namespace {

// Each mesh's faces, from its `original` ones, simplified to about `ratio`
// of them. Borders between meshes (where materials meet) stay put when
// `lockBorders` holds, so the pieces still meet. Only the indices change:
// the vertices stay shared by every attempt.
void simplify(std::vector<SourceMesh>& meshes, const std::vector<std::vector<uint32_t>>& original, double ratio,
              bool lockBorders, bool sloppy) {
    for (size_t m = 0; m < meshes.size(); ++m) {
        SourceMesh& mesh = meshes[m];
        const std::vector<uint32_t>& from = original[m];
        const size_t target = std::max<size_t>(3, size_t(double(from.size() / 3) * ratio) * 3);
        if (target >= from.size()) {
            mesh.indices = from;
            continue;
        }
        mesh.indices.resize(from.size());
        const float* positions = mesh.vertices[0].position;
        size_t kept = sloppy ? meshopt_simplifySloppy(mesh.indices.data(), from.data(), from.size(), positions,
                                                      mesh.vertices.size(), sizeof(SourceVertex), target, 1.0f, nullptr)
                             : meshopt_simplify(mesh.indices.data(), from.data(), from.size(), positions,
                                                mesh.vertices.size(), sizeof(SourceVertex), target, 1.0f,
                                                lockBorders ? meshopt_SimplifyLockBorder : 0, nullptr);
        mesh.indices.resize(kept);
    }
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
    FaceProgress progress(faces, "simplifying");
    std::vector<std::vector<uint32_t>> original(meshes.size());
    for (size_t m = 0; m < meshes.size(); ++m) original[m].swap(meshes[m].indices);
    int attempt = 0;
    for (const auto& how : kAttempts) {
        progress.step(faces * attempt++ / int64_t(std::size(kAttempts)));
        simplify(meshes, original, ratio, how.lockBorders, how.sloppy);
        const size_t got = distinctCornerPositions(meshes);
        const int64_t gotFaces = triangleCount(meshes);
        if (got <= kMaxPositions && gotFaces <= maxFaces() && gotFaces > 0) {
            summary.push_back("simplified from " + std::to_string(faces) + " faces and " + std::to_string(positions) +
                              " positions to " + std::to_string(gotFaces) + " faces and " + std::to_string(got) +
                              " positions");
            meshes.erase(std::remove_if(meshes.begin(), meshes.end(),
                                        [](const SourceMesh& mesh) { return mesh.indices.empty(); }),
                         meshes.end());
            positions = got;
            return true;
        }
        if (got > 0) ratio *= std::min(0.9, 0.9 * double(kMaxPositions) / double(got));
        else ratio *= 0.5;
    }
    for (size_t m = 0; m < meshes.size(); ++m) meshes[m].indices.swap(original[m]);
    return false;
}

// The counts the format refuses, or an empty string when within them.
std::string pastTheFormat(int64_t faces, size_t positions) {
    if (positions <= kMaxPositions && faces <= maxFaces()) return "";
    return std::to_string(faces) + " faces and " + std::to_string(positions) + " distinct vertex positions";
}

bool refusedUnsimplified(const std::string& counts, ConvertResult& result) {
    return failWith(result, ConvertFault::badData, "has " + counts + "; the format holds at most " +
                                                       std::to_string(kMaxPositions) + " positions and the viewer " +
                                                       std::to_string(maxFaces()) + " faces; --simplify reduces it");
}

// Whether the meshes are within the format for certain, uncounted: no more
// vertices than positions the format holds (each position is a vertex's),
// and no more faces than the viewer takes.
bool surelyWithin(const std::vector<SourceMesh>& meshes) {
    size_t vertices = 0;
    for (const SourceMesh& mesh : meshes) vertices += mesh.vertices.size();
    return vertices <= kMaxPositions && triangleCount(meshes) <= maxFaces();
}

}  // namespace

bool fitsWithoutSimplifying(const SourceModel& source, const ConvertOptions& options, ConvertResult& result) {
    if (options.simplify || (!source.counted.only && surelyWithin(source.meshes))) return true;
    const std::string counts = source.counted.only
                                   ? pastTheFormat(source.counted.faces, source.counted.positions)
                                   : pastTheFormat(triangleCount(source.meshes), distinctCornerPositions(source.meshes));
    return counts.empty() || refusedUnsimplified(counts, result);
}

bool fitToFormat(SourceModel& source, const ConvertOptions& options, ConvertResult& result) {
    // Too many positions for 16-bit indices, or faces for the reader's table.
    if (surelyWithin(source.meshes)) return true;
    size_t positions = distinctCornerPositions(source.meshes);
    const std::string counts = pastTheFormat(triangleCount(source.meshes), positions);
    if (counts.empty()) return true;
    if (!options.simplify) return refusedUnsimplified(counts, result);
    if (!simplifyToFit(source.meshes, positions, result.summary))
        return failWith(result, ConvertFault::badData, "has " + counts + " and cannot be simplified below " +
                                                           std::to_string(kMaxPositions) + " positions");
    return true;
}
