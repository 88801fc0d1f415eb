/*
 * Redraws a percentage in place on standard error, turning a count of faces into whole percents
 * and writing only when the percent changes.
 */
#include "tools/arg_convert/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "io/platform.h"
#include "tools/arg_convert/conversion.h"

ProgressLine::~ProgressLine() {
    // With last_ still -1 nothing was drawn, so there is no line to finish.
    if (shown_ && last_ >= 0) std::fprintf(stderr, "\rarg-convert: %s: 100%%%s\n", what_.c_str(), unit_.c_str());
}

void ProgressLine::show(int percent) {
    if (!shown_ || percent == last_) return;
    last_ = percent;
    std::fprintf(stderr, "\rarg-convert: %s: %3d%%%s", what_.c_str(), percent, unit_.c_str());
    std::fflush(stderr);
}

bool progressShown() { return platform::isTerminal(STDERR_FILENO); }

FaceProgress::FaceProgress(int64_t total, const char* what)
    : total_(total),
      line_(what, " of " + std::to_string(static_cast<long long>(total)) + " faces",
            total > kProgressFaces && progressShown()) {}

// Multiplying first keeps the share in whole numbers: 50000 of 200000 gives 25. A total of 0
// divides by 1.
void FaceProgress::step(int64_t done) { line_.show(int(done * 100 / std::max<int64_t>(1, total_))); }
