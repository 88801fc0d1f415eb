// Fitting the geometry to the format: at most kMaxPositions positions for
// 16-bit indices and no more faces than the reader takes, simplified with
// meshoptimizer when asked.
#include <meshoptimizer.h>

#include <algorithm>

#include "tools/arg_convert/progress.h"
#include "tools/arg_convert/stages.h"
#include "tools/arg_convert/topology.h"

namespace {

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
    int attempt = 0;
    for (const auto& how : kAttempts) {
        progress.step(faces * attempt++ / int64_t(std::size(kAttempts)));
        std::vector<SourceMesh> candidate = simplified(meshes, ratio, how.lockBorders, how.sloppy);
        const size_t got = distinctCornerPositions(candidate);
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

// The counts the format refuses, or an empty string when within them.
std::string pastTheFormat(const std::vector<SourceMesh>& meshes, size_t positions) {
    const int64_t faces = triangleCount(meshes);
    if (positions <= kMaxPositions && faces <= maxFaces()) return "";
    return std::to_string(faces) + " faces and " + std::to_string(positions) + " distinct vertex positions";
}

bool refusedUnsimplified(const std::string& counts, ConvertResult& result) {
    return failWith(result, ConvertFault::badData, "has " + counts + "; the format holds at most " +
                                                       std::to_string(kMaxPositions) + " positions and the viewer " +
                                                       std::to_string(maxFaces()) + " faces; --simplify reduces it");
}

}  // namespace

bool fitsWithoutSimplifying(const SourceModel& source, const ConvertOptions& options, ConvertResult& result) {
    if (options.simplify) return true;
    const std::string counts = pastTheFormat(source.meshes, distinctCornerPositions(source.meshes));
    return counts.empty() || refusedUnsimplified(counts, result);
}

bool fitToFormat(SourceModel& source, const ConvertOptions& options, ConvertResult& result) {
    // Too many positions for 16-bit indices, or faces for the reader's table.
    size_t positions = distinctCornerPositions(source.meshes);
    const std::string counts = pastTheFormat(source.meshes, positions);
    if (counts.empty()) return true;
    if (!options.simplify) return refusedUnsimplified(counts, result);
    if (!simplifyToFit(source.meshes, positions, result.summary))
        return failWith(result, ConvertFault::badData, "has " + counts + " and cannot be simplified below " +
                                                           std::to_string(kMaxPositions) + " positions");
    return true;
}
