// arg-convert on small source models that the tests write themselves, and
// the round trip: the folder it writes loads in the viewer's reader, keeps
// the source's faces and positions, and shows in headview-shot.
#include <gtest/gtest.h>
#include <unistd.h>
#include <stb_image_write.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "tests/cli/convert_support.h"

namespace {

// A 64 by 64 JPEG: red in its upper half, green in its lower half.
void writeTwoColourJpeg(const std::string& path) {
    // The path may name a folder that is not there yet, as maps/skin.jpg does.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int side = 64;
    std::vector<uint8_t> rgb(size_t(side) * side * 3, 0);
    // The offset within the pixel picks the channel: 0 is red for rows 0 to 31, 1 is green for
    // rows 32 to 63. Row 0 is the top of the image.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) rgb[(size_t(y) * side + size_t(x)) * 3 + (y < side / 2 ? 0 : 1)] = 255;
    // stbi_write_jpg returns 0 on failure. A failed ASSERT leaves only this helper; the calling
    // test runs on.
    ASSERT_NE(stbi_write_jpg(path.c_str(), side, side, 3, rgb.data(), 95), 0);
}

// A unit square (two corners of texture coordinate v = 1 at the top) and a
// triangle beside it, each drawn with one material.
std::string squareAndTriangleObj(const std::string& squareMaterial, const std::string& triangleMaterial) {
    // The triangle takes its third corner from the square (vertex 3), so the whole has six
    // positions and not seven. The material file's name is fixed here, so a test that wants its
    // materials read must write them to scene.mtl. In x the model runs from -1 to 3, in y from -1
    // to 1; other tests count on these spans.
    return "mtllib scene.mtl\n"
           "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv 2 -1 0\nv 3 -1 0\n"
           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "usemtl " + squareMaterial + "\nf 1/1 2/2 3/3 4/4\n"
           "usemtl " + triangleMaterial + "\nf 5/1 6/2 3/3\n";
}

// Follows one texture the whole way: through the conversion, the reader, the TGA on disk, the info
// tool and at last the drawn picture, which alone can tell whether the image is upright.
TEST(ArgConvert, ObjWithAJpegTextureMakesAFolderThatShowsRightWayUp) {
    TempDir source, out;
    writeText(source.file("scene.obj"), squareAndTriangleObj("skin", "skin"));
    writeText(source.file("scene.mtl"), "newmtl skin\nKd 1 1 1\nmap_Kd skin.jpg\n");
    writeTwoColourJpeg(source.file("skin.jpg"));

    Converted c;
    convert({source.file("scene.obj"), out.path()}, c, out.path());
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    // Standard error carries the warnings too, so an exit status of 0 is not enough to show that
    // the texture was found.
    EXPECT_EQ(c.run.err, "");
    ASSERT_EQ(c.loadResult, 0);
    // The square is two triangles after triangulation; six positions.
    EXPECT_EQ(c.model.mesh.geometry.numFaces, 3);
    EXPECT_EQ(c.model.mesh.geometry.numVertices, 6);
    EXPECT_EQ(c.model.version, kNewestVersion);
    // Slots 0 and 1 are for the eyes, so the only material goes to slot 2 and the table has three
    // entries, though the faces use just one.
    EXPECT_EQ(c.model.mesh.numTextureEntries, 3);
    EXPECT_EQ(materialsOf(c.model), std::set<int>{2});
    for (int32_t i = 0; i < c.model.mesh.geometry.numFaces; ++i)
        EXPECT_TRUE(c.model.mesh.geometry.hasVertices(c.model.mesh.geometry.faces[i]));

    // The file numbers run one ahead of the slots: slot 0 is 3ds_tez1.tga, so slot 2 is
    // 3ds_tez3.tga.
    const TgaHeader texture = readTgaHeader(out.file("3ds_tez3.tga"));
    EXPECT_EQ(texture.imageType, kTgaTrueColour);
    EXPECT_EQ(texture.width, 64);
    EXPECT_EQ(texture.height, 64);
    EXPECT_EQ(texture.depth, 24);
    // An 18-byte header and three bytes a pixel, 12306 bytes in all: uncompressed, with nothing
    // after the pixels.
    EXPECT_EQ(readWholeFile(out.file("3ds_tez3.tga")).size(), 18u + 64 * 64 * 3);

    const ToolRun info = runTool(kArgInfo, {out.path()});
    EXPECT_EQ(info.status, 0) << info.out;

    // Upright: the square's upper half shows the image's upper (red) half.
    const Picture picture = shoot(out.path());
    ASSERT_EQ(picture.width, 320);
    EXPECT_GT(picture.shareNotBackground(), 0.01);
    // Column 145 lies a little left of the middle of the 320 columns. The model is centred on
    // source x = 1, the square's right edge, so this column crosses the square and misses the
    // triangle. The loop finds the first and last row that show the model there.
    int upper = -1, lower = -1;
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* p = picture.at(145, y);
        // The background is pure blue, which neither the red nor the green half of the texture
        // comes near.
        const bool model = !(p[0] < 8 && p[1] < 8 && p[2] > 247);
        if (model && upper < 0) upper = y;
        if (model) lower = y;
    }
    // Also stops the test when the column shows no model at all: both rows are then still -1 and
    // would index outside the picture.
    ASSERT_GT(lower - upper, 20);
    // A quarter of the way in from each end is the middle of that half, away from the border
    // between the colours. With rows 60 to 260 these would be rows 110 and 210.
    const uint8_t* top = picture.at(145, upper + (lower - upper) / 4);
    const uint8_t* bottom = picture.at(145, lower - (lower - upper) / 4);
    // Only the lead of one channel over the other is checked, since the JPEG's losses and the
    // drawing change the exact values.
    EXPECT_GT(top[0], top[1] + 60) << "top " << int(top[0]) << "," << int(top[1]);
    EXPECT_GT(bottom[1], bottom[0] + 60) << "bottom " << int(bottom[0]) << "," << int(bottom[1]);
}

