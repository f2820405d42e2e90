// The timed GP0 FIFO: costs worked out by hand from the busy-time rules, the pacing of the
// device service and the linked-list walk, GPUSTAT's readiness bits and the FIFO's block of
// the GPU state section.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/gpu_snapshot.h"
#include "gpu/gpu_state.h"
#include "gpu/source/source_timed_fifo.h"
#include "gpu_fixture.h"
#include "machine/clock/guest_clock.h"
#include "support/fatal_trap.h"

namespace {

using psx::gpu::g_gpu;

// Drives GP0 and GP1 words through a FIFO whose clock the tests set by hand. A command's cost is
// taken from fifo_budget, elapsed guest cycles pay back two units each, and later words stay
// queued while the budget is negative. The tests therefore write words, move psx_cycle_count with
// at(), then call a service or query function, because at() by itself only changes the counter.
// The clock and g_gpu are globals, so SetUp starts at cycle 0 with the model selected and TearDown
// switches it off again.
class TimedFifo : public gpu_test::GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        psx_cycle_count = 0;
        psx::gpu::timed_fifo_select_for_tests(1);
        // Whole drawing area, no offset: free commands.
        gp0({0xE3000000u, 0xE4000000u | 1023u | (511u << 10), 0xE5000000u});
    }
    void TearDown() override {
        psx::gpu::timed_fifo_select_for_tests(0);
        GpuTest::TearDown();
    }
    static void at(uint64_t cycle) { psx_cycle_count = cycle; }
};

TEST_F(TimedFifo, FreeCommandsLeaveTheBudgetAlone) {
    EXPECT_EQ(g_gpu.fifo_budget, 0);
    EXPECT_EQ(g_gpu.draw_area_right, 1023u);
    EXPECT_EQ(g_gpu.fifo_count, 0u);
    // 0xFFFFFFFF means no event is due: no debt is running and no word is waiting.
    EXPECT_EQ(gpu_queue_cycles_to_event(), 0xFFFFFFFFu);
}

TEST_F(TimedFifo, AFillHoldsTheNextCommandUntilItsTimeIsPaid) {
    // 64 x 16 at native rows: 16 * ((((64 + 15) >> 3) & 0xFE) + 9) + 48 = 16 * 17 + 48 = 320.
    gp0({0x02000000u, 0x00000000u, 0x00100040u});
    EXPECT_EQ(g_gpu.fifo_budget, -320);
    // The fill has left a debt, so this word is stored instead of run, and texpage_x keeps its old
    // 0.
    gp0({0xE1000005u});
    EXPECT_EQ(g_gpu.fifo_count, 1u);
    EXPECT_EQ(g_gpu.texpage_x, 0u);
    EXPECT_EQ(gpu_queue_cycles_to_event(), 160u); // (1 + 320) >> 1
    EXPECT_EQ(gpu_queue_has_space(), 1);

    // 159 cycles pay 318 of the 320 units, which leaves -2 and holds the word. One cycle later the
    // budget is exactly 0, and that is enough to run it.
    at(159);
    gpu_queue_service();
    EXPECT_EQ(g_gpu.fifo_budget, -2);
    EXPECT_EQ(g_gpu.fifo_count, 1u);
    at(160);
    gpu_queue_service();
    EXPECT_EQ(g_gpu.fifo_count, 0u);
    EXPECT_EQ(g_gpu.texpage_x, 5u);
    EXPECT_EQ(g_gpu.fifo_budget, -2); // E1h costs 2
}

// Half the debt is rounded up, so the event is not announced too early: -3 gives (1 + 3) >> 1 = 2
// cycles, since one cycle would pay only 2 of the 3 units.
TEST_F(TimedFifo, CyclesToEventFromANegativeBudget) {
    struct Case {
        int32_t budget;
        uint32_t cycles;
    } cases[] = {{-1, 1}, {-3, 2}, {-4, 2}, {-320, 160}};
    for (const Case& c : cases) {
        g_gpu.fifo_budget = c.budget;
        EXPECT_EQ(gpu_queue_cycles_to_event(), c.cycles) << c.budget;
    }
    // A word waiting without any debt is due in one cycle, unlike the empty queue, which reports
    // no event.
    g_gpu.fifo_budget = 0;
    g_gpu.fifo_count = 1;
    g_gpu.fifo_words[0] = 0xE1000000u;
    EXPECT_EQ(gpu_queue_cycles_to_event(), 1u);
}

