/*
 * Checks the platform layer against a real file system: which paths count as regular files, how a
 * stream's length is found without moving it, writing and closing through a raw descriptor, and
 * joining and refusing names. Expected failures are part of it: a length of -1 for a stream in
 * memory, and EBADF from a descriptor already closed.
 */
#include "io/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// The importer's rule for what it may open: a regular file, through links.
TEST(Platform, RegularFileFollowsLinksAndRefusesTheRest) {
    TempDir dir;
    const std::string file = dir.write("model.obj", {1, 2, 3});
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    // Nothing ever writes to this FIFO, so a check that opened it for reading in the blocking way
    // would hang here.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink(file.c_str(), dir.file("to-file").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("folder").c_str(), dir.file("to-folder").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("gone").c_str(), dir.file("dangling").c_str()), 0);
    struct Case {
        const char* what;
        std::string path;
        bool regular;
    };
    const Case cases[] = {
        {"regular file", file, true},
        {"link to a regular file", dir.file("to-file"), true},
        {"folder", dir.file("folder"), false},
        {"link to a folder", dir.file("to-folder"), false},
        {"FIFO", dir.file("fifo"), false},
        {"character device", "/dev/null", false},
        {"dangling link", dir.file("dangling"), false},
        {"nothing at all", dir.file("gone"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::isRegularFile(c.path.c_str()), c.regular);
    }
}

TEST(Platform, FileLengthKeepsTheStreamPosition) {
    TempDir dir;
    const std::vector<uint8_t> bytes = {0, 1, 2, 3, 4, 5, 6};
    std::FILE* file = std::fopen(dir.write("seven.bin", bytes).c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 0);
    // One byte has been read: the length is still the whole file's 7, and the next fgetc must give
    // byte 1.
    EXPECT_EQ(platform::fileLength(file), 7);
    EXPECT_EQ(std::fgetc(file), 1);
    EXPECT_EQ(std::ftell(file), 2);
    std::fclose(file);

    // Bytes in memory have no descriptor to ask.
    platform::ByteSource source;
    source.bytes = bytes;
    std::FILE* memory = platform::openByteSource(source);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(platform::fileLength(memory), -1);
    std::fclose(memory);
}

TEST(Platform, WriteAllPutsEveryByteAndCloseTells) {
    TempDir dir;
    const std::string path = dir.file("out.bin");
    std::vector<uint8_t> bytes(3 << 20);
    // The product is cut to eight bits, so the pattern runs through all 256 values before it
    // repeats (i = 37 gives 259, stored as 3), and a piece shifted by a few bytes would show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    const int fd = platform::createNewFile(path.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(platform::writeAll(fd, bytes.data(), bytes.size()));
    EXPECT_TRUE(platform::writeAll(fd, bytes.data(), 0));
    EXPECT_TRUE(platform::closeFile(fd));
    EXPECT_EQ(readWholeFile(path), bytes);

    // The descriptor is closed, so both calls must fail; errno is read right after each one,
    // before another call can change it.
    EXPECT_FALSE(platform::writeAll(fd, bytes.data(), 1));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(platform::closeFile(fd));
    EXPECT_EQ(errno, EBADF);
}

}  // namespace

// On POSIX systems a name joins its folder with "/" as it always has, and
// Windows' device names are names like any other.
TEST(Platform, PathsJoinWithSlashAndEveryNameIsOrdinary) {
    EXPECT_EQ(platform::joinPath("demo", "head7.arg"), "demo/head7.arg");
    EXPECT_EQ(platform::joinPath("/models/bob", "3ds_tez1.tga"), "/models/bob/3ds_tez1.tga");
    EXPECT_EQ(platform::joinPath("a\\b", "c"), "a\\b/c");
    // An empty string means the name is not refused; a name with a folder, a trailing dot or a
    // trailing space passes too.
    for (const char* name : {"aux.glb", "CON", "nul.txt", "COM1.tga", "LPT9", "out/Prn", "name.", "name "})
        EXPECT_EQ(platform::refusedName(name), "") << name;
}
