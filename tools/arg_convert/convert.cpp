#include "tools/arg_convert/convert.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "model/head_folder.h"
#include "model/read_table.h"
#include "tools/arg_convert/eye_tilt.h"
#include "tools/arg_convert/images.h"
#include "model/model_writer.h"

namespace {

// Side of a solid-colour texture; sampled at its centre only.
constexpr int kSolidSide = 2;
constexpr int kPlaceholderSide = 2;
const float kPlaceholderColour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
// With --merge-materials, the materials with most faces keep slots 2 to 6
// and all others share the last slot as cells of a grid.
constexpr int kSharedSlot = kTextureSlots - 1;
constexpr int kAtlasSide = kMaxTextureSide;

// A position key: the float bits, with -0 taken as 0.
struct PositionKey {
    uint32_t bits[3];
    bool operator==(const PositionKey& other) const { return std::memcmp(bits, other.bits, sizeof bits) == 0; }
};

struct PositionHash {
    size_t operator()(const PositionKey& key) const {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t b : key.bits) h = (h ^ b) * 1099511628211ull;
        return size_t(h);
    }
};

PositionKey keyOf(const float* p) {
    PositionKey key;
    for (int k = 0; k < 3; ++k) {
        float v = p[k] == 0.0f ? 0.0f : p[k];
        std::memcpy(&key.bits[k], &v, sizeof v);
    }
    return key;
}

size_t countPositions(const std::vector<SourceMesh>& meshes) {
    std::unordered_set<PositionKey, PositionHash> seen;
    for (const SourceMesh& mesh : meshes)
        for (uint32_t index : mesh.indices) seen.insert(keyOf(mesh.vertices[index].position));
    return seen.size();
}

// One line on standard error that counts up, for large inputs.
class Progress {
public:
    Progress(int64_t total, const char* what) : total_(total), what_(what), shown_(total > kProgressFaces) {}
    ~Progress() {
        if (shown_ && last_ >= 0) std::fprintf(stderr, "\rarg-convert: %s: 100%% of %lld faces\n", what_,
                                               static_cast<long long>(total_));
    }
    void step(int64_t done) {
        if (!shown_) return;
        const int percent = int(done * 100 / std::max<int64_t>(1, total_));
        if (percent == last_) return;
        last_ = percent;
        std::fprintf(stderr, "\rarg-convert: %s: %3d%% of %lld faces", what_, percent, static_cast<long long>(total_));
        std::fflush(stderr);
    }

private:
    int64_t total_;
    const char* what_;
    bool shown_;
    int last_ = -1;
};

std::string describeColour(const float* c) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", int(std::lround(std::clamp(c[0], 0.0f, 1.0f) * 255)),
                  int(std::lround(std::clamp(c[1], 0.0f, 1.0f) * 255)), int(std::lround(std::clamp(c[2], 0.0f, 1.0f) * 255)));
    return text;
}

std::string inQuotes(const std::string& name) { return "\"" + name + "\""; }

// Simplifies every mesh to about `ratio` of its triangles. Borders between
// meshes (where materials meet) stay put when `lockBorders` holds, so the
// pieces still meet.
std::vector<SourceMesh> simplified(const std::vector<SourceMesh>& meshes, double ratio, bool lockBorders, bool sloppy) {
    std::vector<SourceMesh> out = meshes;
    for (SourceMesh& mesh : out) {
        const size_t target = std::max<size_t>(3, size_t(double(mesh.indices.size() / 3) * ratio) * 3);
        if (target >= mesh.indices.size()) continue;
        std::vector<uint32_t> result(mesh.indices.size());
        const float* positions = mesh.vertices[0].position;
        size_t kept = sloppy ? meshopt_simplifySloppy(result.data(), mesh.indices.data(), mesh.indices.size(), positions,
                                                      mesh.vertices.size(), sizeof(SourceVertex), target, 1.0f, nullptr)
                             : meshopt_simplify(result.data(), mesh.indices.data(), mesh.indices.size(), positions,
                                                mesh.vertices.size(), sizeof(SourceVertex), target, 1.0f,
                                                lockBorders ? meshopt_SimplifyLockBorder : 0, nullptr);
        result.resize(kept);
        mesh.indices.swap(result);
    }
    out.erase(std::remove_if(out.begin(), out.end(), [](const SourceMesh& m) { return m.indices.empty(); }), out.end());
    return out;
}

