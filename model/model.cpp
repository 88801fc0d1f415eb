#include "model/model.h"

#include "model/read_table.h"

namespace {

constexpr char kMagic[] = "arg00";
constexpr int kMagicSize = 5;

// ASCII letters match either case; every other byte, zero included, must be equal.
bool magicMatches(const uint8_t (&magic)[kMagicSize]) {
    for (int i = 0; i < kMagicSize; ++i) {
        uint8_t byte = magic[i];
        if (byte >= 'A' && byte <= 'Z') byte = uint8_t(byte - 'A' + 'a');
        if (byte != uint8_t(kMagic[i])) return false;
    }
    return true;
}

}  // namespace

Model::~Model() { releaseTable(attributeSets); }

int Model::load(FileStream& in) {
    // Every table of this load draws on one budget of kMaxModelBytes.
    struct LoadBudget {
        LoadBudget() { tableBytesLeft = kMaxModelBytes; }
        ~LoadBudget() { tableBytesLeft = SIZE_MAX; }
    } budget;
    uint8_t magic[kMagicSize] = {};
    readField(in, version);
    readField(in, magic);
    readField(in, name);
    if (version > kNewestVersion) return 1;
    if (!magicMatches(magic)) return 1;
    if (int result = readTable(in, version, numAttributeSets, attributeSets)) return result;
    if (int result = nodeList.readFrom(in, version)) return result;
    return mesh.readFrom(in, version);
}

NodeList::~NodeList() { releaseTable(nodes); }

int NodeList::readFrom(FileStream& in, uint32_t version) {
    return readTable(in, version, numNodes, nodes);
}