// The variable part follows the shape: the 10 x 10 triangle adds 10 + 9 + ... + 1 = 55, and a line
// takes its longer side, so 30 x 5 counts 30 and 2 x 7 counts 7. The rectangle off the area pays
// only its fixed 18.
TEST_F(TimedFifo, CommandCosts) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        int32_t cost;
    } cases[] = {
        {"copy 16 x 16", {0x80000000u, 0, 0x00000100u, 0x00100010u}, 2 * 256 + 2},
        {"copy of size 0 is 1024 x 512", {0x80000000u, 0, 0, 0}, 2 * 1024 * 512 + 2},
        {"flat triangle", {0x20FFFFFFu, 0x00000000u, 0x0000000Au, 0x000A0000u}, 84 + 55},
        {"line 30 wide", {0x40000000u, 0x00000000u, 0x0005001Eu}, 2 * 30 + 18},
        {"shaded line 7 high", {0x50000000u, 0x00000000u, 0, 0x00070002u}, 2 * 7 + 18},
        {"8 x 8 rectangle", {0x70000000u, 0x00000000u}, 8 * 8 + 18},
        // 8 x 8 at x 3: per row 8 + (10 >> 1) - (3 >> 1) + 1 = 13.
        {"semi-transparent 8 x 8 at x 3", {0x72000000u, 0x00000003u}, 13 * 8 + 18},
        {"rectangle off the area", {0x60000000u, 0x00640064u | 0x04000400u, 0x00010001u}, 18},
        {"texture page", {0xE1000000u}, 2},
        {"nop", {0x00000000u}, 0},
    };
    for (const Case& c : cases) {
        // Selecting the model again brings the budget back to 0. The clock stands still in this
        // loop, so without it the previous case's debt would hold the next command.
        psx::gpu::timed_fifo_select_for_tests(1);
        for (uint32_t w : c.words) gpu_write_gp0(w);
        EXPECT_EQ(g_gpu.fifo_budget, -c.cost) << c.what;
    }
}

// Both triangles are charged at once, 139 + 91 = 230, but the list walk may go on once only the
// second one's cost is left. The budget moves in steps of two from -230, so it passes from -92 to
// -90 and never equals the threshold -91. The successful query also clears quad_pending.
TEST_F(TimedFifo, AQuadPacesTheWalkByItsFirstTriangle) {
    // (0,0), (10,0), (0,10), (10,10): t1 = 84 + 55 = 139, t2 = 46 + (0 + 1 + ... + 9) = 91.
    gp0({0x28FFFFFFu, 0x00000000u, 0x0000000Au, 0x000A0000u, 0x000A000Au});
    EXPECT_EQ(g_gpu.fifo_budget, -230);
    EXPECT_EQ(g_gpu.quad_pending, 1u);
    EXPECT_EQ(g_gpu.quad_second_cost, 91);
    EXPECT_EQ(g_gpu.quad_threshold, -91);
    EXPECT_EQ(gpu_dma_walk_ready(), 0);
    at(69); // -230 + 138 = -92: t1 not yet paid back
    EXPECT_EQ(gpu_dma_walk_ready(), 0);
    at(70); // -90
    EXPECT_EQ(gpu_dma_walk_ready(), 1);
    EXPECT_EQ(g_gpu.quad_pending, 0u);
}

// The mask 0x1E000000 keeps bits 25 to 28. A waiting word clears bits 26 and 28, while bit 25
// depends on the DMA direction: with direction 1 it stays set as long as there is room.
TEST_F(TimedFifo, GpuStatReadinessFollowsTheFifo) {
    gp1(0x04000001u); // DMA direction 1: bit 25 = room in the FIFO
    uint32_t s = gpu_read_gpustat();
    EXPECT_EQ(s & 0x1E000000u, (1u << 25) | (1u << 26) | (1u << 28));
    gp0({0x02000000u, 0x00000000u, 0x00100040u, 0xE1000000u});
    s = gpu_read_gpustat();
    EXPECT_EQ(s & 0x1E000000u, 1u << 25); // busy, one word waiting
    gp1(0x04000002u);                     // direction 2: bit 25 follows bit 28
    EXPECT_EQ(gpu_read_gpustat() & 0x1E000000u, 0u);
    // 200 cycles are worth 400 units, more than the 320 owed, so the service call runs the waiting
    // word and readiness returns.
    at(200);
    gpu_queue_service();
    EXPECT_EQ(gpu_read_gpustat() & 0x1E000000u, (1u << 25) | (1u << 26) | (1u << 28));
}

