/*
 * Carries a string out of a child process over a stream: the child writes an 8-byte length and
 * then the text, and the parent gathers the bytes and checks them once the child has ended. A
 * child that did not start, one that crashed and an incomplete result each leave `finished` false
 * with a reason.
 */
#include "tools/common/child_work.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "io/platform.h"

ChildOutcome runInChild(const std::function<std::string()>& work, const std::function<void(long)>& started) {
    ChildOutcome outcome;
    std::string bytes;
    platform::ChildOptions options;
    options.started = started;
    // The work's text, its length first.
    const platform::ChildEnd end = platform::runInChildProcess(
        [&](std::FILE* out) {
            const std::string text = work();
            const uint64_t size = text.size();
            return std::fwrite(&size, sizeof size, 1, out) == 1 &&
                   (text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size());
        },
        [&](std::FILE* in) {
            char buffer[4096];
            size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
        },
        options);
    outcome.started = end.started;
    if (!end.started) {
        outcome.reason = end.fault;
        return outcome;
    }
    if (end.crashed) {
        outcome.crashed = true;
        outcome.reason = end.fault;
        return outcome;
    }
    uint64_t size = 0;
    if (end.status == 0 && bytes.size() >= sizeof size) {
        std::memcpy(&size, bytes.data(), sizeof size);
        // The size test above keeps this subtraction from wrapping. For "ok" 10 bytes arrive and
        // 10 - 8 equals 2; with 9 the result is refused.
        if (bytes.size() - sizeof size == size) {
            outcome.finished = true;
            outcome.text = bytes.substr(sizeof size);
        }
    }
    if (!outcome.finished) outcome.reason = "it ended without handing back its result";
    return outcome;
}
