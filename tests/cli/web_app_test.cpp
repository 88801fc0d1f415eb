// The browser page (build/web/headview.html, made by the web build) in a
// real browser, Chromium and, for its main uses, Firefox ESR: a model
// folder chosen with its pickers or dropped on it is read by the viewer's
// reader in WebAssembly and drawn as headview-shot draws it; a folder
// that does not show is said in arg-info's words, and the page takes the
// next one; a mesh is converted in the page as arg-convert converts it, and
// saved as its folder; nothing but the page itself is asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_support.h"
#include "page_compare.h"
#include "tests/support/browser.h"

namespace {

using nlohmann::json;

const std::string kPage = std::string(HEADVIEW_BINARY_DIR) + "/web/headview.html";
const std::string kPageUrl = "file://" + kPage;

// The folders the tests choose: the demo head, one whose model ends inside
// its first section, and one whose second texture ends inside its header.
struct Folders {
    TempDir dir;
    std::string demo = dir.file("demo");
    std::string broken = dir.file("broken");
    std::string shortTexture = dir.file("short texture");
    std::string problem;

    Folders() {
        for (const std::string& folder : {demo, broken, shortTexture}) {
            const ToolRun made = runTool(MAKE_DEMO_HEAD_BINARY, {folder});
            if (made.status != 0) problem = "make-demo-head: " + made.err;
        }
        std::filesystem::resize_file(broken + "/head7.arg", 100);
        std::filesystem::resize_file(shortTexture + "/3ds_tez1.tga", 30);
    }
};

const Folders& folders() {
    static const Folders made;
    return made;
}

std::string state(Browser& browser) {
    const json value = browser.evaluate("document.documentElement.dataset.state");
    return value.is_string() ? value.get<std::string>() : "";
}

testing::AssertionResult openPage(Browser& browser) {
    if (!browser.open(kPageUrl)) return testing::AssertionFailure() << browser.problem();
    if (!browser.waitUntil("document.documentElement.dataset.state === 'waiting'"))
        return testing::AssertionFailure() << "the page's reader did not start: " << state(browser) << " "
                                           << browser.problem();
    return testing::AssertionSuccess();
}

// How a folder reaches the page.
enum class Route { folderPicker, filePicker, drop };

std::vector<std::string> filesOf(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().string());
    return files;
}

// Chooses the folder by `route`: the folder itself in the folder picker or
// dropped, its files in the file picker.
void choose(Browser& browser, Route route, const std::string& folder) {
    if (route == Route::drop)
        browser.dropFiles(300, 300, {folder});
    else if (route == Route::folderPicker)
        browser.chooseFiles("#pick-folder", {folder});
    else
        browser.chooseFiles("#pick-files", filesOf(folder));
    ASSERT_TRUE(browser.ok()) << browser.problem();
}

// The page itself, and the converter's worker, which the page starts from
// a blob of its own memory, and the page's inlined data (Firefox lists
// data: addresses too): blob: and data: URLs never leave the browser.
void expectOnlyThePageAskedFor(const Browser& browser) {
    for (const std::string& url : browser.requests()) {
        if (url.rfind("blob:", 0) == 0 || url.rfind("data:", 0) == 0) continue;
        EXPECT_EQ(url.substr(0, url.find('#')), kPageUrl);
    }
}

struct RouteCase {
    const char* name;
    Engine engine;
    Route route;
};
// WebDriver BiDi drops no files on a page, and its input.setFiles takes
// no folder (Firefox refuses one as "Is directory"): Firefox's folders come
// through the file picker.
const RouteCase kRoutes[] = {
    {"chromium_FolderPicker", Engine::chromium, Route::folderPicker},
    {"chromium_FilePicker", Engine::chromium, Route::filePicker},
    {"chromium_Drop", Engine::chromium, Route::drop},
    {"firefox_FilePicker", Engine::firefox, Route::filePicker},
};

const Engine kEngines[] = {Engine::chromium, Engine::firefox};

std::string engineTestName(const ::testing::TestParamInfo<Engine>& engine) { return engineName(engine.param); }

