/*
 * Decides which files an import may read and turns what it met outside the source's folder into an
 * error or warnings. Paths are compared in canonical form, and both lists keep first-seen order
 * without duplicates.
 */
#include "tools/arg_convert/source_files.h"

#include <algorithm>
#include <filesystem>

#include "io/platform.h"
#include "tools/arg_convert/texture_paths.h"

namespace {

std::string folderOf(const std::string& source) {
    // A bare file name has no parent path, so the current directory stands for it.
    const std::string folder = std::filesystem::path(source).parent_path().string();
    return canonicalPath(folder.empty() ? "." : folder);
}

}  // namespace

SourceFiles::SourceFiles(const std::string& source, bool insideOnly)
    : source_(canonicalPath(source)), folder_(folderOf(source)), insideOnly_(insideOnly) {}

bool SourceFiles::isRegular(const std::string& file) {
    // c_str() would end at an embedded null, and a different, shorter name would be checked.
    return !file.empty() && file.find('\0') == std::string::npos && platform::isRegularFile(file.c_str());
}

bool SourceFiles::allowed(const std::string& file, bool note) const {
    if (!isRegular(file)) return false;
    const std::string real = canonicalPath(file);
    // The source is compared by itself because, as a link, it may lead out of the folder it is
    // named in.
    if (real == source_ || isInsideFolder(real, folder_)) return true;
    if (note && std::find(outside_.begin(), outside_.end(), real) == outside_.end()) outside_.push_back(real);
    return !insideOnly_;
}

void SourceFiles::opened(const std::string& file) {
    const std::string real = canonicalPath(file);
    if (std::find(opened_.begin(), opened_.end(), real) == opened_.end()) opened_.push_back(real);
}

void outsideFiles(const SourceFiles& files, bool imported, SourceModel& model, std::string& error) {
    if (files.outside().empty()) return;
    // Only the first refused file is named; a failed import without insideOnly still gets the
    // warnings below.
    if (!imported && files.insideOnly()) {
        error = "it needs " + files.outside().front() +
                ", outside the source's folder, which --no-outside-files refuses";
        return;
    }
    for (const std::string& file : files.outside())
        model.importWarnings.push_back(
            files.insideOnly()
                ? file + " lies outside the source's folder and was not read (--no-outside-files)"
                : "the import read " + file + ", outside the source's folder (--no-outside-files refuses it)");
}