TEST(ArgConvert, FindsTexturesByBackslashPathsInAnotherCase) {
    TempDir source, out;
    // One material names the texture relative to the model, the other by an absolute path of
    // another system, of which only the end, maps\Skin.jpg, fits the file written here, and that
    // in another case.
    writeText(source.file("scene.obj"), squareAndTriangleObj("relative", "foreign"));
    writeText(source.file("scene.mtl"),
              "newmtl relative\nKd 1 1 1\nmap_Kd Maps\\SKIN.JPG\n"
              "newmtl foreign\nKd 0.5 0.5 0.5\nmap_Kd C:\\Users\\artist\\work\\maps\\Skin.jpg\n");
    writeTwoColourJpeg(source.file("maps/skin.jpg"));

    // Their colours differ, so they keep a slot each.
    Converted c;
    convert({source.file("scene.obj"), out.path()}, c, out.path());
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    EXPECT_EQ(c.run.err, "") << "no texture should be reported missing";
    ASSERT_EQ(c.loadResult, 0);
    // Two slots for the eyes and one for each of the two materials, though both draw the same
    // image file.
    EXPECT_EQ(c.model.mesh.numTextureEntries, 4);
    for (const char* file : {"3ds_tez3.tga", "3ds_tez4.tga"}) {
        const TgaHeader texture = readTgaHeader(out.file(file));
        EXPECT_EQ(texture.width, 64) << file;
    }
    EXPECT_EQ(runTool(kArgInfo, {out.path()}).status, 0);
}

