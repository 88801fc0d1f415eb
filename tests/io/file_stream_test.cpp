/*
 * Checks what a file-backed input stream answers when it is opened, read, measured and closed,
 * with paths that open nothing and reads past the end among the cases. The last test runs one
 * script of calls, recorded as text by answers(), over a file and over a memory stream holding the
 * same bytes, and expects equal records. The TempDir is declared before the streams, so the
 * streams are destroyed first.
 */
#include "io/file_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/memory_stream.h"
#include "tests/support/temp_dir.h"

namespace {

// A null path counts as one that opens nothing, like an empty one. close() on a stream that did
// not open returns 0, the same as a successful close.
TEST(FileStream, PathThatOpensNothingLeavesTheStreamClosed) {
    TempDir dir;
    InputFileStream missing(dir.file("no-such-file").c_str());
    InputFileStream empty("");
    InputFileStream null(nullptr);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(empty.isOpen());
    EXPECT_FALSE(null.isOpen());
    EXPECT_EQ(missing.close(), 0);
    EXPECT_FALSE(missing.isOpen());
}

TEST(FileStream, CloseTwiceAndDestroyAfterCloseAreHarmless) {
    TempDir dir;
    std::string path = dir.write("a.bin", {1, 2, 3});
    {
        InputFileStream in(path.c_str());
        ASSERT_TRUE(in.isOpen());
        EXPECT_EQ(in.close(), 0);
        EXPECT_FALSE(in.isOpen());
        EXPECT_EQ(in.close(), 0);
    }  // the destructor must not close a second time (ASan would catch a double fclose)
}

TEST(FileStream, ReadsBytesUnchangedAndStopsAtTheEnd) {
    TempDir dir;
    // Text mode on some platforms folds CR LF into LF and takes 0x1a for the end of the file;
    // seven unchanged bytes rule that out.
    std::string path = dir.write("crlf.bin", {'a', '\r', '\n', 0, '\r', 0x1a, 0xff});
    InputFileStream in(path.c_str());
    ASSERT_TRUE(in.isOpen());
    uint8_t buffer[16] = {};
    EXPECT_EQ(in.read(buffer, 0), 0);
    EXPECT_EQ(in.read(buffer, 5), 5);
    EXPECT_EQ(in.read(buffer + 5, 10), 2);  // crosses the end: what was left
    EXPECT_EQ(in.read(buffer, 4), 0);        // at the end
    const uint8_t expected[] = {'a', '\r', '\n', 0, '\r', 0x1a, 0xff};
    EXPECT_EQ(0, std::memcmp(buffer, expected, sizeof expected));
}

TEST(FileStream, SizeKeepsTheReadPosition) {
    TempDir dir;
    std::string path = dir.write("ten.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    InputFileStream in(path.c_str());
    uint8_t byte = 0;
    in.read(&byte, 1);
    in.read(&byte, 1);
    // Two reads leave the position at 2. A size() that moved it would make the next read return
    // something other than the byte 2.
    EXPECT_EQ(in.size(), 10);
    EXPECT_EQ(in.tell(), 2);
    in.read(&byte, 1);
    EXPECT_EQ(byte, 2);
}

// Every operation of a read-only stream, in an order that crosses the end and
// reads on past it; each answer, and the bytes read, as text.
std::vector<std::string> answers(FileStream& in) {
    std::vector<std::string> out;
    auto read = [&](int32_t count) {
        uint8_t buffer[16] = {};
        const int got = in.read(buffer, count);
        std::string text = "read " + std::to_string(got) + ":";
        for (int i = 0; i < got; ++i) text += " " + std::to_string(buffer[i]);
        out.push_back(text);
    };
    auto note = [&](const char* what, long value) { out.push_back(std::string(what) + " " + std::to_string(value)); };
    note("open", in.isOpen());
    note("size", in.size());
    read(0);
    read(4);
    note("tell", in.tell());
    read(3);
    note("tell", in.tell());
    // For the ten-byte input 4 + 3 bytes are gone, so this asks for 16 and gets the last 3;
    // read(1) then gets 0 and tell stays at 10.
    read(16);
    read(1);
    note("tell", in.tell());
    note("size", in.size());
    note("close", in.close());
    note("open", in.isOpen());
    return out;
}

TEST(MemoryStream, AnswersEveryOperationAsAFileWithTheSameBytes) {
    const std::vector<std::vector<uint8_t>> inputs = {{}, {7}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    TempDir dir;
    for (const std::vector<uint8_t>& bytes : inputs) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        InputFileStream file(dir.write("same.bin", bytes).c_str());
        MemoryStream memory(bytes);
        const std::vector<std::string> expected = answers(file);
        // Two streams that both failed to open would give equal records, so the file must be seen
        // to open.
        EXPECT_EQ(expected.front(), "open 1");
        EXPECT_EQ(answers(memory), expected);
    }
}

}  // namespace
