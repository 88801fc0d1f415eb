// The built viewer in the demo folder, as a user runs it: it shows a head,
// and the arrows turn the head while the eyes turn within it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/viewer_process.h"
#include "tests/tools/demo_folder.h"

namespace {

// Where an eye's iris sits within its opening, across the picture: the
// middle of its iris pixels as a share of the way from the opening's left
// end to its right (the opening being the white of the eye and the iris).
struct EyeInPicture {
    double irisX = 0;
    int left = 0, right = 0;
    long whitePixels = 0, irisPixels = 0;
    double offset() const { return right > left ? (irisX - left) / (right - left) : 0.5; }
    double middle() const { return (left + right) * 0.5; }
};

bool isWhiteOfEye(const uint8_t* p) {
    int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
    return lo > 150 && hi - lo < 45;
}
// The iris is blue; the background's pure blue has no green in it.
bool isIris(const uint8_t* p) { return p[2] > p[0] + 25 && p[1] > 40 && p[2] < 235; }

// The two eyes, left to right in the picture, found in the face's upper part.
std::vector<EyeInPicture> findEyes(const Screenshot& shot) {
    const int x0 = shot.width / 2 - 260, x1 = shot.width / 2 + 260, y0 = shot.height / 2 - 200,
              y1 = shot.height / 2 + 20;
    std::vector<int> whiteColumns;
    int top = y1, bottom = y0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (isWhiteOfEye(shot.at(x, y))) {
                whiteColumns.push_back(x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    std::vector<EyeInPicture> eyes;
    if (whiteColumns.size() < 20) return eyes;
    std::sort(whiteColumns.begin(), whiteColumns.end());
    // The widest gap between white columns lies between the eyes.
    size_t split = 1;
    for (size_t i = 1; i < whiteColumns.size(); ++i)
        if (whiteColumns[i] - whiteColumns[i - 1] > whiteColumns[split] - whiteColumns[split - 1]) split = i;
    int ranges[2][2] = {{whiteColumns.front(), whiteColumns[split - 1]},
                        {whiteColumns[split], whiteColumns.back()}};
    for (auto& range : ranges) {
        EyeInPicture eye;
        eye.left = range[1];
        eye.right = range[0];
        double irisSum = 0;
        for (int y = top - 3; y <= bottom + 3; ++y)
            for (int x = range[0] - 3; x <= range[1] + 3; ++x) {
                const uint8_t* p = shot.at(x, y);
                bool white = isWhiteOfEye(p), iris = isIris(p);
                if (white) ++eye.whitePixels;
                if (iris) {
                    ++eye.irisPixels;
                    irisSum += x;
                }
                if (white || iris) {
                    eye.left = std::min(eye.left, x);
                    eye.right = std::max(eye.right, x);
                }
            }
        if (eye.irisPixels > 0) eye.irisX = irisSum / double(eye.irisPixels);
        eyes.push_back(eye);
    }
    return eyes;
}

// The picture once it is what `ready` waits for and holds still over a
// while longer than a frame takes even on a slow software renderer.
Screenshot settledScreenshot(const ViewerProcess& viewer, const std::function<bool(const Screenshot&)>& ready) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Screenshot last = viewer.screenshot();
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        Screenshot next = viewer.screenshot();
        if (!next.rgb.empty() && next.rgb == last.rgb && ready(next)) return next;
        last = std::move(next);
    }
    return last;
}

TEST(DemoHeadInViewer, ShowsAHeadWhoseEyesTurnWithinIt) {
    ASSERT_EQ(demoFolder().status, 0);
    XServer server;
    ASSERT_TRUE(server.ok());
    ViewerProcess viewer(server, demoFolder().path());
    ASSERT_TRUE(viewer.waitForWindow());

    // Waits for the head with both eyes: on a loaded machine the software
    // renderer's first frames can come long after the window.
    Screenshot front = settledScreenshot(viewer, [](const Screenshot& shot) {
        return shareNotColour(shot, 0, 0, shot.width, shot.height, 0, 0, 255, 30) > 0.01 && findEyes(shot).size() == 2;
    });
    ASSERT_EQ(front.width, 1280);
    ASSERT_EQ(front.height, 1024);
    // The head fills the middle of the window.
    int cx = front.width / 2, cy = front.height / 2;
    EXPECT_GT(shareNotColour(front, cx - 120, cy - 150, cx + 120, cy + 90, 0, 0, 255, 30), 0.9);
    EXPECT_GT(shareNotColour(front, 0, 0, front.width, front.height, 0, 0, 255, 30), 0.15);

    std::vector<EyeInPicture> eyesFront = findEyes(front);
    ASSERT_EQ(eyesFront.size(), 2u);
    for (const EyeInPicture& eye : eyesFront) {
        EXPECT_GT(eye.whitePixels, 80);
        EXPECT_GT(eye.irisPixels, 80);
        // Looking straight out: the iris in the middle of its opening.
        EXPECT_LT(std::fabs(eye.offset()), 3.0);
    }

    // Turned to each limit of the arrows: the head turns one way in the
    // picture and each iris moves the other way within its opening, as the
    // eyes turn within the head by more than the head turns.
    const char* keys[2] = {"Left", "Right"};
    Screenshot previous = front;
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(keys[side]);
        viewer.key(keys[side], side == 0 ? 35 : 70);  // past the limit: it holds at 30
        Screenshot turned =
            settledScreenshot(viewer, [&](const Screenshot& shot) { return shot.rgb != previous.rgb; });
        previous = turned;
        EXPECT_GT(shareDifferent(front, turned, 30), 0.05);
        std::vector<EyeInPicture> eyes = findEyes(turned);
        ASSERT_EQ(eyes.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "eye on the left" : "eye on the right");
            EXPECT_GT(eyes[i].irisPixels, 40);
            double headShift = eyes[i].middle() - eyesFront[i].middle();
            double irisShift = eyes[i].offset() - eyesFront[i].offset();
            EXPECT_GT(std::fabs(headShift), 8.0);
            EXPECT_GT(std::fabs(irisShift), 0.04);
            EXPECT_LT(headShift * irisShift, 0.0) << headShift << " " << irisShift;
        }
    }

    viewer.key("Escape");
    int status = viewer.waitExit();
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(viewer.output(), "");
}

}  // namespace
