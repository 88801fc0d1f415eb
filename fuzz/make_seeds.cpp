// Writes the fuzzers' starting corpus: valid and lightly damaged model files
// into OUTDIR/model and textures into OUTDIR/tga.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/model_bytes.h"
#include "tests/support/tga.h"

using namespace fixture;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    const std::string models = out + "/model";
    const std::string textures = out + "/tga";
    mkdir(out.c_str(), 0755);
    mkdir(models.c_str(), 0755);
    mkdir(textures.c_str(), 0755);

    bool ok = true;
    for (uint32_t version : {65537u, 65538u}) {
        HeadRecipe recipe;
        recipe.version = version;
        const std::string stem = models + "/head-" + std::to_string(version);
        ok &= headModelFile(recipe).writeTo(stem + ".arg");
        // The same file with one count at 0 each: a start with a table missing.
        for (int at = int(CountAt::attributeSets); at <= int(CountAt::labelEntries); ++at) {
            recipe.broken = CountAt(at);
            recipe.brokenCount = 0;
            ok &= headModelFile(recipe).writeTo(stem + "-count" + std::to_string(at) + "-0.arg");
        }
    }
    ok &= modelHeader(kWide).writeTo(models + "/header-only.arg");

    struct Image { const char* name; uint8_t type; uint16_t width, height; uint8_t depth; };
    const Image images[] = {
        {"rgb-2x2", kImageTypeTrueColour, 2, 2, 24},
        {"rgba-2x2", kImageTypeTrueColour, 2, 2, 32},
        {"grey-4x1", kImageTypeGrey, 4, 1, 8},
        {"grey-as-true-colour", kImageTypeTrueColour, 3, 3, 8},
        {"rgb-as-grey", kImageTypeGrey, 1, 2, 24},
        {"empty-0x7", kImageTypeTrueColour, 0, 7, 32},
    };
    for (const Image& image : images)
        ok &= tgaImage(image.type, image.width, image.height, image.depth).writeTo(textures + "/" + image.name + ".tga");
    TgaFields withImageId = tgaFields(kImageTypeTrueColour, 2, 2, 24);
    withImageId.idLength = 5;
    ok &= rampTga(withImageId, 5 + 12).writeTo(textures + "/with-image-id.tga");
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the seeds\n", out.c_str());
        return 1;
    }
    return 0;
}
