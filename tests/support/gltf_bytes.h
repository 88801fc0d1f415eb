// glTF files built in code for the tests: a small synthetic head (a sphere
// skull, a nose, two eyes whose texture has a red iris at its centre)
// written in each encoding a glTF may hold. The binary data is laid out at
// offsets chosen here and written into the JSON by hand; compressed data
// comes from meshoptimizer's and Draco's own encoders.
#pragma once

#include <draco/compression/decode.h>
#include <draco/compression/encode.h>
#include <draco/mesh/triangle_soup_mesh_builder.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/common/png.h"

namespace gltf_bytes {

using json = nlohmann::ordered_json;

// The iris texture: 4x4 texels, the middle 2x2 red, the rest white.
constexpr uint8_t kIris[3] = {220, 20, 20};

// The red square covers texels 1 and 2 both ways, so coordinates from 0.25 to 0.75 in u and v land
// on it; texel 0 and texel 3 stay white. The corner at (0, 0) is therefore white, which the sparse
// encoding relies on.
inline std::vector<uint8_t> irisPng() {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool iris = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            pixels.insert(pixels.end(), {iris ? kIris[0] : uint8_t(255), iris ? kIris[1] : uint8_t(255),
                                         iris ? kIris[2] : uint8_t(255), 255});
        }
    return encodePng(4, 4, 4, pixels);
}

// One primitive of the head, in the head's own axes (+y up, +z front).
struct Part {
    std::string name;
    int material = 0;  // 0 skin, 1 nose, 2 eye
    // Flat arrays: three floats a vertex for positions and normals, two for uvs. An empty uvs is
    // how primitive and dracoPart tell a part that isn't an eye, so a part given texture
    // coordinates is written as an eye.
    std::vector<float> positions, normals, uvs;
    std::vector<uint32_t> indices;
    // In the same axes as the positions, so turnAboutY has to turn it along with them.
    float centre[3] = {};
};