// The three fill words have left the queue by the time it runs, so all 16 places are free for the
// E1h words. The clock does not move, so none of them drains before the seventeenth arrives.
TEST_F(TimedFifo, ASeventeenthWordHalts) {
    gp0({0x02000000u, 0x00000000u, 0x00100040u}); // busy for 160 cycles
    for (int i = 0; i < 16; ++i) gpu_write_gp0(0xE1000000u);
    EXPECT_EQ(g_gpu.fifo_count, 16u);
    EXPECT_EQ(gpu_queue_has_space(), 0);
    EXPECT_EQ(vdz_test::fatal_reason_of([] { gpu_write_gp0(0xE1000000u); }), "source GPU FIFO overflow");
}

TEST_F(TimedFifo, GpOneResetsEmptyTheFifo) {
    gp0({0x02000000u, 0x00000000u, 0x00100040u, 0xE1000000u});
    ASSERT_EQ(g_gpu.fifo_count, 1u);
    // A nonzero cycle shows that the reset also moves fifo_last_cycle to the present, so time
    // before it is not credited afterwards.
    at(10);
    gp1(0x01000000u);
    EXPECT_EQ(g_gpu.fifo_count, 0u);
    EXPECT_EQ(g_gpu.fifo_budget, 0);
    EXPECT_EQ(g_gpu.fifo_last_cycle, 10u);
}

// The service at 100 records that cycle. In unsigned arithmetic 99 - 100 would wrap to a huge
// elapsed time, so the step back has to halt.
TEST_F(TimedFifo, TheClockMovingBackHalts) {
    at(100);
    gpu_queue_service();
    at(99);
    EXPECT_EQ(vdz_test::fatal_reason_of([] { gpu_queue_service(); }), "GPU queue clock moved backwards");
}

TEST_F(TimedFifo, TheStateSectionCarriesTheFifoBlockOnlyWithTheFifo) {
    gp0({0x02000000u, 0x00000000u, 0x00100040u, 0xE1000007u});
    const uint32_t size = gpu_snapshot_bytes();
    ASSERT_EQ(size, 296u + 236u);
    std::vector<uint8_t> with(size);
    gpu_snapshot_write(with.data());
    EXPECT_EQ(std::string(with.begin() + 296, with.begin() + 300), "GSQ1");
    // Reads a little-endian word. The top byte is widened to uint32_t before the shift because a
    // byte such as 0xE1 shifted by 24 does not fit in a signed int.
    const auto u32 = [&](size_t at) {
        return with[at] | with[at + 1] << 8 | with[at + 2] << 16 | static_cast<uint32_t>(with[at + 3]) << 24;
    };
    EXPECT_EQ(u32(296 + 4), 1u);          // model
    EXPECT_EQ(u32(296 + 8), 0xE1000007u); // first queued word
    EXPECT_EQ(u32(296 + 136), 0xFFFFu);   // its rank: no linked list
    EXPECT_EQ(u32(296 + 200), 1u);        // count
    EXPECT_EQ(static_cast<int32_t>(u32(296 + 204)), -320);

    // Back from another state: loaded exactly.
    psx::gpu::timed_fifo_select_for_tests(1);
    ASSERT_EQ(gpu_snapshot_read(with.data(), size), 1);
    EXPECT_EQ(g_gpu.fifo_count, 1u);
    EXPECT_EQ(g_gpu.fifo_words[0], 0xE1000007u);
    EXPECT_EQ(g_gpu.fifo_ranks[0], -1);
    EXPECT_EQ(g_gpu.fifo_budget, -320);

    // A budget above the cap, or a model that is not this run's, is refused.
    std::vector<uint8_t> rich = with;
    // The little-endian bytes 1, 1, 0, 0 make a budget of 257. Each bad section is a copy of the
    // good one with a single field changed, so the refusal can only come from that field.
    rich[296 + 204] = 1;
    rich[296 + 205] = 1;
    rich[296 + 206] = rich[296 + 207] = 0;
    EXPECT_EQ(gpu_snapshot_validate(rich.data(), size), 0);
    std::vector<uint8_t> other = with;
    other[296 + 4] = 2;
    EXPECT_EQ(gpu_snapshot_validate(other.data(), size), 0);

    // With the FIFO off the section is the register block alone: neither loads into the other.
    psx::gpu::timed_fifo_select_for_tests(0);
    EXPECT_EQ(gpu_snapshot_bytes(), 296u);
    EXPECT_EQ(gpu_snapshot_read(with.data(), size), 0);
    std::vector<uint8_t> without(296);
    gpu_snapshot_write(without.data());
    psx::gpu::timed_fifo_select_for_tests(1);
    EXPECT_EQ(gpu_snapshot_read(without.data(), 296), 0);
}

} // namespace
