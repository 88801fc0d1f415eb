// Writing the files of a folder whole or not at all. Each file goes first to
// a temporary name beside its own, is written to the end, flushed and synced;
// only when every one is complete are they renamed into place, so a full
// disk or a failed write leaves the files that were there before untouched.
//
//   FolderWriter folder(outdir);
//   if (!folder.add("3ds_tez1.tga", tga) || !folder.add("head7.arg", model) || !folder.commit())
//       fail(folder.error());   // "outdir/3ds_tez1.tga: cannot write: No space left on device"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FolderWriter {
public:
    enum class Missing { make, refuse };
    // With Missing::make the folder is made, with its parents, by the first
    // add(); with Missing::refuse it must be there.
    explicit FolderWriter(std::string folder, Missing missing = Missing::make);
    // Removes the temporary files of a writer that was not committed, and
    // the folder too when it made it.
    ~FolderWriter();
    FolderWriter(const FolderWriter&) = delete;
    FolderWriter& operator=(const FolderWriter&) = delete;

    // Writes `name` in the folder under a temporary name. False, with the
    // system's reason in error(), when any part of it cannot be written, or
    // when `name` is there as anything but a file (a folder, a device);
    // after a failure every later call fails too.
    bool add(const std::string& name, const void* data, size_t size);
    bool add(const std::string& name, const std::vector<uint8_t>& bytes) {
        return add(name, bytes.data(), bytes.size());
    }
    // Renames the files into place, in the order they were added, and syncs
    // the folder. False, with error() set, when a rename fails.
    bool commit();

    // "path: cannot write: reason" (the system's) of the first failure;
    // empty while there is none.
    const std::string& error() const { return error_; }
    // The path a name of the folder has.
    std::string pathOf(const std::string& name) const;

private:
    struct Pending {
        std::string temporary;
        std::string final;
    };

    // Records the first failure, with the system's reason (errno) unless
    // `reason` says otherwise, and removes the temporaries.
    bool fail(const std::string& path, const char* what, const std::string& reason = "");
    bool makeFolder();
    void removeTemporaries();

    std::string folder_;
    Missing missing_;
    bool folderMade_ = false;
    bool madeHere_ = false;  // the folder did not exist before
    bool committed_ = false;
    std::vector<Pending> pending_;
    std::string error_;
};

// One file written as a folder of one, in a folder that must be there:
// beside the old one, renamed into place when complete. False with the reason in `error`, as FolderWriter::error().
bool writeFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