// How a folder comes first, and the next after it: by the folder picker and
// dropped where the engine can send them, else through the file picker.
Route firstRoute(Engine engine) { return engine == Engine::chromium ? Route::folderPicker : Route::filePicker; }
Route nextRoute(Engine engine) { return engine == Engine::chromium ? Route::drop : Route::filePicker; }

// The browser for ENGINE, its downloads into DOWNLOADS when given.
BrowserSetup setupFor(Engine engine, const std::string& downloads = "") {
    BrowserSetup setup;
    setup.engine = engine;
    setup.downloads = downloads;
    return setup;
}

// The plain suite has no WebAssembly build; test.sh's web stage makes the
// page and runs these against it.
class PageBuilt : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kPage)) GTEST_SKIP() << kPage << " is not built (test.sh's web stage builds it)";
    }
};
class BrowserPage : public PageBuilt, public ::testing::WithParamInterface<RouteCase> {};


// The folder "downloads" of `out`, made, for the page's downloads.
std::string downloadsIn(const TempDir& out) {
    const std::string downloads = out.file("downloads");
    std::filesystem::create_directories(downloads);
    return downloads;
}

TEST_P(BrowserPage, TheDemoFolderLooksLikeTheViewerAtFivePoses) {
    ASSERT_EQ(folders().problem, "");
    Browser browser(setupFor(GetParam().engine));
    ASSERT_TRUE(openPage(browser));
    choose(browser, GetParam().route, folders().demo);
    const Canvas canvas = canvasOf(browser);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas)))
        << state(browser) << " " << browser.evaluate("document.getElementById('message').textContent");
    const double chosenToFrame = std::stod(browser.evaluate("document.documentElement.dataset.firstFrameMs").get<std::string>()) -
                                 std::stod(browser.evaluate("document.documentElement.dataset.openedAt").get<std::string>());
    std::printf("%s: chosen to the first frame in %.1f ms\n", GetParam().name, chosenToFrame);

    const struct {
        int yaw, pitch;
    } poses[] = {{0, 0}, {30, 0}, {-30, 0}, {0, 15}, {12, -10}};
    for (const auto& pose : poses) {
        SCOPED_TRACE("yaw " + std::to_string(pose.yaw) + ", pitch " + std::to_string(pose.pitch));
        browser.evaluate("location.hash = 'yaw=" + std::to_string(pose.yaw) + "&pitch=" + std::to_string(pose.pitch) +
                         "'");
        ASSERT_TRUE(browser.waitUntil(drawnExpression(pose.yaw, pose.pitch, canvas))) << browser.problem();
        const BrowserFrame page = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
        ASSERT_EQ(page.width, canvas.width) << browser.problem();
        const Picture viewer = shoot(folders().demo, std::to_string(canvas.width) + "x" + std::to_string(canvas.height),
                                     {"--yaw", std::to_string(pose.yaw), "--pitch", std::to_string(pose.pitch)});
        ASSERT_EQ(viewer.width, page.width);
        ASSERT_EQ(viewer.height, page.height);
        const Comparison result = compare(viewer, page);
        std::printf("%s, yaw %d, pitch %d: %ld of %ld head pixels differ by more than %d (%.4f %%)\n", GetParam().name,
                    pose.yaw, pose.pitch, result.differing, result.headPixels, kColourTolerance,
                    100.0 * double(result.differing) / double(std::max(1L, result.headPixels)));
        EXPECT_GT(result.headPixels, long(canvas.width) * canvas.height / 50);
        EXPECT_LT(double(result.differing), kMostDiffering * double(result.headPixels));
        if (HasFailure()) {
            keepFrame(page, "browser-page-" + std::string(GetParam().name));
            return;
        }
    }
    expectOnlyThePageAskedFor(browser);
}

INSTANTIATE_TEST_SUITE_P(Routes, BrowserPage, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<RouteCase>& row) { return std::string(row.param.name); });

using BrowserPageRefusals = PageBuilt;
class BrowserPageRefusalsIn : public PageBuilt, public ::testing::WithParamInterface<Engine> {};

