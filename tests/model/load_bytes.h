// Loads a model the way the viewer does, through a real file and
// InputFileStream, and reports where the reader left the stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/file_stream.h"
#include "model/model.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

struct Loaded {
    int result = -1;      // -1: the file did not open
    long position = -1;   // where the reader left the stream
    uint32_t next = 0;    // the 4 bytes the stream delivers next (0 at the end)
};

inline Loaded loadFile(Model& model, const std::string& path) {
    InputFileStream in(path.c_str());
    Loaded out;
    if (!in.isOpen()) return out;
    out.result = model.load(in);
    out.position = in.tell();
    in.read(&out.next, 4);
    return out;
}

// Writes the bytes to a file of their own first.
inline Loaded loadBytes(Model& model, const std::vector<uint8_t>& bytes) {
    TempDir dir;
    return loadFile(model, dir.write("head7.arg", bytes));
}

inline Loaded loadBytes(Model& model, const Bytes& bytes) { return loadBytes(model, bytes.data()); }
