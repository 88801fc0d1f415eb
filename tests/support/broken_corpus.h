// The broken-file corpus of tests/data/broken: every stored file with what it
// is and the result the viewer's own code gives, and the README.md that
// tabulates them. make_broken_corpus writes both; a test checks that the
// stored copies still equal what it would write.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/model_bytes.h"
#include "tests/support/tga.h"

// Builds the broken model and texture files in memory, each with a description and its expected
// result as text, and renders them as a Markdown page. The two builders mostly start from
// well-formed fixture data and change one field or length, so that a result can be traced to that
// change. brokenCorpus gathers their lists into sections, and brokenCorpusReadme turns each
// section into a table with its rows in list order. Nothing here touches the disk.
struct CorpusFile {
    std::string file;  // name inside the section's folder
    Bytes bytes;
    std::string what;
    std::string result;  // as the table's last column states it
};

// One folder of the corpus and one table of the README. The last column has its own heading
// because a model load gives a number, while a texture load may also give a name.
struct CorpusSection {
    std::string folder;
    std::string heading;
    std::string resultColumn;
    std::vector<CorpusFile> files;
};

inline std::vector<CorpusFile> brokenModelFiles() {
    using namespace fixture;
    const Bytes header = modelHeader(kWide);
    // Version and magic take 9 bytes. A prefix of 8 is therefore refused, while 9 + 31 = 40 bytes
    // load with a partial name.
    std::vector<CorpusFile> files = {
        {"empty.arg", Bytes(), "empty file", "1"},
        {"cut-in-magic.arg", Bytes().raw(header.prefix(8)), "ends after the fourth magic byte", "1"},
        {"cut-in-name.arg", Bytes().raw(header.prefix(9 + 31)), "version and magic accepted, name cut after 31 bytes",
         "0"},
    };
    // An untouched recipe stands for the complete head, so each one below sets only the field
    // under test.
    HeadRecipe wrongMagic;
    wrongMagic.magic = "arg01";
    files.push_back({"wrong-magic.arg", headModelFile(wrongMagic), "complete head with the magic \"arg01\"", "1"});
    HeadRecipe newer;
    newer.version = 65539;
    files.push_back({"version-65539.arg", headModelFile(newer), "complete head of version 65539, one above the newest",
                     "1"});

    // Named after the fields the counts fill, in file order.
    const std::pair<CountAt, const char*> counts[] = {
        {CountAt::attributeSets, "numAttributeSets"}, {CountAt::attributes, "numAttributes"},
        {CountAt::nodes, "numNodes"},                 {CountAt::namedBlocks, "numNamedBlocks"},
        {CountAt::children, "numChildren"},           {CountAt::keySets, "numKeySets"},
        {CountAt::keysA, "numKeysA"},                 {CountAt::keysB, "numKeysB"},
        {CountAt::keysC, "numKeysC"},                 {CountAt::faces, "numFaces"},
        {CountAt::vertices, "numVertices"},           {CountAt::textureEntries, "numTextureEntries"},
        {CountAt::valueEntries, "numValueEntries"},   {CountAt::listEntries, "numListEntries"},
        {CountAt::items, "numItems"},                 {CountAt::labelEntries, "numLabelEntries"},
    };
    // Both values are negative: -1 is the one nearest to a valid count, the other the lowest an
    // int32_t can hold.
    const struct {
        const char* suffix;
        int32_t value;
    } badCounts[] = {{"minus1", -1}, {"int32min", std::numeric_limits<int32_t>::min()}};
    // 16 counts times 2 values give 32 files, such as count-numFaces-minus1.arg. The field text
    // only labels the file, so it must be kept in step with the CountAt value beside it; the
    // compiler cannot check the pair.
    for (const auto& [at, field] : counts) {
        for (const auto& bad : badCounts) {
            // Declared inside the loop so that only one count is broken per file.
            HeadRecipe recipe;
            recipe.broken = at;
            recipe.brokenCount = bad.value;
            files.push_back({std::string("count-") + field + "-" + bad.suffix + ".arg", headModelFile(recipe),
                             std::string("complete head with `") + field + "` at " + std::to_string(bad.value), "1"});
        }
    }
    // The largest count where the file ends right after it.
    const std::pair<const char*, int> tiny[] = {{"numAttributeSets", 0}, {"numNodes", 1}, {"numFaces", 2}};
    // countsBefore is the number of earlier tables, all left empty, that put the bad count in its
    // field's place. For numNodes that is one, so the file has 73 + 4 + 4 = 81 bytes.
    for (const auto& [field, countsBefore] : tiny) {
        Bytes file = header;
        file.fill(kCountBytes * size_t(countsBefore)).i32(std::numeric_limits<int32_t>::max());
        files.push_back({std::string("count-") + field + "-int32max.arg", file,
                         std::to_string(file.size()) + "-byte file whose `" + field + "` is 2147483647", "1"});
    }

    // A table of 4 vertices has indices 0 to 3, so 4 is the first one outside it and 0xFFFF the
    // farthest a 16-bit corner can reach. These two files and the two with odd coordinates expect
    // 0: load does not refuse a model for such values.
    HeadRecipe atCount, farOut, nan, infinite;
    atCount.lastCornerOfFirstFace = 4;
    farOut.lastCornerOfFirstFace = 0xFFFF;
    const float qnan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    nan.vertex1 = {qnan, qnan, qnan};
    infinite.vertex1 = {inf, -inf, inf};
    files.push_back({"face-index-at-vertex-count.arg", headModelFile(atCount), "a face names vertex 4 of a table of 4",
                     "0"});
    files.push_back({"face-index-65535.arg", headModelFile(farOut), "a face names vertex 65535 of a table of 4", "0"});
    files.push_back({"nan-coordinates.arg", headModelFile(nan), "vertex 1 at (NaN, NaN, NaN)", "0"});
    files.push_back({"infinite-coordinates.arg", headModelFile(infinite), "vertex 1 at (+inf, -inf, +inf)", "0"});
    return files;
}

