// arg-export's web page in real browsers (headless Chromium on its software
// renderer, Firefox ESR on the X display's) against headview-shot's frame of
// the same folder: the same picture at the same pose and size, turned
// through the address's fragment, the arrow keys and a drag, within the
// viewer's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>

#include "cli_support.h"
#include "page_compare.h"
#include "tests/support/browser.h"
#include "tests/support/table_rows.h"

namespace {

const std::string kHuman = "/usr/share/assimp/models/Collada/human.zae";

struct PageFolder {
    TempDir dir;
    std::string folder = dir.file("model");
    std::string page = dir.file("head.html");
    std::string url = "file://" + page;
    std::string problem;

    explicit PageFolder(const std::string& source) {
        const ToolRun made = source.empty() ? runTool(MAKE_DEMO_HEAD_BINARY, {folder})
                                            : runTool(ARG_CONVERT_BINARY, {source, folder});
        if (made.status != 0) {
            problem = "cannot make the folder: " + made.err;
            return;
        }
        const ToolRun exported = runTool(ARG_EXPORT_BINARY, {folder, page});
        if (exported.status != 0) problem = "arg-export: " + exported.err;
    }
};

const PageFolder& folderOf(const std::string& model) {
    static const PageFolder demo("");
    static const PageFolder human(kHuman);
    return model == "demo" ? demo : human;
}

// The window most of the controls' tests take, smaller than the default.
BrowserSetup smallWindow(Engine engine = Engine::chromium) {
    BrowserSetup setup;
    setup.engine = engine;
    setup.width = 640;
    setup.height = 540;
    return setup;
}

const Engine kEngines[] = {Engine::chromium, Engine::firefox};

// Tests that hold in every engine.
class WebPageIn : public ::testing::TestWithParam<Engine> {};

std::string engineTestName(const ::testing::TestParamInfo<Engine>& engine) { return engineName(engine.param); }

// Opens `url` and waits until the page has drawn the pose (yaw, pitch);
// `canvas` is where the view lies.
testing::AssertionResult openDrawn(Browser& browser, const std::string& url, int yaw, int pitch, Canvas& canvas) {
    if (!browser.open(url)) return testing::AssertionFailure() << browser.problem();
    canvas = canvasOf(browser);
    if (!browser.waitUntil(drawnExpression(yaw, pitch, canvas))) return testing::AssertionFailure() << browser.problem();
    return testing::AssertionSuccess();
}

// How a pose is reached: through the fragment, by the arrow keys from the
// rest pose (R first), or by a drag across the canvas from the rest pose.
enum class Reach { fragment, keys, drag };

struct PoseCase {
    const char* name;
    Reach reach;
    int yaw, pitch;         // the pose the viewer is shot at
    std::string key;        // for keys: the key, pressed `presses` times
    int presses = 0;
    int dragX = 0, dragY = 0;  // for drag: CSS pixels moved
    int viewportWidth = 0, viewportHeight = 0;  // 0: the viewer's window
};

const PoseCase kPoses[] = {
    {"rest", Reach::fragment, 0, 0, ""},
    // 31 presses from rest: the last one is held by the limit.
    {"yaw left limit by keys", Reach::keys, 30, 0, "ArrowLeft", 31},
    {"yaw right limit", Reach::fragment, -30, 0, ""},
    {"pitch up limit", Reach::fragment, 0, 15, ""},
    // Dragged down by far more than the limit allows.
    {"pitch down limit by drag", Reach::drag, 0, -10, "", 0, 0, 200},
    // Another window shape keeps the vertical field of view.
    {"turned in a narrow window", Reach::fragment, 12, 7, "", 0, 0, 0, 700, 900},
};

class WebPage : public ::testing::TestWithParam<std::tuple<Engine, std::string>> {};

TEST_P(WebPage, LooksLikeTheViewerAtEveryPose) {
    const auto& [engine, model] = GetParam();
    const std::string run = std::string(engineName(engine)) + ", " + model;
    const PageFolder& folder = folderOf(model);
    ASSERT_EQ(folder.problem, "");
    BrowserSetup setup;
    setup.engine = engine;
    Browser browser(setup);
    ASSERT_TRUE(browser.open(folder.url + "#yaw=0&pitch=0")) << browser.problem();
    for (const PoseCase& pose : kPoses) {
        SCOPED_TRACE(pose.name);
        if (pose.viewportWidth) browser.resize(pose.viewportWidth, pose.viewportHeight);
        Canvas canvas = canvasOf(browser);
        ASSERT_GT(canvas.width, 0) << browser.problem();
        switch (pose.reach) {
        case Reach::fragment:
            browser.evaluate("location.hash = 'yaw=" + std::to_string(pose.yaw) + "&pitch=" +
                             std::to_string(pose.pitch) + "'");
            break;
        case Reach::keys:
            browser.press("r");
            ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
            for (int i = 0; i < pose.presses; ++i) browser.press(pose.key);
            break;
        case Reach::drag: {
            browser.press("Home");
            ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
            const double x = canvas.x + canvas.width / 2.0, y = canvas.y + canvas.height / 2.0;
            browser.drag(x, y, x + pose.dragX, y + pose.dragY);
            break;
        }
        }
        ASSERT_TRUE(browser.waitUntil(drawnExpression(pose.yaw, pose.pitch, canvas)))
            << browser.problem() << browser.evaluate("document.documentElement.dataset.drawn");
        // The address names the pose, so that a link shows it.
        EXPECT_EQ(browser.evaluate("location.hash"),
                  "#yaw=" + std::to_string(pose.yaw) + "&pitch=" + std::to_string(pose.pitch));
        const BrowserFrame page = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
        ASSERT_EQ(page.width, canvas.width) << browser.problem();
        ASSERT_EQ(page.height, canvas.height);

        const Picture viewer = shoot(folder.folder, std::to_string(canvas.width) + "x" + std::to_string(canvas.height),
                                     {"--yaw", std::to_string(pose.yaw), "--pitch", std::to_string(pose.pitch)});
        ASSERT_EQ(viewer.width, page.width);
        ASSERT_EQ(viewer.height, page.height);
        const Comparison result = compare(viewer, page);
        std::printf("%s, %s: %ld of %ld head pixels differ by more than %d (%.4f %%), %ld off the edges\n",
                    run.c_str(), pose.name, result.differing, result.headPixels, kColourTolerance,
                    100.0 * double(result.differing) / double(std::max(1L, result.headPixels)), result.offEdges);
        EXPECT_GT(result.headPixels, long(canvas.width) * canvas.height / 50);
        EXPECT_LT(double(result.differing), kMostDiffering * double(result.headPixels));
        if (HasFailure()) {
            keepFrame(page, "web-page-" + std::string(engineName(engine)) + "-" + model);
            return;
        }
    }
    // It asked for nothing but itself: no request the browser saw, nothing
    // in the page's own list of what it loaded.
    for (const std::string& url : browser.requests()) EXPECT_EQ(url.substr(0, url.find('#')), folder.url);
    EXPECT_EQ(browser.evaluate("performance.getEntriesByType('resource').map((entry) => entry.name).join()"), "");
}

INSTANTIATE_TEST_SUITE_P(Models, WebPage,
                         ::testing::Combine(::testing::ValuesIn(kEngines), ::testing::Values("demo", "human")),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, std::string>>& run) {
                             return std::string(engineName(std::get<0>(run.param))) + "_" + std::get<1>(run.param);
                         });

