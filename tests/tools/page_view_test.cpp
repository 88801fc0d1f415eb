// The web page arg-export writes carries the viewer's view as data, each
// number from its one home, for the page's script to read instead of its own.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "model/view_pose.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/demo_folder.h"

namespace {

// The page's data block: the text of <script id="head-data" ...>.
nlohmann::json pageData(const std::string& page) {
    const std::string opening = "<script id=\"head-data\" type=\"application/json\">";
    const size_t start = page.find(opening);
    if (start == std::string::npos) return nullptr;
    const size_t from = start + opening.size();
    const size_t end = page.find("</script>", from);
    if (end == std::string::npos) return nullptr;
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
        ASSERT_TRUE(view.contains(n.key));
        EXPECT_EQ(view[n.key].get<double>(), n.value);
    }
    ASSERT_EQ(view["eyes"].size(), size_t(kEyeCount));
    for (int k = 0; k < kEyeCount; ++k) {
        const nlohmann::json& eye = view["eyes"][size_t(k)];
        EXPECT_EQ(eye["pivot"], nlohmann::json::array({kEyePivots[k].x, kEyePivots[k].y, kEyePivots[k].z}));
        EXPECT_EQ(eye["tilt"].get<double>(), kEyePivots[k].tilt);
    }
}

}  // namespace
