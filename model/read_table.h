// The two primitives every model reader is built from: one field read with
// its own width, and one counted table read with its size checked first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "io/file_stream.h"

// No single table may take more than this. It keeps a tiny file with a huge
// count from making the viewer reserve gigabytes; real heads are far below it.
constexpr size_t kMaxTableBytes = size_t(256) << 20;
// Nor may all tables of one load together, or a tiny file of nested tables
// (a node's children, their children, ...) would reserve one ceiling a level.
constexpr size_t kMaxModelBytes = 2 * kMaxTableBytes;

// The state of one load, made by Model::load and handed down to every
// reader: what its tables may still take, and how deep in the node tree the
// record being read sits.
struct LoadContext {
    size_t tableBytesLeft = kMaxModelBytes;
    int nodeDepth = 0;
};

// The file is little-endian, like every host we build for; this is the one
// place to swap bytes should a big-endian host ever matter.
template <class T>
void readField(FileStream& in, T& field) {
    in.read(&field, int32_t(sizeof field));
}

// Reads a count into `count` and that many records into a new `table`.
// The table is attached before its records are read, so a failure inside it
// leaves it owned by the caller and released with it.
template <class Record>
int readTable(FileStream& in, uint32_t version, LoadContext& load, int32_t& count, Record*& table) {
    readField(in, count);
    table = nullptr;
    if (count == 0) return 0;
    if (count < 0 || size_t(count) > kMaxTableBytes / sizeof(Record)) return 1;
    const size_t bytes = size_t(count) * sizeof(Record);
    if (bytes > load.tableBytesLeft) return 1;
    table = new (std::nothrow) Record[size_t(count)];
    if (!table) return 1;
    load.tableBytesLeft -= bytes;
    for (int32_t i = 0; i < count; ++i)
        if (int result = table[i].readFrom(in, version, load)) return result;
    return 0;
}

// Array release of a table that may be null.
template <class Record>
void releaseTable(Record*& table) {
    delete[] table;
    table = nullptr;
}