// arg-info's problems of a folder, "FILE: what" with FILE as the page names
// it when it comes by `route`: from the folder's name on for a folder, as
// "./FILE" for files chosen without their folder.
std::vector<std::string> argInfoProblems(const std::string& folder, Route route) {
    const std::filesystem::path path(folder);
    const ToolRun run = route == Route::filePicker
                            ? runTool(ARG_INFO_BINARY, {"."}, folder)
                            : runTool(ARG_INFO_BINARY, {path.filename().string()}, path.parent_path().string());
    std::vector<std::string> problems;
    size_t from = 0;
    for (size_t end; (end = run.out.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string line = run.out.substr(from, end - from);
        if (line.rfind("problem: ", 0) == 0) problems.push_back(line.substr(9));
    }
    return problems;
}

TEST_P(BrowserPageRefusalsIn, ABrokenFolderIsSaidInArgInfosWordsAndTheNextIsShown) {
    ASSERT_EQ(folders().problem, "");
    const Route next = nextRoute(GetParam());
    const std::vector<std::string> problems = argInfoProblems(folders().broken, next);
    ASSERT_FALSE(problems.empty());
    Browser browser(setupFor(GetParam()));
    ASSERT_TRUE(openPage(browser));
    // A head first, so that the broken folder replaces one.
    choose(browser, firstRoute(GetParam()), folders().demo);
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'drawn'")) << state(browser);

    choose(browser, next, folders().broken);
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'refused'")) << state(browser);
    const std::string message = browser.evaluate("document.getElementById('message').textContent").get<std::string>();
    for (const std::string& problem : problems) EXPECT_TRUE(contains(message, problem)) << message;
    // The user's names, not where the page keeps the files.
    EXPECT_TRUE(contains(message, next == Route::filePicker ? "./head7.arg: " : "broken/head7.arg: ")) << message;
    EXPECT_FALSE(contains(message, "/drops")) << message;
    EXPECT_EQ(browser.evaluate("document.getElementById('head').hidden"), true);

    choose(browser, next, folders().demo);
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'drawn'")) << state(browser);
    const Canvas canvas = canvasOf(browser);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << state(browser);
    EXPECT_EQ(browser.evaluate("document.getElementById('message').hidden"), true);
    // The head is the new one's, and turns.
    browser.takeFocus();
    browser.press("ArrowLeft");
    EXPECT_TRUE(browser.waitUntil(drawnExpression(1, 0, canvas))) << browser.problem();
    expectOnlyThePageAskedFor(browser);
}

INSTANTIATE_TEST_SUITE_P(Engines, BrowserPageRefusalsIn, ::testing::ValuesIn(kEngines), engineTestName);

TEST_F(BrowserPageRefusals, AFolderThatShowsWithAProblemGetsArgExportsWarnings) {
    ASSERT_EQ(folders().problem, "");
    const TempDir out;
    const ToolRun exported = runTool(ARG_EXPORT_BINARY, {folders().shortTexture, out.file("head.html")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // "arg-export: FOLDER: warning: what", one a line.
    const std::string prefix = "arg-export: " + folders().shortTexture + ": warning: ";
    std::vector<std::string> warnings;
    size_t from = 0;
    for (size_t end; (end = exported.err.find('\n', from)) != std::string::npos; from = end + 1)
        if (exported.err.compare(from, prefix.size(), prefix) == 0)
            warnings.push_back(exported.err.substr(from + prefix.size(), end - from - prefix.size()));
    ASSERT_EQ(warnings.size(), size_t(1)) << exported.err;

    Browser browser;
    ASSERT_TRUE(openPage(browser));
    choose(browser, Route::folderPicker, folders().shortTexture);
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'drawn'")) << state(browser);
    EXPECT_EQ(browser.evaluate("document.getElementById('notes').textContent"), warnings[0]);
    EXPECT_EQ(browser.evaluate("document.getElementById('notes').hidden"), false);
    // The next folder's head has nothing to warn of.
    choose(browser, Route::drop, folders().demo);
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'drawn' && "
                                  "document.getElementById('notes').hidden"))
        << browser.evaluate("document.getElementById('notes').textContent");
    expectOnlyThePageAskedFor(browser);
}

using BrowserPageSaving = PageBuilt;

// The file the browser has downloaded into `folder` as `name`, once whole.
std::vector<uint8_t> downloaded(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    for (int tries = 0; tries < 300; ++tries) {
        // Chromium writes NAME.crdownload, Firefox NAME.part, until it is whole.
        if (std::filesystem::exists(path) && !std::filesystem::exists(path + ".crdownload") &&
            !std::filesystem::exists(path + ".part")) {
            std::vector<uint8_t> bytes = readWholeFile(path);
            if (!bytes.empty()) return bytes;
        }
        runCommand("sleep 0.1");
    }
    return {};
}

TEST_F(BrowserPageSaving, SaveAsAPageWritesThePageArgExportWrites) {
    ASSERT_EQ(folders().problem, "");
    const TempDir out;
    const ToolRun exported = runTool(ARG_EXPORT_BINARY, {folders().demo, out.file("exported.html")});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string downloads = downloadsIn(out);
    Browser browser(setupFor(Engine::chromium, downloads));
    ASSERT_TRUE(openPage(browser));
    EXPECT_EQ(browser.evaluate("document.getElementById('save-page').hidden"), true);
    choose(browser, Route::folderPicker, folders().demo);
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'drawn'")) << state(browser);
    browser.evaluate("document.getElementById('save-page').click()");
    const std::vector<uint8_t> saved = downloaded(downloads, "demo.html");
    ASSERT_FALSE(saved.empty()) << "nothing downloaded";
    const std::vector<uint8_t> expected = readWholeFile(out.file("exported.html"));
    EXPECT_EQ(saved.size(), expected.size());
    EXPECT_TRUE(saved == expected) << "the saved page differs from arg-export's";
}

using BrowserPageConverting = PageBuilt;
class BrowserPageConvertingIn : public PageBuilt, public ::testing::WithParamInterface<Engine> {};

const std::string kFigure = "/usr/share/assimp/models/Collada/human.zae";

// The lines of TEXT, each without its newline.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

// A mesh converted by the native arg-convert as a user would run it beside
// its files (MESH NAME, where NAME is the mesh's without its extension), so
// that its messages name the files as the page names them: FILES copied,
// the first of them the mesh, with MORE options.
struct NativeConversion {
    TempDir dir;
    std::string name;
    std::string folder;
    ToolRun run;
    std::map<std::string, std::vector<uint8_t>> bytes;

    explicit NativeConversion(const std::vector<std::string>& files, const std::vector<std::string>& more = {}) {
        for (const std::string& file : files)
            std::filesystem::copy_file(file, dir.file(std::filesystem::path(file).filename().string()));
        const std::filesystem::path mesh = std::filesystem::path(files.front()).filename();
        name = mesh.stem().string();
        folder = dir.file(name);
        std::vector<std::string> args = {mesh.string(), name};
        args.insert(args.end(), more.begin(), more.end());
        run = runTool(ARG_CONVERT_BINARY, args, dir.path());
        bytes = folderBytes(folder);
    }
};

// What the converter printed, as the page shows it under the head: its
// warnings (as "arg-convert: MESH: warning: ..."), then its summary.
std::string printedNotes(const ToolRun& run) {
    std::string notes;
    for (const std::string& line : linesOf(run.err)) notes += (notes.empty() ? "" : "\n") + line;
    for (const std::string& line : linesOf(run.out)) notes += (notes.empty() ? "" : "\n") + line;
    return notes;
}

// "Save folder" downloads NAME.zip into DOWNLOADS, which unpacks to NAME/
// holding EXPECTED's files, byte for byte.
void expectSavedFolder(Browser& browser, const std::string& downloads, const std::string& name,
                       const std::map<std::string, std::vector<uint8_t>>& expected) {
    browser.evaluate("document.getElementById('save-folder').click()");
    const std::vector<uint8_t> zip = downloaded(downloads, name + ".zip");
    ASSERT_FALSE(zip.empty()) << "nothing downloaded";
    const std::string unpacked = downloads + "/unpacked-" + name;
    const ToolRun unzipped = runTool("/usr/bin/unzip", {"-q", downloads + "/" + name + ".zip", "-d", unpacked});
    ASSERT_EQ(unzipped.status, 0) << unzipped.err;
    const std::map<std::string, std::vector<uint8_t>> saved = folderBytes(unpacked + "/" + name);
    EXPECT_EQ(saved.size(), expected.size());
    for (const auto& [file, bytes] : expected) {
        const auto found = saved.find(file);
        ASSERT_NE(found, saved.end()) << file << " is not in the saved folder";
        EXPECT_TRUE(found->second == bytes) << file << " differs from the native arg-convert's";
    }
}

TEST_P(BrowserPageConvertingIn, TheFigureIsConvertedAsArgConvertDoesDrawnAsTheViewerAndSavedAsItsFolder) {
    if (!std::filesystem::exists(kFigure)) GTEST_SKIP() << kFigure << " is not installed (assimp-testmodels)";
    const NativeConversion native({kFigure});
    ASSERT_EQ(native.run.status, 0) << native.run.err;
    const TempDir out;
    const std::string downloads = downloadsIn(out);
    Browser browser(setupFor(GetParam(), downloads));
    ASSERT_TRUE(openPage(browser));
    browser.chooseFiles("#pick-files", {kFigure});
    ASSERT_TRUE(browser.ok()) << browser.problem();
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'drawn'", 120000))
        << state(browser) << " " << browser.evaluate("document.getElementById('message').textContent");

    // The converter's warnings and summary, as the native tool prints them.
    const std::string notes = printedNotes(native.run);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(browser.evaluate("document.getElementById('notes').textContent").get<std::string>(), notes);
    EXPECT_FALSE(contains(notes, "/drops"));

    // The notes lie over the canvas's foot; the head is compared without them.
    browser.evaluate("document.getElementById('notes').hidden = true");
    const Canvas canvas = canvasOf(browser);
    ASSERT_TRUE(browser.waitUntil(drawnExpression(0, 0, canvas))) << browser.problem();
    const BrowserFrame page = browser.capture(canvas.x, canvas.y, canvas.width, canvas.height);
    ASSERT_EQ(page.width, canvas.width) << browser.problem();

    // Saved, the folder is the native one byte for byte.
    expectSavedFolder(browser, downloads, "human", native.bytes);

    const Picture viewer = shoot(native.folder, std::to_string(canvas.width) + "x" + std::to_string(canvas.height));
    ASSERT_EQ(viewer.width, page.width);
    ASSERT_EQ(viewer.height, page.height);
    const Comparison result = compare(viewer, page);
    std::printf("human.zae: %ld of %ld head pixels differ by more than %d (%.4f %%)\n", result.differing,
                result.headPixels, kColourTolerance,
                100.0 * double(result.differing) / double(std::max(1L, result.headPixels)));
    EXPECT_GT(result.headPixels, long(canvas.width) * canvas.height / 50);
    EXPECT_LT(double(result.differing), kMostDiffering * double(result.headPixels));
    if (HasFailure()) {
        const std::string keep =
            std::string(::testing::TempDir()) + "browser-page-human-" + engineName(GetParam()) + ".ppm";
        if (FILE* file = std::fopen(keep.c_str(), "wb")) {
            std::fprintf(file, "P6 %d %d 255\n", page.width, page.height);
            std::fwrite(page.rgb.data(), 1, page.rgb.size(), file);
            std::fclose(file);
            std::printf("the page's frame is in %s\n", keep.c_str());
        }
    }
    expectOnlyThePageAskedFor(browser);
}

INSTANTIATE_TEST_SUITE_P(Engines, BrowserPageConvertingIn, ::testing::ValuesIn(kEngines), engineTestName);

// Past the converter's time limit (the page's option, here shorter than the
// worker takes to start) the worker is ended, which the page says in a
// sentence, and it takes the next.
TEST_F(BrowserPageConverting, AMeshPastTheTimeLimitIsSaidAndTheNextDropIsShown) {
    if (!std::filesystem::exists(kFigure)) GTEST_SKIP() << kFigure << " is not installed (assimp-testmodels)";
    ASSERT_EQ(folders().problem, "");
    Browser browser;
    ASSERT_TRUE(openPage(browser));
    browser.evaluate("document.getElementById('time-limit').value = '0.001'");
    browser.chooseFiles("#pick-files", {kFigure});
    ASSERT_TRUE(browser.ok()) << browser.problem();
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'refused'", 60000)) << state(browser);
    const std::string message = browser.evaluate("document.getElementById('message').textContent").get<std::string>();
    EXPECT_TRUE(contains(message, "human.zae")) << message;
    EXPECT_TRUE(contains(message, "human.zae: the conversion took longer than 0.001 s and was stopped")) << message;
    EXPECT_FALSE(contains(message, "/drops")) << message;
    EXPECT_EQ(browser.evaluate("document.getElementById('head').hidden"), true);

    browser.evaluate("document.getElementById('time-limit').value = ''");
    choose(browser, Route::drop, folders().demo);
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'drawn'")) << state(browser);
    EXPECT_EQ(browser.evaluate("document.getElementById('message').hidden"), true);
    // And the next mesh is converted, in a worker of its own.
    browser.chooseFiles("#pick-files", {kFigure});
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'drawn' && "
                                  "document.title === 'human - headview'", 120000))
        << state(browser) << " " << browser.evaluate("document.getElementById('message').textContent");
    expectOnlyThePageAskedFor(browser);
}

