// headview-shot as a user runs it: its picture of fixture folders, read
// back from the PNG it writes, and against the viewer's own window.
#include <gtest/gtest.h>

#include "tests/cli/cli_support.h"
#include "tests/support/viewer_process.h"

namespace {

const std::string kShot = HEADVIEW_SHOT_BINARY;

// Runs the tool on `folder` with `options` after the two positional arguments and reads the PNG
// back. A wrong status is only an EXPECT failure, so the picture is still read and returned;
// callers assert its width before they rely on its pixels.
Picture shoot(const TempDir& folder, std::vector<std::string> options, int expectedStatus = 0,
              bool withoutDisplay = false) {
    const std::string out = folder.file("shot.png");
    std::vector<std::string> args = {folder.path(), out};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = runTool(kShot, args, "", withoutDisplay);
    EXPECT_EQ(run.status, expectedStatus) << run.err;
    Picture picture = readPng(out);
    // `out` has the same name on each call: left in place, it could be read back as the picture of
    // a later run that wrote nothing.
    std::remove(out.c_str());
    return picture;
}

// Pixels of the picture that differ from the window's by more than a
// rounding in some channel.
size_t pixelsDiffering(const Picture& a, const Screenshot& b) {
    size_t differing = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])) > 8) {
                    ++differing;
                    break;
                }
    return differing;
}

TEST(HeadviewShot, DrawsTheFolderAsTheViewerDoes) {
    TempDir folder;
    writeSquareFolder(folder);
    const Picture picture = shoot(folder, {"--size", "320x256"});
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(picture.height, 256);
    // The red square in the middle, lit and textured; blue all round it.
    const uint8_t* middle = picture.at(160, 128);
    EXPECT_GT(middle[0], 150);
    EXPECT_LT(middle[1], 40);
    EXPECT_LT(middle[2], 40);
    // Two pixels in from opposite corners: the last column is 319 and the last row 255, hence 317
    // and 253.
    EXPECT_TRUE(picture.isBackground(2, 2));
    EXPECT_TRUE(picture.isBackground(317, 253));
}

TEST(HeadviewShot, StartsAnXServerOfItsOwnWithoutADisplay) {
    TempDir folder;
    writeSquareFolder(folder);
    const Picture withDisplay = shoot(folder, {"--size", "200x160", "--yaw", "12"});
    // The 0 is the default status, spelled out only to reach `withoutDisplay`.
    const Picture withoutDisplay = shoot(folder, {"--size", "200x160", "--yaw", "12"}, 0, true);
    // Checked first, as two pictures that both failed to read could compare equal below.
    ASSERT_EQ(withoutDisplay.width, 200);
    EXPECT_EQ(withDisplay.rgb, withoutDisplay.rgb);
}

// Yaw is held to -30..30 and pitch to -10..15, so an angle past a limit must give the very pixels
// of the limit itself.
TEST(HeadviewShot, ClampsTheAnglesToTheArrowsLimits) {
    TempDir folder;
    writeSquareFolder(folder);
    const std::vector<std::string> size = {"--size", "240x192"};
    // The angles stay text, so that "30.0" reaches the tool as written.
    auto at = [&](const char* yaw, const char* pitch) {
        std::vector<std::string> options = size;
        options.insert(options.end(), {"--yaw", yaw, "--pitch", pitch});
        return shoot(folder, options).rgb;
    };
    const auto limits = at("30", "-10");
    EXPECT_EQ(at("90", "-40"), limits);
    EXPECT_EQ(at("30.0", "-10"), limits);
    // Guards the equalities around it: a tool that ignored both options would pass those, but not
    // this.
    EXPECT_NE(at("0", "0"), limits);
    // The other two limits: yaw -100 stops at -30, and pitch 100 at 15, not at 10, since the pitch
    // range is not symmetric.
    EXPECT_EQ(at("-100", "100"), at("-30", "15"));
}