int64_t triangleCount(const std::vector<SourceMesh>& meshes) {
    int64_t count = 0;
    for (const SourceMesh& mesh : meshes) count += int64_t(mesh.indices.size() / 3);
    return count;
}

// Reduces the meshes until the format can index them; false when even the
// coarsest attempt keeps too many positions.
bool simplifyToFit(std::vector<SourceMesh>& meshes, size_t& positions, std::vector<std::string>& summary) {
    const int64_t faces = triangleCount(meshes);
    double ratio = std::min(0.95 * double(kMaxPositions) / double(positions), 0.95 * double(maxFaces()) / double(faces));
    ratio = std::min(ratio, 1.0);
    // Careful first (borders kept, so materials still meet), then freer,
    // then sloppy clustering as the last resort.
    const struct {
        bool lockBorders, sloppy;
    } kAttempts[] = {{true, false}, {true, false}, {true, false}, {false, false}, {false, false}, {false, true},
                     {false, true}, {false, true}};
    Progress progress(faces, "simplifying");
    int attempt = 0;
    for (const auto& how : kAttempts) {
        progress.step(faces * attempt++ / int64_t(std::size(kAttempts)));
        std::vector<SourceMesh> candidate = simplified(meshes, ratio, how.lockBorders, how.sloppy);
        const size_t got = countPositions(candidate);
        const int64_t gotFaces = triangleCount(candidate);
        if (got <= kMaxPositions && gotFaces <= maxFaces() && gotFaces > 0) {
            summary.push_back("simplified from " + std::to_string(faces) + " faces and " + std::to_string(positions) +
                              " positions to " + std::to_string(gotFaces) + " faces and " + std::to_string(got) +
                              " positions");
            meshes.swap(candidate);
            positions = got;
            return true;
        }
        if (got > 0) ratio *= std::min(0.9, 0.9 * double(kMaxPositions) / double(got));
        else ratio *= 0.5;
    }
    return false;
}

// How one source material's texture coordinates reach its slot.
struct MaterialPlacement {
    int slot = -1;
    bool solid = false;  // its texture is one colour: every corner samples the centre
    bool cell = false;   // a cell of the shared slot's grid
    int column = 0, row = 0, grid = 1, cellPixels = 1;
};

struct Slot {
    std::string label;           // what it holds, for the summary
    std::vector<int> materials;  // source materials drawn with it
    bool placeholder = false;
};

