#include "tools/common/folder_writer.h"


#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "io/regular_file.h"
#include "tools/common/signal_cleanup.h"

namespace {

// The commit's journal, beside the files it names.
constexpr const char* kJournalName = ".folder-writer.journal";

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

// ".NAME.PID-N.part": a writer's temporary file.
bool isTemporaryName(const std::string& name) {
    const std::string end = ".part";
    if (name.size() < 2 + end.size() || name[0] != '.' || name.compare(name.size() - end.size(), end.size(), end) != 0)
        return false;
    size_t at = name.size() - end.size();
    const auto digitsBefore = [&] {
        const size_t last = at;
        while (at > 0 && std::isdigit(static_cast<unsigned char>(name[at - 1]))) --at;
        return at < last;
    };
    if (!digitsBefore() || at == 0 || name[--at] != '-' || !digitsBefore() || at == 0) return false;
    return name[--at] == '.' && at > 0;
}

bool isRegularEntry(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
    const int syncErrno = errno;
    ::close(fd);
    errno = syncErrno;
    return synced;
}

}  // namespace

FolderWriter::FolderWriter(std::string folder, Missing missing)
    : folder_(folder.empty() ? std::string(".") : std::move(folder)), missing_(missing) {}

FolderWriter::~FolderWriter() {
    removeTemporaries();
    // A folder made for files that never came is no folder of ours either.
    if (madeHere_ && !committed_) ::rmdir(folder_.c_str());
    forgetOnSignal(folder_);
    unlock();
}

std::string FolderWriter::pathOf(const std::string& name) const { return folder_ + "/" + name; }

bool FolderWriter::fail(const std::string& path, const char* what, const std::string& reason) {
    if (error_.empty()) error_ = path + ": " + what + ": " + (reason.empty() ? std::strerror(errno) : reason);
    removeTemporaries();
    return false;
}

void FolderWriter::removeTemporaries() {
    for (const Pending& file : pending_) {
        ::unlink(file.temporary.c_str());
        forgetOnSignal(file.temporary);
    }
    pending_.clear();
}

void FolderWriter::unlock() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

bool FolderWriter::makeFolder() {
    if (folderMade_) return error_.empty();
    folderMade_ = true;
    installSignalCleanup();
    // A folder that must be there is found missing by the file's own open,
    // which names the file.
    if (missing_ == Missing::refuse) return lockFolder();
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
    if (madeHere_) removeOnSignal(folder_, OnSignal::removeEmptyFolder);
    return lockFolder();
}

bool FolderWriter::lockFolder() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFolderLockWaitSeconds);
    for (;;) {
        // Without a folder to open, or a lock the file system keeps, the
        // files are written unlocked and their own writes tell what fails.
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return true;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                ::close(fd);
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return fail(folder_, "cannot write",
                            "another program is writing this folder (waited " +
                                std::to_string(kFolderLockWaitSeconds) + " s for it)");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The writer waited for may have removed the folder it made: the
        // lock must be on the folder that the name finds now.
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(folder_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            lockFd_ = fd;
            recover();
            return true;
        }
        ::close(fd);
        if (missing_ == Missing::refuse) return true;
        std::error_code made;
        if (std::filesystem::create_directories(folder_, made)) {
            madeHere_ = true;
            removeOnSignal(folder_, OnSignal::removeEmptyFolder);
        }
        if (made) {
            errno = made.value();
            return fail(folder_, "cannot make the folder");
        }
    }
}

void FolderWriter::recover() {
    // A journal is a commit that was decided: its renames and removals are done again.
    const std::string journal = pathOf(kJournalName);
    std::FILE* file = openRegularFile(journal.c_str(), "rb");
    if (file) {
        std::string text;
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        std::fclose(file);
        std::vector<std::string> fields;
        for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
            fields.push_back(text.substr(start, end - start));
        if (!fields.empty() && fields.back() == "E") {
            for (size_t i = 0; i + 1 < fields.size();) {
                if (fields[i] == "R" && i + 2 < fields.size()) {
                    if (isRegularEntry(pathOf(fields[i + 1])))
                        std::rename(pathOf(fields[i + 1]).c_str(), pathOf(fields[i + 2]).c_str());
                    i += 3;
                } else if (fields[i] == "D") {
                    if (isRegularEntry(pathOf(fields[i + 1]))) ::unlink(pathOf(fields[i + 1]).c_str());
                    i += 2;
                } else {
                    break;
                }
            }
            syncFolder(folder_);
        }
        ::unlink(journal.c_str());
    }
    // Any temporary file left now is of a writer that never committed.
    if (DIR* dir = ::opendir(folder_.c_str())) {
        std::vector<std::string> stray;
        while (const dirent* entry = ::readdir(dir))
            if (isTemporaryName(entry->d_name)) stray.push_back(entry->d_name);
        ::closedir(dir);
        for (const std::string& name : stray)
            if (isRegularEntry(pathOf(name))) ::unlink(pathOf(name).c_str());
    }
}