TEST_P(WebPageIn, FragmentKeysAndDragStayWithinTheLimitsAndRResets) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    BrowserSetup setup;
    setup.engine = GetParam();
    Browser browser(setup);
    // Beyond the limits, and not whole: held at the limits, in whole degrees.
    ASSERT_TRUE(browser.open(folder.url + "#yaw=99.6&pitch=-40")) << browser.problem();
    const Canvas canvas = canvasOf(browser);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(30, -10, canvas))) << browser.problem();
    EXPECT_EQ(browser.evaluate("location.hash"), "#yaw=30&pitch=-10");
    browser.press("ArrowLeft");
    browser.press("ArrowDown");
    browser.press("ArrowRight");
    ASSERT_TRUE(browser.waitUntil(drawnExpression(29, -10, canvas))) << browser.problem();
    for (int i = 0; i < 30; ++i) browser.press("ArrowUp");
    ASSERT_TRUE(browser.waitUntil(drawnExpression(29, 15, canvas))) << browser.problem();
    browser.press("R");
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    // Dragging right by 40 pixels turns the face 10 degrees to the right
    // (yaw down), and further on holds at the limit.
    const double x = canvas.x + canvas.width / 2.0, y = canvas.y + canvas.height / 2.0;
    browser.drag(x, y, x + 40, y - 20);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(-10, 5, canvas))) << browser.problem();
    browser.drag(x, y, x + 300, y);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(-30, 5, canvas))) << browser.problem();
    browser.press("Home");
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    // Letters other than R change nothing.
    browser.press("x");
    browser.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    EXPECT_EQ(browser.evaluate("location.hash"), "#yaw=0&pitch=0");
    // The title is the model's name.
    EXPECT_EQ(browser.evaluate("document.title"), "demo head");
    EXPECT_EQ(browser.evaluate("document.querySelector('h1').textContent"), "demo head");
}

// The message area's text, and whether a user sees it: its box wholly
// inside the window, and what lies on top at its corners and centre.
struct Message {
    std::string text;
    bool inSight = false;
};

Message messageOf(Browser& browser) {
    const nlohmann::json shown = browser.evaluate(
        "(() => { const m = document.getElementById('message'); const r = m.getBoundingClientRect();"
        " const inside = r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 &&"
        "   r.right <= innerWidth && r.bottom <= innerHeight;"
        " const points = [[r.left + 1, r.top + 1], [r.right - 1, r.bottom - 1], [(r.left + r.right) / 2, (r.top + r.bottom) / 2]];"
        " const onTop = points.every(([x, y]) => m.contains(document.elementFromPoint(x, y)));"
        " return [m.textContent, inside && onTop && getComputedStyle(m).visibility === 'visible']; })()");
    if (!shown.is_array()) return {};
    return {shown[0].get<std::string>(), shown[1].get<bool>()};
}

TEST_P(WebPageIn, WithoutWebGlThePageSaysSo) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    BrowserSetup setup;
    setup.engine = GetParam();
    setup.webgl = false;
    Browser browser(setup);
    ASSERT_TRUE(browser.open(folder.url)) << browser.problem();
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'no-webgl'")) << browser.problem();
    const Message message = messageOf(browser);
    EXPECT_TRUE(contains(message.text, "no WebGL")) << message.text;
    EXPECT_TRUE(message.inSight) << browser.problem();
    // The canvas it stands for takes no room.
    EXPECT_EQ(canvasOf(browser).height, 0);
}

// The demo head at rest as the viewer shows it in the canvas, or why not.
std::string headAtRestDiffers(Browser& browser, const PageFolder& folder, const Canvas& canvas) {
    const BrowserFrame page = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
    const Picture viewer =
        shoot(folder.folder, std::to_string(canvas.width) + "x" + std::to_string(canvas.height), {});
    if (page.width != viewer.width || page.height != viewer.height) return "sizes differ: " + browser.problem();
    const Comparison result = compare(viewer, page);
    if (result.headPixels < long(canvas.width) * canvas.height / 50) return "no head drawn";
    if (double(result.differing) >= kMostDiffering * double(result.headPixels))
        return std::to_string(result.differing) + " of " + std::to_string(result.headPixels) + " head pixels differ";
    return "";
}

// A context that the browser takes away is said so, and the head comes back
// with it.
TEST_P(WebPageIn, ALostContextIsSaidAndTheHeadComesBack) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    Browser browser(smallWindow(GetParam()));
    Canvas canvas;
    ASSERT_TRUE(openDrawn(browser, folder.url + "#yaw=0&pitch=0", 0, 0, canvas));
    ASSERT_EQ(browser.evaluate("(window.loser = document.getElementById('head').getContext('webgl')"
                               ".getExtension('WEBGL_lose_context')) !== null"),
              true);
    browser.evaluate("loser.loseContext()");
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'context-lost'")) << browser.problem();
    const Message lost = messageOf(browser);
    EXPECT_TRUE(contains(lost.text, "WebGL away")) << lost.text;
    EXPECT_TRUE(lost.inSight);
    browser.evaluate("delete document.documentElement.dataset.drawn; loser.restoreContext()");
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    EXPECT_EQ(browser.evaluate("document.documentElement.dataset.state"), "drawn");
    EXPECT_EQ(browser.evaluate("document.getElementById('message').hidden"), true);
    EXPECT_EQ(headAtRestDiffers(browser, folder, canvas), "");
    // And it still turns.
    browser.press("ArrowLeft");
    EXPECT_TRUE(browser.waitUntil(drawnExpression(1, 0, canvas))) << browser.problem();
}

