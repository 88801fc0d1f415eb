// The keyboard callbacks: the arrows step the head's turn within its limits
// and ask for a redraw, even at a limit; Esc ends the process through exit
// with status 0; every other key does nothing.
#include "app/keyboard.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/scene.h"
#include "tests/support/gl_context.h"

namespace {

struct Presses {
    int key;
    int times;
};

struct KeyCase {
    const char* what;
    std::vector<Presses> presses;
    float yaw, pitch;
    int redraws;  // presses for which turnHead asked for a redraw
};

const KeyCase kKeyCases[] = {
    {"31 lefts stop at 30", {{GLUT_KEY_LEFT, 31}}, 30, 0, 31},
    {"31 rights stop at -30", {{GLUT_KEY_RIGHT, 31}}, -30, 0, 31},
    {"16 ups stop at 15, then 26 downs at -10", {{GLUT_KEY_UP, 16}, {GLUT_KEY_DOWN, 26}}, 0, -10, 42},
    {"11 downs stop at -10", {{GLUT_KEY_DOWN, 11}}, 0, -10, 11},
    {"right then left is 0 again", {{GLUT_KEY_RIGHT, 1}, {GLUT_KEY_LEFT, 1}}, 0, 0, 2},
    {"from one limit to the other", {{GLUT_KEY_LEFT, 35}, {GLUT_KEY_RIGHT, 65}}, -30, 0, 100},
    {"function keys", {{GLUT_KEY_F1, 1}, {GLUT_KEY_F2, 1}, {GLUT_KEY_F11, 1}, {GLUT_KEY_F12, 1}}, 0, 0, 0},
    {"page, home, end and insert keys",
     {{GLUT_KEY_PAGE_UP, 1}, {GLUT_KEY_PAGE_DOWN, 1}, {GLUT_KEY_HOME, 1}, {GLUT_KEY_END, 1},
      {GLUT_KEY_INSERT, 1}},
     0, 0, 0},
    {"codes beside the arrows' and none", {{99, 1}, {104, 1}, {0, 1}, {-1, 1}}, 0, 0, 0},
    {"other keys between arrows", {{GLUT_KEY_LEFT, 3}, {GLUT_KEY_HOME, 2}, {GLUT_KEY_UP, 2}, {GLUT_KEY_F5, 1}}, 3, 2, 5},
};

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override { headYaw = headPitch = 0; }
    void TearDown() override { headYaw = headPitch = 0; }
};

TEST_F(Keyboard, ArrowsTurnTheHeadWithinItsLimitsAndAskForARedraw) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.what);
        headYaw = headPitch = 0;
        int redraws = 0;
        for (const Presses& p : c.presses)
            for (int i = 0; i < p.times; ++i) redraws += turnHead(p.key);
        // Whole steps from 0 meet the limits exactly.
        EXPECT_EQ(headYaw, c.yaw);
        EXPECT_EQ(headPitch, c.pitch);
        // Every arrow press asks, also those that a limit stops.
        EXPECT_EQ(redraws, c.redraws);
    }
}

TEST_F(Keyboard, TheSpecialKeyCallbackTurnsTheHead) {
    GlWindow window;  // glutPostRedisplay needs a window
    onSpecialKey(GLUT_KEY_LEFT, 0, 0);
    onSpecialKey(GLUT_KEY_UP, 10, 20);
    onSpecialKey(GLUT_KEY_UP, 0, 0);
    onSpecialKey(GLUT_KEY_F1, 0, 0);
    EXPECT_EQ(headYaw, 1);
    EXPECT_EQ(headPitch, 2);
}

TEST_F(Keyboard, OrdinaryKeysOtherThanEscDoNothing) {
    headYaw = 7;
    headPitch = -4;
    for (int key = 0; key < 256; ++key)
        if (key != kEscapeKey) onKey(static_cast<unsigned char>(key), 0, 0);
    // Still running, and the turn is as it was.
    EXPECT_EQ(headYaw, 7);
    EXPECT_EQ(headPitch, -4);
}

void reportExitHandlers() { std::fputs("exit handlers ran", stderr); }

TEST_F(Keyboard, EscEndsTheProcessThroughExitWithStatusZero) {
    // A child of its own, not a fork of this process with its X connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(reportExitHandlers);
            onKey(27, 0, 0);
            std::fputs("onKey returned", stderr);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "exit handlers ran");
}

}  // namespace
