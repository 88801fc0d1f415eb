#include "tools/arg_export/web_page.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "model/head_folder.h"
#include "model/scene_light.h"
#include "model/view_pose.h"
#include "tools/arg_export/page_files.h"
#include "tools/arg_export/drawn.h"
#include "tools/arg_export/textures.h"
#include "tools/common/folder_writer.h"

namespace {

using nlohmann::json;

// The page's script reads a vertex as eight floats: position, normal, uv.
static_assert(sizeof(DrawnVertex) == 8 * sizeof(float), "a drawn vertex is eight packed floats");

// The length comes from the caller, so the bytes need no zero at the end.
std::string textOf(const unsigned char* bytes, size_t size) { return std::string(reinterpret_cast<const char*>(bytes), size); }

// Three bytes make a 24-bit word, cut into four 6-bit digits. A last group of one byte ends in two
// padding signs, one of two bytes in one: the single byte 0x4D is word 0x4D0000, digits 19 and 16,
// giving "TQ==". Empty input gives an empty string.
std::string base64(const void* data, size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        // Bytes past the end count as zero, and the tests on i keep the reads inside the data.
        const uint32_t word = uint32_t(bytes[i]) << 16 | (i + 1 < size ? uint32_t(bytes[i + 1]) << 8 : 0) |
                              (i + 2 < size ? uint32_t(bytes[i + 2]) : 0);
        out += kDigits[word >> 18 & 63];
        out += kDigits[word >> 12 & 63];
        out += i + 1 < size ? kDigits[word >> 6 & 63] : '=';
        out += i + 2 < size ? kDigits[word & 63] : '=';
    }
    return out;
}

json triple(const Vec3& v) { return json::array({v.x, v.y, v.z}); }
// Taking a reference to exactly four floats makes the compiler turn away an array of another
// length.
json four(const float (&v)[4]) { return json::array({v[0], v[1], v[2], v[3]}); }

// The viewer's view, light and material, every number from its one home.
json viewJson() {
    json eyes = json::array();
    for (const EyePivot& eye : kEyePivots) eyes.push_back({{"pivot", {eye.x, eye.y, eye.z}}, {"tilt", eye.tilt}});
    return {{"fieldOfView", kFieldOfView},     {"nearPlane", kNearPlane},
            {"farPlane", kFarPlane},           {"cameraDistance", kCameraDistance},
            {"headTilt", kHeadTilt},           {"yawLimit", kYawLimit},
            {"pitchUpLimit", kPitchUpLimit},   {"pitchDownLimit", kPitchDownLimit},
            {"keyStep", kKeyStep},
            {"alphaCutoff", kAlphaCutoff},     {"yawAxis", triple(kYawAxis)},
            {"pitchAxis", triple(kPitchAxis)}, {"eyeTiltAxis", triple(kEyeTiltAxis)},
            {"eyes", eyes},                    {"eyeYawRatio", kEyeYawRatio},
            {"eyePitchRatio", kEyePitchRatio}};
}

json sceneJson() {
    json lights = json::array();
    for (const SceneLight& light : kSceneLights)
        lights.push_back({{"ambient", four(light.ambient)}, {"diffuse", four(light.diffuse)},
                          {"specular", four(light.specular)}, {"position", four(light.position)}});
    const SceneMaterial& m = kSceneMaterial;
    return {{"clearColour", four(kClearColour)},
            {"lights", lights},
            {"lightModelAmbient", four(kLightModelAmbient)},
            {"material", {{"ambient", four(m.ambient)}, {"diffuse", four(m.diffuse)}, {"specular", four(m.specular)},
                          {"emission", four(m.emission)}, {"shininess", m.shininess}}}};
}

