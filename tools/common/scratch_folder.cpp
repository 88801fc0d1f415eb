#include "tools/common/scratch_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/platform.h"

namespace {

// What the clean-up needs, set while the ending is held back.
char gPath[4096];

void removeOnEnding() {
    if (gPath[0] != '\0') platform::removeFolderWithFilesNow(gPath);
}

// Scratch folders of this prefix whose process is gone: a kill left them.
void removeAbandoned(const std::string& parent, const std::string& prefix) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix + "-", 0) != 0) continue;
        char* after = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size() + 1, &after, 10);
        if (pid <= 0 || *after != '-' || pid == platform::processId()) continue;
        if (platform::processRuns(pid)) continue;
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::directory) fs::remove_all(it->path(), ignored);
    }
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& parent, const std::string& prefix) {
    const std::string folder = parent.empty() ? "." : parent;
    removeAbandoned(folder, prefix);
    std::string pattern = folder + "/" + prefix + "-" + std::to_string(platform::processId()) + "-XXXXXX";
    if (pattern.size() >= sizeof gPath) {
        errno = ENAMETOOLONG;
    } else if (platform::makeUniqueFolder(pattern)) {
        // Held back while the clean-up's state changes, so that it never sees half of it.
        const platform::EndingHeld held;
        path_ = pattern;
        std::strcpy(gPath, path_.c_str());
        platform::cleanUpOnEnding(removeOnEnding);
        return;
    }
    error_ = std::strerror(errno);
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    const platform::EndingHeld held;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    // An ending that came meanwhile now takes its course, with nothing left behind.
    gPath[0] = '\0';
}
