/*
 * Makes a uniquely named scratch folder and ties its life to the object and to the signal
 * clean-up. The constructor first sweeps away folders left by dead processes, then makes its own
 * and registers it; the process id in the name lets a later sweep tell whose it is. On failure
 * path_ stays empty, which the destructor takes as nothing to remove.
 */
#include "tools/common/scratch_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/platform.h"
#include "tools/common/signal_cleanup.h"

namespace {

// Scratch folders of this prefix whose process is gone: a kill left them.
void removeAbandoned(const std::string& parent, const std::string& prefix) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix + "-", 0) != 0) continue;
        char* after = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size() + 1, &after, 10);
        // Our own id is skipped because another live ScratchFolder of this process may share the
        // prefix.
        if (pid <= 0 || *after != '-' || pid == platform::processId() || platform::processRuns(pid)) continue;
        std::error_code ignored;
        // symlink_status does not follow links, so a link with a matching name is left alone.
        if (it->symlink_status(ignored).type() == fs::file_type::directory) fs::remove_all(it->path(), ignored);
    }
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& parent, const std::string& prefix) {
    const std::string folder = parent.empty() ? "." : parent;
    removeAbandoned(folder, prefix);
    std::string pattern = platform::joinPath(folder, prefix) + "-" + std::to_string(platform::processId()) + "-XXXXXX";
    // removeOnSignal() silently ignores a path this long, so it is refused before anything is
    // made.
    if (pattern.size() >= kLongestScratchPath) {
        error_ = std::strerror(ENAMETOOLONG);
        return;
    }
    installSignalCleanup();
    // Held from its making to its naming, so that no moment leaves it behind.
    const EndingSignalsHeld held;
    if (!platform::makeUniqueFolder(pattern)) {
        error_ = std::strerror(errno);
        return;
    }
    path_ = pattern;
    removeOnSignal(path_, OnSignal::removeFolderWithFiles);
}

void ScratchFolder::setWorker(long child) {
    forgetChildOnSignal(worker_);
    worker_ = child;
    endOnSignal(worker_);
}

ScratchFolder::~ScratchFolder() {
    // Clears the worker's slot, lest a later signal end an unrelated process that has been given
    // the same id.
    setWorker(0);
    if (path_.empty()) return;
    // A signal meanwhile removes what is left of it.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    forgetOnSignal(path_);
}
