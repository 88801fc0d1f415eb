#include "io/file_stream.h"

#include <sys/types.h>
#include <unistd.h>

FileStream::FileStream(const char* path, const char* mode) : ownsHandle(true), handle(nullptr) {
    if (path && path[0] != '\0') handle = std::fopen(path, mode);
}

FileStream::~FileStream() {
    if (ownsHandle && isOpen()) std::fclose(handle);
}

bool FileStream::isOpen() const { return handle != nullptr; }

int FileStream::close() {
    if (ownsHandle && isOpen()) std::fclose(handle);
    handle = nullptr;
    return 0;
}

int FileStream::read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    return int(std::fread(buffer, 1, size_t(count), handle));
}

int FileStream::write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    return int(std::fwrite(buffer, 1, size_t(count), handle));
}

int FileStream::seek(int32_t offset, int32_t origin) { return std::fseek(handle, offset, origin); }

int32_t FileStream::tell() { return int32_t(std::ftell(handle)); }

int32_t FileStream::size() {
    int fd = fileno(handle);
    if (fd < 0) return -1;
    off_t saved = lseek(fd, 0, SEEK_CUR);
    if (saved < 0) return -1;
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) return -1;
    if (end != saved) lseek(fd, saved, SEEK_SET);
    return int32_t(end);
}

InputFileStream::InputFileStream(const char* path) : FileStream(path, "rb") {}

int InputFileStream::write(const void*, int32_t) { return 0; }