inline std::vector<CorpusFile> brokenTextureFiles() {
    // Pixel bytes of a 2 by 2 image at 3 bytes per pixel: 12.
    const size_t rgb = 2 * 2 * 3;
    std::vector<CorpusFile> files;
    const std::pair<uint8_t, const char*> types[] = {{kImageTypeNone, "no image data"},
                                                     {kImageTypeColourMapped, "colour-mapped"},
                                                     {kImageTypeRunLengthColourMapped, "run-length colour-mapped"},
                                                     {kImageTypeRunLength, "run-length true-colour"},
                                                     {kImageTypeRunLengthGrey, "run-length grey"}};
    // Size, depth and pixel bytes stay those of a plain 24-bit image, which leaves the image type
    // as the reason for the -1.
    for (const auto& [type, what] : types) {
        const std::string number = std::to_string(type);
        files.push_back({"type-" + number + ".tga", rampTga(tgaFields(type, 2, 2, 24), rgb),
                         "2 by 2, 24 bits, image type " + number + " (" + what + "), colour-map type 0", "-1"});
    }
    // The pixel size is rounded up to whole bytes: 15 bits take 2 bytes, or 8 for the image, and
    // 255 bits take 32, or 128. With the pixel data complete, the refusal comes from the depth and
    // not from a short file.
    for (uint8_t depth : {0, 15, 16, 40, 255}) {
        const std::string number = std::to_string(depth);
        files.push_back({"depth-" + number + ".tga",
                         rampTga(tgaFields(kImageTypeTrueColour, 2, 2, depth), 4 * ((size_t(depth) + 7) / 8)),
                         "2 by 2 true-colour of " + number + " bits per pixel, with its pixel bytes", "-1"});
    }
    // withMap is copied before withId changes, so each ends up with a single altered field.
    TgaFields withId = tgaFields(kImageTypeTrueColour, 2, 2, 24), withMap = withId;
    withId.idLength = 255;
    withMap.colourMapType = 1;
    // 65535 * 65535 * 4 is 17179344900, which does not fit in 32 bits; a signed 32-bit product
    // would wrap to -524284. The expected -1, not the -2 of missing pixels, means the size is
    // refused before the pixel data is found short.
    files.push_back({"huge-65535x65535x32.tga", rampTga(tgaFields(kImageTypeTrueColour, 65535, 65535, 32), 4),
                     "65535 by 65535, 32 bits (16 GiB of pixels, over the 256 MiB ceiling) in a 22-byte file",
                     "-1"});
    // The file holds exactly the 12 pixel bytes after its header, so the load can only succeed if
    // the ID length does not move the start of the pixels.
    files.push_back({"image-id-255-short.tga", rampTga(withId, rgb),
                     "image-ID length 255 in a 30-byte file; the 12 bytes after the header are the pixels", "name"});
    files.push_back({"colour-map-on-type-2.tga", rampTga(withMap, rgb), "true-colour image that declares a colour map",
                     "-1"});
    // The only texture here that expects -2: its header is accepted, and 11 of the 12 pixel bytes
    // are there.
    files.push_back({"one-byte-short.tga", rampTga(tgaFields(kImageTypeTrueColour, 2, 2, 24), rgb - 1),
                     "2 by 2, 24 bits, pixel data one byte short", "-2"});
    files.push_back({"empty.tga", Bytes(), "empty file", "-1"});
    // A TGA header has 18 bytes, so this is the longest file that still lacks part of it.
    files.push_back({"cut-header.tga", Bytes().raw(tgaHeader(kImageTypeTrueColour, 2, 2, 24).prefix(17)),
                     "17 bytes: the header without its descriptor", "-1"});
    return files;
}