TEST(HeadviewShot, MatchesTheViewersWindowTurnedByTheArrows) {
    TempDir folder;
    writeSquareFolder(folder);
    const Picture shot = shoot(folder, {"--yaw", "5", "--pitch", "3"});
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 1024);

    XServer server;
    ASSERT_TRUE(server.ok());
    ViewerProcess viewer(server, folder.path());
    ASSERT_TRUE(viewer.waitForWindow());
    viewer.key("Left", 5);
    viewer.key("Up", 3);
    const Screenshot window = viewer.steadyScreenshot();
    ASSERT_EQ(window.width, shot.width);
    ASSERT_EQ(window.height, shot.height);
    const size_t differing = pixelsDiffering(shot, window);
    // Same drawing code, same renderer: at most a stray pixel may differ.
    EXPECT_LT(double(differing) / (double(shot.width) * shot.height), 0.0001) << differing << " pixels differ";
    viewer.key("Escape");
    EXPECT_EQ(viewer.waitExit(), 0);
}

// The red square behind a left eye of one quad whose texture is green, its
// left half opaque and its right half of alpha 0, with the eye's faces
// before the square's in the face table or after them.
void writeEyeOverSquareFolder(const TempDir& folder, bool eyeFirst) {
    fixture::MeshFile m;
    const std::vector<fixture::FaceFields> square = {fixture::meshFace(2, {0, 1, 2}, {0, 0, 1, 0, 1, 1}),
                                                     fixture::meshFace(2, {0, 2, 3}, {0, 0, 1, 1, 0, 1})};
    const std::vector<fixture::FaceFields> eye = {fixture::meshFace(0, {4, 5, 6}, {0, 0, 1, 0, 1, 1}),
                                                  fixture::meshFace(0, {4, 6, 7}, {0, 0, 1, 1, 0, 1})};
    m.faces = eyeFirst ? eye : square;
    m.faces.insert(m.faces.end(), (eyeFirst ? square : eye).begin(), (eyeFirst ? square : eye).end());
    m.vertices = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0},
                  {4, 12, 40},     {64, 12, 40},   {64, 70, 40},  {4, 70, 40}};
    m.textureEntries = 3;
    folder.write("head7.arg", fixture::meshFile(m).data());
    // 4 by 1 texels, blue green red alpha: two opaque, two of alpha 0.
    folder.write("3ds_tez1.tga",
                 tgaHeader(kImageTypeTrueColour, 4, 1, 32).raw({0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0}).data());
    folder.write("3ds_tez2.tga", solidTga(2, 2, 24, 128, 128, 128).data());
    folder.write("3ds_tez3.tga", solidTga(2, 2, 24, 255, 0, 0).data());
}

// The viewer's first frame draws eyes that come before the first head face
// without the head's alpha cut-off; every later frame cuts them. The picture
// is the window once it has settled: the same whichever comes first.
TEST(HeadviewShot, EyesBeforeTheHeadAreCutByAlphaAsTheSettledWindowShowsThem) {
    TempDir eyeFirst, headFirst;
    writeEyeOverSquareFolder(eyeFirst, true);
    writeEyeOverSquareFolder(headFirst, false);
    const Picture shot = shoot(eyeFirst, {"--yaw", "2"});
    ASSERT_EQ(shot.width, 1280);
    EXPECT_EQ(shot.rgb, shoot(headFirst, {"--yaw", "2"}).rgb);
    // Both halves of the eye show: green where it is opaque, the red square
    // through the rest.
    size_t green = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y)[1] > 100 && shot.at(x, y)[0] < 40) ++green;
    EXPECT_GT(green, 1000u);

    XServer server;
    ASSERT_TRUE(server.ok());
    ViewerProcess viewer(server, eyeFirst.path());
    ASSERT_TRUE(viewer.waitForWindow());
    viewer.key("Left", 2);
    const Screenshot window = viewer.steadyScreenshot();
    ASSERT_EQ(window.width, shot.width);
    ASSERT_EQ(window.height, shot.height);
    const size_t differing = pixelsDiffering(shot, window);
    EXPECT_LT(double(differing) / (double(shot.width) * shot.height), 0.0001) << differing << " pixels differ";
    viewer.key("Escape");
    EXPECT_EQ(viewer.waitExit(), 0);
}

