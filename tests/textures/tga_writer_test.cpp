// The tools' TGA writer against files stated byte by byte, and what the
// texture loader's reader (no OpenGL) makes of what it writes.
#include "textures/tga_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"
#include "textures/tga_image.h"

namespace {

struct WriteCase {
    const char* what;
    int width, height, channels;
    TgaRows rows;
    std::vector<uint8_t> pixels;  // red first, as the writer takes them
    Bytes file;                   // what it must write
    std::vector<uint8_t> read;    // what the loader's reader gives back: rows from t = 0
};

TEST(TgaWriter, WritesWhatTheLoaderReadsBack) {
    const WriteCase cases[] = {
        {"8-bit grey, image type 3", 3, 1, 1, TgaRows::bottomFirst, {1, 2, 3},
         tgaHeader(kImageTypeGrey, 3, 1, 8).raw({1, 2, 3}), {1, 2, 3}},
        {"24-bit, stored blue first", 1, 2, 3, TgaRows::bottomFirst, {10, 20, 30, 40, 50, 60},
         tgaHeader(kImageTypeTrueColour, 1, 2, 24).raw({30, 20, 10, 60, 50, 40}),
         {10, 20, 30, 40, 50, 60}},
        {"32-bit, with 8 alpha bits in the descriptor", 2, 1, 4, TgaRows::bottomFirst, {1, 2, 3, 4, 5, 6, 7, 8},
         tgaHeader(TgaFields{kImageTypeTrueColour, 2, 1, 32, 0, 0, 8}).raw({3, 2, 1, 4, 7, 6, 5, 8}),
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"top row first in memory: the file starts with the bottom row", 1, 2, 3, TgaRows::topFirst,
         {10, 20, 30, 40, 50, 60}, tgaHeader(kImageTypeTrueColour, 1, 2, 24).raw({60, 50, 40, 30, 20, 10}),
         {40, 50, 60, 10, 20, 30}},
        {"sides past 255 use both bytes", 300, 1, 1, TgaRows::bottomFirst, std::vector<uint8_t>(300, 7),
         tgaHeader(kImageTypeGrey, 300, 1, 8).fill(300, 7), std::vector<uint8_t>(300, 7)},
    };
    TempDir dir;
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("written.tga");
        ASSERT_TRUE(writeTgaFile(path, c.width, c.height, c.channels, c.pixels.data(), c.rows));
        EXPECT_EQ(readWholeFile(path), c.file.data());
        TgaImage image;
        ASSERT_EQ(readTgaImage(path, image), 0);
        EXPECT_EQ(image.pixels, c.read);
    }
}

TEST(TgaWriter, SaysSoWhenTheFileCannotBeWritten) {
    TempDir dir;
    const uint8_t pixel[3] = {1, 2, 3};
    EXPECT_FALSE(writeTgaFile(dir.file("no-such-folder/a.tga"), 1, 1, 3, pixel, TgaRows::bottomFirst));
}

}  // namespace
