// Writes a model tree back to the model file format, field by field in file
// order. The version written is the model's own (65537 or 65538 layouts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

class FileStream;

// The file image of the model: header, attribute sets, node tree, mesh.
// A table is written with as many records as it holds: a null table as an
// empty one, whatever its count field says, and a negative count as 0.
std::vector<uint8_t> serializeModel(const Model& model);
// Writes the image to a new file; false when it cannot be written.
bool writeModelFile(const Model& model, const std::string& path);

// Replaces an owner's table with `count` default records; for building trees.
template <class Record>
Record* allocateTable(int32_t& count, Record*& table, int32_t newCount) {
    delete[] table;
    count = newCount;
    table = newCount > 0 ? new Record[size_t(newCount)] : nullptr;
    return table;
}

// Fills a 64-byte name with the text, zero-padded; longer text is cut.
void setName(Name& name, const std::string& text);
