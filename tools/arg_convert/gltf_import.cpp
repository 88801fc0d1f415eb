// glTF read by a reader made for it: the document and its buffers by the
// header-only reader (through the file rules here), the compressed data by
// meshoptimizer's and Draco's decoders, the accessors, node transforms and
// materials here, into the SourceModel as the other formats fill it.
#include "tools/arg_convert/gltf_import.h"

#include <assimp/types.h>
#include <draco/compression/decode.h>
#include <meshoptimizer.h>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>

#include "io/regular_file.h"
#include "model/export_names.h"
#include "model/view_pose.h"
#include "tools/arg_convert/names.h"
#include "tools/arg_convert/source_files.h"
#include "tools/arg_convert/texture_paths.h"

namespace {

// The deepest a node may lie in the scene's tree.
constexpr size_t kMostNodeDepth = 1000;

using json = nlohmann::json;

// The extensions read here; the materials' others only change the lighting.
const char* const kReadExtensions[] = {"KHR_mesh_quantization", "KHR_texture_transform", "EXT_meshopt_compression",
                                       "KHR_meshopt_compression", "KHR_draco_mesh_compression"};
// Materials' extensions that change the colour drawn, not just the light.
const char* const kColourExtensions[] = {"KHR_materials_pbrSpecularGlossiness"};

// More than any head holds; past them a file is taken as broken.
constexpr uint64_t kMostElements = uint64_t(1) << 28;
constexpr uint64_t kMostBytes = uint64_t(1) << 32;

// Lookups chain through null: a null or non-object parent, or an absent key, gives null, so
// member(member(x, "a"), "b") needs no test between its steps. The pointer points into the
// document, so changing that object may leave it dangling.
const json* member(const json* object, const char* key) {
    if (!object || !object->is_object()) return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

// Takes negative indices on purpose: callers pass integerOr(..., -1) straight in, so an absent
// reference in the JSON becomes null here, just as an index past the end does.
const json* item(const json* array, int64_t index) {
    if (!array || !array->is_array() || index < 0 || uint64_t(index) >= array->size()) return nullptr;
    return &(*array)[size_t(index)];
}

// A value of the wrong type gives the fallback as an absent one does, since the JSON library's get
// would throw on a string or an object.
double numberOr(const json* value, double fallback) {
    return value && value->is_number() ? value->get<double>() : fallback;
}

// Only numbers written as integers count. The JSON library parses 3.0 as a floating-point value,
// so a "count": 3.0 gives the fallback, which callers mostly choose as -1 so that a later check
// refuses it.
int64_t integerOr(const json* value, int64_t fallback) {
    return value && value->is_number_integer() ? value->get<int64_t>() : fallback;
}

std::string stringOr(const json* value, const std::string& fallback) {
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

// An extension of an object, by either of the names it goes by.
const json* extension(const json* object, const char* name, const char* other = nullptr) {
    // When an object carries the extension under both names, the first name wins. The second is
    // looked up only when the first is absent and the caller gave one.
    const json* extensions = member(object, "extensions");
    const json* found = member(extensions, name);
    return found || !other ? found : member(extensions, other);
}

// A regular file whole: a FIFO or device put in its place after the checks
// is not waited on.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& out) {
    std::FILE* file = openRegularFile(path.c_str(), "rb");
    if (!file) return false;
    out.clear();
    unsigned char block[1 << 16];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) out.insert(out.end(), block, block + got);
    // fread returns 0 both at the end of the file and on an error, so the stream's error flag
    // tells them apart. It has to be asked before fclose, after which the stream no longer exists.
    // On an error `out` keeps the part read so far, and the callers go by the result alone.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// The reader's file callbacks: every name it asks for, as the URI names it
// (already percent-decoded, a base folder left out so that it comes as
// written), resolved against the source's folder and checked by the rules.
struct FileAccess {
    // Borrowed, and dereferenced unchecked by the callbacks below, so it must be set before the
    // reader starts loading.
    SourceFiles* files = nullptr;
    std::string folder;   // the source's folder as given
    // Set only while still empty, so later failures that follow from the first do not replace it.
    // read() prefers this sentence to the reader's own error text.
    std::string problem;  // the first file that could not be read, in a sentence
    // The bytes each buffer's file must hold, by its name as the reader asks
    // for it: a longer file is read as far as that, a shorter one refused.
    std::map<std::string, uint64_t> bufferBytes;

    // With the folder "models", the name "parts/a.bin" becomes "models/parts/a.bin". An empty or
    // absolute name passes unchanged, and so does any name when the source has no folder part,
    // which leaves it relative to the working directory. Whether the result may be opened is
    // decided afterwards by SourceFiles.
    std::string resolve(const std::string& named) const {
        if (named.empty() || std::filesystem::path(named).is_absolute() || folder.empty()) return named;
        return (std::filesystem::path(folder) / named).string();
    }
};

// The reader's question before it opens a file. A name that leads to no regular file leaves a
// sentence naming both the file as written and the path tried; one that does exist is answered by
// the file rules.
bool fileExists(const std::string& named, void* data) {
    auto& access = *static_cast<FileAccess*>(data);
    const std::string path = access.resolve(named);
    if (!SourceFiles::isRegular(path)) {
        if (access.problem.empty())
            access.problem = "it names the file " + inQuotes(named) + ", and " + inQuotes(path) +
                             " is no file that can be read";
        return false;
    }
    return access.files->allowed(path, true);
}

// The reader's path expansion step, made to do nothing: the name reaches readFile as the file
// spells it, which matters because bufferBytes is looked up by that name.
std::string samePath(const std::string& path, void*) { return path; }

// The rules are asked before the file is opened, and the file is reported as opened only once it
// has been read whole. A failure fills both the reader's `err` and, when it is the first, the
// sentence kept in FileAccess.
bool readFile(std::vector<unsigned char>* out, std::string* err, const std::string& named, void* data) {
    auto& access = *static_cast<FileAccess*>(data);
    const std::string path = access.resolve(named);
    if (!access.files->allowed(path, true) || !readWholeFile(path, *out)) {
        if (err) *err = "cannot be read";
        if (access.problem.empty()) access.problem = "the file " + inQuotes(path) + " that it names cannot be read";
        return false;
    }
    access.files->opened(path);
    // Looked up by the name as asked for, not by the resolved path, since read() fills the map
    // from the URIs. Files that are not buffers have no entry and keep their full length.
    const auto expected = access.bufferBytes.find(named);
    if (expected != access.bufferBytes.end() && out->size() < expected->second) {
        if (err) *err = "is short";
        if (access.problem.empty())
            access.problem = "the file " + inQuotes(path) + " holds " + std::to_string(out->size()) +
                             " bytes, less than the " + std::to_string(expected->second) + " of its buffer";
        return false;
    }
    // Cuts a longer file down to the declared length: with byteLength 100 and a file of 120 bytes,
    // the reader is handed the first 100. The shorter case has returned above, so this does not
    // pad a buffer with zeros.
    if (expected != access.bufferBytes.end()) out->resize(size_t(expected->second));
    return true;
}

// Refuses every write the reader might ask for, so loading a model cannot put anything on the
// disk.
bool writeNothing(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// Images stay as their files' bytes: the converter decodes the ones it draws.
bool keepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                    const unsigned char* bytes, int size, void*) {
    // The field that would otherwise hold decoded pixels holds the encoded file instead, and the
    // zero width and height go with that. materials() later takes a non-empty `image` as a picture
    // carried in the model and an empty one as a picture known only by its URI.
    image->image.assign(bytes, bytes + size);
    image->width = image->height = 0;
    return true;
}

// Built byte by byte, so the result depends neither on the machine's byte order nor on the
// pointer's alignment. The bytes 10 01 00 00 (hexadecimal) give 0x110, which is 272. The caller
// must have four bytes at `p`.
uint32_t littleEndian32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of littleEndian32: the lowest byte goes out first, whatever the machine's own order.
void put32(std::vector<unsigned char>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A binary file's JSON and BIN chunks, each checked against the file's size.
bool splitGlb(const std::vector<unsigned char>& file, std::string& text, std::vector<unsigned char>& bin,
              bool& hasBin, std::string& error) {
    // Twelve bytes of file header and eight of the first chunk's header. This check is what lets
    // the version and length be read at fixed places below without further tests.
    if (file.size() < 20) {
        error = "the file is cut short: " + std::to_string(file.size()) +
                " bytes, less than a binary glTF's header and first chunk header (20 bytes)";
        return false;
    }
    const uint32_t version = littleEndian32(&file[4]);
    if (version != 2) {
        error = "it is binary glTF version " + std::to_string(version) + "; only version 2 is read";
        return false;
    }
    // Only a length beyond the file is refused. A smaller one is taken at its word: the chunks are
    // walked up to `length`, and bytes after it are ignored.
    const uint64_t length = littleEndian32(&file[8]);
    if (length > file.size()) {
        error = "the file is cut short: its header gives " + std::to_string(length) + " bytes, the file holds " +
                std::to_string(file.size());
        return false;
    }
    hasBin = false;
    // 64 bits wide so that the sums with a chunk's 32-bit size cannot wrap round and slip past the
    // check against `length`.
    uint64_t at = 12;
    bool first = true;
    while (at + 8 <= length) {
        const uint64_t size = littleEndian32(&file[size_t(at)]);
        const uint32_t type = littleEndian32(&file[size_t(at) + 4]);
        // With a length of 100, a chunk at byte 12 that claims 90 bytes would end at 12 + 8 + 90 =
        // 110 and is refused, the message giving 80 bytes as left.
        if (at + 8 + size > length) {
            error = "the file is cut short: its chunk at byte " + std::to_string(at) + " needs " +
                    std::to_string(size) + " bytes, " + std::to_string(length - at - 8) + " are left";
            return false;
        }
        const unsigned char* data = &file[size_t(at) + 8];
        if (first && type != 0x4E4F534Au) {
            error = "its first chunk is not its JSON";
            return false;
        }
        // The first chunk becomes the text, and the first chunk of the binary type after it
        // becomes `bin`. Further binary chunks and chunks of other types are stepped over without
        // an error.
        if (first) text.assign(reinterpret_cast<const char*>(data), size_t(size));
        else if (type == 0x004E4942u && !hasBin) {
            bin.assign(data, data + size);
            hasBin = true;
        }
        first = false;
        at += 8 + size;
    }
    // Reached with `first` still set when the header's length leaves no room for even one chunk
    // header, for example a length of 12 in a file that is itself longer.
    if (first) {
        error = "the file is cut short: it has no JSON chunk";
        return false;
    }
    return true;
}

// Puts a binary file together again round the changed JSON, since the sizes in the old headers no
// longer hold. Both chunks are padded to a multiple of 4: 13 bytes of JSON take 16 and 6 bytes of
// data take 8, so the total written is 12 + 8 + 16 + 8 + 8 = 52.
std::vector<unsigned char> joinGlb(const std::string& text, const std::vector<unsigned char>& bin, bool hasBin) {
    std::vector<unsigned char> out;
    const size_t jsonSize = (text.size() + 3) / 4 * 4, binSize = (bin.size() + 3) / 4 * 4;
    put32(out, 0x46546C67u);
    put32(out, 2);
    put32(out, uint32_t(12 + 8 + jsonSize + (hasBin ? 8 + binSize : 0)));
    put32(out, uint32_t(jsonSize));
    put32(out, 0x4E4F534Au);
    out.insert(out.end(), text.begin(), text.end());
    // The 20 is what has been written before the text: three header words and two words of the
    // chunk's header. JSON is padded with spaces because they are white space to a parser, where
    // zero bytes would not be.
    out.resize(20 + jsonSize, ' ');
    if (hasBin) {
        put32(out, uint32_t(binSize));
        put32(out, 0x004E4942u);
        out.insert(out.end(), bin.begin(), bin.end());
        out.resize(out.size() + (binSize - bin.size()), 0);
    }
    return out;
}

// The first extension that the file requires and that is not read here, or empty.
std::string unreadRequired(const json& doc) {
    // An absent list, or one that is not an array, requires nothing. Extensions merely used and
    // not required do not come through here at all, so they cannot stop a file.
    const json* required = member(&doc, "extensionsRequired");
    if (!required || !required->is_array()) return {};
    for (const json& name : *required) {
        const std::string text = stringOr(&name, "");
        bool read = false;
        for (const char* known : kReadExtensions) read = read || text == known;
        bool colour = false;
        for (const char* known : kColourExtensions) colour = colour || text == known;
        // Material extensions pass by their prefix, so KHR_materials_unlit is accepted without
        // being listed. One that changes the colour is held back, because the model would be drawn
        // in the wrong colours without it.
        read = read || (text.rfind("KHR_materials_", 0) == 0 && !colour);
        // An empty result means that everything is read, so an entry that is empty or not a string
        // has to come back as some text or it would pass unnoticed.
        if (!read) return text.empty() ? std::string("(an extension without a name)") : text;
    }
    return {};
}

// The buffers that compressed views fall back to without holding data:
// the reader is given a placeholder for them, and their views are decoded.
std::vector<char> placeholdFallbacks(json& doc) {
    // Changes the document in place and returns one flag per buffer, by the buffer's index. Reader
    // uses the flags to refuse any view that would read a placeholder as if it were data. Without
    // a buffers array the list is empty.
    std::vector<char> fallback;
    json* buffers = doc.is_object() && doc.contains("buffers") ? &doc["buffers"] : nullptr;
    if (!buffers || !buffers->is_array()) return fallback;
    fallback.assign(buffers->size(), 0);
    for (size_t b = 0; b < buffers->size(); ++b) {
        json& buffer = (*buffers)[b];
        const json* meshopt = extension(&buffer, "EXT_meshopt_compression", "KHR_meshopt_compression");
        if (!buffer.is_object() || buffer.contains("uri") || !meshopt) continue;
        const json* isFallback = member(meshopt, "fallback");
        if (!isFallback || !isFallback->is_boolean() || !isFallback->get<bool>()) continue;
        buffer["uri"] = "data:application/octet-stream;base64,AA==";
        buffer["byteLength"] = 1;
        fallback[b] = 1;
    }
    return fallback;
}

// Each buffer view within its buffer as the file declares them, before the
// reader hands any view's bytes on (an image's, unchecked there); an image's
// view not in a buffer that only stands in for compressed data.
bool viewsFit(const json& doc, std::string& error) {
    // Works on the JSON alone, so it can run before the reader has loaded anything. A file without
    // buffer views passes at once, as no image can lie in one either.
    const json* buffers = member(&doc, "buffers");
    const json* views = member(&doc, "bufferViews");
    if (!views || !views->is_array()) return true;
    for (size_t v = 0; v < views->size(); ++v) {
        const json& view = (*views)[v];
        const int64_t b = integerOr(member(&view, "buffer"), -1);
        const json* buffer = item(buffers, b);
        if (!buffer) continue;  // the reader names it
        const int64_t offset = integerOr(member(&view, "byteOffset"), 0), length = integerOr(member(&view, "byteLength"), 0);
        const int64_t holds = integerOr(member(buffer, "byteLength"), 0);
        // The length is compared with what is left after the offset, so that adding two huge
        // numbers is not needed for the decision. With a buffer of 100 bytes, offset 40 and length
        // 70, 70 exceeds the remaining 60 and the view is refused as ending at byte 110. The order
        // of the tests matters: offset <= holds is known before the subtraction.
        if (offset < 0 || length < 0 || holds < 0 || offset > holds || length > holds - offset) {
            error = "buffer view " + std::to_string(v) + " reaches past the end of buffer " + std::to_string(b) +
                    ": it ends at byte " + std::to_string(offset + length) + ", the buffer holds " +
                    std::to_string(holds);
            return false;
        }
    }
    const json* images = member(&doc, "images");
    for (size_t i = 0; images && images->is_array() && i < images->size(); ++i) {
        // An image with a URI has no bufferView, so the index falls to -1, both lookups give null
        // and the image is passed over.
        const json* view = item(views, integerOr(member(&(*images)[i], "bufferView"), -1));
        const json* buffer = item(buffers, integerOr(member(view, "buffer"), -1));
        if (buffer && !member(buffer, "uri") && extension(buffer, "EXT_meshopt_compression", "KHR_meshopt_compression")) {
            error = "image " + std::to_string(i) + " lies in a buffer that only stands in for compressed data";
            return false;
        }
    }
    return true;
}

// A Draco-compressed primitive's triangles come from its data: the reader
// is not given the accessor of its indices, which has no view to check.
void leaveOutDracoIndices(json& doc) {
    // Must run before the document is written out for the reader. extension() gives non-null only
    // for an object, so erase by key is not tried on another kind of value, on which the JSON
    // library would throw. Erasing an absent key does nothing.
    json* meshes = doc.contains("meshes") ? &doc["meshes"] : nullptr;
    if (!meshes || !meshes->is_array()) return;
    for (json& mesh : *meshes) {
        json* primitives = mesh.is_object() && mesh.contains("primitives") ? &mesh["primitives"] : nullptr;
        if (!primitives || !primitives->is_array()) continue;
        for (json& primitive : *primitives)
            if (extension(&primitive, "KHR_draco_mesh_compression")) primitive.erase("indices");
    }
}

// A node's transform as the other formats' import composes and applies
// them (in single precision), so that a model reads alike either way.
using Matrix = aiMatrix4x4;

// A full matrix wins over the separate parts. Otherwise the parts are multiplied on the right in
// the order translation, rotation, scale, so a point is scaled first, then turned, then moved. A
// part the node does not give has an empty list and is skipped, which leaves the identity in its
// place.
Matrix localTransform(const tinygltf::Node& node) {
    Matrix out;
    if (node.matrix.size() == 16) {
        // glTF stores its matrices column by column.
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row) out[row][column] = ai_real(node.matrix[size_t(column * 4 + row)]);
        return out;
    }
    if (node.translation.size() == 3) {
        Matrix t;
        const aiVector3D by(ai_real(node.translation[0]), ai_real(node.translation[1]), ai_real(node.translation[2]));
        out = out * Matrix::Translation(by, t);
    }
    if (node.rotation.size() == 4) {
        // glTF stores a quaternion as x, y, z, w while aiQuaternion takes w first. The file's [0,
        // 0, 0, 1] therefore becomes (1, 0, 0, 0), no rotation.
        const aiQuaternion q(ai_real(node.rotation[3]), ai_real(node.rotation[0]), ai_real(node.rotation[1]),
                             ai_real(node.rotation[2]));
        out = out * Matrix(q.GetMatrix());
    }
    if (node.scale.size() == 3) {
        Matrix s;
        const aiVector3D by(ai_real(node.scale[0]), ai_real(node.scale[1]), ai_real(node.scale[2]));
        out = out * Matrix::Scaling(by, s);
    }
    return out;
}

// An attribute's values, as many components to an element.
struct Stream {
    // Doubles hold each component type read here exactly, 32-bit indices included. Single
    // precision would start to merge neighbouring indices above 2^24.
    std::vector<double> values;
    int components = 0;
    // In elements, not numbers: 12 values of 3 components count 4. A stream not yet filled has no
    // components and counts 0 instead of dividing by zero.
    size_t count() const { return components > 0 ? values.size() / size_t(components) : 0; }
};

// One triangle list's attributes, from accessors or a decoded Draco mesh.
struct Primitive {
    std::map<std::string, Stream> attributes;
    std::vector<uint32_t> indices;
    // Tells a primitive without an index list, whose vertices are taken in order, from one whose
    // list is there but empty and so draws nothing.
    bool indexed = false;
};

// Turns the file's numbered views and accessors into bytes and numbers, checking every range on
// the way. It borrows the model, the document and the fallback flags, which must outlive it. The
// byte pointers it hands out lead into the model's buffers or into its own decoded views, so they
// last only as long as the Reader and the model do.
class Reader {
public:
    Reader(const tinygltf::Model& model, const json& doc, const std::vector<char>& fallback)
        : model_(model), doc_(doc), fallback_(fallback) {}

    // The bytes of a buffer view, decoded where it is compressed.
    bool view(int index, const unsigned char*& data, size_t& length, std::string& error) {
        // The compression extension is read from the JSON entry at the same index as the model's
        // view, so document and model must list their views alike. A compressed view is decoded on
        // first use and kept, since several accessors may share it.
        if (index < 0 || size_t(index) >= model_.bufferViews.size()) {
            error = "buffer view " + std::to_string(index) + " does not exist";
            return false;
        }
        const json* entry = item(member(&doc_, "bufferViews"), index);
        if (const auto* meshopt = extension(entry, "EXT_meshopt_compression", "KHR_meshopt_compression")) {
            auto found = decoded_.find(index);
            if (found == decoded_.end() && !decodeMeshopt(index, *meshopt, error)) return false;
            const std::vector<unsigned char>& bytes = decoded_[index];
            data = bytes.data();
            length = bytes.size();
            return true;
        }
        const tinygltf::BufferView& view = model_.bufferViews[size_t(index)];
        return bufferRange(view.buffer, view.byteOffset, view.byteLength, "buffer view " + std::to_string(index),
                           data, length, error);
    }

    // An accessor's elements as numbers, normalised integers taken to
    // their range, sparse values put in.
    bool accessor(int index, Stream& out, std::string& error) {
        if (index < 0 || size_t(index) >= model_.accessors.size()) {
            error = "accessor " + std::to_string(index) + " does not exist";
            return false;
        }
        const tinygltf::Accessor& a = model_.accessors[size_t(index)];
        const std::string name = "accessor " + std::to_string(index);
        const int components = tinygltf::GetNumComponentsInType(uint32_t(a.type));
        const int size = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
        // Limits an element to four components, so MAT3 and MAT4 accessors are refused here.
        // Doubles are refused too: value() has no case for them and would read four of their bytes
        // as a float.
        if (components < 1 || components > 4 || size < 1 || a.componentType == TINYGLTF_COMPONENT_TYPE_DOUBLE) {
            error = name + " has a type or component type that is not read";
            return false;
        }
        // Checked before the values are allocated, because the count is simply what the file
        // claims. An accessor without a buffer view has no byte range that would expose an absurd
        // count later.
        if (uint64_t(a.count) > kMostElements) {
            error = name + " has " + std::to_string(a.count) + " elements, more than a head can hold";
            return false;
        }
        out.components = components;
        // Starts from zeros, which is what glTF prescribes for an accessor without a buffer view.
        // A sparse accessor may rest on exactly that and give only the elements that differ.
        out.values.assign(a.count * size_t(components), 0.0);
        const size_t element = size_t(components) * size_t(size);
        if (a.bufferView >= 0 && a.count > 0) {
            const unsigned char* data = nullptr;
            size_t length = 0;
            if (!view(a.bufferView, data, length, error)) return false;
            const int declared = model_.bufferViews[size_t(a.bufferView)].byteStride;
            const size_t stride = declared > 0 ? size_t(declared) : element;
            // The last element needs only its own size, not a whole stride. Three float VEC3
            // elements with a stride of 16 need 16 * 2 + 12 = 44 bytes, so a view that ends right
            // after the last one is accepted. The count is above 0 here, so count - 1 cannot wrap.
            const uint64_t needs = uint64_t(a.byteOffset) + uint64_t(stride) * (a.count - 1) + element;
            if (a.byteOffset > length || needs > length) {
                error = name + " reaches past the end of buffer view " + std::to_string(a.bufferView) + ": its " +
                        std::to_string(a.count) + " elements need " + std::to_string(needs) + " bytes, the view holds " +
                        std::to_string(length);
                return false;
            }
            for (size_t i = 0; i < a.count; ++i)
                for (int c = 0; c < components; ++c)
                    out.values[i * size_t(components) + size_t(c)] =
                        value(data + a.byteOffset + i * stride + size_t(c * size), a.componentType, a.normalized);
        }
        // Comes after the plain values because it overwrites some of them.
        if (a.sparse.isSparse && !sparse(a, name, components, size, out, error)) return false;
        return true;
    }

private:
    bool bufferRange(int buffer, uint64_t offset, uint64_t length, const std::string& name,
                     const unsigned char*& data, size_t& size, std::string& error) const {
        if (buffer < 0 || size_t(buffer) >= model_.buffers.size()) {
            error = name + " names buffer " + std::to_string(buffer) + ", which does not exist";
            return false;
        }
        if (size_t(buffer) < fallback_.size() && fallback_[size_t(buffer)]) {
            error = name + " lies in buffer " + std::to_string(buffer) +
                    ", which only stands in for compressed data and holds none";
            return false;
        }
        const std::vector<unsigned char>& bytes = model_.buffers[size_t(buffer)].data;
        // The second test catches a sum that wraps round. A negative byteOffset of -8 arrives from
        // the JSON as 2^64 - 8; with a length of 16 the sum is 8, which is below the offset, so
        // the range is refused.
        if (offset + length > bytes.size() || offset + length < offset) {
            error = name + " reaches past the end of buffer " + std::to_string(buffer) + ": it ends at byte " +
                    std::to_string(offset + length) + ", the buffer holds " + std::to_string(bytes.size());
            return false;
        }
        data = bytes.data() + offset;
        size = size_t(length);
        return true;
    }

    // Decodes one compressed view into decoded_[index]. The numbers come from the extension's own
    // entry, not from the view's: its buffer, offset and length tell where the compressed bytes
    // lie, while count times stride gives the size once decoded. Missing numbers default to -1 and
    // fail the checks.
    bool decodeMeshopt(int index, const json& ext, std::string& error) {
        const std::string name = "buffer view " + std::to_string(index);
        const int64_t count = integerOr(member(&ext, "count"), -1), stride = integerOr(member(&ext, "byteStride"), -1);
        const std::string mode = stringOr(member(&ext, "mode"), ""), filter = stringOr(member(&ext, "filter"), "NONE");
        const unsigned char* source = nullptr;
        size_t length = 0;
        if (!bufferRange(int(integerOr(member(&ext, "buffer"), -1)), uint64_t(integerOr(member(&ext, "byteOffset"), 0)),
                         uint64_t(integerOr(member(&ext, "byteLength"), 0)), name + "'s compressed data", source,
                         length, error))
            return false;
        const bool vertices = mode == "ATTRIBUTES";
        // These are the preconditions of meshoptimizer's decoders, which assert them and do not
        // report an error, so they must hold before the calls. Vertex data needs a stride that is
        // a multiple of 4 and at most 256, indices one of 2 or 4 bytes, and a triangle list a
        // count divisible by 3. They also bound count * stride before it is allocated.
        const bool shape = count >= 0 && uint64_t(count) <= kMostElements && stride > 0 && stride <= 256 &&
                           (vertices ? stride % 4 == 0 : (stride == 2 || stride == 4)) &&
                           (mode != "TRIANGLES" || count % 3 == 0) && (vertices || mode == "TRIANGLES" || mode == "INDICES");
        // Filters apply to vertex data only, and each has strides it can work on. EXPONENTIAL
        // needs just the multiple of 4 already required of vertex data.
        const bool filtered = filter == "NONE" || (vertices && filter == "OCTAHEDRAL" && (stride == 4 || stride == 8)) ||
                              (vertices && filter == "QUATERNION" && stride == 8) || (vertices && filter == "EXPONENTIAL");
        if (!shape || !filtered) {
            error = name + " is compressed (EXT_meshopt_compression) with a mode, count, stride or filter that "
                           "cannot be decoded";
            return false;
        }
        std::vector<unsigned char>& out = decoded_[index];
        out.assign(size_t(count * stride), 0);
        int result = 0;
        if (vertices) result = meshopt_decodeVertexBuffer(out.data(), size_t(count), size_t(stride), source, length);
        else if (mode == "TRIANGLES") result = meshopt_decodeIndexBuffer(out.data(), size_t(count), size_t(stride), source, length);
        else result = meshopt_decodeIndexSequence(out.data(), size_t(count), size_t(stride), source, length);
        if (result != 0) {
            // The entry was made before decoding. Left in place, it would be found by the next
            // call of view(), which would hand out its half-filled bytes as a finished result.
            decoded_.erase(index);
            error = name + "'s compressed data (EXT_meshopt_compression) does not decode";
            return false;
        }
        // The filters work in place on the decoded bytes, so they follow the decoding. At most one
        // of the three names can match.
        if (filter == "OCTAHEDRAL") meshopt_decodeFilterOct(out.data(), size_t(count), size_t(stride));
        if (filter == "QUATERNION") meshopt_decodeFilterQuat(out.data(), size_t(count), size_t(stride));
        if (filter == "EXPONENTIAL") meshopt_decodeFilterExp(out.data(), size_t(count), size_t(stride));
        return true;
    }

    // One component as a number. Signed normalised values are divided by the largest positive one
    // and held at -1: the byte 127 gives 1, and -128 would give about -1.008 without the limit.
    // The 32-bit types are returned as they are, `normalized` or not.
    static double value(const unsigned char* p, int type, bool normalized) {
        switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const double v = double(int8_t(p[0]));
            return normalized ? std::max(v / 127.0, -1.0) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0 : double(p[0]);
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            // The two bytes are joined without a sign, low byte first, and only then taken as
            // signed: FF FF makes 65535 and so -1.
            const double v = double(int16_t(uint16_t(p[0] | p[1] << 8)));
            return normalized ? std::max(v / 32767.0, -1.0) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            const double v = double(uint16_t(p[0] | p[1] << 8));
            return normalized ? v / 65535.0 : v;
        }
        case TINYGLTF_COMPONENT_TYPE_INT: return double(int32_t(littleEndian32(p)));
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return double(littleEndian32(p));
        default: {
            float f;
            std::memcpy(&f, p, sizeof f);
            return double(f);
        }
        }
    }

