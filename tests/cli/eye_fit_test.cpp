// arg-convert fitting a head to the viewer's eye rig: heads that the tests
// write as OBJ and glTF, in several units, axes, offsets and eye namings,
// converted and read back with the viewer's reader; the eyes in their
// sockets in the viewer's own frames at the arrow limits; and a real figure
// from Debian's assimp-testmodels, whole and with its head cut off, in each
// axis convention.
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <array>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "model/face_walk.h"
#include "model/head_folder.h"
#include "model/rotation.h"
#include "model/view_pose.h"
#include "tests/cli/cli_support.h"
#include "tests/support/gl_math.h"
#include "tests/support/table_rows.h"
#include "textures/tga_image.h"
#include "model/vec3.h"

namespace {

const std::string kConvert = ARG_CONVERT_BINARY;

// ---- Source models ----

// Triangles over positions in one material, as one mesh of one node.
struct Part {
    std::string material, mesh, node;
    std::string texture;  // an image in the source's folder, mapped flat across the part's x and y
    std::vector<Vec3> positions;
    std::vector<Vec3> colours;  // the source's vertex colours, one per position; empty for none
    std::vector<std::array<int, 3>> triangles;
};

// A sphere about `centre`, or only its cap within capDegrees of the front
// pole (+z), wound outwards.
Part sphere(Vec3 centre, double radius, const std::string& material, double capDegrees = 180) {
    constexpr int kRings = 16, kSegments = 24;
    Part part;
    part.material = material;
    const bool whole = capDegrees >= 180;
    const int rings = whole ? kRings - 1 : kRings;
    part.positions.push_back(centre + Vec3{0, 0, radius});
    for (int i = 1; i <= rings; ++i) {
        const double theta = radians(capDegrees * i / kRings);
        for (int j = 0; j < kSegments; ++j) {
            const double phi = 2 * kPi * j / kSegments;
            part.positions.push_back(centre + Vec3{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                                   std::cos(theta)} *
                                                  radius);
        }
    }
    auto at = [](int ring, int j) { return 1 + (ring - 1) * kSegments + j % kSegments; };
    for (int j = 0; j < kSegments; ++j) part.triangles.push_back({0, at(1, j), at(1, j + 1)});
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < kSegments; ++j) {
            part.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            part.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    if (whole) {
        part.positions.push_back(centre - Vec3{0, 0, radius});
        const int back = int(part.positions.size()) - 1;
        for (int j = 0; j < kSegments; ++j) part.triangles.push_back({at(rings, j), back, at(rings, j + 1)});
    }
    return part;
}

// The head as the tests build it, upright and facing +z, in head radii: the
// eyes sit a little above the head's centre, the nose below them in front.
constexpr double kEyeX = 0.33, kEyeY = 0.1, kEyeZ = 0.88, kEyeRadius = 0.18;
const Vec3 kNose = {0, -0.3, 0.95};

struct Naming {
    std::string left, right;  // the subject's left eye is on the viewer's right (+x)
    enum Level { materials, meshes, nodes, sharedMaterial } level = materials;
};

std::vector<Part> headParts(const Naming& naming, double capDegrees) {
    std::vector<Part> parts = {sphere({0, 0, 0}, 1, "skin"), sphere(kNose, 0.15, "nose")};
    // Brows above the eyes, which must not be taken for eyes.
    for (double side : {1.0, -1.0}) {
        Part brow = sphere({side * kEyeX, kEyeY + 0.3, kEyeZ - 0.1}, 0.06, side > 0 ? "Eyebrow.L" : "Eyebrow.R");
        parts.push_back(brow);
    }
    for (double side : {1.0, -1.0}) {
        const std::string& name = side > 0 ? naming.left : naming.right;
        Part eye = sphere({side * kEyeX, kEyeY, kEyeZ}, kEyeRadius, "eye", capDegrees);
        switch (naming.level) {
        case Naming::materials: eye.material = name; break;
        case Naming::meshes: eye.mesh = name; eye.material = side > 0 ? "glassA" : "glassB"; break;
        case Naming::nodes: eye.node = name; eye.material = side > 0 ? "glassA" : "glassB"; break;
        case Naming::sharedMaterial: eye.material = name; break;
        }
        parts.push_back(eye);
    }
    return parts;
}

// Where the source puts the head: its own directions for the head's right
// (+x), up (+y) and front (+z), its unit and an offset.
struct Placement {
    Vec3 right = {1, 0, 0}, up = {0, 1, 0}, front = {0, 0, 1};
    double unit = 1;
    Vec3 offset = {0, 0, 0};
    Vec3 operator()(Vec3 p) const { return offset + (right * p.x + up * p.y + front * p.z) * unit; }
};
const Placement kYUp;
// Blender and other Z-up sources: up +z, facing -y.
const Placement kZUp{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
// Lying on its side in Z-up, facing +x, as model formats of games do.
const Placement kSideways{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
// Upside down, facing +z.
const Placement kUpsideDown{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};

Placement scaled(Placement placement, double unit, Vec3 offset) {
    placement.unit = unit;
    placement.offset = offset;
    return placement;
}

std::string colourOf(const std::string& material) {
    if (material == "skin" || material == "DefaultSkin") return "1 0.8 0.7";
    if (material == "nose") return "1 0.5 0.4";
    if (material.rfind("Eyebrow", 0) == 0) return "0.3 0.2 0.1";
    if (material.rfind("Iris", 0) == 0) return "0.6 0 0.8";  // purple, to find it in pictures
    if (material.rfind("Cornea", 0) == 0) return "0.9 0.9 1\nd 0.2";  // transparent
    if (material.rfind("EyeOcclusion", 0) == 0) return "0.9 0.9 1\nd 0.1";
    if (material.rfind("EyeShine", 0) == 0 || material == "Shell") return "1 1 1";
    if (material.rfind("TigerEye", 0) == 0) return "0.7 0.5 0.1";
    if (material == "Eyeglasses" || material == "Cap") return "0.2 0.2 0.8";
    return "0 1 0";  // the eyes green, to find them in pictures
}

void writeObj(const std::vector<Part>& parts, const Placement& placement, const std::string& path) {
    std::string obj = "mtllib head.mtl\n", mtl;
    std::set<std::string> materials;
    int base = 1, uvBase = 1;
    char line[128];
    for (const Part& part : parts) {
        if (materials.insert(part.material).second)
            mtl += "newmtl " + part.material + "\nKd " +
                   (part.texture.empty() ? colourOf(part.material) : "1 1 1\nmap_Kd " + part.texture) + "\n";
        obj += "usemtl " + part.material + "\n";
        double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
        for (size_t i = 0; i < part.positions.size(); ++i) {
            const Vec3 p = part.positions[i], q = placement(p);
            std::snprintf(line, sizeof line, "v %.9g %.9g %.9g", q.x, q.y, q.z);
            obj += line;
            if (!part.colours.empty()) {
                const Vec3 c = part.colours[i];
                std::snprintf(line, sizeof line, " %.6g %.6g %.6g", c.x, c.y, c.z);
                obj += line;
            }
            obj += "\n";
            low[0] = std::min(low[0], p.x), low[1] = std::min(low[1], p.y);
            high[0] = std::max(high[0], p.x), high[1] = std::max(high[1], p.y);
        }
        const bool mapped = !part.texture.empty();
        if (mapped)
            for (const Vec3& p : part.positions) {
                std::snprintf(line, sizeof line, "vt %.6f %.6f\n", (p.x - low[0]) / (high[0] - low[0]),
                              (p.y - low[1]) / (high[1] - low[1]));
                obj += line;
            }
        for (const auto& t : part.triangles) {
            if (mapped)
                std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\n", base + t[0], uvBase + t[0], base + t[1],
                              uvBase + t[1], base + t[2], uvBase + t[2]);
            else
                std::snprintf(line, sizeof line, "f %d %d %d\n", base + t[0], base + t[1], base + t[2]);
            obj += line;
        }
        base += int(part.positions.size());
        if (mapped) uvBase += int(part.positions.size());
    }
    writeText(path, obj);
    writeText(std::filesystem::path(path).parent_path().string() + "/head.mtl", mtl);
}

std::string base64(const std::vector<uint8_t>& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t n = uint32_t(bytes[i]) << 16 | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0u) |
                           (left > 2 ? uint32_t(bytes[i + 2]) : 0u);
        out += kDigits[n >> 18 & 63];
        out += kDigits[n >> 12 & 63];
        out += left > 1 ? kDigits[n >> 6 & 63] : '=';
        out += left > 2 ? kDigits[n & 63] : '=';
    }
    return out;
}

