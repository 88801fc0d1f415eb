/*
 * Reads the records of the node tree and releases them. Node::readFrom takes a node's fixed fields
 * and then its three tables through readTable, which calls readFrom on each new record, so
 * children lead back into Node::readFrom. The whole recursion shares load.nodeDepth, and the first
 * non-zero result passes straight up through it.
 */
#include "model/file_layout.h"
#include "model/model.h"
#include "model/read_table.h"

// The sum is 64 + 1 + 64 + 2 + 3 * 8 = 155 bytes; a widened member stops the build here instead of
// shifting every later read.
static_assert(kNodeFixedBytes == sizeof(Node::name) + sizeof(Node::byteValue) + sizeof(Node::block) +
                                     sizeof(Node::word) + sizeof(Node::blockA) + sizeof(Node::blockB) +
                                     sizeof(Node::blockC));
static_assert(kNamedBlockBytes == sizeof(NamedBlock::name) + sizeof(NamedBlock::block));
static_assert(kKeySetFixedBytes == sizeof(KeySet::word));
static_assert(kKeyBytes == sizeof(KeyA::key) + sizeof(KeyA::block));

namespace {

// Counts the node being read as one level of the load, for as long as it is read.
struct DepthGuard {
    // Holds a reference to the load's counter, so every return path lowers it again and siblings
    // start at the same depth.
    explicit DepthGuard(LoadContext& load) : depth(load.nodeDepth) { ++depth; }
    ~DepthGuard() { --depth; }
    int& depth;
};

}  // namespace

// Also runs for a node whose reading failed halfway: tables not reached are still null.
Node::~Node() {
    releaseTable(children);
    releaseTable(keySets);
    releaseTable(namedBlocks);
}

int Node::readFrom(FileStream& in, uint32_t version, LoadContext& load) {
    // Reading and releasing recurse once per level: refuse a tree deeper than
    // the stack can safely take rather than overflow it.
    if (load.nodeDepth >= kMaxNodeDepth) return refuseLoad(load, LoadRefusal::nodeTooDeep, in.tell());
    // Follows the test, so a node entered at depth 1023 is read and one at 1024 is refused.
    DepthGuard level(load);
    readField(in, name);
    readField(in, byteValue);
    readField(in, block);
    readField(in, word);
    readField(in, blockA);
    readField(in, blockB);
    readField(in, blockC);
    if (int result = readTable(in, version, load, numNamedBlocks, namedBlocks)) return result;
    if (int result = readTable(in, version, load, numChildren, children)) return result;
    return readTable(in, version, load, numKeySets, keySets);
}

int NamedBlock::readFrom(FileStream& in, uint32_t, LoadContext&) {
    readField(in, name);
    readField(in, block);
    return 0;
}

KeySet::~KeySet() {
    releaseTable(keysA);
    releaseTable(keysB);
    releaseTable(keysC);
}

int KeySet::readFrom(FileStream& in, uint32_t version, LoadContext& load) {
    readField(in, word);
    if (int result = readTable(in, version, load, numKeysA, keysA)) return result;
    if (int result = readTable(in, version, load, numKeysB, keysB)) return result;
    return readTable(in, version, load, numKeysC, keysC);
}

namespace {

template <class Key>
int readKey(Key& key, FileStream& in) {
    readField(in, key.key);
    readField(in, key.block);
    return 0;
}

}  // namespace

int KeyA::readFrom(FileStream& in, uint32_t, LoadContext&) { return readKey(*this, in); }
int KeyB::readFrom(FileStream& in, uint32_t, LoadContext&) { return readKey(*this, in); }
int KeyC::readFrom(FileStream& in, uint32_t, LoadContext&) { return readKey(*this, in); }
