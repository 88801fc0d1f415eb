// A read-only stream over bytes in memory: the model reader sees it exactly
// as an InputFileStream on a file holding those bytes, for callers that read
// thousands of inputs (sweeps over cut files, the fuzzer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "io/file_stream.h"

class MemoryStream : public InputFileStream {
public:
    // Keeps a copy of the bytes; no bytes at all read as an empty file.
    MemoryStream(const uint8_t* data, size_t size);
    explicit MemoryStream(const std::vector<uint8_t>& bytes);
    ~MemoryStream() override;

    // The number of bytes; there is no descriptor to ask.
    int32_t size() override;

private:
    struct Source;
    std::unique_ptr<Source> source;
};
