/*
 * Opens the X display with retries and, when asked, bounds the wait by connecting on a detached
 * thread. Caller and thread share a Handover: its mutex guards the result and its condition
 * variable wakes the caller early. After a timeout the caller returns an empty result marked
 * timedOut and leaves the thread's result unread.
 */
#include "tools/headview_shot/connect_timeout.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

DisplayConnection connectNow() {
    DisplayConnection made;
    // At most 20 tries, 0.1 s apart, so refused connections cost about 2 s of pauses.
    for (int attempt = 0; attempt < 20 && !made.display; ++attempt) {
        made.display = XOpenDisplay(nullptr);
        if (!made.display) usleep(100 * 1000);
    }
    int errorBase = 0, eventBase = 0;
    made.hasGlx = made.display && glXQueryExtension(made.display, &errorBase, &eventBase);
    return made;
}

// What the connecting thread hands back: shared, as the thread outlives the
// wait when the server never answers.
struct Handover {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    DisplayConnection made;
};

}  // namespace

DisplayConnection connectDisplay(bool bounded) {
    if (!bounded) return connectNow();
    const auto handover = std::make_shared<Handover>();
    std::thread([handover] {
        // Connects before taking the lock: the timed wait must take the mutex again to return, so
        // holding it here would defeat the bound.
        const DisplayConnection made = connectNow();
        const std::lock_guard<std::mutex> lock(handover->mutex);
        handover->made = made;
        handover->finished = true;
        handover->done.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(handover->mutex);
    // The predicate is also tested before sleeping, so an answer that came earlier is not missed.
    if (!handover->done.wait_for(lock, std::chrono::seconds(kXConnectSeconds), [&] { return handover->finished; })) {
        DisplayConnection none;
        none.timedOut = true;
        return none;
    }
    return handover->made;
}