    bool sparse(const tinygltf::Accessor& a, const std::string& name, int components, int size, Stream& out,
                std::string& error) {
        const auto& s = a.sparse;
        const int indexSize = tinygltf::GetComponentSizeInBytes(uint32_t(s.indices.componentType));
        // The offsets and the count are signed in the reader's structure, so negative ones are
        // refused before they are turned into sizes. An index size of 8 would be a double, which
        // value() does not read.
        if (s.count < 0 || size_t(s.count) > a.count || indexSize < 1 || indexSize == 8 || s.indices.byteOffset < 0 ||
            s.values.byteOffset < 0) {
            error = name + "'s sparse part has a count, offset or index type that is not read";
            return false;
        }
        const size_t count = size_t(s.count), element = size_t(components) * size_t(size);
        const unsigned char *indices = nullptr, *values = nullptr;
        size_t indexLength = 0, valueLength = 0;
        // Both pointers are held at once, and the second call may decode another view. The first
        // stays valid because decoded_ is a map, whose entries do not move when one is added.
        if (!view(s.indices.bufferView, indices, indexLength, error) ||
            !view(s.values.bufferView, values, valueLength, error))
            return false;
        if (uint64_t(s.indices.byteOffset) + uint64_t(count) * uint64_t(indexSize) > indexLength ||
            uint64_t(s.values.byteOffset) + uint64_t(count) * element > valueLength) {
            error = name + "'s sparse indices or values reach past the end of their buffer views";
            return false;
        }
        for (size_t i = 0; i < count; ++i) {
            const double at = value(indices + s.indices.byteOffset + i * size_t(indexSize), s.indices.componentType, false);
            // Written as a negated range so that a NaN, for which both comparisons are false, is
            // refused as well. Past this line the number can be used as an index into the values.
            if (!(at >= 0 && at < double(a.count))) {
                error = name + "'s sparse index " + std::to_string(i) + " is past its " + std::to_string(a.count) +
                        " elements";
                return false;
            }
            // Sparse values lie packed, without a stride. With 3 components and the indices 5 and
            // 9, the first value goes to places 15 to 17 of the stream and the second to 27 to 29.
            for (int c = 0; c < components; ++c)
                out.values[size_t(at) * size_t(components) + size_t(c)] =
                    value(values + s.values.byteOffset + i * element + size_t(c * size), a.componentType, a.normalized);
        }
        return true;
    }

