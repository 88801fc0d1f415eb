#include "textures/texture_loader.h"

#include <dirent.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/gl_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"

#if defined(__SANITIZE_ADDRESS__)
// Any allocation above 1 GiB aborts this test program, so a loader that
// reserves what a lying header promises fails loudly under the sanitizers.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "max_allocation_size_mb=1024";
}
#endif

namespace {

int openFileCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

GLint texParameter(GLenum parameter) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}

GLint levelParameter(GLint level, GLenum parameter) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, parameter, &value);
    return value;
}

GLint integer(GLenum parameter) {
    GLint value = 0;
    glGetIntegerv(parameter, &value);
    return value;
}

// The name the context gives next, generated to see it.
GLuint nextTextureName() {
    GLuint next = 0;
    glGenTextures(1, &next);
    return next;
}

size_t bytesPerTexel(GLenum format) { return format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1; }

// The level-0 image of the bound texture, tightly packed.
std::vector<uint8_t> texels(GLenum format, int width, int height) {
    std::vector<uint8_t> out(size_t(width) * size_t(height) * bytesPerTexel(format));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!out.empty()) glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Kilobytes of the process's peak virtual size, from the kernel's count.
long peakVirtualKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmPeak:", 0) == 0) return std::stol(line.substr(7));
    return -1;
}

struct LoadCase {
    const char* what;
    Bytes file;
    GLenum format;
    int width;
    int height;
    std::vector<uint8_t> expected;  // texels, rows from the file's first
};

Bytes withDescriptor(TgaFields h, uint8_t descriptor) {
    h.descriptor = descriptor;
    return tgaHeader(h);
}

Bytes withIdLength(TgaFields h, uint8_t idLength) {
    h.idLength = idLength;
    return tgaHeader(h);
}


const std::vector<LoadCase>& loadCases() {
    static const std::vector<LoadCase> cases = {
        {"24-bit 2x2 stored blue, green, red; rows of 6 bytes",
         tgaHeader(kImageTypeTrueColour, 2, 2, 24)
             .raw({0x01, 0x02, 0x03, 0x04, 0x05, 0x06})    // row 0
             .raw({0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c}),  // row 1
         GL_RGB, 2, 2,
         {0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0x0c, 0x0b, 0x0a}},
        {"32-bit keeps alpha and file row order whatever the descriptor says",
         withDescriptor(tgaFields(kImageTypeTrueColour, 2, 2, 32), 0x20)  // top-left origin, no alpha bits
             .raw({0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x00})
             .raw({0x12, 0x22, 0x32, 0xff, 0x13, 0x23, 0x33, 0x80}),
         GL_RGBA, 2, 2,
         {0x30, 0x20, 0x10, 0x40, 0x31, 0x21, 0x11, 0x00,
          0x32, 0x22, 0x12, 0xff, 0x33, 0x23, 0x13, 0x80}},
        {"8-bit grey of type 2, rows of 3 bytes",
         tgaHeader(kImageTypeTrueColour, 3, 2, 8).raw({0x00, 0x7f, 0xff, 0x10, 0x20, 0x30}), GL_LUMINANCE, 3, 2,
         {0x00, 0x7f, 0xff, 0x10, 0x20, 0x30}},
        {"24-bit of type 3 is true colour: the depth decides",
         tgaHeader(kImageTypeGrey, 1, 2, 24).raw({0xaa, 0xbb, 0xcc, 0x01, 0x02, 0x03}), GL_RGB, 1, 2,
         {0xcc, 0xbb, 0xaa, 0x03, 0x02, 0x01}},
        {"8-bit of type 3", tgaHeader(kImageTypeGrey, 2, 1, 8).raw({0x42, 0x24}), GL_LUMINANCE, 2, 1, {0x42, 0x24}},
        {"zero width reads no pixel bytes", tgaHeader(kImageTypeTrueColour, 0, 5, 24), GL_RGB, 0, 5, {}},
        {"zero height reads no pixel bytes", tgaHeader(kImageTypeGrey, 4, 0, 8), GL_LUMINANCE, 4, 0, {}},
        {"image-ID bytes are taken as the first pixel bytes",
         withIdLength(tgaFields(kImageTypeTrueColour, 2, 1, 24), 2).raw({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}),
         GL_RGB, 2, 1, {0x33, 0x22, 0x11, 0x66, 0x55, 0x44}},
        {"bytes after the pixel data are ignored",
         tgaHeader(kImageTypeTrueColour, 1, 1, 32)
             .raw({0x01, 0x02, 0x03, 0x04})
             .u32(0)  // extension offset
             .u32(0)  // developer-area offset
             .text("TRUEVISION-XFILE.", 18),
         GL_RGBA, 1, 1, {0x03, 0x02, 0x01, 0x04}},
    };
    return cases;
}

