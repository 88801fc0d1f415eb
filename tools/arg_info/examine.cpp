#include "tools/arg_info/examine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "model/head_folder.h"
#include "io/file_stream.h"
#include "textures/tga_header.h"
#include "model/model.h"
#include "model/node_tree.h"
#include "model/read_table.h"

namespace {

// Sizes of the records' fixed parts in the file.
constexpr int64_t kAttributeSetFixed = 83;
constexpr int64_t kAttributeSize = 324;
constexpr int64_t kNodeFixed = 155;
constexpr int64_t kNamedBlockSize = 128;
constexpr int64_t kKeySetFixed = 2;
constexpr int64_t kKeySize = 16;
constexpr int64_t kWideFaceSize = 116;
constexpr int64_t kNarrowFaceSize = 84;
constexpr int64_t kVertexSize = 30;
constexpr int64_t kTextureEntrySize = 1094;
constexpr int64_t kValueEntrySize = 70;
constexpr int64_t kListEntryFixed = 94;
constexpr int64_t kListItemSize = 4;
constexpr int64_t kLabelEntrySize = 66;

constexpr size_t kBadFaceExamples = 5;

// Half the height that the camera sees at the model's origin: it stands
// kCameraDistance in front of a 70-degree field of view.
const double kViewHalfHeight = kCameraDistance * std::tan(kFieldOfView / 2 * M_PI / 180);

// The model reader's stream, counting what the reader asks for and gets.
class CountingStream : public InputFileStream {
public:
    explicit CountingStream(const char* path) : InputFileStream(path) {}

    int read(void* buffer, int32_t count) override {
        int got = InputFileStream::read(buffer, count);
        if (count > 0) requested += count;
        if (got > 0) delivered += got;
        return got;
    }

    int64_t requested = 0;
    int64_t delivered = 0;
};

std::string printable(const uint8_t* bytes, size_t size, bool stopAtZero) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        uint8_t c = bytes[i];
        if (c == 0 && stopAtZero) break;
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out;
}

struct Segment {
    const char* table;
    int64_t index;  // -1 while at the count
};

// Walks the tree that the reader filled, in file order, with the offset
// that each part has in the file. It reads no byte itself: the counts are
// the ones the reader stored, so the walk ends where the reader ended.
class Walker {
public:
    Walker(ModelReport& report, int64_t fileSize, uint32_t version)
        : report_(report), fileSize_(fileSize), version_(version) {}

    int64_t offset = kHeaderSize;
    // Where the reader's last read ended when it gave up.
    int64_t stoppedAt = -1;

    void section(const char* name) { section_ = name; }

    // `size` bytes that the reader reads for `field` of the current record.
    void span(int64_t size, const char* field) {
        if (!report_.truncation && offset + size > fileSize_) {
            report_.truncation = here(field);
            report_.truncationField = field;
        }
        offset += size;
    }

    template <class Record, class Visit>
    bool table(const char* name, const char* holder, int32_t count, const Record* records, Visit visit) {
        path_.push_back({name, -1});
        const int64_t countOffset = offset;
        span(4, "count");
        TableCount& counted = tally(name, holder);
        ++counted.tables;
        bool ok = true;
        if (count != 0 && !records) {
            FileLocation where = here("count");
            where.offset = countOffset;
            report_.failure = ReaderStop{where, tableFault(count, sizeof(Record))};
            stoppedAt = offset;
            ok = false;
        } else if (count > 0) {
            counted.records += count;
            for (int32_t i = 0; i < count && ok; ++i) {
                path_.back().index = i;
                ok = visit(records[i]);
            }
        }
        path_.pop_back();
        return ok;
    }

    bool attributeSet(const AttributeSet& set) {
        span(kAttributeSetFixed, "fixed fields");
        return table("attributes", "attribute sets", set.numAttributes, set.attributes, [&](const Attribute&) {
            span(kAttributeSize, "record");
            return true;
        });
    }

