/*
 * Reads attribute sets: each set takes its fixed fields in file order, then hands its attribute
 * table to readTable.
 */
#include "model/file_layout.h"
#include "model/model.h"
#include "model/read_table.h"

// Adds up members because sizeof the class would also count padding, the table fields and the
// virtual table pointer: 64 + 2 + 4 + 1 + 12 = 83.
static_assert(kAttributeSetFixedBytes == sizeof(AttributeSet::name) + sizeof(AttributeSet::word) +
                                             sizeof(AttributeSet::value) + sizeof(AttributeSet::byteValue) +
                                             sizeof(AttributeSet::values));
static_assert(kAttributeBytes == sizeof(Attribute::name) + sizeof(Attribute::value) + sizeof(Attribute::block));

AttributeSet::~AttributeSet() { releaseTable(attributes); }

int AttributeSet::readFrom(FileStream& in, uint32_t version, LoadContext& load) {
    readField(in, name);
    readField(in, word);
    readField(in, value);
    readField(in, byteValue);
    for (uint32_t& each : values) readField(in, each);
    return readTable(in, version, load, numAttributes, attributes);
}

int Attribute::readFrom(FileStream& in, uint32_t, LoadContext&) {
    readField(in, name);
    readField(in, value);
    readField(in, block);
    return 0;
}
