/*
 * Opens a C stream over an owned copy of the bytes, so the inherited stdio reads and seeks work
 * unchanged.
 */
#include "io/memory_stream.h"

#include "io/platform.h"

struct MemoryStream::Source : platform::ByteSource {};

// The null path makes the base open nothing, leaving handle null until the body sets it.
MemoryStream::MemoryStream(const uint8_t* data, size_t size) : InputFileStream(nullptr), source(new Source) {
    if (size) source->bytes.assign(data, data + size);
    handle = platform::openByteSource(*source);
}

MemoryStream::MemoryStream(const std::vector<uint8_t>& bytes) : MemoryStream(bytes.data(), bytes.size()) {}

// The handle reads from `source`: close it while that still exists.
MemoryStream::~MemoryStream() { close(); }

int32_t MemoryStream::size() { return isOpen() ? int32_t(source->bytes.size()) : -1; }