TEST(TextureLoader, LoadsEachSupportedLayoutAsItsFirstName) {
    TempDir dir;
    for (const LoadCase& c : loadCases()) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("image.tga", c.file.data());
        GlWindow window;
        // Not the values the loader must leave, so a missing call shows.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        const int filesBefore = openFileCount();

        TextureLoader loader;
        ASSERT_EQ(loader.loadTexture(path), 1);

        EXPECT_EQ(openFileCount(), filesBefore);
        EXPECT_EQ(loader.pixelFormat, c.format);
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 1);
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 1);
        GLint mode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        EXPECT_EQ(mode, GL_MODULATE);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

        EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_S), GL_CLAMP);
        EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_T), GL_CLAMP);
        EXPECT_EQ(texParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), c.width);
        EXPECT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), c.height);
        if (c.width > 0 && c.height > 0) {
            EXPECT_EQ(levelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), GLint(c.format));
            EXPECT_EQ(texels(c.format, c.width, c.height), c.expected);
        }
        // Level 0 only: no mipmaps.
        EXPECT_EQ(levelParameter(1, GL_TEXTURE_WIDTH), 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

struct RefusalCase {
    const char* what;
    std::optional<Bytes> file;  // none: no file of that name
    int result;
};

Bytes rgb2x2() {
    return tgaHeader(kImageTypeTrueColour, 2, 2, 24).fill(12, 0x5a);
}

Bytes colourMapped() {
    TgaFields h = tgaFields(kImageTypeColourMapped, 1, 1, 8);
    h.colourMapType = 1;
    return tgaHeader(h).u8(0);
}

Bytes mapTypeOnTrueColour() {
    TgaFields h = tgaFields(kImageTypeTrueColour, 1, 1, 24);
    h.colourMapType = 1;
    return tgaHeader(h).raw({1, 2, 3});
}

const std::vector<RefusalCase>& refusalCases() {
    static const std::vector<RefusalCase> cases = {
        {"missing file", std::nullopt, -1},
        {"empty file", Bytes(), -1},
        {"header cut after the image type", Bytes().raw(rgb2x2().prefix(3)), -1},
        {"header one byte short", Bytes().raw(rgb2x2().prefix(kTgaHeaderLength - 1)), -1},
        {"run-length encoded (type 10)", tgaHeader(kImageTypeRunLength, 1, 1, 24).raw({0x80, 1, 2, 3}), -1},
        {"colour-mapped (map type 1, type 1)", colourMapped(), -1},
        {"colour map on a true-colour image", mapTypeOnTrueColour(), -1},
        {"no image data (type 0)", tgaHeader(kImageTypeNone, 1, 1, 24).raw({1, 2, 3}), -1},
        {"16-bit true colour", tgaHeader(kImageTypeTrueColour, 1, 1, 16).raw({1, 2}), -1},
        {"15-bit true colour", tgaHeader(kImageTypeTrueColour, 1, 1, 15).raw({1, 2}), -1},
        {"one byte of pixel data missing", Bytes().raw(rgb2x2().prefix(rgb2x2().size() - 1)), -2},
        {"header only", tgaHeader(kImageTypeGrey, 1, 1, 8), -2},
        // Over the pixel ceiling, refused by the header alone. 33025 x 32513 x 4
        // is 2^32 + 4 bytes: only 4 if the size wrapped.
        {"size past 32 bits", tgaHeader(kImageTypeTrueColour, 33025, 32513, 32).raw({1, 2, 3, 4}), -1},
        // 32768 x 32768 x 4 is exactly 2^32 bytes: none if the size wrapped.
        {"size of exactly 2^32", tgaHeader(kImageTypeTrueColour, 32768, 32768, 32), -1},
        // 256 MiB and one row of 32 KiB more.
        {"one row over the pixel ceiling", tgaHeader(kImageTypeTrueColour, 8192, 8193, 32), -1},
    };
    return cases;
}

TEST(TextureLoader, RefusalsStillUseUpTheirName) {
    TempDir dir;
    const std::string good = dir.write("good.tga", tgaPixel(9, 8, 7).data());
    for (const RefusalCase& c : refusalCases()) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("bad.tga");
        std::remove(path.c_str());
        if (c.file) dir.write("bad.tga", c.file->data());
        GlWindow window;
        const int filesBefore = openFileCount();

        EXPECT_EQ(TextureLoader().loadTexture(path), c.result);
        EXPECT_EQ(openFileCount(), filesBefore);
        EXPECT_FALSE(glIsTexture(1));  // generated, never bound, no image
        EXPECT_EQ(integer(GL_TEXTURE_BINDING_2D), 0);
        EXPECT_EQ(TextureLoader().loadTexture(good), 2);
        EXPECT_EQ(texels(GL_RGB, 1, 1), (std::vector<uint8_t>{9, 8, 7}));
    }
}

