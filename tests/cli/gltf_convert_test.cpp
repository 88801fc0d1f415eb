// arg-convert on glTF as today's tools write it: the synthetic head in each
// encoding converted, its eyes found, up and front, and the iris drawn in
// the viewer's picture; and the files it refuses, each in a sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tests/cli/convert_support.h"
#include "tests/support/gltf_bytes.h"
#include "tests/support/table_rows.h"
#include "tests/support/temp_dir.h"

namespace {

using gltf_bytes::Encoding;

// The inner braces of each row in kHeads fill the TableRow base. Both strings are searched for in
// the converter's standard output, so a change to the wording of its summary has to be followed
// here.
struct HeadRow : TableRow {
    Encoding encoding;
    const char* eyes;   // the summary's eyes line begins so
    const char* front;  // the file's axis the face looks along
};

// Expected when a single material covers both eyes and the converter has to divide its mesh into a
// left and a right one.
const char* const kMaterialEyes = "eyes: material \"eye white\", split in two";
const char* const kBoneEyes = "eyes: the left eye bone's mesh \"left_part\" and the right eye bone's mesh \"right_part\"";

// Each row becomes one test. The two avatar rows expect the eyes to be found through the bones,
// and of all the rows only the VRM 0 one expects a face looking along -z.
const HeadRow kHeads[] = {
    {{"float attributes in a glb"}, Encoding::floats, kMaterialEyes, "+z"},
    {{"quantized attributes beside a gltf"}, Encoding::quantized, kMaterialEyes, "+z"},
    {{"a texture transform in data URIs"}, Encoding::textureTransform, kMaterialEyes, "+z"},
    {{"meshopt compressed views"}, Encoding::meshopt, kMaterialEyes, "+z"},
    {{"Draco compressed primitives"}, Encoding::draco, kMaterialEyes, "+z"},
    {{"vertex colours and samplers"}, Encoding::colors, kMaterialEyes, "+z"},
    {{"node transforms with a mirrored eye"}, Encoding::transforms, kMaterialEyes, "+z"},
    {{"sparse texture coordinates"}, Encoding::sparse, kMaterialEyes, "+z"},
    {{"triangle strips and fans"}, Encoding::stripsAndFans, kMaterialEyes, "+z"},
    {{"a VRM 0 avatar facing -z, its eyes named by bones alone"}, Encoding::vrm0, kBoneEyes, "-z"},
    {{"a VRM 1 avatar, its eyes named by bones alone"}, Encoding::vrm1, kBoneEyes, "+z"},
};

// The pixels of the iris's red in the half of the picture left (or right) of its middle.
int irisPixels(const Picture& picture, bool left) {
    // With an odd width the middle column counts as right: at width 5 the left half is columns 0
    // and 1, the right half 2 to 4. No pixel is counted in both halves.
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = left ? 0 : picture.width / 2; x < (left ? picture.width / 2 : picture.width); ++x) {
            const uint8_t* p = picture.at(x, y);
            // Strong in the first channel and weak in the other two, so white, grey and skin-like
            // tones with more green or blue are not counted, while some shading of the red is
            // tolerated.
            count += p[0] > 150 && p[1] < 90 && p[2] < 90 ? 1 : 0;
        }
    return count;
}

class GltfHeads : public testing::TestWithParam<HeadRow> {};

// Goes the whole way from generated file to picture: the text checks show what the converter
// decided about eyes and axes, and the picture shows that the texture coordinates survived the
// encoding too.
TEST_P(GltfHeads, ConvertWithTheirEyesFoundAndTheIrisDrawn) {
    const HeadRow& row = GetParam();
    TempDir source, out;
    const gltf_bytes::Files files = gltf_bytes::headFile(row.encoding);
    // An encoding may come as several files, so all of them are written side by side, but only the
    // main one, files.name, is given to the converter.
    for (const auto& [name, bytes] : files.files) source.write(name, bytes);
    const ToolRun run = runTool(kConvert, {source.file(files.name), out.file("head")});
    // Fatal, unlike the checks after it, because the picture below is drawn from the folder this
    // run writes.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "warning")) << run.err;
    EXPECT_TRUE(contains(run.out, row.eyes)) << run.out;
    EXPECT_TRUE(contains(run.out, "up is the file's about +y")) << run.out;
    EXPECT_TRUE(contains(run.out, std::string("front its about ") + row.front)) << run.out;
    // Both irises drawn: wrong texture coordinates draw the eyes from one texel.
    const Picture picture = shoot(out.file("head"));
    // The halves are checked apart so that one well drawn eye cannot make up for a missing one.
    // The bound is a low 2 pixels because only the presence of the iris matters, not its size.
    EXPECT_GE(irisPixels(picture, true), 2);
    EXPECT_GE(irisPixels(picture, false), 2);
}

