#include "io/deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>

#include "io/platform.h"

namespace {

const double kInfinity = std::numeric_limits<double>::infinity();

// Spans past what the steady clock holds (about 9.2e9 s in nanoseconds) and
// spans that are no limit at all are the clock's end; spans it holds are
// that far ahead.
TEST(Deadline, ASpanPastTheClocksRangeIsNoLimit) {
    const struct {
        double seconds;
        bool unlimited;
    } cases[] = {
        {0, true},    {-1, true},    {std::nan(""), true}, {kInfinity, true}, {1e10, true}, {1e300, true},
        {0.5, false}, {3600, false}, {1e6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const SteadyTime deadline = deadlineAfter(c.seconds);
        EXPECT_EQ(isUnlimited(deadline), c.unlimited);
        if (c.unlimited) {
            EXPECT_EQ(secondsUntil(deadline), 0);
            continue;
        }
        EXPECT_GT(deadline, std::chrono::steady_clock::now());
        EXPECT_GT(secondsUntil(deadline), 0);
        EXPECT_LE(secondsUntil(deadline), c.seconds);
    }
}

// A child process given a time limit past the clock's range runs to its
// end, not ended at once as if the limit were already past.
TEST(Deadline, AChildWithALimitPastTheClocksRangeRunsToItsEnd) {
    for (double seconds : {1e10, 1e300, kInfinity}) {
        SCOPED_TRACE(seconds);
        platform::ChildOptions options;
        options.seconds = seconds;
        std::string got;
        const platform::ChildEnd end = platform::runInChildProcess(
            [](std::FILE* out) {
                // Long enough for the watch to look several times.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return std::fputs("done", out) >= 0;
            },
            [&](std::FILE* in) {
                char text[8] = {};
                got = std::fgets(text, sizeof text, in) ? text : "";
            },
            options);
        ASSERT_TRUE(end.started) << end.fault;
        EXPECT_FALSE(end.outOfTime);
        EXPECT_FALSE(end.crashed) << end.fault;
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(got, "done");
    }
}

}  // namespace
