#include "tools/common/folder_writer.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "io/platform.h"
#include "io/regular_file.h"
#include "model/head_folder.h"
#include "tools/common/signal_cleanup.h"

namespace {

// The commit's journal, beside the files it names.
constexpr const char* kJournalName = ".folder-writer.journal";
// A writer's temporary file is ".folder-writer.PID-N.part": short whatever
// the name it stands for, and of one process.
constexpr const char* kTemporaryStart = ".folder-writer.";
constexpr const char* kTemporaryEnd = ".part";
// Digits of a process id or a counter, at most: 32 bits' worth.
constexpr size_t kMostDigits = 10;
// No journal of a writer comes near it: a few dozen names of a folder.
constexpr size_t kLargestJournal = 64 * 1024;
// The longest name a folder takes, in UTF-8: 255 bytes (NAME_MAX), or on
// Windows 255 UTF-16 units, at most three bytes each.
constexpr size_t kLongestName = 3 * 255;

std::string temporaryName(long process, int counter) {
    return kTemporaryStart + std::to_string(process) + "-" + std::to_string(counter) + kTemporaryEnd;
}

// Where the digits that end at `end` start, one to kMostDigits of them, or npos.
size_t digitsBefore(const std::string& text, size_t end) {
    size_t at = end;
    while (at > 0 && end - at <= kMostDigits && std::isdigit(static_cast<unsigned char>(text[at - 1]))) --at;
    return at < end && end - at <= kMostDigits ? at : std::string::npos;
}

// The process id a writer's temporary name carries, as written; empty when
// `name` is no temporary of a writer. Before temporaries were named
// ".folder-writer.PID-N.part" they were ".NAME.PID-N.part", after the file
// they stood for: such a name still counts, with NAME put in `standsFor`,
// so that what a killed writer of an earlier version left is cleared too.
std::string temporaryProcess(const std::string& name, std::string* standsFor = nullptr) {
    const std::string end = kTemporaryEnd;
    if (name.size() < end.size() || name.compare(name.size() - end.size(), end.size(), end) != 0) return {};
    const size_t counter = digitsBefore(name, name.size() - end.size());
    if (counter == std::string::npos || counter == 0 || name[counter - 1] != '-') return {};
    const size_t process = digitsBefore(name, counter - 1);
    if (process == std::string::npos || process < 2 || name[process - 1] != '.' || name[0] != '.') return {};
    const std::string stood = name.substr(1, process - 2);
    if (stood.find_first_of("/\\") != std::string::npos || stood.find_first_not_of('.') == std::string::npos)
        return {};
    if (standsFor) *standsFor = name.compare(0, process, kTemporaryStart) == 0 ? std::string() : stood;
    return name.substr(process, counter - 1 - process);
}

bool isTemporaryName(const std::string& name) { return !temporaryProcess(name).empty(); }

bool isFolderFileName(const std::string& name) {
    for (const char* file : folderFileNames())
        if (name == file) return true;
    return false;
}

// Why `name` is not a name a journal may put a file under: one plain name
// in the folder, not the writer's own journal or temporaries. Empty when it
// is one. Warnings never repeat a journal's names: they are the file's, and
// may hold anything a terminal acts on.
std::string notAPlainName(const std::string& name) {
    if (name.empty()) return "an empty name";
    if (name[0] == '/' || name[0] == '\\') return "an absolute path";
    if (name.find_first_of("/\\") != std::string::npos) return "a path, not a name in the folder";
    if (name.find_first_not_of('.') == std::string::npos) return "the folder itself or the one above it";
    if (name.size() > kLongestName) return "a name longer than a folder takes";
    if (name == kJournalName || isTemporaryName(name)) return "a file of the writer's own";
    return {};
}

// Whether anything stands at `path`, a dangling link too.
bool isPresent(const std::string& path) {
    int error = 0;
    const FileKind kind = fileKindOf(path.c_str(), error);
    return kind != FileKind::missing && kind != FileKind::unreachable;
}

// What stands at `path` when something does that is not a file itself (a
// link, a folder, ...); empty for a file, or for nothing.
std::string notAPlainFile(const std::string& path) {
    if (platform::isPlainFile(path.c_str()) || !isPresent(path)) return {};
    int error = 0;
    const FileKind kind = fileKindOf(path.c_str(), error);
    return kind == FileKind::regular ? "a link" : describeFileKind(kind);
}

struct Journal {
    struct Rename {
        std::string temporary, final;
    };
    std::vector<Rename> renames;
    std::vector<std::string> removals;
};

// The work of `text` when it is a journal as writeJournal writes it, and
// nothing but: renames of one process's temporaries onto plain names of the
// folder, then removals of a model folder's own files (the only ones a
// writer removes), no name twice, and the end mark. Else why it is not one.
// A rename's target may be any plain name, not a model folder's files
// alone: arg-export puts OUT and the files beside it in place by the same
// commit, under names its user chose.
std::string readJournal(const std::string& text, Journal& journal) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(text.substr(start, end - start));
    if (start != text.size() || fields.empty() || fields.back() != "E")
        return "it lacks the end mark that closes every journal, so it is cut short or no journal";
    fields.pop_back();
    std::set<std::string> named;
    std::string process;
    size_t record = 0;
    for (size_t i = 0; i < fields.size();) {
        const std::string which = "record " + std::to_string(++record);
        const size_t width = fields[i] == "R" ? 3 : fields[i] == "D" ? 2 : 0;
        if (width == 0) return which + " is of no kind a journal holds";
        if (fields.size() - i < width) return which + " is cut short";
        if (width == 3) {
            const std::string& temporary = fields[i + 1];
            const std::string& final = fields[i + 2];
            std::string standsFor;
            const std::string of = temporaryProcess(temporary, &standsFor);
            if (!journal.removals.empty()) return which + " renames after the removals";
            if (of.empty()) return which + " renames a file that is no temporary file of a writer";
            if (!standsFor.empty() && standsFor != final)
                return which + " renames a temporary file onto another name than the one it stands for";
            if (!process.empty() && of != process) return which + " renames a temporary file of another writer";
            process = of;
            if (const std::string wrong = notAPlainName(final); !wrong.empty()) return which + " renames onto " + wrong;
            if (!named.insert(temporary).second || !named.insert(final).second)
                return which + " names a file that an earlier record names";
            journal.renames.push_back({temporary, final});
        } else {
            const std::string& name = fields[i + 1];
            if (const std::string wrong = notAPlainName(name); !wrong.empty()) return which + " removes " + wrong;
            if (!isFolderFileName(name)) return which + " removes a file that is none of a model folder's files";
            if (!named.insert(name).second) return which + " names a file that an earlier record names";
            journal.removals.push_back(name);
        }
        i += width;
    }
    if (record == 0) return "it holds no record";
    return {};
}

