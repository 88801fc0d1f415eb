// The built viewer as a user runs it, in a folder without a model.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "app/scene.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

namespace {

TEST(Startup, EmptyFolderShowsTheBlueWindowAndEscEndsWithZero) {
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir folder;
    // Declared after the server and folder, so it is destroyed before either of them.
    ViewerProcess viewer(server, folder.path());
    ASSERT_TRUE(viewer.waitForWindow());

    WindowInfo window = viewer.window();
    EXPECT_EQ(window.x, 0);
    EXPECT_EQ(window.y, 0);
    EXPECT_EQ(window.width, 1280);
    EXPECT_EQ(window.height, 1024);
    EXPECT_EQ(window.title, kWindowTitle);

    Screenshot shot = viewer.steadyScreenshot();
    ASSERT_EQ(shot.width, 1280);
    // A share of exactly 0.0 means not one pixel of the shot differs from pure blue.
    EXPECT_EQ(shareNotColour(shot, 0, 0, shot.width, shot.height, 0, 0, 255, 0), 0.0);

    // Neither a letter nor an arrow may end the viewer, even with no head to turn.
    viewer.key("a");
    viewer.key("Left");
    EXPECT_TRUE(viewer.running());
    viewer.key("Escape");
    int status = viewer.waitExit();
    // -1 is no wait status, so it is ruled out before the macros decode it.
    ASSERT_NE(status, -1) << "the viewer did not end on Esc";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(viewer.output(), "");
}

}  // namespace
