// An X server of the process's own: Xvfb on a free display, for programs
// and tests that need a display when there is none, or one that nothing
// else draws on.
#pragma once

#include <sys/types.h>

#include <string>

// The screen the tests and the scripts run on: room for the viewer's
// 1280 by 1024 window with space to spare.
constexpr int kXServerWidth = 1600;
constexpr int kXServerHeight = 1200;

class XServer {
public:
    enum class Lifetime {
        // Keeps running between clients; ended by the destructor.
        UntilDestroyed,
        // Ends by itself when its last client leaves. A process that draws
        // on it calls release() once connected, so that the server outlives
        // the process's connections instead of breaking them at exit.
        UntilLastClientLeaves,
    };

    // Starts the server and waits until it accepts connections.
    explicit XServer(int width = kXServerWidth, int height = kXServerHeight,
                     Lifetime lifetime = Lifetime::UntilDestroyed);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return !display_.empty(); }
    // ":N", for DISPLAY; empty when the server could not be started.
    const std::string& display() const { return display_; }
    // Leaves the server running past this object.
    void release() { pid_ = -1; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