    bool node(const Node& node, int level) {
        // The reader refuses a node this deep before it reads any of it.
        if (level >= kMaxNodeDepth) {
            report_.failure = ReaderStop{here("record"), "the node tree nests deeper than " +
                                                             std::to_string(kMaxNodeDepth) +
                                                             " levels, the reader's limit"};
            stoppedAt = offset;
            return false;
        }
        if (size_t(level) >= report_.nodesPerLevel.size()) report_.nodesPerLevel.resize(size_t(level) + 1);
        ++report_.nodesPerLevel[size_t(level)];
        ++report_.nodes;
        report_.nodeDepth = std::max(report_.nodeDepth, level + 1);
        span(kNodeFixed, "fixed fields");
        if (!table("namedBlocks", "nodes", node.numNamedBlocks, node.namedBlocks, [&](const NamedBlock&) {
                span(kNamedBlockSize, "record");
                return true;
            }))
            return false;
        if (!table("children", "nodes", node.numChildren, node.children,
                   [&](const Node& child) { return this->node(child, level + 1); }))
            return false;
        return table("keySets", "nodes", node.numKeySets, node.keySets,
                     [&](const KeySet& keySet) { return this->keySet(keySet); });
    }

    bool keySet(const KeySet& set) {
        span(kKeySetFixed, "fixed fields");
        auto key = [&](const auto&) {
            span(kKeySize, "record");
            return true;
        };
        return table("keysA", "key sets", set.numKeysA, set.keysA, key) &&
               table("keysB", "key sets", set.numKeysB, set.keysB, key) &&
               table("keysC", "key sets", set.numKeysC, set.keysC, key);
    }

    bool mesh(const Mesh& mesh) {
        const MeshGeometry& geometry = mesh.geometry;
        const int64_t faceSize = version_ >= kVersionWithWideFaces ? kWideFaceSize : kNarrowFaceSize;
        auto fixed = [&](int64_t size) {
            return [this, size](const auto&) {
                span(size, "record");
                return true;
            };
        };
        if (!table("faces", "mesh geometry", geometry.numFaces, geometry.faces, fixed(faceSize))) return false;
        if (!table("vertices", "mesh geometry", geometry.numVertices, geometry.vertices, fixed(kVertexSize)))
            return false;
        if (!table("textureEntries", "mesh", mesh.numTextureEntries, mesh.textureEntries,
                   fixed(kTextureEntrySize)))
            return false;
        if (!table("valueEntries", "mesh", mesh.numValueEntries, mesh.valueEntries, fixed(kValueEntrySize)))
            return false;
        if (!table("listEntries", "mesh", mesh.numListEntries, mesh.listEntries, [&](const ListEntry& entry) {
                span(kListEntryFixed, "fixed fields");
                return table("items", "list entries", entry.numItems, entry.items, fixed(kListItemSize));
            }))
            return false;
        if (version_ >= kVersionWithWideFaces)
            return table("labelEntries", "mesh", mesh.numLabelEntries, mesh.labelEntries,
                         fixed(kLabelEntrySize));
        return true;
    }

private:
    TableCount& tally(const char* name, const char* holder) {
        for (TableCount& each : report_.tables)
            if (each.table == name) return each;
        report_.tables.push_back({name, holder, 0, 0});
        return report_.tables.back();
    }

    static std::string tableFault(int32_t count, size_t recordSize) {
        if (count < 0) return "the count " + std::to_string(count) + " is negative";
        if (size_t(count) > kMaxTableBytes / recordSize)
            return "the count " + std::to_string(count) + " needs " +
                   std::to_string(uint64_t(count) * recordSize) + " bytes, more than the " +
                   std::to_string(kMaxTableBytes >> 20) + " MiB the reader allows one table";
        return "a table of " + std::to_string(count) + " records could not be allocated";
    }

    FileLocation here(const char* field) const {
        FileLocation where;
        where.section = section_;
        where.field = field;
        where.offset = offset;
        if (path_.empty()) return where;
        where.table = renderPath();
        where.record = path_.back().index;
        return where;
    }

    // "nodes[0].children[2].keySets": every level's index but the last.
    std::string renderPath() const {
        std::string out;
        const size_t n = path_.size();
        for (size_t i = 0; i < n; ++i) {
            // A very deep tree: keep the first and last levels readable.
            if (n > 12 && i == 4) {
                out += ".(" + std::to_string(n - 8) + " more levels)";
                i = n - 5;
                continue;
            }
            if (!out.empty()) out += '.';
            out += path_[i].table;
            if (i + 1 < n) out += "[" + std::to_string(path_[i].index) + "]";
        }
        return out;
    }

    ModelReport& report_;
    int64_t fileSize_;
    uint32_t version_;
    const char* section_ = "header";
    std::vector<Segment> path_;
};