// A sphere with its poles on z; the eyes' texture coordinates seen from the
// front, so that the front pole is at the iris (u, v = 0.5).
inline Part sphere(const std::string& name, int material, const float (&centre)[3], float radius, int rings,
                   int segments, bool uvs) {
    // The grid has rings + 1 rows of segments + 1 vertices: the column at phi = 2 pi repeats the
    // one at 0, and each pole is a whole row of coincident points. The skull (10, 16) has 11 * 17
    // = 187 vertices and 960 indices, an eye (6, 10) 77 and 360. Some triangles at the poles have
    // no area.
    Part part;
    part.name = name;
    part.material = material;
    std::copy(centre, centre + 3, part.centre);
    for (int r = 0; r <= rings; ++r) {
        // Row 0 is the pole at +z and the last row the one at -z; front and back are told apart by
        // this axis.
        const double theta = M_PI * r / rings;
        for (int s = 0; s <= segments; ++s) {
            const double phi = 2 * M_PI * s / segments;
            const double n[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            for (int k = 0; k < 3; ++k) {
                part.normals.push_back(float(n[k]));
                part.positions.push_back(float(centre[k] + radius * n[k]));
            }
            if (uvs) {
                // u grows with x and v falls with y, because v runs down the image. At the front
                // pole n is (0, 0, 1), giving (0.5, 0.5). The z of n plays no part, so the back
                // pole gets the iris as well; it shows red wherever |n.x| and |n.y| are both below
                // 0.5.
                part.uvs.push_back(float(0.5 + 0.5 * n[0]));
                part.uvs.push_back(float(0.5 - 0.5 * n[1]));
            }
        }
    }
    const uint32_t row = uint32_t(segments + 1);
    for (uint32_t r = 0; r < uint32_t(rings); ++r)
        for (uint32_t s = 0; s < uint32_t(segments); ++s) {
            // b lies under a in the next row. With 16 segments a row is 17 long, so r = 1, s = 2
            // gives a = 19, b = 36 and the triangles 19, 36, 20 and 20, 36, 37. skullStrips walks
            // the same grid and must keep the same order.
            const uint32_t a = r * row + s, b = a + row;
            // Counter-clockwise seen from outside.
            part.indices.insert(part.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return part;
}

// A four-sided pyramid pointing to +z: the nose.
inline Part nose() {
    // Each side has its own three vertices, 12 in all, so that its normal is flat to the edges.
    // There is no face across the base: it lies at z = 0.93, inside the skull, whose surface there
    // is at about 0.97 or more.
    Part part;
    part.name = "nose";
    part.material = 1;
    const float apex[3] = {0, -0.1f, 1.25f};
    // The corners go round counter-clockwise seen from +z. The cross product below points outwards
    // because of that order, and apex, a, b is then wound counter-clockwise from outside too.
    const float base[4][3] = {{-0.12f, -0.22f, 0.93f}, {0.12f, -0.22f, 0.93f}, {0.12f, 0.02f, 0.93f}, {-0.12f, 0.02f, 0.93f}};
    for (int k = 0; k < 4; ++k) {
        const float* a = base[k];
        const float* b = base[(k + 1) % 4];
        const float u[3] = {a[0] - apex[0], a[1] - apex[1], a[2] - apex[2]};
        const float v[3] = {b[0] - apex[0], b[1] - apex[1], b[2] - apex[2]};
        // The cross product of the edges from the apex to a and to b. For the lower side (k = 0)
        // it is (0, -0.0768, 0.0288), about (0, -0.94, 0.35) once normalised: down and to the
        // front.
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& c : n) c /= l;
        // The order apex, a, b makes nine floats a side with a at floats 3 to 5. The triangle fan
        // in primitive picks the base corners out by these offsets.
        for (const float* p : {apex, a, b}) {
            part.positions.insert(part.positions.end(), p, p + 3);
            part.normals.insert(part.normals.end(), n, n + 3);
            // The size is taken before the push, so the indices simply count 0 to 11.
            part.indices.push_back(uint32_t(part.indices.size()));
        }
    }
    part.centre[2] = 1.1f;
    return part;
}

// The head's parts: skull, nose, left eye (the subject's, at +x), right eye.
inline std::vector<Part> headParts() {
    // The eyes' centres are about 0.91 from the origin. Their front poles reach z = 0.96 where the
    // skull's surface is at about 0.90, so the iris stands clear of the skull.
    const float skull[3] = {0, 0, 0}, left[3] = {0.38f, 0.2f, 0.8f}, right[3] = {-0.38f, 0.2f, 0.8f};
    // headFile depends on this order: its node names run parallel to it, it takes parts[2] as the
    // left eye, and the avatars' humanoid bones name node numbers that follow from it.
    std::vector<Part> parts = {sphere("skull", 0, skull, 1.0f, 10, 16, false), nose(),
                               sphere("left_part", 2, left, 0.16f, 6, 10, true),
                               sphere("right_part", 2, right, 0.16f, 6, 10, true)};
    return parts;
}

// The parts turned half round about y (facing -z).
inline void turnAboutY(std::vector<Part>& parts) {
    // Negating both x and z is a rotation, not a mirroring, so the indices keep their winding. The
    // texture coordinates stay as they are, and the iris travels with the pole it belongs to.
    for (Part& part : parts) {
        for (std::vector<float>* values : {&part.positions, &part.normals})
            for (size_t i = 0; i + 2 < values->size(); i += 3) {
                (*values)[i] = -(*values)[i];
                (*values)[i + 2] = -(*values)[i + 2];
            }
        part.centre[0] = -part.centre[0];
        part.centre[2] = -part.centre[2];
    }
}

// The ways a file here holds the head.
enum class Encoding {
    floats,          // float attributes, 16-bit indices, the image in the binary chunk
    quantized,       // KHR_mesh_quantization: 16-bit positions scaled by the node, 16-bit normals and eye coordinates
    textureTransform,  // KHR_texture_transform on the eyes' texture, all data in data: URIs
    meshopt,         // EXT_meshopt_compression on every view, a fallback buffer without data
    draco,           // KHR_draco_mesh_compression on every primitive
    colors,          // COLOR_0 on the skull, the eyes' sampler clamping and mirroring
    transforms,      // the head stored lying down, stood up by TRS, the eyes by matrices, one mirrored
    sparse,          // the eyes' coordinates zero but for a sparse part that holds the front's
    stripsAndFans,   // the skull in strips, the nose a fan
    vrm0,            // a VRM 0.x avatar facing -z, its eyes named only by its humanoid bones
    vrm1,            // a VRM 1.0 avatar facing +z, likewise
};

// Every encoding, with a name for a folder of its own.
struct EncodingName {
    Encoding encoding;
    const char* name;
};
// Nothing ties this table to the enum: an encoding added above without a row here still compiles,
// and a loop over the table then passes it by.
inline constexpr EncodingName kEncodings[] = {
    {Encoding::floats, "floats"},       {Encoding::quantized, "quantized"},
    {Encoding::textureTransform, "texture-transform"}, {Encoding::meshopt, "meshopt"},
    {Encoding::draco, "draco"},         {Encoding::colors, "colors"},
    {Encoding::transforms, "transforms"}, {Encoding::sparse, "sparse"},
    {Encoding::stripsAndFans, "strips-and-fans"}, {Encoding::vrm0, "vrm0"},
    {Encoding::vrm1, "vrm1"},
};

// One file's bytes and the files beside it.
struct Files {
    std::string name;  // the model file
    // Keyed by the plain file name, as it would be on disk. A URI in the model may spell the same
    // name percent-encoded.
    std::map<std::string, std::vector<uint8_t>> files;
};

// The builder: one binary buffer, views at 4-byte offsets, accessors.
class Writer {
public:
    json doc = json::object();
    std::vector<uint8_t> bin;

    Writer() {
        // The arrays are made up front, so the methods below can append and return size - 1 as the
        // new index. The extension lists are left out: they come into being at the first use(), so
        // a file without extensions holds no empty list, which glTF forbids.
        doc["asset"] = {{"version", "2.0"}, {"generator", "headview tests"}};
        for (const char* key : {"buffers", "bufferViews", "accessors", "meshes", "nodes", "materials"})
            doc[key] = json::array();
    }

    // The padding goes before the new data, so the offset returned is a multiple of 4 and the
    // length of the view before it doesn't count the filler. With 154 bytes in the buffer, two
    // zeros are added and the data starts at 156.
    size_t place(const void* data, size_t bytes) {
        while (bin.size() % 4) bin.push_back(0);
        const size_t offset = bin.size();
        const auto* p = static_cast<const uint8_t*>(data);
        bin.insert(bin.end(), p, p + bytes);
        return offset;
    }
    // A stride or target of 0 means the property is left out. The view is always in buffer 0, the
    // one that place() fills; meshoptView builds its own views because they stand in buffer 1.
    int view(const void* data, size_t bytes, int stride = 0, int target = 0) {
        const size_t offset = place(data, bytes);
        json v = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
        if (stride) v["byteStride"] = stride;
        if (target) v["target"] = target;
        doc["bufferViews"].push_back(v);
        return int(doc["bufferViews"].size() - 1);
    }
    int accessor(json a) {
        doc["accessors"].push_back(std::move(a));
        return int(doc["accessors"].size() - 1);
    }
    // Smallest and largest value of each component, as an object to merge into an accessor. The
    // first vertex seeds both ends, so values must hold at least one.
    static json bounds(const std::vector<float>& values, int components) {
        json low = json::array(), high = json::array();
        for (int c = 0; c < components; ++c) {
            float lo = values[size_t(c)], hi = lo;
            for (size_t i = size_t(c); i < values.size(); i += size_t(components)) {
                lo = std::min(lo, values[i]);
                hi = std::max(hi, values[i]);
            }
            low.push_back(lo);
            high.push_back(hi);
        }
        return {{"min", low}, {"max", high}};
    }
    // Float attributes, tightly packed.
    int floats(const std::vector<float>& values, int components, bool withBounds) {
        const char* type = components == 2 ? "VEC2" : components == 3 ? "VEC3" : "VEC4";
        // Four bytes a float. The view is made inside this initialiser, so it is in the document
        // before the accessor that refers to it.
        json a = {{"bufferView", view(values.data(), values.size() * 4, 0, 34962)}, {"componentType", 5126},
                  {"count", values.size() / size_t(components)}, {"type", type}};
        // glTF demands min and max on POSITION, so callers ask for the bounds there and leave them
        // off normals and texture coordinates.
        if (withBounds) a.update(bounds(values, components));
        return accessor(a);
    }
    int indices16(const std::vector<uint32_t>& indices, int mode = 4) {
        // Narrowed without a check: an index above 65535 would wrap. The largest part here, the
        // skull, has 187 vertices. The drawing mode doesn't affect the accessor; callers set it on
        // the primitive.
        std::vector<uint16_t> narrow(indices.begin(), indices.end());
        (void)mode;
        return accessor({{"bufferView", view(narrow.data(), narrow.size() * 2, 0, 34963)},
                         {"componentType", 5123},
                         {"count", narrow.size()},
                         {"type", "SCALAR"}});
    }
    // Returns the node's index. Children must be added before their parent, which lists them by
    // index.
    int node(json n) {
        doc["nodes"].push_back(std::move(n));
        return int(doc["nodes"].size() - 1);
    }
    int mesh(const std::string& name, json primitives) {
        doc["meshes"].push_back({{"name", name}, {"primitives", std::move(primitives)}});
        return int(doc["meshes"].size() - 1);
    }
    // An extension marked required is entered in both lists, as glTF asks. Pushing to a key that
    // doesn't exist yet turns it into an array.
    void use(const char* extension, bool required) {
        doc["extensionsUsed"].push_back(extension);
        if (required) doc["extensionsRequired"].push_back(extension);
    }

    // The file as a .glb: JSON chunk padded with spaces, BIN chunk with zeros.
    std::vector<uint8_t> glb() {
        // The buffer has no uri, which in a .glb means the BIN chunk. Its length is taken here, so
        // everything must have been placed in bin by now. The chunk itself may be up to three
        // bytes longer through padding.
        doc["buffers"] = json::array({{{"byteLength", bin.size()}}});
        return glbWith(doc, bin);
    }
    // Takes the document as it stands, without touching its buffers, so that the meshopt file can
    // declare two. The data comes by value because it is padded in place.
    static std::vector<uint8_t> glbWith(const json& d, std::vector<uint8_t> data) {
        std::string text = d.dump();
        while (text.size() % 4) text += ' ';
        while (data.size() % 4) data.push_back(0);
        std::vector<uint8_t> out;
        // Byte by byte, lowest first, so the output is little-endian on any host.
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
        };
        u32(0x46546C67u);
        u32(2);
        // The total counts the 12-byte header and 8 bytes of length and type before each chunk. A
        // padded JSON text of 1000 bytes and 2000 bytes of data make 3028. The chunk lengths that
        // follow include the padding as well.
        u32(uint32_t(12 + 8 + text.size() + 8 + data.size()));
        u32(uint32_t(text.size()));
        u32(0x4E4F534Au);
        out.insert(out.end(), text.begin(), text.end());
        u32(uint32_t(data.size()));
        u32(0x004E4942u);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

inline std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four digits of 6 bits; bytes past the end count as
        // zero and their digits become '='. The bytes 1, 2 give 0x010200, whose digits are 0, 16
        // and 8: "AQI=".
        const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// The materials: skin, a green nose, the eyes with the iris texture.
inline void addMaterials(Writer& w, const json& eyeTexture, const char* eyeName = "eye white") {
    // Part::material is an index into this array, so the order is fixed: skin 0, nose 1, eye 2.
    // The metallic factor is written out because glTF's default is 1, fully metallic.
    w.doc["materials"] = json::array(
        {{{"name", "skin"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.9, 0.75, 0.6, 1.0}}, {"metallicFactor", 0.0}}}},
         {{"name", "nose"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.2, 0.7, 0.2, 1.0}}, {"metallicFactor", 0.0}}}},
         {{"name", eyeName}, {"pbrMetallicRoughness", {{"baseColorTexture", eyeTexture}, {"metallicFactor", 0.0}}}}});
}

