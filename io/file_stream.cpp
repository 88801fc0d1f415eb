#include "io/file_stream.h"

#include <new>

#include "io/platform.h"
#include "io/regular_file.h"

namespace {

// Larger than the default of one disk block, so reading a model file field by
// field costs few system calls; more brings no measurable gain.
constexpr size_t kStdioBufferSize = size_t(64) << 10;

}  // namespace

FileStream::FileStream(const char* path, const char* mode) : handle(nullptr) {
    // Only regular files: a FIFO in place of a model must not hang its reader.
    if (path && path[0] != '\0') handle = openRegularFile(path, mode);
    if (!handle) return;
    // The C library's own buffer, only larger: it must outlive the handle.
    stdioBuffer.reset(new (std::nothrow) char[kStdioBufferSize]);
    if (stdioBuffer && std::setvbuf(handle, stdioBuffer.get(), _IOFBF, kStdioBufferSize) != 0)
        stdioBuffer.reset();
}

FileStream::~FileStream() {
    if (isOpen()) std::fclose(handle);
}

bool FileStream::isOpen() const { return handle != nullptr; }

int FileStream::close() {
    if (isOpen()) std::fclose(handle);
    handle = nullptr;
    stdioBuffer.reset();
    return 0;
}

int FileStream::read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
#ifdef __GLIBC__
    // One thread reads a stream, so the C library's lock buys nothing here.
    return int(fread_unlocked(buffer, 1, size_t(count), handle));
#else
    return int(std::fread(buffer, 1, size_t(count), handle));
#endif
}

int32_t FileStream::tell() { return int32_t(std::ftell(handle)); }

int32_t FileStream::size() { return int32_t(platform::fileLength(handle)); }

InputFileStream::InputFileStream(const char* path) : FileStream(path, "rb") {}
