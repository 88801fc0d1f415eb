// arg-convert makes folders that look like their source: winding and
// normals repaired, materials that draw alike in one slot, repeating
// textures baked into their image, texture files outside the source's
// folder named, and messages that say what went wrong. Each case is a
// small source written here, converted by the built tool, and read back:
// the model with the viewer's reader, the textures with the loader's.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <sstream>

#include "model/head_folder.h"
#include "model/vec3.h"
#include "tests/cli/convert_support.h"
#include "textures/tga_image.h"

namespace {

using Vec = std::array<double, 3>;

// The vector helpers work in double, so the sign tests built on them lose little to rounding when
// the model's corners are read back.
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// For corners a, b, d wound counter-clockwise as seen by the viewer, cross(b - a, d - a) points
// towards the viewer. The tests below use only its sign to tell which way a face is wound; its
// length is twice the triangle's area.
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Reads a corner through the index stored in a face. The index is not checked here, so call it
// only on a model whose load returned 0.
Vec position(const Model& model, uint16_t index) {
    const Vertex& v = model.mesh.geometry.vertices[index];
    return {v.x, v.y, v.z};
}

// ---- Sources ----

// A cube of side 2 about the origin: its corners, and its sides as quads
// wound counter-clockwise seen from outside.
const Vec kCorners[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// The order within a row carries the winding. For row 0, corners 0, 3, 2 give edges (0,2,0) and
// (2,2,0), whose cross product is (0,0,-4): out of the cube through z = -1. A reordered row would
// silently turn that side inward for the sources built from it.
const int kSides[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};

// Swapping the second and fourth corners reverses the winding but keeps the same start corner and
// the same quad: {0, 3, 2, 1} becomes {0, 1, 2, 3}.
std::array<int, 4> side(int s, bool outward) {
    std::array<int, 4> q = {kSides[s][0], kSides[s][1], kSides[s][2], kSides[s][3]};
    if (!outward) std::swap(q[1], q[3]);
    return q;
}

// Derived from the table's own outward winding, so it points out of the cube whichever winding or
// normals a source is then written with. Three of the four corners are enough because a side is
// flat. For row 0 the product (0,0,-4) has length 4 and gives (0,0,-1).
Vec sideNormal(int s) {
    const Vec& a = kCorners[kSides[s][0]];
    const Vec n = cross(sub(kCorners[kSides[s][1]], a), sub(kCorners[kSides[s][2]], a));
    const double length = std::sqrt(dot(n, n));
    return {n[0] / length, n[1] / length, n[2] / length};
}

// Writes positions and faces only. With no normals in the source, the winding is the one thing
// that tells inside from outside, which is what the inside-out cases need. The counts in the
// second line are 8 corners and 6 quads, and must match the two loops.
std::string cubeOff(bool outward) {
    std::ostringstream out;
    out << "OFF\n8 6 0\n";
    for (const Vec& c : kCorners) out << c[0] << " " << c[1] << " " << c[2] << "\n";
    for (int s = 0; s < 6; ++s) {
        const auto q = side(s, outward);
        out << "4 " << q[0] << " " << q[1] << " " << q[2] << " " << q[3] << "\n";
    }
    return out.str();
}

// A head without its bottom: a sphere of radius 1 about the origin, open
// where a neck would join, wound outward or inward, with normals pointing
// out of it or into it.
constexpr int kOpenHeadRings = 8, kOpenHeadSlices = 12;
constexpr int kOpenHeadFaces = kOpenHeadSlices + 2 * kOpenHeadSlices * (kOpenHeadRings - 2);
std::string openHeadObj(bool woundOutward, bool normalsOutward) {
    std::ostringstream out;
    const double sign = normalsOutward ? 1 : -1;
    out << "v 0 1 0\nvn 0 " << sign << " 0\n";
    for (int i = 1; i < kOpenHeadRings; ++i)
        for (int j = 0; j < kOpenHeadSlices; ++j) {
            const double theta = kPi * 0.85 * i / (kOpenHeadRings - 1), phi = 2 * kPi * j / kOpenHeadSlices;
            const Vec p = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            out << "v " << p[0] << " " << p[1] << " " << p[2] << "\nvn " << sign * p[0] << " " << sign * p[1] << " "
                << sign * p[2] << "\n";
        }
    auto at = [](int ring, int j) { return 2 + (ring - 1) * kOpenHeadSlices + j % kOpenHeadSlices; };
    // Wound outward seen from outside: counter-clockwise about the outward direction.
    auto face = [&](int a, int b, int c) {
        if (!woundOutward) std::swap(b, c);
        out << "f " << a << "//" << a << " " << b << "//" << b << " " << c << "//" << c << "\n";
    };
    for (int j = 0; j < kOpenHeadSlices; ++j) {
        face(1, at(1, j + 1), at(1, j));
        for (int ring = 1; ring + 1 < kOpenHeadRings; ++ring) {
            face(at(ring, j), at(ring + 1, j + 1), at(ring + 1, j));
            face(at(ring, j), at(ring, j + 1), at(ring + 1, j + 1));
        }
    }
    return out.str();
}

// Wound outward, each facet's stored normal pointing in or out.
std::string cubeStl(bool normalsOutward) {
    // Here the winding stays outward and just the normals change, the opposite fault to the one
    // cubeOff(false) makes. The two sources together exercise both repairs of a closed mesh
    // separately.
    std::ostringstream out;
    out << "solid cube\n";
    for (int s = 0; s < 6; ++s) {
        const auto q = side(s, true);
        Vec n = sideNormal(s);
        if (!normalsOutward) n = {-n[0], -n[1], -n[2]};
        // STL holds triangles, so a quad q is split along its diagonal from q[0] to q[2] into (q0,
        // q1, q2) and (q0, q2, q3). Both halves keep the quad's winding and share its normal; six
        // sides make twelve facets.
        for (const auto& t : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}}) {
            out << "facet normal " << n[0] << " " << n[1] << " " << n[2] << "\nouter loop\n";
            for (int k : t) out << "vertex " << kCorners[k][0] << " " << kCorners[k][1] << " " << kCorners[k][2] << "\n";
            out << "endloop\nendfacet\n";
        }
    }
    out << "endsolid cube\n";
    return out.str();
}

// A square in the plane z = 0, wound towards +z or -z, with normals
// towards +z, -z or none.
std::string quadObj(bool woundTowardsViewer, int normalZ) {
    // The corners run counter-clockwise seen from +z, so the order 1 2 3 4 faces +z and 1 4 3 2
    // faces -z. Both start at corner 1.
    std::string obj = "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n";
    const char* order = woundTowardsViewer ? "1 2 3 4" : "1 4 3 2";
    // Only the sign of normalZ matters. At 0 no normal is written at all, which leaves the
    // converter with nothing but the winding to go by.
    if (normalZ == 0) return obj + "f " + order + "\n";
    obj += normalZ > 0 ? "vn 0 0 1\n" : "vn 0 0 -1\n";
    std::string face = "f";
    // Turns "1 2 3 4" into "f 1//1 2//1 3//1 4//1": the empty middle field means no texture
    // coordinate, and the four corners share normal 1. It copies character by character, so it
    // works only while the corner numbers have a single digit.
    for (const char* c = order; *c; ++c)
        if (*c != ' ') face += std::string(" ") + *c + "//1";
    return obj + face + "\n";
}

