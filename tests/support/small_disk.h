// A file system of a given size, mounted by the test itself (a tmpfs), so
// that a write can really run out of space. Mounting needs root; where it is
// refused, ok() is false and problem() says why, for a test to skip with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

class SmallDisk {
public:
    explicit SmallDisk(size_t bytes);
    // Unmounts it, with whatever is on it.
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted_; }
    const std::string& problem() const { return problem_; }
    const std::string& path() const { return mountPoint_.path(); }
    std::string file(const std::string& name) const { return mountPoint_.file(name); }
    // As TempDir::write: the bytes into a file on it (name may hold a folder made before).
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return mountPoint_.write(name, bytes);
    }
    // Fills what is left of it with one file, so that the next byte written
    // anywhere on it fails; false when it could not.
    bool fill() const;

private:
    TempDir mountPoint_;
    bool mounted_ = false;
    std::string problem_;
};