    // The three references are not owned; read() keeps what they refer to alive for as long as the
    // Reader is used.
    const tinygltf::Model& model_;
    const json& doc_;
    const std::vector<char>& fallback_;
    // Views once decoded, by view index. It must remain a container that keeps its entries in
    // place, as callers hold pointers into the bytes while more views are decoded.
    std::map<int, std::vector<unsigned char>> decoded_;
};

// A Draco-compressed primitive's attributes and triangles, by the ids its
// extension gives each attribute.
bool decodeDraco(const json& ext, Reader& reader, Primitive& out, std::string& error) {
    const unsigned char* data = nullptr;
    size_t length = 0;
    // Goes through the same view lookup as the accessors, so the range checks hold for the
    // compressed data too. A missing bufferView becomes -1 and is reported as not existing.
    if (!reader.view(int(integerOr(member(&ext, "bufferView"), -1)), data, length, error)) return false;
    draco::DecoderBuffer buffer;
    buffer.Init(reinterpret_cast<const char*>(data), length);
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&buffer);
    if (!decoded.ok() || !decoded.value()) {
        error = "its Draco-compressed data (KHR_draco_mesh_compression) does not decode";
        return false;
    }
    // Takes the mesh out of the decoder's result, which may be done only after ok() has been
    // checked above.
    const std::unique_ptr<draco::Mesh> mesh = std::move(decoded).value();
    const json* attributes = member(&ext, "attributes");
    if (attributes && attributes->is_object())
        for (auto it = attributes->begin(); it != attributes->end(); ++it) {
            // The number is the attribute's unique id inside the Draco data, not its position
            // there. A value that is not an integer becomes -1 and ends in the error below.
            const int64_t id = integerOr(&it.value(), -1);
            const draco::PointAttribute* attribute = id < 0 ? nullptr : mesh->GetAttributeByUniqueId(uint32_t(id));
            if (!attribute || attribute->num_components() < 1 || attribute->num_components() > 4) {
                error = "its Draco-compressed data has no attribute " + std::to_string(id) + " for " + it.key();
                return false;
            }
            Stream& stream = out.attributes[it.key()];
            stream.components = attribute->num_components();
            // Every stream gets one element per Draco point, so all attributes have the same count
            // and the faces' point numbers index them directly.
            stream.values.resize(size_t(mesh->num_points()) * size_t(stream.components));
            float element[4] = {};
            for (draco::PointIndex p(0); p < mesh->num_points(); ++p) {
                // Draco stores an attribute's distinct values once and maps points to them, so
                // several points may share a value. mapped_index follows that map; using the
                // point's number itself would read the wrong value or go past the end.
                attribute->ConvertValue<float>(attribute->mapped_index(p), int8_t(stream.components), element);
                for (int c = 0; c < stream.components; ++c)
                    stream.values[size_t(p.value()) * size_t(stream.components) + size_t(c)] = element[c];
            }
        }
    out.indexed = true;
    out.indices.reserve(size_t(mesh->num_faces()) * 3);
    for (draco::FaceIndex f(0); f < mesh->num_faces(); ++f)
        for (int k = 0; k < 3; ++k) out.indices.push_back(mesh->face(f)[k].value());
    return true;
}