TEST(TextureLoader, NamesFollowCallOrderAcrossFailures) {
    TempDir dir;
    const std::string good = dir.write("good.tga", tgaPixel(1, 2, 3).data());
    const std::string rle = dir.write("rle.tga", tgaHeader(kImageTypeRunLength, 1, 1, 24).raw({0x80, 1, 2, 3}).data());
    const std::string shortFile = dir.write("short.tga", tgaHeader(kImageTypeTrueColour, 1, 1, 24).data());
    GlWindow window;
    EXPECT_EQ(TextureLoader().loadTexture(dir.file("missing.tga")), -1);
    EXPECT_EQ(TextureLoader().loadTexture(good), 2);
    EXPECT_EQ(TextureLoader().loadTexture(rle), -1);
    EXPECT_EQ(TextureLoader().loadTexture(shortFile), -2);
    EXPECT_EQ(TextureLoader().loadTexture(good), 5);
    // The loader deletes no name, so the one it used first still holds its image.
    EXPECT_TRUE(glIsTexture(2));
    EXPECT_EQ(nextTextureName(), 6u);
}

// Cuts a valid file at every length: a cut inside the header is -1, a cut
// inside the pixels -2, and only the whole file loads.
TEST(TextureLoader, EveryPrefixOfAFileFailsAsDocumented) {
    TempDir dir;
    const Bytes whole = tgaHeader(kImageTypeTrueColour, 2, 2, 32).fill(16, 0x33);
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string path = dir.write("cut.tga", whole.prefix(length));
        GlWindow window;
        const int expected = length < kTgaHeaderLength ? -1 : length < whole.size() ? -2 : 1;
        EXPECT_EQ(TextureLoader().loadTexture(path), expected);
    }
}