// Draco's encoding of one part, and its attributes' ids.
inline std::vector<uint8_t> dracoPart(const Part& part, std::map<std::string, int>& ids, size_t& points) {
    // The builder takes loose triangles by value and makes its own points when it finishes, so the
    // part's vertex numbering isn't kept. That is why the point count has to be found afterwards
    // and the ids are handed back through `ids`.
    draco::TriangleSoupMeshBuilder builder;
    const int faces = int(part.indices.size() / 3);
    builder.Start(faces);
    const int position = builder.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
    const int normal = builder.AddAttribute(draco::GeometryAttribute::NORMAL, 3, draco::DT_FLOAT32);
    const int uv = part.uvs.empty() ? -1 : builder.AddAttribute(draco::GeometryAttribute::TEX_COORD, 2, draco::DT_FLOAT32);
    for (int f = 0; f < faces; ++f) {
        // The three vertex numbers of this face. They are scaled by 3 for positions and normals
        // and by 2 for texture coordinates to reach the flat arrays.
        const uint32_t* c = &part.indices[size_t(f) * 3];
        builder.SetAttributeValuesForFace(position, draco::FaceIndex(f), &part.positions[c[0] * 3],
                                          &part.positions[c[1] * 3], &part.positions[c[2] * 3]);
        builder.SetAttributeValuesForFace(normal, draco::FaceIndex(f), &part.normals[c[0] * 3], &part.normals[c[1] * 3],
                                          &part.normals[c[2] * 3]);
        if (uv >= 0)
            builder.SetAttributeValuesForFace(uv, draco::FaceIndex(f), &part.uvs[c[0] * 2], &part.uvs[c[1] * 2],
                                              &part.uvs[c[2] * 2]);
    }
    std::unique_ptr<draco::Mesh> mesh = builder.Finalize();
    // The glTF extension refers to attributes by Draco's unique id, which is not the same thing as
    // the attribute's index in the mesh. The keys are the glTF attribute names, so the map goes
    // into the JSON as it is.
    ids["POSITION"] = int(mesh->attribute(position)->unique_id());
    ids["NORMAL"] = int(mesh->attribute(normal)->unique_id());
    if (uv >= 0) ids["TEXCOORD_0"] = int(mesh->attribute(uv)->unique_id());
    draco::Encoder encoder;
    // Quantising loses precision, so decoded values are close to the part's but not equal. At 16
    // bits the skull, 2 units across, has steps of about 0.00003.
    encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, 16);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::NORMAL, 12);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::TEX_COORD, 14);
    draco::EncoderBuffer buffer;
    // On failure the result is empty and `points` keeps the value the caller gave it.
    if (!encoder.EncodeMeshToBuffer(*mesh, &buffer).ok()) return {};
    // The accessors count the points as decoded.
    draco::DecoderBuffer in;
    in.Init(buffer.data(), buffer.size());
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&in);
    points = decoded.ok() ? decoded.value()->num_points() : 0;
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

