/*
 * Tests the GPU linked-list walk at two levels. The first fixture steps the bare walker over a
 * word map and records its callbacks, which fixes the cost of each header and word. The second
 * starts channel 2 through the DMA registers with a GPU double whose queue can be full, and checks
 * CPU hold time, stopping, restarting, render passes and snapshots. In both, a header holds the
 * word count in its top byte and the next address in the low 24 bits, with 0xFFFFFF ending the
 * list.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "gpu/gpu.h"
#include "machine/cpu/cpu_state.h"
#include "machine/dma/dma.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/bus.h"
#include "machine/seams/render.h"
#include "support/test_bios_backend.h"

namespace {

// The walker on its own, over a word map, with every callback recorded.
struct FakeWalk {
    // Reading an address that was not set inserts 0, which the walker would take for an empty node
    // linking to address 0.
    std::map<uint32_t, uint32_t> mem;
    std::vector<uint32_t> emitted, nodes;
    // The error starts at -1 so that a clean completion, which reports 0, differs from no
    // completion at all.
    int completions = 0, error = -1;
    // The callbacks capture nothing and the tests pass a null context, so they reach the current
    // recorder through this pointer.
    static FakeWalk* self;
};
FakeWalk* FakeWalk::self = nullptr;

const GpuLlOps kFakeOps = {
    [](void*, uint32_t a) { return a & 0xFFFFFCu; },
    [](void*, uint32_t a) { return FakeWalk::self->mem[a]; },
    nullptr,
    [](void*, uint32_t a, uint32_t) {
        FakeWalk::self->nodes.push_back(a);
        return 1;
    },
    [](void*, uint32_t, uint32_t w) { FakeWalk::self->emitted.push_back(w); },
    [](void*, int error) {
        ++FakeWalk::self->completions;
        FakeWalk::self->error = error;
    },
};

class GpuWalkerStepping : public ::testing::Test {
  protected:
    FakeWalk f;
    DmaGpuLlWalker w = {};
    // Must be set before any advance, because the callbacks dereference it unchecked.
    void SetUp() override { FakeWalk::self = &f; }
    void TearDown() override { FakeWalk::self = nullptr; }
    // Cycles until the walk ends, one at a time.
    uint32_t cycles_to_finish(uint32_t limit = 1000) {
        uint32_t n = 0;
        // The limit turns a walk that never ends into a wrong count instead of a hang.
        while (w.active && n < limit) {
            dma_gpu_ll_advance(&w, 1, &kFakeOps, nullptr);
            ++n;
        }
        return n;
    }
};

TEST_F(GpuWalkerStepping, SingleEndHeaderTakesOneCycle) {
    f.mem[0x100] = 0x00FFFFFFu;
    dma_gpu_ll_start(&w, 0x100, 0x40000);
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 1u);
    EXPECT_EQ(cycles_to_finish(), 1u);
    EXPECT_EQ(f.completions, 1);
    EXPECT_EQ(f.error, 0);
    EXPECT_EQ(w.rank, 0);
    EXPECT_EQ(w.headers, 1u);
    // An idle walker has no next event, which is reported as all ones.
    EXPECT_EQ(dma_gpu_ll_cycles_to_event(&w), 0xFFFFFFFFu);
}

TEST_F(GpuWalkerStepping, NodeCostsOneCyclePlusOnePerWord) {
    f.mem[0x100] = 0x03000200u; // 3 words, next 0x200
    f.mem[0x104] = 0xA;
    f.mem[0x108] = 0xB;
    f.mem[0x10C] = 0xC;
    f.mem[0x200] = 0x00FFFFFFu;
    dma_gpu_ll_start(&w, 0x100, 0x40000);
    dma_gpu_ll_advance(&w, 1, &kFakeOps, nullptr); // header and begin share the first cycle
    // Phase 3 is sending the node's words; phase 1, seen below, is waiting to read a header.
    EXPECT_EQ(w.phase, 3);
    dma_gpu_ll_advance(&w, 2, &kFakeOps, nullptr);
    EXPECT_EQ(f.emitted, (std::vector<uint32_t>{0xA, 0xB}));
    dma_gpu_ll_advance(&w, 1, &kFakeOps, nullptr);
    EXPECT_EQ(w.phase, 1);
    EXPECT_EQ(w.current, 0x200u);
    EXPECT_EQ(w.headers, 1u) << "4 cycles for the node, the next header not read yet";
    dma_gpu_ll_advance(&w, 1, &kFakeOps, nullptr);
    EXPECT_FALSE(w.active);
    // The node takes 1 + 3 cycles and the end header 1 more.
    EXPECT_EQ(w.steps, 5u);
    EXPECT_EQ(w.rank, 0);
}

TEST_F(GpuWalkerStepping, LargeAdvanceCarriesLeftoverCycles) {
    f.mem[0x100] = 0x00000104u;
    f.mem[0x104] = 0x00000108u;
    f.mem[0x108] = 0x00FFFFFFu;
    dma_gpu_ll_start(&w, 0x100, 0x40000);
    // Each empty node costs one cycle, so two cycles read two headers and leave the end marker
    // unread.
    dma_gpu_ll_advance(&w, 2, &kFakeOps, nullptr);
    EXPECT_EQ(w.headers, 2u);
    dma_gpu_ll_advance(&w, 100, &kFakeOps, nullptr);
    EXPECT_FALSE(w.active);
    // The two empty nodes before the end bring the rank to 2, while the three-word node in the
    // test above left it at 0.
    EXPECT_EQ(w.rank, 2);
}

TEST_F(GpuWalkerStepping, InvalidPhaseEndsWithError) {
    dma_gpu_ll_start(&w, 0x100, 0x40000);
    // No walk reaches phase 7; the walker must give up and report error 1 rather than stay active
    // forever.
    w.phase = 7;
    dma_gpu_ll_advance(&w, 1, &kFakeOps, nullptr);
    EXPECT_FALSE(w.active);
    EXPECT_EQ(f.error, 1);
}

TEST_F(GpuWalkerStepping, NothingWithoutTableOrCycles) {
    f.mem[0x100] = 0x00FFFFFFu;
    dma_gpu_ll_start(&w, 0x100, 0x40000);
    dma_gpu_ll_advance(&w, 0, &kFakeOps, nullptr);
    dma_gpu_ll_advance(&w, 5, nullptr, nullptr);
    EXPECT_TRUE(w.active);
    // A cancel clears the phase and is silent: the completion callback runs only when a walk ends
    // by itself.
    dma_gpu_ll_cancel(&w);
    EXPECT_FALSE(w.active);
    EXPECT_EQ(w.phase, 0);
    EXPECT_EQ(f.completions, 0);
}

// Channel 2 in linked-list mode through the controller, with a GPU double.
struct Gpu {
    std::vector<uint32_t> gp0;
    bool space = true;
    // Cycles until the queue has room again; all ones means it never will.
    uint32_t drain = 0xFFFFFFFFu;
} g_gpu;

const psx::GpuDmaPortHooks kGpu = {[](uint32_t w) { g_gpu.gp0.push_back(w); }, nullptr,
                                   [] { return g_gpu.space ? 1 : 0; }, [] { return g_gpu.drain; }, nullptr};

class GpuLinkedList : public ::testing::Test {
  protected:
    CPUState ctx;
    void SetUp() override {
        vdz_test::reset_machine(&ctx);
        psx_irq_set_cause_ptr(nullptr);
        g_gpu = Gpu{};
        psx::gpu_set_dma_port_hooks(&kGpu);
        dma_init();
        dma_write(0x1F8010F0, 0x0FEDCBA9u);
        i_stat = 0;
    }
    void TearDown() override {
        dma_init();
        psx::gpu_set_dma_port_hooks(nullptr);
        // Left set, this flag would make lists in later tests run at once, without taking cycles.
        g_psx_render_pass_active = 0;
    }
    // The address has to be written first, since the control write starts the walk at once. No
    // length is written: the headers carry it.
    static void start_list(uint32_t addr) {
        dma_write(0x1F8010A0, addr);
        dma_write(0x1F8010A8, 0x01000401u);
    }
    // Goes through the register, so each call also raises the control-read counter in the
    // statistics.
    static uint32_t chcr2() { return dma_read(0x1F8010A8); }
    static uint32_t madr2() { return dma_read(0x1F8010A0); }
    // Ordering table of 4 entries at 0x1000 (by channel 6) with a 2-word packet in entry 0xFFC.
    static void build_ordering_table() {
        dma_write(0x1F8010E0, 0x1000);
        dma_write(0x1F8010E4, 4);
        dma_write(0x1F8010E8, 0x11000002u);
        // Takes over the link to 0xFF8 that channel 6 left in entry 0xFFC, giving 0x02000FF8. It
        // must be read before the last write below replaces that entry with the packet's address.
        psx_write_word(0x2000, 0x02000000u | psx_read_word(0xFFC));
        psx_write_word(0x2004, 0xE1000001u);
        psx_write_word(0x2008, 0xE2000002u);
        psx_write_word(0xFFC, 0x2000);
    }
    // Returns a copy, so a baseline taken before an action stays fixed while the counters move on.
    static DmaGpuOtStats stats() {
        DmaGpuOtStats s;
        dma_debug_get_gpu_ot_stats(&s);
        return s;
    }
};

TEST_F(GpuLinkedList, OneHeaderListCompletesInOneCycleWhileTheCpuIsHeld) {
    psx_write_word(0x100, 0x00FFFFFFu);
    // Master enable (bit 23) plus the enable for channel 2 (bit 18); completion then adds flag bit
    // 26 and master flag bit 31, giving 0x84840000.
    dma_write(0x1F8010F4, 0x00840000u);
    const uint64_t c0 = psx_get_cycle_count();
    const uint64_t completed0 = stats().lists_completed;
    start_list(0x100);
    // The cycle passes inside the control write itself, which is how the CPU hold shows.
    EXPECT_EQ(psx_get_cycle_count() - c0, 1u);
    EXPECT_EQ(chcr2() & 0x01000000u, 0u);
    EXPECT_EQ(madr2(), 0xFFFFFFu);
    EXPECT_EQ(dma_read(0x1F8010F4), 0x84840000u);
    EXPECT_EQ(i_stat & 8u, 8u);
    EXPECT_EQ(stats().lists_completed, completed0 + 1);
    EXPECT_EQ(stats().last_cycles, 1u);
    EXPECT_FALSE(dma_gpu_linked_list_active());
}

TEST_F(GpuLinkedList, OrderingTableSendsItsPacketsInOrder) {
    build_ordering_table();
    const uint64_t c0 = psx_get_cycle_count();
    DmaGpuHoldTotals h0;
    dma_debug_get_gpu_hold(&h0);
    start_list(0x1000);
    EXPECT_EQ(g_gpu.gp0, (std::vector<uint32_t>{0xE1000001u, 0xE2000002u}));
    // Headers 0x1000, 0xFFC, 0x2000 (+2 words), 0xFF8, then the end at 0xFF4.
    EXPECT_EQ(psx_get_cycle_count() - c0, 7u);
    EXPECT_EQ(stats().last_nodes, 5u);
    EXPECT_EQ(stats().last_steps, 7u);
    DmaGpuHoldTotals h;
    const DmaGpuHoldRecord* ring = dma_debug_get_gpu_hold(&h);
    EXPECT_EQ(h.holds, h0.holds + 1);
    // The total before the start is the index of the new hold record, wrapped to 4096 slots.
    EXPECT_EQ(ring[h0.holds & 0xFFF].cycles, 7u);
    EXPECT_EQ(ring[h0.holds & 0xFFF].madr2_after, 0xFFFFFFu);
}

TEST_F(GpuLinkedList, FullQueueStopsTheHoldAndTheAdvance) {
    build_ordering_table();
    g_gpu.space = false;
    // The hold gives up once the queue is full, so the write returns with the list unfinished
    // instead of blocking the CPU.
    start_list(0x2000);
    EXPECT_TRUE(dma_gpu_linked_list_active());
    EXPECT_TRUE(g_gpu.gp0.empty());
    EXPECT_EQ(dma_cycles_to_internal_event(), 0xFFFFFFFFu) << "waits for a queue that never drains";
    dma_advance(100);
    EXPECT_TRUE(g_gpu.gp0.empty());
    g_gpu.space = true;
    dma_advance(100);
    EXPECT_EQ(g_gpu.gp0.size(), 2u);
    EXPECT_FALSE(dma_gpu_linked_list_active());
    EXPECT_EQ(madr2(), 0xFFFFFFu);
}

TEST_F(GpuLinkedList, RestartAtTheCurrentNodeContinuesElsewhereCancels) {
    build_ordering_table();
    g_gpu.space = false;
    start_list(0x2000);
    const DmaGpuOtStats s0 = stats();
    // A stop while the node's words wait: the queue never drains, so the walker stays.
    dma_write(0x1F8010A8, 0x00000401u);
    EXPECT_TRUE(dma_gpu_linked_list_active());
    EXPECT_EQ(madr2(), 0x2000u);
    dma_write(0x1F8010A8, 0x01000401u); // same node: continue
    // Continuing counts neither as a new list nor as a cancel, so the node's words are not sent
    // twice.
    EXPECT_EQ(stats().lists_started, s0.lists_started);
    EXPECT_EQ(stats().lists_cancelled, s0.lists_cancelled);
    dma_write(0x1F8010A8, 0x00000401u);
    start_list(0x1000); // elsewhere: cancel and start afresh
    EXPECT_EQ(stats().lists_cancelled, s0.lists_cancelled + 1);
    EXPECT_EQ(stats().cancel_count, s0.cancel_count + 1);
    EXPECT_EQ(stats().lists_started, s0.lists_started + 1);
    g_gpu.space = true;
    dma_advance(100);
    // The packet appears once: the cancelled walk had sent nothing, and only the fresh walk from
    // 0x1000 reaches it.
    EXPECT_EQ(g_gpu.gp0, (std::vector<uint32_t>{0xE1000001u, 0xE2000002u}));
}

TEST_F(GpuLinkedList, StopWaitsForTheNodeWhenTheQueueDrains) {
    build_ordering_table();
    g_gpu.space = false;
    start_list(0x2000);
    // Room appears only after the start, so the words are still waiting when the stop arrives.
    g_gpu.space = true;
    const uint64_t cancelled0 = stats().lists_cancelled;
    dma_write(0x1F8010A8, 0x00000401u); // the node's two words go out before the stop
    EXPECT_EQ(g_gpu.gp0.size(), 2u);
    EXPECT_EQ(madr2(), 0xFF8u) << "stopped at the next header";
    EXPECT_FALSE(dma_gpu_linked_list_active());
    EXPECT_EQ(stats().lists_cancelled, cancelled0 + 1);
    // With the walk gone, more time sends nothing, although the list in RAM goes on.
    dma_advance(100);
    EXPECT_EQ(g_gpu.gp0.size(), 2u);
}

TEST_F(GpuLinkedList, StopInsideTheDeviceServiceStillFinishesTheNode) {
    // Nothing services the devices from inside the service, so the node is walked directly.
    build_ordering_table();
    g_gpu.space = false;
    start_list(0x2000);
    g_gpu.space = true;
    // The flag covers only the stop, so the start above runs with it clear and later tests find it
    // clear too.
    psx_in_device_service = 1;
    dma_write(0x1F8010A8, 0x00000401u);
    psx_in_device_service = 0;
    EXPECT_EQ(g_gpu.gp0.size(), 2u);
    EXPECT_EQ(madr2(), 0xFF8u);
}

TEST_F(GpuLinkedList, QueueThatNeverDrainsLeavesTheStopPending) {
    build_ordering_table();
    g_gpu.space = false;
    // Unlike the never-draining case, the finite answer invites the stop to wait; it must still
    // return, with the start bit clear but the walker active at the same node.
    g_gpu.drain = 5; // promises space that never comes
    start_list(0x2000);
    dma_write(0x1F8010A8, 0x00000401u);
    EXPECT_TRUE(dma_gpu_linked_list_active());
    EXPECT_EQ(madr2(), 0x2000u);
    EXPECT_EQ(chcr2() & 0x01000000u, 0u);
}

TEST_F(GpuLinkedList, RenderPassRunsTheWholeListAtOnce) {
    build_ordering_table();
    g_psx_render_pass_active = 1;
    const uint64_t c0 = psx_get_cycle_count();
    start_list(0x1000);
    // The whole list goes out inside the control write and guest time stands still, where the same
    // list otherwise takes 7 cycles.
    EXPECT_EQ(psx_get_cycle_count(), c0);
    EXPECT_EQ(g_gpu.gp0.size(), 2u);
    EXPECT_EQ(chcr2() & 0x01000000u, 0u);
}

TEST_F(GpuLinkedList, ChannelTwoControlReadsAreCounted) {
    const uint64_t r0 = stats().chcr2_reads;
    for (int i = 0; i < 3; ++i) (void)chcr2();
    (void)dma_read(0x1F801098); // another channel's CHCR
    EXPECT_EQ(stats().chcr2_reads, r0 + 3);
}

TEST_F(GpuLinkedList, SnapshotKeepsAWalkMidList) {
    build_ordering_table();
    g_gpu.space = false;
    start_list(0x1000);
    std::vector<uint8_t> snap(dma_snapshot_bytes());
    dma_snapshot_write(snap.data());
    g_gpu.space = true;
    // The walk is finished before the restore, so the active list seen afterwards can only come
    // from the snapshot.
    dma_advance(100);
    ASSERT_EQ(g_gpu.gp0.size(), 2u);
    ASSERT_TRUE(dma_snapshot_read(snap.data(), (uint32_t)snap.size()));
    EXPECT_TRUE(dma_gpu_linked_list_active());
    // The GPU double is not part of the snapshot, so the words from the first run are dropped by
    // hand before the list is replayed.
    g_gpu.gp0.clear();
    dma_advance(100);
    EXPECT_EQ(g_gpu.gp0, (std::vector<uint32_t>{0xE1000001u, 0xE2000002u}));
}

} // namespace