// Focused as the page opens, or by a drag, the view shows no ring, so the
// head's frame is the viewer's; come to by the keyboard, it shows one at its
// edge, and the keys still turn the head.
TEST_P(WebPageIn, TheKeyboardsFocusShowsARing) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    Browser browser(smallWindow(GetParam()));
    Canvas canvas;
    ASSERT_TRUE(openDrawn(browser, folder.url + "#yaw=0&pitch=0", 0, 0, canvas));
    const std::string ring = "(() => { const c = document.getElementById('head');"
                             " return [document.activeElement === c, getComputedStyle(c).outlineStyle]; })()";
    EXPECT_EQ(browser.evaluate(ring), nlohmann::json::array({true, "none"})) << browser.problem();
    EXPECT_EQ(headAtRestDiffers(browser, folder, canvas), "");
    // Keys pressed in the view turn the head and show none.
    browser.press("ArrowLeft");
    browser.press("ArrowRight");
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    EXPECT_EQ(browser.evaluate(ring), nlohmann::json::array({true, "none"})) << browser.problem();
    // Away from the view, and back by Tab.
    browser.takeFocus();
    browser.evaluate("document.activeElement.blur()");
    // Tab goes on from where the focus was, round through the window's own
    // controls, if any, to the view.
    for (int i = 0; i < 3 && browser.evaluate("document.activeElement === document.getElementById('head')") != true; ++i)
        browser.press("Tab");
    ASSERT_TRUE(browser.waitUntil("document.activeElement === document.getElementById('head')")) << browser.problem();
    EXPECT_EQ(browser.evaluate(ring), nlohmann::json::array({true, "solid"})) << browser.problem();
    browser.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    const BrowserFrame frame = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
    ASSERT_EQ(frame.width, canvas.width) << browser.problem();
    // The ring's yellow at the edges' middles, the blue inside it.
    const auto at = [&](int x, int y) { return &frame.rgb[(size_t(y) * size_t(frame.width) + size_t(x)) * 3]; };
    for (const auto& [x, y] : {std::pair{1, frame.height / 2}, {frame.width - 2, frame.height / 2}, {frame.width / 2, 1},
                               {frame.width / 2, frame.height - 2}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_GT(at(x, y)[0], 200);
        EXPECT_GT(at(x, y)[1], 150);
        EXPECT_LT(at(x, y)[2], 80);
    }
    EXPECT_GT(at(6, frame.height / 2)[2], 247);
    browser.press("ArrowLeft");
    EXPECT_TRUE(browser.waitUntil(drawnExpression(1, 0, canvas))) << browser.problem();
    // A drag's focus shows none.
    browser.evaluate("document.activeElement.blur()");
    const double x = canvas.x + canvas.width / 2.0, y = canvas.y + canvas.height / 2.0;
    browser.drag(x, y, x + 4, y);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    EXPECT_EQ(browser.evaluate(ring), nlohmann::json::array({true, "none"})) << browser.problem();
}

// Whether every pixel of the frame's rows from `top` down is the viewer's
// blue.
bool allBlueBelow(const BrowserFrame& frame, int top) {
    if (frame.width == 0 || top >= frame.height) return false;
    for (size_t i = size_t(top) * size_t(frame.width) * 3; i + 2 < frame.rgb.size(); i += 3)
        if (!(frame.rgb[i] < 8 && frame.rgb[i + 1] < 8 && frame.rgb[i + 2] > 247)) return false;
    return true;
}

// While the textures decode (held back here until the test lets them go),
// the view is the viewer's blue with a line that says so, in any window
// size; then the head is drawn and the line goes.
TEST_P(WebPageIn, TheViewIsBlueWithALineUntilTheTexturesDecode) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    const BrowserSetup setup = smallWindow(GetParam());
    Browser browser(setup);
    browser.beforeEachPage(
        "const decode = window.createImageBitmap.bind(window);"
        " const held = new Promise((go) => { window.letTexturesDecode = go; });"
        " window.createImageBitmap = (...args) => held.then(() => decode(...args));");
    ASSERT_TRUE(browser.open(folder.url + "#yaw=0&pitch=0")) << browser.problem();
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'loading'")) << browser.problem();
    for (const int width : {setup.width, 500}) {
        SCOPED_TRACE(width);
        browser.resize(width, setup.height);
        browser.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
        const Message loading = messageOf(browser);
        EXPECT_EQ(loading.text, "Loading the head...");
        EXPECT_TRUE(loading.inSight);
        const Canvas canvas = canvasOf(browser);
        ASSERT_GT(canvas.height, 100) << browser.problem();
        const nlohmann::json below = browser.evaluate("document.getElementById('message').getBoundingClientRect().bottom");
        ASSERT_TRUE(below.is_number()) << browser.problem();
        const BrowserFrame frame = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
        EXPECT_TRUE(allBlueBelow(frame, int(below.get<double>()) - canvas.y + 1)) << browser.problem();
        EXPECT_FALSE(browser.evaluate("'drawn' in document.documentElement.dataset").get<bool>());
    }
    browser.resize(setup.width, setup.height);
    browser.evaluate("letTexturesDecode()");
    const Canvas canvas = canvasOf(browser);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    EXPECT_EQ(browser.evaluate("document.getElementById('message').hidden"), true);
    EXPECT_EQ(headAtRestDiffers(browser, folder, canvas), "");
}