void walkModel(ModelReport& report, const Model& model) {
    // Every kind of table, in file order, so that the report lists each one
    // even when the reader never got to it.
    const char* const kTables[][2] = {
        {"attributeSets", "model"},     {"attributes", "attribute sets"}, {"nodes", "node list"},
        {"namedBlocks", "nodes"},       {"children", "nodes"},            {"keySets", "nodes"},
        {"keysA", "key sets"},          {"keysB", "key sets"},            {"keysC", "key sets"},
        {"faces", "mesh geometry"},     {"vertices", "mesh geometry"},    {"textureEntries", "mesh"},
        {"valueEntries", "mesh"},       {"listEntries", "mesh"},          {"items", "list entries"},
        {"labelEntries", "mesh"},
    };
    for (const auto& table : kTables) report.tables.push_back({table[0], table[1], 0, 0});
    // The header fields, for a file that ends inside them.
    const struct {
        const char* field;
        int64_t offset, size;
    } kHeaderFields[] = {{"version", 0, 4}, {"magic", 4, 5}, {"name", 9, 64}};
    for (const auto& field : kHeaderFields) {
        if (report.fileSize < field.offset + field.size) {
            report.truncation = FileLocation{"header", "", -1, field.field, field.offset};
            report.truncationField = field.field;
            break;
        }
    }
    // A refused header is the one failure after which the reader has read
    // nothing but the header.
    if (report.loadResult != 0 && report.bytesRequested == kHeaderSize) {
        if (model.version > kNewestVersion)
            report.failure = ReaderStop{FileLocation{"header", "", -1, "version", 0},
                                        "version " + std::to_string(model.version) + " is above the newest, " +
                                            std::to_string(kNewestVersion)};
        else
            report.failure = ReaderStop{FileLocation{"header", "", -1, "magic", 4},
                                        "the magic is \"" + report.magic + "\", not \"arg00\" in any letter case"};
        return;
    }

    Walker walk(report, report.fileSize, model.version);
    walk.section("attribute sets");
    bool ok = walk.table("attributeSets", "model", model.numAttributeSets, model.attributeSets,
                         [&](const AttributeSet& set) { return walk.attributeSet(set); });
    if (ok) {
        walk.section("node tree");
        ok = walk.table("nodes", "node list", model.nodeList.numNodes, model.nodeList.nodes,
                        [&](const Node& node) { return walk.node(node, 0); });
    }
    if (ok) {
        walk.section("mesh");
        ok = walk.mesh(model.mesh);
    }
    if (ok) {
        walk.stoppedAt = walk.offset;
        report.trailingBytes = std::max<int64_t>(0, report.fileSize - walk.offset);
    }
    if (ok != (report.loadResult == 0) || walk.stoppedAt != report.bytesRequested)
        report.walkMismatch = "the reader returned " + std::to_string(report.loadResult) + " after asking for " +
                              std::to_string(report.bytesRequested) + " bytes; the walk of its tree " +
                              (ok ? "found no failure" : "found a failure") + " and accounts for " +
                              std::to_string(walk.stoppedAt);
}

void describeMaterials(ModelReport& report, const Model& model) {
    const MeshGeometry& geometry = model.mesh.geometry;
    std::map<int, int64_t> faces;
    for (int32_t i = 0; geometry.faces && i < geometry.numFaces; ++i) {
        const Face& face = geometry.faces[i];
        ++faces[face.materialIndex];
        if (!geometry.hasVertices(face)) {
            ++report.badFaces;
            if (report.badFaceExamples.size() < kBadFaceExamples)
                report.badFaceExamples.push_back(
                    {i, {face.vertexIndices[0], face.vertexIndices[1], face.vertexIndices[2]}});
        }
    }
    for (const auto& [materialIndex, count] : faces) {
        MaterialUse use;
        use.materialIndex = materialIndex;
        use.faces = count;
        use.textureName = textureNameFor(int16_t(materialIndex));
        use.slot = use.textureName - 1;
        use.eye = eyePivotFor(uint8_t(use.textureName)) != nullptr;
        if (use.slot >= 0 && use.slot < kTextureSlots) use.file = textureFileNames[use.slot];
        use.hasEntry = use.slot >= 0 && use.slot < model.mesh.numTextureEntries && model.mesh.textureEntries;
        if (use.hasEntry)
            use.entryName = printable(model.mesh.textureEntries[use.slot].name, kNameSize, true);
        report.materials.push_back(use);
    }
}