// How a material's base colour texture is drawn on the texture coordinates.
struct TextureUse {
    // The defaults draw the texture as it is, on the first set of coordinates. Materials without a
    // texture or a transform keep them.
    int texCoord = 0;
    double offset[2] = {0, 0}, rotation = 0, scale[2] = {1, 1};
};

// Any mode other than the two named here becomes repeat, which is also glTF's default when a
// sampler gives none.
TextureWrap wrapOf(int mode) {
    return mode == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT ? TextureWrap::mirror
           : mode == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE ? TextureWrap::clamp
                                                         : TextureWrap::repeat;
}

// Builds the SourceModel from the loaded file, with Reader supplying the numbers. It borrows all
// it is given and is meant for one call of build(), since its lists are appended to and not
// cleared.
class Builder {
public:
    Builder(const tinygltf::Model& model, const json& doc, Reader& reader, SourceModel& out)
        : model_(model), doc_(doc), reader_(reader), out_(out) {}

    // The order of the steps matters. eyeBones() comes first because placeNodes() compares each
    // node with the eyes found. numberParts() uses node indices unchecked and relies on
    // placeNodes() having refused bad ones and loops. materials() and the mesh loop then go by the
    // numbers that numberParts() gave out.
    bool build(std::string& error) {
        eyeBones();
        std::vector<int> roots;
        const int scene = model_.defaultScene >= 0 ? model_.defaultScene : 0;
        if (size_t(scene) < model_.scenes.size()) {
            roots = model_.scenes[size_t(scene)].nodes;
        } else {
            // Without any scene, the roots are the nodes that no other node names as its child.
            // Child indices out of range are skipped here, since placeNodes() reports those it
            // meets.
            std::vector<bool> child(model_.nodes.size(), false);
            for (const tinygltf::Node& node : model_.nodes)
                for (int c : node.children)
                    if (c >= 0 && size_t(c) < child.size()) child[size_t(c)] = true;
            for (size_t n = 0; n < child.size(); ++n)
                if (!child[n]) roots.push_back(int(n));
        }
        if (!placeNodes(roots, error)) return false;
        numberParts(roots);
        materials();
        // Each primitive is a mesh, placed by the first node that holds it;
        // a node that holds it placed otherwise holds a copy, after them all.
        std::vector<size_t> first(model_.meshes.size(), 0);
        // Running totals give each mesh the place of its first primitive. If mesh 2 with 3
        // primitives is reached before mesh 0 with 1, then first[2] is 0, first[0] is 3, and the
        // total is 4.
        size_t primitives = 0;
        for (int m : meshOrder_) {
            first[size_t(m)] = primitives;
            primitives += model_.meshes[size_t(m)].primitives.size();
        }
        struct Use {
            int mesh = -1, primitive = 0, node = -1;
        };
        std::vector<Use> uses(primitives);
        std::vector<std::vector<size_t>> held(model_.nodes.size());
        for (int n : order_) {
            const int m = model_.nodes[size_t(n)].mesh;
            if (m < 0) continue;
            // numberParts() passes over a mesh that does not exist without a word, so this is
            // where it is reported, before the index is used on `first`.
            if (size_t(m) >= model_.meshes.size()) {
                error = "node " + std::to_string(n) + " holds mesh " + std::to_string(m) + ", which does not exist";
                return false;
            }
            for (size_t p = 0; p < model_.meshes[size_t(m)].primitives.size(); ++p) {
                const size_t k = first[size_t(m)] + p;
                // The first node in tree order claims the primitive. If nodes 4, 7 and 9 hold it,
                // and 7 has the same global transform as 4 while 9 does not, then 4 and 7 share
                // one use and 9 gets a copy at the end of the list. Later nodes are compared with
                // the first one only, not with the copies.
                if (uses[k].node < 0) uses[k] = {m, int(p), n};
                else if (!(placed_[size_t(uses[k].node)].global == placed_[size_t(n)].global)) {
                    held[size_t(n)].push_back(uses.size());
                    uses.push_back({m, int(p), n});
                    continue;
                }
                held[size_t(n)].push_back(k);
            }
        }
        // The names of the node that holds each and its parents, nearest
        // first, from the first node met walking the tree last child first.
        std::vector<std::vector<std::string>> names(uses.size());
        std::vector<int> pending(roots.rbegin(), roots.rend());
        std::reverse(pending.begin(), pending.end());
        while (!pending.empty()) {
            const int n = pending.back();
            pending.pop_back();
            // A placed node has at least its own name in the list, so an empty list means not
            // named yet. Where two nodes share a use, the names may come from a different node
            // than the one whose transform and eye bone are taken.
            for (size_t k : held[size_t(n)])
                if (names[k].empty()) names[k] = placed_[size_t(n)].names;
            for (int c : model_.nodes[size_t(n)].children) pending.push_back(c);
        }
        for (size_t k = 0; k < uses.size(); ++k) {
            if (uses[k].node < 0) continue;
            const Placed& at = placed_[size_t(uses[k].node)];
            if (!meshPrimitive(uses[k].mesh, uses[k].primitive, at.global, names[k], at.eyeBone, error)) return false;
        }
        // Both of the lowest bits must be set, so one matching eye node alone does not mark the
        // file.
        out_.ownExport = ownExport_ == 3;
        out_.tallyMaterials();
        return true;
    }

private:
    // The parts numbered as the other formats' import numbers a glTF's:
    // each as the scene first reaches it, after the parts it reaches itself
    // (a node after its children and before its mesh, a mesh after its
    // materials, a material after its textures' images).
    void numberParts(const std::vector<int>& roots) {
        // -1 stands for not reached yet, which also serves as the test that numbers a part only
        // once. Parts that the scene does not reach keep it and are left out of the order lists.
        meshSlot_.assign(model_.meshes.size(), -1);
        materialSlot_.assign(model_.materials.size(), -1);
        imageSlot_.assign(model_.images.size(), -1);
        // Goes from a texture reference to its image, so two textures with the same source share
        // one number. Missing or broken references are passed over here and have no effect on the
        // numbering.
        auto reachImage = [&](const json* info) {
            const int64_t texture = integerOr(member(info, "index"), -1);
            if (texture < 0 || size_t(texture) >= model_.textures.size()) return;
            const int image = model_.textures[size_t(texture)].source;
            if (image < 0 || size_t(image) >= model_.images.size() || imageSlot_[size_t(image)] >= 0) return;
            imageSlot_[size_t(image)] = int(imageOrder_.size());
            imageOrder_.push_back(image);
        };
        auto reachMaterial = [&](int index) {
            if (index < 0 || size_t(index) >= model_.materials.size() || materialSlot_[size_t(index)] >= 0) return;
            const json* material = item(member(&doc_, "materials"), index);
            const json* pbr = member(material, "pbrMetallicRoughness");
            // The order of these keys decides the images' numbers, and with them the names that
            // materials() gives to embedded textures. Textures that are not drawn are walked as
            // well, because they take up numbers too.
            for (const char* key : {"baseColorTexture", "metallicRoughnessTexture"}) reachImage(member(pbr, key));
            for (const char* key : {"normalTexture", "occlusionTexture", "emissiveTexture"}) reachImage(member(material, key));
            const json* gloss = extension(material, "KHR_materials_pbrSpecularGlossiness");
            for (const char* key : {"diffuseTexture", "specularGlossinessTexture"}) reachImage(member(gloss, key));
            materialSlot_[size_t(index)] = int(materialOrder_.size());
            materialOrder_.push_back(index);
        };
        auto reachMesh = [&](int index) {
            if (index < 0 || size_t(index) >= model_.meshes.size() || meshSlot_[size_t(index)] >= 0) return;
            for (const tinygltf::Primitive& primitive : model_.meshes[size_t(index)].primitives)
                reachMaterial(primitive.material);
            meshSlot_[size_t(index)] = int(meshOrder_.size());
            meshOrder_.push_back(index);
        };
        // The tree walked by hand: a deep one would overflow the stack.
        std::vector<std::pair<int, size_t>> pending;
        for (int root : roots) {
            pending.push_back({root, 0});
            while (!pending.empty()) {
                // References into the last entry of `pending`, which the push below may move to
                // new memory. The child is therefore copied out and `next` advanced before the
                // push, and neither reference is used after it.
                auto& [node, next] = pending.back();
                const std::vector<int>& children = model_.nodes[size_t(node)].children;
                if (next < children.size()) {
                    const int child = children[next++];
                    pending.push_back({child, 0});
                    continue;
                }
                // Reached only when all the node's children are done, which gives the order of
                // children first, then the node's mesh.
                reachMesh(model_.nodes[size_t(node)].mesh);
                pending.pop_back();
            }
        }
    }

