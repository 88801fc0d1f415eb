#include "io/file_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/temp_dir.h"

namespace {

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
    EXPECT_EQ(in.size(), 10);
    EXPECT_EQ(in.tell(), 2);
    in.read(&byte, 1);
    EXPECT_EQ(byte, 2);
}

TEST(FileStream, WriteOnInputStreamLeavesTheFileUnchanged) {
    TempDir dir;
    std::string path = dir.write("keep.bin", {7, 7, 7});
    {
        InputFileStream in(path.c_str());
        ASSERT_TRUE(in.isOpen());
        const uint8_t other[] = {1, 2, 3, 4};
        EXPECT_EQ(in.write(other, 4), 0);
    }
    EXPECT_EQ(readWholeFile(path), (std::vector<uint8_t>{7, 7, 7}));
}

TEST(FileStream, WriteSeekAndTellOnAnUpdateStream) {
    TempDir dir;
    std::string path = dir.file("rw.bin");
    FileStream out(path.c_str(), "w+b");
    ASSERT_TRUE(out.isOpen());
    const uint8_t bytes[] = {10, 20, 30, 40};
    EXPECT_EQ(out.write(bytes, 4), 4);
    EXPECT_EQ(out.tell(), 4);
    EXPECT_EQ(out.seek(1, SEEK_SET), 0);
    uint8_t got = 0;
    EXPECT_EQ(out.read(&got, 1), 1);
    EXPECT_EQ(got, 20);
    EXPECT_EQ(out.seek(-1, SEEK_END), 0);
    EXPECT_EQ(out.read(&got, 1), 1);
    EXPECT_EQ(got, 40);
    EXPECT_NE(out.seek(-100, SEEK_SET), 0);
    EXPECT_EQ(out.size(), 4);
}

}  // namespace