void describeBounds(ModelReport& report, const Model& model) {
    const MeshGeometry& geometry = model.mesh.geometry;
    if (!geometry.vertices || geometry.numVertices <= 0) return;
    report.hasBounds = true;
    report.boundsMin.fill(std::numeric_limits<float>::infinity());
    report.boundsMax.fill(-std::numeric_limits<float>::infinity());
    for (int32_t i = 0; i < geometry.numVertices; ++i) {
        const Vertex& v = geometry.vertices[i];
        const float p[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            report.boundsMin[size_t(k)] = std::min(report.boundsMin[size_t(k)], p[k]);
            report.boundsMax[size_t(k)] = std::max(report.boundsMax[size_t(k)], p[k]);
        }
    }
}

std::string plural(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string locationText(const FileLocation& where) {
    std::string out = where.section;
    if (!where.table.empty()) {
        out += ", table " + where.table;
        out += where.record < 0 ? ", its count" : ", record " + std::to_string(where.record);
        if (where.record >= 0 && where.field != "record") out += ", " + where.field;
    } else if (!where.field.empty()) {
        out += ", " + where.field;
    }
    return out + ", at offset " + std::to_string(where.offset);
}

// The eye faces turn about fixed pivots: say where the eye geometry is
// compared with its pivot, so that a far-off eye is no surprise.
void describeEyes(ModelReport& report, const Model& model) {
    const MeshGeometry& geometry = model.mesh.geometry;
    for (uint8_t name : {uint8_t(1), uint8_t(2)}) {
        const EyePivot* pivot = eyePivotFor(name);
        double sum[3] = {0, 0, 0};
        int64_t corners = 0;
        for (int32_t i = 0; geometry.faces && i < geometry.numFaces; ++i) {
            const Face& face = geometry.faces[i];
            if (textureNameFor(face.materialIndex) != name || !geometry.hasVertices(face)) continue;
            for (uint16_t index : face.vertexIndices) {
                const Vertex& v = geometry.vertices[index];
                sum[0] += v.x;
                sum[1] += v.y;
                sum[2] += v.z;
                ++corners;
            }
        }
        if (corners == 0) continue;
        const double c[3] = {sum[0] / double(corners), sum[1] / double(corners), sum[2] / double(corners)};
        const double distance = std::sqrt((c[0] - pivot->x) * (c[0] - pivot->x) + (c[1] - pivot->y) * (c[1] - pivot->y) +
                                          (c[2] - pivot->z) * (c[2] - pivot->z));
        char text[256];
        std::snprintf(text, sizeof text,
                      "eye faces of material index %d are centred at (%.1f, %.1f, %.1f), %.1f units from "
                      "their pivot (%.1f, %.1f, %.1f)%s",
                      name - 1, c[0], c[1], c[2], distance, pivot->x, pivot->y, pivot->z,
                      distance > 15 ? ": they swing about it rather than turn in place" : "");
        report.notes.push_back(text);
    }
}

void judgeModel(ModelReport& report, const Model& model) {
    if (report.loadResult != 0) {
        std::string why = report.failure ? report.failure->reason + " (" + locationText(report.failure->where) + ")"
                                         : "the header is refused";
        report.problems.push_back({report.modelPath, "the model did not load (result 1): " + why +
                                  "; the viewer shows only the blue background"});
    }
    if (report.truncation)
        report.problems.push_back({report.modelPath, "the file ends at offset " + std::to_string(report.fileSize) + ", inside " +
                                  locationText(*report.truncation) +
                                  "; the reader fills what is missing with defaults"});
    if (report.loadResult == 0 && report.numFaces == 0)
        report.problems.push_back({report.modelPath, "the model has no faces; the viewer shows only the blue background"});
    if (report.badFaces > 0)
        report.problems.push_back({report.modelPath, plural(report.badFaces, "face names", "faces name") +
                                  " a vertex outside the vertex table (" +
                                  plural(report.numVertices, "vertex", "vertices") + ") and " +
                                  (report.badFaces == 1 ? "is" : "are") + " not drawn"});
    if (report.trailingBytes > 0)
        report.notes.push_back(plural(report.trailingBytes, "byte", "bytes") +
                               " after the mesh section are ignored");
    if (report.numTextureEntries > kTextureSlots)
        report.notes.push_back("the mesh has " + std::to_string(report.numTextureEntries) +
                               " texture entries; the viewer loads the first " + std::to_string(kTextureSlots) +
                               " only");
    if (!report.walkMismatch.empty()) report.notes.push_back("internal check failed: " + report.walkMismatch);
    if (report.loadResult != 0) return;

    for (const MaterialUse& use : report.materials) {
        const bool one = use.faces == 1;
        const std::string faces = plural(use.faces, "face", "faces") + " of material index " +
                                  std::to_string(use.materialIndex);
        if (use.textureName == 0)
            report.notes.push_back(faces + (one ? " binds" : " bind") +
                                   " texture name 0 and " + (one ? "is" : "are") + " drawn without a texture");
        else if (use.slot >= kTextureSlots)
            report.problems.push_back({report.modelPath, faces + (one ? " uses" : " use") +
                                                             " a slot past the eighth, which has no file, so " +
                                                             (one ? "it is" : "they are") + " drawn without an image"});
        else if (!use.hasEntry)
            report.problems.push_back({report.modelPath, faces + (one ? " has" : " have") +
                                                             " no texture entry (the mesh has " +
                                                             std::to_string(report.numTextureEntries) + "), so " +
                                                             (one ? "it is" : "they are") + " drawn without an image"});
    }
    if (report.hasBounds) {
        double extent = 0;
        for (size_t k = 0; k < 3; ++k) extent = std::max(extent, double(report.boundsMax[k]) - report.boundsMin[k]);
        if (extent > 2 * kViewHalfHeight)
            report.notes.push_back("the model is " + std::to_string(int64_t(extent)) +
                                   " units across, more than the camera sees (about " +
                                   std::to_string(int64_t(2 * kViewHalfHeight)) + " units at the origin)");
        else if (extent < 10)
            report.notes.push_back("the model is under 10 units across: it shows as a few pixels (a head of "
                                   "about 200 units fills the view)");
    }
    describeEyes(report, model);
}

bool isPowerOfTwo(unsigned value) { return value != 0 && (value & (value - 1)) == 0; }

// Share of the pixels of a 32-bit image that the alpha test drops (alpha at most 0.1).
double shareTransparent(std::FILE* file, const TgaHeader& header) {
    const uint64_t pixels = uint64_t(header.width) * header.height;
    if (pixels == 0) return 0;
    std::vector<uint8_t> data(size_t(pixels) * 4);
    if (std::fseek(file, kTgaPixelOffset, SEEK_SET) != 0 || std::fread(data.data(), 1, data.size(), file) != data.size())
        return 0;
    uint64_t dropped = 0;
    for (uint64_t i = 0; i < pixels; ++i)
        if (data[size_t(i) * 4 + 3] <= 25) ++dropped;
    return double(dropped) / double(pixels);
}

void judgeTextures(ModelReport& report) {
    std::map<int, int64_t> facesBySlot;
    if (report.loadResult == 0)
        for (const MaterialUse& use : report.materials)
            if (use.slot >= 0) facesBySlot[use.slot] += use.faces;
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        TextureFile texture = inspectTexture(report.folder + "/" + textureFileNames[slot]);
        texture.slot = slot;
        texture.file = textureFileNames[slot];
        texture.loaded = slot < report.numTextureEntries;
        texture.faces = texture.loaded ? facesBySlot[slot] : 0;
        const std::string what = texture.file + " (slot " + std::to_string(slot) + ")";
        if (texture.loaded && !texture.accepted) {
            const std::string effect = texture.loaderResult == kTextureUnreadable ? "the viewer prints \"bad tga\""
                                                                                  : "the viewer says nothing";
            if (texture.faces > 0)
                report.problems.push_back({report.folder + "/" + texture.file, texture.reason + "; " + effect + " and " +
                                          plural(texture.faces, "face is", "faces are") + " drawn without an image"});
            else
                report.notes.push_back(what + ": " + texture.reason + "; " + effect + ", but no face uses it");
        }
        report.textures.push_back(texture);
    }
}

}  // namespace