template <typename T>
void append(std::vector<uint8_t>& bytes, T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// A glTF file with the buffer inside: one node and one mesh per part.
void writeGltf(const std::vector<Part>& parts, const Placement& placement, const std::string& path) {
    using nlohmann::json;
    json doc = {{"asset", {{"version", "2.0"}}}, {"scene", 0}};
    std::vector<uint8_t> buffer;
    std::map<std::string, int> materials;
    json sceneNodes = json::array();
    for (const Part& part : parts) {
        if (!materials.count(part.material)) {
            const int index = int(materials.size());
            materials[part.material] = index;
            std::istringstream colour(colourOf(part.material));
            double r, g, b;
            colour >> r >> g >> b;
            doc["materials"].push_back({{"name", part.material},
                                        {"pbrMetallicRoughness", {{"baseColorFactor", {r, g, b, 1.0}}}}});
        }
        const int accessor = int(doc["accessors"].size());
        std::array<double, 3> low = {1e300, 1e300, 1e300}, high = {-1e300, -1e300, -1e300};
        const size_t positionsAt = buffer.size();
        for (const Vec3& p : part.positions) {
            const Vec3 q = placement(p);
            const double c[3] = {q.x, q.y, q.z};
            for (int k = 0; k < 3; ++k) {
                append(buffer, float(c[k]));
                low[size_t(k)] = std::min(low[size_t(k)], double(float(c[k])));
                high[size_t(k)] = std::max(high[size_t(k)], double(float(c[k])));
            }
        }
        const size_t indicesAt = buffer.size();
        for (const auto& t : part.triangles)
            for (int i : t) append(buffer, uint32_t(i));
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", positionsAt}, {"byteLength", indicesAt - positionsAt}});
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", indicesAt}, {"byteLength", buffer.size() - indicesAt}});
        doc["accessors"].push_back({{"bufferView", accessor}, {"componentType", 5126}, {"count", part.positions.size()},
                                    {"type", "VEC3"}, {"min", low}, {"max", high}});
        doc["accessors"].push_back({{"bufferView", accessor + 1}, {"componentType", 5125},
                                    {"count", part.triangles.size() * 3}, {"type", "SCALAR"}});
        json attributes = {{"POSITION", accessor}};
        if (!part.colours.empty()) {
            const size_t coloursAt = buffer.size();
            for (const Vec3& c : part.colours)
                for (double channel : {c.x, c.y, c.z}) append(buffer, float(channel));
            doc["bufferViews"].push_back(
                {{"buffer", 0}, {"byteOffset", coloursAt}, {"byteLength", buffer.size() - coloursAt}});
            doc["accessors"].push_back({{"bufferView", accessor + 2}, {"componentType", 5126},
                                        {"count", part.colours.size()}, {"type", "VEC3"}});
            attributes["COLOR_0"] = accessor + 2;
        }
        const int mesh = int(doc["meshes"].size());
        doc["meshes"].push_back({{"name", part.mesh.empty() ? "part" + std::to_string(mesh) : part.mesh},
                                 {"primitives", {{{"attributes", attributes},
                                                  {"indices", accessor + 1},
                                                  {"material", materials[part.material]}}}}});
        doc["nodes"].push_back({{"name", part.node.empty() ? "node" + std::to_string(mesh) : part.node}, {"mesh", mesh}});
        sceneNodes.push_back(mesh);
    }
    doc["scenes"] = {{{"nodes", sceneNodes}}};
    doc["buffers"] = {{{"byteLength", buffer.size()}, {"uri", "data:application/octet-stream;base64," + base64(buffer)}}};
    writeText(path, doc.dump());
}

// An ASCII PLY file of the parts as one mesh, with their vertex colours as
// bytes (white for a part without).
void writePly(const std::vector<Part>& parts, const Placement& placement, const std::string& path) {
    size_t vertices = 0, faces = 0;
    for (const Part& part : parts) vertices += part.positions.size(), faces += part.triangles.size();
    std::string vertexLines, faceLines;
    char line[160];
    int base = 0;
    for (const Part& part : parts) {
        for (size_t i = 0; i < part.positions.size(); ++i) {
            const Vec3 q = placement(part.positions[i]);
            const Vec3 c = part.colours.empty() ? Vec3{1, 1, 1} : part.colours[i];
            std::snprintf(line, sizeof line, "%.9g %.9g %.9g %d %d %d\n", q.x, q.y, q.z, int(std::lround(255 * c.x)),
                          int(std::lround(255 * c.y)), int(std::lround(255 * c.z)));
            vertexLines += line;
        }
        for (const auto& t : part.triangles) {
            std::snprintf(line, sizeof line, "3 %d %d %d\n", base + t[0], base + t[1], base + t[2]);
            faceLines += line;
        }
        base += int(part.positions.size());
    }
    writeText(path, "ply\nformat ascii 1.0\nelement vertex " + std::to_string(vertices) +
                        "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
                        "property uchar green\nproperty uchar blue\nelement face " + std::to_string(faces) +
                        "\nproperty list uchar int vertex_indices\nend_header\n" + vertexLines + faceLines);
}

// ---- The converted folder ----

void convertTo(const std::string& source, const TempDir& out, Converted& converted,
               std::vector<std::string> options = {}) {
    std::vector<std::string> args = {source, out.path()};
    args.insert(args.end(), options.begin(), options.end());
    convert(args, converted, out.path());
}

int slotNamed(const Model& model, const std::string& name) {
    for (int32_t s = 0; s < model.mesh.numTextureEntries; ++s)
        if (entryName(model, s) == name) return s;
    return -1;
}

// The distinct positions of the faces drawn with this slot.
std::vector<Vec3> pointsOf(const Model& model, int slot) {
    const MeshGeometry& g = model.mesh.geometry;
    std::set<int> seen;
    std::vector<Vec3> out;
    for (int32_t f = 0; f < g.numFaces; ++f) {
        if (g.faces[f].materialIndex != slot) continue;
        for (uint16_t i : g.faces[f].vertexIndices)
            if (seen.insert(i).second) out.push_back({g.vertices[i].x, g.vertices[i].y, g.vertices[i].z});
    }
    return out;
}

Vec3 meanOf(const std::vector<Vec3>& points) {
    Vec3 sum;
    for (const Vec3& p : points) sum = sum + p;
    return points.empty() ? sum : sum * (1.0 / double(points.size()));
}

Vec3 pivot(int eye) { return {kEyePivots[eye].x, kEyePivots[eye].y, kEyePivots[eye].z}; }

// The least and greatest distance of the points from `centre`.
std::pair<double, double> distancesFrom(const std::vector<Vec3>& points, Vec3 centre) {
    double low = 1e300, high = 0;
    for (const Vec3& p : points) {
        low = std::min(low, length(p - centre));
        high = std::max(high, length(p - centre));
    }
    return {low, high};
}

// The model's direction `v` with the head's lean back taken out: upright.
Vec3 unleaned(Vec3 v) {
    const auto r = glmath::transformed(glmath::rotation(kHeadTilt, {1, 0, 0}), {v.x, v.y, v.z}, 0);
    return {r[0], r[1], r[2]};
}

double degreesBetween(Vec3 a, Vec3 b) { return degrees(std::acos(std::clamp(dot(normalize(a), normalize(b)), -1.0, 1.0))); }

// ---- The eyes in the viewer's frames ----

// At each arrow limit, in headview-shot's picture, each eye's green pixels
// are still about where its pivot is drawn, and still show: the eyeball
// turns in its socket instead of swinging onto the cheek or into the skull.
void expectEyesInTheirSockets(const std::string& folder, double eyeRadius) {
    constexpr int kWidth = 640, kHeight = 512;
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::pair<double, double> kPoses[] = {{0, 0},   {kYawLimit, 0}, {-kYawLimit, 0}, {0, kPitchUpLimit},
                                                {0, kPitchDownLimit}, {kYawLimit, kPitchUpLimit},
                                                {-kYawLimit, kPitchDownLimit}};
    size_t atRest[2] = {0, 0};
    for (const auto& [yaw, pitch] : kPoses) {
        SCOPED_TRACE("yaw " + std::to_string(yaw) + ", pitch " + std::to_string(pitch));
        const Picture picture =
            shoot(folder, size, {"--yaw", std::to_string(yaw), "--pitch", std::to_string(pitch)});
        ASSERT_EQ(picture.width, kWidth);
        const glmath::Mat4 head = glmath::headMatrix(yaw, pitch);
        glmath::Vec2 drawn[2];
        double radiusPixels = 0;
        for (int k = 0; k < 2; ++k) {
            const Vec3 p = pivot(k);
            drawn[k] = glmath::windowPosition(head, {p.x, p.y, p.z}, kWidth, kHeight);
            drawn[k].y = kHeight - drawn[k].y;  // rows from the top
            const glmath::Vec2 edge = glmath::windowPosition(head, {p.x + eyeRadius, p.y, p.z}, kWidth, kHeight);
            radiusPixels = std::max(radiusPixels, std::abs(edge.x - glmath::windowPosition(head, {p.x, p.y, p.z},
                                                                                           kWidth, kHeight).x));
        }
        double sumX[2] = {0, 0}, sumY[2] = {0, 0};
        size_t count[2] = {0, 0};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* c = picture.at(x, y);
                if (!(c[1] > 50 && c[1] > c[0] + 30 && c[1] > c[2] + 30)) continue;
                const int k = glmath::distance({double(x), double(y)}, drawn[0]) <
                                      glmath::distance({double(x), double(y)}, drawn[1])
                                  ? 0
                                  : 1;
                sumX[k] += x;
                sumY[k] += y;
                ++count[k];
            }
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE("eye " + std::to_string(k));
            ASSERT_GT(count[k], 20u) << "the eye does not show";
            if (yaw == 0 && pitch == 0) atRest[k] = count[k];
            EXPECT_GT(double(count[k]), 0.3 * double(atRest[k])) << "the eye sinks into the head";
            const glmath::Vec2 seen = {sumX[k] / double(count[k]), sumY[k] / double(count[k])};
            EXPECT_LT(glmath::distance(seen, drawn[k]), radiusPixels)
                << "eye pixels about (" << seen.x << ", " << seen.y << "), its pivot drawn at (" << drawn[k].x
                << ", " << drawn[k].y << ")";
        }
    }
}

// ---- Synthetic heads ----

struct HeadCase {
    const char* what;
    bool gltf;
    Placement placement;
    Naming naming;
    double capDegrees;
    std::vector<std::string> options;
    const char* foundAs;  // in the summary's eyes line
    bool warnsOfOrder;
};

const double kMetre = 0.1, kCentimetre = 10;  // head radii in those units