// "..", in a texture's path, leaves the model's real folder, as the system
// takes it: from a relative folder ("." has no parent by its name) and from
// a folder reached by a link (whose target has a parent of its own).
TEST(ArgConvert, TexturePathsWithDotDotLeaveTheRealFolder) {
    TempDir root;
    writeText(root.file("real/models/scene.obj"), squareAndTriangleObj("skin", "skin"));
    writeText(root.file("real/models/scene.mtl"), "newmtl skin\nKd 1 1 1\nmap_Kd ../textures/skin.jpg\n");
    writeTwoColourJpeg(root.file("real/textures/skin.jpg"));
    // Taken by name, linked/../textures would be a folder directly under the root, which does not
    // exist. Only the link's target, real/models, has textures beside it.
    ASSERT_EQ(symlink(root.file("real/models").c_str(), root.file("linked").c_str()), 0);
    const struct {
        const char* what;
        std::string cwd, source;
    } kCases[] = {
        {"from the model's folder", root.file("real/models"), "scene.obj"},
        {"from its parent", root.file("real"), "models/scene.obj"},
        {"by the absolute path", root.path(), root.file("real/models/scene.obj")},
        {"through a link to the folder", root.path(), root.file("linked/scene.obj")},
        {"through a link, from the link", root.file("linked"), "scene.obj"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir out;
        // The last argument is the working directory that a relative source path starts from. The
        // output path is absolute, so it does not depend on it.
        const ToolRun run = runTool(kConvert, {c.source, out.file("folder")}, c.cwd);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(contains(run.err, "not found")) << run.err;
        // Each way of naming the model has to end at the same file, reported by the same path.
        EXPECT_TRUE(contains(run.out, "texture " + root.file("real/textures/skin.jpg") + " (64x64)")) << run.out;
        EXPECT_EQ(readTgaHeader(out.file("folder/3ds_tez3.tga")).width, 64);
    }
}

TEST(ArgConvert, UntexturedMaterialsGetTheirDiffuseColour) {
    // No map_Kd is given below, so the slot's image can come only from the diffuse colour.
    TempDir source, out;
    writeText(source.file("scene.obj"), squareAndTriangleObj("green", "green"));
    writeText(source.file("scene.mtl"), "newmtl green\nKd 0 1 0\n");

    Converted c;
    convert({source.file("scene.obj"), out.path()}, c, out.path());
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    ASSERT_EQ(c.loadResult, 0);
    EXPECT_EQ(c.model.mesh.geometry.numFaces, 3);
    const std::vector<uint8_t> tga = readWholeFile(out.file("3ds_tez3.tga"));
    // The image is 2 by 2 pixels: 18 bytes of header and 12 of colour.
    ASSERT_EQ(tga.size(), 18u + 2 * 2 * 3);
    // A TGA pixel is stored as blue, green, red, so the green of Kd 0 1 0 is the middle byte.
    for (size_t i = 18; i < tga.size(); i += 3) {
        EXPECT_EQ(tga[i], 0);        // blue
        EXPECT_EQ(tga[i + 1], 255);  // green
        EXPECT_EQ(tga[i + 2], 0);    // red
    }
    // Every corner samples the colour's centre, away from the clamped edge.
    for (int32_t i = 0; i < c.model.mesh.geometry.numFaces; ++i)
        for (const auto& uv : c.model.mesh.geometry.faces[i].cornerTexCoords) {
            EXPECT_EQ(uv[0], 0.5f);
            EXPECT_EQ(uv[1], 0.5f);
        }
    const Picture picture = shoot(out.path());
    EXPECT_GT(picture.shareNotBackground(), 0.01);
    const uint8_t* middle = picture.at(145, 128);
    EXPECT_GT(middle[1], middle[0] + 60);
}

// Two conversions of one mesh: the default, which fits it to a fixed size about the origin, and
// --scale with --no-centre, which only multiplies the source's coordinates.
TEST(ArgConvert, CentresAndScalesOrKeepsTheSourcesPlace) {
    TempDir source, fitted, kept;
    writeText(source.file("scene.obj"), squareAndTriangleObj("a", "a"));
    writeText(source.file("scene.mtl"), "newmtl a\nKd 1 1 1\n");

    Converted fit;
    convert({source.file("scene.obj"), fitted.path()}, fit, fitted.path());
    ASSERT_EQ(fit.loadResult, 0);
    // The bounds start inside out, so the first vertex replaces both on each axis.
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    for (int32_t i = 0; i < fit.model.mesh.geometry.numVertices; ++i) {
        const Vertex& v = fit.model.mesh.geometry.vertices[i];
        const float p[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    // x spans 4 source units (the widest side), y 2.
    EXPECT_FLOAT_EQ(high[0] - low[0], 200);
    EXPECT_FLOAT_EQ(high[1] - low[1], 100);
    // The two ends must be opposite numbers. Next to zero EXPECT_FLOAT_EQ leaves practically no
    // slack, so they have to cancel exactly.
    EXPECT_FLOAT_EQ(low[0] + high[0], 0);
    EXPECT_FLOAT_EQ(low[1] + high[1], 0);

    Converted keep;
    convert({source.file("scene.obj"), kept.path(), "--scale", "2", "--no-centre"}, keep, kept.path());
    ASSERT_EQ(keep.loadResult, 0);
    // A set, because the order in which the vertices are written is no part of what is tested.
    std::set<std::array<float, 3>> positions;
    for (int32_t i = 0; i < keep.model.mesh.geometry.numVertices; ++i) {
        const Vertex& v = keep.model.mesh.geometry.vertices[i];
        positions.insert({v.x, v.y, v.z});
    }
    // The source's six positions times 2, such as 3 -1 0 to 6 -2 0. Doubling is exact in floating
    // point, so they can be compared without a tolerance.
    const std::set<std::array<float, 3>> expected = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}, {4, -2, 0}, {6, -2, 0}};
    EXPECT_EQ(positions, expected);
}

// The eyes' slots follow the order of the names after --eyes, not the order of the materials in
// the file, where the skin comes first.
TEST(ArgConvert, EyesTakeSlotsZeroAndOne) {
    TempDir source, out, wrong;
    writeText(source.file("scene.obj"),
              "mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
              "usemtl skin\nf 1 2 3\nusemtl eyeLeft\nf 2 4 3\nusemtl eyeRight\nf 1 2 4\n");
    // Both eyes have the same colour, and still each must get a slot to itself.
    writeText(source.file("scene.mtl"), "newmtl skin\nKd 1 0.8 0.7\nnewmtl eyeLeft\nKd 0 0 1\nnewmtl eyeRight\nKd 0 0 1\n");

    Converted c;
    // The second name is written in capitals: names are matched without regard to case.
    convert({source.file("scene.obj"), out.path(), "--eyes", "eyeLeft,EYERIGHT"}, c, out.path());
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    ASSERT_EQ(c.loadResult, 0);
    ASSERT_EQ(c.model.mesh.geometry.numFaces, 3);
    EXPECT_EQ(c.model.mesh.numTextureEntries, 3);
    std::map<int, int> facesBySlot;
    for (int32_t i = 0; i < 3; ++i) ++facesBySlot[c.model.mesh.geometry.faces[i].materialIndex];
    // One face in each slot: the two eyes in 0 and 1, the skin in 2.
    EXPECT_EQ(facesBySlot, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_TRUE(contains(c.run.out, "slot 0 3ds_tez1.tga"));

    // "skin" exists and "iris" does not. That counts as wrong usage, status 2, and the message has
    // to give both the unknown name and the names there are to choose from.
    const ToolRun unknown = runTool(kConvert, {source.file("scene.obj"), wrong.path(), "--eyes", "skin,iris"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(contains(unknown.err, "\"iris\"")) << unknown.err;
    EXPECT_TRUE(contains(unknown.err, "\"eyeLeft\"")) << unknown.err;
}

// Of the eight slots two are the eyes', which leaves six for other materials. Eight materials are
// refused by default; with --merge-materials the first five keep a slot each and the last three
// share slot 7.
TEST(ArgConvert, MoreThanSixMaterialsAreRefusedOrPacked) {
    TempDir source, refused, packed;
    std::ostringstream obj, mtl;
    obj << "mtllib scene.mtl\n";
    const int kMaterials = 8;
    for (int m = 0; m < kMaterials; ++m) {
        // Three vertices to a material, so those of material m are numbered from 3m + 1, counted
        // from 1 as OBJ does: material 2 has 7, 8 and 9.
        obj << "v " << m << " 0 0\nv " << m + 1 << " 0 0\nv " << m << " 1 0\n";
        obj << "usemtl colour" << m << "\nf " << 3 * m + 1 << " " << 3 * m + 2 << " " << 3 * m + 3 << "\n";
        // More faces for the lower-numbered ones, so the grid holds the last three.
        for (int extra = 0; extra < kMaterials - m; ++extra)
            obj << "f " << 3 * m + 1 << " " << 3 * m + 3 << " " << 3 * m + 2 << "\n";
        // The second component, m / 8, differs for each material, so no two have the same colour.
        mtl << "newmtl colour" << m << "\nKd " << (m % 2) << " " << m / 8.0 << " 1\n";
    }
    writeText(source.file("scene.obj"), obj.str());
    writeText(source.file("scene.mtl"), mtl.str());

    const ToolRun run = runTool(kConvert, {source.file("scene.obj"), refused.path()});
    EXPECT_EQ(run.status, 1);
    // The refusal must name all eight materials, not just those beyond the sixth.
    for (int m = 0; m < kMaterials; ++m) EXPECT_TRUE(contains(run.err, "\"colour" + std::to_string(m) + "\"")) << run.err;
    EXPECT_TRUE(contains(run.err, "--merge-materials"));
    // The refusal has to come before anything is written to the output folder.
    EXPECT_FALSE(std::filesystem::exists(refused.file("head7.arg")));

    Converted c;
    convert({source.file("scene.obj"), packed.path(), "--merge-materials"}, c, packed.path());
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    ASSERT_EQ(c.loadResult, 0);
    EXPECT_EQ(c.model.mesh.numTextureEntries, 8);
    EXPECT_EQ(materialsOf(c.model), (std::set<int>{2, 3, 4, 5, 6, 7}));
    // The last slot breaks the file numbering: slot 7 is 3ds_tez0.tga, where slots from 0 up start
    // at 3ds_tez1.tga.
    const TgaHeader grid = readTgaHeader(packed.file("3ds_tez0.tga"));
    EXPECT_EQ(grid.width, 1024);
    EXPECT_EQ(grid.height, 1024);
    // The shared slot's corners each lie inside one cell of the grid.
    for (int32_t i = 0; i < c.model.mesh.geometry.numFaces; ++i) {
        const Face& face = c.model.mesh.geometry.faces[i];
        // Only slot 7 is shared; the other slots' coordinates are not looked at here.
        if (face.materialIndex != 7) continue;
        for (const auto& uv : face.cornerTexCoords) {
            EXPECT_GT(uv[0], 0.0f);
            EXPECT_LT(uv[0], 1.0f);
            EXPECT_GT(uv[1], 0.0f);
            EXPECT_LT(uv[1], 1.0f);
        }
    }
    EXPECT_EQ(runTool(kArgInfo, {packed.path()}).status, 0);
}

// A 260 by 260 grid of quads: 67600 positions, 134162 faces, written as
// grid.obj into `folder`; its path.
std::string writeGridObj(const TempDir& folder) {
    // 260 squared is 67600 positions, 2064 above the format's 65536. The 259 by 259 quads become
    // two triangles each, 134162 faces. Both numbers are spelled out in the tests' expected
    // messages, so a change here must be carried over there.
    const int side = 260;
    std::string obj;
    obj.reserve(4 << 20);
    char line[96];
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The heights go from 0 to 0.04 in a pattern, so the grid is not quite flat: x = 1, y
            // = 0 gives 7 % 5 = 2 and a height of 0.02.
            std::snprintf(line, sizeof line, "v %d %d %g\n", x, y, 0.01 * ((x * 7 + y * 13) % 5));
            obj += line;
        }
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            // OBJ counts vertices from 1. The first quad is 1, 2, 262, 261: two neighbours in a
            // row, then the two above them in reverse, so the corners go round the quad.
            const int a = y * side + x + 1;
            std::snprintf(line, sizeof line, "f %d %d %d %d\n", a, a + 1, a + side + 1, a + side);
            obj += line;
        }
    writeText(folder.file("grid.obj"), obj);
    return folder.file("grid.obj");
}

// 21846 triangles apart, each of three positions of its own: 65538
// positions on only as many corners as three times the faces, written as
// soup.obj into `folder`; its path.
std::string writeSoupObj(const TempDir& folder) {
    std::string obj;
    char line[96];
    for (int t = 0; t < 21846; ++t)
        for (int k = 0; k < 3; ++k) {
            // The corners of triangle t stand at heights 0, 2 and 4 over a grid point of its own,
            // so no position occurs twice: t = 301 gives (1, 1, 0), (1, 1, 2) and (1, 1, 4). The
            // total, 65538, is just two above the limit.
            std::snprintf(line, sizeof line, "v %d %d %d\n", t % 300, t / 300, 2 * k);
            obj += line;
        }
    for (int t = 0; t < 21846; ++t) {
        std::snprintf(line, sizeof line, "f %d %d %d\n", 3 * t + 1, 3 * t + 2, 3 * t + 3);
        obj += line;
    }
    writeText(folder.file("soup.obj"), obj);
    return folder.file("soup.obj");
}

// Runs each of the two sources with each set of options. The two sources reach the same refusal by
// different ways, one counted during the import and one after it.
TEST(ArgConvert, TooManyPositionsAreRefusedWithTheirCount) {
    TempDir source;
    // The grid has corners enough to be counted by the import, which then
    // sends the counts alone; the triangles apart are counted once imported.
    const struct {
        std::string file;
        const char* counts;
    } kSources[] = {
        {writeGridObj(source), "has 134162 faces and 67600 distinct vertex positions"},
        {writeSoupObj(source), "has 21846 faces and 65538 distinct vertex positions"},
    };
    // The count is known right after the import: it is refused before any
    // stage, whatever a later one would have said of the model.
    const struct {
        std::vector<std::string> options;
        // Part of the message a later stage would give for these options, which must not appear;
        // null where the options are in order.
        const char* laterRefusal;
    } kCases[] = {
        {{}, nullptr},
        {{"--eyes", "left,right"}, "--eyes: no material"},
        {{"--scale", "1e-300"}, "collapses the model"},
    };
    for (const auto& from : kSources) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(from.file);
            TempDir refused;
            std::vector<std::string> args = {from.file, refused.path()};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const ToolRun run = runTool(kConvert, args);
            // Status 1 for each set of options: an eye name that matches no material would by
            // itself end in status 2, so this too shows that the count is checked first.
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_TRUE(contains(run.err, std::string(from.counts) + "; the format holds at most 65536 positions"))
                << run.err;
            EXPECT_TRUE(contains(run.err, "--simplify reduces it")) << run.err;
            if (c.laterRefusal) {
                EXPECT_FALSE(contains(run.err, c.laterRefusal)) << run.err;
            }
            EXPECT_FALSE(std::filesystem::exists(refused.file("head7.arg")));
        }

    }
}

