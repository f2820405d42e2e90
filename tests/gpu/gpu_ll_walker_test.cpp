// Edge cases of the GPU linked-list walker that the DMA's own tests leave open: a node whose
// words are refused, empty nodes in the rank, and a cancel in the middle of a node.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "machine/dma/dma_gpu_walker.h"

namespace {

// The host side of one walk: the memory read, the words passed on, the answer given when a node is
// offered (send) and the number of completions.
struct Walk {
    std::map<uint32_t, uint32_t> mem;
    std::vector<uint32_t> emitted;
    int send = 1;
    int completions = 0;
};
// The callbacks ignore their void* argument and find the walk here. It is set only while a test
// runs.
Walk* g_walk = nullptr;

// Entries are positional, and the two null ones are callbacks the walker has to manage without.
// Reading an address that was never set yields 0.
const GpuLlOps kOps = {
    nullptr,
    [](void*, uint32_t a) { return g_walk->mem[a]; },
    nullptr,
    [](void*, uint32_t, uint32_t) { return g_walk->send; },
    [](void*, uint32_t, uint32_t w) { g_walk->emitted.push_back(w); },
    [](void*, int) { ++g_walk->completions; },
};

class GpuLlWalker : public ::testing::Test {
  protected:
    Walk walk;
    DmaGpuLlWalker w{};
    void SetUp() override { g_walk = &walk; }
    void TearDown() override { g_walk = nullptr; }
};

// Header 0x03FFFFFF means three words and end of list. The walk takes 1 + 2 + 1 = 4 cycles, though
// no word is emitted.
TEST_F(GpuLlWalker, RefusedNodeStillTakesItsCycles) {
    walk.mem[0x100] = 0x03FFFFFFu;
    walk.mem[0x104] = 1;
    walk.mem[0x108] = 2;
    walk.mem[0x10C] = 3;
    walk.send = 0;
    dma_gpu_ll_start(&w, 0x100, 0);
    dma_gpu_ll_advance(&w, 1, &kOps, nullptr); // header and begin
    EXPECT_EQ(w.active, 1);
    dma_gpu_ll_advance(&w, 2, &kOps, nullptr);
    EXPECT_EQ(w.index, 2u);
    EXPECT_EQ(w.active, 1);
    dma_gpu_ll_advance(&w, 1, &kOps, nullptr);
    EXPECT_TRUE(walk.emitted.empty());
    EXPECT_EQ(w.active, 0);
    EXPECT_EQ(walk.completions, 1);
}

// The empty node at 0x100 raises the rank from -1 to 0, the one-word node at 0x200 leaves it, and
// the empty one at 0x300 makes it 1.
TEST_F(GpuLlWalker, EmptyNodesCountFromMinusOne) {
    walk.mem[0x100] = 0x00000200u;
    walk.mem[0x200] = 0x01000300u;
    walk.mem[0x204] = 0xE1000000u;
    walk.mem[0x300] = 0x00FFFFFFu;
    dma_gpu_ll_start(&w, 0x100, 0);
    EXPECT_EQ(w.rank, -1);
    while (w.active) dma_gpu_ll_advance(&w, 1, &kOps, nullptr);
    EXPECT_EQ(w.rank, 1); // two empty nodes
    EXPECT_EQ(walk.emitted, std::vector<uint32_t>{0xE1000000u});
}

TEST_F(GpuLlWalker, CancelMidNodeCallsNothing) {
    walk.mem[0x100] = 0x03FFFFFFu;
    dma_gpu_ll_start(&w, 0x100, 0);
    // One cycle for the header and one for the first of three words, which is the single word
    // counted at the end.
    dma_gpu_ll_advance(&w, 2, &kOps, nullptr);
    ASSERT_EQ(w.active, 1);
    dma_gpu_ll_cancel(&w);
    EXPECT_EQ(walk.completions, 0);
    // All ones means that no event is due.
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 0xFFFFFFFFu);
    dma_gpu_ll_advance(&w, 10, &kOps, nullptr);
    EXPECT_EQ(walk.emitted.size(), 1u);
}

} // namespace