// A long, slow drag: the address is rewritten only when the pose in whole
// degrees changes, and names the pose where the drag ends.
TEST(WebPageControls, ALongDragWritesTheAddressOnlyWhenThePoseChanges) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    Browser browser(smallWindow());
    Canvas canvas;
    ASSERT_TRUE(openDrawn(browser, folder.url + "#yaw=0&pitch=0", 0, 0, canvas));
    browser.evaluate("window.writes = 0; const write = history.replaceState.bind(history);"
                     " history.replaceState = (...args) => { ++writes; write(...args); }");
    const double x = canvas.x + canvas.width / 2.0, y = canvas.y + canvas.height / 2.0;
    // 400 moves of a tenth of a pixel or so: 41 pixels right, 10 up.
    browser.drag(x, y, x + 41, y - 10, 400);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(-10, 3, canvas)))
        << browser.problem() << browser.evaluate("document.documentElement.dataset.drawn");
    EXPECT_EQ(browser.evaluate("location.hash"), "#yaw=-10&pitch=3");
    // One write per whole degree reached (10 of yaw, 3 of pitch), at most.
    const nlohmann::json writes = browser.evaluate("writes");
    ASSERT_TRUE(writes.is_number()) << browser.problem();
    EXPECT_GE(writes.get<int>(), 1);
    EXPECT_LE(writes.get<int>(), 13);
}

// A texture as wide as the browser's largest: with its border it is too
// large, so the page draws it scaled down and says so; arg-export warns of
// a texture that phones cannot take.
TEST(WebPageControls, ATextureAtTheBrowsersLimitIsScaledDownAndSaidSo) {
    BrowserSetup setup;
    setup.width = 480;
    setup.height = 400;
    Browser browser(setup);
    ASSERT_TRUE(browser.open("about:blank")) << browser.problem();
    const nlohmann::json largest =
        browser.evaluate("document.createElement('canvas').getContext('webgl').getParameter(0x0D33)");
    ASSERT_TRUE(largest.is_number()) << browser.problem();
    const int side = largest.get<int>();
    ASSERT_GT(side, 4096);
    ASSERT_LE(side, 65535);

    TempDir dir;
    writeSquareFolder(dir);
    dir.write("3ds_tez3.tga", solidTga(uint16_t(side), 2, 24, 255, 0, 0).data());
    const std::string page = dir.file("page.html");
    const ToolRun exported = runTool(ARG_EXPORT_BINARY, {dir.path(), page});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(contains(exported.err, "3ds_tez3.tga is " + std::to_string(side) +
                                           "x2: with the page's border texels that is over the 4096 a side"))
        << exported.err;

    ASSERT_TRUE(browser.open("file://" + page)) << browser.problem();
    const Canvas canvas = canvasOf(browser);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    const Message note = messageOf(browser);
    EXPECT_TRUE(contains(note.text, "3ds_tez3.tga (" + std::to_string(side) + " by 2) is larger than")) << note.text;
    EXPECT_TRUE(contains(note.text, "scaled down to " + std::to_string(side - 2) + " by 2")) << note.text;
    EXPECT_TRUE(note.inSight);
    // The square is red, not black, below the note.
    const BrowserFrame frame = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
    ASSERT_EQ(frame.width, canvas.width) << browser.problem();
    const uint8_t* middle = &frame.rgb[(size_t(frame.height) / 2 * size_t(frame.width) + size_t(frame.width) / 2) * 3];
    EXPECT_GT(middle[0], 100);
    EXPECT_LT(middle[1], 40);
    EXPECT_LT(middle[2], 40);
}

struct AddressCase {
    const char* what;
    const char* fragment;
    int yaw, pitch;
};

// Halves go away from zero both ways, so that a mirrored link shows the
// mirror image; only decimal numbers are read.
const AddressCase kAddresses[] = {
    {"halves up", "yaw=12.5&pitch=7.5", 13, 8},
    {"halves down", "yaw=-12.5&pitch=-7.5", -13, -8},
    {"just under a half", "yaw=-12.49&pitch=2.49", -12, 2},
    {"hexadecimal and binary", "yaw=0x10&pitch=0b1", 0, 0},
    {"exponents and signs", "yaw=1e1&pitch=%2B2", 10, 2},
    {"words", "yaw=Infinity&pitch=ten", 0, 0},
};

TEST_P(WebPageIn, TheAddressIsReadAsDecimalDegreesRoundedAwayFromZero) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    BrowserSetup setup;
    setup.engine = GetParam();
    setup.width = 320;
    setup.height = 320;
    Browser browser(setup);
    ASSERT_TRUE(browser.open(folder.url + "#yaw=1&pitch=1")) << browser.problem();
    const Canvas canvas = canvasOf(browser);
    for (const AddressCase& row : kAddresses) {
        SCOPED_TRACE(row.what);
        // From a pose that no row ends at, so that each row is seen drawn.
        browser.evaluate("location.hash = 'yaw=3&pitch=-3'");
        ASSERT_TRUE(browser.waitUntil(drawnExpression(3, -3, canvas))) << browser.problem();
        browser.evaluate("location.hash = '" + std::string(row.fragment) + "'");
        EXPECT_TRUE(browser.waitUntil(drawnExpression(row.yaw, row.pitch, canvas)))
            << browser.problem() << browser.evaluate("document.documentElement.dataset.drawn");
        EXPECT_EQ(browser.evaluate("location.hash"),
                  "#yaw=" + std::to_string(row.yaw) + "&pitch=" + std::to_string(row.pitch));
    }
}

// A pinch's second finger, and the right button, leave the head as it is;
// one finger turns it as the mouse does.
TEST(WebPageControls, OnlyThePrimaryPointerTurnsTheHead) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    Browser browser(smallWindow());
    Canvas canvas;
    ASSERT_TRUE(openDrawn(browser, folder.url + "#yaw=0&pitch=0", 0, 0, canvas));
    const double x = canvas.x + canvas.width / 2.0, y = canvas.y + canvas.height / 2.0;
    const auto finger = [](int id, double px, double py) { return nlohmann::json{{"x", px}, {"y", py}, {"id", id}}; };
    const auto touch = [&](const char* type, const nlohmann::json& points) {
        browser.call("Input.dispatchTouchEvent", {{"type", type}, {"touchPoints", points}});
    };
    // The first finger still, the second spreading away from it.
    touch("touchStart", nlohmann::json::array({finger(0, x, y)}));
    touch("touchStart", nlohmann::json::array({finger(0, x, y), finger(1, x + 20, y)}));
    for (int step = 1; step <= 8; ++step) touch("touchMove", nlohmann::json::array({finger(0, x, y), finger(1, x + 20 + 10 * step, y + 5 * step)}));
    touch("touchEnd", nlohmann::json::array());
    browser.drag(x, y, x + 80, y + 40, 8, "right");
    browser.drag(x, y, x + 80, y + 40, 8, "middle");
    browser.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    EXPECT_EQ(browser.evaluate("document.documentElement.dataset.drawn.split(',', 2).join()"), "0,0") << browser.problem();
    EXPECT_EQ(browser.evaluate("location.hash"), "#yaw=0&pitch=0");
    // One finger dragged 40 pixels right and 20 up.
    touch("touchStart", nlohmann::json::array({finger(0, x, y)}));
    for (int step = 1; step <= 8; ++step) touch("touchMove", nlohmann::json::array({finger(0, x + 5 * step, y - 2.5 * step)}));
    touch("touchEnd", nlohmann::json::array());
    EXPECT_TRUE(browser.waitUntil(drawnExpression(-10, 5, canvas)))
        << browser.problem() << browser.evaluate("document.documentElement.dataset.drawn");
}

