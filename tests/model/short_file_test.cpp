// Files that end early: the reader takes what is there, missing counts stay
// 0, fields the end cuts through keep the bytes they got over their defaults.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/model.h"
#include "io/memory_stream.h"
#include "tests/model/load_bytes.h"
#include "tests/support/model_bytes.h"

namespace {

using namespace fixture;

// Loads model files cut at chosen lengths and checks what the reader leaves in the model. One test
// sweeps through the prefixes of the complete fixture file in both versions, watching result,
// stream position and node count. Another runs a table of cuts whose rows carry a file, a length
// to keep and a function that examines the model. The last compares loads from memory and from
// disk around the nine bytes of version and magic.
bool isZero(const uint8_t* bytes, size_t size) {
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// Number of nodes of the tree, the top level included.
int countNodes(const Node* nodes, int32_t count) {
    // An empty table is a null pointer, which ends the recursion. The complete file gives head,
    // jaw, jaw's child, eye and the bare second node: 5.
    if (!nodes) return 0;
    int total = 0;
    for (int32_t i = 0; i < count; ++i) total += 1 + countNodes(nodes[i].children, nodes[i].numChildren);
    return total;
}

TEST(ShortFile, EveryPrefixOfACompleteFileLoads) {
    for (uint32_t version : {65537u, 65538u}) {
        const Bytes full = completeFile(version);
        int lastNodes = 0;
        for (size_t n = 0; n <= full.size(); ++n) {
            SCOPED_TRACE("version " + std::to_string(version) + ", first " + std::to_string(n) + " bytes");
            MemoryStream in(full.prefix(n));
            ASSERT_TRUE(in.isOpen());
            Model m;
            // The magic ends at byte 9; from there on every prefix is a model.
            ASSERT_EQ(m.load(in), n < 9 ? 1 : 0);
            // The reader uses up every byte it is given, even when it refuses the file: after 8
            // bytes, inside the magic, it stands at 8.
            EXPECT_EQ(in.tell(), long(n));
            // The tree only grows as the file gets longer.
            int nodes = countNodes(m.nodeList.nodes, m.nodeList.numNodes);
            // Nodes count as soon as their table is allocated, read or not. A cut inside a count
            // cannot overshoot, because the counts here are below 256 and the low byte comes
            // first.
            EXPECT_GE(nodes, lastNodes);
            lastNodes = nodes;
            if (n == full.size()) {
                EXPECT_EQ(nodes, 5);
            }
        }
    }
}

struct CutCase {
    const char* what;
    Bytes file;
    size_t cut;  // bytes of the file that remain
    // A plain function pointer, so the lambdas below cannot capture and work out expected values
    // from the tags again. A failed ASSERT leaves only that check; the other cases still run.
    void (*check)(const Model&);
};

Bytes head() { return modelHeader(65538); }

std::vector<CutCase> cutCases() {
    const Bytes threeSets = Bytes(head()).append(table({attributeSet(1), attributeSet(2), attributeSet(3)}));
    // 73 header bytes, two counts, 155 fixed node bytes, three counts and the first key set's word
    // make 250 bytes. Two cases use it, dropping the whole word or only its second byte.
    const Bytes rootKeySets = Bytes(head()).i32(0).i32(1).append(nodeFixed(1)).i32(0).i32(0).i32(2).u16(0x1234);
    const Bytes twoFaces = Bytes(head()).i32(0).i32(0).append(table({face(65538, 1, 1, 0, 1, 2), face(65538, 2, 2, 0, 1, 2)}));
    return {
        {"inside the second attribute set's word", threeSets, 73 + 4 + 87 + 65, [](const Model& m) {
             // The cut keeps the header (73), the set count (4), the whole first set (83 + 4) and
             // 65 bytes of the second: its name and the low byte of its word, 0x02 of 0x1A02.
             ASSERT_EQ(m.numAttributeSets, 3);
             ASSERT_NE(m.attributeSets, nullptr);
             EXPECT_EQ(m.attributeSets[0].values[2], value(1, 4));
             EXPECT_EQ(m.attributeSets[1].name[4], uint8_t('2'));
             EXPECT_EQ(m.attributeSets[1].word, word(2, 1) & 0xFF);  // the leading byte only
             EXPECT_EQ(m.attributeSets[1].value, 0u);
             EXPECT_TRUE(isZero(m.attributeSets[2].name, kNameSize));
             EXPECT_EQ(m.nodeList.numNodes, 0);
             EXPECT_EQ(m.nodeList.nodes, nullptr);
             EXPECT_EQ(m.mesh.geometry.numFaces, 0);
             EXPECT_EQ(m.mesh.numTextureEntries, 0);
             EXPECT_EQ(m.mesh.textureEntries, nullptr);
         }},
        {"count cut after two of its bytes", Bytes(head()).u8(0x03).u8(0x01).u8(0x00), 73 + 2, [](const Model& m) {
             // Low byte first, 03 01 reads as 0x0103, or 259, with the missing bytes left at 0.
             // Index 0x0102 is therefore the last record of the allocated table.
             EXPECT_EQ(m.numAttributeSets, 0x0103);
             ASSERT_NE(m.attributeSets, nullptr);
             EXPECT_TRUE(isZero(m.attributeSets[0x0102].name, kNameSize));
             EXPECT_EQ(m.attributeSets[0x0102].numAttributes, 0);
             EXPECT_EQ(m.nodeList.numNodes, 0);
         }},
        {"right after a key-set count", rootKeySets, rootKeySets.size() - 2, [](const Model& m) {
             ASSERT_NE(m.nodeList.nodes, nullptr);
             const Node& root = m.nodeList.nodes[0];
             ASSERT_EQ(root.numKeySets, 2);
             ASSERT_NE(root.keySets, nullptr);
             for (int i = 0; i < 2; ++i) {
                 EXPECT_EQ(root.keySets[i].word, 0xFFFF);
                 EXPECT_EQ(root.keySets[i].numKeysA, 0);
                 EXPECT_EQ(root.keySets[i].keysC, nullptr);
             }
         }},
        {"inside a key set's word", rootKeySets, rootKeySets.size() - 1, [](const Model& m) {
             ASSERT_NE(m.nodeList.nodes, nullptr);
             ASSERT_NE(m.nodeList.nodes[0].keySets, nullptr);
             EXPECT_EQ(m.nodeList.nodes[0].keySets[0].word, 0xFF34);  // file byte over the default's
             EXPECT_EQ(m.nodeList.nodes[0].keySets[1].word, 0xFFFF);
         }},
        {"inside a face's material index", twoFaces, 73 + 12 + 116 + 3, [](const Model& m) {
             const MeshGeometry& g = m.mesh.geometry;
             // After the header come three counts (12), the first face (116) and 3 bytes of the
             // second: wordA and the low byte of material index 2. Over the default -1 that gives
             // 0xFF02, or -254.
             ASSERT_EQ(g.numFaces, 2);
             ASSERT_NE(g.faces, nullptr);
             EXPECT_EQ(g.faces[0].blockD[5], uint8_t(blockStart(1, 4) + 5));
             EXPECT_EQ(g.faces[1].wordA, word(2, 1));
             EXPECT_EQ(g.faces[1].materialIndex, int16_t(0xFF02));
             EXPECT_EQ(g.faces[1].wordB, 0xFFFF);
             EXPECT_EQ(g.numVertices, 0);
             EXPECT_EQ(g.vertices, nullptr);
         }},
        {"after the list entries' item count", Bytes(head()).i32(0).i32(0).append(meshSection(65538, {{}, {}, {}, {},
             {listEntry(1, {listItem(1), listItem(2)})}, {labelEntry(1)}})), 73 + 8 + 16 + 4 + 98, [](const Model& m) {
             // The cut counts 73 for the header, 8 for two empty tables, 16 for four empty mesh
             // tables, 4 for the list count and 98 for the entry through its item count. Both
             // items exist but hold defaults.
             ASSERT_EQ(m.mesh.numListEntries, 1);
             ASSERT_NE(m.mesh.listEntries, nullptr);
             const ListEntry& l = m.mesh.listEntries[0];
             ASSERT_EQ(l.numItems, 2);
             ASSERT_NE(l.items, nullptr);
             EXPECT_EQ(l.items[1].wordA, 0);
             EXPECT_EQ(l.items[1].wordB, 0xFFFF);
             EXPECT_EQ(m.mesh.numLabelEntries, 0);
         }},
    };
}

TEST(ShortFile, CutsKeepWhatWasReadAndDefaultsForTheRest) {
    for (const CutCase& c : cutCases()) {
        SCOPED_TRACE(c.what);
        Model m;
        ASSERT_EQ(loadBytes(m, c.file.prefix(c.cut)).result, 0);
        c.check(m);
    }
}

// The fuzzer and the sweeps above read from memory: a file too short to be a
// model, down to no bytes at all, must load there as it does from disk.
TEST(ShortFile, MemoryAndDiskAgreeOnFilesTooShortForAModel) {
    const Bytes header = modelHeader(kWide);
    // No bytes, a cut inside the version, one byte short of the full magic, and version plus magic
    // exactly, the shortest input that loads.
    const std::vector<std::vector<uint8_t>> cases = {{}, header.prefix(3), header.prefix(8), header.prefix(9)};
    for (const std::vector<uint8_t>& bytes : cases) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        Model fromDisk, fromMemory;
        const Loaded disk = loadBytes(fromDisk, bytes);
        MemoryStream in(bytes);
        ASSERT_TRUE(in.isOpen());
        EXPECT_EQ(fromMemory.load(in), disk.result);
        EXPECT_EQ(in.tell(), disk.position);
        EXPECT_EQ(fromMemory.version, fromDisk.version);
        EXPECT_EQ(disk.result, bytes.size() < 9 ? 1 : 0);
    }
}

}  // namespace