TEST(EyeFit, SyntheticHeadsLandTheirEyesOnThePivotsUprightAndFacingTheCamera) {
    const HeadCase kCases[] = {
        {"metres, Y-up, eye materials .L/.R", false, scaled(kYUp, kMetre, {0.3, 1.5, -0.2}),
         {"Eye.L", "Eye.R"}, 180, {}, "material \"Eye.L\" and material \"Eye.R\"", false},
        {"centimetres, Z-up facing -y, front caps _l/_r", false, scaled(kZUp, kCentimetre, {40, -25, 160}),
         {"eyeball_l", "eyeball_r"}, 60, {}, "material \"eyeball_l\" and material \"eyeball_r\"", false},
        {"sideways, one shared eye material", false, scaled(kSideways, 1, {0, 0, 0}), {"Eye_brown", "Eye_brown",
         Naming::sharedMaterial}, 180, {}, "material \"Eye_brown\", split in two by its connected pieces", false},
        {"glTF, metres, node names Left/Right", true, scaled(kYUp, kMetre, {0, 1.6, 0}),
         {"LeftEye", "RightEye", Naming::nodes}, 180, {}, "node \"LeftEye\" and node \"RightEye\"", false},
        {"glTF, centimetres, Z-up, front caps, mesh names", true, scaled(kZUp, kCentimetre, {-5, 3, 150}),
         {"IrisLeft", "IrisRight", Naming::meshes}, 70, {}, "mesh \"IrisLeft\" and mesh \"IrisRight\"", false},
        {"upside down, --up -y", false, scaled(kUpsideDown, kMetre, {0, 0, 0}), {"Eye.L", "Eye.R"}, 180,
         {"--up", "-y"}, "material \"Eye.L\" and material \"Eye.R\"", false},
        {"sideways, --front +x", true, scaled(kSideways, kCentimetre, {1, 2, 3}), {"Eye.L", "Eye.R"}, 180,
         {"--front", "+x"}, "material \"Eye.L\" and material \"Eye.R\"", false},
        {"--eyes names them the other way", false, scaled(kYUp, kMetre, {0, 0, 0}), {"Eye.L", "Eye.R"}, 180,
         {"--eyes", "Eye.R,Eye.L"}, "material \"Eye.R\" and material \"Eye.L\"", true},
        // Mirrored: the names mark the sides the wrong way round; the nose decides.
        {"upside down, sides named the other way", true, scaled(kUpsideDown, kMetre, {0, 0, 0}), {"Eye.R", "Eye.L"},
         180, {}, "material \"Eye.L\" and material \"Eye.R\"", false},
        {"upside down, named .L/.R, no options", false, scaled(kUpsideDown, kMetre, {0, 0, 0}), {"Eye.L", "Eye.R"},
         180, {}, "material \"Eye.L\" and material \"Eye.R\"", false},
    };
    const double fitScale = length(pivot(1) - pivot(0)) / (2 * kEyeX);
    for (const HeadCase& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir source, out;
        const std::string path = source.file(c.gltf ? "head.gltf" : "head.obj");
        const std::vector<Part> parts = headParts(c.naming, c.capDegrees);
        c.gltf ? writeGltf(parts, c.placement, path) : writeObj(parts, c.placement, path);
        Converted converted;
        convertTo(path, out, converted, c.options);
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        ASSERT_EQ(converted.loadResult, 0);
        EXPECT_TRUE(contains(converted.run.out, std::string("eyes: ") + c.foundAs)) << converted.run.out;
        EXPECT_TRUE(contains(converted.run.out, "from its pivot")) << converted.run.out;
        EXPECT_EQ(contains(converted.run.err, "--eyes names"), c.warnsOfOrder) << converted.run.err;
        const Model& model = converted.model;

        // Every corner of each eye lies one eye radius from its pivot: the
        // sphere's centre is on the pivot, for whole eyes and caps alike.
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE("eye " + std::to_string(k));
            const std::vector<Vec3> eye = pointsOf(model, k);
            ASSERT_GT(eye.size(), 20u);
            const auto [nearest, farthest] = distancesFrom(eye, pivot(k));
            EXPECT_NEAR(nearest, kEyeRadius * fitScale, 1e-3 * kEyeRadius * fitScale);
            EXPECT_NEAR(farthest, kEyeRadius * fitScale, 1e-3 * kEyeRadius * fitScale);
        }
        // Slot 0 (the viewer's right) holds the subject's left eye, whatever
        // order the names came in.
        if (c.naming.level == Naming::materials) {
            EXPECT_EQ(entryName(model, 0), c.naming.left);
            EXPECT_EQ(entryName(model, 1), c.naming.right);
        }
        // Upright and facing: the nose lies in front of the head and below
        // the eyes, and leans back with the head by the camera's tilt.
        const int skin = slotNamed(model, "skin"), nose = slotNamed(model, "nose");
        ASSERT_GE(skin, 2);
        ASSERT_GE(nose, 2);
        const Vec3 head = meanOf(pointsOf(model, skin)), noseAt = meanOf(pointsOf(model, nose));
        const Vec3 eyes = (pivot(0) + pivot(1)) * 0.5;
        const Vec3 noseUpright = unleaned(noseAt - head);
        EXPECT_GT(noseUpright.z, 0.9 * length(noseAt - head)) << "the nose is not in front";
        EXPECT_LT(unleaned(noseAt - eyes).y, 0) << "the nose is not below the eyes";
        const glmath::Mat4 lean = glmath::rotation(-kHeadTilt, {1, 0, 0});
        const auto expected = glmath::transformed(lean, {kNose.x, kNose.y, kNose.z}, 0);
        EXPECT_LT(degreesBetween(noseAt - head, {expected[0], expected[1], expected[2]}), 2.0);
        EXPECT_NEAR(length(noseAt - head), length(kNose) * fitScale, 1e-3 * fitScale);
    }
}

// Thirty thin lash faces in an eye's material, apart from each other, along
// the top of the eye and out of its sphere.
Part lashes(double side, const std::string& material) {
    Part part;
    part.material = material;
    for (int i = 0; i < 30; ++i) {
        const Vec3 root = {side * kEyeX + (i / 29.0 - 0.5) * 0.3, kEyeY + 0.22, kEyeZ + 0.1};
        const int first = int(part.positions.size());
        part.positions.insert(part.positions.end(), {root, root + Vec3{0.01, 0, 0}, root + Vec3{0, 0.08, 0.04}});
        part.triangles.push_back({first, first + 1, first + 2});
    }
    return part;
}

TEST(EyeFit, LashesInTheEyeMaterialStayWithTheSkin) {
    const struct {
        const char* what;
        Naming naming;
        std::vector<std::string> options;
    } kCases[] = {
        {"an eye material each", {"Eye.L", "Eye.R"}, {}},
        {"one shared eye material", {"Eyes", "Eyes", Naming::sharedMaterial}, {}},
        {"named by --eyes", {"Eye.L", "Eye.R"}, {"--eyes", "Eye.L,Eye.R"}},
    };
    const double fitScale = length(pivot(1) - pivot(0)) / (2 * kEyeX);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir source, out;
        std::vector<Part> parts = headParts(c.naming, 180);
        parts.push_back(lashes(1, c.naming.left));
        parts.push_back(lashes(-1, c.naming.right));
        writeObj(parts, scaled(kYUp, kMetre, {0, 1.5, 0}), source.file("head.obj"));
        Converted converted;
        convertTo(source.file("head.obj"), out, converted, c.options);
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        EXPECT_TRUE(contains(converted.run.err, "30 faces of")) << converted.run.err;
        EXPECT_TRUE(contains(converted.run.err, "kept as skin")) << converted.run.err;
        for (int k = 0; k < 2; ++k) {
            const auto [nearest, farthest] = distancesFrom(pointsOf(converted.model, k), pivot(k));
            EXPECT_NEAR(nearest, kEyeRadius * fitScale, 1e-3 * kEyeRadius * fitScale);
            EXPECT_NEAR(farthest, kEyeRadius * fitScale, 1e-3 * kEyeRadius * fitScale);
        }
        const Vec3 noseAt = meanOf(pointsOf(converted.model, slotNamed(converted.model, "nose")));
        const Vec3 upright = unleaned(noseAt - (pivot(0) + pivot(1)) * 0.5);
        EXPECT_LT(upright.y, 0) << "the nose is not below the eyes";
        EXPECT_GT(upright.z, 0) << "the nose is not in front of the eyes";
    }
}

