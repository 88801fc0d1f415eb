// A hidden folder of scratch files beside an output, gone however the
// program ends: removed with its files by the destructor; by SIGINT, SIGTERM
// and SIGHUP, which first end the child working in it (signal_cleanup.h);
// and, after a kill that leaves no chance, by the next ScratchFolder made
// beside the same output, which removes those whose process is gone.
//
//   ScratchFolder stage(outputFolder, ".arg-export");  // outputFolder/.arg-export-PID-XXXXXX
//   if (!stage.ok()) fail(output + ": cannot write: " + stage.error());
//   ... runInChild(work, [&](long child) { stage.setWorker(child); }) ...
//
// It holds files only.
#pragma once

#include <string>

class ScratchFolder {
public:
    ScratchFolder(const std::string& parent, const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // The system's reason when the folder could not be made.
    const std::string& error() const { return error_; }
    // A child process that writes into the folder; a signal ends it first.
    void setWorker(long child);

private:
    std::string path_;
    std::string error_;
    long worker_ = 0;
};