// Both eyes' slots hold the same image: the page holds it once, and draws
// both eyes with it as the viewer does.
TEST(WebPageControls, TheSameImageInTwoSlotsIsEmbeddedOnce) {
    TempDir dir;
    writeSquareFolder(dir);
    fixture::MeshFile mesh;
    mesh.name = "twins";
    mesh.faces = {fixture::meshFace(2, {0, 1, 2}, {0, 0, 1, 0, 1, 1}), fixture::meshFace(2, {0, 2, 3}, {0, 0, 1, 1, 0, 1}),
                  fixture::meshFace(0, {4, 5, 6}, {0, 0, 1, 0, 0.5f, 1}), fixture::meshFace(1, {7, 8, 9}, {0, 0, 1, 0, 0.5f, 1})};
    mesh.vertices = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0},
                     {-60, 20, 40},   {-20, 20, 40},  {-40, 60, 40},
                     {20, 20, 40},    {60, 20, 40},   {40, 60, 40}};
    mesh.textureEntries = 3;
    dir.write("head7.arg", fixture::meshFile(mesh).data());
    // The eyes' slots grey and alike (as writeSquareFolder makes them), the square red.
    const std::string page = dir.file("page.html");
    const ToolRun exported = runTool(ARG_EXPORT_BINARY, {dir.path(), page});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(contains(exported.out, ", 2 textures\n")) << exported.out;
    EXPECT_TRUE(contains(exported.out, "texture 3ds_tez1.tga 2x2 as an embedded PNG")) << exported.out;
    EXPECT_TRUE(contains(exported.out, "texture 3ds_tez2.tga 2x2 as an embedded PNG")) << exported.out;

    BrowserSetup setup;
    setup.width = 480;
    setup.height = 400;
    Browser browser(setup);
    ASSERT_TRUE(browser.open("file://" + page)) << browser.problem();
    const Canvas canvas = canvasOf(browser);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    const nlohmann::json held = browser.evaluate(
        "(() => { const d = JSON.parse(document.getElementById('head-data').textContent);"
        " return [d.textures.length, d.textures.map((t) => t.file).join(', '),"
        "         d.meshes.map((m) => m.materialIndex + ':' + m.texture).sort().join(' ')]; })()");
    ASSERT_TRUE(held.is_array()) << browser.problem();
    EXPECT_EQ(held[0], 2);
    EXPECT_EQ(held[1], "3ds_tez3.tga, 3ds_tez1.tga and 3ds_tez2.tga");
    EXPECT_EQ(held[2], "0:1 1:1 2:0");
    const BrowserFrame frame = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
    const ToolRun shot = runTool(HEADVIEW_SHOT_BINARY, {dir.path(), dir.file("shot.png"), "--size",
                                                        std::to_string(canvas.width) + "x" + std::to_string(canvas.height)});
    ASSERT_EQ(shot.status, 0) << shot.err;
    const Picture viewer = readPng(dir.file("shot.png"));
    ASSERT_EQ(viewer.width, frame.width);
    ASSERT_EQ(viewer.height, frame.height);
    const Comparison result = compare(viewer, frame);
    EXPECT_GT(result.headPixels, long(canvas.width) * canvas.height / 50);
    EXPECT_LT(double(result.offEdges), kMostDiffering * double(result.headPixels));
    EXPECT_LT(double(result.differing), 0.005 * double(result.headPixels));
}

// The middle of the head's box in a picture, and the box's width over its
// height; the head is what is not the background.
struct HeadBox {
    double middleX = 0, middleY = 0, shape = 0;
};

HeadBox headBoxOf(const uint8_t* rgb, int width, int height) {
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            if (p[0] < 24 && p[1] < 24 && p[2] > 231) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right < 0) return {};
    return {(left + right) / 2.0, (top + bottom) / 2.0, double(right - left + 1) / double(bottom - top + 1)};
}

// A canvas larger than the browser's drawing buffer can be (here 40 device
// pixels to the CSS pixel): the browser gives a smaller buffer, of another
// shape, and the head is still whole, centred and of the viewer's shape.
TEST(WebPageControls, ASmallerDrawingBufferKeepsTheHeadCentred) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    BrowserSetup setup;
    setup.width = 320;
    setup.height = 300;
    Browser browser(setup);
    ASSERT_TRUE(browser.open(folder.url + "#yaw=0&pitch=0")) << browser.problem();
    const Canvas canvas = canvasOf(browser);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    constexpr int kScale = 40;
    browser.call("Emulation.setDeviceMetricsOverride",
                 {{"width", setup.width}, {"height", setup.height}, {"deviceScaleFactor", kScale}, {"mobile", false}});
    browser.press("ArrowLeft");
    Canvas large = canvas;
    large.width *= kScale;
    large.height *= kScale;
    ASSERT_TRUE(browser.waitUntil(drawnExpression(1, 0, large)))
        << browser.problem() << browser.evaluate("document.documentElement.dataset.drawn");
    const nlohmann::json buffer = browser.evaluate(
        "(() => { const gl = document.getElementById('head').getContext('webgl');"
        " return [gl.drawingBufferWidth, gl.drawingBufferHeight]; })()");
    ASSERT_TRUE(buffer.is_array()) << browser.problem();
    std::printf("a %dx%d canvas has a %dx%d drawing buffer\n", large.width, large.height, buffer[0].get<int>(),
                buffer[1].get<int>());
    EXPECT_LT(buffer[0].get<int>(), large.width);
    // Read back at one pixel to the CSS pixel.
    const BrowserFrame page = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height, 1.0 / kScale);
    ASSERT_EQ(page.width, canvas.width) << browser.problem();
    ASSERT_EQ(page.height, canvas.height);
    const Picture viewer = shoot(folder.folder, std::to_string(canvas.width) + "x" + std::to_string(canvas.height),
                                 {"--yaw", "1"});
    const HeadBox seen = headBoxOf(page.rgb.data(), page.width, page.height);
    const HeadBox wanted = headBoxOf(viewer.rgb.data(), viewer.width, viewer.height);
    ASSERT_GT(wanted.shape, 0);
    EXPECT_NEAR(seen.middleX, wanted.middleX, 2);
    EXPECT_NEAR(seen.middleY, wanted.middleY, 2);
    EXPECT_NEAR(seen.shape, wanted.shape, 0.05);
}