// Eyes in layers: an eyeball, an iris cap over it and a transparent cornea
// over both, per eye or each layer shared by both eyes; the iris in its
// colour or an image of its own.
TEST(EyeFit, LayeredEyesShowTheirIrisAndFitTheEyeball) {
    // The iris's colour, as its material gives it and as its image holds it.
    constexpr uint8_t kIrisColour[3] = {153, 0, 204}, kIrisImage[3] = {200, 0, 255};
    const struct {
        const char* what;
        std::string sclera[2], iris[2], cornea[2];
        std::vector<std::string> options;
        bool irisImage = false;
    } kCases[] = {
        {"layers per eye", {"Sclera.L", "Sclera.R"}, {"Iris.L", "Iris.R"}, {"Cornea.L", "Cornea.R"}, {}},
        {"layers shared by both eyes", {"Sclera", "Sclera"}, {"Iris", "Iris"}, {"Cornea", "Cornea"}, {}},
        // The irises alone named: the eyeballs they lie on, and the corneas, are found by their nesting.
        {"--eyes names the irises", {"Ball.L", "Ball.R"}, {"Iris.L", "Iris.R"}, {"Cornea.L", "Cornea.R"},
         {"--eyes", "Iris.L,Iris.R"}},
        {"irises of an image", {"Sclera.L", "Sclera.R"}, {"Iris.L", "Iris.R"}, {"Cornea.L", "Cornea.R"}, {}, true},
    };
    const double fitScale = length(pivot(1) - pivot(0)) / (2 * kEyeX);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir source, out;
        std::vector<Part> parts = headParts({c.sclera[0], c.sclera[1], Naming::sharedMaterial}, 180);
        for (int k = 0; k < 2; ++k) {
            const Vec3 centre = {(k == 0 ? 1 : -1) * kEyeX, kEyeY, kEyeZ};
            parts.push_back(sphere(centre, 1.02 * kEyeRadius, c.iris[k], 30));
            if (c.irisImage) parts.back().texture = "iris.tga";
            parts.push_back(sphere(centre, 1.1 * kEyeRadius, c.cornea[k], 50));
        }
        const uint8_t* iris = c.irisImage ? kIrisImage : kIrisColour;
        if (c.irisImage) source.write("iris.tga", solidTga(4, 4, 24, iris[0], iris[1], iris[2]).data());
        writeObj(parts, scaled(kYUp, kMetre, {0, 1.5, 0}), source.file("head.obj"));
        Converted converted;
        convertTo(source.file("head.obj"), out, converted, c.options);
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        EXPECT_TRUE(contains(converted.run.out, "2 layers drawn through one texture")) << converted.run.out;
        EXPECT_TRUE(contains(converted.run.out, "of a transparent layer over eye")) << converted.run.out;
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE("eye " + std::to_string(k));
            // Fitted to the eyeball: its corners one radius from the pivot, the iris a little outside.
            const auto [nearest, farthest] = distancesFrom(pointsOf(converted.model, k), pivot(k));
            EXPECT_NEAR(nearest, kEyeRadius * fitScale, 1e-3 * kEyeRadius * fitScale);
            EXPECT_NEAR(farthest, 1.02 * kEyeRadius * fitScale, 1e-3 * kEyeRadius * fitScale);
            // The eye's texture holds the iris's colour in a cell of its own.
            TgaImage atlas;
            ASSERT_EQ(readTgaImage(out.file(textureFileNames[k]), atlas), 0);
            const size_t bytes = size_t(atlas.header.depth / 8), pixels = atlas.pixels.size() / bytes;
            size_t irisPixels = 0;
            for (size_t i = 0; i < pixels; ++i) {
                const uint8_t* px = &atlas.pixels[i * bytes];
                irisPixels += std::abs(px[0] - iris[0]) < 4 && std::abs(px[1] - iris[1]) < 4 &&
                                      std::abs(px[2] - iris[2]) < 4
                                  ? 1
                                  : 0;
            }
            EXPECT_GT(irisPixels, pixels / 8) << "the eye's texture lacks the iris";
        }
        // In the picture at rest, the iris shows purple over each eye.
        constexpr int kWidth = 640, kHeight = 512;
        const Picture picture = shoot(out.path(), "640x512");
        ASSERT_EQ(picture.width, kWidth);
        const glmath::Mat4 head = glmath::headMatrix(0, 0);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE("eye " + std::to_string(k));
            const Vec3 p = pivot(k);
            glmath::Vec2 drawn = glmath::windowPosition(head, {p.x, p.y, p.z}, kWidth, kHeight);
            drawn.y = kHeight - drawn.y;
            size_t purple = 0, green = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    if (glmath::distance({double(x), double(y)}, drawn) > 25) continue;
                    const uint8_t* px = picture.at(x, y);
                    purple += px[1] < 50 && px[0] > 50 && px[2] > px[0] ? 1 : 0;
                    green += px[1] > 50 && px[1] > px[0] + 30 && px[1] > px[2] + 30 ? 1 : 0;
                }
            EXPECT_GT(purple, 30u) << "the iris does not show";
            EXPECT_GT(green, 30u) << "the eyeball does not show";
        }
    }
}

TEST(EyeFit, TheEyesTurnInTheirSocketsAtEveryArrowLimit) {
    TempDir source, out;
    writeObj(headParts({"Eye.L", "Eye.R"}, 180), scaled(kZUp, kCentimetre, {10, 20, 30}), source.file("head.obj"));
    Converted converted;
    convertTo(source.file("head.obj"), out, converted);
    ASSERT_EQ(converted.run.status, 0) << converted.run.err;
    expectEyesInTheirSockets(out.path(), kEyeRadius * length(pivot(1) - pivot(0)) / (2 * kEyeX));
}

// The viewer sets its alpha cut on the first face that is not an eye's, so
// the converter writes a face of the head first: the eyes of a source that
// begins with them go after the head's faces; a source that begins with the
// head keeps its order. Either way both eyes show at rest.
TEST(EyeFit, TheHeadsFacesAreWrittenBeforeTheEyes) {
    const struct {
        const char* what;
        std::vector<int> order;     // headParts: skin, nose, two brows, then the two eyes
        std::vector<bool> eyeRuns;  // the model's faces in runs: eye or not
    } kCases[] = {
        {"eyes first", {4, 5, 0, 1, 2, 3}, {false, true}},
        {"one eye first", {5, 0, 1, 4, 2, 3}, {false, true}},
        {"head first", {0, 1, 2, 3, 4, 5}, {false, true}},
        {"eyes between the head's parts", {0, 4, 1, 5, 2, 3}, {false, true, false, true, false}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::vector<Part> parts = headParts({"Eye.L", "Eye.R"}, 180);
        std::vector<Part> ordered;
        for (int i : c.order) ordered.push_back(parts[size_t(i)]);
        TempDir source, out;
        writeObj(ordered, kYUp, source.file("head.obj"));
        Converted converted;
        convertTo(source.file("head.obj"), out, converted);
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        ASSERT_EQ(converted.loadResult, 0);
        const MeshGeometry& geometry = converted.model.mesh.geometry;
        std::vector<bool> runs;
        walkFaces(geometry, geometry.numFaces, [&](const FaceVisit& face) {
            if (runs.empty() || runs.back() != (face.eye >= 0)) runs.push_back(face.eye >= 0);
        });
        EXPECT_EQ(runs, c.eyeRuns);
        expectEyesInTheirSockets(out.path(), kEyeRadius * length(pivot(1) - pivot(0)) / (2 * kEyeX));
    }
}

// A head coloured by its vertex colours alone, in each format that carries
// them: its skin red above its middle and yellow below, over a skin material
// of another colour, its eyes green, its nose and brows yellow (every vertex
// has a colour: the OBJ reader takes them by the vertex's number). Each
// face's corners sample texels of their own positions' colours, and the
// picture at rest shows them.
TEST(EyeFit, AHeadColouredByItsVerticesIsDrawnInItsColours) {
    enum Format { obj, gltf, ply };
    const struct {
        const char* what;
        Format format;
        Placement placement;
        bool eyes;  // PLY has no materials to name them by: its skin alone
    } kCases[] = {
        {"OBJ, v x y z r g b", obj, kYUp, true},
        {"glTF, COLOR_0", gltf, scaled(kYUp, kMetre, {0, 1.6, 0}), true},
        {"PLY, red green blue, without eyes", ply, kZUp, false},
    };
    const Vec3 kRed = {0.9, 0.1, 0.1}, kYellow = {0.8, 0.8, 0.1}, kGreen = {0, 1, 0};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<Part> parts = headParts({"Eye.L", "Eye.R"}, 180);
        if (!c.eyes) parts.resize(1);
        for (Part& part : parts) {
            const bool eye = part.material.rfind("Eye.", 0) == 0;
            for (const Vec3& p : part.positions)
                part.colours.push_back(part.material == "skin" && p.y > 0 ? kRed : eye ? kGreen : kYellow);
        }
        TempDir source, out;
        const std::string path = source.file(c.format == obj ? "head.obj" : c.format == gltf ? "head.gltf" : "head.ply");
        if (c.format == obj) writeObj(parts, c.placement, path);
        if (c.format == gltf) writeGltf(parts, c.placement, path);
        if (c.format == ply) writePly(parts, c.placement, path);
        Converted converted;
        convertTo(path, out, converted);
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        ASSERT_EQ(converted.loadResult, 0);
        EXPECT_FALSE(contains(converted.run.err, "vertex colours")) << converted.run.err;
        for (const Part& part : parts) {
            const std::string faces = std::to_string(part.triangles.size());
            EXPECT_TRUE(contains(converted.run.out, "its vertex colours, 2x2 texels for each of its " + faces + " faces"))
                << converted.run.out;
        }

        // Every corner samples, at its texel's centre, its own position's
        // colour: one colour per position, red for as many as the source has.
        const Model& model = converted.model;
        const MeshGeometry& geometry = model.mesh.geometry;
        std::map<int, std::vector<uint8_t>> texels;  // per slot, red first, bottom row first
        std::map<int, std::array<int, 2>> sides;
        std::map<uint16_t, int> colourOfVertex;  // 0 red, 1 yellow, 2 green
        walkFaces(geometry, geometry.numFaces, [&](const FaceVisit& face) {
            if (!texels.count(face.slot)) {
                TgaImage image;
                ASSERT_EQ(readTgaImage(out.file(textureFileNames[face.slot]), image), 0);
                ASSERT_EQ(image.header.depth, 24);
                ASSERT_EQ(image.header.descriptor & kTgaTopToBottom, 0);
                texels[face.slot] = image.pixels;
                sides[face.slot] = {image.header.width, image.header.height};
            }
            for (int k = 0; k < 3; ++k) {
                const FaceCorner corner = face.corner(k);
                const auto [width, height] = sides[face.slot];
                const double x = corner.texCoord[0] * width - 0.5, y = corner.texCoord[1] * height - 0.5;
                ASSERT_NEAR(x, std::round(x), 1e-3) << "not at a texel's centre";
                ASSERT_NEAR(y, std::round(y), 1e-3) << "not at a texel's centre";
                const uint8_t* rgb = &texels[face.slot][(size_t(std::lround(y)) * size_t(width) + size_t(std::lround(x))) * 3];
                auto holds = [rgb](Vec3 colour) {
                    return std::abs(rgb[0] - 255 * colour.x) < 1 && std::abs(rgb[1] - 255 * colour.y) < 1 &&
                           std::abs(rgb[2] - 255 * colour.z) < 1;
                };
                const int colour = holds(kRed) ? 0 : holds(kYellow) ? 1 : holds(kGreen) ? 2 : -1;
                ASSERT_GE(colour, 0) << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]);
                const int colourTaken = colourOfVertex.emplace(corner.vertexIndex, colour).first->second;
                EXPECT_EQ(colourTaken, colour) << "vertex " << corner.vertexIndex << " takes two colours";
                EXPECT_EQ(colour == 2, face.eye >= 0) << "green on the skin, or an eye's corner not green";
            }
        });
        size_t red = 0, sourceRed = 0;
        for (const auto& [vertex, colour] : colourOfVertex) red += colour == 0 ? 1 : 0;
        for (const Vec3& p : parts[0].positions) sourceRed += p.y > 0 ? 1 : 0;
        EXPECT_EQ(red, sourceRed);

        // At rest, the top of the head is drawn red and its bottom yellow.
        const Picture picture = shoot(out.path(), "640x512");
        int top = picture.height, bottom = -1;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (!picture.isBackground(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
        ASSERT_LT(top, bottom);
        const int band = (bottom - top) / 10;
        auto meanOfRows = [&](int from, int to) {
            double sum[3] = {0, 0, 0};
            size_t count = 0;
            for (int y = from; y <= to; ++y)
                for (int x = 0; x < picture.width; ++x)
                    if (!picture.isBackground(x, y)) {
                        for (int k = 0; k < 3; ++k) sum[k] += picture.at(x, y)[k];
                        ++count;
                    }
            return Vec3{sum[0] / double(count), sum[1] / double(count), sum[2] / double(count)};
        };
        const Vec3 high = meanOfRows(top, top + band), low = meanOfRows(bottom - band, bottom);
        EXPECT_GT(high.x, 2 * high.y) << "the top is not red";
        EXPECT_GT(high.x, 2 * high.z) << "the top is not red";
        EXPECT_GT(low.y, 3 * low.z) << "the bottom is not yellow";
        EXPECT_GT(low.y, 3 * high.y) << "the bottom is not yellow";
        EXPECT_GT(high.x, 40) << "the top is not lit";
        if (c.eyes) expectEyesInTheirSockets(out.path(), kEyeRadius * length(pivot(1) - pivot(0)) / (2 * kEyeX));
    }
}