INSTANTIATE_TEST_SUITE_P(Encodings, GltfHeads, testing::ValuesIn(kHeads), RowNamedByWhat());

// Copies the floats as they lie in memory, 4 bytes each, so nine values give 36 bytes. A glTF
// buffer is little-endian, so this suits a little-endian host only.
std::vector<uint8_t> floatBytes(const std::vector<float>& values) {
    const auto* p = reinterpret_cast<const uint8_t*>(values.data());
    return std::vector<uint8_t>(p, p + values.size() * sizeof(float));
}

// Three corners of three floats, 36 bytes in all. The byte lengths and the min and max written out
// in triangleGltf are those of this triangle and must change with it.
const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// A triangle in a .gltf: `top` joins the document's other members, the
// buffer is `uri` (`positions` in a data: URI when empty), its accessor
// counts `count` positions.
std::string triangleGltf(const std::string& top, const std::string& uri, int count = 3,
                         const std::vector<float>& positions = kTriangle) {
    const std::string data = "data:application/octet-stream;base64," + gltf_bytes::base64(floatBytes(positions));
    // A non-empty `top` must end with a comma, since "scene" follows it directly. The view and the
    // buffer stay at 36 bytes whatever `count` and `positions` are, which is how a row makes them
    // disagree: a count of 4 needs 4 * 12 = 48 bytes. When `uri` is given, `positions` goes
    // unused.
    return "{\"asset\":{\"version\":\"2.0\"}," + top + "\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}]," +
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],\"accessors\":[{\"bufferView\":0," +
           "\"componentType\":5126,\"count\":" + std::to_string(count) + ",\"type\":\"VEC3\",\"min\":[0,0,0]," +
           "\"max\":[1,1,0]}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"buffers\":[{\"byteLength\":36," +
           "\"uri\":\"" + (uri.empty() ? data : uri) + "\"}]}";
}

// The lambdas in the table capture nothing, so they convert to this plain function pointer. Each
// receives the test's own folder, which outlives the converter's run.
struct RefusalRow : TableRow {
    std::string (*file)(const TempDir& dir);  // writes the source, returns its path
    std::string message;                      // after "cannot import: ", with DIR for the source's folder
};

// One defect per row in an otherwise valid small file, so that the message can only come from that
// defect. Messages are matched as part of the error output and may stop early, as the last row's
// does before its byte counts.
const RefusalRow kRefusals[] = {
    {{"an extension it requires that is not read"},
     [](const TempDir& dir) {
         return dir.write("a.gltf", textBytes(triangleGltf("\"extensionsUsed\":[\"EXT_unknown_thing\"],"
                                                           "\"extensionsRequired\":[\"EXT_unknown_thing\"],",
                                                           "")));
     },
     "it requires the glTF extension \"EXT_unknown_thing\" (extensionsRequired), which is not read here"},
    {{"a percent-encoded buffer name that is not there"},
     [](const TempDir& dir) { return dir.write("a.gltf", textBytes(triangleGltf("", "no%20such.bin"))); },
     "it names the file \"no such.bin\", and \"DIR/no such.bin\" is no file that can be read"},
    {{"an absolute buffer path that is not there"},
     [](const TempDir& dir) { return dir.write("a.gltf", textBytes(triangleGltf("", "/nonexistent/x.bin"))); },
     "it names the file \"/nonexistent/x.bin\", and \"/nonexistent/x.bin\" is no file that can be read"},
    {{"a data URI that is no base64"},
     [](const TempDir& dir) {
         return dir.write("a.gltf", textBytes(triangleGltf("", "data:application/octet-stream;base64,@@@@")));
     },
     "the glTF reader refused it: Failed to decode 'uri' : data:application/octet-stream;base64,@@@@ in Buffer"},
    {{"an accessor past the end of its view"},
     [](const TempDir& dir) { return dir.write("a.gltf", textBytes(triangleGltf("", "", 4))); },
     "mesh 0 (\"\"), primitive 0: POSITION: accessor 0 reaches past the end of buffer view 0: its 4 elements need "
     "48 bytes, the view holds 36"},
    {{"a position that is not a number"},
     [](const TempDir& dir) {
         // JSON has no way to write NaN, so it goes in through the buffer's bytes. It is the
         // fourth float, index 3, hence the x of position 3 / 3 = 1 that the message names.
         return dir.write("a.gltf", textBytes(triangleGltf("", "", 3, {0, 0, 0, std::nanf(""), 0, 0, 0, 1, 0})));
     },
     "mesh 0 (\"\"), primitive 0: position 1 is not finite (inf or NaN)"},
    {{"a buffer file shorter than its buffer"},
     [](const TempDir& dir) {
         // Five floats make 20 bytes, while the document still declares a buffer of 36.
         dir.write("short.bin", floatBytes({0, 0, 0, 1, 0}));
         return dir.write("a.gltf", textBytes(triangleGltf("", "short.bin")));
     },
     "the file \"DIR/short.bin\" holds 20 bytes, less than the 36 of its buffer"},
    {{"an image's buffer view past the end of its buffer"},
     [](const TempDir& dir) {
         std::string text = triangleGltf("\"images\":[{\"bufferView\":1,\"mimeType\":\"image/png\"}],", "");
         // Must match triangleGltf's text exactly: if it is not found, replace throws
         // std::out_of_range. The closing bracket of the array is left out, so the second view
         // lands inside the array as view 1, the one the image names.
         const std::string views = "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}";
         text.replace(text.find(views), views.size(), views + ",{\"buffer\":0,\"byteLength\":4000}");
         return dir.write("a.gltf", textBytes(text));
     },
     "buffer view 1 reaches past the end of buffer 0: it ends at byte 4000, the buffer holds 36"},
    {{"a chain of nodes deeper than any skeleton"},
     [](const TempDir& dir) {
         std::string nodes;
         // Nodes 0 to 4999 each have the next as their only child, and the mesh moves to node 5000
         // at the end. The scene still starts at node 0, so node 1000 is the 1001st of the chain
         // and the first past the limit.
         for (int n = 0; n < 5000; ++n) nodes += "{\"children\":[" + std::to_string(n + 1) + "]},";
         std::string text = triangleGltf("", "");
         const std::string one = "\"nodes\":[{\"mesh\":0}]";
         text.replace(text.find(one), one.size(), "\"nodes\":[" + nodes + "{\"mesh\":0}]");
         return dir.write("a.gltf", textBytes(text));
     },
     "node 1000 lies more than 1000 nodes deep in the scene's tree"},
    {{"a glb cut short"},
     [](const TempDir& dir) {
         std::vector<uint8_t> bytes = gltf_bytes::headFile(Encoding::floats).files["head.glb"];
         // The header at the front survives and still gives the full length, which the halved file
         // no longer has.
         bytes.resize(bytes.size() / 2);
         return dir.write("head.glb", bytes);
     },
     "the file is cut short: its header gives"},
};