int findMaterial(const std::vector<SourceMaterial>& materials, const std::string& name) {
    for (size_t i = 0; i < materials.size(); ++i)
        if (materials[i].name == name) return int(i);
    for (size_t i = 0; i < materials.size(); ++i) {
        const std::string& other = materials[i].name;
        if (other.size() == name.size() &&
            std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return int(i);
    }
    return -1;
}

std::string materialList(const SourceModel& source, const std::vector<int>& which) {
    std::string out;
    for (int index : which) {
        const SourceMaterial& m = source.materials[size_t(index)];
        out += "\n  " + inQuotes(m.name) + " (" + std::to_string(m.faces) + " faces, " +
               (m.texture.empty() ? "untextured" : "texture " + m.texture) + ")";
    }
    return out;
}

// The image a material is drawn with: its texture, or its diffuse colour
// when it has none that can be used.
Image materialImage(const SourceModel& source, int index, bool& solid, std::string& described,
                    std::vector<std::string>& warnings) {
    const SourceMaterial& m = source.materials[size_t(index)];
    solid = true;
    auto fallback = [&](const std::string& why) {
        if (!why.empty()) warnings.push_back("material " + inQuotes(m.name) + ": " + why + "; it is drawn in its diffuse colour " +
                                             describeColour(m.diffuse));
        described = "solid colour " + describeColour(m.diffuse) + " from its diffuse colour";
        return solidImage(kSolidSide, m.diffuse);
    };
    if (m.texture.empty()) return fallback("");
    if (!m.hasUvs) return fallback("texture " + m.texture + " but no texture coordinates");
    Image image;
    std::string error;
    if (m.embedded) {
        if (m.embeddedHeight == 0) {
            if (!decodeImageMemory(m.embeddedData.data(), m.embeddedData.size(), image, error))
                return fallback("embedded texture " + m.texture + " cannot be decoded: " + error);
        } else {
            image.width = int(m.embeddedWidth);
            image.height = int(m.embeddedHeight);
            image.channels = 4;
            image.pixels.resize(m.embeddedData.size());
            for (size_t i = 0; i + 3 < m.embeddedData.size(); i += 4) {
                image.pixels[i] = m.embeddedData[i + 2];
                image.pixels[i + 1] = m.embeddedData[i + 1];
                image.pixels[i + 2] = m.embeddedData[i];
                image.pixels[i + 3] = m.embeddedData[i + 3];
            }
        }
        described = "embedded texture " + m.texture;
    } else {
        const std::string path = resolveTexturePath(m.texture, source.folder);
        if (path.empty()) return fallback("texture " + m.texture + " not found beside the model");
        if (!decodeImageFile(path, image, error)) return fallback(path + " cannot be decoded: " + error);
        described = "texture " + path;
    }
    if (image.empty()) return fallback("texture " + m.texture + " is empty");
    described += " (" + std::to_string(image.width) + "x" + std::to_string(image.height) + ")";
    solid = false;
    return image;
}

// The shared slot: one cell per material, in a grid of power-of-two side.
Image buildAtlas(const SourceModel& source, const std::vector<int>& materials,
                 std::vector<MaterialPlacement>& placement, std::vector<std::string>& warnings) {
    int grid = 1;
    while (grid * grid < int(materials.size())) grid *= 2;
    const int cell = kAtlasSide / grid;
    Image atlas;
    atlas.width = kAtlasSide;
    atlas.height = kAtlasSide;
    atlas.channels = 4;
    atlas.pixels.assign(size_t(kAtlasSide) * kAtlasSide * 4, 255);
    for (size_t i = 0; i < materials.size(); ++i) {
        bool solid = false;
        std::string described;
        Image image = materialImage(source, materials[i], solid, described, warnings);
        Image scaled = resized(image, cell, cell);
        const int column = int(i) % grid, row = int(i) / grid;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const uint8_t* from = &scaled.pixels[(size_t(y) * size_t(cell) + size_t(x)) * size_t(scaled.channels)];
                uint8_t* to = &atlas.pixels[((size_t(row) * cell + y) * kAtlasSide + size_t(column) * cell + x) * 4];
                for (int c = 0; c < 3; ++c) to[c] = from[c];
                to[3] = scaled.channels == 4 ? from[3] : 255;
            }
        MaterialPlacement& place = placement[size_t(materials[i])];
        place.slot = kSharedSlot;
        place.solid = false;
        place.cell = true;
        place.column = column;
        place.row = row;
        place.grid = grid;
        place.cellPixels = cell;
    }
    return atlas;
}

// The corner's texture coordinates in its slot's image.
void placeCorner(const MaterialPlacement& place, const float uv[2], float shift[2], float out[2]) {
    if (place.solid) {
        out[0] = 0.5f;
        out[1] = 0.5f;
        return;
    }
    float u = uv[0] - shift[0];
    float v = uv[1] - shift[1];
    if (!place.cell) {
        out[0] = u;
        out[1] = v;
        return;
    }
    // Inside the cell, half a texel from its edges so that linear filtering
    // never reaches the neighbour.
    const float inset = 0.5f / float(place.cellPixels);
    u = inset + std::clamp(u, 0.0f, 1.0f) * (1.0f - 2 * inset);
    v = inset + std::clamp(v, 0.0f, 1.0f) * (1.0f - 2 * inset);
    const float g = float(place.grid);
    out[0] = (float(place.column) + u) / g;
    // Rows of the grid count from the image's top; t counts from its bottom.
    out[1] = (float(place.grid - 1 - place.row) + v) / g;
}

}  // namespace

int64_t maxFaces() { return int64_t(kMaxTableBytes / sizeof(Face)); }

