#include "tools/arg_convert/topology.h"

#include <algorithm>
#include <array>

size_t distinctCornerPositions(const std::vector<SourceMesh>& meshes) {
    size_t vertices = 0;
    for (const SourceMesh& mesh : meshes) vertices += mesh.vertices.size();
    DistinctPositions distinct(vertices);
    // Corners share vertices (three or more to a vertex): each is looked up once.
    forEachUsedVertex(
        meshes, [](const SourceMesh&) { return true; },
        [&](const SourceMesh&, const SourceVertex& vertex) { distinct.add(vertex.position); });
    return distinct.count();
}

void sortKeys(std::vector<uint64_t>& keys) {
    // Below this many keys a comparison sort is as quick as the passes.
    constexpr size_t kFewKeys = 1024;
    if (keys.size() < kFewKeys) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    constexpr int kDigitBits = 11;
    constexpr size_t kDigits = size_t(1) << kDigitBits;
    std::vector<uint64_t> other(keys.size());
    for (int shift = 0; shift < 64; shift += kDigitBits) {
        std::array<size_t, kDigits> start{};
        for (uint64_t key : keys) ++start[(key >> shift) & (kDigits - 1)];
        // A digit every key has changes no order.
        if (std::find(start.begin(), start.end(), keys.size()) != start.end()) continue;
        size_t at = 0;
        for (size_t& count : start) {
            const size_t here = count;
            count = at;
            at += here;
        }
        for (uint64_t key : keys) other[start[(key >> shift) & (kDigits - 1)]++] = key;
        keys.swap(other);
    }
}

namespace {

// Joins the faces that share a position; `distinct` numbers the positions
// and `owner` gets, per position, the first face that has it.
DisjointSets joinFaces(const SourceModel& source, const std::vector<MeshFace>& faces, DistinctPositions& distinct,
                       std::vector<size_t>& owner) {
    DisjointSets joined(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
        const SourceMesh& mesh = source.meshes[faces[i].mesh];
        for (size_t k = 0; k < 3; ++k) {
            bool added = false;
            const uint32_t at = distinct.add(mesh.vertices[mesh.indices[faces[i].first + k]].position, &added);
            if (added) owner.push_back(i);
            else joined.join(i, owner[at]);
        }
    }
    return joined;
}

// Closed surfaces have about half as many positions as faces.
size_t expectedPositions(size_t faces) { return faces / 2 + 3; }

}  // namespace

DisjointSets joinedByPositions(const SourceModel& source, const std::vector<MeshFace>& faces) {
    DistinctPositions distinct(expectedPositions(faces.size()));
    std::vector<size_t> owner;
    owner.reserve(expectedPositions(faces.size()));
    return joinFaces(source, faces, distinct, owner);
}

FacePieces facePieces(const SourceModel& source, const std::vector<MeshFace>& faces) {
    DistinctPositions distinct(expectedPositions(faces.size()));
    std::vector<size_t> owner;
    owner.reserve(expectedPositions(faces.size()));
    DisjointSets joined = joinFaces(source, faces, distinct, owner);
    constexpr size_t kNone = ~size_t(0);
    std::vector<size_t> pieceOfRoot(faces.size(), kNone), pieceOfFace(faces.size());
    FacePieces out;
    for (size_t i = 0; i < faces.size(); ++i) {
        size_t& piece = pieceOfRoot[joined.root(i)];
        if (piece == kNone) {
            piece = out.faces.size();
            out.faces.emplace_back();
        }
        out.faces[piece].push_back(i);
        pieceOfFace[i] = piece;
    }
    out.corners.resize(out.faces.size());
    const std::vector<const float*>& positions = distinct.positions();
    for (size_t n = 0; n < positions.size(); ++n) out.corners[pieceOfFace[owner[n]]].push_back(positions[n]);
    return out;
}
