// How deep the node tree may nest: reading and releasing recurse once per
// level, so the reader refuses a tree deeper than kMaxNodeDepth, and the
// stack that the limit costs is measured here.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "model/model.h"
#include "model/read_table.h"
#include "tests/model/counting_allocator.h"
#include "io/memory_stream.h"
#include "tests/support/model_bytes.h"

namespace {

using namespace fixture;

constexpr long kHeaderAndCounts = kHeaderBytes + 2 * kCountBytes;  // header, attribute-set count 0, node count
constexpr long kLevelBytes = kNodeFixedBytes + 2 * kCountBytes;    // a chain node up to and including its child count

// Nodes along the chain below the top-level node `top`, that node included.
int chainDepth(const Model& m, int top = 0) {
    int depth = 0;
    for (const Node* n = m.nodeList.nodes ? &m.nodeList.nodes[top] : nullptr; n;
         n = n->numChildren == 1 ? n->children : nullptr)
        ++depth;
    return depth;
}

const Node* deepest(const Model& m) {
    const Node* n = m.nodeList.nodes;
    while (n && n->children) n = n->children;
    return n;
}

struct DepthCase {
    const char* what;
    int levels;
    int result;
    int nodesInTree;  // along the chain, an unread last node included
};

TEST(NodeDepth, ChainsAtAndPastTheLimit) {
    const DepthCase cases[] = {
        {"100 levels", 100, 0, 100},
        {"exactly the limit", kMaxNodeDepth, 0, kMaxNodeDepth},
        {"one level past the limit", kMaxNodeDepth + 1, 1, kMaxNodeDepth + 1},
        {"300,000 levels", 300000, 1, kMaxNodeDepth + 1},
        {"the limit again, after a refused file", kMaxNodeDepth, 0, kMaxNodeDepth},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = chainFile(c.levels);
        Model* m = new Model;
        MemoryStream in(file.data());
        allocations::start();
        EXPECT_EQ(m->load(in), c.result);
        allocations::stop();
        EXPECT_EQ(chainDepth(*m), c.nodesInTree);
        // One table per node: the top-level table and each child table.
        EXPECT_EQ(allocations::numAllocated, c.nodesInTree);
        if (c.result == 0) {
            EXPECT_EQ(in.tell(), long(file.size()));
        } else {
            // The last node read is the limit's; its one child is allocated,
            // left unread, and nothing after the child count is read.
            EXPECT_EQ(in.tell(), kHeaderAndCounts + kMaxNodeDepth * kLevelBytes);
            const Node* unread = deepest(*m);
            ASSERT_NE(unread, nullptr);
            EXPECT_EQ(unread->name[0], 0);
            EXPECT_EQ(unread->numNamedBlocks, 0);
        }
        allocations::resume();
        delete m;
        allocations::stop();
        EXPECT_EQ(allocations::numReleased, allocations::numAllocated);
    }
}

TEST(NodeDepth, TheLimitCountsLevelsNotNodes) {
    // Two chains side by side, each at the limit, and one node with 3000
    // children: all within the limit.
    Model chains;
    MemoryStream two(chainFile(kMaxNodeDepth, 2).data());
    EXPECT_EQ(chains.load(two), 0);
    EXPECT_EQ(chainDepth(chains, 0), kMaxNodeDepth);
    EXPECT_EQ(chainDepth(chains, 1), kMaxNodeDepth);

    std::vector<Bytes> children(3000, node(2));
    Bytes wide = modelHeader(65538);
    wide.i32(0).i32(1).append(node(1, {}, children)).append(emptyMesh(65538));
    Model m;
    MemoryStream in(wide.data());
    EXPECT_EQ(m.load(in), 0);
    ASSERT_NE(m.nodeList.nodes, nullptr);
    EXPECT_EQ(m.nodeList.nodes[0].numChildren, 3000);
    EXPECT_EQ(in.tell(), long(wide.size()));
}

// ---- Stack use ----

// The stack of the threads below: an eighth of the 8 MiB that the viewer's
// main thread has, so a pass here leaves the main thread a margin of 8.
constexpr size_t kSmallStack = size_t(1) << 20;
constexpr uint8_t kPaint = 0xA5;

struct Job {
    void (*work)(Job&);
    Model* model;
    const std::vector<uint8_t>* file;
    int result;
};

void* runJob(void* job) {
    static_cast<Job*>(job)->work(*static_cast<Job*>(job));
    return nullptr;
}

// Runs the job on a thread whose stack is kSmallStack bytes of painted
// memory above a guard page, so that an overflow faults at once; returns the
// number of bytes of that stack the thread wrote.
size_t stackUsed(Job& job) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    void* region = mmap(nullptr, kSmallStack + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return 0;
    mprotect(region, page, PROT_NONE);
    uint8_t* stack = static_cast<uint8_t*>(region) + page;
    std::memset(stack, kPaint, kSmallStack);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, kSmallStack);
    pthread_t thread;
    size_t used = 0;
    if (pthread_create(&thread, &attr, runJob, &job) == 0) {
        pthread_join(thread, nullptr);
        size_t untouched = 0;
        while (untouched < kSmallStack && stack[untouched] == kPaint) ++untouched;
        used = kSmallStack - untouched;
    }
    pthread_attr_destroy(&attr);
    munmap(region, kSmallStack + page);
    return used;
}

void loadJob(Job& job) {
    MemoryStream in(*job.file);
    job.result = job.model->load(in);
}

void releaseJob(Job& job) { delete job.model; }

struct StackUse {
    size_t read;
    size_t release;
};

StackUse measure(int levels) {
    const std::vector<uint8_t> file = chainFile(levels).data();
    Job load{loadJob, new Model, &file, -1};
    StackUse use{stackUsed(load), 0};
    EXPECT_EQ(load.result, 0) << levels << " levels";
    EXPECT_EQ(chainDepth(*load.model), levels);
    Job release{releaseJob, load.model, nullptr, 0};
    use.release = stackUsed(release);
    return use;
}

TEST(NodeDepth, TheLimitLeavesTheStackAWideMargin) {
    const StackUse one = measure(1);
    const StackUse limit = measure(kMaxNodeDepth);
    ASSERT_GT(one.read, 0u);
    ASSERT_GT(one.release, 0u);
    const double readPerLevel = double(limit.read - one.read) / (kMaxNodeDepth - 1);
    const double releasePerLevel = double(limit.release - one.release) / (kMaxNodeDepth - 1);
    std::printf("stack per level: reading %.0f bytes, releasing %.0f bytes; at %d levels: reading %zu KiB, "
                "releasing %zu KiB of a %zu KiB stack\n",
                readPerLevel, releasePerLevel, kMaxNodeDepth, limit.read >> 10, limit.release >> 10,
                kSmallStack >> 10);
    RecordProperty("read_bytes_per_level", int(readPerLevel));
    RecordProperty("release_bytes_per_level", int(releasePerLevel));
    // The threads above ran on an eighth of the main thread's stack; demand
    // that the limit took at most half of it, a margin of 16 on the main thread.
    EXPECT_LT(limit.read, kSmallStack / 2);
    EXPECT_LT(limit.release, kSmallStack / 2);
}

}  // namespace