bool FolderWriter::writeJournal(std::string& journal) {
    std::string text;
    auto field = [&](const std::string& value) { text.append(value).push_back('\0'); };
    auto nameOf = [&](const std::string& path) { return path.substr(folder_.size() + 1); };
    for (const Pending& file : pending_) {
        field("R");
        field(nameOf(file.temporary));
        field(nameOf(file.final));
    }
    for (const std::string& name : removals_) {
        field("D");
        field(name);
    }
    field("E");
    const std::string temporary = pathOf(std::string(kJournalName) + "." + std::to_string(::getpid()) + "-0.part");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(pathOf(kJournalName), "cannot write");
    const bool written = writeAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size()) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    ::close(fd);
    journal = pathOf(kJournalName);
    if (!written || std::rename(temporary.c_str(), journal.c_str()) != 0 || !syncFolder(folder_)) {
        if (!written) errno = writeErrno;
        const int why = errno;
        ::unlink(temporary.c_str());
        ::unlink(journal.c_str());
        journal.clear();
        errno = why;
        return fail(pathOf(kJournalName), "cannot write");
    }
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
        // Named for the signal handler before it exists, so that no moment leaves it behind.
        removeOnSignal(temporary, OnSignal::removeFile);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) forgetOnSignal(temporary);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) return fail(final, "cannot write");
    }
    pending_.push_back({temporary, final});
    // The data must be on the disk before a rename can make it the file
    // that readers find.
    const bool written = writeAll(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written) errno = writeErrno;
    if (!written || !closed) return fail(final, "cannot write");
    return true;
}

bool FolderWriter::removeOnCommit(const std::string& name) {
    if (!error_.empty() || !makeFolder() || !isRegularEntry(pathOf(name))) return false;
    removals_.push_back(name);
    return true;
}

bool FolderWriter::commit() {
    if (!error_.empty() || !makeFolder()) return false;
    const EndingSignalsHeld held;
    std::string journal;
    if (pending_.size() + removals_.size() > 1 && !writeJournal(journal)) return false;
    auto failAndForget = [&](const std::string& path, const char* what) {
        const int why = errno;
        if (!journal.empty()) ::unlink(journal.c_str());  // what is left is not to be done again
        errno = why;
        return fail(path, what);
    };
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (std::rename(pending_[i].temporary.c_str(), pending_[i].final.c_str()) != 0) {
            const std::string final = pending_[i].final;
            for (size_t done = 0; done < i; ++done) forgetOnSignal(pending_[done].temporary);
            pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(i));
            return failAndForget(final, "cannot put the new file in place");
        }
    }
    for (const Pending& file : pending_) forgetOnSignal(file.temporary);
    pending_.clear();
    committed_ = true;
    for (const std::string& name : removals_)
        if (isRegularEntry(pathOf(name)) && ::unlink(pathOf(name).c_str()) != 0 && errno != ENOENT)
            return failAndForget(pathOf(name), "cannot remove");
    removals_.clear();
    // The renames themselves survive a crash only once the folder is synced.
    if (!syncFolder(folder_)) return failAndForget(folder_, "cannot sync the folder");
    if (!journal.empty()) ::unlink(journal.c_str());
    forgetOnSignal(folder_);
    unlock();
    return true;
}

bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    const std::filesystem::path whole(path);
    FolderWriter folder(whole.has_parent_path() ? whole.parent_path().string() : std::string("."),
                        FolderWriter::Missing::refuse);
    const bool ok = folder.add(whole.filename().string(), bytes) && folder.commit();
    if (!ok) error = folder.error();
    return ok;
}

bool isSameFile(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
