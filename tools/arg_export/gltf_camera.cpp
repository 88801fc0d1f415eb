/*
 * Edits a written glTF file in place: the file is read whole, its JSON is parsed, changed in
 * memory and written back. The entry point at the end passes its changes as a callback to one
 * routine that handles both the text and the binary container, so the changes themselves mostly
 * work on plain JSON. The file is opened for writing only once parsing and every change have
 * succeeded, so a failure before that leaves it as it was. Error texts are predicates such as "has
 * no nodes", for a caller to put a subject before.
 */
#include "tools/arg_export/gltf_camera.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace {

// A .glb: a 12-byte header (magic, version, length), then chunks of
// (length, type, data), the first the JSON, each padded to 4 bytes.
constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr size_t kGlbHeader = 12;
// With the file header before it, the JSON text starts at byte 12 + 8 = 20.
constexpr size_t kChunkHeader = 8;

// Copies the bytes because `at` need not be aligned for a uint32_t. The caller makes sure that
// four bytes exist there. The value is taken in the machine's byte order, which has to be
// little-endian to match a .glb.
uint32_t readU32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, &bytes[at], sizeof value);
    return value;
}

void writeU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, sizeof value); }

// The names of the extensions that some object of `value` carries.
void extensionsIn(const nlohmann::json& value, std::set<std::string>& names) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == "extensions" && it->is_object())
                for (auto extension = it->begin(); extension != it->end(); ++extension) names.insert(extension.key());
            // Goes on into every member, also below "extensions" itself, since an extension's own
            // data can carry further extensions.
            extensionsIn(*it, names);
        }
    } else if (value.is_array()) {
        for (const nlohmann::json& item : value) extensionsIn(item, names);
    }
}

// The names in use are gathered from the whole document first. The two lists don't count as uses
// themselves, since their keys are not "extensions". If only one of two listed names is found on
// some object, the list keeps that one.
void keepUsedExtensions(nlohmann::json& gltf) {
    std::set<std::string> used;
    extensionsIn(gltf, used);
    for (const char* list : {"extensionsUsed", "extensionsRequired"}) {
        if (!gltf.contains(list) || !gltf[list].is_array()) continue;
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& name : gltf[list])
            if (name.is_string() && used.count(name.get<std::string>())) kept.push_back(name);
        // glTF does not allow these arrays to be empty, so a list with nothing left is removed.
        if (kept.empty())
            gltf.erase(list);
        else
            gltf[list] = kept;
    }
}

// Changes only the first node with the name, and fails if there is none.
bool withCamera(nlohmann::json& gltf, const std::string& node, const PerspectiveCamera& camera, std::string& error) {
    if (!gltf.contains("nodes") || !gltf["nodes"].is_array()) {
        error = "has no nodes";
        return false;
    }
    for (nlohmann::json& entry : gltf["nodes"]) {
        if (entry.value("name", "") != node) continue;
        // Indexing creates the key as null when it is absent, and the next line turns that into an
        // array. `entry` stays valid meanwhile, because adding a key to a json object, a std::map
        // by default, moves no other member.
        nlohmann::json& cameras = gltf["cameras"];
        if (!cameras.is_array()) cameras = nlohmann::json::array();
        // Taken before the push, the size is the new camera's index: with two cameras already
        // there, the node gets 2.
        entry["camera"] = cameras.size();
        cameras.push_back({{"name", node},
                           {"type", "perspective"},
                           {"perspective",
                            {{"yfov", camera.verticalFieldOfView},
                             {"aspectRatio", camera.aspectRatio},
                             {"znear", camera.nearPlane},
                             {"zfar", camera.farPlane}}}});
        return true;
    }
    error = "has no node named \"" + node + "\"";
    return false;
}