TEST(ArgConvert, TooManyPositionsAreSimplified) {
    TempDir source, simplified;
    Converted c;
    convert({writeGridObj(source), simplified.path(), "--simplify"}, c, simplified.path());
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    ASSERT_EQ(c.loadResult, 0);
    // The upper bound is the format's limit. The lower one catches a simplification that throws
    // away far more than it needs to.
    EXPECT_LE(c.model.mesh.geometry.numVertices, 65536);
    EXPECT_GT(c.model.mesh.geometry.numVertices, 30000);
    for (int32_t i = 0; i < c.model.mesh.geometry.numFaces; ++i)
        ASSERT_TRUE(c.model.mesh.geometry.hasVertices(c.model.mesh.geometry.faces[i]));
    // More than 100000 faces, but standard error is not a terminal: no
    // progress line to fill a log.
    EXPECT_FALSE(contains(c.run.err, "% of")) << c.run.err;
    // The progress line starts with a carriage return to overwrite itself, so neither that nor its
    // text may turn up.
    EXPECT_FALSE(contains(c.run.err, "\r")) << c.run.err;
}

TEST(ArgConvert, ALongConversionOnATerminalCountsUp) {
    TempDir source, onTerminal;
    const std::string grid = writeGridObj(source);
    // script runs the converter on a pseudo-terminal, so it finds a terminal on standard error; -q
    // leaves out script's own messages, -e passes on the exit status, and the typescript goes to
    // /dev/null. The command stands in single quotes for the shell, so the paths must contain no
    // quotes or spaces.
    const std::string shown = runCommand("script -qec '" + kConvert + " " + grid + " " + onTerminal.path() +
                                         " --simplify' /dev/null");
    EXPECT_TRUE(contains(shown, "\rarg-convert: building faces: ")) << shown;
    // The total is the number of triangles in the source, before any simplification.
    EXPECT_TRUE(contains(shown, "% of 134162 faces")) << shown;
}