// Without eyes the model is centred and scaled to 200 units as before, turned
// upright by --up and --front; --no-eyes leaves named eyes as they are.
TEST(EyeFit, WithoutEyesTheModelIsCentredScaledAndTurnedByTheOptions) {
    struct Case {
        const char* what;
        Placement placement;
        bool eyes;
        std::vector<std::string> options;
        const char* note;
    };
    const Case kCases[] = {
        {"Y-up, no options", scaled(kYUp, kMetre, {1, 2, 3}), false, {}, "no material, mesh or node is named"},
        {"Z-up, --up +z", scaled(kZUp, kMetre, {1, 2, 3}), false, {"--up", "+z"}, "no material, mesh or node"},
        {"sideways, --up z --front x", scaled(kSideways, 1, {0, 0, 0}), false, {"--up", "z", "--front", "x"}, "named"},
        {"with eyes, --no-eyes --up z", scaled(kZUp, kMetre, {0, 0, 0}), true, {"--no-eyes", "--up", "+z"},
         "none (--no-eyes)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir source, out;
        std::vector<Part> parts = headParts({"Eye.L", "Eye.R"}, 180);
        if (!c.eyes)
            parts.erase(std::remove_if(parts.begin(), parts.end(),
                                       [](const Part& p) { return p.material.rfind("Eye.", 0) == 0; }),
                        parts.end());
        writeObj(parts, c.placement, source.file("head.obj"));
        Converted converted;
        convertTo(source.file("head.obj"), out, converted, c.options);
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        ASSERT_EQ(converted.loadResult, 0);
        EXPECT_TRUE(contains(converted.run.out, c.note)) << converted.run.out;
        EXPECT_TRUE(contains(converted.run.out, "nothing turns as an eye")) << converted.run.out;
        const Model& model = converted.model;
        for (int eye = 0; eye < 2; ++eye) EXPECT_TRUE(pointsOf(model, eye).empty()) << "a face turns as an eye";
        // The head sphere spans 2 radii, the nose adds to its front: z is
        // the widest side, fitted to 200 units, and the box is centred.
        Vec3 low = {1e9, 1e9, 1e9}, high = -low;
        for (int32_t i = 0; i < model.mesh.geometry.numVertices; ++i) {
            const Vertex& v = model.mesh.geometry.vertices[i];
            low = {std::min(low.x, double(v.x)), std::min(low.y, double(v.y)), std::min(low.z, double(v.z))};
            high = {std::max(high.x, double(v.x)), std::max(high.y, double(v.y)), std::max(high.z, double(v.z))};
        }
        EXPECT_NEAR(high.z - low.z, 200, 1e-3);
        EXPECT_NEAR(low.x + high.x, 0, 1e-3);
        EXPECT_NEAR(low.y + high.y, 0, 1e-3);
        EXPECT_NEAR(low.z + high.z, 0, 1e-3);
        // Upright and facing +z: the nose in front, below the centre.
        const Vec3 noseAt = meanOf(pointsOf(model, slotNamed(model, "nose")));
        EXPECT_GT(noseAt.z, 70);
        EXPECT_LT(noseAt.y, -10);
        EXPECT_NEAR(noseAt.x, 0, 1e-3);
    }
}

// ---- A real figure ----

const std::string kHuman = "/usr/share/assimp/models/Collada/human.zae";

// The figure's parts as the importer reads them (upright, facing +z, in
// metres), only the faces wholly above `cutBelow`.
std::vector<Part> figureParts(double cutBelow) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(
        kHuman, aiProcess_Triangulate | aiProcess_PreTransformVertices | aiProcess_JoinIdenticalVertices);
    std::vector<Part> parts;
    if (!scene) return parts;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& mesh = *scene->mMeshes[m];
        aiString material;
        scene->mMaterials[mesh.mMaterialIndex]->Get(AI_MATKEY_NAME, material);
        Part part;
        part.material = material.C_Str();
        std::vector<int> index(mesh.mNumVertices, -1);
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices != 3 || std::any_of(face.mIndices, face.mIndices + 3, [&](unsigned i) {
                    return mesh.mVertices[i].y <= cutBelow;
                }))
                continue;
            std::array<int, 3> triangle;
            for (int k = 0; k < 3; ++k) {
                int& at = index[face.mIndices[k]];
                if (at < 0) {
                    const aiVector3D& p = mesh.mVertices[face.mIndices[k]];
                    at = int(part.positions.size());
                    part.positions.push_back({p.x, p.y, p.z});
                }
                triangle[size_t(k)] = at;
            }
            part.triangles.push_back(triangle);
        }
        if (!part.triangles.empty()) parts.push_back(part);
    }
    return parts;
}

// How far the face of a fitted model is pitched, in degrees about the eye
// line (chin down positive): the direction from the eyes' middle to the
// middle of the skin about them, unleaned, in the plane across the eye line.
double facePitch(const Model& model, int skinSlot) {
    const Vec3 eyes = (pivot(0) + pivot(1)) * 0.5;
    const double apart = length(pivot(1) - pivot(0));
    Vec3 sum;
    double count = 0;
    for (const Vec3& p : pointsOf(model, skinSlot))
        if (length(p - eyes) < 2 * apart) {
            sum = sum + unleaned(p - eyes);
            ++count;
        }
    return count > 0 ? degrees(std::atan2(-sum.y, sum.z)) : 1e9;
}

int skinSlotOf(const Model& model) {
    for (int32_t k = 0; k < model.mesh.numTextureEntries; ++k)
        if (entryName(model, k).rfind("DefaultSkin", 0) == 0) return k;
    return -1;
}

// The face's pitch when the figure's head is fitted as it was modelled:
// up +y, front +z named outright.
double levelPitch();

// The eyes of a converted figure on their pivots, its face towards the
// camera (the nose tip in front, below and between the eyes) and, for the
// whole figure, the feet far below.
void expectAFittedFigure(const Converted& converted, bool whole, bool level = true, const std::string& found = "") {
    const Model& model = converted.model;
    if (found.empty()) {
        // A re-saved figure's materials may carry a number: Eye_brown_1.
        EXPECT_TRUE(contains(converted.run.out, "eyes: material \"Eye_brown")) << converted.run.out;
        EXPECT_TRUE(contains(converted.run.out, ", split in two")) << converted.run.out;
    } else {
        EXPECT_TRUE(contains(converted.run.out, found)) << converted.run.out;
    }
    const double apart = length(pivot(1) - pivot(0));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("eye " + std::to_string(k));
        const std::vector<Vec3> eye = pointsOf(model, k);
        ASSERT_GT(eye.size(), 100u);
        // Its iris dips in and its cornea bulges out, so its corners lie at
        // somewhat different distances; across its line of sight it is
        // centred on its pivot.
        const auto [nearest, farthest] = distancesFrom(eye, pivot(k));
        EXPECT_GT(nearest, 0.75 * farthest);
        const Vec3 off = unleaned(meanOf(eye) - pivot(k));
        EXPECT_LT(std::hypot(off.x, off.y), 0.1 * farthest);
    }
    const int skinSlot = skinSlotOf(model);
    const std::vector<Vec3> skin = pointsOf(model, skinSlot);
    ASSERT_FALSE(skin.empty());
    const Vec3 eyes = (pivot(0) + pivot(1)) * 0.5;
    Vec3 tip = unleaned(skin[0] - eyes), lowest = tip;
    for (const Vec3& p : skin) {
        const Vec3 q = unleaned(p - eyes);
        if (length(q) < 2 * apart && q.z > tip.z) tip = q;
        if (q.y < lowest.y) lowest = q;
    }
    EXPECT_LT(std::fabs(tip.x), 0.1 * apart) << "the nose tip is not between the eyes";
    EXPECT_LT(tip.y, 0) << "the nose tip is not below the eyes";
    EXPECT_GT(tip.z, 0.2 * apart) << "the nose tip is not in front of the eyes";
    if (whole) {
        EXPECT_LT(lowest.y, -15 * apart) << "the feet are not far below the head";
    }
    if (!level) return;
    // Level: pitched neither forward nor back from the head as modelled.
    const double pitch = facePitch(model, skinSlot) - levelPitch();
    std::printf("face pitched %+.2f degrees from level\n", pitch);
    EXPECT_LT(std::fabs(pitch), 2.0) << "the face is pitched " << pitch << " degrees from level";
}

