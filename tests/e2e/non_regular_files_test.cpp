// The built viewer in a folder whose model or textures are not regular files:
// a FIFO with no writer would block the open for ever. Such a model is
// unreadable (blue), such a texture missing ("bad tga"), and Esc still ends
// the viewer with 0.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/model_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"
#include "tests/support/viewer_process.h"

namespace {

struct FifoCase {
    const char* what;
    bool fifoModel;
    bool fifoTexture;  // in place of the second of three textures
    const char* output;
    bool drawsFaces;
};

TEST(NonRegularFiles, FifosAreRefusedWithoutBlockingAndEscEndsTheViewer) {
    XServer server;
    ASSERT_TRUE(server.ok());
    const FifoCase cases[] = {
        {"FIFO in place of the model", true, false, "", false},
        {"FIFO in place of a texture", false, true, "bad tga\n", true},
    };
    for (const FifoCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        if (c.fifoModel)
            ASSERT_EQ(mkfifo(folder.file("head7.arg").c_str(), 0644), 0);
        else
            folder.write("head7.arg", fixture::headModelFile().data());
        for (const auto& [name, bytes] : headTextures()) folder.write(name, bytes);
        if (c.fifoTexture) {
            ASSERT_EQ(unlink(folder.file("3ds_tez2.tga").c_str()), 0);
            ASSERT_EQ(mkfifo(folder.file("3ds_tez2.tga").c_str(), 0644), 0);
        }

        ViewerProcess viewer(server, folder.path());
        ASSERT_TRUE(viewer.waitForWindow()) << "no window: the viewer ended or hung at start-up";
        Screenshot shot = viewer.steadyScreenshot();
        const double notBlue = shareNotColour(shot, 0, 0, shot.width, shot.height, 0, 0, 255);
        if (c.drawsFaces)
            EXPECT_GT(notBlue, 0.01);
        else
            EXPECT_EQ(notBlue, 0.0);
        viewer.key("Escape");
        const int status = viewer.waitExit(30000);
        ASSERT_NE(status, -1) << "the viewer did not end on Esc";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(viewer.output(), c.output);
    }
}

}  // namespace
