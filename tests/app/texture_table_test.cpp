#include "app/texture_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/scene.h"
#include "tests/support/gl_context.h"
#include "tests/support/model_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"

namespace {

// headModel is the process's one model: a test sets the texture-entry count
// it needs and puts the model back as it found it, empty.
class TextureEntryCount {
public:
    explicit TextureEntryCount(int32_t count) { headModel.mesh.numTextureEntries = count; }
    ~TextureEntryCount() {
        headModel.mesh.numTextureEntries = 0;
        headModel.version = kNewestVersion;
        std::memset(headModel.name, 0, sizeof headModel.name);
    }
};

// Sends standard output to a file until text() is asked for.
class CapturedStdout {
public:
    explicit CapturedStdout(std::string path) : path_(std::move(path)) {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDOUT_FILENO);
        close(file);
    }
    ~CapturedStdout() { restore(); }
    // What reached the file, read before anything here flushes stdout, so
    // text the code under test left in the stdio buffer is missing.
    std::string text() {
        const std::vector<uint8_t> bytes = readWholeFile(path_);
        restore();
        return std::string(bytes.begin(), bytes.end());
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

enum class Slot { Good, Missing, ShortPixels, RunLength, SixteenBit };

// The files a model folder holds, in slot order, written out here rather
// than taken from the table under test.
const char* const kSlotFiles[] = {"3ds_tez1.tga", "3ds_tez2.tga", "3ds_tez3.tga", "3ds_tez4.tga",
                                  "3ds_tez5.tga", "3ds_tez6.tga", "3ds_tez7.tga", "3ds_tez0.tga"};

// Slot i's image is one pixel whose red value is 10 * (i + 1), so a
// texture shows which file it came from.
uint8_t redOf(int slot) { return uint8_t(10 * (slot + 1)); }

void writeSlots(const TempDir& dir, const std::vector<Slot>& slots) {
    for (int i = 0; i < 8; ++i) {
        const std::string name = kSlotFiles[i];
        switch (slots[size_t(i)]) {
        case Slot::Good: dir.write(name, tgaPixel(redOf(i), 0x11, 0x22).data()); break;
        case Slot::Missing: break;
        case Slot::ShortPixels: dir.write(name, tgaHeader(kImageTypeTrueColour, 1, 1, 24).raw({1, 2}).data()); break;
        case Slot::RunLength: dir.write(name, tgaHeader(kImageTypeRunLength, 1, 1, 24).raw({0x80, 1, 2, 3}).data()); break;
        case Slot::SixteenBit: dir.write(name, tgaHeader(kImageTypeTrueColour, 1, 1, 16).raw({1, 2}).data()); break;
        }
    }
}

// The red value of texture `name`'s one texel, or -1 when it holds no image.
int redOfTexture(GLuint name) {
    if (!glIsTexture(name)) return -1;
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    if (width != 1) return -1;
    uint8_t rgb[3] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return rgb[0];
}

GLuint nextFreeName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

struct TableCase {
    const char* what;
    int32_t entries;
    std::vector<Slot> slots;
    std::string output;
};

constexpr Slot G = Slot::Good;

const std::vector<TableCase>& tableCases() {
    static const std::vector<TableCase> cases = {
        {"three entries load the first three slots", 3, {G, G, G, G, G, G, G, G}, ""},
        {"eight entries load the file ending in 0 last", 8, {G, G, G, G, G, G, G, G}, ""},
        {"entries past the eighth are skipped", 12, {G, G, G, G, G, G, G, G}, ""},
        {"no entries", 0, {G, G, G, G, G, G, G, G}, ""},
        {"negative count", -1, {G, G, G, G, G, G, G, G}, ""},
        {"second file missing", 3, {G, Slot::Missing, G, G, G, G, G, G}, "bad tga\n"},
        {"second file short of pixel data", 3, {G, Slot::ShortPixels, G, G, G, G, G, G}, ""},
        {"every unsupported file reported once",
         8,
         {Slot::RunLength, G, Slot::Missing, Slot::ShortPixels, G, Slot::SixteenBit, G, Slot::Missing},
         "bad tga\nbad tga\nbad tga\nbad tga\n"},
    };
    return cases;
}

TEST(TextureTable, SlotIBecomesTextureNameIPlusOne) {
    for (const TableCase& c : tableCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeSlots(dir, c.slots);
        ScopedChdir inside(dir.path());
        GlWindow window;
        TextureEntryCount count(c.entries);
        TempDir scratch;
        CapturedStdout out(scratch.file("stdout"));

        loadTextures();

        EXPECT_EQ(out.text(), c.output);
        const int loaded = std::max(0, std::min(c.entries, 8));
        for (int slot = 0; slot < loaded; ++slot) {
            SCOPED_TRACE(kSlotFiles[slot]);
            EXPECT_EQ(redOfTexture(GLuint(slot + 1)), c.slots[size_t(slot)] == G ? redOf(slot) : -1);
        }
        // One name per load, none for skipped entries.
        EXPECT_FALSE(glIsTexture(GLuint(loaded + 1)));
        EXPECT_EQ(nextFreeName(), GLuint(loaded + 1));
    }
}

TEST(TextureTable, InitSceneWithoutModelLoadsAndPrintsNothing) {
    TempDir dir;
    writeSlots(dir, {G, G, G, G, G, G, G, G});
    ScopedChdir inside(dir.path());
    GlWindow window;
    TextureEntryCount count(0);
    TempDir scratch;
    CapturedStdout out(scratch.file("stdout"));

    initScene();

    EXPECT_EQ(out.text(), "");
    EXPECT_FALSE(glIsTexture(1));
    EXPECT_EQ(nextFreeName(), 1u);
}

// A model that is refused still leaves its texture-entry count, and the
// table is loaded over it after the failed load.
TEST(TextureTable, InitSceneLoadsTexturesAfterARejectedModel) {
    TempDir dir;
    writeSlots(dir, {G, Slot::Missing, G, G, G, G, G, G});
    dir.write(kModelFileName, fixture::modelHeader(kNewestVersion, "wrong").data());
    ScopedChdir inside(dir.path());
    GlWindow window;
    TextureEntryCount count(3);
    TempDir scratch;
    CapturedStdout out(scratch.file("stdout"));

    initScene();

    EXPECT_EQ(out.text(), "bad tga\n");
    EXPECT_EQ(redOfTexture(1), redOf(0));
    EXPECT_EQ(redOfTexture(2), -1);
    EXPECT_EQ(redOfTexture(3), redOf(2));
    EXPECT_EQ(nextFreeName(), 4u);
}

}  // namespace