double levelPitch() {
    static const double pitch = [] {
        TempDir source, out;
        writeObj(figureParts(1.4), kYUp, source.file("human.obj"));
        Converted converted;
        convertTo(source.file("human.obj"), out, converted, {"--up", "+y", "--front", "+z"});
        return converted.run.status == 0 && converted.loadResult == 0
                   ? facePitch(converted.model, skinSlotOf(converted.model))
                   : 1e9;
    }();
    return pitch;
}

// The figure's parts turned `degrees` about its eye line (chin down
// positive), as a head saved with its neck bent.
Placement pitched(const std::vector<Part>& parts, double degrees) {
    Vec3 sum;
    double count = 0;
    for (const Part& part : parts)
        if (part.material.rfind("Eye_brown", 0) == 0)
            for (const Vec3& p : part.positions) sum = sum + p, ++count;
    const Vec3 middle = sum * (1 / count);
    const Rotation turn = Rotation::about(degrees, 1, 0, 0);
    Placement out{turn.apply({1, 0, 0}), turn.apply({0, 1, 0}), turn.apply({0, 0, 1})};
    out.offset = middle - turn.apply(middle);
    return out;
}

// The figure whole and its head with its neck (the eyes are at 1.55
// metres), each imported when a test first asks for it.
enum class Figure { whole, head };
const std::vector<Part>& partsOf(Figure figure) {
    if (figure == Figure::whole) {
        static const std::vector<Part> whole = figureParts(-1e9);
        return whole;
    }
    static const std::vector<Part> head = figureParts(1.4);
    return head;
}

// Marks the test skipped where the figure is not installed; called from a
// fixture's SetUp, that keeps the test's body from running.
void skipWithoutTheFigure() {
    if (!std::filesystem::exists(kHuman))
        GTEST_SKIP() << "Debian's assimp-testmodels is not installed (" << kHuman << " is missing)";
}

template <class Row>
class FigureTable : public testing::TestWithParam<Row> {
protected:
    void SetUp() override { skipWithoutTheFigure(); }
};

TEST(EyeFit, ARealFigureFitsAsItIsPackaged) {
    skipWithoutTheFigure();
    if (IsSkipped()) return;
    TempDir out;
    Converted converted;
    convertTo(kHuman, out, converted);
    ASSERT_EQ(converted.run.status, 0) << converted.run.err;
    ASSERT_EQ(converted.loadResult, 0);
    expectAFittedFigure(converted, true);
}

struct AxisConventionRow : TableRow {
    Figure parts;
    Placement placement;
    bool shown;  // checked in the viewer's frames too
};
const AxisConventionRow kAxisConventions[] = {
    {"the figure", Figure::whole, kYUp, true},
    {"the figure, Z-up", Figure::whole, scaled(kZUp, 100, {0, 0, 0}), false},
    {"the head", Figure::head, scaled(kYUp, 1, {0.5, -1.5, 0}), false},
    {"the head, Z-up in centimetres", Figure::head, scaled(kZUp, 100, {10, 20, -150}), true},
    {"the head, sideways", Figure::head, kSideways, true},
};

class ARealFigureAndItsHead : public FigureTable<AxisConventionRow> {};

TEST_P(ARealFigureAndItsHead, FitInEveryAxisConvention) {
    ASSERT_EQ(partsOf(Figure::whole).size(), 2u);
    ASSERT_EQ(partsOf(Figure::head).size(), 2u);
    const AxisConventionRow& c = GetParam();
    TempDir source, out;
    writeObj(partsOf(c.parts), c.placement, source.file("human.obj"));
    Converted converted;
    convertTo(source.file("human.obj"), out, converted);
    ASSERT_EQ(converted.run.status, 0) << converted.run.err;
    ASSERT_EQ(converted.loadResult, 0);
    expectAFittedFigure(converted, c.parts == Figure::whole);
    if (!c.shown) return;
    const auto [nearest, farthest] = distancesFrom(pointsOf(converted.model, 0), pivot(0));
    expectEyesInTheirSockets(out.path(), (nearest + farthest) / 2);
}

INSTANTIATE_TEST_SUITE_P(EyeFit, ARealFigureAndItsHead, testing::ValuesIn(kAxisConventions), RowNamedByWhat());

// The file at `from` read by the Open Asset Import Library and written again
// by its own exporter in the format `id` (as character tools hand heads on).
void resave(const std::string& from, const std::string& id, const std::string& to) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(from, aiProcess_Triangulate);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    Assimp::Exporter exporter;
    ASSERT_EQ(exporter.Export(scene, id, to), AI_SUCCESS) << exporter.GetErrorString();
}

// A Collada file that claims an up axis over geometry that has another, as
// broken exporters write it.
void claimUpAxis(const std::string& path, const std::string& axis) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "<up_axis>Y_UP</up_axis>";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "<up_axis>" + axis + "</up_axis>");
    writeText(path, text);
}

// Where a row puts its parts: placed outright, or turned about their own
// eye line (chin down positive), as a head saved with its neck bent.
struct Pose {
    Pose(const Placement& placed) : placement(placed) {}
    static Pose pitchedBy(double degrees) {
        Pose pose{kYUp};
        pose.pitch = degrees;
        return pose;
    }
    Placement of(const std::vector<Part>& parts) const { return pitch != 0 ? pitched(parts, pitch) : placement; }

    Placement placement;
    double pitch = 0;
};