// The journal's bytes, when it is a file itself and no larger than any
// journal; else why not.
std::string journalText(const std::string& path, std::string& text) {
    if (const std::string odd = notAPlainFile(path); !odd.empty()) return "it is " + odd + ", not a file";
    std::FILE* file = openRegularFile(path.c_str(), "rb");
    if (!file) return std::string("it cannot be read: ") + std::strerror(errno);
    char buffer[4096];
    size_t got = 0;
    while (text.size() <= kLargestJournal && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return "it cannot be read";
    if (text.size() > kLargestJournal) return "it is larger than any journal";
    return {};
}

bool isRegularEntry(const std::string& path) { return platform::isPlainFile(path.c_str()); }

bool syncFolder(const std::string& folder) { return platform::syncFolder(folder.c_str()); }

}  // namespace


FolderWriter::FolderWriter(std::string folder, FaultReporter report, Missing missing)
    : folder_(folder.empty() ? std::string(".") : std::move(folder)), missing_(missing), report_(std::move(report)) {}

FolderWriter::~FolderWriter() {
    removeTemporaries();
    // A folder made for files that never came is no folder of ours either.
    if (madeHere_ && !committed_) platform::removeEmptyFolder(folder_.c_str());
    forgetOnSignal(folder_);
    unlock();
}

std::string unwritableName(const std::string& path) {
    const std::string refused = platform::refusedName(path);
    return refused.empty() ? refused : path + ": cannot write: " + refused;
}

std::string FolderWriter::pathOf(const std::string& name) const { return platform::joinPath(folder_, name); }

bool FolderWriter::fail(const std::string& path, const char* what, const std::string& reason) {
    if (error_.empty()) error_ = path + ": " + what + ": " + (reason.empty() ? std::strerror(errno) : reason);
    removeTemporaries();
    return false;
}