inline std::vector<CorpusSection> brokenCorpus() {
    return {{"model", "Model files (`model/`)", "`Model::load` result", brokenModelFiles()},
            {"tga", "Textures (`tga/`)", "`TextureLoader::loadTexture` result (`name`: the texture name)",
             brokenTextureFiles()}};
}

// The README.md of the corpus: the tables of the stored files, then the
// cases the tests build themselves.
inline std::string brokenCorpusReadme(const std::vector<CorpusSection>& sections) {
    std::string text =
        "# Broken files\n\n"
        "Inputs the viewer must survive, each with the result its own code gives.\n"
        "The cases are in `tests/support/broken_corpus.h`; after changing one, run\n"
        "`make_broken_corpus tests/data/broken` (built in `tests/support/`), which\n"
        "rewrites the files and this table. `tests/model/broken_files_test.cpp` and\n"
        "`tests/textures/broken_textures_test.cpp` read the tables below and check every\n"
        "row; a file without a row, or a row without a file, fails them, and\n"
        "`tests/model/broken_corpus_test.cpp` fails while a stored file or this\n"
        "table differs from what the program writes.\n";
    for (const CorpusSection& section : sections) {
        text += "\n## " + section.heading + "\n\n| File | What it is | " + section.resultColumn + " |\n| --- | --- | --- |\n";
        // Cells go in unescaped, so a name, description or result must not contain a vertical bar
        // or a line break, which would split the row for the tests that read it.
        for (const CorpusFile& f : section.files) text += "| " + f.file + " | " + f.what + " | " + f.result + " |\n";
    }
    // These rows are fixed text, not derived from the sections. A change to the cases in the test
    // has to be repeated here by hand.
    text +=
        "\n## Made by the tests themselves\n\n"
        "Too large to store, or derived from the fixture head of `tests/support/model_bytes.h`,\n"
        "these are built in `tests/model/broken_files_test.cpp`:\n\n"
        "| Case | Load result |\n"
        "| --- | --- |\n"
        "| every count just over the table ceiling: `kMaxTableBytes / sizeof(Record) + 1` | 1 |\n"
        "| a node chain one level deeper than `kMaxNodeDepth` | 1 |\n"
        "| a node chain exactly `kMaxNodeDepth` deep | 0 |\n"
        "| tables nested in each other that together pass `kMaxModelBytes` | 1 |\n"
        "| the complete head (both versions) cut at every byte offset | 1 before the fifth magic byte, 0 after |\n"
        "| a folder named like the model file | 1 |\n"
        "| every input in `fuzz/regressions/model/` | 0 or 1, no crash |\n";
    return text;
}
