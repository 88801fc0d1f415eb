// Positions merged as one where the model file has them identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tools/arg_convert/topology.h"

namespace {

// The bits go through memcpy because reading a uint32_t through a float pointer breaks the
// aliasing rules. It lets a test pick the exact bits of a NaN.
float fromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

// Neither a plain == nor a bytewise comparison alone gives these numbers: -0.0f has other bits
// than 0 yet shares number 1, while a NaN, unequal even to itself, gets number 3 again when its
// bits are the same.
TEST(DistinctPositions, OneWhereTheFileHasThemIdenticalNumberedInTheOrderMet) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN with bits of its own, so its row expects number 4 and not the 3 of the other NaN.
    const float otherNan = fromBits(0x7fc00001u);
    // Each position and the number it gets.
    const struct {
        float p[3];
        uint32_t number;
        bool added;
    } kCases[] = {
        {{1, 2, 3}, 0, true},        {{0, 0, 0}, 1, true},        {{-0.0f, 0, -0.0f}, 1, false},
        {{1, 2, 3}, 0, false},       {{1, 2, 3.0000002f}, 2, true}, {{nan, 0, 0}, 3, true},
        {{nan, 0, 0}, 3, false},     {{otherNan, 0, 0}, 4, true},  {{3, 2, 1}, 5, true},
    };
    DistinctPositions distinct;
    for (const auto& c : kCases) {
        // Starts as the opposite of what the row expects, so an add() that never sets the flag
        // fails.
        bool added = !c.added;
        EXPECT_EQ(distinct.add(c.p, &added), c.number) << c.p[0] << " " << c.p[1] << " " << c.p[2];
        EXPECT_EQ(added, c.added);
    }
    // Six rows have added set, one for each number from 0 to 5. It is an ASSERT because the next
    // line indexes the positions.
    ASSERT_EQ(distinct.count(), 6u);
    // Number 2 was first given out at row 4, whose z is the next float above 3.
    EXPECT_EQ(distinct.positions()[2], kCases[4].p);  // the first of each
}

TEST(DistinctPositions, KeepsEveryNumberAsTheTableGrowsPastWhatWasExpected) {
    // A grid of 300 by 300 positions, each met twice, from a table sized
    // for a handful and from one sized for them all.
    std::vector<float> grid;
    // x and y alone make each of the 90000 positions distinct; z only takes the values 0 to 6.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) grid.insert(grid.end(), {float(x), float(y), float((x * y) % 7)});
    // The constructor's argument is an expectation and no limit: with 0 or 4 the table has to grow
    // on the way to 90000, and the numbers already given must survive that.
    for (size_t expected : {size_t(0), size_t(4), grid.size() / 3}) {
        DistinctPositions distinct(expected);
        for (size_t i = 0; i < grid.size() / 3; ++i) ASSERT_EQ(distinct.add(&grid[3 * i]), uint32_t(i));
        for (size_t i = 0; i < grid.size() / 3; ++i) {
            // The copy lies at another address than the one first added, so a match has to come
            // from the values.
            const float copy[3] = {grid[3 * i], grid[3 * i + 1], grid[3 * i + 2]};
            bool added = true;
            ASSERT_EQ(distinct.add(copy, &added), uint32_t(i));
            ASSERT_FALSE(added);
        }
        EXPECT_EQ(distinct.count(), grid.size() / 3);
    }
}

// The count runs over the corners' indices, not over the vertex lists, and one position counts
// once whichever mesh it is met in.
TEST(DistinctCornerPositions, CountsThePositionsTheCornersUseOverAllMeshes) {
    auto vertexAt = [](float x, float y, float z, float u) {
        SourceVertex v;
        v.position[0] = x, v.position[1] = y, v.position[2] = z;
        // The texture coordinate is the only thing besides the position that a case sets, so two
        // vertices can differ while their positions agree.
        v.uv[0] = u;
        return v;
    };
    // Each case: its meshes and the count.
    const struct {
        const char* what;
        // The outer vectors of vertices and indices run in parallel: entry m of both makes mesh m,
        // so they need the same length.
        std::vector<std::vector<SourceVertex>> vertices;
        std::vector<std::vector<uint32_t>> indices;
        size_t count;
    } kCases[] = {
        {"a vertex no corner uses is not counted",
         {{vertexAt(0, 0, 0, 0), vertexAt(1, 0, 0, 0), vertexAt(0, 1, 0, 0), vertexAt(5, 5, 5, 0)}},
         {{0, 1, 2}},
         3},
        {"vertices apart only in their coordinates are one position",
         {{vertexAt(0, 0, 0, 0), vertexAt(1, 0, 0, 0), vertexAt(0, 1, 0, 0), vertexAt(0, 0, 0, 1)}},
         {{0, 1, 2, 3, 2, 1}},
         3},
        {"a position in two meshes is one",
         {{vertexAt(0, 0, 0, 0), vertexAt(1, 0, 0, 0), vertexAt(0, 1, 0, 0)},
          {vertexAt(1, 0, 0, 0), vertexAt(0, 1, 0, 0), vertexAt(1, 1, 0, 0)}},
         {{0, 1, 2}, {0, 1, 2}},
         4},
        {"a mesh without faces counts nothing", {{vertexAt(0, 0, 0, 0)}, {}}, {{}, {}}, 0},
    };
    for (const auto& c : kCases) {
        std::vector<SourceMesh> meshes(c.vertices.size());
        for (size_t m = 0; m < meshes.size(); ++m) {
            meshes[m].vertices = c.vertices[m];
            meshes[m].indices = c.indices[m];
        }
        EXPECT_EQ(distinctCornerPositions(meshes), c.count) << c.what;
    }
}

// The expected order is std::sort's on a copy of the same keys, taken before sortKeys reorders
// them in place.
TEST(SortKeys, GivesTheOrderOfAComparisonSort) {
    // Each case: how many keys, and which of their bits vary.
    const struct {
        const char* what;
        size_t count;
        // A mask laid over each random key. With only bit 63 left the keys are 0 or 2^63, which
        // come out wrong if they are compared as signed numbers.
        uint64_t bits;
    } kCases[] = {
        {"a few keys", 7, ~uint64_t(0)},
        {"edges of positions below 2^20", 50000, (uint64_t(0xfffff) << 32) | 0xfffff},
        {"every bit", 20000, ~uint64_t(0)},
        {"only the top bit", 5000, uint64_t(1) << 63},
        {"all alike", 3000, 0},
        {"none", 0, ~uint64_t(0)},
    };
    // The seed is fixed, so each run sorts the same keys. It must not be zero: xorshift would then
    // give zero for ever. The state carries on from one case to the next.
    uint64_t state = 88172645463325252ull;  // xorshift
    for (const auto& c : kCases) {
        std::vector<uint64_t> keys(c.count);
        for (uint64_t& key : keys) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            key = state & c.bits;
        }
        std::vector<uint64_t> expected = keys;
        std::sort(expected.begin(), expected.end());
        sortKeys(keys);
        EXPECT_EQ(keys, expected) << c.what;
    }
}
