// Writes the fuzzers' starting corpus: valid and lightly damaged model files
// into OUTDIR/model, textures into OUTDIR/tga, small source meshes for the
// converter into OUTDIR/mesh (a format byte, an options byte, the file), and
// PNG images into OUTDIR/png.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/model_bytes.h"
#include "tests/support/png_bytes.h"
#include "tests/support/tga.h"
#include "tools/common/png.h"

using namespace fixture;

namespace {

bool writeModelSeeds(const std::string& models) {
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
    return ok;
}

bool writeTextureSeeds(const std::string& textures) {
    bool ok = true;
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
    // Over the pixel ceiling by the header alone.
    ok &= tgaHeader(kImageTypeTrueColour, 32768, 32768, 32).raw({1, 2, 3, 4}).writeTo(textures + "/huge-32768.tga");
    return ok;
}

// A glTF whose nodes each hold the next one twice, `levels` deep, over one
// triangle: a few hundred bytes that become 2^levels triangles.
std::string instancingGltf(int levels) {
    std::string nodes;
    for (int level = 0; level < levels; ++level)
        nodes += "{\"children\":[" + std::to_string(level + 1) + "," + std::to_string(level + 1) + "]},";
    nodes += "{\"mesh\":0}";
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" + nodes +
           "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
           "\"buffers\":[{\"byteLength\":36,\"uri\":\"data:application/octet-stream;base64,"
           "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\"}],"
           "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],"
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
           "\"min\":[0,0,0],\"max\":[1,1,0]}]}";
}

bool writeMeshSeeds(const std::string& meshes) {
    bool ok = true;
    // The format byte picks obj, ply, stl or gltf in the fuzzer's order.
    enum Format : uint8_t { kObj, kPly, kStl, kGltf };
    const std::string plyHeader =
        "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    struct Mesh {
        const char* name;
        Format format;
        std::string text;
    };
    const Mesh sources[] = {
        {"square.obj", kObj, "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                             "vn 0 0 1\nusemtl a\nf 1/1/1 2/2/1 3/3/1 4/4/1\nusemtl b\nf 1/1/1 3/3/1 4/4/1\n"},
        {"inf.obj", kObj, "v 0 0 0\nv 1 0 0\nv inf 1 0\nf 1 2 3\n"},
        {"triangle.ply", kPly, plyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
        {"index-out-of-range.ply", kPly, plyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n"},
        {"nan.ply", kPly, plyHeader + "0 0 0\nnan 0 0\n0 1 0\n3 0 1 2\n"},
        {"triangle.stl", kStl, "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                               "vertex 0 1 0\nendloop\nendfacet\nendsolid s\n"},
        // One triangle, its buffer inline (three float positions, then 0 1 2 as bytes).
        {"triangle.gltf", kGltf,
         "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
         "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
         "\"buffers\":[{\"byteLength\":39,\"uri\":\"data:application/octet-stream;base64,"
         "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAEC\"}],"
         "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36},{\"buffer\":0,\"byteOffset\":36,\"byteLength\":3}],"
         "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
         "\"min\":[0,0,0],\"max\":[1,1,0]},{\"bufferView\":1,\"componentType\":5121,\"count\":3,"
         "\"type\":\"SCALAR\"}]}"},
    };
    for (const Mesh& mesh : sources) {
        Bytes seed;
        seed.u8(mesh.format).u8(0).raw(std::vector<uint8_t>(mesh.text.begin(), mesh.text.end()));
        ok &= seed.writeTo(meshes + "/" + mesh.name);
    }
    // A binary PLY whose face says 255 indices and holds three.
    Bytes countPly;
    const std::string binaryHeader =
        "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
        "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    countPly.u8(kPly).u8(0).raw(std::vector<uint8_t>(binaryHeader.begin(), binaryHeader.end()));
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) countPly.f32(v);
    countPly.u8(255).i32(0).i32(1).i32(2);
    ok &= countPly.writeTo(meshes + "/list-count-255.ply");
    // Instancing that doubles per level: the shape of a small file that
    // grows without bound in memory.
    const std::string instancing = instancingGltf(12);
    Bytes instanced;
    instanced.u8(kGltf).u8(0).raw(std::vector<uint8_t>(instancing.begin(), instancing.end()));
    ok &= instanced.writeTo(meshes + "/instancing-12.gltf");
    return ok;
}

}  // namespace

// The common kind of PNG with every filter, of stored and of compressed
// data, in one IDAT chunk and in several, and the kinds beside it.
bool writePngSeeds(const std::string& images) {
    using png_bytes::PngRecipe;
    const struct {
        const char* name;
        PngRecipe recipe;
    } made[] = {
        {"rgba-filters", {7, 6, 8, 6, 0, {0, 1, 2, 3, 4}}},
        {"rgb-paeth", {9, 5, 8, 2, 0, {4}}},
        {"rgba-pieces", {5, 8, 8, 6, 0, {3, 4}, 4}},
        {"grey", {4, 4, 8, 0, 0, {1}}},
        {"rgb-transparent", {4, 3, 8, 2, 0, {2}, 1, 0, true, true}},
    };
    bool ok = true;
    for (const auto& seed : made) {
        const std::vector<uint8_t> png = png_bytes::makePng(seed.recipe);
        ok &= Bytes().raw(png).writeTo(images + "/" + seed.name + ".png");
    }
    std::vector<uint8_t> pixels(24 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 31 + i / 96 * 7);
    for (int channels : {3, 4})
        ok &= Bytes().raw(encodePng(24, 16, channels, pixels)).writeTo(images + "/deflated-" +
                                                                       std::to_string(channels) + ".png");
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    for (const char* folder : {"/model", "/tga", "/mesh", "/png"}) mkdir((out + folder).c_str(), 0755);
    bool ok = writeModelSeeds(out + "/model");
    ok = writeTextureSeeds(out + "/tga") && ok;
    ok = writeMeshSeeds(out + "/mesh") && ok;
    ok = writePngSeeds(out + "/png") && ok;
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the seeds\n", out.c_str());
        return 1;
    }
    return 0;
}