// Past the converter's memory limit (its module's most memory, the
// import's 2 GB) the worker is ended, which the page says in a sentence,
// and the next mesh dropped is converted in a worker of its own. A scene
// of a few bytes reaches it: a float array said to hold 600 million
// numbers, for which the reader asks 2.4 GB at once.
TEST_F(BrowserPageConverting, AMeshPastTheMemoryLimitIsSaidAndTheNextDropIsConverted) {
    if (!std::filesystem::exists(kFigure)) GTEST_SKIP() << kFigure << " is not installed (assimp-testmodels)";
    const TempDir source;
    const std::string huge = source.file("huge.dae");
    {
        std::FILE* out = std::fopen(huge.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
                   "<library_geometries><geometry id=\"mesh\"><mesh><source id=\"positions\">\n"
                   "<float_array id=\"positions-array\" count=\"600000000\">0 0 0</float_array>\n"
                   "</source></mesh></geometry></library_geometries>\n"
                   "</COLLADA>\n",
                   out);
        std::fclose(out);
    }
    Browser browser;
    ASSERT_TRUE(openPage(browser));
    browser.chooseFiles("#pick-files", {huge});
    ASSERT_TRUE(browser.ok()) << browser.problem();
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'refused'", 60000)) << state(browser);
    const std::string message = browser.evaluate("document.getElementById('message').textContent").get<std::string>();
    EXPECT_TRUE(contains(message,
                         "huge.dae: the conversion needed more than the converter's memory limit (2 GB) and was stopped."))
        << message;
    EXPECT_FALSE(contains(message, "/drops")) << message;
    EXPECT_EQ(browser.evaluate("document.getElementById('head').hidden"), true);

    browser.dropFiles(300, 300, {kFigure});
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'drawn' && "
                                  "document.title === 'human - headview'", 120000))
        << state(browser) << " " << browser.evaluate("document.getElementById('message').textContent");
    EXPECT_EQ(browser.evaluate("document.getElementById('message').hidden"), true);
    expectOnlyThePageAskedFor(browser);
}