TEST(HeadviewShot, ReportsBrokenFoldersWithTheirStatus) {
    // A folder whose model does not load: the picture is the background, status 1.
    TempDir broken;
    writeSquareFolder(broken);
    broken.write("head7.arg", fixture::modelHeader(fixture::kWide).i32(-1).data());
    const ToolRun failed = runTool(kShot, {broken.path(), broken.file("a.png"), "--size", "64x64"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(contains(failed.err, "head7.arg: the model file did not load")) << failed.err;
    const Picture blue = readPng(broken.file("a.png"));
    ASSERT_EQ(blue.width, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_TRUE(blue.isBackground(x, y)) << x << "," << y;

    // The faces' texture missing: drawn without it, status 1, the file named.
    TempDir untextured;
    writeSquareFolder(untextured);
    std::remove(untextured.file("3ds_tez3.tga").c_str());
    const ToolRun missing = runTool(kShot, {untextured.path(), untextured.file("b.png"), "--size", "64x64"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "3ds_tez3.tga")) << missing.err;
    // The loader's own message goes to standard output, the tool's report naming the file to
    // standard error.
    EXPECT_TRUE(contains(missing.out, "bad tga"));

    TempDir empty;
    const ToolRun noModel = runTool(kShot, {empty.path(), empty.file("c.png")});
    EXPECT_EQ(noModel.status, 3);
    EXPECT_TRUE(contains(noModel.err, "head7.arg: cannot open")) << noModel.err;
    // A folder that does not exist gets the same status as one without a model.
    EXPECT_EQ(runTool(kShot, {empty.file("nowhere"), empty.file("c.png")}).status, 3);

    TempDir good;
    writeSquareFolder(good);
    // The input folder is good here, so status 4 can come only from the output path.
    const ToolRun unwritable = runTool(kShot, {good.path(), "/nonexistent/folder/d.png", "--size", "32x32"});
    EXPECT_EQ(unwritable.status, 4);
    EXPECT_TRUE(contains(unwritable.err, "/nonexistent/folder/d.png")) << unwritable.err;
}

// A texture with a side of 0 holds no texel, whichever side it is: the same
// status and sentence for both.
TEST(HeadviewShot, ATextureWithEitherSideZeroIsReportedMissing) {
    const struct {
        uint16_t width, height;
    } kSides[] = {{64, 0}, {0, 64}};
    std::vector<std::string> said;
    for (const auto& c : kSides) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TempDir folder;
        writeSquareFolder(folder);
        // The header is the whole file: with a side of 0, no pixel bytes are due after it.
        folder.write("3ds_tez3.tga", tgaHeader(kImageTypeTrueColour, c.width, c.height, 24).data());
        const ToolRun run = runTool(kShot, {folder.path(), folder.file("a.png"), "--size", "32x32"});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(contains(run.err, folder.file("3ds_tez3.tga") +
                                          ": missing or refused (material index 2); faces drawn without an image: 2"))
            << run.err;
        const size_t named = run.err.find("3ds_tez3.tga");
        // Each case has its own temporary folder, so the text is cut to start at the file's name;
        // otherwise the differing paths would make the two reports unequal.
        said.push_back(named == std::string::npos ? run.err : run.err.substr(named));
    }
    EXPECT_EQ(said[0], said[1]);
}

TEST(HeadviewShot, AnswersHelpVersionAndBadUsage) {
    for (const char* option : {"--help", "--version"}) {
        const ToolRun run = runTool(kShot, {option});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(contains(run.out, "headview-shot"));
    }
    EXPECT_TRUE(contains(runTool(kShot, {"--help"}).out, "Exit status"));
    // In order: no arguments, one too few, one too many, a width of 0, a size that is no number,
    // an option without its value, an angle that is no number, an unknown option.
    const std::vector<std::vector<std::string>> kBad = {
        {}, {"folder"}, {"a", "b", "c"}, {"a", "b.png", "--size", "0x10"}, {"a", "b.png", "--size", "big"},
        {"a", "b.png", "--yaw"}, {"a", "b.png", "--pitch", "up"}, {"a", "b.png", "--zoom", "2"}};
    for (const auto& args : kBad) {
        const ToolRun run = runTool(kShot, args);
        // `back()` on an empty vector is undefined, and the first case is empty.
        EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args.back());
        EXPECT_TRUE(contains(run.err, "--help"));
    }
}

}  // namespace