void FolderWriter::removeTemporaries() {
    // A file is removed once its sync is over and it is closed: Windows
    // would keep an open one.
    for (Pending& file : pending_)
        if (file.synced.valid()) file.synced.wait();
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
    // A device's name would reach the device, not a folder.
    if (const std::string refused = platform::refusedName(folder_); !refused.empty())
        return fail(folder_, "cannot write", refused);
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
    // A journal is a commit that was decided: its renames and removals are
    // done again, when it is a journal of ours in full. One that is not
    // describes no commit that can be finished, so nothing of it is done;
    // it is removed all the same (the name alone, never what a link points
    // to), as this writer is about to put a whole folder in place and a
    // journal left beside it would have every reader take that folder for
    // one half written, and every writer after warn again.
    const std::string journalPath = pathOf(kJournalName);
    if (isPresent(journalPath)) {
        std::string text;
        Journal journal;
        std::string refused = journalText(journalPath, text);
        if (refused.empty()) refused = readJournal(text, journal);
        if (!refused.empty()) {
            report_.warn(journalPath, "not a journal this writer wrote (" + refused +
                                          "); nothing of it was done, and it is removed");
        } else {
            size_t record = 0;
            auto undone = [&](const std::string& what) {
                report_.warn(journalPath, "record " + std::to_string(record) + " was not done: " + what);
            };
            // A rename whose temporary file is gone was done before the writer stopped.
            for (const Journal::Rename& rename : journal.renames) {
                ++record;
                const std::string from = pathOf(rename.temporary), to = pathOf(rename.final);
                if (const std::string odd = notAPlainFile(from); !odd.empty())
                    undone("its temporary file is " + odd + ", not a file of a writer");
                else if (!isRegularEntry(from))
                    continue;
                else if (const std::string oddTarget = notAPlainFile(to); !oddTarget.empty())
                    undone("the file it puts in place would replace " + oddTarget + ", not a file");
                else
                    platform::replaceFile(from.c_str(), to.c_str());
            }
            for (const std::string& name : journal.removals) {
                ++record;
                if (const std::string odd = notAPlainFile(pathOf(name)); !odd.empty())
                    undone("the file it removes is " + odd + ", not a file");
                else if (isRegularEntry(pathOf(name)))
                    platform::removeFile(pathOf(name).c_str());
            }
            syncFolder(folder_);
        }
        platform::removeFile(journalPath.c_str());
    }
    // Any temporary file left now is of a writer that never committed.
    std::vector<std::string> stray;
    std::error_code listed;
    for (std::filesystem::directory_iterator it(folder_, listed), end; !listed && it != end; it.increment(listed))
        if (const std::string name = it->path().filename().string(); isTemporaryName(name)) stray.push_back(name);
    for (const std::string& name : stray)
        if (isRegularEntry(pathOf(name))) platform::removeFile(pathOf(name).c_str());
}

int FolderWriter::createTemporary(std::string& temporary) {
    // O_EXCL never takes over another's file; a name taken (by a writer of
    // another process whose id this one now has) is passed over.
    for (int attempt = 0;; ++attempt) {
        temporary = pathOf(temporaryName(platform::processId(), nextTemporary_++));
        // Named for the signal handler before it exists, so that no moment leaves it behind.
        removeOnSignal(temporary, OnSignal::removeFile);
        const int fd = platform::createNewFile(temporary.c_str());
        if (fd >= 0) return fd;
        const int why = errno;
        forgetOnSignal(temporary);
        errno = why;
        if (errno != EEXIST || attempt >= 100) return -1;
    }
}

bool FolderWriter::beginJournal(Pending& draft) {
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
    draft.final = pathOf(kJournalName);
    const int fd = createTemporary(draft.temporary);
    if (fd < 0) {
        draft.temporary.clear();
        return false;
    }
    if (!platform::writeAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        const int why = errno;
        platform::closeFile(fd);
        errno = why;
        return false;
    }
    // Synced while the files' syncs are waited for.
    draft.synced = syncAndClose(fd);
    return true;
}

bool FolderWriter::placeJournal(Pending& draft, bool begun, std::string& journal) {
    bool placed = false;
    if (begun) {
        const Synced done = draft.synced.get();
        errno = done.syncErrno;
        placed = done.synced && platform::replaceFile(draft.temporary.c_str(), draft.final.c_str());
    }
    if (placed && syncFolder(folder_)) {
        forgetOnSignal(draft.temporary);
        journal = draft.final;
        return true;
    }
    const int why = errno;
    // The name is cleared, as the journal's own, once its temporary file was made.
    const bool made = !draft.temporary.empty();
    dropJournal(draft);
    if (made) platform::removeFile(draft.final.c_str());
    errno = why;
    return fail(draft.final, "cannot write");
}

