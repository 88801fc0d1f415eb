#include "io/memory_stream.h"

#include <cerrno>
#include <cstring>

// The bytes behind a C stdio stream. fmemopen would do, but it refuses to
// seek past the end, which a file on disk allows; these callbacks answer as
// such a file opened for reading does.
struct MemoryStream::Source {
    std::vector<uint8_t> bytes;
    int64_t position = 0;

    static ssize_t read(void* cookie, char* buffer, size_t count) {
        auto* source = static_cast<Source*>(cookie);
        const int64_t size = int64_t(source->bytes.size());
        if (source->position >= size) return 0;
        const size_t left = size_t(size - source->position);
        const size_t n = count < left ? count : left;
        std::memcpy(buffer, source->bytes.data() + source->position, n);
        source->position += int64_t(n);
        return ssize_t(n);
    }

    static int seek(void* cookie, off64_t* offset, int origin) {
        auto* source = static_cast<Source*>(cookie);
        int64_t base = 0;
        if (origin == SEEK_CUR) {
            base = source->position;
        } else if (origin == SEEK_END) {
            base = int64_t(source->bytes.size());
        } else if (origin != SEEK_SET) {
            errno = EINVAL;
            return -1;
        }
        const int64_t target = base + *offset;
        if (target < 0) {
            errno = EINVAL;
            return -1;
        }
        source->position = target;
        *offset = target;
        return 0;
    }
};

MemoryStream::MemoryStream(const uint8_t* data, size_t size) : InputFileStream(nullptr), source(new Source) {
    if (size) source->bytes.assign(data, data + size);
    // No write callback: writing fails, as on a file opened for reading.
    handle = fopencookie(source.get(), "rb", cookie_io_functions_t{Source::read, nullptr, Source::seek, nullptr});
}

MemoryStream::MemoryStream(const std::vector<uint8_t>& bytes) : MemoryStream(bytes.data(), bytes.size()) {}

// The handle reads from `source`: close it while that still exists.
MemoryStream::~MemoryStream() { close(); }

int32_t MemoryStream::size() { return isOpen() ? int32_t(source->bytes.size()) : -1; }
