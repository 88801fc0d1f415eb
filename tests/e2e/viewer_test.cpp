// The built viewer as a user runs it: a folder with a head model and its
// textures, the arrow keys turning the head until their limits, Esc ending it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/head_model_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"
#include "tests/support/viewer_process.h"

namespace {

// A head face of material 2 behind the two eyes (materials 0 and 1), each a
// triangle around its pivot in front of the head, and a chin face that names
// texture slot 3, which the folder lacks.
HeadFile headWithEyes() {
    HeadFile head;
    head.vertices = {
        {-220, -180, 0}, {220, -180, 0}, {0, 230, 0},      // head
        {9, 21, 45},     {59, 21, 45},   {34, 66, 45},     // eye 1 about (34, 41, 35)
        {-61, 20, 45},   {-11, 20, 45},  {-36, 65, 45},    // eye 2 about (-36, 40, 35)
        {-120, -170, 10}, {120, -170, 10}, {0, -260, 10},  // chin
    };
    head.faces = {{2, 0, 1, 2}, {0, 3, 4, 5}, {1, 6, 7, 8}, {3, 9, 10, 11}};
    head.textureEntries = 3;
    return head;
}

// A 2 by 2 true-colour image of one colour, stored blue, green, red (alpha).
Bytes tgaFile(uint8_t depth, uint8_t red, uint8_t green, uint8_t blue) {
    Bytes t = tgaHeader(kImageTypeTrueColour, 2, 2, depth);
    t.at(kTgaHeaderLength);
    for (int i = 0; i < 4; ++i) {
        t.u8(blue).u8(green).u8(red);
        if (depth == 32) t.u8(255);
    }
    return t;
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
        folder_.write("head7.arg", headFileBytes(headWithEyes()).data());
        folder_.write("3ds_tez1.tga", tgaFile(24, 40, 200, 60).data());
        folder_.write("3ds_tez2.tga", tgaFile(32, 220, 60, 40).data());
        folder_.write("3ds_tez3.tga", tgaFile(24, 230, 180, 150).data());
        viewer_ = std::make_unique<ViewerProcess>(server_, folder_.path());
        ASSERT_TRUE(viewer_->waitForWindow());
    }

    // Presses a key and waits until the continuous redraw shows its effect.
    Screenshot press(const std::string& key, int times = 1) {
        viewer_->key(key, times);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return viewer_->steadyScreenshot();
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
        EXPECT_GT(shareDifferent(press(step.there), rest, 0), 0.001);
        EXPECT_EQ(shareDifferent(press(step.back), rest, 0), 0.0);
    }

    // Holding a key past its limit: it turns until the limit, then stops.
    struct LimitCase {
        const char* key;
        int toLimit;
    };
    for (LimitCase limit : {LimitCase{"Left", 30}, LimitCase{"Down", 10}}) {
        SCOPED_TRACE(limit.key);
        const Screenshot before = press(limit.key, limit.toLimit - 1);
        const Screenshot atLimit = press(limit.key);
        EXPECT_GT(shareDifferent(atLimit, before, 0), 0.001) << "the last step to the limit turns";
        EXPECT_EQ(shareDifferent(press(limit.key, 10), atLimit, 0), 0.0) << "past the limit";
    }

    // Letters, digits and function keys leave the picture as it is.
    const Screenshot turned = viewer_->steadyScreenshot();
    EXPECT_EQ(shareDifferent(press("a"), turned, 0), 0.0);
    EXPECT_EQ(shareDifferent(press("7"), turned, 0), 0.0);
    EXPECT_EQ(shareDifferent(press("F1"), turned, 0), 0.0);
    EXPECT_EQ(shareDifferent(press("Home"), turned, 0), 0.0);
    EXPECT_TRUE(viewer_->running());

    viewer_->key("Escape");
    const int status = viewer_->waitExit();
    ASSERT_NE(status, -1) << "the viewer did not end on Esc";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(viewer_->output(), "") << "every texture loaded, nothing to report";
}

}  // namespace
