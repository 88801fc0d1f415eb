// The images materials are drawn with, decoded when the slots are made or
// ahead of them on a thread of their own: the same pictures, the same
// reasons and warnings either way.
#include <gtest/gtest.h>

#include <cstdint>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/arg_convert/materials.h"
#include "tools/common/png.h"

namespace {

// What materialImage gives for a material.
struct Drawn {
    // Starts as true, so the later ASSERT_FALSE on material 0 shows that materialImage cleared it.
    // The call fills solid, described and warnings through references.
    bool solid = true;
    std::string described;
    std::vector<std::string> warnings;
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

// Keeps the order of source.materials, so out[i] belongs to material i and two runs can be
// compared by index. The image is used without a null check: materialImage has to return one even
// for a material whose picture cannot be read. Pixels are copied, so the results do not depend on
// the cache staying alive.
std::vector<Drawn> drawAll(const SourceModel& source, ImageCache& images) {
    std::vector<Drawn> out;
    for (size_t i = 0; i < source.materials.size(); ++i) {
        Drawn drawn;
        const std::shared_ptr<const Image> image =
            materialImage(source, images, int(i), drawn.solid, drawn.described, drawn.warnings);
        drawn.width = image->width;
        drawn.height = image->height;
        drawn.channels = image->channels;
        drawn.pixels = image->pixels;
        out.push_back(drawn);
    }
    return out;
}

// Names a texture but gives neither bytes nor a file. embedded and inFile start from this and add
// one of the two.
SourceMaterial textured(const std::string& name, const std::string& texture) {
    SourceMaterial m;
    m.name = name;
    m.texture = texture;
    m.useTexture = true;
    return m;
}

SourceMaterial embedded(const std::string& name, const std::string& texture, const std::vector<uint8_t>& bytes) {
    SourceMaterial m = textured(name, texture);
    m.embedded = true;
    m.embeddedData = bytes;
    return m;
}

// The path serves as both the texture's name and the file to read.
SourceMaterial inFile(const std::string& name, const std::string& file) {
    SourceMaterial m = textured(name, file);
    m.textureFile = file;
    return m;
}

}  // namespace

TEST(MaterialImages, DecodedAheadTheyAreTheImagesAndReasonsOfDecodingThemWhenAsked) {
    const TempDir dir;
    std::vector<uint8_t> rgba(16 * 8 * 4);
    // Byte i is i * 7 + 3 modulo 256, so the first pixel is 3, 10, 17, 24. Its alpha of 24 is not
    // opaque, so the picture keeps a real fourth channel.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 7 + 3);
    const std::vector<uint8_t> png = encodePng(16, 8, 4, rgba);
    ASSERT_FALSE(png.empty());
    // The first half of the encoded bytes: it begins as a PNG and ends early.
    std::vector<uint8_t> cut(png.begin(), png.begin() + long(png.size() / 2));
    const std::vector<uint8_t> notAnImage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    const std::string good = dir.write("good.png", png), damaged = dir.write("cut.png", cut);

    SourceModel source;
    // The checks below go by position: 0, 1 and 4 draw the good picture, 2, 3, 5 and 6 fail in
    // different ways, and 7 has no texture. A row put in between shifts those indices.
    source.materials = {
        embedded("shared a", "skin.png", png),   embedded("shared b", "skin.png", png),
        embedded("cut", "cut.png", cut),         embedded("junk", "junk.bin", notAnImage),
        inFile("file", good),                    inFile("cut file", damaged),
        inFile("missing", dir.file("none.png")), textured("untextured", ""),
    };
    source.materials.back().useTexture = false;

    // This cache is given no ImagesAhead, so its results are the baseline for both passes below.
    ImageCache whenAsked;
    const std::vector<Drawn> expected = drawAll(source, whenAsked);
    ASSERT_FALSE(expected[0].solid);
    EXPECT_EQ(expected[0].width, 16);
    // Material 0 carries the bytes itself and material 4 reads them from disk; the pixels must not
    // depend on that.
    EXPECT_EQ(expected[0].pixels, expected[4].pixels);
    for (size_t i : {2, 3, 5, 6}) EXPECT_TRUE(expected[i].solid) << source.materials[i].name;
    for (size_t i : {2, 3, 5, 6}) EXPECT_EQ(expected[i].warnings.size(), 1u) << source.materials[i].name;

    // Ahead, and ahead from what the import began to decode: the file's
    // embedded images, one that no material draws among them.
    std::vector<uint8_t> unused(8 * 8 * 3, 90);
    for (bool early : {false, true}) {
        SCOPED_TRACE(early ? "from the import's early decoding" : "ahead");
        // earlyImages has to be set before ImagesAhead is built, because the constructor is what
        // receives the source. The list is in another order than the materials, so a match by
        // position would give wrong pictures.
        if (early) source.earlyImages = std::make_shared<EarlyImages>(
                       std::vector<std::vector<uint8_t>>{encodePng(8, 8, 3, unused), cut, png, notAnImage});
        ImagesAhead ahead(source, SteadyTime::max());
        // The source may change while they decode (the eyes copy materials):
        // the materials move to a table of their own.
        source.materials.reserve(source.materials.capacity() + 1);
        // The cache holds a pointer to ahead, which is declared first and so is destroyed after
        // it.
        ImageCache fromAhead(SteadyTime::max(), &ahead);
        const std::vector<Drawn> got = drawAll(source, fromAhead);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const std::string& name = source.materials[i].name;
            EXPECT_EQ(got[i].solid, expected[i].solid) << name;
            EXPECT_EQ(got[i].described, expected[i].described) << name;
            EXPECT_EQ(got[i].warnings, expected[i].warnings) << name;
            EXPECT_EQ(got[i].width, expected[i].width) << name;
            EXPECT_EQ(got[i].height, expected[i].height) << name;
            EXPECT_EQ(got[i].channels, expected[i].channels) << name;
            EXPECT_EQ(got[i].pixels, expected[i].pixels) << name;
        }
        if (!early) continue;
        // The early decoding itself, not a second one.
        DecodedImage decodedEarly;
        ASSERT_TRUE(source.earlyImages->find(png, decodedEarly));
        Drawn shared;
        // Both sides are pointers, so this compares identity: a second decoding with equal pixels
        // would fail here.
        EXPECT_EQ(materialImage(source, fromAhead, 0, shared.solid, shared.described, shared.warnings),
                  decodedEarly.image);
    }
}

TEST(MaterialImages, NothingIsDecodedAheadOnceTheTimeIsUp) {
    std::vector<uint8_t> rgb(4 * 4 * 3, 200);
    SourceModel source;
    source.materials = {embedded("skin", "skin.png", encodePng(4, 4, 3, rgb))};
    // The deadline is already one second past. The PNG itself is a whole 4 by 4 picture, so an
    // empty result comes from the time and not from a failed decoding.
    ImagesAhead ahead(source, std::chrono::steady_clock::now() - std::chrono::seconds(1));
    EXPECT_TRUE(ahead.take().empty());
}