TextureFile inspectTexture(const std::string& path) {
    TextureFile texture;
    texture.loaderResult = kTextureUnreadable;
    struct stat info {};
    texture.present = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (!texture.present) {
        texture.reason = "the file is missing";
        return texture;
    }
    texture.fileSize = int64_t(info.st_size);
    // Opened as the loader opens it.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        texture.openError = std::strerror(errno);
        texture.reason = "cannot open: " + texture.openError;
        return texture;
    }
    texture.opened = true;
    uint8_t start[kTgaStartSize] = {};
    uint8_t geometry[kTgaGeometrySize] = {};
    size_t gotStart = std::fread(start, 1, sizeof start, file);
    size_t gotGeometry = 0;
    if (std::fseek(file, kTgaGeometryOffset, SEEK_SET) == 0) gotGeometry = std::fread(geometry, 1, sizeof geometry, file);
    texture.headerComplete = gotStart == sizeof start && gotGeometry == sizeof geometry;
    texture.header = decodeTgaHeader(start, geometry);
    if (!texture.headerComplete) {
        texture.reason = "shorter than the 18-byte TGA header (" + plural(texture.fileSize, "byte", "bytes") + ")";
    } else if (const char* fault = tgaHeaderFault(texture.header)) {
        texture.reason = fault;
    } else if (uint64_t(texture.fileSize - kTgaPixelOffset) < tgaPixelBytes(texture.header)) {
        texture.loaderResult = kTexturePixelsMissing;
        texture.reason = "pixel data short: " + std::to_string(texture.header.width) + "x" +
                         std::to_string(texture.header.height) + " at " + std::to_string(texture.header.depth) +
                         " bits needs " + std::to_string(tgaPixelBytes(texture.header)) +
                         " bytes after the header, the file has " +
                         std::to_string(texture.fileSize - kTgaPixelOffset);
    } else if (texture.header.width == 0 || texture.header.height == 0) {
        texture.loaderResult = 1;
        texture.reason = "the image is empty (" + std::to_string(texture.header.width) + "x" +
                         std::to_string(texture.header.height) + ")";
    } else {
        texture.loaderResult = 1;
        texture.accepted = true;
        const TgaHeader& h = texture.header;
        if (!isPowerOfTwo(h.width) || !isPowerOfTwo(h.height))
            texture.notes.push_back("its size is not a power of two, which OpenGL 1.1 drivers refuse");
        if (h.idLength != 0)
            texture.notes.push_back("its " + plural(h.idLength, "image-ID byte is", "image-ID bytes are") +
                                    " read as pixels: the viewer reads pixels from offset 18");
        if (h.descriptor & 0x20)
            texture.notes.push_back("its top-left origin flag is ignored: the first stored row is t = 0");
        if (h.depth == 32) {
            const double share = shareTransparent(file, h);
            if (share > 0)
                texture.notes.push_back(std::to_string(int(std::lround(share * 100))) +
                                        "% of its pixels have alpha of 0.1 or less and are not drawn");
        }
    }
    std::fclose(file);
    return texture;
}

