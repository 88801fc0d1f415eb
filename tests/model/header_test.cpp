/*
 * Loads small byte images into a model and checks which headers are accepted and what the model
 * holds afterwards, then calls readTable directly with a two-byte record. A result of 0 means
 * accepted and 1 refused, and a refused file still leaves behind the fields read before the
 * refusal. Running out of data is no error in itself: a cut name, count or record keeps the bytes
 * it got. An empty file is refused because its magic is missing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "io/file_stream.h"
#include "model/model.h"
#include "model/read_table.h"
#include "tests/model/load_bytes.h"
#include "tests/support/model_bytes.h"

namespace {

using namespace fixture;

struct HeaderCase {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
    uint32_t version;  // what the model holds afterwards
};

// A version is kept even when refused. 0xFFFFFFFF would be -1 as a signed number and pass for an
// old version. The image cut at 8 bytes holds the 4 of the version and 4 of the 5 magic bytes, so
// 7 is stored but the file is refused. The empty file leaves 65538, the value a new model starts
// with.
std::vector<HeaderCase> headerCases() {
    return {
        {"magic in capitals", modelHeader(65538, "ARG00").append(emptySections(65538)).data(), 0, 65538},
        {"magic in mixed case", modelHeader(65538, "aRg00").append(emptySections(65538)).data(), 0, 65538},
        {"version one above the newest", modelHeader(65539).append(emptySections(65538)).data(), 1, 65539},
        {"highest version", modelHeader(0xFFFFFFFF).data(), 1, 0xFFFFFFFF},
        {"version 0", modelHeader(0).append(emptySections(0)).data(), 0, 0},
        {"version 65537", modelHeader(65537).append(emptySections(65537)).data(), 0, 65537},
        {"arg0 and a zero byte", modelHeader(65538, std::string("arg0\0", 5)).data(), 1, 65538},
        {"wrong letter", modelHeader(65538, "arh00").data(), 1, 65538},
        {"letter O for the digit", modelHeader(65538, "argO0").data(), 1, 65538},
        {"empty file", {}, 1, 65538},
        {"cut before the last magic byte", modelHeader(7).prefix(8), 1, 7},
        {"exactly the 73 header bytes", modelHeader(65537).data(), 0, 65537},
        {"trailing bytes after the mesh", modelHeader(65538).append(emptySections(65538)).fill(50, 0xAB).data(), 0, 65538},
        {"attribute-set count of -1", modelHeader(65538).i32(-1).data(), 1, 65538},
    };
}

TEST(ModelHeader, TableOfCases) {
    for (const HeaderCase& c : headerCases()) {
        SCOPED_TRACE(c.what);
        Model model;
        EXPECT_EQ(loadBytes(model, c.bytes).result, c.result);
        EXPECT_EQ(model.version, c.version);
        EXPECT_EQ(model.attributeSets, nullptr);
        EXPECT_EQ(model.nodeList.nodes, nullptr);
        EXPECT_EQ(model.mesh.geometry.faces, nullptr);
    }
}

TEST(ModelHeader, SmallestCompleteFilesAre101And105Bytes) {
    // 4 bytes of version, 5 of magic and 64 of name make 73; seven counts of 4 bytes bring 101, an
    // eighth 105.
    EXPECT_EQ(modelHeader(65537).append(emptySections(65537)).size(), 101u);
    EXPECT_EQ(modelHeader(65538).append(emptySections(65538)).size(), 105u);
    // The eighth count is the label table's from version 65538 on only.
    Model model;
    Bytes file = modelHeader(65538);
    for (int i = 0; i < 7; ++i) file.i32(0);
    // Two label entries are announced with no bytes behind them, so they keep their defaults and
    // load still gives 0.
    file.i32(2);
    EXPECT_EQ(loadBytes(model, file.data()).result, 0);
    EXPECT_EQ(model.mesh.numLabelEntries, 2);
    ASSERT_NE(model.mesh.labelEntries, nullptr);
    // Read as 65537 the same count belongs to no table.
    Model older;
    Bytes file37 = modelHeader(65537);
    for (int i = 0; i < 7; ++i) file37.i32(0);
    file37.i32(2);
    EXPECT_EQ(loadBytes(older, file37.data()).result, 0);
    EXPECT_EQ(older.mesh.numLabelEntries, 0);
    EXPECT_EQ(older.mesh.labelEntries, nullptr);
}

TEST(ModelHeader, RejectedFileKeepsVersionAndName) {
    Model model;
    // The name lies behind the wrong magic, so it is read before the file is refused. The 14 bytes
    // compared include the zero after the 13 characters.
    EXPECT_EQ(loadBytes(model, modelHeader(65538, "arg01", "Rejected head").data()).result, 1);
    EXPECT_EQ(0, std::memcmp(model.name, "Rejected head", 14));
    EXPECT_EQ(model.name[63], 0);
}

TEST(ModelHeader, NameIsKeptExactlyAsRead) {
    Bytes file;
    file.u32(65538).text("arg00", 5);
    for (int i = 0; i < 64; ++i) file.u8(uint8_t(0x80 + i));  // no terminator anywhere
    Model model;
    EXPECT_EQ(loadBytes(model, file.data()).result, 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(model.name[i], uint8_t(0x80 + i));
}

TEST(ModelHeader, NameCutByTheEndKeepsZeroes) {
    Model model;
    // 4 + 5 bytes precede the name, so 3 of its letters remain.
    EXPECT_EQ(loadBytes(model, modelHeader(65538, "arg00", "abcdef").prefix(9 + 3)).result, 0);
    EXPECT_EQ(0, std::memcmp(model.name, "abc\0\0\0", 6));
}

// ---- readTable ----

struct Probe {
    int readFrom(FileStream& in, uint32_t, LoadContext&) {
        readField(in, value);
        return 0;
    }
    // A value none of the tests write, so a record left unread can be told from one that was read.
    uint16_t value = 0x5555;
};

int readProbeTable(const std::vector<uint8_t>& bytes, int32_t& count, Probe*& table, uint16_t& after) {
    TempDir dir;
    std::string path = dir.write("t.bin", bytes);
    InputFileStream in(path.c_str());
    LoadContext load;
    int result = readTable(in, 65538, load, count, table);
    // Set to 0 first because a read at the end of the file leaves the field alone. The value read
    // next shows where readTable left the stream.
    after = 0;
    readField(in, after);
    return result;
}

TEST(ReadTable, CountZeroGivesNullAndTheNextFieldFollows) {
    int32_t count = 99;
    // A non-null marker that is never dereferenced; readTable must overwrite it with null.
    Probe* table = reinterpret_cast<Probe*>(1);
    uint16_t after;
    EXPECT_EQ(readProbeTable(Bytes().i32(0).u16(0xBEEF).data(), count, table, after), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(after, 0xBEEF);
}

TEST(ReadTable, RecordsAreReadInOrderAndShortFileLeavesDefaults) {
    int32_t count = 0;
    Probe* table = nullptr;
    uint16_t after;
    EXPECT_EQ(readProbeTable(Bytes().i32(3).u16(1).u16(2).data(), count, table, after), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(table[0].value, 1);
    EXPECT_EQ(table[1].value, 2);
    EXPECT_EQ(table[2].value, 0x5555);
    delete[] table;
}

TEST(ReadTable, NegativeOrTooLargeCountsGiveOneAndNoTable) {
    const int32_t counts[] = {-1, INT32_MIN, INT32_MAX,
                              int32_t(kMaxTableBytes / sizeof(Probe) + 1)};
    for (int32_t wanted : counts) {
        SCOPED_TRACE(wanted);
        int32_t count = 0;
        Probe* table = reinterpret_cast<Probe*>(1);
        uint16_t after;
        EXPECT_EQ(readProbeTable(Bytes().i32(wanted).data(), count, table, after), 1);
        EXPECT_EQ(count, wanted);
        EXPECT_EQ(table, nullptr);
    }
}

TEST(ReadTable, CountCutByTheEndKeepsTheBytesItGot) {
    int32_t count = 0;
    Probe* table = nullptr;
    uint16_t after;
    // The bytes 03 01 fill the low half of the count: 0x0103, or 259 records, the last at index
    // 258. None of them has data.
    EXPECT_EQ(readProbeTable({0x03, 0x01}, count, table, after), 0);
    EXPECT_EQ(count, 0x0103);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0x0102].value, 0x5555);
    delete[] table;
}

}  // namespace