// A PNG of `width` by `height` whose pixels all differ: red counts across,
// green counts down from the top row.
void writeGradientPng(const std::string& path, int width, int height) {
    // Makes the parent folder first, so callers can name files in folders that do not exist yet,
    // such as "model/maps/in.png".
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            // Values run from 20 to 220; a side of 4 gives 20, 86, 153 and 220. The integer
            // division keeps neighbours distinct up to 201 pixels a side, so pixel-by-pixel
            // comparisons belong on small images. The std::max keeps a side of one pixel from
            // dividing by zero.
            p[0] = uint8_t(20 + x * 200 / std::max(1, width - 1));
            p[1] = uint8_t(20 + y * 200 / std::max(1, height - 1));
            p[2] = 128;
        }
    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
    // without the image and fails again later. That is also why the helper returns void, which
    // ASSERT needs.
    ASSERT_NE(stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3), 0);
}

// The red and green of the gradient's pixel (x, y), y counted up from its bottom row.
std::array<uint8_t, 2> gradientAt(int width, int height, int x, int yUp) {
    // The PNG is written top row first while the textures read back are compared bottom row first,
    // so the row is turned over here. With height 4, yUp = 0 is image row 3 and has green 220. The
    // formulas must stay the same as in writeGradientPng.
    const int y = height - 1 - yUp;
    return {uint8_t(20 + x * 200 / std::max(1, width - 1)), uint8_t(20 + y * 200 / std::max(1, height - 1))};
}

// A unit square with texture coordinates from (u0, v0) to (u1, v1).
std::string texturedQuadObj(const std::string& material, float u0, float v0, float u1, float v1) {
    // Corners go counter-clockwise from the lower left, and corner k uses texture coordinate k. A
    // range wider than 1 makes the image repeat: u from 0 to 2 shows it twice across. The material
    // library is named scene.mtl, so the caller has to write a file of that name beside the model.
    std::ostringstream out;
    out << "mtllib scene.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
        << "vt " << u0 << " " << v0 << "\nvt " << u1 << " " << v0 << "\nvt " << u1 << " " << v1 << "\nvt " << u0 << " "
        << v1 << "\nusemtl " << material << "\nf 1/1 2/2 3/3 4/4\n";
    return out.str();
}

// One triangle per material, each at its own place: the m-th from x = m;
// coloured, its corners red, green and blue by their vertex colours.
std::string trianglesObj(const std::vector<std::string>& materials, bool coloured = false) {
    std::ostringstream out;
    out << "mtllib scene.mtl\nvt 0 0\nvt 1 0\nvt 0 1\n";
    const char* colours[3] = {"", "", ""};
    if (coloured) colours[0] = " 1 0 0", colours[1] = " 0 1 0", colours[2] = " 0 0 1";
    for (size_t m = 0; m < materials.size(); ++m)
        out << "v " << m << " 0 0" << colours[0] << "\nv " << m + 1 << " 0 0" << colours[1] << "\nv " << m << " 1 0"
            << colours[2] << "\n";
    for (size_t m = 0; m < materials.size(); ++m)
        out << "usemtl " << materials[m] << "\nf " << 3 * m + 1 << "/1 " << 3 * m + 2 << "/2 " << 3 * m + 3 << "/3\n";
    return out.str();
}

// The slot of each triangle of trianglesObj, in the source's order.
std::vector<int> slotsFromTheLeft(const Model& model) {
    // The converter is free to reorder faces, so they are put back in order by their smallest x
    // instead of by their index. Only the relative order counts, which holds after a shift or a
    // positive scale but would be reversed by a mirrored x axis.
    std::vector<std::pair<float, int>> faces;
    for (int32_t f = 0; f < model.mesh.geometry.numFaces; ++f) {
        const Face& face = model.mesh.geometry.faces[f];
        float left = 1e30f;
        for (uint16_t index : face.vertexIndices) left = std::min(left, model.mesh.geometry.vertices[index].x);
        faces.emplace_back(left, face.materialIndex);
    }
    std::sort(faces.begin(), faces.end());
    std::vector<int> slots;
    for (const auto& face : faces) slots.push_back(face.second);
    return slots;
}

// Counts occurrences of the word, not lines, so a second warning on the same line is seen too.
// Used beside the text check to prove that the expected warning is the only one.
int warningCount(const std::string& err) {
    int count = 0;
    for (size_t at = err.find("warning:"); at != std::string::npos; at = err.find("warning:", at + 1)) ++count;
    return count;
}

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. After a failed
// read the image is returned all the same, so callers assert its width and height before they
// index its pixels.
TgaImage readTexture(const std::string& path) {
    TgaImage image;
    EXPECT_EQ(readTgaImage(path, image), 0) << path;
    return image;
}

// ---- Winding and normals ----

struct OrientationCase {
    const char* name;
    const char* file;
    std::string text;
    std::vector<std::string> options;
    const char* warning;  // "" for none
    int faces;
    bool aboutCentre;  // judged about the centre (a cube, an open head), else against +z (a square)
    bool windingOut, normalsOut;
};