// A window moved to a screen of another pixel ratio, its size in CSS pixels
// the same: the page draws at the new ratio each time, as sharp as the
// viewer's frame of that many pixels.
TEST_P(WebPageIn, APixelRatioChangeAloneDrawsAtTheNewRatio) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    const BrowserSetup setup = smallWindow(GetParam());
    Browser browser(setup);
    Canvas canvas;
    ASSERT_TRUE(openDrawn(browser, folder.url + "#yaw=-5&pitch=3", -5, 3, canvas));
    for (const double ratio : {2.0, 1.5, 1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        browser.resize(setup.width, setup.height, ratio);
        Canvas device = canvas;
        device.width = int(std::lround(canvas.width * ratio));
        device.height = int(std::lround(canvas.height * ratio));
        ASSERT_TRUE(browser.waitUntil(drawnExpression(-5, 3, device)))
            << browser.problem() << browser.evaluate("document.documentElement.dataset.drawn");
    }
    // In device pixels, two to the CSS pixel.
    const BrowserFrame page = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
    ASSERT_EQ(page.width, 2 * canvas.width) << browser.problem();
    ASSERT_EQ(page.height, 2 * canvas.height);
    const Picture viewer = shoot(folder.folder, std::to_string(page.width) + "x" + std::to_string(page.height),
                                 {"--yaw", "-5", "--pitch", "3"});
    const Comparison result = compare(viewer, page);
    EXPECT_GT(result.headPixels, long(page.width) * page.height / 50);
    EXPECT_LT(double(result.differing), kMostDiffering * double(result.headPixels))
        << result.differing << " of " << result.headPixels;
}

// Printed, the page shows the head as it is turned, not the black or empty
// box of a WebGL canvas whose frame is gone; the view is as before after.
TEST_P(WebPageIn, PrintedThePageShowsTheHead) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    Browser browser(smallWindow(GetParam()));
    Canvas canvas;
    ASSERT_TRUE(openDrawn(browser, folder.url + "#yaw=20&pitch=10", 20, 10, canvas));
    const std::vector<uint8_t> pdf = browser.printToPdf();
    ASSERT_FALSE(pdf.empty()) << browser.problem();
    TempDir dir;
    dir.write("page.pdf", pdf);
    const ToolRun shown =
        runTool("pdftoppm", {"-png", "-r", "72", "-singlefile", dir.file("page.pdf"), dir.file("page")});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const Picture paper = readPng(dir.file("page.png"));
    ASSERT_GT(paper.width, 0);
    // The viewer's blue round the head, and the head inside the blue's box.
    int left = paper.width, right = -1, top = paper.height, bottom = -1;
    long blue = 0;
    for (int y = 0; y < paper.height; ++y)
        for (int x = 0; x < paper.width; ++x)
            if (paper.isBackground(x, y)) {
                ++blue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(blue, long(paper.width) * paper.height / 20) << "no blue on paper";
    long head = 0, dark = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            if (paper.isBackground(x, y)) continue;
            ++head;
            const uint8_t* p = paper.at(x, y);
            if (p[0] < 16 && p[1] < 16 && p[2] < 16) ++dark;
        }
    const long box = long(right - left + 1) * (bottom - top + 1);
    std::printf("printed: a %dx%d page, the view's box %dx%d, %ld head pixels, %ld of them black\n", paper.width,
                paper.height, right - left + 1, bottom - top + 1, head, dark);
    // As much of the box as the head fills on screen, give or take.
    const BrowserFrame screen = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
    long onScreen = 0;
    for (size_t i = 0; i + 2 < screen.rgb.size(); i += 3)
        if (!(screen.rgb[i] < 8 && screen.rgb[i + 1] < 8 && screen.rgb[i + 2] > 247)) ++onScreen;
    const double shareOnScreen = double(onScreen) / double(std::max<size_t>(1, screen.rgb.size() / 3));
    EXPECT_GT(shareOnScreen, 0.05);
    EXPECT_NEAR(double(head) / double(box), shareOnScreen, 0.05);
    EXPECT_LT(dark, head / 4);
    // The print's copy is gone, and the view draws as before.
    EXPECT_EQ(browser.evaluate("document.getElementById('printed') === null"), true);
    browser.press("ArrowUp");
    EXPECT_TRUE(browser.waitUntil(drawnExpression(20, 11, canvas))) << browser.problem();
}

// In a narrow window, down to a phone's, the header's texts wrap rather
// than lie over each other or run out of sight, and the head is drawn below.
TEST_P(WebPageIn, TheHeaderWrapsWholeInNarrowWindows) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    BrowserSetup setup;
    setup.engine = GetParam();
    Browser browser(setup);
    ASSERT_TRUE(browser.open(folder.url + "#yaw=0&pitch=0")) << browser.problem();
    for (const int width : {1280, 920, 700, 480, 360}) {
        SCOPED_TRACE(width);
        browser.resize(width, 640);
        const nlohmann::json laid = browser.evaluate(
            "(() => { const header = document.querySelector('header').getBoundingClientRect();"
            " const boxes = [];"
            " for (const part of document.querySelectorAll('header h1, header small, header p')) {"
            "   const range = document.createRange(); range.selectNodeContents(part);"
            "   for (const r of range.getClientRects()) if (r.width > 0) boxes.push([part.tagName, r]); }"
            " const problems = [];"
            " for (const [name, r] of boxes) {"
            "   if (r.left < 0 || r.right > innerWidth + 0.5 || r.top < header.top || r.bottom > header.bottom + 0.5)"
            "     problems.push(name + ' out of sight'); }"
            " for (let i = 0; i < boxes.length; ++i) for (let j = i + 1; j < boxes.length; ++j) {"
            "   const [a, b] = [boxes[i][1], boxes[j][1]];"
            "   if (boxes[i][0] !== boxes[j][0] && a.left < b.right - 0.5 && b.left < a.right - 0.5 &&"
            "       a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5) problems.push(boxes[i][0] + ' over ' + boxes[j][0]); }"
            " const canvas = document.getElementById('head').getBoundingClientRect();"
            " if (canvas.top < header.bottom - 0.5 || canvas.height < 100) problems.push('the canvas is not below');"
            " return problems.join(', '); })()");
        EXPECT_EQ(laid, "") << browser.problem();
        const Canvas canvas = canvasOf(browser);
        EXPECT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas)))
            << browser.problem() << browser.evaluate("document.documentElement.dataset.drawn");
    }
}

