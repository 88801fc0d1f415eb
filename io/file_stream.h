// Byte streams over C stdio handles. The model reader takes every byte through
// read(); tell() says where it stopped, size() how long the file is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class FileStream {
public:
    // Opens path with the fopen mode; a null or empty path opens nothing.
    FileStream(const char* path, const char* mode);
    virtual ~FileStream();

    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    virtual bool isOpen() const;
    // Closes the handle and forgets it; always 0.
    virtual int close();
    virtual int read(void* buffer, int32_t count);
    virtual int32_t tell();
    // Length of the file from its descriptor; the read position is kept.
    virtual int32_t size();

protected:
    FILE* handle;

private:
    // Storage handed to the C library with setvbuf at open; released after
    // the handle is closed.
    std::unique_ptr<char[]> stdioBuffer;
};

// Read-only stream: opens in "rb".
class InputFileStream : public FileStream {
public:
    explicit InputFileStream(const char* path);
    ~InputFileStream() override = default;
};