// Reads the .glb (binary) or .gltf file at `path`, lets `edit` change its
// JSON, and writes the file back when `edit` says it changed something;
// false with a message when the file is not as written or `edit` fails.
template <typename Edit>
bool editGltf(const std::string& path, bool binary, std::string& error, const Edit& edit) {
    // The inner block closes the input stream before the same path is opened for writing.
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "cannot be read back";
            return false;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<uint8_t> out;
    bool changed = false;
    if (!binary) {
        // The last argument turns exceptions off, so bad JSON comes back as a discarded value.
        nlohmann::json gltf = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (gltf.is_discarded()) {
            error = "is not JSON";
            return false;
        }
        if (!edit(gltf, changed, error)) return false;
        if (!changed) return true;
        const std::string text = gltf.dump(2);
        out.assign(text.begin(), text.end());
    } else {
        // The size test must come first: it guarantees the 20 bytes that the two reads, at 0 and
        // 16, rely on.
        if (bytes.size() < kGlbHeader + kChunkHeader || readU32(bytes, 0) != kGlbMagic ||
            readU32(bytes, kGlbHeader + 4) != kJsonChunk) {
            error = "is not a binary glTF file";
            return false;
        }
        const size_t jsonLength = readU32(bytes, kGlbHeader);
        const size_t jsonStart = kGlbHeader + kChunkHeader;
        // The length comes from the file, so it is checked before it is used to form iterators
        // into `bytes`.
        if (jsonStart + jsonLength > bytes.size()) {
            error = "has a cut JSON chunk";
            return false;
        }
        nlohmann::json gltf = nlohmann::json::parse(bytes.begin() + long(jsonStart),
                                                    bytes.begin() + long(jsonStart + jsonLength), nullptr, false);
        if (gltf.is_discarded()) {
            error = "has a JSON chunk that is not JSON";
            return false;
        }
        if (!edit(gltf, changed, error)) return false;
        if (!changed) return true;
        std::string text = gltf.dump();
        // A text of 101 bytes gets 3 spaces and becomes 104; the outer remainder keeps one of 100
        // bytes from getting 4. The padding counts towards the chunk length written below.
        text.append((4 - text.size() % 4) % 4, ' ');  // JSON chunks are padded with spaces
        out.assign(bytes.begin(), bytes.begin() + long(kGlbHeader + kChunkHeader));
        out.insert(out.end(), text.begin(), text.end());
        // Whatever follows the JSON chunk, such as the binary buffer, is copied unchanged. Buffer
        // views count their offsets from the start of the buffer, so they still hold when the JSON
        // grows or shrinks.
        out.insert(out.end(), bytes.begin() + long(jsonStart + jsonLength), bytes.end());
        writeU32(out, kGlbHeader, uint32_t(text.size()));
        // Bytes 8 to 11 hold the length of the whole file, known only now that all parts are in
        // `out`.
        writeU32(out, 8, uint32_t(out.size()));
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    // This one test also catches a failed open or write, since the stream keeps its error state.
    if (!file.flush()) {
        error = "cannot be written";
        return false;
    }
    return true;
}

// A URI reference for a file's relative path: every byte percent-encoded
// but the unreserved characters and the slashes between folders.
std::string uriOf(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7f too.
        // "#" is 0x23 and becomes "%23"; a two-byte UTF-8 letter becomes two such groups.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= 'a' && byte <= 'z') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || c == '/') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

// Each "uri" of the array `key` that names a file, percent-encoded.
void encodeUris(nlohmann::json& gltf, const char* key, bool& changed) {
    if (!gltf.contains(key) || !gltf[key].is_array()) return;
    for (nlohmann::json& entry : gltf[key]) {
        if (!entry.is_object() || !entry.contains("uri") || !entry["uri"].is_string()) continue;
        const std::string uri = entry["uri"].get<std::string>();
        // A data URI holds the content itself and names no file; encoding its colon and commas
        // would break it.
        if (uri.rfind("data:", 0) == 0) continue;
        // The percent sign is encoded as well, so names must still be raw here: a second pass
        // would turn "%20" into "%2520".
        const std::string encoded = uriOf(uri);
        if (encoded == uri) continue;
        entry["uri"] = encoded;
        changed = true;
    }
}

}  // namespace

// `node` matters only when `camera` is not null. If the camera cannot be placed, the callback
// returns false and the other changes are not written either.
bool finishGltf(const std::string& path, bool binary, const std::string& node, const PerspectiveCamera* camera,
                std::string& error) {
    return editGltf(path, binary, error, [&](nlohmann::json& gltf, bool& changed, std::string& why) {
        // The extension lists are always pruned, so the file is always written again.
        changed = true;
        keepUsedExtensions(gltf);
        if (!binary) {
            encodeUris(gltf, "buffers", changed);
            encodeUris(gltf, "images", changed);
        }
        return !camera || withCamera(gltf, node, *camera, why);
    });
}