ConvertResult convertModel(SourceModel& source, const ConvertOptions& options, const std::string& outdir,
                           const std::string& name) {
    ConvertResult result;
    auto fail = [&](ConvertFault fault, const std::string& error) {
        result.fault = fault;
        result.error = error;
        return result;
    };
    if (source.triangles() == 0) return fail(ConvertFault::badData, "has no triangles");

    // Materials to slots.
    std::vector<int> used;
    for (size_t i = 0; i < source.materials.size(); ++i)
        if (source.materials[i].faces > 0) used.push_back(int(i));
    int eyes[2] = {-1, -1};
    if (options.haveEyes) {
        for (int k = 0; k < 2; ++k) {
            eyes[k] = findMaterial(source.materials, options.eyes[k]);
            if (eyes[k] < 0) {
                std::vector<int> all;
                for (size_t i = 0; i < source.materials.size(); ++i) all.push_back(int(i));
                return fail(ConvertFault::badUsage, "--eyes: no material is named " + inQuotes(options.eyes[k]) +
                                                        "; the materials are:" + materialList(source, all));
            }
        }
        if (eyes[0] == eyes[1]) return fail(ConvertFault::badUsage, "--eyes names the same material twice");
    }
    std::vector<int> others;
    for (int index : used)
        if (index != eyes[0] && index != eyes[1]) others.push_back(index);
    const int freeSlots = kTextureSlots - kFirstFreeSlot;
    if (int(others.size()) > freeSlots && !options.mergeMaterials)
        return fail(ConvertFault::badData,
                    "has " + std::to_string(others.size()) + " materials besides the eyes, but only " +
                        std::to_string(freeSlots) + " texture slots (2 to 7) are free; --merge-materials packs them:" +
                        materialList(source, others));

    std::vector<Slot> slots(kFirstFreeSlot);
    std::vector<MaterialPlacement> placement(source.materials.size());
    for (int k = 0; k < 2; ++k) {
        if (eyes[k] >= 0) {
            slots[size_t(k)].materials.push_back(eyes[k]);
            placement[size_t(eyes[k])].slot = k;
        } else {
            slots[size_t(k)].placeholder = true;
        }
    }
    std::vector<int> own = others, shared;
    if (int(others.size()) > freeSlots) {
        std::stable_sort(own.begin(), own.end(), [&](int a, int b) {
            return source.materials[size_t(a)].faces > source.materials[size_t(b)].faces;
        });
        shared.assign(own.begin() + (freeSlots - 1), own.end());
        own.resize(size_t(freeSlots - 1));
        std::sort(own.begin(), own.end());
    }
    for (int index : own) {
        placement[size_t(index)].slot = int(slots.size());
        slots.push_back(Slot{"", {index}, false});
    }
    if (!shared.empty()) slots.push_back(Slot{"", shared, false});

    // Too many positions for 16-bit indices, or faces for the reader's table.
    size_t positions = countPositions(source.meshes);
    if (positions > kMaxPositions || source.triangles() > maxFaces()) {
        const std::string counts = std::to_string(source.triangles()) + " faces and " + std::to_string(positions) +
                                   " distinct vertex positions";
        if (!options.simplify)
            return fail(ConvertFault::badData, "has " + counts + "; the format holds at most " +
                                                   std::to_string(kMaxPositions) + " positions and the viewer " +
                                                   std::to_string(maxFaces()) + " faces; --simplify reduces it");
        if (!simplifyToFit(source.meshes, positions, result.summary))
            return fail(ConvertFault::badData, "has " + counts + " and cannot be simplified below " +
                                                   std::to_string(kMaxPositions) + " positions");
    }

    // Textures, before the faces: a texture that cannot be had makes its
    // material solid, which changes its corners' coordinates.
    std::error_code fsError;
    std::filesystem::create_directories(outdir, fsError);
    if (!std::filesystem::is_directory(outdir, fsError))
        return fail(ConvertFault::cannotWrite, outdir + ": cannot create the folder");
    for (size_t s = 0; s < slots.size(); ++s) {
        Slot& slot = slots[s];
        Image image;
        std::string described;
        if (slot.placeholder) {
            image = solidImage(kPlaceholderSide, kPlaceholderColour);
            described = "placeholder (no face uses it)";
        } else if (slot.materials.size() > 1) {
            image = buildAtlas(source, slot.materials, placement, result.warnings);
            described = std::to_string(slot.materials.size()) + " materials in a grid:";
            for (int index : slot.materials) described += " " + inQuotes(source.materials[size_t(index)].name);
        } else {
            const int index = slot.materials[0];
            bool solid = false;
            image = toPowerOfTwo(materialImage(source, index, solid, described, result.warnings));
            placement[size_t(index)].solid = solid;
            described = "material " + inQuotes(source.materials[size_t(index)].name) + ", " + described;
        }
        const std::string path = outdir + "/" + textureFileNames[s];
        if (!writeTga(path, image)) return fail(ConvertFault::cannotWrite, path + ": cannot write the texture");
        result.summary.push_back("slot " + std::to_string(s) + " " + textureFileNames[s] + " " +
                                 std::to_string(image.width) + "x" + std::to_string(image.height) + ": " + described +
                                 (s < 2 && !slot.placeholder ? " (eye)" : ""));
    }

    // Positions into the vertex table, corners into faces.
    Model model;
    model.version = options.version;
    setName(model.name, name);
    std::unordered_map<PositionKey, uint32_t, PositionHash> positionIndex;
    std::vector<const float*> uniquePositions;
    const int64_t faceTotal = source.triangles();
    allocateTable(model.mesh.geometry.numFaces, model.mesh.geometry.faces, int32_t(faceTotal));
    Progress progress(faceTotal, "building faces");
    int64_t f = 0;
    for (const SourceMesh& mesh : source.meshes) {
        const MaterialPlacement& place = placement[size_t(mesh.material)];
        for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3, ++f) {
            progress.step(f);
            Face& face = model.mesh.geometry.faces[f];
            face.materialIndex = int16_t(place.slot);
            // A face that lies within one repeat of a tiled texture is moved
            // into the first: the viewer clamps coordinates to 0..1.
            float shift[2] = {0, 0};
            for (int axis = 0; axis < 2; ++axis) {
                float low = std::numeric_limits<float>::infinity(), high = -low;
                for (int k = 0; k < 3; ++k) {
                    const float value = mesh.vertices[mesh.indices[t + size_t(k)]].uv[axis];
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
                const float tile = std::floor(low);
                if (std::isfinite(tile) && high - tile <= 1.0f) shift[axis] = tile;
            }
            for (int k = 0; k < 3; ++k) {
                const SourceVertex& corner = mesh.vertices[mesh.indices[t + size_t(k)]];
                auto [it, added] = positionIndex.emplace(keyOf(corner.position), uint32_t(uniquePositions.size()));
                if (added) uniquePositions.push_back(corner.position);
                face.vertexIndices[k] = uint16_t(it->second);
                for (int c = 0; c < 3; ++c) face.cornerNormals[k][c] = corner.normal[c];
                placeCorner(place, corner.uv, shift, face.cornerTexCoords[k]);
            }
        }
    }

    // Centre and scale.
    float low[3], high[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = std::numeric_limits<float>::infinity();
        high[c] = -low[c];
    }
    for (const float* p : uniquePositions)
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
    double centre[3] = {0, 0, 0};
    double extent = 0;
    for (int c = 0; c < 3; ++c) {
        if (options.centre) centre[c] = (double(low[c]) + double(high[c])) / 2;
        extent = std::max(extent, double(high[c]) - double(low[c]));
    }
    const double scale = options.haveScale ? options.scale : extent > 0 ? kTargetSize / extent : 1.0;
    allocateTable(model.mesh.geometry.numVertices, model.mesh.geometry.vertices, int32_t(uniquePositions.size()));
    for (size_t i = 0; i < uniquePositions.size(); ++i) {
        Vertex& v = model.mesh.geometry.vertices[i];
        v.x = float((uniquePositions[i][0] - centre[0]) * scale);
        v.y = float((uniquePositions[i][1] - centre[1]) * scale);
        v.z = float((uniquePositions[i][2] - centre[2]) * scale);
    }
    if (options.untiltEyes && !untiltEyes(model, kMaxPositions))
        return fail(ConvertFault::badData, "--untilt-eyes: the turned eyes take the vertex table past " +
                                               std::to_string(kMaxPositions) + " positions");
    allocateTable(model.mesh.numTextureEntries, model.mesh.textureEntries, int32_t(slots.size()));
    for (size_t s = 0; s < slots.size(); ++s) {
        const Slot& slot = slots[s];
        std::string entry = slot.placeholder ? "placeholder" : source.materials[size_t(slot.materials[0])].name;
        if (slot.materials.size() > 1) entry = "shared";
        setName(model.mesh.textureEntries[s].name, entry);
    }

    const std::string modelPath = outdir + "/" + kModelFileName;
    if (!writeModelFile(model, modelPath)) return fail(ConvertFault::cannotWrite, modelPath + ": cannot write the model");
    result.faces = model.mesh.geometry.numFaces;
    result.vertices = model.mesh.geometry.numVertices;
    char line[256];
    std::snprintf(line, sizeof line, "%s: %lld faces, %lld vertices, %d texture slots, version %u, scaled by %g",
                  modelPath.c_str(), static_cast<long long>(result.faces), static_cast<long long>(result.vertices),
                  int(slots.size()), unsigned(options.version), scale);
    result.summary.insert(result.summary.begin(), line);
    return result;
}