TEST(ConvertFidelity, WindingAndNormalsAreRepairedAndSaidSo) {
    const std::vector<OrientationCase> cases = {
        {"inside-out cube", "cube.off", cubeOff(false), {},
         "the mesh is closed and wound inside out: faces reversed, normals turned outward", 12, true, true, true},
        {"inside-out cube kept", "cube.off", cubeOff(false), {"--keep-normals"},
         "the mesh is closed and wound inside out; kept as they are (--keep-normals)", 12, true, false, false},
        {"cube with inward normals", "cube.stl", cubeStl(false), {},
         "the mesh is closed, with normals pointing inward: normals flipped", 12, true, true, true},
        {"cube with inward normals kept", "cube.stl", cubeStl(false), {"--keep-normals"},
         "the mesh is closed, with normals pointing inward; kept as they are (--keep-normals)", 12, true, true, false},
        {"right cube", "cube.stl", cubeStl(true), {}, "", 12, true, true, true},
        {"right cube of smooth normals", "cube.off", cubeOff(true), {}, "", 12, true, true, true},
        // An open head: its outside is the side its volume lies behind.
        {"open head, normals inward", "head.obj", openHeadObj(true, false), {},
         "the mesh is open, with normals pointing inward: normals turned outward", kOpenHeadFaces, true, true, true},
        {"open head, normals inward, kept", "head.obj", openHeadObj(true, false), {"--keep-normals"},
         "the mesh is open, with normals pointing inward; kept as they are (--keep-normals)", kOpenHeadFaces, true,
         true, false},
        {"open head wound inward", "head.obj", openHeadObj(false, true), {},
         "the mesh is open and wound inside out, with normals pointing outward: faces reversed", kOpenHeadFaces, true,
         true, true},
        {"open head, right", "head.obj", openHeadObj(true, true), {}, "", kOpenHeadFaces, true, true, true},
        // An open sheet: its outside is the side the camera sees.
        {"open square, normals agree", "quad.obj", quadObj(true, 1), {}, "", 2, false, true, true},
        {"open square, normals away", "quad.obj", quadObj(true, -1), {},
         "the mesh is open, with normals pointing away from the camera: normals turned towards it", 2, false, true,
         true},
        {"open square, normals away, kept", "quad.obj", quadObj(true, -1), {"--keep-normals"},
         "the mesh is open, with normals pointing away from the camera; kept as they are (--keep-normals)", 2, false,
         true, false},
        {"open square wound away, normals towards", "quad.obj", quadObj(false, 1), {},
         "the mesh is open and wound away from the camera, with normals towards it: faces reversed", 2, false, true,
         true},
        // Without normals, an open surface is lit on the side the camera sees.
        {"open square wound away, no normals", "quad.obj", quadObj(false, 0), {},
         "the mesh is open and faces away from the camera: faces reversed, normals turned towards it", 2, false, true,
         true},
        {"open square wound away, no normals, kept", "quad.obj", quadObj(false, 0), {"--keep-normals"},
         "the mesh is open and faces away from the camera; kept as it is (--keep-normals)", 2, false, false, false},
        {"open square wound towards, no normals", "quad.obj", quadObj(true, 0), {}, "", 2, false, true, true},
    };
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir source, out;
        writeText(source.file(c.file), c.text);
        std::vector<std::string> args = {source.file(c.file), out.path()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Converted converted;
        convert(args, converted, out.path());
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        ASSERT_EQ(converted.loadResult, 0);
        if (*c.warning) {
            EXPECT_TRUE(contains(converted.run.err, c.warning)) << converted.run.err;
            EXPECT_EQ(warningCount(converted.run.err), 1) << converted.run.err;
        } else {
            EXPECT_EQ(converted.run.err, "");
        }
        const Model& model = converted.model;
        ASSERT_EQ(model.mesh.geometry.numFaces, c.faces);
        for (int32_t f = 0; f < model.mesh.geometry.numFaces; ++f) {
            const Face& face = model.mesh.geometry.faces[f];
            const Vec a = position(model, face.vertexIndices[0]), b = position(model, face.vertexIndices[1]),
                      d = position(model, face.vertexIndices[2]);
            const Vec centre = {(a[0] + b[0] + d[0]) / 3, (a[1] + b[1] + d[1]) / 3, (a[2] + b[2] + d[2]) / 3};
            const Vec outward = c.aboutCentre ? centre : Vec{0, 0, 1};
            EXPECT_EQ(dot(cross(sub(b, a), sub(d, a)), outward) > 0, c.windingOut) << "face " << f;
            for (const auto& n : face.cornerNormals)
                EXPECT_EQ(dot({n[0], n[1], n[2]}, outward) > 0, c.normalsOut) << "face " << f;
        }
    }
}

// The fault showed as a black model in the viewer; repaired, it is lit.
TEST(ConvertFidelity, RepairedModelsShowLitWhereTheSourceShowedBlack) {
    const struct {
        const char* file;
        std::string text;
    } sources[] = {{"inside-out.off", cubeOff(false)},
                   {"inward-normals.stl", cubeStl(false)},
                   {"open-head-inward-normals.obj", openHeadObj(true, false)},
                   {"square-normals-away.obj", quadObj(true, -1)}};
    for (const auto& s : sources) {
        SCOPED_TRACE(s.file);
        TempDir source, before, after;
        writeText(source.file(s.file), s.text);
        ASSERT_EQ(runTool(kConvert, {source.file(s.file), before.path(), "--keep-normals"}).status, 0);
        ASSERT_EQ(runTool(kConvert, {source.file(s.file), after.path()}).status, 0);
        const Picture black = shoot(before.path());
        const Picture lit = shoot(after.path());
        ASSERT_GT(black.shareNotBackground(), 0.05);
        ASSERT_GT(lit.shareNotBackground(), 0.05);
        // Lit only by the ambient light with the source's winding and
        // normals; by the light in front once repaired.
        EXPECT_GT(lit.meanBrightness(), 3 * black.meanBrightness())
            << black.meanBrightness() << " before, " << lit.meanBrightness() << " after";
    }
}

// Corners at one position keep the normals the file gives their faces,
// however little those differ: a corner is one vertex with another only
// where all it has is the same.
TEST(ConvertFidelity, CornersKeepTheirFacesNormalsHoweverClose) {
    // Two facets of a square facing -y (the front of a file of this
    // format), sharing an edge; their normals 2e-6 apart.
    const std::string stl = "solid square\n"
                            "facet normal 0 -1 0\nouter loop\n"
                            "vertex 0 0 0\nvertex 1 0 0\nvertex 1 0 1\nendloop\nendfacet\n"
                            "facet normal 0.000002 -1 0\nouter loop\n"
                            "vertex 0 0 0\nvertex 1 0 1\nvertex 0 0 1\nendloop\nendfacet\n"
                            "endsolid square\n";
    TempDir source, out;
    writeText(source.file("square.stl"), stl);
    Converted converted;
    convert({source.file("square.stl"), out.path()}, converted, out.path());
    ASSERT_EQ(converted.run.status, 0) << converted.run.err;
    ASSERT_EQ(converted.loadResult, 0);
    const MeshGeometry& geometry = converted.model.mesh.geometry;
    ASSERT_EQ(geometry.numFaces, 2);
    ASSERT_EQ(geometry.numVertices, 4);
    for (int32_t f = 0; f < 2; ++f)
        for (int k = 1; k < 3; ++k)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(geometry.faces[f].cornerNormals[k][c], geometry.faces[f].cornerNormals[0][c])
                    << "face " << f << ", corner " << k << ": each corner has its own face's normal";
    const auto& first = geometry.faces[0].cornerNormals[0];
    const auto& second = geometry.faces[1].cornerNormals[0];
    EXPECT_GT(std::fabs(first[0] - second[0]) + std::fabs(first[1] - second[1]) + std::fabs(first[2] - second[2]), 1e-6)
        << "the two faces' normals, 2e-6 apart in the file, are one";
}