void FolderWriter::dropJournal(Pending& draft) {
    if (draft.synced.valid()) draft.synced.wait();
    if (draft.temporary.empty()) return;
    platform::removeFile(draft.temporary.c_str());
    forgetOnSignal(draft.temporary);
}

bool FolderWriter::add(const std::string& name, const void* data, size_t size) {
    if (!error_.empty() || !makeFolder()) return false;
    const std::string final = pathOf(name);
    if (const std::string refused = platform::refusedName(name); !refused.empty())
        return failAfterSyncs(final, refused);
    // Only a file is replaced: a rename over a device, a FIFO or a folder
    // would take its place in the file system.
    int kindError = 0;
    const FileKind kind = fileKindOf(final.c_str(), kindError);
    if (kind != FileKind::regular && kind != FileKind::missing && kind != FileKind::danglingLink &&
        kind != FileKind::unreachable)
        return failAfterSyncs(final, std::string("it is ") + describeFileKind(kind) + ", not a file");
    // A hidden name of its own beside the final one, so that the rename
    // stays within one file system.
    std::string temporary;
    const int fd = createTemporary(temporary);
    if (fd < 0) return failAfterSyncs(final);
    pending_.push_back({temporary, final, {}});
    if (!platform::writeAll(fd, static_cast<const uint8_t*>(data), size)) {
        const int writeErrno = errno;
        platform::closeFile(fd);
        errno = writeErrno;
        return failAfterSyncs(final);
    }
    // The data must be on the disk before a rename can make it the file
    // that readers find: synced while the next file is written, and waited
    // for by the commit.
    pending_.back().synced = syncAndClose(fd);
    return true;
}

Background<FolderWriter::Synced> FolderWriter::syncAndClose(int fd) {
    return Background<Synced>([fd] {
        Synced done;
        done.synced = platform::syncFile(fd);
        done.syncErrno = errno;
        done.closed = platform::closeFile(fd);
        done.closeErrno = errno;
        return done;
    });
}

bool FolderWriter::failAfterSyncs(const std::string& path, const std::string& reason) {
    // An earlier file whose sync failed is the first failure.
    const int why = errno;
    if (!waitForSyncs()) return false;
    errno = why;
    return fail(path, "cannot write", reason);
}

bool FolderWriter::waitForSyncs() {
    for (Pending& file : pending_) {
        if (!file.synced.valid()) continue;
        const Synced done = file.synced.get();
        if (done.synced && done.closed) continue;
        errno = done.synced ? done.closeErrno : done.syncErrno;
        return fail(file.final, "cannot write");
    }
    return true;
}

bool FolderWriter::removeOnCommit(const std::string& name) {
    if (!error_.empty() || !isFolderFileName(name) || !makeFolder() || !isRegularEntry(pathOf(name))) return false;
    removals_.push_back(name);
    return true;
}

bool FolderWriter::commit() {
    if (!error_.empty() || !makeFolder()) return false;
    const EndingSignalsHeld held;
    // The journal is written and synced while the files' syncs end, and put
    // in place only once they all have: a journal names files whole on the
    // disk. A failure of a file's sync is told before one of the journal.
    const bool journaled = pending_.size() + removals_.size() > 1;
    Pending draft;
    const bool begun = journaled && beginJournal(draft);
    const int journalErrno = errno;
    if (!waitForSyncs()) {
        dropJournal(draft);
        return false;
    }
    std::string journal;
    errno = journalErrno;
    if (journaled && !placeJournal(draft, begun, journal)) return false;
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

bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, const FaultReporter& report,
                    std::string& error) {
    const std::filesystem::path whole(path);
    FolderWriter folder(whole.has_parent_path() ? whole.parent_path().string() : std::string("."), report,
                        FolderWriter::Missing::refuse);
    const bool ok = folder.add(whole.filename().string(), bytes) && folder.commit();
    if (!ok) error = folder.error();
    return ok;
}

bool isSameFile(const std::string& a, const std::string& b) { return platform::sameFile(a.c_str(), b.c_str()); }

const char* const kUnfinishedCommitText =
    "a write of this folder stopped before all its files were in place, so they may be of two writes "
    "(the model of one, a texture of the other); writing the folder again finishes or clears it";

const char* const kFolderJournalName = kJournalName;

std::string unfinishedCommitJournal(const std::string& folder) {
    const std::string journal = platform::joinPath(folder.empty() ? std::string(".") : folder, kJournalName);
    return isPresent(journal) ? journal : std::string();
}