    void materials() {
        // The images held in the file, numbered as the converter names them.
        std::vector<int> embeddedIndex(model_.images.size(), -1);
        int embedded = 0;
        // Counts only images that carry bytes, in the order reached. With imageOrder_ 3, 0, 2 and
        // no bytes in image 0, image 3 gets 0 and image 2 gets 1.
        for (int i : imageOrder_)
            if (!model_.images[size_t(i)].image.empty()) embeddedIndex[size_t(i)] = embedded++;
        const size_t count = materialOrder_.size();
        // One more slot than the materials reached. primitive() uses materialOrder_.size() as the
        // index of that last slot, so the two must stay in step. uses_ runs parallel to it.
        out_.materials.resize(count + 1);
        uses_.resize(count + 1);
        // The one a primitive without a material takes, as glTF defines it.
        for (float& c : out_.materials[count].diffuse) c = 1;
        for (size_t slot = 0; slot < count; ++slot) {
            const size_t m = size_t(materialOrder_[slot]);
            const tinygltf::Material& source = model_.materials[m];
            SourceMaterial& material = out_.materials[slot];
            material.name = source.name;
            const auto& pbr = source.pbrMetallicRoughness;
            for (size_t c = 0; c < 4 && c < pbr.baseColorFactor.size(); ++c) material.diffuse[c] = float(pbr.baseColorFactor[c]);
            const int texture = pbr.baseColorTexture.index;
            // A material without a usable texture keeps its colour and the default TextureUse, so
            // a broken texture reference does not refuse the file.
            if (texture < 0 || size_t(texture) >= model_.textures.size()) continue;
            const tinygltf::Texture& t = model_.textures[size_t(texture)];
            if (t.source < 0 || size_t(t.source) >= model_.images.size()) continue;
            const tinygltf::Image& image = model_.images[size_t(t.source)];
            if (!image.image.empty()) {
                // An embedded picture is named by a star and its number, as in "*0", and its bytes
                // are copied, so the SourceModel does not depend on the loaded file afterwards.
                material.texture = "*" + std::to_string(embeddedIndex[size_t(t.source)]);
                material.embedded = true;
                material.embeddedData = image.image;
            } else {
                material.texture = image.uri;
            }
            if (t.sampler >= 0 && size_t(t.sampler) < model_.samplers.size()) {
                material.wrap[0] = wrapOf(model_.samplers[size_t(t.sampler)].wrapS);
                material.wrap[1] = wrapOf(model_.samplers[size_t(t.sampler)].wrapT);
            }
            TextureUse& use = uses_[slot];
            use.texCoord = pbr.baseColorTexture.texCoord;
            // Looked up by `m`, the file's own index, because the document is in the file's order
            // and not in the order of the slots.
            const json* info = member(member(item(member(&doc_, "materials"), int64_t(m)), "pbrMetallicRoughness"),
                                      "baseColorTexture");
            if (const json* transform = extension(info, "KHR_texture_transform")) {
                const json* offset = member(transform, "offset");
                const json* scale = member(transform, "scale");
                for (int k = 0; k < 2; ++k) {
                    // A missing list or entry comes through as null, so the offset falls back to 0
                    // and the scale to 1.
                    use.offset[k] = numberOr(item(offset, k), 0);
                    use.scale[k] = numberOr(item(scale, k), 1);
                }
                use.rotation = numberOr(member(transform, "rotation"), 0);
                // A texCoord in the transform replaces the one in the texture reference; without
                // it the earlier value stays.
                use.texCoord = int(integerOr(member(transform, "texCoord"), use.texCoord));
            }
        }
    }

