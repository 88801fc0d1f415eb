#include "tools/common/folder_writer.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "io/platform.h"
#include "io/regular_file.h"

namespace {

// Writes all of `size` bytes, going on after a short write or a signal.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        data += wrote;
        size -= size_t(wrote);
    }
    return true;
}

}  // namespace

FolderWriter::FolderWriter(std::string folder, Missing missing)
    : folder_(folder.empty() ? std::string(".") : std::move(folder)), missing_(missing) {}

FolderWriter::~FolderWriter() {
    removeTemporaries();
    // A folder made for files that never came is no folder of ours either.
    if (madeHere_ && !committed_) ::rmdir(folder_.c_str());
}

std::string FolderWriter::pathOf(const std::string& name) const { return folder_ + "/" + name; }

bool FolderWriter::fail(const std::string& path, const char* what, const std::string& reason) {
    if (error_.empty()) error_ = path + ": " + what + ": " + (reason.empty() ? std::strerror(errno) : reason);
    removeTemporaries();
    return false;
}

void FolderWriter::removeTemporaries() {
    for (const Pending& file : pending_) ::unlink(file.temporary.c_str());
    pending_.clear();
}

bool FolderWriter::makeFolder() {
    if (folderMade_) return true;
    // A folder that must be there is found missing by the file's own open,
    // which names the file.
    if (missing_ == Missing::refuse) return folderMade_ = true;
    const char* what = "cannot make the folder";
    std::error_code made;
    madeHere_ = std::filesystem::create_directories(folder_, made);
    if (made) {
        errno = made.value();
        return fail(folder_, what);
    }
    struct stat status {};
    if (::stat(folder_.c_str(), &status) != 0) return fail(folder_, what);
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return fail(folder_, what);
    }
    folderMade_ = true;
    return true;
}

bool FolderWriter::add(const std::string& name, const void* data, size_t size) {
    if (!error_.empty() || !makeFolder()) return false;
    const std::string final = pathOf(name);
    // Only a file is replaced: a rename over a device, a FIFO or a folder
    // would take its place in the file system.
    int kindError = 0;
    const FileKind kind = fileKindOf(final.c_str(), kindError);
    if (kind != FileKind::regular && kind != FileKind::missing && kind != FileKind::danglingLink &&
        kind != FileKind::unreachable)
        return fail(final, "cannot write", std::string("it is ") + describeFileKind(kind) + ", not a file");
    // A hidden name of its own beside the final one, so that the rename
    // stays within one file system; O_EXCL never takes over another's file.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = pathOf("." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".part");
        fd = platform::createNewFile(temporary.c_str());
        if (fd < 0 && (errno != EEXIST || attempt > 100)) return fail(final, "cannot write");
    }
    pending_.push_back({temporary, final});
    // The data must be on the disk before a rename can make it the file
    // that readers find.
    const bool written = writeAll(fd, static_cast<const uint8_t*>(data), size) && platform::syncFile(fd);
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written) errno = writeErrno;
    if (!written || !closed) return fail(final, "cannot write");
    return true;
}

bool FolderWriter::commit() {
    if (!error_.empty()) return false;
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (!platform::replaceFile(pending_[i].temporary.c_str(), pending_[i].final.c_str())) {
            const std::string final = pending_[i].final;
            pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(i));
            return fail(final, "cannot put the new file in place");
        }
    }
    pending_.clear();
    committed_ = true;
    // The renames themselves survive a crash only once the folder is synced.
    return platform::syncFolder(folder_.c_str()) || fail(folder_, "cannot sync the folder");
}

bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::filesystem::path whole(path);
    FolderWriter folder(whole.has_parent_path() ? whole.parent_path().string() : std::string("."),
                        FolderWriter::Missing::refuse);
    const bool ok = folder.add(whole.filename().string(), bytes) && folder.commit();
    if (!ok) error = folder.error();
    return ok;
}