// meshoptimizer's encoding of a stream into the compressed buffer (0), its
// view standing in the fallback buffer (1) at `fallbackOffset`.
inline int meshoptView(Writer& w, const void* data, size_t count, size_t stride, bool indices, size_t& fallbackOffset) {
    // Sized first to the encoder's upper bound, then cut to the length it reports, in both
    // branches.
    std::vector<uint8_t> encoded;
    if (indices) {
        // Indices arrive as 32-bit values whatever stride says; that argument counts for vertex
        // data alone. They are declared below as 2 bytes each, so they must stay under 65536, the
        // vertex count the bound is given.
        std::vector<unsigned int> wide(static_cast<const uint32_t*>(data), static_cast<const uint32_t*>(data) + count);
        encoded.resize(meshopt_encodeIndexBufferBound(count, 65536));
        encoded.resize(meshopt_encodeIndexBuffer(encoded.data(), encoded.size(), wide.data(), count));
    } else {
        encoded.resize(meshopt_encodeVertexBufferBound(count, stride));
        encoded.resize(meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), data, count, stride));
    }
    const size_t offset = w.place(encoded.data(), encoded.size());
    // The length once decoded, not the compressed one: the skull's 960 indices take 1920 bytes,
    // its 187 positions at 12 bytes 2244.
    const size_t length = count * (indices ? 2 : stride);
    // Two places are described: the extension points at the compressed bytes in buffer 0, while
    // the view around it gives the range in buffer 1 that the decoded data stands for.
    json ext = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", encoded.size()}, {"byteStride", indices ? 2 : stride},
                {"count", count}, {"mode", indices ? "TRIANGLES" : "ATTRIBUTES"}};
    json v = {{"buffer", 1}, {"byteOffset", fallbackOffset}, {"byteLength", length},
              {"extensions", {{"EXT_meshopt_compression", ext}}}};
    // glTF allows a stride on vertex data but not on index views.
    if (!indices) v["byteStride"] = stride;
    v["target"] = indices ? 34963 : 34962;
    // Rounded up to a multiple of 4, so a length of 6 would move on by 8. After the last view the
    // running total is the size of the fallback buffer, which headFile declares.
    fallbackOffset += (length + 3) / 4 * 4;
    w.doc["bufferViews"].push_back(v);
    return int(w.doc["bufferViews"].size() - 1);
}