    // A humanoid avatar's eye bones (VRM 0.x and 1.0), and its axes.
    void eyeBones() {
        // The two versions store the bones differently: the older as an array whose entries name
        // their bone, the newer as an object keyed by bone name. A file with both gets the newer
        // one's eyes and axes, since that block runs second and overwrites.
        const json* extensions = member(&doc_, "extensions");
        if (const json* vrm = member(member(member(extensions, "VRM"), "humanoid"), "humanBones");
            vrm && vrm->is_array()) {
            for (const json& bone : *vrm) {
                const std::string name = stringOr(member(&bone, "bone"), "");
                if (name == "leftEye") leftEye_ = int(integerOr(member(&bone, "node"), -1));
                if (name == "rightEye") rightEye_ = int(integerOr(member(&bone, "node"), -1));
            }
            // VRM 0.x avatars face -z.
            out_.metadataUp = {1, 1};
            out_.metadataFront = {2, -1};
        }
        if (const json* vrm = member(member(member(extensions, "VRMC_vrm"), "humanoid"), "humanBones")) {
            leftEye_ = int(integerOr(member(member(vrm, "leftEye"), "node"), -1));
            rightEye_ = int(integerOr(member(member(vrm, "rightEye"), "node"), -1));
            out_.metadataUp = {1, 1};
            out_.metadataFront = {2, 1};
        }
    }

    // Called for every node placed. It sets bit k when a node has the k-th eye name and its global
    // position, the translation column of the matrix, lies within 0.001 of that eye's pivot. The
    // bits gather in ownExport_ until build() reads them.
    void noteOwnExport(const tinygltf::Node& node, const Matrix& global) {
        for (int k = 0; k < kEyeCount; ++k) {
            const Vec3 at = {global.a4, global.b4, global.c4};
            if (node.name == kEyeNodeNames[k] && length(at - pivotOf(kEyePivots[k])) < 1e-3) ownExport_ |= 1 << k;
        }
    }

    // Names the mesh and puts its place before any error from primitive(). The number is added
    // only where a mesh has several: an unnamed mesh 2 with three primitives gives "meshes[2]-0"
    // to "meshes[2]-2". The JSON entry goes along because the Draco extension is read from there.
    bool meshPrimitive(int index, int p, const Matrix& global, const std::vector<std::string>& names, int bone,
                       std::string& error) {
        const tinygltf::Mesh& mesh = model_.meshes[size_t(index)];
        const json* meshJson = item(member(&doc_, "meshes"), index);
        std::string name = mesh.name.empty() ? "meshes[" + std::to_string(index) + "]" : mesh.name;
        if (mesh.primitives.size() > 1) name += "-" + std::to_string(p);
        std::string why;
        if (primitive(mesh.primitives[size_t(p)], item(member(meshJson, "primitives"), p), global, names, bone, name,
                      why))
            return true;
        error = "mesh " + std::to_string(index) + " (" + inQuotes(mesh.name) + "), primitive " + std::to_string(p) +
                ": " + why;
        return false;
    }

    // Each node of the scene placed, in the order of the tree (a node before
    // its children, first child first), each in one place.
    bool placeNodes(const std::vector<int>& roots, std::string& error) {
        // Sized once here and not grown afterwards, because the pending entries hold pointers to
        // the names inside it.
        placed_.assign(model_.nodes.size(), Placed());
        std::vector<bool> seen(model_.nodes.size(), false);
        // One root node is the scene's root; more hang from one made for them.
        std::vector<std::string> top;
        if (roots.size() != 1) top.push_back("ROOT");
        struct Pending {
            int node;
            Matrix parent;
            // Points to the parent's list in placed_, or to `top` for a root, and not to a copy.
            // The node's own list is made from it when its turn comes.
            const std::vector<std::string>* names;
            int eyeBone;
        };
        std::vector<Pending> pending;
        // Pushed in reverse, and the children likewise, because the last entry is taken first.
        // That yields the first root and the first child first.
        for (auto r = roots.rbegin(); r != roots.rend(); ++r) pending.push_back({*r, Matrix(), &top, 0});
        while (!pending.empty()) {
            const Pending at = pending.back();
            pending.pop_back();
            if (at.node < 0 || size_t(at.node) >= model_.nodes.size()) {
                error = "the scene names node " + std::to_string(at.node) + ", which does not exist";
                return false;
            }
            // Besides shared children this catches loops, so the walk ends after visiting a node
            // at most once. numberParts() and the naming walk in build() have no such check and
            // rely on this one.
            if (seen[size_t(at.node)]) {
                error = "node " + std::to_string(at.node) +
                        " stands in more than one place of the scene's tree (a child of two nodes, or of itself); "
                        "glTF's nodes form trees";
                return false;
            }
            // Each node keeps the names of the nodes above it: a chain of
            // many thousands would take their square in memory. No model's
            // skeleton comes near this.
            if (at.names->size() >= kMostNodeDepth) {
                error = "node " + std::to_string(at.node) + " lies more than " + std::to_string(kMostNodeDepth) +
                        " nodes deep in the scene's tree";
                return false;
            }
            seen[size_t(at.node)] = true;
            // Kept in the order of the visits, parents before children. build() goes through it to
            // decide which node is the first to hold a primitive.
            order_.push_back(at.node);
            const tinygltf::Node& node = model_.nodes[size_t(at.node)];
            Placed& placed = placed_[size_t(at.node)];
            // The parent's transform on the left, so a vertex passes through the node's own
            // transform first. The parent was placed before its children were pushed, so its
            // global one is complete.
            placed.global = at.parent * localTransform(node);
            placed.names = *at.names;
            placed.names.insert(placed.names.begin(), node.name.empty() ? "nodes[" + std::to_string(at.node) + "]" : node.name);
            // -1 marks the left eye and 1 the right. Other nodes take their parent's mark, so
            // everything hanging from an eye bone belongs to that eye, however deep.
            placed.eyeBone = at.node == leftEye_ ? -1 : at.node == rightEye_ ? 1 : at.eyeBone;
            noteOwnExport(node, placed.global);
            for (auto c = node.children.rbegin(); c != node.children.rend(); ++c)
                pending.push_back({*c, placed.global, &placed.names, placed.eyeBone});
        }
        return true;
    }

