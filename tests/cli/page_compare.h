// A page in the browser against headview-shot's frame of the same folder:
// where the page's canvas lies, whether it has drawn a pose, and how many of
// the head's pixels differ from the viewer's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli_support.h"
#include "tests/support/browser.h"

// A pixel differs when one of its channels differs by more than this.
inline constexpr int kColourTolerance = 8;
// At most this share of the head's pixels may differ.
inline constexpr double kMostDiffering = 0.001;

struct Canvas {
    int x = 0, y = 0, width = 0, height = 0;
};

inline Canvas canvasOf(Browser& browser) {
    const nlohmann::json box =
        browser.evaluate("(() => { const r = document.getElementById('head').getBoundingClientRect();"
                         " return [r.x, r.y, r.width, r.height]; })()");
    if (!box.is_array()) return {};
    return {int(box[0].get<double>()), int(box[1].get<double>()), int(box[2].get<double>()), int(box[3].get<double>())};
}

inline std::string drawnExpression(int yaw, int pitch, const Canvas& canvas) {
    return "document.documentElement.dataset.drawn === '" + std::to_string(yaw) + "," + std::to_string(pitch) + "," +
           std::to_string(canvas.width) + "x" + std::to_string(canvas.height) + "'";
}

struct Comparison {
    long headPixels = 0;  // not the background in either picture
    long differing = 0;
    long offEdges = 0;  // differing, and unlike the viewer's pixels next to it too
    int largest = 0;  // the largest channel difference
};

inline bool near(const uint8_t* a, const uint8_t* b) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > kColourTolerance) return false;
    return true;
}

inline Comparison compare(const Picture& viewer, const BrowserFrame& page) {
    Comparison out;
    for (int y = 0; y < viewer.height; ++y)
        for (int x = 0; x < viewer.width; ++x) {
            const uint8_t* a = viewer.at(x, y);
            const uint8_t* b = &page.rgb[(size_t(y) * size_t(page.width) + size_t(x)) * 3];
            const bool pageBackground = b[0] < 8 && b[1] < 8 && b[2] > 247;
            if (!viewer.isBackground(x, y) || !pageBackground) ++out.headPixels;
            int most = 0;
            for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(a[c]) - int(b[c])));
            out.largest = std::max(out.largest, most);
            if (most <= kColourTolerance) continue;
            ++out.differing;
            // An edge that the two rasterisers place a pixel apart is not a
            // difference of colour.
            bool shifted = false;
            for (int dy = -1; dy <= 1 && !shifted; ++dy)
                for (int dx = -1; dx <= 1 && !shifted; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    shifted = nx >= 0 && ny >= 0 && nx < viewer.width && ny < viewer.height && near(viewer.at(nx, ny), b);
                }
            if (!shifted) ++out.offEdges;
        }
    return out;
}

// A page's frame kept for a look after a failure, as NAME.ppm in the
// tests' scratch folder, and where it is said.
inline void keepFrame(const BrowserFrame& page, const std::string& name) {
    const std::string keep = std::string(::testing::TempDir()) + name + ".ppm";
    if (FILE* out = std::fopen(keep.c_str(), "wb")) {
        std::fprintf(out, "P6 %d %d 255\n", page.width, page.height);
        std::fwrite(page.rgb.data(), 1, page.rgb.size(), out);
        std::fclose(out);
        std::printf("the page's frame is in %s\n", keep.c_str());
    }
}
