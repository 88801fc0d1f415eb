/*
 * Reads a model in file order: header, attribute sets, nodes, then mesh. Version and magic are
 * checked before the first table is read. One LoadContext passes through every step, carrying the
 * table budget and the details of a refusal; the first nonzero result ends the load.
 */
#include "model/model.h"

#include "model/file_layout.h"
#include "model/read_table.h"

namespace {

static_assert(kHeaderBytes == sizeof(Model::version) + kMagicSize + sizeof(Model::name));

// ASCII letters match either case; every other byte, zero included, must be equal.
bool magicMatches(const uint8_t (&magic)[kMagicSize]) {
    for (int i = 0; i < kMagicSize; ++i) {
        uint8_t byte = magic[i];
        if (byte >= 'A' && byte <= 'Z') byte = uint8_t(byte - 'A' + 'a');
        // kMagic is lower case, so folding only the file's byte is enough.
        if (byte != uint8_t(kMagic[i])) return false;
    }
    return true;
}

}  // namespace

int refuseLoad(LoadContext& load, LoadRefusal reason, int64_t offset) {
    load.stop.reason = reason;
    load.stop.offset = offset;
    load.stop.count = 0;
    load.stop.recordBytes = 0;
    load.stop.bytesLeft = load.tableBytesLeft;
    return 1;
}

int refuseTable(FileStream& in, LoadContext& load, LoadRefusal reason, int32_t count, size_t recordBytes) {
    const int64_t after = in.tell();
    // The stream must stand just past the count: at 104, the offset becomes 100. A failed tell
    // gives -1.
    refuseLoad(load, reason, after < 0 ? -1 : after - int64_t(sizeof count));
    // Set after refuseLoad, which zeroes both fields.
    load.stop.count = count;
    load.stop.recordBytes = recordBytes;
    return 1;
}

Model::~Model() { releaseTable(attributeSets); }

int Model::load(FileStream& in) {
    // Every table of this load draws on one budget of kMaxModelBytes.
    LoadContext context;
    return load(in, context);
}

int Model::load(FileStream& in, LoadContext& load) {
    uint8_t magic[kMagicSize] = {};
    readField(in, version);
    readField(in, magic);
    readField(in, name);
    // Tested first, so a file failing both checks is refused for its version.
    if (version > kNewestVersion) return refuseLoad(load, LoadRefusal::versionTooNew, kVersionOffset);
    if (!magicMatches(magic)) return refuseLoad(load, LoadRefusal::magicWrong, kMagicOffset);
    if (int result = readTable(in, version, load, numAttributeSets, attributeSets)) return result;
    if (int result = nodeList.readFrom(in, version, load)) return result;
    return mesh.readFrom(in, version, load);
}

NodeList::~NodeList() { releaseTable(nodes); }

int NodeList::readFrom(FileStream& in, uint32_t version, LoadContext& load) {
    return readTable(in, version, load, numNodes, nodes);
}
