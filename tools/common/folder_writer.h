// Writing the files of a folder whole or not at all. Each file goes first to
// a temporary name beside its own and is written to the end; it is synced
// on a thread of its own while the next is written, and the commit waits
// for every sync before any rename. Only when every file is complete and on
// the disk are they renamed into place, so a full disk or a failed write
// leaves the files that were there before untouched.
//
//   FolderWriter folder(outdir);
//   if (!folder.add("3ds_tez1.tga", tga) || !folder.add("head7.arg", model) || !folder.commit())
//       fail(folder.error());   // "outdir/3ds_tez1.tga: cannot write: No space left on device"
//
// One writer at a time: the folder is locked (platform::tryLockFolder)
// from the first temporary file to the end of the commit, and a second
// writer waits for it, up to kFolderLockWaitSeconds. The commit first writes
// a journal of its renames and removals, so that a writer killed at any
// moment leaves the old files or the new ones: the next writer of the folder
// finishes the journal's work, or removes the temporaries of a writer that
// never reached it. SIGINT, SIGTERM and SIGHUP remove the temporaries on
// the way out (signal_cleanup.h).
//
// A folder may come from anyone, journal and all, so the next writer does a
// journal's work only when it is this writer's own in full, and touches only
// plain names of the folder, never through a link; what it leaves undone it
// says in a warning ("PROGRAM: FOLDER/.folder-writer.journal: warning: ...").
// Temporary names are short, ".folder-writer.PID-N.part", whatever the
// name they stand for, so any name the system takes can be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/platform.h"
#include "tools/common/background.h"
#include "tools/common/fault.h"

// How long a writer waits for another to finish with the folder.
constexpr int kFolderLockWaitSeconds = 30;

// "PATH: cannot write: REASON" when the system would not make a file or
// folder of one of the path's names as written (a device's name, on
// Windows), as the writer refuses its folder and its files; empty when it
// would. For a tool to refuse its output before any work.
std::string unwritableName(const std::string& path);

class FolderWriter {
public:
    enum class Missing { make, refuse };
    // With Missing::make the folder is made, with its parents, by the first
    // add(); with Missing::refuse it must be there. `report` tells what a
    // journal found in the folder is not done for.
    FolderWriter(std::string folder, FaultReporter report, Missing missing = Missing::make);
    // Removes the temporary files of a writer that was not committed, and
    // the folder too when it made it.
    ~FolderWriter();
    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;

    // Writes `name` in the folder under a temporary name, and starts its
    // sync. False, with the system's reason in error(), when any part of it
    // cannot be written, or when `name` is there as anything but a file (a
    // folder, a device); after a failure every later call fails too. A sync
    // that fails is told by the next call that waits for the syncs: an add
    // whose own write fails, or the commit.
    bool add(const std::string& name, const void* data, size_t size);
    bool add(const std::string& name, const std::vector<uint8_t>& bytes) {
        return add(name, bytes.data(), bytes.size());
    }
    // The file `name` of the folder is removed by the commit, with the
    // renames: one of a model folder's own files (head_folder.h), as only
    // those are ever removed. True when there is such a file (a link or
    // anything else is left alone); false too after a failure.
    bool removeOnCommit(const std::string& name);
    // Waits for the files' syncs, then renames the files into place, in the
    // order they were added, removes those to be removed, and syncs the
    // folder. False, with error() set, when a sync (the first added of those
    // that failed), a rename or a removal fails.
    bool commit();

    // "path: cannot write: reason" (the system's) of the first failure;
    // empty while there is none.
    const std::string& error() const { return error_; }
    // The path a name of the folder has.
    std::string pathOf(const std::string& name) const;

private:
    // How a file's sync and close went, each with the system's reason.
    struct Synced {
        bool synced = true;
        int syncErrno = 0;
        bool closed = true;
        int closeErrno = 0;
    };
    struct Pending {
        std::string temporary;
        std::string final;
        // The file's sync and close, under way; not valid when its write failed.
        Background<Synced> synced;
    };

    // Records the first failure, with the system's reason (errno) unless
    // `reason` says otherwise, and removes the temporaries.
    bool fail(const std::string& path, const char* what, const std::string& reason = "");
    bool makeFolder();
    // Takes the folder's lock, then finishes or clears what a killed writer left.
    bool lockFolder();
    void recover();
    // A name of the writer's own for a new file, with the file made
    // (O_EXCL); -1 when none can be made.
    int createTemporary(std::string& temporary);
    // The journal of the commit's renames and removals: its text written to
    // a temporary file of its own (`draft`), its sync started; false, with
    // errno, when it cannot be written.
    bool beginJournal(Pending& draft);
    // Waits for the draft's sync and puts it in place as the journal, then
    // syncs the folder; false, recording the failure, when any of it fails
    // or the draft was never `begun`.
    bool placeJournal(Pending& draft, bool begun, std::string& journal);
    // Waits for the draft's sync and removes it.
    void dropJournal(Pending& draft);
    // Syncs and closes the file on a thread of its own.
    static Background<Synced> syncAndClose(int fd);
    // Waits for every file's sync; false, recording the failure, when one failed.
    bool waitForSyncs();
    // Records "path: cannot write: reason" (errno's when `reason` is empty)
    // unless an earlier file's sync failed: that is the first failure.
    bool failAfterSyncs(const std::string& path, const std::string& reason = "");
    // Waits for the syncs (a file's own close comes with it), then removes the files.
    void removeTemporaries();
    void unlock();

    std::string folder_;
    Missing missing_;
    bool folderMade_ = false;
    bool madeHere_ = false;  // the folder did not exist before
    bool committed_ = false;
    FaultReporter report_;
    platform::FolderLock lock_;
    int nextTemporary_ = 0;
    std::vector<Pending> pending_;
    std::vector<std::string> removals_;
    std::string error_;
};

// One file written as a folder of one, in a folder that must be there:
// beside the old one, renamed into place when complete. False with the reason in `error`, as FolderWriter::error().
bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, const FaultReporter& report,
                    std::string& error);

// For the tools that read a folder: the path of the journal a writer left
// in it, stopped between its renames (killed, or still at work), or empty
// when there is none. The folder's files may then be of two writes, the
// model of one and a texture of the other, until a writer of the folder
// finishes the journal or clears it.
std::string unfinishedCommitJournal(const std::string& folder);
// What the readers say of that journal, after its path.
extern const char* const kUnfinishedCommitText;
// The journal's name within the folder.
extern const char* const kFolderJournalName;

// Whether two paths name one existing file (links followed), so that a tool
// can refuse to write over one of its own inputs.
bool isSameFile(const std::string& a, const std::string& b);