// A face mask: an open sheet curved about the y axis, bulging towards +z,
// without normals, its faces wound towards +z or away.
std::string maskObj(bool woundTowardsViewer) {
    // 13 by 9 points make 12 by 8 quads. The test below expects 12 * 8 * 2 triangles, so the sizes
    // must be changed in both places.
    constexpr int kAcross = 12, kDown = 8;
    std::ostringstream out;
    for (int j = 0; j <= kDown; ++j)
        for (int i = 0; i <= kAcross; ++i) {
            // The angle runs from -0.8 to 0.8 radians, for i = 0: (0 - 6) / 12 * 1.6. Staying
            // within a quarter turn of +z means that no face turns edge-on or backward, so the
            // sign of a face's z alone tells which way it is wound.
            const double angle = (i - kAcross / 2.0) / kAcross * 1.6;  // about 90 degrees across
            out << "v " << std::sin(angle) << " " << (j - kDown / 2.0) / kDown * 2.4 << " " << std::cos(angle) << "\n";
        }
    // OBJ counts vertices from 1 and the rows were written one after another, so (0, 0) is 1 and
    // (0, 1) is 14.
    auto at = [](int i, int j) { return 1 + j * (kAcross + 1) + i; };
    for (int j = 0; j < kDown; ++j)
        for (int i = 0; i < kAcross; ++i) {
            // a, b, c, d run counter-clockwise seen from +z, as x grows with i and y with j. The
            // other branch visits the same corners as a, d, c, b, which turns the face round
            // without moving it.
            const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
            if (woundTowardsViewer) out << "f " << a << " " << b << " " << c << " " << d << "\n";
            else out << "f " << a << " " << d << " " << c << " " << b << "\n";
        }
    return out.str();
}

