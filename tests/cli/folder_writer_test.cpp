// The folder writer itself, on a real file system: files are synced on
// threads of their own while the next is written, and a failure of any of
// them, early or late, still leaves the folder as it was, names the file
// that failed, and leaves no temporary file beside the others.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "tests/cli/cli_support.h"
#include "tests/support/small_disk.h"
#include "tools/common/folder_writer.h"

namespace {

std::vector<uint8_t> filled(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(seed + i * 7 + (i >> 9));
    return bytes;
}

TEST(FolderWriter, AFileThatCannotBeWrittenAfterOthersLeavesTheFolderAsItWas) {
    std::unique_ptr<SmallDisk> disk = std::make_unique<SmallDisk>(size_t(1) << 20);
    if (!disk->ok()) {
        GTEST_SKIP() << disk->problem();
    }
    const std::string folder = disk->file("model");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (const char* name : {"a.tga", "b.tga", "c.tga", "d.tga"}) disk->write(std::string("model/") + name, filled(100, 1));
    ASSERT_EQ(symlink("/dev/null", (folder + "/taken").c_str()), 0);
    const auto before = folderBytes(folder);

    // The earlier files are small and still being synced when the one that
    // fails is written; the file after it is never begun.
    struct Case {
        const char* what;
        const char* failing;
        size_t failingSize;
        const char* reason;
    };
    const Case cases[] = {
        {"the disk is full", "c.tga", size_t(2) << 20, "No space left on device"},
        {"a link to a device stands at the name", "taken", 100, "it is a device, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            FolderWriter writer(folder, FaultReporter("folder_writer_test"));
            EXPECT_TRUE(writer.add("a.tga", filled(64 * 1024, 2)));
            EXPECT_TRUE(writer.add("b.tga", filled(64 * 1024, 3)));
            EXPECT_FALSE(writer.add(c.failing, filled(c.failingSize, 4)));
            EXPECT_EQ(writer.error(), folder + "/" + c.failing + ": cannot write: " + c.reason);
            EXPECT_FALSE(writer.add("d.tga", filled(100, 5)));
            EXPECT_FALSE(writer.commit());
            EXPECT_EQ(writer.error(), folder + "/" + c.failing + ": cannot write: " + c.reason);
            EXPECT_EQ(folderBytes(folder), before) << "a file was renamed, or a temporary file is left";
        }
        EXPECT_EQ(folderBytes(folder), before);
    }
}

TEST(FolderWriter, AJournalThatCannotBeWrittenAtTheCommitLeavesTheFolderAsItWas) {
    std::unique_ptr<SmallDisk> disk = std::make_unique<SmallDisk>(size_t(1) << 20);
    if (!disk->ok()) {
        GTEST_SKIP() << disk->problem();
    }
    const std::string folder = disk->file("model");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    disk->write("model/a.tga", filled(100, 1));
    const auto before = folderBytes(folder);
    {
        FolderWriter writer(folder, FaultReporter("folder_writer_test"));
        EXPECT_TRUE(writer.add("a.tga", filled(64 * 1024, 2)));
        EXPECT_TRUE(writer.add("b.tga", filled(64 * 1024, 3)));
        // The files are written; the journal the commit writes while their
        // syncs end finds no room.
        ASSERT_TRUE(disk->fill());
        EXPECT_FALSE(writer.commit());
        EXPECT_EQ(writer.error(), folder + "/.folder-writer.journal: cannot write: No space left on device");
        EXPECT_EQ(folderBytes(folder), before) << "a file was renamed, or a temporary file is left";
    }
    EXPECT_EQ(folderBytes(folder), before);
}

TEST(FolderWriter, ManyFilesSyncedAtOnceAreEachPutInPlaceWhole) {
    TempDir scratch;
    const std::string folder = scratch.file("many");
    std::map<std::string, std::vector<uint8_t>> expected;
    for (int i = 0; i < 24; ++i)
        expected["file" + std::to_string(i)] = filled(size_t(i) * 40000 + size_t(i % 3), uint8_t(i));
    {
        FolderWriter writer(folder, FaultReporter("folder_writer_test"));
        for (const auto& [name, bytes] : expected) ASSERT_TRUE(writer.add(name, bytes)) << writer.error();
        ASSERT_TRUE(writer.commit()) << writer.error();
        EXPECT_EQ(writer.error(), "");
    }
    EXPECT_EQ(folderBytes(folder), expected);

    // A writer that ends with its files added and not committed leaves the
    // folder as it was, whatever its syncs were at.
    {
        FolderWriter writer(folder, FaultReporter("folder_writer_test"));
        for (const auto& [name, bytes] : expected) ASSERT_TRUE(writer.add(name, filled(bytes.size() + 1, 9)));
    }
    EXPECT_EQ(folderBytes(folder), expected);
}

}  // namespace