// Rounds to nearest, halves away from zero, without clamping. Callers stay within 16 bits:
// positions reach 1250 and unit normals 32767.
inline int16_t shortOf(float value) { return int16_t(std::lround(value)); }

// The primitive of one part in the encoding.
inline json primitive(Writer& w, const Part& part, Encoding encoding, size_t& fallbackOffset) {
    // Adds the part's data to the writer and returns the primitive that refers to it; the caller
    // wraps it in a mesh. The first three branches replace the whole layout, the last shares plain
    // float attributes and varies them. fallbackOffset moves on for meshopt alone.
    json attributes;
    json p = {{"material", part.material}};
    const bool eye = !part.uvs.empty();
    if (encoding == Encoding::quantized) {
        // Positions in thousandths (the node scales them back), stride 8.
        std::vector<int16_t> positions, normals;
        // The positions as stored, without the filler component, for the bounds: an accessor's min
        // and max describe its own values, before the node scales them. The nose's apex thus has a
        // maximum z of 1250, not 1.25.
        std::vector<float> quantized;
        for (size_t i = 0; i < part.positions.size(); i += 3) {
            for (int k = 0; k < 3; ++k) {
                positions.push_back(shortOf(part.positions[i + size_t(k)] * 1000));
                quantized.push_back(float(positions.back()));
                normals.push_back(shortOf(part.normals[i + size_t(k)] * 32767));
            }
            // Three shorts are 6 bytes, but vertex strides must be multiples of 4. A fourth, zero,
            // short fills the 8 bytes.
            positions.push_back(0);
            normals.push_back(0);
        }
        json a = {{"bufferView", w.view(positions.data(), positions.size() * 2, 8, 34962)}, {"componentType", 5122},
                  {"count", part.positions.size() / 3}, {"type", "VEC3"}};
        a.update(Writer::bounds(quantized, 3));
        attributes["POSITION"] = w.accessor(a);
        attributes["NORMAL"] = w.accessor({{"bufferView", w.view(normals.data(), normals.size() * 2, 8, 34962)},
                                           {"componentType", 5122}, {"normalized", true},
                                           {"count", part.normals.size() / 3}, {"type", "VEC3"}});
        if (eye) {
            std::vector<uint16_t> uvs;
            // Normalised unsigned shorts: 0 to 1 becomes 0 to 65535, and 0.5 becomes 32768. Two of
            // them are already 4 bytes, so no filler is needed.
            for (float uv : part.uvs) uvs.push_back(uint16_t(std::lround(uv * 65535)));
            attributes["TEXCOORD_0"] = w.accessor({{"bufferView", w.view(uvs.data(), uvs.size() * 2, 0, 34962)},
                                                   {"componentType", 5123}, {"normalized", true},
                                                   {"count", part.uvs.size() / 2}, {"type", "VEC2"}});
        }
        p["indices"] = w.indices16(part.indices);
    } else if (encoding == Encoding::meshopt) {
        const size_t count = part.positions.size() / 3;
        json a = {{"bufferView", meshoptView(w, part.positions.data(), count, 12, false, fallbackOffset)},
                  {"componentType", 5126}, {"count", count}, {"type", "VEC3"}};
        a.update(Writer::bounds(part.positions, 3));
        attributes["POSITION"] = w.accessor(a);
        attributes["NORMAL"] = w.accessor({{"bufferView", meshoptView(w, part.normals.data(), count, 12, false, fallbackOffset)},
                                           {"componentType", 5126}, {"count", count}, {"type", "VEC3"}});
        if (eye)
            attributes["TEXCOORD_0"] = w.accessor({{"bufferView", meshoptView(w, part.uvs.data(), count, 8, false, fallbackOffset)},
                                                   {"componentType", 5126}, {"count", count}, {"type", "VEC2"}});
        p["indices"] = w.accessor({{"bufferView", meshoptView(w, part.indices.data(), part.indices.size(), 2, true, fallbackOffset)},
                                   {"componentType", 5123}, {"count", part.indices.size()}, {"type", "SCALAR"}});
    } else if (encoding == Encoding::draco) {
        std::map<std::string, int> ids;
        size_t points = 0;
        const std::vector<uint8_t> encoded = dracoPart(part, ids, points);
        const int view = w.view(encoded.data(), encoded.size());
        // These accessors have no bufferView: their data is found through the extension on the
        // primitive. The count is that of the decoded points, which may differ from the part's
        // vertices.
        json a = {{"componentType", 5126}, {"count", points}, {"type", "VEC3"}};
        a.update(Writer::bounds(part.positions, 3));
        attributes["POSITION"] = w.accessor(a);
        attributes["NORMAL"] = w.accessor({{"componentType", 5126}, {"count", points}, {"type", "VEC3"}});
        if (eye) attributes["TEXCOORD_0"] = w.accessor({{"componentType", 5126}, {"count", points}, {"type", "VEC2"}});
        p["indices"] = w.accessor({{"componentType", 5125}, {"count", part.indices.size()}, {"type", "SCALAR"}});
        p["extensions"] = {{"KHR_draco_mesh_compression", {{"bufferView", view}, {"attributes", ids}}}};
    } else {
        attributes["POSITION"] = w.floats(part.positions, 3, true);
        attributes["NORMAL"] = w.floats(part.normals, 3, false);
        if (eye && encoding == Encoding::textureTransform) {
            // Stored as the transform (offset 0.5, 0; scale 0.5, 1) takes them back.
            std::vector<float> stored = part.uvs;
            // The inverse of u = 0.5 + 0.5 * stored: the iris centre 0.5 is stored as 0 and 0.25
            // as -0.5. A reader that ignores the transform would find white at the centre. v needs
            // no change.
            for (size_t i = 0; i < stored.size(); i += 2) stored[i] = (stored[i] - 0.5f) / 0.5f;
            attributes["TEXCOORD_0"] = w.floats(stored, 2, false);
        } else if (eye && encoding == Encoding::sparse) {
            // Zeros (the texture's white corner) but for the front half's.
            std::vector<uint16_t> which;
            std::vector<float> values;
            // Vertices are visited in ascending order, as glTF requires of sparse indices. The
            // accessor below names no bufferView for its base, which makes the values not listed
            // zero.
            for (size_t v = 0; v < part.uvs.size() / 2; ++v)
                if (part.normals[v * 3 + 2] > 0) {
                    which.push_back(uint16_t(v));
                    values.insert(values.end(), {part.uvs[v * 2], part.uvs[v * 2 + 1]});
                }
            attributes["TEXCOORD_0"] = w.accessor(
                {{"componentType", 5126}, {"count", part.uvs.size() / 2}, {"type", "VEC2"},
                 {"sparse", {{"count", which.size()},
                             {"indices", {{"bufferView", w.view(which.data(), which.size() * 2)}, {"componentType", 5123}}},
                             {"values", {{"bufferView", w.view(values.data(), values.size() * 4)}}}}}});
        } else if (eye) {
            attributes["TEXCOORD_0"] = w.floats(part.uvs, 2, false);
        }
        if (encoding == Encoding::colors && part.material == 0) {
            std::vector<uint8_t> colors;
            // Red follows the normal's x and blue its y, from 0 at -1 through 128 at 0 to 255 at
            // 1; green stays at 200. The colour thus varies over the skull and shows which way it
            // lies.
            for (size_t i = 0; i < part.positions.size(); i += 3)
                colors.insert(colors.end(), {uint8_t(std::lround(127.5f + 127.5f * part.normals[i])), 200,
                                             uint8_t(std::lround(127.5f + 127.5f * part.normals[i + 1])), 255});
            attributes["COLOR_0"] = w.accessor({{"bufferView", w.view(colors.data(), colors.size(), 0, 34962)},
                                                {"componentType", 5121}, {"normalized", true},
                                                {"count", colors.size() / 4}, {"type", "VEC4"}});
        }
        if (encoding == Encoding::stripsAndFans && part.material == 1) {
            // The nose's apex and its base around it.
            p["mode"] = 6;
            // The fan starts at the apex, and the loop adds corner a of each side from nose()'s
            // nine floats a side. The apex gets one normal straight ahead and each corner that of
            // the side it begins, so the shading is smooth here, not flat.
            std::vector<float> fan = {part.positions.begin(), part.positions.begin() + 3};
            std::vector<float> normals = {0, 0, 1};
            for (int k = 0; k < 4; ++k) {
                fan.insert(fan.end(), part.positions.begin() + k * 9 + 3, part.positions.begin() + k * 9 + 6);
                normals.insert(normals.end(), part.normals.begin() + k * 9, part.normals.begin() + k * 9 + 3);
            }
            fan.insert(fan.end(), fan.begin() + 3, fan.begin() + 6);
            normals.insert(normals.end(), normals.begin() + 3, normals.begin() + 6);
            attributes["POSITION"] = w.floats(fan, 3, true);
            attributes["NORMAL"] = w.floats(normals, 3, false);
        } else {
            // Without a mode, the primitive is a list of triangles by default.
            p["indices"] = w.indices16(part.indices);
        }
    }
    p["attributes"] = attributes;
    return p;
}