// Heads as tools save them: turned, mislabelled, given options that name
// the file's own axes or cannot be up or front. Each comes out with its eyes
// on the pivots, upright and facing the camera, or is refused in a sentence.
enum Saved { obj, gltf, threeDs, collada, colladaClaimsZUp };
struct SavedHeadRow : TableRow {
    Figure parts;
    Pose pose;
    Saved saved;
    std::vector<std::string> options;
    int status;
    const char* said;  // in the summary (status 0) or the error
    bool shown;        // checked in the viewer's frames too
};
const SavedHeadRow kSavedHeads[] = {
    {"the head upside down, glTF", Figure::head, kUpsideDown, gltf, {}, 0, "(the nose lies below the eyes)", true},
    {"the head upside down and facing -z, OBJ", Figure::head, Placement{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, obj, {}, 0,
     "(the nose lies below the eyes)", false},
    {"the head sideways, Z-down", Figure::head, Placement{{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}}, obj, {}, 0,
     "(the nose lies below", false},
    {"the figure re-saved as 3DS", Figure::whole, kYUp, threeDs, {}, 0, "(the nose lies below the eyes)", false},
    {"the head re-saved as 3DS", Figure::head, kYUp, threeDs, {}, 0, "(the nose lies below the eyes)", false},
    {"the head as Collada claiming Z-up over Y-up", Figure::head, kYUp, colladaClaimsZUp, {}, 0,
     "up is the file's +y (the nose lies below the eyes)", false},
    {"likewise, --up +y: the file's own up", Figure::head, kYUp, colladaClaimsZUp, {"--up", "+y"}, 0, "(--up)",
     false},
    {"a Z-up Collada head, --up +z", Figure::head, kZUp, colladaClaimsZUp, {"--up", "+z"}, 0,
     "up is the file's +z (--up)", false},
    {"a 3DS head stored Y-up, --up +y --front +z", Figure::head, kYUp, threeDs, {"--up", "+y", "--front", "+z"}, 0,
     "front its +z (--front)", false},
    {"likewise, --up +z --front -y", Figure::head, kYUp, threeDs, {"--up", "+z", "--front", "-y"}, 2,
     "--up +z is the way the face looks", false},
    {"a Y-up OBJ head, --front -z", Figure::head, kYUp, obj, {"--front", "-z"}, 2,
     "--front -z is the back of the head", false},
    {"a Y-up OBJ head, --up +z", Figure::head, kYUp, obj, {"--up", "+z"}, 2, "--up +z is the way the face looks",
     false},
    {"the head pitched 25 degrees forward", Figure::head, Pose::pitchedBy(25), obj, {}, 0, "(the nose lies below",
     false},
    {"the head pitched 20 degrees back, glTF", Figure::head, Pose::pitchedBy(-20), gltf, {}, 0, "(the nose lies below",
     true},
    {"the head pitched 10 degrees forward, 3DS", Figure::head, Pose::pitchedBy(10), threeDs, {}, 0,
     "(the nose lies below", false},
    {"the figure pitched 25 degrees forward", Figure::whole, Pose::pitchedBy(25), obj, {}, 0, "(the nose lies below",
     false},
    {"--up along the eye line", Figure::head, kYUp, obj, {"--up", "+x"}, 2,
     "--up +x lies along the line between the eyes", false},
    {"--front along the eye line", Figure::head, kYUp, obj, {"--front", "-x"}, 2,
     "--front -x lies along the line between the eyes", false},
};

class HeadsAsToolsSaveThem : public FigureTable<SavedHeadRow> {};

TEST_P(HeadsAsToolsSaveThem, ComeOutRightOrAreRefused) {
    ASSERT_EQ(partsOf(Figure::head).size(), 2u);
    const SavedHeadRow& c = GetParam();
    const std::vector<Part>& parts = partsOf(c.parts);
    TempDir source, out;
    std::string path = source.file(c.saved == gltf ? "human.gltf" : "human.obj");
    const Placement placement = c.pose.of(parts);
    c.saved == gltf ? writeGltf(parts, placement, path) : writeObj(parts, placement, path);
    if (c.saved == threeDs || c.saved == collada || c.saved == colladaClaimsZUp) {
        const std::string to = source.file(c.saved == threeDs ? "human.3ds" : "human.dae");
        resave(path, c.saved == threeDs ? "3ds" : "collada", to);
        if (c.saved == colladaClaimsZUp) claimUpAxis(to, "Z_UP");
        path = to;
    }
    Converted converted;
    convertTo(path, out, converted, c.options);
    ASSERT_EQ(converted.run.status, c.status) << converted.run.err << converted.run.out;
    if (c.status != 0) {
        EXPECT_TRUE(contains(converted.run.err, c.said)) << converted.run.err;
        return;
    }
    ASSERT_EQ(converted.loadResult, 0);
    EXPECT_TRUE(contains(converted.run.out, c.said)) << converted.run.out;
    expectAFittedFigure(converted, c.parts == Figure::whole);
    if (!c.shown) return;
    const auto [nearest, farthest] = distancesFrom(pointsOf(converted.model, 0), pivot(0));
    expectEyesInTheirSockets(out.path(), (nearest + farthest) / 2);
}

INSTANTIATE_TEST_SUITE_P(EyeFit, HeadsAsToolsSaveThem, testing::ValuesIn(kSavedHeads), RowNamedByWhat());

// ---- The figure's head as people wear it ----

// The figure's eyes: the centres of the boxes of its eye material's
// corners on either side, half their largest side, and how far apart they lie.
struct FigureEyes {
    Vec3 left, right, middle;  // the subject's left at +x
    double apart = 0, radius = 0;
};

FigureEyes eyesOf(const std::vector<Part>& parts) {
    Vec3 low[2] = {{1e9, 1e9, 1e9}, {1e9, 1e9, 1e9}}, high[2] = {-low[0], -low[1]};
    for (const Part& part : parts)
        if (part.material.rfind("Eye_brown", 0) == 0)
            for (const Vec3& p : part.positions) {
                const int side = p.x > 0 ? 0 : 1;
                low[side] = {std::min(low[side].x, p.x), std::min(low[side].y, p.y), std::min(low[side].z, p.z)};
                high[side] = {std::max(high[side].x, p.x), std::max(high[side].y, p.y), std::max(high[side].z, p.z)};
            }
    FigureEyes eyes;
    eyes.left = (low[0] + high[0]) * 0.5;
    eyes.right = (low[1] + high[1]) * 0.5;
    eyes.middle = (eyes.left + eyes.right) * 0.5;
    eyes.apart = length(eyes.left - eyes.right);
    const Vec3 side = high[0] - low[0];
    eyes.radius = std::max({side.x, side.y, side.z}) / 2;
    return eyes;
}

// A flat grid of cells from `corner` along `along` and `across`, one piece
// of shared corners; `keep` says which cells (by their centres) it has.
Part plate(const std::string& material, Vec3 corner, Vec3 along, Vec3 across, int cells[2],
           const std::function<bool(Vec3)>& keep) {
    Part part;
    part.material = material;
    for (int j = 0; j <= cells[1]; ++j)
        for (int i = 0; i <= cells[0]; ++i)
            part.positions.push_back(corner + along * (double(i) / cells[0]) + across * (double(j) / cells[1]));
    auto at = [&](int i, int j) { return j * (cells[0] + 1) + i; };
    for (int j = 0; j < cells[1]; ++j)
        for (int i = 0; i < cells[0]; ++i) {
            const Vec3 centre =
                corner + along * ((i + 0.5) / cells[0]) + across * ((j + 0.5) / cells[1]);
            if (!keep(centre)) continue;
            part.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            part.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return part;
}

// What a row puts on or around the figure's head.
enum class Worn {
    occlusionShells,
    opaqueShells,
    glassesFrame,
    eyeMeshesBesideGlasses,
    eyeMeshesBesideGlints,
    eyeMeshesBesideEarrings,
    capBrim,
    maskOnly,
    itsCopy,
    anotherHead
};

// Each eye a mesh of its own named by its side, their material no eye word.
void eyesAsMeshesBySide(std::vector<Part>& parts) {
    for (auto part = parts.begin(); part != parts.end(); ++part) {
        if (part->material.rfind("Eye_brown", 0) != 0) continue;
        Part sides[2];
        for (int k = 0; k < 2; ++k) {
            sides[k].material = "Brown";
            sides[k].mesh = k == 0 ? "Eye.L" : "Eye.R";
            std::map<int, int> index;
            for (const auto& t : part->triangles) {
                if ((part->positions[size_t(t[0])].x > 0) != (k == 0)) continue;
                std::array<int, 3> at;
                for (size_t c = 0; c < 3; ++c) {
                    auto [it, added] = index.emplace(t[c], int(sides[k].positions.size()));
                    if (added) sides[k].positions.push_back(part->positions[size_t(t[c])]);
                    at[c] = it->second;
                }
                sides[k].triangles.push_back(at);
            }
        }
        *part = sides[0];
        parts.push_back(sides[1]);
        return;
    }
}

std::vector<Part> wearing(Worn worn) {
    std::vector<Part> parts = partsOf(Figure::head);
    const FigureEyes eyes = eyesOf(parts);
    const double a = eyes.apart;
    switch (worn) {
    case Worn::occlusionShells:
        for (Vec3 centre : {eyes.left, eyes.right}) parts.push_back(sphere(centre, 1.1 * eyes.radius, "EyeOcclusion"));
        break;
    case Worn::opaqueShells:
        // An opaque white shell about each eye, its name no eye word.
        for (Vec3 centre : {eyes.left, eyes.right}) parts.push_back(sphere(centre, 1.2 * eyes.radius, "Shell"));
        break;
    case Worn::eyeMeshesBesideGlints:
        // Small white glints named as eyes, both off to one side of their
        // eyes, in front of them.
        eyesAsMeshesBySide(parts);
        for (Vec3 centre : {eyes.left, eyes.right})
            parts.push_back(sphere(centre + Vec3{0.3, 0.3, 0.9} * eyes.radius, 0.25 * eyes.radius,
                                   centre.x > eyes.middle.x ? "EyeShine_L" : "EyeShine_R"));
        break;
    case Worn::eyeMeshesBesideEarrings:
        // Earrings of tiger's eye below the ears, their materials named as eyes.
        eyesAsMeshesBySide(parts);
        for (int k = 0; k < 2; ++k)
            parts.push_back(sphere(eyes.middle + Vec3{k == 0 ? 1.2 * a : -1.2 * a, -0.9 * a, -0.8 * a},
                                   0.6 * eyes.radius, k == 0 ? "TigerEye_L" : "TigerEye_R"));
        break;
    case Worn::eyeMeshesBesideGlasses:
        // The glasses' material is the only one that says eye.
        eyesAsMeshesBySide(parts);
        [[fallthrough]];
    case Worn::glassesFrame: {
        // A broad frame in front of the eyes, its top leaning out, with an
        // opening for each eye.
        int cells[2] = {28, 20};
        parts.push_back(plate("Eyeglasses", eyes.middle + Vec3{-1.4 * a, -0.5 * a, 0.35 * a}, {2.8 * a, 0, 0},
                              {0, a, 0.3 * a}, cells, [&](Vec3 c) {
                                  const double x = std::fabs(c.x - eyes.middle.x) - 0.5 * a,
                                               y = c.y - eyes.middle.y;
                                  return !(std::fabs(x) < 0.3 * a && std::fabs(y) < 0.22 * a);
                              }));
        break;
    }
    case Worn::capBrim: {
        // A brim above the eyes, reaching farther forward than the nose.
        int cells[2] = {32, 16};
        parts.push_back(plate("Cap", eyes.middle + Vec3{-1.6 * a, 0.55 * a, 1.3 * a}, {3.2 * a, 0, 0},
                              {0, 0, -1.6 * a}, cells, [](Vec3) { return true; }));
        break;
    }
    case Worn::maskOnly:
        // The face alone, cut off behind the eyes: no skull.
        for (Part& part : parts) {
            if (part.material.rfind("Eye_brown", 0) == 0) continue;
            std::vector<std::array<int, 3>> front;
            for (const auto& t : part.triangles)
                if (std::all_of(t.begin(), t.end(), [&](int i) { return part.positions[size_t(i)].z > eyes.middle.z - 0.5 * a; }))
                    front.push_back(t);
            part.triangles.swap(front);
        }
        break;
    case Worn::itsCopy:
    case Worn::anotherHead: {
        // A second head beside it, its parts named alike or numbered.
        const std::vector<Part> first = parts;
        for (Part copy : first) {
            for (Vec3& p : copy.positions) p = p + Vec3{8 * a, 0, 0};
            if (worn == Worn::anotherHead) copy.material += ".001";
            parts.push_back(copy);
        }
        break;
    }
    }
    return parts;
}

// Whether the converted head at rest shows lit skin: the pixels of the
// skin's colour (1, 0.8, 0.7) lit from the front, not its unlit back.
void expectLitSkin(const std::string& folder) {
    const Picture picture = shoot(folder, "320x256");
    size_t lit = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* c = picture.at(x, y);
            lit += c[0] > 120 && c[0] >= c[1] && c[1] >= c[2] && c[0] > c[2] + 20 ? 1 : 0;
        }
    EXPECT_GT(lit, size_t(picture.width * picture.height / 40)) << "the skin is not lit at rest";
}

struct WornHeadRow : TableRow {
    Worn worn;
    std::vector<std::string> options;
    int status;
    const char* said;  // in the summary, or the error
    bool level;        // its face's pitch measured against the whole head's
    bool alone = true;  // no other head's eyes in the picture
    bool gltf = false;  // else OBJ
    const char* found = "";  // the summary's eyes line, where not the figure's own eye material
};
const WornHeadRow kWornHeads[] = {
    {"occlusion shells over the eyes", Worn::occlusionShells, {}, 0, "eyes: material \"Eye_brown\", split", true},
    {"a glasses frame", Worn::glassesFrame, {}, 0, "(the face's front surface about the eyes)", true},
    {"a glasses frame, --eyes", Worn::glassesFrame, {"--eyes", "Eye_brown,Eye_brown"}, 0,
     "(the face's front surface about the eyes)", true},
    {"eye meshes beside a glasses material, glTF", Worn::eyeMeshesBesideGlasses, {}, 0,
     "(the face's front surface about the eyes)", true, true, true, "eyes: mesh \"Eye.L\" and mesh \"Eye.R\""},
    {"opaque shells over the eyes", Worn::opaqueShells, {}, 0, "faces of an opaque shell around eye", true},
    {"eye meshes beside glints named as eyes, glTF", Worn::eyeMeshesBesideGlints, {}, 0,
     "(the face's front surface about the eyes)", true, true, true, "eyes: mesh \"Eye.L\" and mesh \"Eye.R\""},
    {"eye meshes beside earrings named as eyes, glTF", Worn::eyeMeshesBesideEarrings, {}, 0,
     "(the face's front surface about the eyes)", true, true, true, "eyes: mesh \"Eye.L\" and mesh \"Eye.R\""},
    {"a cap's brim", Worn::capBrim, {}, 0, "up is the file's +y (the nose lies below the eyes)", true},
    {"a face without a skull", Worn::maskOnly, {}, 0, "front its +z", false},
    {"a face without a skull, --front +z", Worn::maskOnly, {"--front", "+z"}, 0, "front its +z (--front)", false},
    {"the head beside its copy", Worn::itsCopy, {}, 0, "are those of two heads", true, false},
    {"two heads, their parts numbered", Worn::anotherHead, {}, 1,
     "are those of two heads, the one with its eyes about", true},
};

class HeadsAsPeopleWearThem : public FigureTable<WornHeadRow> {};

TEST_P(HeadsAsPeopleWearThem, ComeOutAsTheHeadAloneOrAreRefused) {
    ASSERT_EQ(partsOf(Figure::head).size(), 2u);
    const WornHeadRow& c = GetParam();
    TempDir source, out;
    const std::string path = source.file(c.gltf ? "head.gltf" : "head.obj");
    c.gltf ? writeGltf(wearing(c.worn), kYUp, path) : writeObj(wearing(c.worn), kYUp, path);
    Converted converted;
    convertTo(path, out, converted, c.options);
    ASSERT_EQ(converted.run.status, c.status) << converted.run.err << converted.run.out;
    if (c.status != 0) {
        EXPECT_TRUE(contains(converted.run.err, c.said)) << converted.run.err;
        EXPECT_TRUE(contains(converted.run.err, "--eyes \"Eye_brown")) << converted.run.err;
        EXPECT_FALSE(std::filesystem::exists(out.file("head7.arg")));
        return;
    }
    ASSERT_EQ(converted.loadResult, 0);
    EXPECT_TRUE(contains(converted.run.out + converted.run.err, c.said)) << converted.run.out << converted.run.err;
    EXPECT_FALSE(contains(converted.run.err, "mirrored")) << converted.run.err;
    EXPECT_FALSE(contains(converted.run.err, "lashes or lids")) << converted.run.err;
    expectAFittedFigure(converted, false, c.level, c.found);
    expectLitSkin(out.path());
    if (!c.alone) return;
    const auto [nearest, farthest] = distancesFrom(pointsOf(converted.model, 0), pivot(0));
    expectEyesInTheirSockets(out.path(), (nearest + farthest) / 2);
}

INSTANTIATE_TEST_SUITE_P(EyeFit, HeadsAsPeopleWearThem, testing::ValuesIn(kWornHeads), RowNamedByWhat());

// A fit that cannot be right is refused, never written: two tiny parts
// named as eyes in a large model would scale it past anything the camera
// shows.
TEST(EyeFit, AFitThatCannotBeRightIsRefused) {
    TempDir source, out;
    std::vector<Part> parts = {sphere({0, 0, 0}, 1, "skin"), sphere({0, -1, 0}, 1, "skin"), sphere({0, -2, 0}, 1, "skin")};
    for (double side : {1.0, -1.0}) parts.push_back(sphere({side * 1e-4, 0, 0.9}, 2e-5, side > 0 ? "Eye.L" : "Eye.R"));
    writeObj(parts, kYUp, source.file("head.obj"));
    Converted converted;
    convertTo(source.file("head.obj"), out, converted);
    EXPECT_EQ(converted.run.status, 1) << converted.run.out;
    EXPECT_TRUE(contains(converted.run.err, "the fit failed: scaled by")) << converted.run.err;
    EXPECT_TRUE(contains(converted.run.err, "--no-eyes")) << converted.run.err;
    EXPECT_FALSE(std::filesystem::exists(out.file("head7.arg")));
}

// The glTF of `parts` with two empty nodes named as arg-export names its
// eye nodes, each at its pivot: a file that poses as one of its heads.
void writePosingGltf(const std::vector<Part>& parts, const std::string& path) {
    writeGltf(parts, kYUp, path);
    std::ifstream in(path);
    nlohmann::json doc = nlohmann::json::parse(in);
    for (int k = 0; k < kEyeCount; ++k) {
        const EyePivot& pivot = kEyePivots[k];
        doc["scenes"][0]["nodes"].push_back(doc["nodes"].size());
        doc["nodes"].push_back({{"name", k == 0 ? "left_eye" : "right_eye"}, {"translation", {pivot.x, pivot.y, pivot.z}}});
    }
    writeText(path, doc.dump());
}

// Conversions that the viewer could not show are refused in a sentence that
// names the check, and nothing is written, however the model is placed.
TEST(EyeFit, AConversionTheViewerCannotShowIsRefused) {
    Part huge;
    huge.material = "skin";
    huge.positions = {{-3e38, -3e38, 0}, {3e38, -3e38, 0}, {0, 3e38, 0}};
    huge.triangles = {{0, 1, 2}};
    std::vector<Part> posingWithEyes = {huge};
    for (int k = 0; k < kEyeCount; ++k)
        posingWithEyes.push_back(sphere(pivotOf(kEyePivots[k]), 4, "material " + std::to_string(k)));
    const struct {
        const char* what;
        std::function<void(const std::string& file)> write;
        const char* file;
        std::vector<std::string> err;
    } kCases[] = {
        {"eyes 2000 units apart around a head of radius 10",
         [](const std::string& file) {
             writeObj({sphere({0, 0, 0}, 10, "skin"), sphere({1000, 2, 8}, 1.5, "Eye.L"),
                       sphere({-1000, 2, 8}, 1.5, "Eye.R")},
                      kYUp, file);
         },
         "head.obj",
         {"the fit failed: scaled by 0.0351, the head is 0.702 units wide along the eye line, with eyes 70.2 apart, "
          "so the parts found are not its eyes; name the two eyeballs with --eyes"}},
        {"posing as arg-export's, a skin triangle at 3e38", [&](const std::string& file) { writePosingGltf({huge}, file); },
         "head.gltf",
         {"the fit failed: scaled by 1, the faces reach 4.24e+38 units from the origin, where the camera sees 700 "
          "units deep (at most 7e+05 allowed); name the two eyeballs with --eyes"}},
        {"posing as arg-export's with eyes on the pivots, a skin triangle at 3e38",
         [&](const std::string& file) { writePosingGltf(posingWithEyes, file); }, "head.gltf",
         {"the fit failed: scaled by 1, the model spans 6e+38 units around eyes 70.2 apart, so the parts found are not "
          "its eyes"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir source, out;
        c.write(source.file(c.file));
        Converted converted;
        convertTo(source.file(c.file), out, converted);
        EXPECT_EQ(converted.run.status, 1) << converted.run.err << converted.run.out;
        for (const std::string& part : c.err) EXPECT_TRUE(contains(converted.run.err, part)) << converted.run.err;
        EXPECT_EQ(converted.run.out, "");
        EXPECT_FALSE(std::filesystem::exists(out.file("head7.arg")));
    }
}

// Models without eyes in formats that say nothing of their axes stand as
// their format's convention has them: Blender is Z-up, facing -y.
TEST(EyeFit, AZUpFormatWithoutEyesStandsUpright) {
    const std::string human = "/usr/share/assimp/models/BLEND/HUMAN.blend";
    if (!std::filesystem::exists(human)) GTEST_SKIP() << human << " is missing";
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--no-eyes"}}) {
        TempDir out;
        Converted converted;
        convertTo(human, out, converted, options);
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        ASSERT_EQ(converted.loadResult, 0);
        EXPECT_TRUE(contains(converted.run.out, "up is the file's +z (usual in Blender files), front its -y"))
            << converted.run.out;
        Vec3 low = {1e9, 1e9, 1e9}, high = -low;
        for (int32_t i = 0; i < converted.model.mesh.geometry.numVertices; ++i) {
            const Vertex& v = converted.model.mesh.geometry.vertices[i];
            low = {std::min(low.x, double(v.x)), std::min(low.y, double(v.y)), std::min(low.z, double(v.z))};
            high = {std::max(high.x, double(v.x)), std::max(high.y, double(v.y)), std::max(high.z, double(v.z))};
        }
        // Standing: its height is its largest side, its depth its least.
        EXPECT_NEAR(high.y - low.y, 200, 1e-3);
        EXPECT_LT(high.z - low.z, high.x - low.x);
    }
}

}  // namespace
