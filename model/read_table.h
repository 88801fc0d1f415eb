// The two primitives every model reader is built from: one field read with
// its own width, and one counted table read with its size checked first;
// the reader's limits; and the state of one load, with why it gave up.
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

// Deepest nesting of the node tree that the reader accepts; a file nested
// deeper loads with result 1. Reading and releasing recurse once per level.
// Measured on painted thread stacks (tests/model/node_depth_test.cpp), bytes
// of stack per level, reading / releasing: 157 / 48 optimised, 303 / 95 under
// AddressSanitizer, 287 / 80 unoptimised under AddressSanitizer. At this depth
// that is under 320 KiB, less than a twenty-fifth of the main thread's 8 MiB,
// while real heads nest a few dozen levels.
constexpr int kMaxNodeDepth = 1024;

// Why a load gave result 1. The result stays the integer the viewer tests;
// this is kept beside it so that a tool can say why without guessing.
enum class LoadRefusal {
    none,              // the load has not given up
    versionTooNew,     // the header's version is above kNewestVersion
    magicWrong,        // the magic is not kMagic in any letter case
    negativeCount,     // a table's count is below 0
    overTableCeiling,  // the table would take more than kMaxTableBytes
    overLoadBudget,    // it would take more than the load has left of kMaxModelBytes
    allocationFailed,  // the system did not give the memory for it
    nodeTooDeep,       // a node would nest deeper than kMaxNodeDepth
};

// Where and on what the load gave up.
struct LoadStop {
    LoadRefusal reason = LoadRefusal::none;
    // In the stream: the refused field (a header field, a table's count) or
    // the node too deep to read; -1 when the stream cannot tell.
    int64_t offset = -1;
    int32_t count = 0;       // the refused table's count
    size_t recordBytes = 0;  // one of its records in memory
    size_t bytesLeft = 0;    // of the load's budget when it was refused
};

// The state of one load, made by Model::load and handed down to every
// reader: what its tables may still take, how deep in the node tree the
// record being read sits, and, once it gives up, why.
struct LoadContext {
    size_t tableBytesLeft = kMaxModelBytes;
    int nodeDepth = 0;
    LoadStop stop;
};

// The file is little-endian, like every host we build for; this is the one
// place to swap bytes should a big-endian host ever matter.
template <class T>
void readField(FileStream& in, T& field) {
    in.read(&field, int32_t(sizeof field));
}

// Records why the load gives up at `offset` and returns its result, 1.
// Both are out of line (model.cpp) so that the reader's recursion through
// the node tree keeps its frames small.
int refuseLoad(LoadContext& load, LoadRefusal reason, int64_t offset);
// The same for the table whose count was just read.
int refuseTable(FileStream& in, LoadContext& load, LoadRefusal reason, int32_t count, size_t recordBytes);

// Reads a count into `count` and that many records into a new `table`.
// The table is attached before its records are read, so a failure inside it
// leaves it owned by the caller and released with it.
template <class Record>
int readTable(FileStream& in, uint32_t version, LoadContext& load, int32_t& count, Record*& table) {
    readField(in, count);
    table = nullptr;
    if (count == 0) return 0;
    if (count < 0) return refuseTable(in, load, LoadRefusal::negativeCount, count, sizeof(Record));
    if (size_t(count) > kMaxTableBytes / sizeof(Record))
        return refuseTable(in, load, LoadRefusal::overTableCeiling, count, sizeof(Record));
    const size_t bytes = size_t(count) * sizeof(Record);
    if (bytes > load.tableBytesLeft) return refuseTable(in, load, LoadRefusal::overLoadBudget, count, sizeof(Record));
    table = new (std::nothrow) Record[size_t(count)];
    if (!table) return refuseTable(in, load, LoadRefusal::allocationFailed, count, sizeof(Record));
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