// Over the 256 MiB pixel ceiling the header alone refuses the file, as an
// unsupported one ("bad tga"): whether the file is tiny or holds every byte
// it promises, as a sparse file that takes no disk.
TEST(TextureLoader, HugeImagesAreRefusedByTheirHeaderAndAllocateNothingLarge) {
    struct Case {
        const char* what;
        uint16_t side;
        bool wholeLength;
    };
    const Case cases[] = {
        {"65535 square, 17 GB promised by a tiny file", 65535, false},
        {"32768 square, every one of its 4 GiB there as a hole", 32768, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.write("huge.tga", tgaHeader(kImageTypeTrueColour, c.side, c.side, 32).raw({1, 2, 3, 4}).data());
        const off_t pixels = off_t(c.side) * c.side * 4;
        if (c.wholeLength) {
            ASSERT_EQ(truncate(path.c_str(), off_t(kTgaHeaderLength) + pixels), 0);
        }
        GlWindow window;
        const long peakBefore = peakVirtualKb();
        ASSERT_GT(peakBefore, 0);

        EXPECT_EQ(TextureLoader().loadTexture(path), -1);

        // Reserving the promised gigabytes would raise the peak by that much.
        EXPECT_LT(peakVirtualKb() - peakBefore, 64L * 1024L);
        EXPECT_FALSE(glIsTexture(1));
        EXPECT_EQ(nextTextureName(), 2u);
    }
}

// A side over what this OpenGL takes (GL_MAX_TEXTURE_SIZE) is refused before
// its pixels are read; one at the limit loads.
TEST(TextureLoader, SidesOverTheContextsLargestAreRefused) {
    TempDir dir;
    GlWindow window;
    const GLint largest = integer(GL_MAX_TEXTURE_SIZE);
    ASSERT_GT(largest, 0);
    if (largest >= 65535) {
        GTEST_SKIP() << "this OpenGL takes every side a TGA header can state";
    }
    struct Case {
        const char* what;
        uint16_t width, height;
        int result;
    };
    const Case cases[] = {
        {"as wide as the largest", uint16_t(largest), 1, 1},
        {"one wider", uint16_t(largest + 1), 1, -1},
        {"one taller", 1, uint16_t(largest + 1), -1},
    };
    int name = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++name;
        const size_t bytes = size_t(c.width) * c.height;
        const std::string path = dir.write("side.tga", tgaHeader(kImageTypeGrey, c.width, c.height, 8).fill(bytes, 0x40).data());
        EXPECT_EQ(TextureLoader().loadTexture(path), c.result == 1 ? name : c.result);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Switches the effective user for a scope, so permission bits apply to root too.
class EffectiveUser {
public:
    explicit EffectiveUser(uid_t uid) : previous_(geteuid()) { ok_ = seteuid(uid) == 0; }
    ~EffectiveUser() {
        if (ok_ && seteuid(previous_) != 0) std::abort();
    }
    bool ok() const { return ok_; }

private:
    uid_t previous_;
    bool ok_;
};

uid_t unprivilegedUser() {
    const passwd* nobody = getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

// The loader only reads: a texture that cannot be opened for writing loads.
TEST(TextureLoader, LoadsAReadOnlyFileInAReadOnlyFolder) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir.file("textures");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = dir.write("textures/image.tga", tgaPixel(0x10, 0x20, 0x30).data());
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    GlWindow window;
    {
        std::optional<EffectiveUser> user;
        if (geteuid() == 0) {
            user.emplace(unprivilegedUser());
            if (!user->ok()) GTEST_SKIP() << "cannot switch to an unprivileged user: " << std::strerror(errno);
        }
        FILE* writable = std::fopen(path.c_str(), "r+b");
        EXPECT_EQ(writable, nullptr) << "the file is still writable; the case proves nothing";
        if (writable) std::fclose(writable);

        EXPECT_EQ(TextureLoader().loadTexture(path), 1);
    }
    EXPECT_EQ(texels(GL_RGB, 1, 1), (std::vector<uint8_t>{0x10, 0x20, 0x30}));
    chmod(folder.c_str(), 0755);
}

// The same through a read-only mount, where not even root may write.
TEST(TextureLoader, LoadsAFileOnAReadOnlyMount) {
    TempDir dir;
    const std::string source = dir.file("source");
    const std::string target = dir.file("mounted");
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    dir.write("source/image.tga", tgaPixel(0x40, 0x50, 0x60).data());

    // A mount namespace of this thread's own keeps the mount from the rest
    // of the machine, and takes it away when the test program ends.
    if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts not permitted here: " << std::strerror(errno);
    const bool readOnly =
        mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    const std::string path = target + "/image.tga";
    if (readOnly) {
        FILE* writable = std::fopen(path.c_str(), "r+b");
        EXPECT_EQ(writable, nullptr) << "the mount is still writable; the case proves nothing";
        if (writable) std::fclose(writable);

        GlWindow window;
        EXPECT_EQ(TextureLoader().loadTexture(path), 1);
        EXPECT_EQ(texels(GL_RGB, 1, 1), (std::vector<uint8_t>{0x40, 0x50, 0x60}));
    }
    umount2(target.c_str(), MNT_DETACH);
    if (!readOnly) GTEST_SKIP() << "read-only remount not permitted here";
}

}  // namespace
