// Broken TGA files through the viewer's own loader on a real OpenGL context:
// every stored file of the corpus against its table row, and every input the
// TGA fuzzer ever tripped on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textures/texture_loader.h"
#include "textures/tga_image.h"
#include "tests/data/broken/corpus_table.h"
#include "tests/support/gl_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"

namespace {

GLint boundLevelParameter(GLuint name, GLenum parameter) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
    return value;
}

TEST(BrokenTextures, EveryStoredFileGivesTheResultOfItsTableRow) {
    const std::string folder = brokenCorpusFolder() + "/tga";
    std::vector<CorpusRow> rows = corpusRows("Textures");
    ASSERT_GE(rows.size(), 15u) << "the table in tests/data/broken/README.md was not found";
    std::set<std::string> unlisted = filesIn(folder);

    // One fresh context: the n-th load owns texture name n, whatever its result.
    GlWindow window;
    GLuint nextName = 1;
    for (const CorpusRow& row : rows) {
        SCOPED_TRACE(row.file + ": " + row.what);
        ASSERT_EQ(unlisted.erase(row.file), 1u) << "listed but not in " << folder;
        const GLuint name = nextName++;
        TextureLoader loader;
        const int result = loader.loadTexture(folder + "/" + row.file);
        if (row.result == "name") {
            ASSERT_EQ(result, int(name));
            EXPECT_GT(boundLevelParameter(name, GL_TEXTURE_WIDTH), 0);
        } else {
            ASSERT_TRUE(row.result == "-1" || row.result == "-2") << row.result;
            EXPECT_EQ(result, std::stoi(row.result));
            // The name stays generated and holds no image.
            EXPECT_EQ(boundLevelParameter(name, GL_TEXTURE_WIDTH), 0);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_TRUE(unlisted.empty()) << "a file without a row in the table: " << *unlisted.begin();

    // The next load still receives the name after all of them.
    TempDir dir;
    const std::vector<uint8_t> onePixel = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3};
    TextureLoader loader;
    EXPECT_EQ(loader.loadTexture(dir.write("ok.tga", onePixel)), int(nextName));
}

// The image-ID bytes are not skipped: the pixels are read from offset 18.
TEST(BrokenTextures, LongImageIdInAShortFileIsReadAsPixelsFromOffset18) {
    GlWindow window;
    TextureLoader loader;
    const int name = loader.loadTexture(brokenCorpusFolder() + "/tga/image-id-255-short.tga");
    ASSERT_GT(name, 0);
    EXPECT_EQ(boundLevelParameter(GLuint(name), GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(boundLevelParameter(GLuint(name), GL_TEXTURE_HEIGHT), 2);
    uint8_t rgb[12] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    // The file holds 1, 2, 3, ... from offset 18, stored blue first.
    const uint8_t expected[12] = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(rgb[i], expected[i]) << "byte " << i;
}

TEST(BrokenTextures, EveryFuzzerRegressionLoadsWithADocumentedResult) {
    const std::string folder = std::string(HEADVIEW_SOURCE_DIR) + "/fuzz/regressions/tga";
    GlWindow window;
    for (const std::string& file : filesIn(folder)) {
        SCOPED_TRACE(file);
        TextureLoader loader;
        const int result = loader.loadTexture(folder + "/" + file);
        EXPECT_TRUE(result > 0 || result == -1 || result == -2) << result;
    }
}

// Each header the loader refuses, with the one wording the tools quote:
// the numbers in it are the loader's own types, depths and ceiling.
TEST(TgaRefusal, EachRefusedHeaderHasItsOneWording) {
    TgaFields colourMapped = tgaFields(kImageTypeTrueColour, 2, 2, 24);
    colourMapped.colourMapType = 1;
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* text;
    } kCases[] = {
        {"a colour map", tgaHeader(colourMapped).data(), "colour-mapped (colour-map type is not 0)"},
        {"run-length true colour", tgaHeader(kImageTypeRunLength, 2, 2, 24).data(),
         "run-length encoded (image type 10 or 11); save it uncompressed"},
        {"run-length grey", tgaHeader(kImageTypeRunLengthGrey, 2, 2, 8).data(),
         "run-length encoded (image type 10 or 11); save it uncompressed"},
        {"no image", tgaHeader(kImageTypeNone, 2, 2, 24).data(), "image type is neither 2 (true-colour) nor 3 (grey)"},
        {"run-length colour-mapped", tgaHeader(kImageTypeRunLengthColourMapped, 2, 2, 8).data(),
         "image type is neither 2 (true-colour) nor 3 (grey)"},
        {"16 bits", tgaHeader(kImageTypeTrueColour, 2, 2, 16).data(), "pixel depth is not 8, 24 or 32 bits"},
        {"0 bits", tgaHeader(kImageTypeGrey, 2, 2, 0).data(), "pixel depth is not 8, 24 or 32 bits"},
        // 8192 by 8193 at 32 bits: 256 MiB and one row more.
        {"one row over the pixel ceiling", tgaHeader(kImageTypeTrueColour, 8192, 8193, 32).data(),
         "its pixels would need more than 256 MiB"},
        {"a cut header", tgaHeader(kImageTypeTrueColour, 2, 2, 24).prefix(17), "shorter than the 18-byte TGA header"},
    };
    TempDir dir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("refused.tga", c.file);
        TgaImage image;
        const int result = readTgaImage(path, image);
        EXPECT_EQ(result, kTextureUnreadable);
        EXPECT_EQ(tgaRefusal(path, image, result), c.text);
        EXPECT_TRUE(image.pixels.empty());
    }
}

}  // namespace