// A mask wound away from the camera showed black; it is turned to face it.
TEST(ConvertFidelity, AnOpenMaskWithoutNormalsIsTurnedToTheCamera) {
    const struct {
        const char* what;
        bool woundTowards;
        std::vector<std::string> options;
        const char* warning;  // "" for none
        bool facesCamera;     // its faces and normals, once converted
    } kCases[] = {
        {"wound towards the camera", true, {}, "", true},
        {"wound away", false, {}, "the mesh is open and faces away from the camera: faces reversed, normals turned "
                                  "towards it", true},
        {"wound away, kept", false, {"--keep-normals"}, "; kept as it is (--keep-normals)", false},
    };
    // Indexed like kCases: 0 is wound towards the camera, 1 is turned by the converter, 2 is kept
    // facing away. The comparisons after the loop depend on that order. A failed ASSERT inside the
    // loop ends the test, so they do not run on entries that were never filled.
    double brightness[3] = {0, 0, 0};
    for (size_t k = 0; k < std::size(kCases); ++k) {
        const auto& c = kCases[k];
        SCOPED_TRACE(c.what);
        TempDir source, out;
        writeText(source.file("mask.obj"), maskObj(c.woundTowards));
        std::vector<std::string> args = {source.file("mask.obj"), out.path()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Converted converted;
        convert(args, converted, out.path());
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        ASSERT_EQ(converted.loadResult, 0);
        if (*c.warning) {
            EXPECT_TRUE(contains(converted.run.err, c.warning)) << converted.run.err;
            EXPECT_EQ(warningCount(converted.run.err), 1) << converted.run.err;
        } else {
            EXPECT_EQ(converted.run.err, "");
        }
        const Model& model = converted.model;
        ASSERT_EQ(model.mesh.geometry.numFaces, 12 * 8 * 2);
        // Counted over the whole mesh and compared with all or nothing below, so a sheet that was
        // only partly turned fails in either direction. A face adds one to the first count and its
        // three corners up to three to the second.
        int facing = 0, normalsFacing = 0;
        for (int32_t f = 0; f < model.mesh.geometry.numFaces; ++f) {
            const Face& face = model.mesh.geometry.faces[f];
            const Vec a = position(model, face.vertexIndices[0]), b = position(model, face.vertexIndices[1]),
                      d = position(model, face.vertexIndices[2]);
            facing += cross(sub(b, a), sub(d, a))[2] > 0 ? 1 : 0;
            for (const auto& n : face.cornerNormals) normalsFacing += n[2] > 0 ? 1 : 0;
        }
        EXPECT_EQ(facing, c.facesCamera ? model.mesh.geometry.numFaces : 0);
        EXPECT_EQ(normalsFacing, c.facesCamera ? 3 * model.mesh.geometry.numFaces : 0);
        const Picture picture = shoot(out.path());
        // As with the cubes, a blank picture would have brightness 0 and make the comparison after
        // the loop meaningless.
        ASSERT_GT(picture.shareNotBackground(), 0.02);
        brightness[k] = picture.meanBrightness();
    }
    // Lit by the light in front once turned, as when wound towards it; by the ambient light alone if kept.
    EXPECT_NEAR(brightness[1], brightness[0], 0.05 * brightness[0]);
    // The kept mask is the measure of unrepaired darkness. Together with the 5 percent match
    // against the mask that was right from the start, this shows that turning restores the full
    // lighting and not just some of it.
    EXPECT_GT(brightness[1], 3 * brightness[2]) << brightness[1] << " turned, " << brightness[2] << " kept";
}

// ---- Materials that draw alike ----

TEST(ConvertFidelity, MaterialsThatDrawAlikeShareASlotButTheEyesKeepTheirs) {
    // The skins name one image in two ways, "skin.png" and "./skin.png", so the materials can be
    // joined only if the file is compared and not its spelling. The eyes have equal colours on
    // purpose: drawing alike must not join them.
    TempDir source, out;
    writeGradientPng(source.file("skin.png"), 4, 4);
    writeText(source.file("scene.obj"),
              trianglesObj({"skinA", "green", "skinB", "eyeL", "eyeR", "greenToo", "red"}));
    writeText(source.file("scene.mtl"),
              "newmtl skinA\nKd 1 1 1\nmap_Kd skin.png\nnewmtl skinB\nKd 1 1 1\nmap_Kd ./skin.png\n"
              "newmtl green\nKd 0 1 0\nnewmtl greenToo\nKd 0 1 0\nnewmtl red\nKd 1 0 0\n"
              "newmtl eyeL\nKd 0 0 1\nnewmtl eyeR\nKd 0 0 1\n");
    Converted c;
    // Kept in place (--scale 1): the triangles stand in a row, no head to fit.
    // eyeR lies on the viewer's right (+x), so it is named first, for slot 0.
    convert({source.file("scene.obj"), out.path(), "--eyes", "eyeR,eyeL", "--scale", "1"}, c, out.path());
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    ASSERT_EQ(c.loadResult, 0);
    EXPECT_EQ(c.run.err, "");
    // Slots: the two eyes, then skin, green and red in the source's order.
    EXPECT_EQ(c.model.mesh.numTextureEntries, 5);
    // Reading from the left: skinA 2, green 3, skinB 2 again, eyeL 1, eyeR 0, greenToo 3 again,
    // red 4. Seven materials therefore take five slots.
    EXPECT_EQ(slotsFromTheLeft(c.model), (std::vector<int>{2, 3, 2, 1, 0, 3, 4}));
    EXPECT_TRUE(contains(c.run.out, "material \"skinA\" (with \"skinB\", drawn alike)")) << c.run.out;
    EXPECT_TRUE(contains(c.run.out, "material \"green\" (with \"greenToo\", drawn alike)")) << c.run.out;
    // Slot 2 is stored as 3ds_tez3.tga, since the file numbers start at 1. A width of 4 is that of
    // skin.png; a material drawn in a plain colour gets an image 2 wide.
    EXPECT_EQ(readTgaHeader(out.file("3ds_tez3.tga")).width, 4);
}

TEST(ConvertFidelity, RefusalsCountTheMaterialsThatDrawDifferently) {
    // Two slots stay with the eyes even though no eyes are named here, and six remain for other
    // looks. The three cases separate names from looks: twelve names with six looks fit, while
    // seven looks do not, whether they have fourteen names or seven.
    const struct {
        int colours, each;
        int status;
        const char* said;
    } cases[] = {
        {6, 2, 0, ""},                                     // twelve names, six looks: they fit
        {7, 2, 1, "has 7 different materials besides the eyes"},  // fourteen names, seven looks
        {7, 1, 1, "has 7 materials besides the eyes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.colours) + " colours, " + std::to_string(c.each) + " names each");
        TempDir source, out;
        std::vector<std::string> names;
        std::ostringstream mtl;
        for (int k = 0; k < c.colours; ++k)
            for (int n = 0; n < c.each; ++n) {
                names.push_back("m" + std::to_string(k) + "_" + std::to_string(n));
                // Only red changes, in steps of 1/8 from 0 to 0.75 for seven colours, so materials
                // with the same k draw alike and those with different k do not.
                mtl << "newmtl " << names.back() << "\nKd " << k / 8.0 << " 0.5 1\n";
            }
        writeText(source.file("scene.obj"), trianglesObj(names));
        writeText(source.file("scene.mtl"), mtl.str());
        const ToolRun run = runTool(kConvert, {source.file("scene.obj"), out.path()});
        EXPECT_EQ(run.status, c.status) << run.err;
        // Only refusals have a message to check; an accepted source is judged by its exit status
        // alone.
        if (c.status == 0) continue;
        EXPECT_TRUE(contains(run.err, c.said)) << run.err;
        // One line per different material.
        int lines = 0;
        // An entry in the list starts on a new line with two spaces and a quote, and that pattern
        // is what is counted. Fourteen names with seven looks must give seven lines, not fourteen.
        for (size_t at = run.err.find("\n  \""); at != std::string::npos; at = run.err.find("\n  \"", at + 1)) ++lines;
        EXPECT_EQ(lines, c.colours) << run.err;
    }
}

// ---- Vertex colours ----

// Materials without a texture of their own are drawn from their vertex
// colours, each in its own slot (never drawn alike with another); a warning
// names each whose colours cannot be drawn.
TEST(ConvertFidelity, VertexColoursAreBakedOrNamedWhereTheyCannotBe) {
    const struct {
        const char* what;
        std::vector<std::string> materials;
        std::string mtl;
        std::vector<std::string> options;
        std::vector<std::string> baked;     // the materials drawn from their colours
        std::vector<std::string> warnings;  // the materials named, and why
    } kCases[] = {
        {"two of one colour", {"a", "b"}, "newmtl a\nKd 1 1 1\nnewmtl b\nKd 1 1 1\n", {}, {"a", "b"}, {}},
        {"one with a texture", {"tex", "plain"}, "newmtl tex\nKd 1 1 1\nmap_Kd skin.png\nnewmtl plain\nKd 1 1 1\n", {},
         {"plain"}, {"\"tex\": its vertex colours are not drawn, as it has a texture of its own"}},
        {"merged into the last slot", {"m0", "m1", "m2", "m3", "m4", "m5", "m6"}, "", {"--merge-materials"},
         {"m0", "m1", "m2", "m3", "m4"},
         {"\"m5\": its vertex colours are not drawn, as it shares the last texture slot with other materials "
          "(--merge-materials)",
          "\"m6\": its vertex colours are not drawn, as it shares the last texture slot with other materials "
          "(--merge-materials)"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir source, out;
        writeGradientPng(source.file("skin.png"), 4, 4);
        writeText(source.file("scene.obj"), trianglesObj(c.materials, true));
        writeText(source.file("scene.mtl"), c.mtl);
        std::vector<std::string> args = {source.file("scene.obj"), out.path(), "--scale", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Converted converted;
        convert(args, converted, out.path());
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        ASSERT_EQ(converted.loadResult, 0);
        EXPECT_EQ(warningCount(converted.run.err), int(c.warnings.size())) << converted.run.err;
        for (const std::string& warning : c.warnings)
            EXPECT_TRUE(contains(converted.run.err, "warning: material " + warning)) << converted.run.err;
        // Each baked material's triangle: its corners at the centres of the
        // texels that hold red, green and blue, in a 2 x 2 image.
        const Model& model = converted.model;
        for (const std::string& baked : c.baked) {
            SCOPED_TRACE(baked);
            int slot = 0;
            while (slot < model.mesh.numTextureEntries && entryName(model, slot) != baked) ++slot;
            ASSERT_LT(slot, model.mesh.numTextureEntries);
            EXPECT_TRUE(contains(converted.run.out, "material \"" + baked +
                                                        "\", its vertex colours, 2x2 texels for each of its 1 faces"))
                << converted.run.out;
            const TgaImage image = readTexture(out.file(textureFileNames[slot]));
            ASSERT_EQ(image.header.width, 2);
            ASSERT_EQ(image.header.height, 2);
            ASSERT_EQ(image.header.depth, 24);
            int faces = 0;
            for (int32_t f = 0; f < model.mesh.geometry.numFaces; ++f) {
                const Face& face = model.mesh.geometry.faces[f];
                if (face.materialIndex != slot) continue;
                ++faces;
                Vec corners[3];
                for (int corner = 0; corner < 3; ++corner) corners[corner] = position(model, face.vertexIndices[corner]);
                for (int corner = 0; corner < 3; ++corner) {
                    // The source's corner: red at its left, green at its right, blue at its top.
                    const Vec& at = corners[corner];
                    const Vec& other = corners[(corner + 1) % 3];
                    const Vec& third = corners[(corner + 2) % 3];
                    const bool top = at[1] > other[1] && at[1] > third[1];
                    const bool left = at[0] < other[0] || at[0] < third[0];
                    const int colour = top ? 2 : left ? 0 : 1;
                    const float* uv = face.cornerTexCoords[corner];
                    const double x = uv[0] * 2 - 0.5, y = uv[1] * 2 - 0.5;
                    ASSERT_NEAR(x, std::round(x), 1e-4);
                    ASSERT_NEAR(y, std::round(y), 1e-4);
                    const uint8_t* rgb = &image.pixels[(size_t(std::lround(y)) * 2 + size_t(std::lround(x))) * 3];
                    for (int channel = 0; channel < 3; ++channel)
                        EXPECT_EQ(rgb[channel], channel == colour ? 255 : 0) << "corner " << corner;
                }
            }
            EXPECT_EQ(faces, 1);
        }
    }
}

// ---- Repeating textures ----

struct RepeatCase {
    const char* name;
    const char* mtlOptions;  // before the file name in map_Kd
    float u0, v0, u1, v1;
    int width, height;  // of the written texture
    int across, up;     // repeats baked in
    // The converter has to move coordinates by whole repeats so that they start in the first one;
    // a fraction would shift the image on the face. For v from -1 to 1 this is -1, and for u from
    // 3 to 4 it is 3.
    float shiftU, shiftV;  // whole repeats the face is moved by
};

// Checks both halves of a bake, which must agree: the image grows by the number of repeats and the
// coordinates shrink by it. If only one were done, the face would show the wrong number of copies.
TEST(ConvertFidelity, RepeatingTexturesAreBakedIntoTheirImage) {
    // In the first case v = 1 becomes (1 - (-1)) / 2 = 1 in an image of 4 * 2 = 8 rows. The second
    // case lies within one repeat, so it needs a shift and no larger image. With clamping there is
    // nothing to bake: the image stays 4 by 4 and u keeps its range of 0 to 2.
    const RepeatCase cases[] = {
        {"0..2 by -1..1", "", 0, -1, 2, 1, 8, 8, 2, 2, 0, -1},
        {"inside one repeat, moved", "", 3, 5, 4, 6, 4, 4, 1, 1, 3, 5},
        {"clamped: the viewer clamps as the source does", "-clamp on ", 0, 0, 2, 1, 4, 4, 1, 1, 0, 0},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir source, out;
        writeGradientPng(source.file("tile.png"), 4, 4);
        writeText(source.file("scene.obj"), texturedQuadObj("tiled", c.u0, c.v0, c.u1, c.v1));
        writeText(source.file("scene.mtl"), std::string("newmtl tiled\nmap_Kd ") + c.mtlOptions + "tile.png\n");
        Converted converted;
        convert({source.file("scene.obj"), out.path()}, converted, out.path());
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        ASSERT_EQ(converted.loadResult, 0);
        EXPECT_EQ(converted.run.err, "");

        const TgaImage texture = readTexture(out.file("3ds_tez3.tga"));
        ASSERT_EQ(texture.header.width, c.width);
        ASSERT_EQ(texture.header.height, c.height);
        // Every copy is the image itself, seams included: rows bottom first.
        const int bytes = texture.header.depth / 8;
        // The remainder by 4 finds the pixel of the original image: column 5 of the 8 must equal
        // column 1. It works from the bottom row because whole repeats are stacked from there.
        // Blue is constant in the gradient and is not compared.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = &texture.pixels[(size_t(y) * size_t(c.width) + size_t(x)) * size_t(bytes)];
                const auto want = gradientAt(4, 4, x % 4, y % 4);
                ASSERT_EQ(p[0], want[0]) << x << "," << y;
                ASSERT_EQ(p[1], want[1]) << x << "," << y;
            }
        // The source's (u, v) lands at ((u - shift) / repeats, ...).
        for (int32_t f = 0; f < converted.model.mesh.geometry.numFaces; ++f)
            for (const auto& uv : converted.model.mesh.geometry.faces[f].cornerTexCoords) {
                // Undoes the conversion to recover the source's coordinate. The values are small
                // whole numbers that floats hold exactly, so they can be compared without a
                // tolerance.
                const float u = uv[0] * float(c.across) + c.shiftU;
                const float v = uv[1] * float(c.up) + c.shiftV;
                EXPECT_TRUE(u == c.u0 || u == c.u1) << u;
                EXPECT_TRUE(v == c.v0 || v == c.v1) << v;
            }
    }
}

// Passing through std::string is harmless to binary data: it keeps zero bytes, and writeText opens
// the file in binary mode and writes by length.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    writeText(path, std::string(bytes.begin(), bytes.end()));
}

// A glTF square with texture coordinates 0..2 across, 0..1 up, whose
// sampler mirrors across (33648) and repeats up (10497).
void writeMirroredGltf(const TempDir& source) {
    // The three arrays go into one buffer back to back, and the offsets in the JSON repeat their
    // sizes: 4 * 3 floats are 48 bytes, 4 * 2 floats are 32, six 16-bit indices are 12, together
    // 92. Changing an array or the order of the put calls means changing byteOffset, byteLength
    // and count as well. The values are copied as they lie in memory, which suits glTF's byte
    // order on a little-endian machine.
    std::vector<uint8_t> bin;
    auto put = [&](const void* data, size_t size) {
        const auto* b = static_cast<const uint8_t*>(data);
        bin.insert(bin.end(), b, b + size);
    };
    const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // glTF counts v down from the image's top: these are v = 0 and 1 upward.
    const float uvs[] = {0, 1, 2, 1, 2, 0, 0, 0};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    put(positions, sizeof positions);
    put(uvs, sizeof uvs);
    put(indices, sizeof indices);
    writeBytes(source.file("square.bin"), bin);
    writeText(source.file("square.gltf"), R"({
  "asset": {"version": "2.0"},
  "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 0}]}],
  "materials": [{"name": "mirrored", "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
  "textures": [{"source": 0, "sampler": 0}],
  "samplers": [{"wrapS": 33648, "wrapT": 10497}],
  "images": [{"uri": "tile.png"}],
  "buffers": [{"uri": "square.bin", "byteLength": 92}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                  {"buffer": 0, "byteOffset": 48, "byteLength": 32},
                  {"buffer": 0, "byteOffset": 80, "byteLength": 12}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3",
                 "min": [0, 0, 0], "max": [1, 1, 0]},
                {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC2"},
                {"bufferView": 2, "componentType": 5123, "count": 6, "type": "SCALAR"}]
})");
}

// Mirroring cannot be left to a plain repeat of the image, so the baked copies must alternate.
// Only the horizontal direction mirrors here, and v spans a single repeat, so the height stays 4.
TEST(ConvertFidelity, MirroredRepeatsAreMirroredInTheImage) {
    TempDir source, out;
    writeGradientPng(source.file("tile.png"), 4, 4);
    writeMirroredGltf(source);
    Converted c;
    convert({source.file("square.gltf"), out.path()}, c, out.path());
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    ASSERT_EQ(c.loadResult, 0);
    EXPECT_TRUE(contains(c.run.out, "repeated 2x1 (mirrored)")) << c.run.out;
    const TgaImage texture = readTexture(out.file("3ds_tez3.tga"));
    ASSERT_EQ(texture.header.width, 8);
    ASSERT_EQ(texture.header.height, 4);
    const int bytes = texture.header.depth / 8;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // The second copy is the first mirrored: the seam at x = 4 is
            // the image's right edge twice.
            const int from = x < 4 ? x : 7 - x;
            // Columns 0 to 7 must hold the source's columns 0, 1, 2, 3, 3, 2, 1, 0. A plain repeat
            // would already differ at x = 4, where it has column 0.
            const uint8_t* p = &texture.pixels[(size_t(y) * 8 + size_t(x)) * size_t(bytes)];
            const auto want = gradientAt(4, 4, from, y);
            ASSERT_EQ(p[0], want[0]) << x << "," << y;
            ASSERT_EQ(p[1], want[1]) << x << "," << y;
        }
    // With both copies inside the image, the source's u of 0 and 2 becomes 0 and 1. The loop
    // checks that no coordinate still runs past the edge.
    for (int32_t f = 0; f < c.model.mesh.geometry.numFaces; ++f)
        for (const auto& uv : c.model.mesh.geometry.faces[f].cornerTexCoords) {
            EXPECT_TRUE(uv[0] == 0.0f || uv[0] == 1.0f) << uv[0];
            EXPECT_TRUE(uv[1] == 0.0f || uv[1] == 1.0f) << uv[1];
        }
}

// Eight repeats of 256 pixels would need 2048 across, but the image stops at 1024, which leaves
// 1024 / 8 = 128 for a repeat. Up there is one repeat that fits, so the height keeps its 256
// pixels: the two directions are reduced independently.
TEST(ConvertFidelity, RepeatsBeyondTheLargestSideReduceTheImageWithAWarning) {
    TempDir source, out;
    writeGradientPng(source.file("tile.png"), 256, 256);
    writeText(source.file("scene.obj"), texturedQuadObj("floor", 0, 0, 8, 1));
    writeText(source.file("scene.mtl"), "newmtl floor\nmap_Kd tile.png\n");
    const ToolRun run = runTool(kConvert, {source.file("scene.obj"), out.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "material \"floor\": its texture repeats 8x1 times")) << run.err;
    EXPECT_TRUE(contains(run.err, "only at 128x256 pixels a repeat")) << run.err;
    const TgaHeader texture = readTgaHeader(out.file("3ds_tez3.tga"));
    EXPECT_EQ(texture.width, 1024);
    EXPECT_EQ(texture.height, 256);
}

// ---- Texture files outside the source's folder ----

// With --no-outside-files the search looks nowhere outside the folder, and
// its warning names no place outside.
TEST(ConvertFidelity, TextureFilesOutsideTheSourcesFolderAreNamedOrRefused) {
    TempDir root;
    const std::string model = root.file("model");
    writeGradientPng(root.file("shared/out.png"), 4, 4);
    writeGradientPng(root.file("model/maps/in.png"), 4, 4);
    const std::string outside = root.file("shared/out.png");
    ASSERT_EQ(symlink("../shared", root.file("model/linked").c_str()), 0);
    const char* refused = "not found in the model's folder (--no-outside-files looks nowhere else)";
    const struct {
        std::string named;
        bool refuse;
        const char* warning;  // "" for none
        int width;            // of the written texture: 4 the image, 2 its colour
    } cases[] = {
        {"maps/in.png", false, "", 4},
        {"../model/maps/in.png", true, "", 4},
        {"../shared/out.png", false, "lies outside the model's folder and is used", 4},
        {outside, false, "lies outside the model's folder and is used", 4},
        {"file://" + outside, false, "lies outside the model's folder and is used", 4},
        {"linked/out.png", false, "lies outside the model's folder and is used", 4},
        {"../shared/out.png", true, refused, 2},
        {"file://" + outside, true, refused, 2},
        {outside, true, refused, 2},
        {"linked/out.png", true, refused, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named + (c.refuse ? " refused" : ""));
        TempDir out;
        writeText(model + "/scene.obj", texturedQuadObj("skin", 0, 0, 1, 1));
        writeText(model + "/scene.mtl", "newmtl skin\nKd 1 0 0\nmap_Kd " + c.named + "\n");
        std::vector<std::string> args = {model + "/scene.obj", out.path()};
        if (c.refuse) args.push_back("--no-outside-textures");
        const ToolRun run = runTool(kConvert, args);
        ASSERT_EQ(run.status, 0) << run.err;
        if (*c.warning) {
            EXPECT_TRUE(contains(run.err, c.warning)) << run.err;
            // The file is named as it really is on disk, and only where it is used.
            if (c.refuse)
                EXPECT_TRUE(contains(run.err, "material \"skin\": texture " + c.named + " " + refused + "; it is drawn"))
                    << run.err;
            else
                EXPECT_TRUE(contains(run.err, "texture " + outside + " lies outside")) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_EQ(readTgaHeader(out.file("3ds_tez3.tga")).width, c.width);
    }
}

// ---- Messages ----

// A PNG header for an image larger than the decoder takes.
std::vector<uint8_t> hugePngHeader() {
    // Nothing but a header is supplied, with no pixel data after it, so the image has to be turned
    // down on its stated size.
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0x75, 0x30,
            0, 0, 0x75, 0x30, 8, 6, 0, 0, 0, 0, 0, 0, 0};
}

TEST(ConvertFidelity, InputsAndTexturesThatCannotBeUsedAreReportedInTheConvertersWords) {
    TempDir scratch;
    writeGradientPng(scratch.file("whole.png"), 64, 64);
    // Half of a valid PNG keeps a correct start, so the file is recognised as an image and fails
    // only when its data runs out.
    std::vector<uint8_t> cut = readWholeFile(scratch.file("whole.png"));
    cut.resize(cut.size() / 2);

    const struct {
        const char* name;
        std::string obj, mtl;
        // Adds the texture file a case needs once the scene is in place and before the converter
        // runs. It is left null where no extra file is needed, which the loop tests before calling
        // it.
        std::function<void(const TempDir&)> extra;
        int status;
        const char* said;  // on standard error; "" for nothing
    } cases[] = {
        {"points only", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\n", "", nullptr, 1,
         "has no triangles (points and lines are not drawn)"},
        {"lines only", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n", "", nullptr, 1,
         "has no triangles (points and lines are not drawn)"},
        // As if the file named no texture: not a missing file.
        {"the importer's placeholder name", texturedQuadObj("skin", 0, 0, 1, 1),
         "newmtl skin\nmap_Kd $texture_dummy.bmp\n", nullptr, 0, ""},
        {"an image too large to decode", texturedQuadObj("skin", 0, 0, 1, 1), "newmtl skin\nmap_Kd huge.png\n",
         [](const TempDir& d) { writeBytes(d.file("huge.png"), hugePngHeader()); }, 0,
         "huge.png cannot be decoded: too large for the image decoder"},
        {"a cut image", texturedQuadObj("skin", 0, 0, 1, 1), "newmtl skin\nmap_Kd cut.png\n",
         [&](const TempDir& d) { writeBytes(d.file("cut.png"), cut); }, 0,
         "cut.png cannot be decoded: the file ends early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir source, out;
        writeText(source.file("scene.obj"), c.obj);
        if (!c.mtl.empty()) writeText(source.file("scene.mtl"), c.mtl);
        if (c.extra) c.extra(source);
        const ToolRun run = runTool(kConvert, {source.file("scene.obj"), out.path()});
        // An unusable source ends with status 1, but an unusable texture does not stop the
        // conversion: the status stays 0, the reason goes to standard error, and the material is
        // drawn in its colour.
        EXPECT_EQ(run.status, c.status) << run.err;
        if (*c.said) {
            EXPECT_TRUE(contains(run.err, c.said)) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_FALSE(contains(run.err, "orphaned")) << run.err;
        // Whatever the reason, a material without a usable texture is drawn in its colour.
        if (c.status == 0) {
            EXPECT_TRUE(contains(run.out, "solid colour")) << run.out;
        }
    }
}

TEST(ConvertFidelity, WriteErrorsGiveTheSystemsReason) {
    TempDir source;
    writeText(source.file("scene.obj"), texturedQuadObj("skin", 0, 0, 1, 1));
    writeText(source.file("scene.mtl"), "newmtl skin\nKd 1 0 0\n");
    // The obstacle is built in a fresh folder for each case, and prepare returns the path to hand
    // to the converter. The lambdas create real files and folders in the way, so the failures come
    // from the file system and do not depend on the user's permissions.
    const struct {
        const char* name;
        std::function<std::string(const TempDir&)> prepare;  // returns OUTDIR
        const char* said;
    } cases[] = {
        {"a file where the folder goes",
         [&](const TempDir& d) {
             // A plain file stands where a parent folder is needed, so the output folder below it
             // cannot be made.
             writeText(d.file("taken"), "x");
             return d.file("taken/out");
         },
         "taken/out: cannot make the folder: Not a directory"},
        {"a folder where a texture goes",
         [](const TempDir& d) {
             // The scene has one material besides the eyes, which goes to slot 2 and so to
             // 3ds_tez3.tga. A folder of that name blocks exactly the file the converter must
             // write.
             std::filesystem::create_directories(d.file("out/3ds_tez3.tga"));
             return d.file("out");
         },
         "3ds_tez3.tga: cannot write: it is a folder, not a file"},
        {"a folder where the model goes",
         [](const TempDir& d) {
             std::filesystem::create_directories(d.file("out/head7.arg"));
             return d.file("out");
         },
         "head7.arg: cannot write: it is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir place;
        const ToolRun run = runTool(kConvert, {source.file("scene.obj"), c.prepare(place)});
        // Write failures have a status of their own, 4, apart from the 1 of an unusable source and
        // the 2 of a wrong --eyes value in the tests around this one.
        EXPECT_EQ(run.status, 4);
        EXPECT_TRUE(contains(run.err, c.said)) << run.err;
        EXPECT_FALSE(run.err.back() == ' ') << run.err;
    }
}

// Fills the slots with one model, then converts a smaller one into the same folder. Textures of
// the old model that the new one does not replace must go, while things the converter does not own
// must stay.
TEST(ConvertFidelity, AReusedFolderLosesTheTexturesOfSlotsTheNewModelDoesNotUse) {
    TempDir source, out;
    std::vector<std::string> names;
    std::ostringstream mtl;
    for (int m = 0; m < 8; ++m) {
        names.push_back("c" + std::to_string(m));
        mtl << "newmtl c" << m << "\nKd " << m / 8.0 << " 0 1\n";
    }
    writeText(source.file("many.obj"), trianglesObj(names));
    writeText(source.file("scene.mtl"), mtl.str());
    // Eight different colours are more than the six places beside the eyes, so --merge-materials
    // is needed for this run to succeed. It fills all eight slots, and the last one is stored
    // under the digit 0, not 8.
    ASSERT_EQ(runTool(kConvert, {source.file("many.obj"), out.path(), "--merge-materials"}).status, 0);
    for (const char* file : {"3ds_tez1.tga", "3ds_tez5.tga", "3ds_tez7.tga", "3ds_tez0.tga"})
        ASSERT_TRUE(std::filesystem::exists(out.file(file))) << file;
    // Not the viewer's, or not a file: kept.
    writeText(out.file("notes.txt"), "mine");
    writeText(out.file("3ds_tez9.tga"), "mine");
    // Puts a folder under a name that belongs to a texture slot. The removal applies to files, so
    // the folder must still be there afterwards even though its slot is no longer used.
    std::filesystem::remove(out.file("3ds_tez6.tga"));
    std::filesystem::create_directories(out.file("3ds_tez6.tga"));

    // Both models read the same scene.mtl, but this one uses just c0. It needs the two eye slots
    // and slot 2, hence the three texture entries and the files 1 to 3 below.
    writeText(source.file("one.obj"), trianglesObj({"c0"}));
    Converted c;
    convert({source.file("one.obj"), out.path()}, c, out.path());
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    ASSERT_EQ(c.loadResult, 0);
    EXPECT_EQ(c.model.mesh.numTextureEntries, 3);
    for (const char* file : {"3ds_tez1.tga", "3ds_tez2.tga", "3ds_tez3.tga", "notes.txt", "3ds_tez9.tga", "3ds_tez6.tga"})
        EXPECT_TRUE(std::filesystem::exists(out.file(file))) << file;
    // These belonged to slots 3, 4, 6 and 7 of the first model. Number 6 is missing from the list
    // because it is the folder made above. Deleting files in the user's folder must also be
    // reported, one line with the path for each.
    for (const char* file : {"3ds_tez4.tga", "3ds_tez5.tga", "3ds_tez7.tga", "3ds_tez0.tga"}) {
        EXPECT_FALSE(std::filesystem::exists(out.file(file))) << file;
        EXPECT_TRUE(contains(c.run.out, std::string("removed ") + out.file(file))) << c.run.out;
    }
    // The things that were kept must not spoil the folder: the checking tool still accepts it.
    EXPECT_EQ(runTool(kArgInfo, {out.path()}).status, 0);
}

TEST(ConvertFidelity, EyeNamesMayHoldACommaQuotedOrEscaped) {
    TempDir source;
    // The subject's left eye is on the viewer's right (+x), as the names say.
    writeText(source.file("scene.obj"), trianglesObj({"skin", "irisRight", "iris,left"}));
    writeText(source.file("scene.mtl"),
              "newmtl skin\nKd 1 0.8 0.7\nnewmtl iris,left\nKd 0 0 1\nnewmtl irisRight\nKd 0 0.5 1\n");
    // A comma inside quotes, or after a backslash, belongs to the name. The refused values show
    // the limits: a quote that is not closed, an unquoted comma that makes three names, and text
    // after a closing quote. Each ends with status 2 instead of a guess at the names.
    const struct {
        const char* eyes;
        int status;
    } cases[] = {
        {"\"iris,left\",irisRight", 0}, {"'iris,left',irisRight", 0}, {"iris\\,left,irisRight", 0},
        {"irisRight,\"iris,left\"", 0}, {"\"iris,left", 2},             {"iris,left,irisRight", 2},
        {"\"iris\"x,irisRight", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eyes);
        TempDir out;
        Converted converted;
        convert({source.file("scene.obj"), out.path(), "--eyes", c.eyes}, converted, out.path());
        EXPECT_EQ(converted.run.status, c.status) << converted.run.err;
        if (c.status != 0) {
            EXPECT_TRUE(contains(converted.run.err, "--eyes needs two names")) << converted.run.err;
            continue;
        }
        // Reached only for accepted values. From the left the triangles are skin, irisRight and
        // "iris,left", so the expected slots are 2, 1 and 0. The fourth case names the eyes in the
        // other order and must give the same result.
        ASSERT_EQ(converted.loadResult, 0);
        // Slot 0 is the eye on the viewer's right whichever name came first.
        EXPECT_EQ(slotsFromTheLeft(converted.model), (std::vector<int>{2, 1, 0}));
    }
    // Ties the help text to the behaviour above, so the quoted form cannot drop out of the help
    // unnoticed.
    EXPECT_TRUE(contains(runTool(kConvert, {"--help"}).out, "(\"iris, left\",B)"));
}

}  // namespace
