// The mesh's topology as every stage sees it: positions that the model file
// holds identical are one position, numbered in the order they are met.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/arg_convert/source.h"
#include "tools/arg_convert/union_find.h"

// A position key: the float bits, with -0 taken as 0, so that positions
// are one where the model file has them identical.
struct PositionKey {
    uint32_t bits[3];
    bool operator==(const PositionKey& other) const { return std::memcmp(bits, other.bits, sizeof bits) == 0; }
};

struct PositionHash {
    size_t operator()(const PositionKey& key) const {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t b : key.bits) h = (h ^ b) * 1099511628211ull;
        return size_t(h);
    }
};

inline PositionKey keyOf(const float* p) {
    PositionKey key;
    for (int k = 0; k < 3; ++k) {
        float v = p[k] == 0.0f ? 0.0f : p[k];
        std::memcpy(&key.bits[k], &v, sizeof v);
    }
    return key;
}

// Distinct keys, each numbered in the order first met: an open table
// probed by the key's hash, as a node per key would spend more on
// allocation than on the search.
template <class Key, class Hash>
class NumberedKeys {
public:
    // `expected` sizes the table for that many keys before it fills.
    explicit NumberedKeys(size_t expected = 0) {
        size_t slots = 16;
        while (slots < 2 * expected) slots *= 2;
        slots_.assign(slots, 0);
        keys_.reserve(expected);
    }
    // The number of `key`; `added` says whether it is met here first.
    uint32_t add(const Key& key, bool& added) {
        const size_t mask = slots_.size() - 1;
        size_t at = Hash()(key) & mask;
        for (; slots_[at] != 0; at = (at + 1) & mask)
            if (keys_[slots_[at] - 1] == key) {
                added = false;
                return slots_[at] - 1;
            }
        keys_.push_back(key);
        slots_[at] = uint32_t(keys_.size());
        added = true;
        // At most half full, so that a search stops soon.
        if (2 * keys_.size() > slots_.size()) grow();
        return uint32_t(keys_.size() - 1);
    }
    size_t count() const { return keys_.size(); }

private:
    void grow() {
        slots_.assign(2 * slots_.size(), 0);
        const size_t mask = slots_.size() - 1;
        for (size_t n = 0; n < keys_.size(); ++n) {
            size_t at = Hash()(keys_[n]) & mask;
            while (slots_[at] != 0) at = (at + 1) & mask;
            slots_[at] = uint32_t(n + 1);
        }
    }
    std::vector<uint32_t> slots_;  // a number plus one; 0 is empty
    std::vector<Key> keys_;        // by number
};

// Distinct positions, each numbered in the order first met.
class DistinctPositions {
public:
    // `expected` sizes the table for that many positions before it fills.
    explicit DistinctPositions(size_t expected = 0) : numbers_(expected) { positions_.reserve(expected); }
    // The number of the position at `p`; `added` (when given) says whether
    // it is met here first. `p` must outlive this.
    uint32_t add(const float* p, bool* added = nullptr) {
        bool met = false;
        const uint32_t number = numbers_.add(keyOf(p), met);
        if (met) positions_.push_back(p);
        if (added) *added = met;
        return number;
    }
    size_t count() const { return positions_.size(); }
    // The first of each, in number order.
    const std::vector<const float*>& positions() const { return positions_; }

private:
    NumberedKeys<PositionKey, PositionHash> numbers_;
    std::vector<const float*> positions_;
};

// Each vertex that a corner of the faces of the meshes that `use` takes
// names, as visit(mesh, vertex), once however many corners share it, in
// each mesh's vertex order: for what counts the corners' positions or
// takes the least or the most of them.
template <class Use, class Visit>
void forEachUsedVertex(const std::vector<SourceMesh>& meshes, const Use& use, const Visit& visit) {
    std::vector<bool> used;
    for (const SourceMesh& mesh : meshes) {
        if (!use(mesh)) continue;
        used.assign(mesh.vertices.size(), false);
        for (uint32_t index : mesh.indices) used[index] = true;
        for (size_t v = 0; v < used.size(); ++v)
            if (used[v]) visit(mesh, mesh.vertices[v]);
    }
}

// The distinct positions of the meshes' face corners.
size_t distinctCornerPositions(const std::vector<SourceMesh>& meshes);

// Sorts the keys into ascending order, as std::sort would: by their digits,
// lowest first, in passes over the whole array (linear in its length), a
// digit that all the keys share skipped.
void sortKeys(std::vector<uint64_t>& keys);

// A face of the source: its mesh, and its first index there.
struct MeshFace {
    size_t mesh, first;
};

// The faces joined where they share a position: one group per connected
// piece of them.
DisjointSets joinedByPositions(const SourceModel& source, const std::vector<MeshFace>& faces);

// The faces' connected pieces, found in one walk over their corners.
struct FacePieces {
    // Each piece's faces (numbers into the list walked), ascending; the
    // pieces in the order of their first faces.
    std::vector<std::vector<size_t>> faces;
    // Each piece's distinct positions, in the order its faces meet them: a
    // position is in one piece only, as pieces join where they share one.
    std::vector<std::vector<const float*>> corners;
};

FacePieces facePieces(const SourceModel& source, const std::vector<MeshFace>& faces);