// With #follow=1 or F the head turns toward the pointer, to the limits at
// the canvas's corners, the eyes with it as the viewer turns them; leaving
// the canvas turns it back to rest; F again, or R, ends it.
TEST_P(WebPageIn, FollowModeTurnsTowardThePointer) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    Browser browser(smallWindow(GetParam()));
    Canvas canvas;
    ASSERT_TRUE(openDrawn(browser, folder.url + "#follow=1", 0, 0, canvas));
    EXPECT_EQ(browser.evaluate("location.hash"), "#yaw=0&pitch=0&follow=1");
    const auto point = [&](double x, double y) { browser.point(x, y); };
    const double left = canvas.x + 1, right = canvas.x + canvas.width - 1;
    const double top = canvas.y + 1, bottom = canvas.y + canvas.height - 1;
    struct Corner {
        const char* what;
        double x, y;
        int yaw, pitch;
    };
    const Corner corners[] = {{"top left", left, top, 30, 15},
                              {"bottom right", right, bottom, -30, -10},
                              {"top right", right, top, -30, 15},
                              {"bottom left", left, bottom, 30, -10},
                              {"the middle", canvas.x + canvas.width / 2.0, canvas.y + canvas.height / 2.0, 0, 0}};
    for (const Corner& corner : corners) {
        SCOPED_TRACE(corner.what);
        point(corner.x, corner.y);
        EXPECT_TRUE(browser.waitUntil(drawnExpression(corner.yaw, corner.pitch, canvas)))
            << browser.problem() << browser.evaluate("document.documentElement.dataset.drawn");
    }
    point(left, top);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(30, 15, canvas))) << browser.problem();
    EXPECT_EQ(browser.evaluate("location.hash"), "#yaw=30&pitch=15&follow=1");
    // Head and eyes as the viewer shows that pose.
    const BrowserFrame page = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
    const Picture viewer = shoot(folder.folder, std::to_string(canvas.width) + "x" + std::to_string(canvas.height),
                                 {"--yaw", "30", "--pitch", "15"});
    ASSERT_EQ(viewer.width, page.width) << browser.problem();
    const Comparison result = compare(viewer, page);
    EXPECT_LT(double(result.differing), kMostDiffering * double(result.headPixels));
    // Out of the canvas, over the header: back to rest.
    point(left + 20, canvas.y - 5);
    EXPECT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    // F ends it: the pointer no longer turns the head.
    browser.press("f");
    EXPECT_TRUE(browser.waitUntil("location.hash === '#yaw=0&pitch=0'")) << browser.evaluate("location.hash");
    point(right, bottom);
    browser.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    EXPECT_EQ(browser.evaluate("document.documentElement.dataset.drawn.split(',', 2).join()"), "0,0");
    // F starts it again, R ends it and turns the head back.
    browser.press("F");
    point(left, bottom);
    EXPECT_TRUE(browser.waitUntil(drawnExpression(30, -10, canvas))) << browser.problem();
    browser.press("r");
    EXPECT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    EXPECT_EQ(browser.evaluate("location.hash"), "#yaw=0&pitch=0");
    point(right, top);
    browser.evaluate("new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))");
    EXPECT_EQ(browser.evaluate("document.documentElement.dataset.drawn.split(',', 2).join()"), "0,0");
}

