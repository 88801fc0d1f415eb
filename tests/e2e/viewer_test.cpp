// The built viewer as a user runs it: a folder with a head model and its
// textures, the arrow keys turning the head until their limits, Esc ending it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/model_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"
#include "tests/support/viewer_process.h"

namespace {

// A head face of material 2 behind the two eyes (materials 0 and 1), each a
// triangle around its pivot in front of the head, and a chin face that names
// texture slot 3, which the folder lacks.
fixture::MeshFile headWithEyes() {
    using fixture::meshFace;
    fixture::MeshFile head;
    head.vertices = {
        {-220, -180, 0}, {220, -180, 0}, {0, 230, 0},      // head
        {9, 21, 45},     {59, 21, 45},   {34, 66, 45},     // eye 1 about (34, 41, 35)
        {-61, 20, 45},   {-11, 20, 45},  {-36, 65, 45},    // eye 2 about (-36, 40, 35)
        {-120, -170, 10}, {120, -170, 10}, {0, -260, 10},  // chin
    };
    head.faces = {meshFace(2, {0, 1, 2}), meshFace(0, {3, 4, 5}), meshFace(1, {6, 7, 8}), meshFace(3, {9, 10, 11})};
    head.textureEntries = 3;
    return head;
}

// Lit by light 0 and the ambient terms, a face whose normal is tilted 20
// degrees from the viewer takes 0.14 + 0.8 cos 20 = 0.892 of its texel.
uint8_t lit(uint8_t channel) { return uint8_t(channel * 0.8918 + 0.5); }

double shareOfColour(const Screenshot& shot, uint8_t r, uint8_t g, uint8_t b) {
    return 1.0 - shareNotColour(shot, 0, 0, shot.width, shot.height, lit(r), lit(g), lit(b), 3);
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ok());
        folder_.write("head7.arg", fixture::meshFile(headWithEyes()).data());
        folder_.write("3ds_tez1.tga", solidTga(2, 2, 24, 40, 200, 60).data());
        folder_.write("3ds_tez2.tga", solidTga(2, 2, 32, 220, 60, 40).data());
        folder_.write("3ds_tez3.tga", solidTga(2, 2, 24, 230, 180, 150).data());
        viewer_ = std::make_unique<ViewerProcess>(server_, folder_.path());
        ASSERT_TRUE(viewer_->waitForWindow());
    }

    // Presses a key and waits until the picture differs from `from`, then
    // until it is steady again; an empty screenshot when it never changes.
    Screenshot pressAndChange(const std::string& key, const Screenshot& from, int times = 1) {
        viewer_->key(key, times);
        if (!waitFor([&](const Screenshot& shot) { return shot.rgb != from.rgb; })) return {};
        return viewer_->steadyScreenshot();
    }

    // Presses a key and waits until the picture is `expected` again. Keys
    // are handled in order, so this also proves what the keys before did.
    bool pressAndShow(const std::string& key, const Screenshot& expected, int times = 1) {
        viewer_->key(key, times);
        return waitFor([&](const Screenshot& shot) { return shot.rgb == expected.rgb; });
    }

    template <class Condition>
    bool waitFor(Condition condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end) {
            if (condition(viewer_->screenshot())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    XServer server_;
    TempDir folder_;
    std::unique_ptr<ViewerProcess> viewer_;
};

TEST_F(Viewer, ArrowsTurnTheHeadUntilTheirLimitsAndEscEndsWithZero) {
    const Screenshot rest = viewer_->steadyScreenshot();
    ASSERT_EQ(rest.width, 1280);
    ASSERT_EQ(rest.height, 1024);
    EXPECT_GT(shareOfColour(rest, 230, 180, 150), 0.05) << "the skin-textured head";
    EXPECT_GT(shareOfColour(rest, 40, 200, 60), 0.0005) << "the first eye";
    EXPECT_GT(shareOfColour(rest, 220, 60, 40), 0.0005) << "the second eye";
    EXPECT_GT(shareOfColour(rest, 255, 255, 255), 0.0005) << "the chin, without its texture";

    // One step each way and back: the picture changes, then is the same again.
    struct StepCase {
        const char* there;
        const char* back;
    };
    for (StepCase step : {StepCase{"Left", "Right"}, StepCase{"Right", "Left"},
                          StepCase{"Up", "Down"}, StepCase{"Down", "Up"}}) {
        SCOPED_TRACE(step.there);
        EXPECT_FALSE(pressAndChange(step.there, rest).rgb.empty()) << "one step turns the head";
        EXPECT_TRUE(pressAndShow(step.back, rest)) << "one step back is the head at rest";
    }

    // Holding a key past its limit: it turns until the limit, then stops.
    struct LimitCase {
        const char* key;
        const char* back;
        int toLimit;
    };
    Screenshot current = rest;
    Screenshot oneBeforeLimit;
    for (LimitCase limit : {LimitCase{"Left", "Right", 30}, LimitCase{"Down", "Up", 10}}) {
        SCOPED_TRACE(limit.key);
        oneBeforeLimit = pressAndChange(limit.key, current, limit.toLimit - 1);
        ASSERT_FALSE(oneBeforeLimit.rgb.empty());
        const Screenshot atLimit = pressAndChange(limit.key, oneBeforeLimit);
        ASSERT_FALSE(atLimit.rgb.empty()) << "the last step to the limit turns";
        viewer_->key(limit.key, 10);
        EXPECT_EQ(shareDifferent(viewer_->steadyScreenshot(), atLimit, 0), 0.0)
            << "past the limit nothing turns";
        EXPECT_TRUE(pressAndShow(limit.back, oneBeforeLimit))
            << "one step back after the presses past the limit is one step from the limit";
        EXPECT_TRUE(pressAndShow(limit.key, atLimit));
        current = atLimit;
    }

    // Letters, digits and other special keys change nothing: one step back
    // after them is where the last limit case stepped back to.
    for (const char* key : {"a", "Z", "7", "space", "F1", "Home", "Next"}) viewer_->key(key);
    EXPECT_TRUE(pressAndShow("Up", oneBeforeLimit));
    EXPECT_TRUE(viewer_->running());

    viewer_->key("Escape");
    const int status = viewer_->waitExit();
    ASSERT_NE(status, -1) << "the viewer did not end on Esc";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(viewer_->output(), "") << "every texture loaded, nothing to report";
}

}  // namespace
