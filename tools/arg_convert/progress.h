// One line on standard error that counts up while a long step runs, for
// large inputs; only on a terminal, as a log file would keep every step of it.
#pragma once

#include <cstdint>
#include <string>

// "arg-convert: WHAT: 42%" and, once done, its 100% and a line end; the
// caller decides whether it is shown at all.
class ProgressLine {
public:
    ProgressLine(std::string what, std::string unit, bool shown)
        : what_(std::move(what)), unit_(std::move(unit)), shown_(shown) {}
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    void show(int percent);

private:
    std::string what_;
    std::string unit_;  // after the share: " of 200000 faces", or ""
    bool shown_;
    int last_ = -1;
};

// A progress line for a step over `total` faces: shown on a terminal when
// they are more than kProgressFaces.
class FaceProgress {
public:
    FaceProgress(int64_t total, const char* what);
    void step(int64_t done);

private:
    int64_t total_;
    ProgressLine line_;
};

// Whether standard error is a terminal.
bool progressShown();