    bool primitive(const tinygltf::Primitive& source, const json* sourceJson, const Matrix& global,
                   const std::vector<std::string>& names, int bone, const std::string& name, std::string& error) {
        // A negative mode means that the file gave none, for which glTF's default is triangles.
        const int mode = source.mode < 0 ? TINYGLTF_MODE_TRIANGLES : source.mode;
        if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN)
            return true;  // points and lines are left out
        // A missing or invalid material takes the extra last slot. A valid one has its slot
        // already, since numberParts() went through the materials of every mesh in the scene.
        const int material = source.material >= 0 && size_t(source.material) < model_.materials.size()
                                 ? materialSlot_[size_t(source.material)]
                                 : int(materialOrder_.size());
        const TextureUse& use = uses_[size_t(material)];
        const std::string uvName = "TEXCOORD_" + std::to_string(use.texCoord);
        Primitive data;
        // With this extension all the data comes from the Draco stream, and the primitive's
        // accessors are not read.
        if (const json* draco = extension(sourceJson, "KHR_draco_mesh_compression")) {
            if (!decodeDraco(*draco, reader_, data, error)) return false;
        } else {
            for (const char* wanted : {"POSITION", "NORMAL", "COLOR_0"})
                if (!attribute(source, wanted, data, error)) return false;
            if (!attribute(source, uvName.c_str(), data, error)) return false;
            if (source.indices >= 0) {
                Stream indices;
                if (!reader_.accessor(source.indices, indices, error)) return false;
                data.indexed = true;
                data.indices.reserve(indices.values.size());
                // A number that fits no 32-bit index becomes the largest one. That lies above any
                // vertex count accepted here, so the check on the corners further down reports it.
                for (double v : indices.values) data.indices.push_back(v >= 0 && v < 4294967296.0 ? uint32_t(v) : ~0u);
            }
        }
        const auto found = data.attributes.find("POSITION");
        // A primitive without usable positions is left out like points and lines, and does not
        // count as an error.
        if (found == data.attributes.end() || found->second.components != 3) return true;
        const Stream& positions = found->second;
        const size_t count = positions.count();
        // Finds an optional attribute. Absent gives null and success; present with another count
        // than POSITION, or with too few components, is an error. `components` is a minimum, so
        // COLOR_0 may have 3 or 4.
        auto stream = [&](const std::string& key, int components, const char* what, const Stream*& s) {
            s = nullptr;
            const auto it = data.attributes.find(key);
            if (it == data.attributes.end()) return true;
            if (it->second.count() != count || it->second.components < components) {
                error = std::string(what) + " has " + std::to_string(it->second.count()) + " elements, POSITION " +
                        std::to_string(count);
                return false;
            }
            s = &it->second;
            return true;
        };
        const Stream *normals = nullptr, *uvs = nullptr, *colors = nullptr;
        if (!stream("NORMAL", 3, "NORMAL", normals) || !stream(uvName, 2, uvName.c_str(), uvs) ||
            !stream("COLOR_0", 3, "COLOR_0", colors))
            return false;

        SourceMesh mesh;
        mesh.material = material;
        mesh.name = name;
        mesh.nodes = names;
        mesh.eyeBone = bone;
        mesh.hasUvs = uvs != nullptr;
        mesh.storedNormals = normals != nullptr;
        mesh.vertices.resize(count);
        if (colors) mesh.colors.resize(count);
        const double cosine = std::cos(use.rotation), sine = std::sin(use.rotation);
        // Normals by the inverse transpose of the transform, of unit length
        // (stored ones made unit first, as the other formats' import does).
        Matrix inverseTranspose = global;
        inverseTranspose.Inverse().Transpose();
        const aiMatrix3x3 normalTurn(inverseTranspose);
        for (size_t v = 0; v < count; ++v) {
            SourceVertex& out = mesh.vertices[v];
            const double* p = &positions.values[v * 3];
            if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))) {
                error = "position " + std::to_string(v) + " is not finite (inf or NaN)";
                return false;
            }
            const aiVector3D placed = global * aiVector3D(ai_real(p[0]), ai_real(p[1]), ai_real(p[2]));
            out.position[0] = placed.x;
            out.position[1] = placed.y;
            out.position[2] = placed.z;
            // Tested a second time because finite input can still overflow single precision once
            // it is multiplied by the transform.
            if (!(std::isfinite(placed.x) && std::isfinite(placed.y) && std::isfinite(placed.z))) {
                error = "position " + std::to_string(v) + " is not finite (inf or NaN) once the node transforms are applied";
                return false;
            }
            if (normals) {
                const double* n = &normals->values[v * size_t(normals->components)];
                aiVector3D stored{ai_real(n[0]), ai_real(n[1]), ai_real(n[2])};
                stored.NormalizeSafe();
                stored = (normalTurn * stored).Normalize();
                out.normal[0] = stored.x;
                out.normal[1] = stored.y;
                out.normal[2] = stored.z;
            }
            if (uvs) {
                const double* t = &uvs->values[v * size_t(uvs->components)];
                // Scale first, then the rotation, then the offset. With scale (2, 2), no rotation
                // and offset (0.5, 0), the coordinate (0.25, 0.1) becomes (0.5, 0.2), then (1.0,
                // 0.2), and is stored as (1.0, 0.8) after the flip below.
                const double u = use.scale[0] * t[0], w = use.scale[1] * t[1];
                const double tu = cosine * u + sine * w + use.offset[0], tv = -sine * u + cosine * w + use.offset[1];
                if (!(std::isfinite(tu) && std::isfinite(tv))) {
                    error = "texture coordinate " + std::to_string(v) + " is not finite (inf or NaN)";
                    return false;
                }
                // glTF's v runs down the image.
                out.uv[0] = float(tu);
                out.uv[1] = float(1.0 - tv);
            }
            if (colors) {
                const double* c = &colors->values[v * size_t(colors->components)];
                // Colours of three components get an alpha of 1, so they count as opaque.
                mesh.colors[v] = {float(c[0]), float(c[1]), float(c[2]), colors->components > 3 ? float(c[3]) : 1.0f};
            }
        }
        std::vector<uint32_t> corners;
        if (data.indexed) corners = std::move(data.indices);
        else
            for (size_t v = 0; v < count; ++v) corners.push_back(uint32_t(v));
        // All corners are checked before any triangle is made. joinIdentical() later uses the
        // indices without a test of its own.
        for (size_t i = 0; i < corners.size(); ++i)
            if (corners[i] >= count) {
                error = "index " + std::to_string(i) + " is past its " + std::to_string(count) + " vertices";
                return false;
            }
        // A negative determinant means that the transform mirrors the mesh, which turns its
        // triangles inside out. Swapping the first and third corner turns (0, 1, 2) into (2, 1, 0)
        // and makes them face outward again.
        const bool mirrored = global.Determinant() < 0;
        auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
            if (mirrored) std::swap(a, c);
            mesh.indices.insert(mesh.indices.end(), {a, b, c});
        };
        // One or two corners left over at the end make no triangle and are dropped: 7 corners give
        // 2 triangles.
        if (mode == TINYGLTF_MODE_TRIANGLES)
            for (size_t i = 0; i + 2 < corners.size(); i += 3) add(corners[i], corners[i + 1], corners[i + 2]);
        // Every second triangle of a strip runs the other way round, so its first two corners
        // change places. Corners 0 to 4 give (0, 1, 2), (2, 1, 3) and (2, 3, 4).
        if (mode == TINYGLTF_MODE_TRIANGLE_STRIP)
            for (size_t i = 0; i + 2 < corners.size(); ++i)
                i % 2 ? add(corners[i + 1], corners[i], corners[i + 2]) : add(corners[i], corners[i + 1], corners[i + 2]);
        // All triangles share the first corner: 5 corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
        if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
            for (size_t i = 1; i + 1 < corners.size(); ++i) add(corners[0], corners[i], corners[i + 1]);
        if (mesh.indices.empty()) return true;
        joinIdentical(mesh);
        repairNormals(mesh);
        out_.meshes.push_back(std::move(mesh));
        return true;
    }

    // An attribute that the primitive does not have is no error and makes no entry in `data`, so
    // the later lookups can tell absent from empty. On failure the attribute's name is put before
    // the accessor's message.
    bool attribute(const tinygltf::Primitive& source, const char* key, Primitive& data, std::string& error) {
        const auto found = source.attributes.find(key);
        if (found == source.attributes.end()) return true;
        if (!reader_.accessor(found->second, data.attributes[key], error)) {
            error = std::string(key) + ": " + error;
            return false;
        }
        return true;
    }

    // Vertices at one position whose other fields differ by less than the
    // other formats' import tells apart (1e-5) taken as one, in the order
    // first met.
    static void joinIdentical(SourceMesh& mesh) {
        // Squared, because `near` compares the sum of squared differences and saves the root. Two
        // components that differ by 6e-6 each sum to 7.2e-11, below 1e-10, and count as equal; at
        // 8e-6 each the sum is 1.28e-10 and they stay apart.
        constexpr float kApart = 1e-5f * 1e-5f;
        auto near = [&](const float* a, const float* b, int n) {
            float sum = 0;
            for (int k = 0; k < n; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
            return !(sum > kApart);
        };
        std::unordered_map<std::string, std::vector<uint32_t>> atPosition;
        std::vector<uint32_t> remap(mesh.vertices.size());
        std::vector<SourceVertex> vertices;
        std::vector<std::array<float, 4>> colors;
        for (size_t v = 0; v < mesh.vertices.size(); ++v) {
            const SourceVertex& vertex = mesh.vertices[v];
            // The key is the position's raw bytes, so only bit-for-bit equal positions meet, and
            // even 0 and -0 stay apart. The tolerance applies to the other fields alone.
            std::vector<uint32_t>& same = atPosition[std::string(reinterpret_cast<const char*>(vertex.position),
                                                                 sizeof vertex.position)];
            bool found = false;
            // Compared only with the vertices kept so far, not with those already joined to them,
            // so a row of small steps cannot drift far from the vertex that stands for it.
            for (uint32_t u : same) {
                const SourceVertex& unique = vertices[u];
                if (!near(vertex.normal, unique.normal, 3) || !near(vertex.uv, unique.uv, 2)) continue;
                if (!mesh.colors.empty() && !near(mesh.colors[v].data(), colors[u].data(), 4)) continue;
                remap[v] = u;
                found = true;
                break;
            }
            if (found) continue;
            remap[v] = uint32_t(vertices.size());
            same.push_back(remap[v]);
            vertices.push_back(vertex);
            if (!mesh.colors.empty()) colors.push_back(mesh.colors[v]);
        }
        // The indices are rewritten to the new numbering before the lists are swapped. A mesh
        // without colours ends with an empty colour list, as it began.
        for (uint32_t& index : mesh.indices) index = remap[index];
        mesh.vertices.swap(vertices);
        mesh.colors.swap(colors);
    }

    const tinygltf::Model& model_;
    const json& doc_;
    Reader& reader_;
    SourceModel& out_;
    // By material slot, in step with out_.materials, the last being the default material's.
    std::vector<TextureUse> uses_;
    struct Placed {
        Matrix global;
        std::vector<std::string> names;  // its own and its parents', nearest first
        // -1 below the left eye's bone, 1 below the right one's, 0 elsewhere.
        int eyeBone = 0;
    };
    std::vector<Placed> placed_;
    std::vector<int> meshSlot_, materialSlot_, imageSlot_;  // by the file's index: the place numbered, or -1
    std::vector<int> meshOrder_, materialOrder_, imageOrder_;  // the file's indices as numbered
    std::vector<int> order_;
    int leftEye_ = -1, rightEye_ = -1;
    int ownExport_ = 0;
};