TEST(ArgConvert, WritesTheOlderVersionOnRequest) {
    TempDir source, out;
    // scene.mtl, which the OBJ names, is left out on purpose of the size alone: the conversion
    // still has to end with status 0.
    writeText(source.file("scene.obj"), squareAndTriangleObj("a", "a"));
    Converted c;
    convert({source.file("scene.obj"), out.path(), "--file-version", "65537"}, c, out.path());
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    ASSERT_EQ(c.loadResult, 0);
    EXPECT_EQ(c.model.version, 65537u);
    // Header, five empty or filled tables, 84-byte faces, no label entries.
    const size_t expected = 73 + 4 + 4 + 4 + 3 * 84 + 4 + 6 * 30 + 4 + 3 * 1094 + 4 + 4;
    // 3815 bytes: 252 for three faces, 180 for six vertices, 3282 for three texture entries, and
    // 101 for the header and the seven 4-byte fields. One field too many or too few for this
    // version changes the sum.
    EXPECT_EQ(readWholeFile(out.file("head7.arg")).size(), expected);
}

TEST(ArgConvert, MissingTexturesAndBadInputsAreReported) {
    TempDir source, out;
    writeText(source.file("scene.obj"), squareAndTriangleObj("lost", "lost"));
    writeText(source.file("scene.mtl"), "newmtl lost\nKd 1 0 0\nmap_Kd nowhere.png\n");
    const ToolRun lost = runTool(kConvert, {source.file("scene.obj"), out.path()});
    // A lost texture is a warning and no failure: the conversion goes through, and the material is
    // drawn in its colour from an image 2 pixels wide.
    EXPECT_EQ(lost.status, 0);
    EXPECT_TRUE(contains(lost.err, "nowhere.png not found")) << lost.err;
    EXPECT_EQ(readTgaHeader(out.file("3ds_tez3.tga")).width, 2);

    // The file exists and can be read, but it is no model in any format: status 1, apart from the
    // 3 of a file that cannot be read at all.
    writeText(source.file("noise.xyz123"), "\x01\x02\x03");
    const ToolRun garbage = runTool(kConvert, {source.file("noise.xyz123"), out.path()});
    EXPECT_EQ(garbage.status, 1);
    EXPECT_TRUE(contains(garbage.err, "noise.xyz123: cannot import")) << garbage.err;

    const ToolRun missing = runTool(kConvert, {source.file("absent.obj"), out.path()});
    EXPECT_EQ(missing.status, 3);
    EXPECT_TRUE(contains(missing.err, "absent.obj: cannot read")) << missing.err;

    // scene.mtl is a regular file, so no folder can be made below it, which gives the status for
    // output that cannot be written, 4.
    const ToolRun blocked = runTool(kConvert, {source.file("scene.obj"), source.file("scene.mtl") + "/out"});
    EXPECT_EQ(blocked.status, 4);
    EXPECT_TRUE(contains(blocked.err, "scene.mtl/out")) << blocked.err;
}

