// Work that a library may crash on, done in a child process of its own: a
// crash there ends the child alone, and the tool says so in a sentence
// instead of dying of it. (Where no child can be a copy of this process, on
// Windows, the work runs in this process: see platform::ChildOptions.)
//
//   const ChildOutcome done = runInChild([&] { return writeFiles(); }, [&](long child) { endOnSignal(child); });
//   if (done.crashed) fail("the exporter crashed (" + done.reason + ")");
//   else if (done.finished && !done.text.empty()) fail(done.text);
#pragma once

#include <functional>
#include <string>

struct ChildOutcome {
    bool started = false;   // a child ran; if not, `reason` is the system's and the work did not run
    bool crashed = false;   // a fault of its own ended the child
    bool finished = false;  // the work returned and its text came back whole
    std::string text;       // what the work returned
    std::string reason;     // the fault's name ("Segmentation fault"), or why no child ran
};

// Runs `work` in a child process and waits for it to end. The child dies
// with this process and takes the default action of every signal a crash
// raises, whatever handlers this process has (a sanitizer's, a clean-up's).
// `started` is called here with the child's id as soon as it runs, so that
// a signal's clean-up can end it (signal_cleanup.h).
ChildOutcome runInChild(const std::function<std::string()>& work, const std::function<void(long)>& started = {});
