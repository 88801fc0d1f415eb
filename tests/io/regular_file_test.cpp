/*
 * Checks how a path is classified and opened when only regular files may be read. The lookup
 * follows links, so a link counts as what it leads to. The input stream and the raw open function
 * must agree with the lookup: regular files open, and the other kinds fail without waiting. The
 * raw open is then tried in writing modes and with a mode string it must reject.
 */
#include "io/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "io/file_stream.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(RegularFile, OpensRegularFilesAndLinksToThem) {
    TempDir dir;
    const std::string path = dir.write("model.bin", {7, 8, 9});
    ASSERT_EQ(symlink(path.c_str(), dir.file("link").c_str()), 0);
    // Through the link, the content and the size of 3 must be those of the target, not of the link
    // itself.
    for (const std::string& name : {path, dir.file("link")}) {
        int error = -1;
        EXPECT_EQ(fileKindOf(name.c_str(), error), FileKind::regular);
        InputFileStream in(name.c_str());
        ASSERT_TRUE(in.isOpen()) << name;
        uint8_t bytes[3] = {};
        EXPECT_EQ(in.read(bytes, 3), 3);
        EXPECT_EQ(bytes[2], 9);
        EXPECT_EQ(in.size(), 3);
    }
}

// Each of these would hang fopen (a FIFO without a writer) or hand the reader
// something that is no file; each must be refused at once.
TEST(RegularFile, RefusesEverythingElseWithoutBlocking) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    // The target "gone" is never created, so this link leads nowhere. The next link names itself,
    // so following it never arrives at a file.
    ASSERT_EQ(symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("loop").c_str(), dir.file("loop").c_str()), 0);
    struct Case {
        const char* what;
        std::string path;
        FileKind kind;
        const char* described;
    };
    // The first and last rows but one differ from the last in one respect: they exist as entries
    // in the folder. The path "gone" is a dangling link when reached through the link, but missing
    // when named directly.
    const Case cases[] = {
        {"FIFO with no writer", dir.file("fifo"), FileKind::fifo, "a FIFO"},
        {"folder", dir.file("folder"), FileKind::folder, "a folder"},
        {"character device", "/dev/null", FileKind::device, "a device"},
        {"dangling link", dir.file("dangling"), FileKind::danglingLink, "a dangling link"},
        {"link loop", dir.file("loop"), FileKind::linkLoop, "a link loop"},
        {"nothing at all", dir.file("gone"), FileKind::missing, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts nonzero, so the 0 expected below must have been written by the lookup. A missing
        // path or a link loop is a kind here, not an error.
        int error = -1;
        EXPECT_EQ(fileKindOf(c.path.c_str(), error), c.kind);
        EXPECT_EQ(error, 0);
        EXPECT_STREQ(describeFileKind(c.kind), c.described);
        const auto start = std::chrono::steady_clock::now();
        InputFileStream in(c.path.c_str());
        EXPECT_FALSE(in.isOpen());
        std::FILE* raw = openRegularFile(c.path.c_str(), "rb");
        EXPECT_EQ(raw, nullptr);
        if (raw) std::fclose(raw);
        // Generous: only a blocked open could come near it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(RegularFile, WriteModesCreateAndTruncateAsFopenDoes) {
    TempDir dir;
    const std::string path = dir.write("out.bin", {1, 2, 3, 4});
    // "wb" must drop the four old bytes before x is written, and "ab" must add y behind it. Had
    // the file not been truncated, 2, 3 and 4 would still follow the x.
    std::FILE* file = openRegularFile(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fputc('x', file), 'x');
    EXPECT_EQ(std::fclose(file), 0);
    file = openRegularFile(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fputc('y', file), 'y');
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(readWholeFile(path), (std::vector<uint8_t>{'x', 'y'}));
    // Cleared first, so a value left by an earlier call cannot pass for the EINVAL of this one.
    errno = 0;
    EXPECT_EQ(openRegularFile(path.c_str(), "q"), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

}  // namespace