// A mesh alone on the command line (dropped on the program) converts into
// the folder beside it named after it, unless that name is taken by a file
// or by a folder that is no model folder; what was there is left as it was.
TEST(ArgConvert, AMeshAloneConvertsIntoTheFolderBesideIt) {
    struct Case {
        const char* what;
        const char* input;                // in the source folder
        // Puts something in the place where the output folder would go. It gets the source folder,
        // and runs once scene.obj is written, because the last case copies that file.
        std::function<void(const TempDir&)> before;
        int status;
        const char* said;                 // on standard output when 0, else on standard error
    };
    const std::vector<Case> cases = {
        {"a new folder", "scene.obj", [](const TempDir&) {}, 0, "/scene: the model folder beside the mesh, named after it\n"},
        {"an empty folder", "scene.obj", [](const TempDir& d) { std::filesystem::create_directory(d.file("scene")); }, 0,
         "/scene: the model folder beside the mesh"},
        {"an earlier model folder", "scene.obj", [](const TempDir& d) { writeSquareFolder(d.file("scene")); }, 0,
         "/scene: the model folder beside the mesh"},
        {"a folder of other files", "scene.obj", [](const TempDir& d) { writeText(d.file("scene/notes.txt"), "mine"); }, 2,
         "/scene is a folder with no head7.arg in it, so no model folder of an earlier conversion: name the output "
         "folder after the mesh (arg-convert INPUT OUTDIR)"},
        {"a file of that name", "scene.obj", [](const TempDir& d) { writeText(d.file("scene"), "mine"); }, 2,
         "/scene is there and is not a folder: name the output folder"},
        {"no extension to drop", "scene", [](const TempDir& d) { std::filesystem::copy_file(d.file("scene.obj"), d.file("scene")); },
         2, "/scene has no extension to drop for the name of a folder beside it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir source;
        writeText(source.file("scene.obj"), squareAndTriangleObj("skin", "skin"));
        c.before(source);
        // What stands at the folder's name: its files, or the file's bytes.
        auto scene = [&] {
            // A folder is compared by its files and their contents; anything else is one entry
            // under an empty name, so both kinds fit the same map and can be compared before and
            // after.
            if (std::filesystem::is_directory(source.file("scene"))) return folderBytes(source.file("scene"));
            return std::map<std::string, std::vector<uint8_t>>{{"", readWholeFile(source.file("scene"))}};
        };
        const auto before = scene();
        Converted converted;
        // Only the input is passed, with no output folder. The last argument is the folder
        // expected to hold the result, which the program has to work out by itself.
        convert({source.file(c.input)}, converted, source.file("scene"));
        ASSERT_EQ(converted.run.status, c.status) << converted.run.err;
        if (c.status == 0) {
            EXPECT_TRUE(contains(converted.run.out, source.file("scene/head7.arg") + ": 3 faces")) << converted.run.out;
            EXPECT_TRUE(contains(converted.run.out, c.said)) << converted.run.out;
            EXPECT_EQ(converted.loadResult, 0);
        } else {
            EXPECT_TRUE(contains(converted.run.err, c.said)) << converted.run.err;
            // Checked for the refusals only: an earlier model folder may be written over, but
            // whatever made the program refuse must keep its bytes.
            EXPECT_EQ(scene(), before);
        }
    }
}

TEST(ArgConvert, AnswersHelpVersionAndBadUsage) {
    const ToolRun help = runTool(kConvert, {"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"--eyes", "--no-eyes", "--up", "--front", "--merge-materials", "--simplify", "Exit status"})
        EXPECT_TRUE(contains(help.out, part)) << part;
    // --version is the program's wherever it stands; the file's is --file-version.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"in.obj", "out", "--version", "65537"}}) {
        // In the second set --version stands where an option of the conversion would, and 65537
        // after it; the program still answers with its own version and converts nothing.
        const ToolRun version = runTool(kConvert, args);
        EXPECT_EQ(version.status, 0);
        EXPECT_TRUE(contains(version.out, "arg-convert ")) << version.out;
    }
    // Each set breaks one rule, among them: one to two paths, neither empty; two names after
    // --eyes; a scale above zero; a known file version; a front that is not along the up axis;
    // --eyes and --no-eyes not together.
    const std::vector<std::vector<std::string>> kBad = {
        {}, {""}, {"in.obj", "out", "more"}, {"in.obj", "out", "--eyes", "one"}, {"in.obj", "out", "--scale", "-1"},
        {"in.obj", "out", "--file-version", "65536"}, {"in.obj", "out", "--file-version"},
        {"in.obj", "out", "--bogus"}, {"in.obj", "out", "--up", "w"}, {"in.obj", "out", "--front", "+xy"},
        {"in.obj", "out", "--up", "y", "--front", "-y"}, {"in.obj", "out", "--eyes", "a,b", "--no-eyes"}};
    for (const auto& args : kBad) {
        const ToolRun run = runTool(kConvert, args);
        // in.obj does not exist, which would give status 3. Status 2 shows that the arguments are
        // judged before the input is opened. The first set is empty, so back() may not be called
        // on it.
        EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args.back());
        EXPECT_TRUE(contains(run.err, "--help"));
    }
}

}  // namespace