// A texture that phones take as it is draws no warning.
TEST(WebPageControls, ATextureThatPhonesTakeIsNotWarnedOf) {
    TempDir dir;
    writeSquareFolder(dir);
    dir.write("3ds_tez3.tga", solidTga(4094, 2, 24, 255, 0, 0).data());
    const ToolRun exported = runTool(ARG_EXPORT_BINARY, {dir.path(), dir.file("page.html")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_FALSE(contains(exported.err, "phones")) << exported.err;
    dir.write("3ds_tez3.tga", solidTga(4095, 2, 24, 255, 0, 0).data());
    const ToolRun over = runTool(ARG_EXPORT_BINARY, {dir.path(), dir.file("page.html")});
    ASSERT_EQ(over.status, 0) << over.err;
    EXPECT_TRUE(contains(over.err, "3ds_tez3.tga is 4095x2")) << over.err;
}

// A folder made byte by byte: a square whose 32-bit texture is cut off by
// the alpha test on its left column and filtered towards the border at its
// edges, an eye face with an 8-bit grey texture, and a face whose slot has no
// texture entry, so that it is drawn by the light alone; a name that HTML
// and the page's template must not take as their own.
TEST(WebPageControls, AHandMadeFolderLooksTheSameAndKeepsItsName) {
    TempDir dir;
    const std::string name = "<i>&\"</script>{{data}}";
    fixture::MeshFile mesh;
    mesh.name = name;
    mesh.faces = {fixture::meshFace(2, {0, 1, 2}, {0, 0, 1, 0, 1, 1}), fixture::meshFace(2, {0, 2, 3}, {0, 0, 1, 1, 0, 1}),
                  fixture::meshFace(0, {4, 5, 6}, {0.1f, 0.2f, 0.9f, 0.3f, 0.5f, 0.8f}),
                  fixture::meshFace(5, {7, 8, 9})};
    mesh.vertices = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0},
                     {10, 20, 40},    {60, 20, 40},   {35, 70, 40},
                     {110, -60, 20},  {190, -60, 20}, {150, 40, 20}};
    mesh.textureEntries = 3;
    dir.write("head7.arg", fixture::meshFile(mesh).data());
    Bytes grey = tgaHeader(kImageTypeGrey, 4, 2, 8);
    for (int i = 0; i < 8; ++i) grey.u8(uint8_t(30 * i + 10));
    dir.write("3ds_tez1.tga", grey.data());
    dir.write("3ds_tez2.tga", solidTga(2, 2, 24, 128, 128, 128).data());
    Bytes square = tgaHeader(kImageTypeTrueColour, 4, 4, 32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) square.u8(200).u8(uint8_t(60 * y)).u8(uint8_t(60 * x)).u8(x == 0 ? 0 : 255);
    dir.write("3ds_tez3.tga", square.data());
    const std::string page = dir.file("page.html");
    const ToolRun exported = runTool(ARG_EXPORT_BINARY, {dir.path(), page});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(contains(exported.err, "untextured")) << exported.err;

    Browser browser(smallWindow());
    Canvas canvas;
    ASSERT_TRUE(openDrawn(browser, "file://" + page + "#yaw=10&pitch=5", 10, 5, canvas));
    EXPECT_EQ(browser.evaluate("document.title"), name);
    EXPECT_EQ(browser.evaluate("document.querySelector('h1').textContent"), name);
    const BrowserFrame frame = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
    // Written, and exit status 1: the folder does not show completely.
    const ToolRun shot = runTool(HEADVIEW_SHOT_BINARY, {dir.path(), dir.file("shot.png"), "--size",
                                                        std::to_string(canvas.width) + "x" + std::to_string(canvas.height),
                                                        "--yaw", "10", "--pitch", "5"});
    EXPECT_EQ(shot.status, 1) << shot.err;
    const Picture viewer = readPng(dir.file("shot.png"));
    ASSERT_EQ(viewer.width, frame.width);
    ASSERT_EQ(viewer.height, frame.height);
    const Comparison result = compare(viewer, frame);
    std::printf("hand-made folder: %ld of %ld pixels differ by more than %d, %ld of them off the edges\n",
                result.differing, result.headPixels, kColourTolerance, result.offEdges);
    EXPECT_GT(result.headPixels, 10000);
    // Its edges are long for its few pixels: only its colours are held to the
    // share, its edges to a pixel.
    EXPECT_LT(double(result.offEdges), kMostDiffering * double(result.headPixels));
    EXPECT_LT(double(result.differing), 0.005 * double(result.headPixels));
}

struct HostileTitle {
    const char* what;
    const char* name;  // the model's, as its file holds it
    // document.title, when not the name: a browser's title bar shows
    // control characters as spaces, runs of them as one, none at the ends.
    const char* title;
};

// Names that would end the page's script or data early, open a comment
// that swallows the rest, or be taken for markup, an entity or a line end.
const HostileTitle kHostileTitles[] = {
    {"a script end and a new script", "x</script><script>document.title='owned'</script>", nullptr},
    {"a comment opened before a script", "<!--<script>", nullptr},
    {"a script end in capitals", "</SCRIPT ><!--", nullptr},
    {"quotes, an ampersand and markup", "\"it's\" &amp; <b>bold</b>", nullptr},
    {"terminal commands", "\x1b]0;owned\x07\x1b[2J", "]0;owned [2J"},
    {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", nullptr},
};

class HostileTitles : public ::testing::TestWithParam<HostileTitle> {};

// The page draws, its title and heading are the model's name, and its data
// holds the name whole.
TEST_P(HostileTitles, ThePageDrawsAndItsTitleIsTheName) {
    const std::string name = GetParam().name;
    const std::string title = GetParam().title ? GetParam().title : name;
    TempDir dir;
    writeSquareFolder(dir);
    dir.write("head7.arg", squareFile(3, 2, name).data());
    const std::string page = dir.file("page.html");
    const ToolRun exported = runTool(ARG_EXPORT_BINARY, {dir.path(), page});
    ASSERT_EQ(exported.status, 0) << exported.err;

    BrowserSetup setup;
    setup.width = 320;
    setup.height = 320;
    Browser browser(setup);
    ASSERT_TRUE(browser.open("file://" + page)) << browser.problem();
    const Canvas canvas = canvasOf(browser);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    EXPECT_EQ(browser.evaluate("document.title"), title);
    EXPECT_EQ(browser.evaluate("document.querySelector('h1').textContent"), name);
    EXPECT_EQ(browser.evaluate("JSON.parse(document.getElementById('head-data').textContent).name"), name);
    EXPECT_EQ(browser.evaluate("document.scripts.length"), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, WebPageIn, ::testing::ValuesIn(kEngines), engineTestName);

INSTANTIATE_TEST_SUITE_P(Names, HostileTitles, ::testing::ValuesIn(kHostileTitles), RowNamedByWhat());

TEST(WebPageControls, AFolderTheViewerShowsBlueGivesNoPage) {
    TempDir dir;
    dir.write("head7.arg", std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'r', 'g'});
    const ToolRun run = runTool(ARG_EXPORT_BINARY, {dir.path(), dir.file("head.html")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(run.err, "does not load")) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("head.html")));
}

// --format html whatever the name; the page carries the licence; a page
// that cannot be written leaves nothing and exits 4.
TEST(WebPageControls, ChosenByNameCarriesTheLicenceAndFailsWholly) {
    const PageFolder& folder = folderOf("demo");
    ASSERT_EQ(folder.problem, "");
    TempDir dir;
    const ToolRun named = runTool(ARG_EXPORT_BINARY, {folder.folder, dir.file("page.out"), "--format", "html"});
    ASSERT_EQ(named.status, 0) << named.err;
    const std::vector<uint8_t> bytes = readWholeFile(dir.file("page.out"));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_TRUE(contains(text, "MIT License"));
    EXPECT_TRUE(contains(text, "Copyright (c) the headview authors"));
    // The same page as by its extension.
    EXPECT_EQ(bytes, readWholeFile(folder.page));

    const ToolRun nowhere = runTool(ARG_EXPORT_BINARY, {folder.folder, dir.file("missing/head.html")});
    EXPECT_EQ(nowhere.status, 4);
    EXPECT_TRUE(contains(nowhere.err, "cannot write")) << nowhere.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

}  // namespace