// The model's name as text a page can hold (bytes that are not UTF-8
// replaced), or the folder's name when it has none.
std::string titleOf(const Model& model, const std::string& folder) {
    const char* name = reinterpret_cast<const char*>(model.name);
    // A name may fill its whole field with no zero byte, so the scan is bounded by the field's
    // size.
    std::string text(name, strnlen(name, kNameSize));
    // Dumping with the replace handler puts U+FFFD for bad UTF-8, where the default handler would
    // throw; parsing the result back undoes the JSON quoting.
    text = json::parse(json(text).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
    if (text.find_first_not_of(" \t") == std::string::npos)
        text = std::filesystem::path(folder).lexically_normal().filename().string();
    // A folder path that ends in a slash still has an empty filename once normalised, so a
    // nameless model there gets the title "head".
    return text.empty() ? "head" : text;
}

// Each input character is looked at once, so the ampersand that begins an entity is not escaped
// again, as it could be with one replacement after another.
std::string escapedHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The search goes on behind the text just put in, so a replacement that contains the searched text
// does not loop. `from` must not be empty, since an empty string matches without end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// JSON that a script element holds as it is: nothing in it may end the
// element ("</script"), open a comment that swallows that end ("<!--"), or
// be taken for an entity or a line end by other readers of the page. Those
// characters stand only inside the JSON's strings, where \uXXXX is the
// same text.
std::string scriptSafe(const std::string& jsonText) {
    std::string out;
    out.reserve(jsonText.size());
    for (size_t i = 0; i < jsonText.size(); ++i) {
        const char c = jsonText[i];
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (c == '\xe2' && jsonText.compare(i + 1, 2, "\x80\xa8") == 0) {  // U+2028, LINE SEPARATOR
            out += "\\u2028";
            i += 2;
        } else if (c == '\xe2' && jsonText.compare(i + 1, 2, "\x80\xa9") == 0) {  // U+2029, PARAGRAPH SEPARATOR
            out += "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The template with each {{name}} replaced once, in one pass, so that a
// value that holds braces is left as it is.
std::string filled(const std::string& page, const std::map<std::string, std::string>& values) {
    std::string out;
    // The first template byte not copied yet. The return adds everything from here on, which
    // covers a page without slots and one whose last braces are never closed.
    size_t from = 0;
    for (size_t at = page.find("{{"); at != std::string::npos; at = page.find("{{", from)) {
        const size_t end = page.find("}}", at);
        if (end == std::string::npos) break;
        const auto value = values.find(page.substr(at + 2, end - at - 2));
        // For an unknown name only the two opening braces are copied and the search resumes right
        // behind them. In "{{x {{title}}" the first try looks up "x {{title" and fails, and the
        // second still finds the title.
        if (value == values.end()) {
            out.append(page, from, at + 2 - from);
            from = at + 2;
            continue;
        }
        out.append(page, from, at - from);
        out += value->second;
        from = end + 2;
    }
    return out + page.substr(from);
}

}  // namespace

namespace {

// The largest texture side, border texels included, that many phones'
// browsers take (MAX_TEXTURE_SIZE).
constexpr int kPhoneTextureSide = 4096;

// The image as the page uploads a decoded PNG of it: red, green, blue and
// alpha (opaque for an image without alpha, grey in all three colours), its
// top row (t = 1) first.
std::vector<uint8_t> rgbaTopFirst(const SlotImage& image) {
    const size_t width = size_t(image.width), height = size_t(image.height), channels = size_t(image.channels);
    std::vector<uint8_t> out(width * height * 4);
    for (size_t row = 0; row < height; ++row) {
        const uint8_t* from = image.pixels.data() + (height - 1 - row) * width * channels;
        uint8_t* to = out.data() + row * width * 4;
        for (size_t x = 0; x < width; ++x, from += channels, to += 4) {
            to[0] = from[0];
            to[1] = from[channels >= 3 ? 1 : 0];
            to[2] = from[channels >= 3 ? 2 : 0];
            to[3] = channels == 4 ? from[3] : 255;
        }
    }
    return out;
}

// The slot image of a mesh's texture name as an entry of `textures`, once
// per name and once per image: its index there, or -1 when the slot has no image (drawn
// untextured, as the viewer does, with a warning).
int pageTexture(const Model& model, const std::string& folder, const DrawnMesh& mesh, json& textures,
                std::map<int, int>& textureIndex, ExportResult& result, std::vector<std::vector<uint8_t>>* raw) {
    if (auto known = textureIndex.find(mesh.textureName); known != textureIndex.end()) return known->second;
    const SlotImage image = slotImageFor(model, folder, mesh.materialIndex, mesh.textureName);
    if (!image.loaded) {
        result.warnings.push_back(image.fault + "; the page draws material index " +
                                  std::to_string(mesh.materialIndex) + " untextured, as the viewer does");
        return textureIndex[mesh.textureName] = -1;
    }
    if (std::max(image.width, image.height) + 2 > kPhoneTextureSide)
        result.warnings.push_back(std::string(textureFileNames[mesh.textureName - 1]) + " is " +
                                  std::to_string(image.width) + "x" + std::to_string(image.height) +
                                  ": with the page's border texels that is over the " +
                                  std::to_string(kPhoneTextureSide) +
                                  " a side that many phones' browsers take, so they show it scaled down; "
                                  "make it smaller for a page meant for phones");
    const std::string file = textureFileNames[mesh.textureName - 1];
    std::string text;
    std::vector<uint8_t> pixels;
    if (raw) {
        pixels = rgbaTopFirst(image);
    } else {
        const std::vector<uint8_t> png = encodePng(image);
        text = base64(png.data(), png.size());
    }
    // Slots that hold the same image (both eyes, often) share one copy.
    for (size_t i = 0; i < textures.size(); ++i)
        if (raw ? (*raw)[textures[i]["rgba"].get<size_t>()] == pixels
                : textures[i]["png"].get_ref<const std::string&>() == text) {
            textures[i]["file"] = textures[i]["file"].get<std::string>() + " and " + file;
            return textureIndex[mesh.textureName] = int(i);
        }
    json entry = {{"file", file}, {"width", image.width}, {"height", image.height}};
    if (raw) {
        entry["rgba"] = raw->size();
        raw->push_back(std::move(pixels));
    } else {
        entry["png"] = text;
    }
    textures.push_back(std::move(entry));
    ++result.embeddedTextures;
    return textureIndex[mesh.textureName] = int(textures.size()) - 1;
}

// One drawn mesh for the page: its corners and 16-bit indices where they
// reach, else 32-bit ones, in base64.
json meshJson(const DrawnMesh& mesh, int texture) {
    // 65536 vertices have 65535 as their highest index, the largest that 16 bits hold; one vertex
    // more needs the wide form. This counts on each index being below the vertex count.
    const bool narrow = mesh.vertices.size() <= 65536;
    std::string indices;
    if (narrow) {
        std::vector<uint16_t> small(mesh.indices.begin(), mesh.indices.end());
        indices = base64(small.data(), small.size() * sizeof(uint16_t));
    } else {
        indices = base64(mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t));
    }
    // Vertices and indices go out as they lie in memory, in the host's byte order. indexBits tells
    // the reader which width the index bytes have.
    return {{"materialIndex", mesh.materialIndex},
            {"eye", mesh.eye},
            {"texture", texture},
            {"vertices", base64(mesh.vertices.data(), mesh.vertices.size() * sizeof(DrawnVertex))},
            {"indices", indices},
            {"indexBits", narrow ? 16 : 32},
            {"indexCount", mesh.indices.size()}};
}

// The template filled: the script inline, the licence, the title and the data.
std::string assembledPage(const std::string& title, const json& data) {
    const std::string dataText = scriptSafe(data.dump(-1, ' ', false, json::error_handler_t::replace));
    std::string script = textOf(kPageScript, kPageScriptSize);
    replaceAll(script, "</script", "<\\/script");

    std::string licence = textOf(kLicence, kLicenceSize);
    replaceAll(licence, "--", "- -");  // inside an HTML comment
    std::string page = textOf(kPageHtml, kPageHtmlSize);
    replaceAll(page, "<script src=\"head.js\"></script>", "<script>\n" + script + "</script>");
    return filled(page, {{"licence", licence},
                         {"version", HEADVIEW_VERSION},
                         {"title", escapedHtml(title)},
                         {"data", dataText}});
}

}  // namespace

json pageData(const Model& model, int32_t faceCount, const ExportRequest& request, ExportResult& result,
              std::vector<std::vector<uint8_t>>* rawTextures) {
    result.notExported = otherSections(model);
    const DrawnModel drawn = drawnGeometry(model, faceCount, nullptr);
    result.faces = drawn.faces;
    result.skippedFaces = drawn.skippedFaces;
    if (drawn.skippedFaces > 0)
        result.warnings.push_back(std::to_string(drawn.skippedFaces) +
                                  (drawn.skippedFaces == 1 ? " face names" : " faces name") +
                                  " vertices outside the vertex table; the viewer skips them, and so does the page");
    if (drawn.meshes.empty()) {
        result.fault = Fault::badData;
        result.error = "the viewer draws no face of it";
        return nullptr;
    }
    if (request.posed)
        result.warnings.push_back("the page opens at the pose its address names (#yaw=D&pitch=D), "
                                  "not at --yaw and --pitch");

    json textures = json::array();
    std::map<int, int> textureIndex;  // texture name -> index in `textures`, -1 without an image
    json meshes = json::array();
    for (const DrawnMesh& mesh : drawn.meshes) {
        const int texture = pageTexture(model, request.folder, mesh, textures, textureIndex, result, rawTextures);
        MeshSummary summary;
        summary.materialIndex = mesh.materialIndex;
        summary.textureName = mesh.textureName;
        summary.faces = int64_t(mesh.indices.size() / 3);
        summary.vertices = int64_t(mesh.vertices.size());
        if (texture >= 0) {
            const json& entry = textures[size_t(texture)];
            summary.texture = std::string(textureFileNames[mesh.textureName - 1]) + " " +
                              std::to_string(entry["width"].get<int>()) + "x" +
                              std::to_string(entry["height"].get<int>()) +
                              (rawTextures ? " as raw pixels" : " as an embedded PNG");
        }
        summary.plain = texture < 0;
        meshes.push_back(meshJson(mesh, texture));
        result.vertices += summary.vertices;
        result.meshes.push_back(summary);
    }
    const std::string title = titleOf(model, request.folder);
    return {{"name", title}, {"view", viewJson()}, {"scene", sceneJson()}, {"textures", textures}, {"meshes", meshes}};
}

std::string webPage(const Model& model, int32_t faceCount, const ExportRequest& request, ExportResult& result) {
    const json data = pageData(model, faceCount, request, result, nullptr);
    if (result.fault != Fault::none) return "";
    return assembledPage(data["name"].get<std::string>(), data);
}

ExportResult exportPage(const Model& model, int32_t faceCount, const ExportRequest& request,
                        const FaultReporter& report) {
    ExportResult result;
    const std::string page = webPage(model, faceCount, request, result);
    if (result.fault != Fault::none) return result;
    const std::filesystem::path output(request.output);
    FolderWriter writer(output.parent_path().empty() ? "." : output.parent_path().string(), report,
                        FolderWriter::Missing::refuse);
    if (!writer.add(output.filename().string(), page.data(), page.size()) || !writer.commit()) {
        result.fault = Fault::cannotWrite;
        result.error = writer.error();
    }
    return result;
}
