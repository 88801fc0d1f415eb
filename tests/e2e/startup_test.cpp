// The built viewer as a user runs it, in a folder without a model.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "app/scene.h"
#include "tests/support/temp_dir.h"
#include "tests/support/viewer_process.h"

namespace {

// Runs the built viewer on an X server started by the test and judges it from outside, by its
// window, pixels, exit status and printed text. Each test declares the server, then a temporary
// folder, then the process that uses both, so the process is destroyed first. Standard error goes
// through viewerLines before it is compared, and what remains must match in full, closing newline
// included.
const char kNoModelMessage[] =
    "headview: no head7.arg in this folder, so there is no head to show; `make-demo-head demo` writes a demo head "
    "into the folder demo and `arg-convert MESH FOLDER` a mesh into a folder of its own: run headview in that "
    "folder, or give it the folder\n";

// The viewer's own lines of its standard error (a sanitizer adds its report).
std::string viewerLines(const std::string& errors) {
    std::string own;
    size_t start = 0;
    while (start < errors.size()) {
        size_t end = errors.find('\n', start);
        // Stepping past the newline keeps it in the copied line and always moves start forward. A
        // last line without one ends at the text's size, which also ends the loop: for "ab\ncd"
        // end is 3, then 5.
        end = end == std::string::npos ? errors.size() : end + 1;
        // The 9 is the length of the prefix; compare clips to what is left, so a shorter tail is
        // simply unequal.
        if (errors.compare(start, 9, "headview:") == 0) own += errors.substr(start, end - start);
        start = end;
    }
    return own;
}

TEST(Startup, EmptyFolderShowsTheBlueWindowAndEscEndsWithZero) {
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir folder;
    ViewerProcess viewer(server, folder.path(), "", {}, true);
    ASSERT_TRUE(viewer.waitForWindow());

    WindowInfo window = viewer.window();
    EXPECT_EQ(window.x, 0);
    EXPECT_EQ(window.y, 0);
    EXPECT_EQ(window.width, 1280);
    EXPECT_EQ(window.height, 1024);
    EXPECT_EQ(window.title, kWindowTitle);

    Screenshot shot = viewer.steadyScreenshot();
    ASSERT_EQ(shot.width, 1280);
    EXPECT_EQ(shareNotColour(shot, 0, 0, shot.width, shot.height, 0, 0, 255, 0), 0.0);

    // With no model loaded, an ordinary key and a turning key must both leave the viewer running.
    viewer.key("a");
    viewer.key("Left");
    EXPECT_TRUE(viewer.running());
    viewer.key("Escape");
    int status = viewer.waitExit();
    // Rule out -1 first: it is no wait status, so the macros below would mean nothing on it.
    ASSERT_NE(status, -1) << "the viewer did not end on Esc";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(viewer.output(), "");
    EXPECT_EQ(viewerLines(viewer.errors()), kNoModelMessage);
}

// The one argument GLUT leaves is the folder it works in: there, a head7.arg
// that is a folder shows blue without the missing model's message, though
// the folder it was started in has none.
TEST(Startup, AFolderArgumentIsTheFolderItWorksIn) {
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir started, given;
    ASSERT_EQ(mkdir((given.path() + "/head7.arg").c_str(), 0755), 0);
    ViewerProcess viewer(server, started.path(), "", {given.path()}, true);
    ASSERT_TRUE(viewer.waitForWindow());
    viewer.key("Escape");
    const int status = viewer.waitExit();
    ASSERT_TRUE(status != -1 && WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(viewerLines(viewer.errors()), "");
}

struct RefusedArguments {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

TEST(Startup, AFolderItCannotWorkInOrMoreArgumentsEndItWithOne) {
    // The folder "." exists, so the second row can be refused only for its number of arguments.
    const RefusedArguments rows[] = {
        {"no such folder", {"no-such-folder"},
         "headview: cannot work in the model folder it was given: No such file or directory\n"},
        {"two folders", {".", "."}, "headview: takes one model folder, not 2 arguments\n"},
    };
    XServer server;
    ASSERT_TRUE(server.ok());
    for (const RefusedArguments& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir folder;
        ViewerProcess viewer(server, folder.path(), "", row.args, true);
        // No wait for a window or Esc here: the viewer has to end by itself.
        const int status = viewer.waitExit();
        ASSERT_TRUE(status != -1 && WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(viewerLines(viewer.errors()), row.message);
        EXPECT_EQ(viewer.output(), "");
    }
}

}  // namespace