// The skull as one triangle strip per band of the sphere (10 rings of 17).
inline json skullStrips(Writer& w, const Part& part) {
    // The 10 and 17 here repeat the rings and segments + 1 that headParts gives the skull; change
    // them together. The ten primitives share one pair of attribute accessors and differ in their
    // indices.
    json primitives = json::array();
    const int positions = w.floats(part.positions, 3, true), normals = w.floats(part.normals, 3, false);
    for (uint32_t r = 0; r < 10; ++r) {
        std::vector<uint32_t> strip;
        // Alternates between the upper and lower row: 0, 17, 1, 18 and so on, 34 indices for 32
        // triangles. A strip flips every second triangle, so the winding comes out as in sphere().
        for (uint32_t s = 0; s <= 16; ++s) strip.insert(strip.end(), {r * 17 + s, (r + 1) * 17 + s});
        primitives.push_back({{"attributes", {{"POSITION", positions}, {"NORMAL", normals}}},
                              {"indices", w.indices16(strip)}, {"mode", 5}, {"material", 0}});
    }
    return primitives;
}

// The head written in one encoding: the model file and those beside it.
inline Files headFile(Encoding encoding) {
    // Parts become meshes, then nodes under one root, then a scene; the buffers and image are
    // written last, when the binary data is complete. Several node numbers are fixed by the order
    // in which this function adds them.
    std::vector<Part> parts = headParts();
    if (encoding == Encoding::vrm0) turnAboutY(parts);
    Writer w;
    const std::vector<uint8_t> png = irisPng();
    json eyeTexture = {{"index", 0}};
    if (encoding == Encoding::textureTransform)
        eyeTexture["extensions"] = {{"KHR_texture_transform", {{"offset", {0.5, 0.0}}, {"scale", {0.5, 1.0}}}}};
    // An avatar's eye material gets a name that doesn't mention eyes, so that the humanoid bones
    // are what identifies them.
    const bool avatar = encoding == Encoding::vrm0 || encoding == Encoding::vrm1;
    addMaterials(w, eyeTexture, avatar ? "gloss" : "eye white");
    w.doc["textures"] = json::array({{{"source", 0}, {"sampler", 0}}});
    // Magnification takes the nearest texel, which keeps the iris square hard-edged. The colors
    // encoding clamps in u and mirrors in v; the others repeat.
    w.doc["samplers"] = json::array({{{"magFilter", 9728}, {"wrapS", encoding == Encoding::colors ? 33071 : 10497},
                                      {"wrapT", encoding == Encoding::colors ? 33648 : 10497}}});
    if (encoding == Encoding::quantized) w.use("KHR_mesh_quantization", true);
    if (encoding == Encoding::textureTransform) w.use("KHR_texture_transform", true);
    if (encoding == Encoding::meshopt) w.use("EXT_meshopt_compression", true);
    if (encoding == Encoding::draco) w.use("KHR_draco_mesh_compression", true);

    size_t fallback = 0;
    std::vector<int> meshes;
    for (const Part& part : parts)
        meshes.push_back(w.mesh(part.name, encoding == Encoding::stripsAndFans && part.material == 0
                                               ? skullStrips(w, part)
                                               : json::array({primitive(w, part, encoding, fallback)})));
    json children = json::array();
    const char* names[4] = {"skull", "nose", "left_eye", "right_eye"};
    if (encoding == Encoding::vrm0 || encoding == Encoding::vrm1) {
        // Names that say nothing of eyes on the eyes, eye names on two studs at the back.
        names[2] = "button_a";
        names[3] = "button_b";
        // The back of the head is at +z for the VRM 0.x avatar, which was turned, and at -z for
        // the other.
        const float studs[2][3] = {{0.3f, 0.5f, encoding == Encoding::vrm0 ? 0.8f : -0.8f},
                                   {-0.3f, 0.5f, encoding == Encoding::vrm0 ? 0.8f : -0.8f}};
        // The studs must be added before the parts: they become nodes 0 and 1, the skull 2, the
        // nose 3 and the eyes 4 and 5, the numbers the humanoid bones give below. They are plain
        // floats with the nose's material.
        for (int k = 0; k < 2; ++k) {
            Part stud = sphere(k == 0 ? "EyeLeft" : "EyeRight", 1, studs[k], 0.1f, 4, 6, false);
            children.push_back(w.node({{"name", k == 0 ? "Eye_L" : "Eye_R"},
                                       {"mesh", w.mesh(stud.name, json::array({primitive(w, stud, Encoding::floats, fallback)}))}}));
        }
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        json n = {{"name", names[i]}, {"mesh", meshes[i]}};
        // Undoes the factor of 1000 that primitive put on the positions.
        if (encoding == Encoding::quantized) n["scale"] = {0.001, 0.001, 0.001};
        children.push_back(w.node(n));
    }
    json root = {{"name", "head"}, {"children", children}};
    if (encoding == Encoding::transforms) {
        // The mesh data lying down (up along +z), stood up by the root's turn
        // of -90 degrees about x, moved and scaled; the eyes placed by
        // matrices, the right one the left one's mesh mirrored in x.
        for (Part& part : parts)
            for (std::vector<float>* values : {&part.positions, &part.normals})
                for (size_t i = 0; i + 2 < values->size(); i += 3) {
                    // Both are read before either is overwritten. (x, y, z) becomes (x, -z, y), so
                    // the face looks along -y; the root's turn takes it back to (x, y, z).
                    const float y = (*values)[i + 1], z = (*values)[i + 2];
                    (*values)[i + 1] = -z;
                    (*values)[i + 2] = y;
                }
        // A fresh writer drops the meshes, nodes and binary data made above from the upright
        // parts. The materials, textures and samplers don't depend on them and are set again.
        Writer lying;
        addMaterials(lying, eyeTexture);
        lying.doc["textures"] = w.doc["textures"];
        lying.doc["samplers"] = w.doc["samplers"];
        w = lying;
        // The left eye brought to the origin. In the lying axes its centre (0.38, 0.2, 0.8) has
        // become (0.38, -0.8, 0.2), which is what is taken off here and what the matrix puts back.
        Part eye = parts[2];
        for (size_t i = 0; i < eye.positions.size(); i += 3) {
            eye.positions[i] -= 0.38f;
            eye.positions[i + 1] -= -0.8f;
            eye.positions[i + 2] -= 0.2f;
        }
        const int skull = w.mesh("skull", json::array({primitive(w, parts[0], encoding, fallback)}));
        const int noseMesh = w.mesh("nose", json::array({primitive(w, parts[1], encoding, fallback)}));
        const int eyeMesh = w.mesh("eye", json::array({primitive(w, eye, encoding, fallback)}));
        // Matrices are column-major, with the translation in the last four numbers. The right
        // eye's -1 takes a vertex at x = 0.1 to -0.48. Its determinant is negative, so a reader
        // has to reverse the winding of its triangles.
        json kids = json::array(
            {w.node({{"name", "skull"}, {"mesh", skull}}), w.node({{"name", "nose"}, {"mesh", noseMesh}}),
             w.node({{"name", "left_eye"}, {"mesh", eyeMesh},
                     {"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.38, -0.8, 0.2, 1}}}),
             w.node({{"name", "right_eye"}, {"mesh", eyeMesh},
                     {"matrix", {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.38, -0.8, 0.2, 1}}})});
        // The quaternion (x, y, z, w) = (-h, 0, 0, h) is the turn of -90 degrees about x. Scale
        // applies first, then the turn, then the move: the skull's top, stored at (0, 0, 1), ends
        // at (5, 2, 0).
        const double h = std::sqrt(0.5);
        root = {{"name", "head"}, {"children", kids}, {"translation", {5, 0, 0}}, {"rotation", {-h, 0, 0, h}},
                {"scale", {2, 2, 2}}};
    }
    // Added after its children, so in an avatar it is node 6. The head bone refers to it through
    // this variable, while the eye bones use fixed numbers.
    const int top = w.node(root);
    w.doc["scenes"] = json::array({{{"nodes", {top}}}});
    w.doc["scene"] = 0;
    if (encoding == Encoding::vrm0) {
        w.use("VRM", false);
        // VRM 0.x lists its bones as an array of bone and node pairs; VRM 1.0 below has an object
        // keyed by bone name. Both extensions are declared as used but not required, so a plain
        // glTF reader may still open the file.
        w.doc["extensions"]["VRM"] = {
            {"specVersion", "0.0"},
            {"humanoid", {{"humanBones", json::array({{{"bone", "head"}, {"node", top}},
                                                       {{"bone", "leftEye"}, {"node", 4}},
                                                       {{"bone", "rightEye"}, {"node", 5}}})}}}};
    }
    if (encoding == Encoding::vrm1) {
        w.use("VRMC_vrm", false);
        w.doc["extensions"]["VRMC_vrm"] = {
            {"specVersion", "1.0"},
            {"humanoid", {{"humanBones", {{"head", {{"node", top}}}, {"leftEye", {{"node", 4}}}, {"rightEye", {{"node", 5}}}}}}}};
    }

    Files out;
    if (encoding == Encoding::quantized || encoding == Encoding::transforms) {
        // A .gltf with its buffer and image beside it, their names percent-encoded.
        out.name = "head.gltf";
        // The URI holds %20 where the file's key below holds a space, so a reader must decode the
        // URI to find the file. The same goes for the image.
        w.doc["buffers"] = json::array({{{"byteLength", w.bin.size()}, {"uri", "head%20data.bin"}}});
        w.doc["images"] = json::array({{{"uri", "iris%20map.png"}}});
        const std::string text = w.doc.dump(1);
        out.files[out.name] = std::vector<uint8_t>(text.begin(), text.end());
        out.files["head data.bin"] = w.bin;
        out.files["iris map.png"] = png;
        return out;
    }
    if (encoding == Encoding::textureTransform) {
        out.name = "head.gltf";
        // The image is encoded apart from the buffer, so the binary data holds geometry alone.
        w.doc["buffers"] = json::array(
            {{{"byteLength", w.bin.size()}, {"uri", "data:application/octet-stream;base64," + base64(w.bin)}}});
        w.doc["images"] = json::array({{{"uri", "data:image/png;base64," + base64(png)}}});
        const std::string text = w.doc.dump();
        out.files[out.name] = std::vector<uint8_t>(text.begin(), text.end());
        return out;
    }
    // A .glb (a .vrm for the avatars), the image in its binary chunk.
    w.doc["images"] = json::array({{{"bufferView", w.view(png.data(), png.size())}, {"mimeType", "image/png"}}});
    out.name = encoding == Encoding::vrm0 || encoding == Encoding::vrm1 ? "avatar.vrm" : "head.glb";
    // By now the image has been added to the binary data, so its size is included. The second
    // buffer has neither uri nor bytes and is marked as a fallback. glb() won't do here, since it
    // would replace both entries with a single buffer.
    if (encoding == Encoding::meshopt) {
        w.doc["buffers"] = json::array({{{"byteLength", w.bin.size()}},
                                         {{"byteLength", fallback},
                                          {"extensions", {{"EXT_meshopt_compression", {{"fallback", true}}}}}}});
        out.files[out.name] = Writer::glbWith(w.doc, w.bin);
        return out;
    }
    out.files[out.name] = w.glb();
    return out;
}

}  // namespace gltf_bytes