// The reader's own words, first line, when no file of ours explains it.
std::string firstLine(const std::string& text) {
    // Without a line break find() gives npos and the whole text is taken. Trailing white space,
    // such as the \r of a Windows line end, is then cut off.
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line.empty() ? "the glTF reader read no model" : "the glTF reader refused it: " + line;
}

// Loads the file in two passes. The document is parsed and checked here first and then changed
// where the reader could not cope with it; the reader gets the changed text. The same `doc` goes
// on to Reader and Builder, so that the indices in the JSON and in the loaded model agree.
bool read(const std::string& path, SourceModel& model, std::string& error, SourceFiles& files) {
    std::vector<unsigned char> file;
    if (!files.allowed(path, true) || !readWholeFile(path, file)) {
        error = "the file cannot be read";
        return false;
    }
    files.opened(path);
    // Decided by the first four bytes and not by the extension, so a binary file named .gltf is
    // still read as binary.
    const bool binary = file.size() >= 4 && std::memcmp(file.data(), "glTF", 4) == 0;
    std::string text;
    std::vector<unsigned char> bin;
    bool hasBin = false;
    if (binary) {
        if (!splitGlb(file, text, bin, hasBin, error)) return false;
    } else {
        text.assign(file.begin(), file.end());
    }
    // With exceptions turned off, a syntax error gives a discarded value, which is tested below.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "its JSON does not parse";
        return false;
    }
    if (const std::string unread = unreadRequired(doc); !unread.empty()) {
        error = "it requires the glTF extension " + inQuotes(unread) + " (extensionsRequired), which is not read here";
        return false;
    }
    // The checks come before the two changes: placeholdFallbacks() replaces the lengths and URIs
    // that viewsFit() goes by. The text is written out again only after both changes.
    if (!viewsFit(doc, error)) return false;
    const std::vector<char> fallback = placeholdFallbacks(doc);
    leaveOutDracoIndices(doc);
    text = doc.dump();

    // The reader's callbacks get a pointer to this, so it must live until loading is done.
    FileAccess access;
    access.files = &files;
    access.folder = model.folder;
    if (const json* buffers = member(&doc, "buffers"); buffers && buffers->is_array())
        for (const json& buffer : *buffers) {
            const std::string uri = stringOr(member(&buffer, "uri"), "");
            const int64_t bytes = integerOr(member(&buffer, "byteLength"), -1);
            if (uri.empty() || uri.rfind("data:", 0) == 0 || bytes < 0) continue;
            // As the reader decodes the name: percents, and '+' for a space.
            std::string spaced = decodePercents(uri);
            // Entered under both spellings, since the name asked for may have either.
            // "my%20a+b.bin" is listed as "my a+b.bin" and as "my a b.bin", both with the same
            // length.
            access.bufferBytes[spaced] = uint64_t(bytes);
            std::replace(spaced.begin(), spaced.end(), '+', ' ');
            access.bufferBytes[spaced] = uint64_t(bytes);
        }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(keepImageBytes, nullptr);
    tinygltf::FsCallbacks callbacks{fileExists, samePath, readFile, writeNothing, &access};
    loader.SetFsCallbacks(callbacks);
    tinygltf::Model gltf;
    std::string err, warn;
    bool loaded = false;
    if (binary) {
        // The file's own bytes cannot be used again, as their JSON is the unchanged one. The base
        // folder is left empty in both calls, so that file names reach the callbacks as written
        // and FileAccess adds the folder.
        const std::vector<unsigned char> whole = joinGlb(text, bin, hasBin);
        loaded = whole.size() <= kMostBytes &&
                 loader.LoadBinaryFromMemory(&gltf, &err, &warn, whole.data(), unsigned(whole.size()), "");
    } else {
        loaded = loader.LoadASCIIFromString(&gltf, &err, &warn, text.data(), unsigned(text.size()), "");
    }
    if (!loaded) {
        // Our sentence names the file and what is wrong with it, so it goes before the reader's
        // more general text.
        error = access.problem.empty() ? firstLine(err) : access.problem;
        return false;
    }
    Reader reader(gltf, doc, fallback);
    Builder builder(gltf, doc, reader, model);
    return builder.build(error);
}

}  // namespace

// Goes by the name alone and opens nothing. The cast matters for names with bytes above 127:
// tolower is undefined for negative values, which a plain char may hold.
bool isGltfFile(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".gltf" || extension == ".glb" || extension == ".vrm";
}

bool importGltf(const std::string& path, SourceModel& model, std::string& error, bool insideOnly) {
    SourceFiles files(path, insideOnly);
    // Set before read(), which takes the folder from the model to find the files that the document
    // names.
    model.folder = std::filesystem::path(path).parent_path().string();
    model.path = path;
    if (!read(path, model, error, files)) {
        // Building may stop halfway with some meshes already added. The model is emptied first, so
        // a failed import does not hand on a partial one.
        model = SourceModel();
        outsideFiles(files, false, model, error);
        return false;
    }
    // Points and lines alone: reported as having no triangles.
    if (model.meshes.empty()) {
        model = SourceModel();
        return true;
    }
    model.openedFiles = files.openedFiles();
    outsideFiles(files, true, model, error);
    return true;
}