ModelReport inspect(const std::string& input) {
    ModelReport report;
    report.input = input;
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0) {
        report.modelPath = input;
        report.openError = std::strerror(errno);
        return report;
    }
    if (S_ISDIR(info.st_mode)) {
        report.folder = input;
        report.modelPath = input + "/" + kModelFileName;
    } else {
        report.modelPath = input;
    }

    CountingStream in(report.modelPath.c_str());
    if (!in.isOpen()) {
        report.openError = std::strerror(errno);
        return report;
    }
    report.opened = true;
    struct stat modelInfo {};
    if (::stat(report.modelPath.c_str(), &modelInfo) == 0) report.fileSize = int64_t(modelInfo.st_size);

    Model model;
    report.loadResult = model.load(in);
    report.bytesRequested = in.requested;
    report.bytesDelivered = in.delivered;
    report.version = model.version;
    report.name = printable(model.name, kNameSize, true);
    {
        // The magic as the file has it; the reader keeps it to itself.
        uint8_t magic[5] = {};
        std::FILE* file = std::fopen(report.modelPath.c_str(), "rb");
        if (file) {
            if (std::fseek(file, 4, SEEK_SET) == 0) {
                size_t got = std::fread(magic, 1, sizeof magic, file);
                report.magic = printable(magic, got, false);
            }
            std::fclose(file);
        }
    }
    report.numFaces = model.mesh.geometry.numFaces;
    report.numVertices = model.mesh.geometry.numVertices;
    report.numTextureEntries = model.mesh.numTextureEntries;

    walkModel(report, model);
    describeBounds(report, model);
    describeMaterials(report, model);
    judgeModel(report, model);
    if (!report.folder.empty()) judgeTextures(report);
    return report;
}
