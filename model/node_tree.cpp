#include "model/node_tree.h"

#include "model/model.h"
#include "model/read_table.h"

namespace {

// Levels of the tree that the node being read sits below; the reader runs on
// one thread only.
int nodeDepth = 0;

struct DepthGuard {
    DepthGuard() { ++nodeDepth; }
    ~DepthGuard() { --nodeDepth; }
};

}  // namespace

Node::~Node() {
    releaseTable(children);
    releaseTable(keySets);
    releaseTable(namedBlocks);
}

int Node::readFrom(FileStream& in, uint32_t version) {
    // Reading and releasing recurse once per level: refuse a tree deeper than
    // the stack can safely take rather than overflow it.
    if (nodeDepth >= kMaxNodeDepth) return 1;
    DepthGuard level;
    readField(in, name);
    readField(in, byteValue);
    readField(in, block);
    readField(in, word);
    readField(in, blockA);
    readField(in, blockB);
    readField(in, blockC);
    if (int result = readTable(in, version, numNamedBlocks, namedBlocks)) return result;
    if (int result = readTable(in, version, numChildren, children)) return result;
    return readTable(in, version, numKeySets, keySets);
}

int NamedBlock::readFrom(FileStream& in, uint32_t) {
    readField(in, name);
    readField(in, block);
    return 0;
}

KeySet::~KeySet() {
    releaseTable(keysA);
    releaseTable(keysB);
    releaseTable(keysC);
}

int KeySet::readFrom(FileStream& in, uint32_t version) {
    readField(in, word);
    if (int result = readTable(in, version, numKeysA, keysA)) return result;
    if (int result = readTable(in, version, numKeysB, keysB)) return result;
    return readTable(in, version, numKeysC, keysC);
}

namespace {

template <class Key>
int readKey(Key& key, FileStream& in) {
    readField(in, key.key);
    readField(in, key.block);
    return 0;
}

}  // namespace

int KeyA::readFrom(FileStream& in, uint32_t) { return readKey(*this, in); }
int KeyB::readFrom(FileStream& in, uint32_t) { return readKey(*this, in); }
int KeyC::readFrom(FileStream& in, uint32_t) { return readKey(*this, in); }
