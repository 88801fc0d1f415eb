// The web page arg-export writes carries the viewer's view as data, each
// number from its one home, for the page's script to read instead of its own;
// the browser page's data holds the same, its textures as the pixels a
// browser decodes from the exported page's PNGs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <string>

#include "io/file_stream.h"
#include "model/head_folder.h"
#include "model/view_pose.h"
#include "tools/arg_export/textures.h"
#include "tools/arg_export/web_page.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/demo_folder.h"

namespace {

// The page's data block: the text of <script id="head-data" ...>.
nlohmann::json pageData(const std::string& page) {
    // The tag is matched as exact text, so its attributes must keep this order and quoting. A miss
    // gives a null value, which the caller's is_object check turns into a test failure.
    const std::string opening = "<script id=\"head-data\" type=\"application/json\">";
    const size_t start = page.find(opening);
    if (start == std::string::npos) return nullptr;
    const size_t from = start + opening.size();
    // The block ends at the first closing tag after the opening one, so the same text inside a
    // JSON string would cut the data short.
    const size_t end = page.find("</script>", from);
    if (end == std::string::npos) return nullptr;
    // With exceptions off, malformed JSON comes back as a discarded value, which is no object
    // either and fails the same check.
    return nlohmann::json::parse(page.substr(from, end - from), nullptr, false);
}

TEST(PageView, CarriesTheViewersNumbers) {
    ASSERT_EQ(demoFolder().status, 0);
    TempDir out;
    const ToolRun run = runTool(ARG_EXPORT_BINARY, {demoFolder().path(), out.file("head.html")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> bytes = readWholeFile(out.file("head.html"));
    const nlohmann::json data = pageData(std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(data.is_object());
    const nlohmann::json& view = data["view"];
    struct Number {
        const char* key;
        double value;
    };
    const Number numbers[] = {
        {"fieldOfView", kFieldOfView},     {"nearPlane", kNearPlane},
        {"farPlane", kFarPlane},           {"cameraDistance", kCameraDistance},
        {"headTilt", kHeadTilt},           {"yawLimit", kYawLimit},
        {"pitchUpLimit", kPitchUpLimit},   {"pitchDownLimit", kPitchDownLimit},
        {"keyStep", kKeyStep},             {"alphaCutoff", kAlphaCutoff},
        {"eyeYawRatio", kEyeYawRatio},     {"eyePitchRatio", kEyePitchRatio},
    };
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.key);
        // This must come before the lookup: view is const, and the JSON library's const operator[]
        // may not be given a missing key.
        ASSERT_TRUE(view.contains(n.key));
        // Compared without a tolerance, so the page must carry enough digits for each number to
        // read back as the same double.
        EXPECT_EQ(view[n.key].get<double>(), n.value);
    }
    ASSERT_EQ(view["eyes"].size(), size_t(kEyeCount));
    for (int k = 0; k < kEyeCount; ++k) {
        const nlohmann::json& eye = view["eyes"][size_t(k)];
        // The order is x, y, z. JSON numbers compare by value, so a 0 parsed as an integer still
        // equals 0.0.
        EXPECT_EQ(eye["pivot"], nlohmann::json::array({kEyePivots[k].x, kEyePivots[k].y, kEyePivots[k].z}));
        EXPECT_EQ(eye["tilt"].get<double>(), kEyePivots[k].tilt);
    }
}

TEST(PageView, RawTexturesAreThePixelsOfTheExportedPngs) {
    ASSERT_EQ(demoFolder().status, 0);
    Model model;
    InputFileStream in(demoFolder().file(kModelFileName).c_str());
    ASSERT_EQ(model.load(in), 0);
    ExportRequest request;
    request.folder = demoFolder().path();
    ExportResult withPng, withRaw;
    std::vector<std::vector<uint8_t>> raw;
    // Both calls get the same model, face count and request and differ in the last argument: given
    // a vector, pageData puts the pixels there instead of PNGs in the data. Everything but the
    // textures must therefore come out equal.
    const nlohmann::json png = pageData(model, model.mesh.geometry.numFaces, request, withPng, nullptr);
    const nlohmann::json data = pageData(model, model.mesh.geometry.numFaces, request, withRaw, &raw);
    ASSERT_TRUE(data.is_object());
    EXPECT_EQ(data["meshes"], png["meshes"]);
    EXPECT_EQ(data["view"], png["view"]);
    EXPECT_EQ(data["scene"], png["scene"]);
    ASSERT_EQ(data["textures"].size(), png["textures"].size());
    // The demo head's textures are 32-, 24- and 8-bit.
    ASSERT_GE(raw.size(), size_t(3));
    for (size_t i = 0; i < raw.size(); ++i) {
        const nlohmann::json& entry = data["textures"][i];
        // The name is cut at its first space below; one without a space is taken whole, as find
        // then gives npos.
        const std::string file = entry["file"].get<std::string>();
        SCOPED_TRACE(file);
        EXPECT_FALSE(entry.contains("png"));
        // The entry holds the index of its buffer in raw, not the pixels: entry 2 has rgba 2.
        EXPECT_EQ(entry["rgba"], i);
        EXPECT_EQ(entry["file"], png["textures"][i]["file"]);
        // The first of the slots that share the image.
        const SlotImage image = readSlotImage(demoFolder().file(file.substr(0, file.find(' '))));
        ASSERT_TRUE(image.loaded) << image.fault;
        const std::vector<uint8_t> encoded = encodePng(image);
        int width = 0, height = 0, channels = 0;
        // The last argument asks for four channels whatever the PNG stores, so a grey pixel of 7
        // becomes 7, 7, 7, 255.
        unsigned char* decoded = stbi_load_from_memory(encoded.data(), int(encoded.size()), &width, &height, &channels, 4);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(entry["width"], width);
        EXPECT_EQ(entry["height"], height);
        // Copied before the decoder's buffer is freed; a 2 by 2 image gives 16 bytes.
        const std::vector<uint8_t> expected(decoded, decoded + size_t(width) * size_t(height) * 4);
        stbi_image_free(decoded);
        EXPECT_TRUE(raw[i] == expected) << "the raw pixels differ from the PNG's";
    }
}

}  // namespace
