#include "tools/common/folder_writer.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "io/platform.h"
#include "io/regular_file.h"
#include "tools/common/signal_cleanup.h"

namespace {

// The commit's journal, beside the files it names.
constexpr const char* kJournalName = ".folder-writer.journal";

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

bool isRegularEntry(const std::string& path) { return platform::isPlainFile(path.c_str()); }

bool syncFolder(const std::string& folder) { return platform::syncFolder(folder.c_str()); }

}  // namespace


FolderWriter::FolderWriter(std::string folder, Missing missing)
    : folder_(folder.empty() ? std::string(".") : std::move(folder)), missing_(missing) {}

FolderWriter::~FolderWriter() {
    removeTemporaries();
    // A folder made for files that never came is no folder of ours either.
    if (madeHere_ && !committed_) platform::removeEmptyFolder(folder_.c_str());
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
        platform::removeFile(file.temporary.c_str());
        forgetOnSignal(file.temporary);
    }
    pending_.clear();
}

void FolderWriter::unlock() { platform::unlockFolder(lock_); }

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
    if (!platform::isFolder(folder_.c_str())) return fail(folder_, what);
    if (madeHere_) removeOnSignal(folder_, OnSignal::removeEmptyFolder);
    return lockFolder();
}

bool FolderWriter::lockFolder() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kFolderLockWaitSeconds);
    for (;;) {
        switch (platform::tryLockFolder(folder_.c_str(), lock_)) {
        // Without a folder to lock, or a lock the file system keeps, the
        // files are written unlocked and their own writes tell what fails.
        case platform::LockTry::unsupported: return true;
        case platform::LockTry::locked: recover(); return true;
        case platform::LockTry::busy:
            if (std::chrono::steady_clock::now() >= deadline)
                return fail(folder_, "cannot write",
                            "another program is writing this folder (waited " +
                                std::to_string(kFolderLockWaitSeconds) + " s for it)");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            break;
        // The writer waited for removed the folder it made: the lock must be
        // on the folder that the name finds now.
        case platform::LockTry::replaced: {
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
            break;
        }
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
                        platform::replaceFile(pathOf(fields[i + 1]).c_str(), pathOf(fields[i + 2]).c_str());
                    i += 3;
                } else if (fields[i] == "D") {
                    if (isRegularEntry(pathOf(fields[i + 1]))) platform::removeFile(pathOf(fields[i + 1]).c_str());
                    i += 2;
                } else {
                    break;
                }
            }
            syncFolder(folder_);
        }
        platform::removeFile(journal.c_str());
    }
    // Any temporary file left now is of a writer that never committed.
    std::vector<std::string> stray;
    std::error_code listed;
    for (std::filesystem::directory_iterator it(folder_, listed), end; !listed && it != end; it.increment(listed))
        if (const std::string name = it->path().filename().string(); isTemporaryName(name)) stray.push_back(name);
    for (const std::string& name : stray)
        if (isRegularEntry(pathOf(name))) platform::removeFile(pathOf(name).c_str());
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
    const std::string temporary = pathOf(std::string(kJournalName) + "." + std::to_string(platform::processId()) + "-0.part");
    const int fd = platform::createNewFile(temporary.c_str(), true);
    if (fd < 0) return fail(pathOf(kJournalName), "cannot write");
    const bool written =
        platform::writeAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size()) && platform::syncFile(fd);
    const int writeErrno = errno;
    platform::closeFile(fd);
    journal = pathOf(kJournalName);
    if (!written || !platform::replaceFile(temporary.c_str(), journal.c_str()) || !syncFolder(folder_)) {
        if (!written) errno = writeErrno;
        const int why = errno;
        platform::removeFile(temporary.c_str());
        platform::removeFile(journal.c_str());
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
        temporary = pathOf("." + name + "." + std::to_string(platform::processId()) + "-" + std::to_string(attempt) + ".part");
        // Named for the signal handler before it exists, so that no moment leaves it behind.
        removeOnSignal(temporary, OnSignal::removeFile);
        fd = platform::createNewFile(temporary.c_str());
        if (fd < 0) forgetOnSignal(temporary);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) return fail(final, "cannot write");
    }
    pending_.push_back({temporary, final});
    // The data must be on the disk before a rename can make it the file
    // that readers find.
    const bool written = platform::writeAll(fd, static_cast<const uint8_t*>(data), size) && platform::syncFile(fd);
    const int writeErrno = errno;
    const bool closed = platform::closeFile(fd);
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
        if (!journal.empty()) platform::removeFile(journal.c_str());  // what is left is not to be done again
        errno = why;
        return fail(path, what);
    };
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (!platform::replaceFile(pending_[i].temporary.c_str(), pending_[i].final.c_str())) {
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
        if (isRegularEntry(pathOf(name)) && !platform::removeFile(pathOf(name).c_str()) && errno != ENOENT)
            return failAndForget(pathOf(name), "cannot remove");
    removals_.clear();
    // The renames themselves survive a crash only once the folder is synced.
    if (!syncFolder(folder_)) return failAndForget(folder_, "cannot sync the folder");
    if (!journal.empty()) platform::removeFile(journal.c_str());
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

bool isSameFile(const std::string& a, const std::string& b) { return platform::sameFile(a.c_str(), b.c_str()); }