class GltfRefusals : public testing::TestWithParam<RefusalRow> {};

// Exit status 1 marks refused input, apart from the 4 that failed writes give. The message has to
// name the source's path, and no output folder may have been made.
TEST_P(GltfRefusals, SayWhatIsWrongInASentence) {
    const RefusalRow& row = GetParam();
    TempDir source, out;
    const std::string path = row.file(source);
    const ToolRun run = runTool(kConvert, {path, out.file("head")});
    EXPECT_EQ(run.status, 1) << run.err;
    std::string message = row.message;
    // Only the first DIR is replaced, so a row's message may hold it once. Rows without it are
    // compared as they stand.
    if (const size_t at = message.find("DIR"); at != std::string::npos) message.replace(at, 3, source.path());
    EXPECT_TRUE(contains(run.err, "arg-convert: " + path + ": cannot import: " + message)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out.file("head")));
}

INSTANTIATE_TEST_SUITE_P(Files, GltfRefusals, testing::ValuesIn(kRefusals), RowNamedByWhat());

// A buffer named with a percent-encoded climb out of the folder: read with a
// warning, or refused with --no-outside-files.
TEST(GltfRefusals, FollowADecodedClimbOutOfTheFolderOnlyWhenAllowed) {
    TempDir dir;
    // The bytes are a valid triangle, so the two runs can differ only over where the file lies,
    // not over what it holds.
    dir.write("secret.bin", floatBytes(kTriangle));
    std::filesystem::create_directory(dir.file("model"));
    // %2E%2E decodes to "..", so from model/ the name leads to secret.bin one folder up. A check
    // made on the name before decoding would see no climb.
    const std::string model = dir.write("model/a.gltf", textBytes(triangleGltf("", "%2E%2E/secret.bin")));
    // The messages give the resolved path, without ".." or symbolic links, and the temporary
    // folder may itself be reached through a link.
    const std::string secret = std::filesystem::canonical(dir.file("secret.bin")).string();
    const ToolRun read = runTool(kConvert, {model, dir.file("read")});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(contains(read.err, "warning: the import read " + secret +
                                       ", outside the source's folder (--no-outside-files refuses it)"))
        << read.err;
    // The same model again with an output name of its own, so that nothing the first run wrote can
    // affect this one.
    const ToolRun refused = runTool(kConvert, {model, dir.file("refused"), "--no-outside-files"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_TRUE(contains(refused.err, "cannot import: it needs " + secret +
                                          ", outside the source's folder, which --no-outside-files refuses"))
        << refused.err;
}

}  // namespace