// A mesh the converter refuses gets the converter's own sentence, naming
// the file as the user chose it, and the page takes the next mesh.
TEST_F(BrowserPageConverting, AMeshTheConverterRefusesGetsItsSentenceAndTheNextIsShown) {
    if (!std::filesystem::exists(kFigure)) GTEST_SKIP() << kFigure << " is not installed (assimp-testmodels)";
    const TempDir source;
    // A face whose corners name vertices the file does not have.
    const std::string bad = source.file("broken.obj");
    {
        std::FILE* out = std::fopen(bad.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("v 0 0 0\nf 1 7 9\n", out);
        std::fclose(out);
    }
    const NativeConversion native({bad});
    ASSERT_NE(native.run.status, 0);
    ASSERT_FALSE(native.run.err.empty());
    Browser browser;
    ASSERT_TRUE(openPage(browser));
    browser.chooseFiles("#pick-files", {bad});
    ASSERT_TRUE(browser.ok()) << browser.problem();
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'refused'", 60000)) << state(browser);
    const std::string message = browser.evaluate("document.getElementById('message').textContent").get<std::string>();
    EXPECT_EQ(message, printedNotes(native.run) + "\nOpen or drop another mesh or folder.");
    EXPECT_EQ(browser.evaluate("document.getElementById('save-folder').hidden"), true);

    browser.dropFiles(300, 300, {kFigure});
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'drawn'", 120000))
        << state(browser) << " " << browser.evaluate("document.getElementById('message').textContent");
    EXPECT_EQ(browser.evaluate("document.getElementById('message').hidden"), true);
    expectOnlyThePageAskedFor(browser);
}

// A mesh with its material library and textures, chosen together, and the
// page's options as arg-convert's: the same folder and the same words.
struct OptionCase {
    const char* name;
    Route route;  // the file picker, or the files dropped
    const char* mesh;  // beside it in the test models: its material library and textures
    const char* setOptions;  // the page's options set, as JavaScript
    std::vector<std::string> flags;  // the same options for arg-convert
};
const char* const kSpider = "/usr/share/assimp/models/OBJ/spider.obj";
const OptionCase kOptionCases[] = {
    {"WithItsTextures", Route::filePicker, kSpider, "", {}},
    {"DroppedWithItsTextures", Route::drop, kSpider, "", {}},
    {"MergedAndTurned", Route::filePicker, kSpider,
     "document.getElementById('merge-materials').checked = true;"
     "document.getElementById('up').value = '+z'; document.getElementById('front').value = '-y';",
     {"--merge-materials", "--up", "+z", "--front", "-y"}},
    {"SimplifiedWithoutEyes", Route::filePicker, kSpider,
     "document.getElementById('simplify').checked = true; document.getElementById('no-eyes').checked = true;",
     {"--simplify", "--no-eyes"}},
};

class BrowserPageOptions : public PageBuilt, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(BrowserPageOptions, TheMeshIsConvertedAsArgConvertDoesWithTheSameOptions) {
    const OptionCase& row = GetParam();
    if (!std::filesystem::exists(row.mesh)) GTEST_SKIP() << row.mesh << " is not installed (assimp-testmodels)";
    std::vector<std::string> files = {row.mesh, std::filesystem::path(row.mesh).replace_extension(".mtl").string()};
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(row.mesh).parent_path()))
        if (entry.path().extension() == ".jpg") files.push_back(entry.path().string());
    const NativeConversion native(files, row.flags);
    ASSERT_EQ(native.run.status, 0) << native.run.err;
    const TempDir out;
    const std::string downloads = downloadsIn(out);
    Browser browser(setupFor(Engine::chromium, downloads));
    ASSERT_TRUE(openPage(browser));
    browser.evaluate(row.setOptions);
    if (row.route == Route::drop)
        browser.dropFiles(300, 300, files);
    else
        browser.chooseFiles("#pick-files", files);
    ASSERT_TRUE(browser.ok()) << browser.problem();
    ASSERT_TRUE(browser.waitUntil("document.documentElement.dataset.state === 'drawn'", 120000))
        << state(browser) << " " << browser.evaluate("document.getElementById('message').textContent");
    EXPECT_EQ(browser.evaluate("document.getElementById('notes').textContent").get<std::string>(),
              printedNotes(native.run));
    expectSavedFolder(browser, downloads, native.name, native.bytes);
    expectOnlyThePageAskedFor(browser);
}

INSTANTIATE_TEST_SUITE_P(Options, BrowserPageOptions, ::testing::ValuesIn(kOptionCases),
                         [](const ::testing::TestParamInfo<OptionCase>& row) { return std::string(row.param.name); });

}  // namespace
