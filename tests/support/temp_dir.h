// A scratch folder removed with its contents at scope exit, and a scoped
// change of the working directory into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes the bytes to a file in the folder and returns its path.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string path_;
};

class ScopedChdir {
public:
    explicit ScopedChdir(const std::string& path);
    ~ScopedChdir();

private:
    std::string previous_;
};

std::vector<uint8_t> readWholeFile(const std::string& path);
