// The cycle-timed GPU model: command costs worked out by hand from the console's busy-time
// rules, the queue and its capacity, the records handed to the GPU core, and the fatal paths
// (run in a child process of this binary).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/source/source_command_costs.h"
#include "gpu/source/source_command_service.h"
#include "gpu/source/source_gpu_runtime.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "support/child_process.h"

namespace {

// The tests feed command words to the model through gp0 and gp1, move psx_cycle_count by hand, and
// read back copies of the model's state. A started command takes its cost from a budget that
// begins at 0, so the negative budget right after a send is that command's cost; while it is
// negative, further drawing commands wait in the queue until elapsed cycles refill it. The model,
// the clock and g_recorded are global, so start_model has to put them back before a scenario
// begins. Fatal cases end the process and therefore run as disabled tests in a child of this
// binary.
struct Recorded {
    uint32_t kind;
    std::vector<uint32_t> words;
};
// Global because the sink is a plain function and has no other place to keep its records. Tests
// clear it again after full_area(), so that only the packet under test is counted.
std::vector<Recorded> g_recorded;

// Copies the words out, so the record's own storage is not needed after the call. The result 0
// matters: whatever a sink returns is charged to the budget.
int32_t record(const SourceDispatchRecord* r) {
    g_recorded.push_back({r->kind, std::vector<uint32_t>(r->words, r->words + r->count)});
    return 0;
}

// Returns a snapshot, not a view: call it again after each step. Either argument of
// source_gpu_runtime_copy may be null when that half is not wanted.
SourceCommandState state() {
    SourceCommandState st{};
    source_gpu_runtime_copy(nullptr, &st);
    return st;
}

// The order matters: init ends the process if the model is already running or the clock is not at
// 0, so the reset and the zeroed clock come first.
void start_model() {
    psx::source_gpu::reset_for_tests();
    psx_cycle_count = 0;
    g_psx_cpu_step_boundary_cb = nullptr;
    g_recorded.clear();
    source_gpu_runtime_init();
}

// A word may be executed inside this call or stay queued, depending on the budget and on what is
// ahead of it.
void send(std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) source_gpu_runtime_gp0(w);
}

// Whole drawing area, no offset: taken at once by the empty queue.
void full_area() { send({0xE3000000u, 0xE4000000u | 1023u | (511u << 10), 0xE5000000u}); }

// The clock must not go back: advancing to a cycle before the last one is fatal. Setting
// psx_cycle_count without the advance moves time for the queries but runs no service step.
void run_to(uint64_t cycle) {
    psx_cycle_count = cycle;
    source_gpu_runtime_advance();
}

class SourceGpuModel : public ::testing::Test {
  protected:
    void SetUp() override { start_model(); }
    // Leaves the model off and the clock at 0 for tests that do not use this fixture.
    void TearDown() override {
        psx::source_gpu::reset_for_tests();
        psx_cycle_count = 0;
    }
};

// Runs one disabled case of this binary in a child process.
vdz_test::ChildResult run_child_case(const std::string& name) {
    // The DISABLED_ prefix keeps these cases out of a normal run, where the exit would end the
    // whole test program; the extra flag lets the child run the one that the filter names.
    return vdz_test::run_child(
        {"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=SourceGpuChild.DISABLED_" + name});
}

// ---- Costs -------------------------------------------------------------------------------

TEST_F(SourceGpuModel, TriangleCostsAreTheFixedPartPlusTheRowWidths) {
    // (0,0), (10,0), (0,10): rows 0-9 are 10, 9, ..., 1 pixels wide (55 in all).
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        // Shaded rows count 2 per pixel, hence 110 for 55 pixels. Semi-transparency adds half of
        // each row's width, rounded up: widths 10 and 9 both add 5, and width 1 adds 1.
        int32_t cost;
    } cases[] = {
        {"flat", {0x20FFFFFFu, 0x00000000u, 0x0000000Au, 0x000A0000u}, 84 + 55},
        {"shaded", {0x30FFFFFFu, 0, 0x00FFFFFFu, 0x0000000Au, 0x00FFFFFFu, 0x000A0000u}, 84 + 288 + 110},
        {"shaded textured",
         {0x34808080u, 0, 0x00000000u, 0x808080u, 0x0000000Au, 0x00000000u, 0x808080u, 0x000A0000u, 0},
         84 + 450 + 110},
        {"flat semi-transparent",
         {0x22FFFFFFu, 0x00000000u, 0x0000000Au, 0x000A0000u},
         84 + 55 + (5 + 5 + 4 + 4 + 3 + 3 + 2 + 2 + 1 + 1)},
    };
    for (const Case& c : cases) {
        // Restarting for each case brings the budget back to 0; otherwise the debts would add up
        // and the later commands would wait.
        start_model();
        full_area();
        for (uint32_t w : c.words) source_gpu_runtime_gp0(w);
        EXPECT_EQ(state().budget, -c.cost) << c.what;
    }
}

TEST(SourceGpuCosts, TrianglesTooLargeOrFlatCostOnlyTheirFixedPart) {
    // The cost functions depend on nothing but their arguments, so a hand-filled state is enough
    // and no model is started.
    SourceCommandState st{};
    st.draw_x2 = 1023;
    st.draw_y2 = 511;
    const uint32_t wide[] = {0x20000000u, 0x00000000u, 0x00000400u, 0x00050000u}; // 1024 wide
    const uint32_t flat[] = {0x20000000u, 0x00000000u, 0x00050005u, 0x000A000Au}; // on one line
    const uint32_t quad[] = {0x28000000u, 0x00000000u, 0x0000000Au, 0x000A0000u, 0x000A000Au};
    // The last argument picks the half of a quad to price; 0 is also the value for a plain
    // triangle.
    EXPECT_EQ(psx::source_gpu::polygon_cost(wide, st, 0), 84);
    EXPECT_EQ(psx::source_gpu::polygon_cost(flat, st, 0), 84);
    // Second half (10,0), (0,10), (10,10): rows 0-9 are 0, 1, ..., 9 wide.
    EXPECT_EQ(psx::source_gpu::polygon_cost(quad, st, 1), 46 + 45);
    // Rows above the drawing area cost 2 each; the walk stops below it.
    st.draw_y1 = 5;
    st.draw_y2 = 7;
    const uint32_t tri[] = {0x20000000u, 0x00000000u, 0x0000000Au, 0x000A0000u};
    // Rows 0 to 4 lie above the area and cost 2 each. Rows 5, 6 and 7 are inside and 5, 4 and 3
    // wide. Rows 8 and 9 are below it and add nothing, giving 84 + 10 + 12 = 106.
    EXPECT_EQ(psx::source_gpu::polygon_cost(tri, st, 0), 84 + 5 * 2 + (5 + 4 + 3));
}

TEST(SourceGpuCosts, CommandLengthsFollowTheCommandBits) {
    struct Case {
        uint32_t word, length;
    } cases[] = {
        {0x20000000u, 4}, {0x30000000u, 6}, {0x24000000u, 7}, {0x3C000000u, 9}, {0x40000000u, 3},
        {0x50000000u, 4}, {0x60000000u, 3}, {0x64000000u, 4}, {0x68000000u, 2}, {0x7C000000u, 3},
        {0x02000000u, 3}, {0x80000000u, 4}, {0xA0000000u, 3}, {0xC0000000u, 3}, {0xE1000000u, 1},
    };
    // The length counts the words needed before a command can start. A textured triangle takes 7:
    // the colour word, three positions and three texture words. An upload gives 3, its header
    // alone, without the data that follows.
    for (const Case& c : cases) EXPECT_EQ(psx::source_gpu::command_length(c.word), c.length) << std::hex << c.word;
}

TEST_F(SourceGpuModel, BlockCostsIncludeTheTwoOfStartingThem) {
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
        // Includes the 2 charged for starting a command. The fill comes to 10 rows of 11, plus 46,
        // plus 2, which is 158; later tests use that debt as their busy state.
        int32_t cost;
    } cases[] = {
        {"copy 16 x 16", {0x80000000u, 0x00000000u, 0x00000100u, 0x00100010u}, 2 * 256 + 2},
        {"fill 16 x 10", {0x02000000u, 0x00000000u, 0x000A0010u}, 10 * (2 + 9) + 46 + 2},
        {"rectangle off the area", {0x60000000u, 0x00640064u, 0x00010001u}, 18},
        {"8 x 8 rectangle", {0x70000000u, 0x00000000u}, 8 * 8 + 16 + 2},
        {"line 30 wide", {0x40000000u, 0x00000000u, 0x0005001Eu}, 2 * 30 + 18},
        {"texture page", {0xE1000000u}, 2},
    };
    for (const Case& c : cases) {
        start_model();
        // Without full_area() the drawing area is still the single pixel at (0,0), so the
        // rectangle at (100,100) falls outside and pays its fixed 18. The comparison goes through
        // std::string because comparing two char pointers would compare addresses.
        if (std::string(c.what) != "rectangle off the area") full_area();
        for (uint32_t w : c.words) source_gpu_runtime_gp0(w);
        EXPECT_EQ(state().budget, -c.cost) << c.what;
    }
}

TEST(SourceGpuCosts, IdleCyclesRefillTheBudgetUpTo256) {
    using psx::source_gpu::refill_budget;
    // Two units per cycle. The cap limits what a refill may reach and does not cut down a budget
    // that is already higher.
    EXPECT_EQ(refill_budget(0, 100), 200);
    EXPECT_EQ(refill_budget(0, 200), 256);
    EXPECT_EQ(refill_budget(-158, 50), -58);
    EXPECT_EQ(refill_budget(300, 10), 300); // already above the cap: unchanged
}

TEST_F(SourceGpuModel, AServiceStepRefillsTheBudgetForTheCyclesSinceTheLast) {
    full_area();
    send({0x02000000u, 0x00000000u, 0x000A0010u}); // -158
    run_to(50);                                    // no due point yet
    EXPECT_EQ(state().budget, -158);
    run_to(128);
    // The step at 128 pays for all 128 cycles since cycle 0, not just the 78 since run_to(50): 2 x
    // 128 = 256, leaving 98.
    EXPECT_EQ(state().budget, -158 + 256);
}

TEST_F(SourceGpuModel, DrawingAreaWordsAtTheHeadAreTakenFreeWhileBusy) {
    full_area();
    send({0x02000000u, 0x00000000u, 0x000A0010u}); // busy: -158
    send({0xE1000000u, 0xE3000000u | 5u | (6u << 10)});
    EXPECT_EQ(state().queued, 2u); // both wait behind nothing but the budget
    // The budget goes from -158 to 98, and E1 takes 2 of that. The E3 word stays queued, now at
    // the head.
    run_to(128);                   // +256: E1 starts (2)
    ASSERT_EQ(state().queued, 1u);
    ASSERT_EQ(state().budget, 96);
    // Puts the budget back into debt with E3 at the head, which is the state under test: with 96
    // left, the model would not be busy.
    ASSERT_EQ(source_gpu_service_perturb("service_budget_debt"), 1);
    const int32_t budget = state().budget;
    ASSERT_LT(budget, 0);
    source_gpu_runtime_gp0(0xE4000000u | 7u | (8u << 10)); // queued behind it; the step takes the head
    const SourceCommandState st = state();
    EXPECT_EQ(st.draw_x1, 5);
    EXPECT_EQ(st.draw_y1, 6);
    // The area word was taken while the budget was negative and cost nothing.
    EXPECT_EQ(st.budget, budget);
    EXPECT_EQ(st.queued, 1u);
    EXPECT_EQ(st.draw_x2, 1023); // the E4 still waits
}

TEST_F(SourceGpuModel, DrawingAreaWordsWaitBehindAQueuedWord) {
    full_area();
    // The copy leaves a debt of 514, so E1 has to wait. The E3 word behind it would be free at the
    // head, but it may not overtake E1.
    send({0x80000000u, 0, 0, 0x00100010u, 0xE1000000u, 0xE3000000u | 9u});
    const SourceCommandState st = state();
    EXPECT_EQ(st.queued, 2u);
    EXPECT_EQ(st.draw_x1, 0);
}

// ---- Queue capacity and readiness ---------------------------------------------------------

TEST_F(SourceGpuModel, ABusyFillAtTheHeadLetsEighteenWordsQueueAPolygonSixteen) {
    full_area();
    send({0x80000000u, 0, 0, 0x00100010u}); // busy
    send({0x02000000u, 0, 0x00010001u});    // fill waits at the head
    // 3 fill words plus 15 make 18, the most that fit behind a fill; one more is fatal, as
    // OverflowBehindAFill shows.
    for (int i = 0; i < 15; ++i) source_gpu_runtime_gp0(0xE1000000u);
    EXPECT_EQ(state().queued, 18u);

    start_model();
    full_area();
    send({0x80000000u, 0, 0, 0x00100010u});
    send({0x20000000u, 0, 0x0000000Au, 0x000A0000u});
    // 4 polygon words plus 12 make 16, two fewer than behind a fill.
    for (int i = 0; i < 12; ++i) source_gpu_runtime_gp0(0xE1000000u);
    EXPECT_EQ(state().queued, 16u);
}

TEST_F(SourceGpuModel, ReadinessWithABusyTexturePageAtTheHead) {
    full_area();
    send({0x80000000u, 0, 0, 0x00100010u});
    source_gpu_runtime_gp0(0xE1000000u);
    // One waiting texture page word still leaves the model ready; the second one ends that.
    EXPECT_EQ(source_gpu_runtime_ready(), 1);
    source_gpu_runtime_gp0(0xE1000000u);
    EXPECT_EQ(source_gpu_runtime_ready(), 0);
    EXPECT_EQ(source_gpu_runtime_status_bits() & (1u << 26), 0u); // not ready for a command
}

TEST_F(SourceGpuModel, StatusBitsOfAnIdleModelAndOfAReadback) {
    EXPECT_EQ(source_gpu_runtime_status_bits(), (1u << 26) | (1u << 28));
    // Selects the transfer direction from VRAM to the CPU, so that the DMA request bit 25 follows
    // the readback.
    source_gpu_runtime_gp1(0x04000003u);
    send({0xC0000000u, 0, 0x00020002u}); // 2 x 2: two words
    // The mask keeps bits 25 to 28. Bit 26 has to be clear here, because no new command is
    // accepted during a readback.
    EXPECT_EQ(source_gpu_runtime_status_bits() & (0xFu << 25), (1u << 25) | (1u << 27) | (1u << 28));
    // 2 x 2 pixels of 16 bits fill two words, so the second read drains the transfer and bit 27
    // drops.
    source_gpu_runtime_read();
    source_gpu_runtime_read();
    EXPECT_EQ(source_gpu_runtime_status_bits() & (1u << 27), 0u);
}

TEST(SourceGpuOff, EveryQueryGivesItsOffAnswer) {
    // Leaves the model uninitialized. The fixture is not used because its SetUp would start it.
    psx::source_gpu::reset_for_tests();
    EXPECT_EQ(source_gpu_runtime_active(), 0);
    EXPECT_EQ(source_gpu_runtime_ready(), -2);
    EXPECT_EQ(source_gpu_runtime_cycles_to_event(), 0xFFFFFFFFu);
    EXPECT_EQ(source_gpu_runtime_cycles_to_slice_deadline(), 0xFFFFFFFFu);
    EXPECT_EQ(source_gpu_runtime_status_bits(), 0u);
    EXPECT_EQ(source_gpu_runtime_set_frame_returns(3), 0);
    EXPECT_EQ(source_gpu_service_perturb("service_cycle"), 0);
    // The same word ends the process when the model is running, as Command1F shows.
    source_gpu_runtime_gp0(0x1F000000u); // ignored, not rejected
}

TEST_F(SourceGpuModel, DuePointsAreTheNearerOfRasterAndSlice) {
    EXPECT_EQ(source_gpu_runtime_cycles_to_event(), 128u);
    psx_cycle_count = 100;
    // The clock moved but no step ran, so the due point stays at 128 and the answer is the
    // distance left to it.
    EXPECT_EQ(source_gpu_runtime_cycles_to_event(), 28u);
    run_to(128);
    EXPECT_EQ(source_gpu_runtime_cycles_to_event(), 128u);
    // 2027 cycles to the first active segment's end.
    EXPECT_EQ(source_gpu_runtime_cycles_to_slice_deadline(), 2027u - 128u);
}

TEST_F(SourceGpuModel, AnUnmaskedVBlankOrDmaInterruptBoundsTheSliceByTheDuePoints) {
    EXPECT_EQ(source_gpu_runtime_cycles_to_slice_deadline(), 2027u); // the first segment edge
    for (uint32_t mask : {0x001u, 0x002u, 0x200u, 0x400u}) {
        i_mask = mask;
        // Of the four masks, 0x001 leaves the deadline at the segment edge; 0x002, 0x200 and 0x400
        // each pull it in to the next due point at 128.
        EXPECT_EQ(source_gpu_runtime_cycles_to_slice_deadline(), mask == 0x001u ? 2027u : 128u) << mask;
    }
    // i_mask is a global that TearDown does not restore, so it is cleared here for the tests that
    // follow.
    i_mask = 0;
}

TEST_F(SourceGpuModel, PerturbHookChangesOnlyWhatItNames) {
    // An unrecognized name changes nothing and returns 0, so a mistyped name is noticed by
    // checking the result.
    EXPECT_EQ(source_gpu_service_perturb(""), 0);
    EXPECT_EQ(source_gpu_service_perturb("unknown"), 0);
    EXPECT_EQ(source_gpu_service_perturb("service_budget"), 1);
    EXPECT_EQ(state().budget, 1);
    SourceServiceSide side{};
    ASSERT_EQ(source_gpu_service_perturb("service_cycle"), 1);
    ASSERT_EQ(source_gpu_service_perturb("service_frame_returns"), 1);
    source_gpu_runtime_copy(&side, nullptr);
    EXPECT_EQ(side.clock.service_cycle, 1u);
    EXPECT_EQ(side.clock.frame_returns, 1u);
    // The service clock was moved alone; the raster's own cycle must not follow it.
    EXPECT_EQ(side.raster.cycle, 0u);
}

TEST_F(SourceGpuModel, TheFirstFrameReturnWaitsForLine256OfTheSecondFrame) {
    // Line n of the run lasts 3412 ticks when n is 0 or odd, 3413 when even; line 256 of the
    // second frame is line 519 of the run.
    uint64_t ticks = 0;
    for (int n = 0; n < 263 + 256; ++n) ticks += (n == 0 || n % 2) ? 3412 : 3413;
    // Converts ticks to CPU cycles and rounds up, since the edge counts as reached on the first
    // whole cycle at or after it. 3412 ticks give 2152.2 and so 2153.
    const uint64_t edge_cycle = (ticks * 65536 + 103895) / 103896;
    uint64_t now = 0;
    // Steps from one due point to the next, as a running machine would. A distance of 0 means a
    // frame return is pending.
    while (source_gpu_runtime_cycles_to_event() != 0) {
        now += source_gpu_runtime_cycles_to_event();
        run_to(now);
        // Bounds the loop: if the return never became pending, the loop would not end by itself.
        ASSERT_LT(now, edge_cycle + 1000);
    }
    SourceServiceSide side{};
    source_gpu_runtime_copy(&side, nullptr);
    EXPECT_EQ(side.clock.return_pending, 1u);
    // Has to be the exact edge, although the loop above tolerates a delay of up to 1000 cycles.
    EXPECT_EQ(side.clock.return_cycle, edge_cycle);
    EXPECT_EQ(side.raster.line, 256u);
    EXPECT_EQ(source_gpu_runtime_cycles_to_slice_deadline(), 0u);
}

TEST_F(SourceGpuModel, ResetCommandClearsTheQueueAndTheDrawingState) {
    full_area();
    // The copy starts at once and leaves the budget at -514, so both E1 words are still queued
    // when the reset arrives.
    send({0x80000000u, 0, 0, 0x00100010u, 0xE1000000u, 0xE1000000u});
    source_gpu_runtime_gp1(0x05000000u | (100u << 10));
    source_gpu_runtime_gp1(0x00000000u);
    const SourceCommandState st = state();
    EXPECT_EQ(st.queued, 0u);
    EXPECT_EQ(st.budget, 0); // a debt is forgiven
    EXPECT_EQ(st.draw_x2, 0);
    SourceServiceSide side{};
    source_gpu_runtime_copy(&side, nullptr);
    EXPECT_EQ(side.raster.display_start_y, 0u);
    EXPECT_EQ(side.raster.display_y2, 256u);
}

// ---- What the GPU core receives ----------------------------------------------------------

TEST_F(SourceGpuModel, AQuadIsHandedOverAsItsFirstTriangleThenTheWholePacket) {
    source_gpu_runtime_set_dispatch_sink(record);
    full_area();
    g_recorded.clear();
    const std::vector<uint32_t> quad = {0x28123456u, 0x00000000u, 0x0000000Au, 0x000A0000u, 0x000A000Au};
    for (uint32_t w : quad) source_gpu_runtime_gp0(w);
    // Long enough to pay off the first half: its debt of 84 + 55 = 139 is refilled at 2 per cycle
    // before the second half may start.
    run_to(4096);
    ASSERT_EQ(g_recorded.size(), 2u);
    EXPECT_EQ(g_recorded[0].kind, 2u);
    EXPECT_EQ(g_recorded[0].words, std::vector<uint32_t>(quad.begin(), quad.begin() + 4));
    // The second record repeats all five words rather than the second triangle's vertices alone;
    // its kind tells the receiver which half to draw.
    EXPECT_EQ(g_recorded[1].kind, 3u);
    EXPECT_EQ(g_recorded[1].words, quad);
}

TEST_F(SourceGpuModel, AnUploadIsItsHeaderThenOneRecordPerDataWord) {
    source_gpu_runtime_set_dispatch_sink(record);
    full_area();
    g_recorded.clear();
    // Pixels are packed two to a word: 3 x 2 = 6 pixels make 3 data words.
    send({0xA0000000u, 0x00000000u, 0x00020003u, 0x11111111u, 0x22222222u, 0x33333333u}); // 3 x 2: 3 words
    run_to(4096);
    ASSERT_EQ(g_recorded.size(), 4u);
    EXPECT_EQ(g_recorded[0].kind, 1u);
    EXPECT_EQ(g_recorded[0].words, (std::vector<uint32_t>{0xA0000000u, 0, 0x00020003u}));
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(g_recorded[i].kind, 4u);
        EXPECT_EQ(g_recorded[i].words, std::vector<uint32_t>{0x11111111u * i});
    }
    // The transfer ended with its last data word, so the next word is read as a command again.
    EXPECT_EQ(state().phase, 0u);
}

TEST_F(SourceGpuModel, APolylineIsOneLinePerSegmentAndItsTerminatorNothing) {
    source_gpu_runtime_set_dispatch_sink(record);
    full_area();
    g_recorded.clear();
    // Four vertices make three segments. Each record repeats the command word and starts at the
    // vertex where the previous one ended.
    send({0x48AABBCCu, 0x00000000u, 0x00000010u, 0x00100010u, 0x00100000u, 0x55555555u, 0xE1000005u});
    run_to(8192);
    ASSERT_EQ(g_recorded.size(), 4u);
    const std::vector<std::vector<uint32_t>> lines = {
        {0x48AABBCCu, 0x00000000u, 0x00000010u},
        {0x48AABBCCu, 0x00000010u, 0x00100010u},
        {0x48AABBCCu, 0x00100010u, 0x00100000u},
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(g_recorded[i].kind, 1u);
        EXPECT_EQ(g_recorded[i].words, lines[i]) << i;
    }
    // The command behind the terminator starts normally.
    EXPECT_EQ(g_recorded[3].words, std::vector<uint32_t>{0xE1000005u});
    EXPECT_EQ(state().texpage, 5u);
}

TEST_F(SourceGpuModel, AShadedPolylineCarriesTheLastColourIntoTheNextSegment) {
    source_gpu_runtime_set_dispatch_sink(record);
    full_area();
    g_recorded.clear();
    send({0x58000011u, 0x00000000u, 0x00000022u, 0x00000010u, 0x00000033u, 0x00100010u, 0x55555555u});
    run_to(8192);
    ASSERT_EQ(g_recorded.size(), 2u);
    // The second segment's first word is rebuilt from command byte 0x58 and colour 0x22 of the
    // vertex it starts at, so it reads like the start of a separate line.
    EXPECT_EQ(g_recorded[1].words, (std::vector<uint32_t>{0x58000022u, 0x00000010u, 0x00000033u, 0x00100010u}));
}

TEST_F(SourceGpuModel, TheSinkResultIsChargedToTheBudget) {
    source_gpu_runtime_set_dispatch_sink([](const SourceDispatchRecord*) -> int32_t { return 40; });
    source_gpu_runtime_gp0(0xE1000000u);
    // 2 for starting the command plus the 40 returned by the sink.
    EXPECT_EQ(state().budget, -42);
}

TEST_F(SourceGpuModel, AWordAfterAnIncompleteUploadHeaderIsNotCheckedAsACommand) {
    full_area();
    send({0x80000000u, 0, 0, 0x00100010u}); // busy, so the upload header waits
    send({0xA0000000u, 0x00000000u});
    // The model has to count the words already received for the waiting header: with two of three
    // present, this one is a size and its top byte carries no command.
    source_gpu_runtime_gp0(0xFF000000u); // the size word, whatever its top byte
    EXPECT_EQ(state().queued, 3u);
    source_gpu_runtime_gp0(0xFF000000u); // past the header: data, still not a command
    EXPECT_EQ(state().queued, 4u);
}

TEST_F(SourceGpuModel, InterlacedDisplayModeReachesBothRasters) {
    source_gpu_runtime_gp1(0x08000024u);
    SourceServiceSide side{};
    source_gpu_runtime_copy(&side, nullptr);
    EXPECT_EQ(side.raster.display_mode, 0x24u);
    // The mode is kept in two places, one for the raster timing and one for the drawing commands,
    // and both have to change with a single write.
    EXPECT_EQ(state().gp1_display_mode, 0x24u);
}

// ---- Fatal paths -------------------------------------------------------------------------

TEST(SourceGpuChild, DISABLED_InitAfterACycle) {
    // Does not use start_model(), which would set the clock back to 0 and initialize the model
    // normally.
    psx::source_gpu::reset_for_tests();
    psx_cycle_count = 1;
    source_gpu_runtime_init();
}
TEST(SourceGpuChild, DISABLED_InitTwice) {
    start_model();
    // start_model() has already initialized the model, so this second call is the fatal one.
    source_gpu_runtime_init();
}
TEST(SourceGpuChild, DISABLED_Command1F) {
    start_model();
    source_gpu_runtime_gp0(0x1F000000u);
}
TEST(SourceGpuChild, DISABLED_Command81) {
    start_model();
    // 0x81 differs from the accepted copy command 0x80 in its low bits alone, and is still
    // rejected.
    source_gpu_runtime_gp0(0x81000000u);
}
TEST(SourceGpuChild, DISABLED_PalDisplayMode) {
    start_model();
    // A nonzero cycle shows that the message reports the current time: the parent looks for "at
    // 5".
    psx_cycle_count = 5;
    source_gpu_runtime_gp1(0x08000008u);
}
TEST(SourceGpuChild, DISABLED_OverflowBehindAFill) {
    start_model();
    full_area();
    send({0x80000000u, 0, 0, 0x00100010u});
    send({0x02000000u, 0, 0x00010001u});
    // 3 fill words and 15 more fill the queue to 18; the sixteenth of these is the nineteenth word
    // and ends the process.
    for (int i = 0; i < 16; ++i) source_gpu_runtime_gp0(0xE1000000u);
}
TEST(SourceGpuChild, DISABLED_OverflowBehindAPolygon) {
    start_model();
    full_area();
    send({0x80000000u, 0, 0, 0x00100010u});
    send({0x20000000u, 0, 0x0000000Au, 0x000A0000u});
    // The queue is full at 4 + 12 = 16 words, so the thirteenth of these is fatal.
    for (int i = 0; i < 13; ++i) source_gpu_runtime_gp0(0xE1000000u);
}
TEST(SourceGpuChild, DISABLED_ReversedTime) {
    start_model();
    run_to(500);
    psx_cycle_count = 400;
    source_gpu_runtime_advance();
}

TEST(SourceGpuFatal, EachFatalPathPrintsItsReasonAndExitsWithStatusTwo) {
    struct Case {
        const char* name;
        // Text that must appear somewhere in the child's stderr; other output around it does not
        // matter.
        std::vector<std::string> lines;
    } cases[] = {
        {"InitAfterACycle", {"[source-gpu-service] cold initialization/CPU owner required at 1\n"}},
        {"InitTwice", {"[source-gpu-service] cold initialization/CPU owner required at 0\n"}},
        {"Command1F",
         {"[source-gpu-service] rejected incoming GP0=1F000000 error=1\n"
          "[source-gpu-service] unsupported GP0 word at 0\n"}},
        {"Command81",
         {"[source-gpu-service] rejected incoming GP0=81000000 error=1\n"
          "[source-gpu-service] unsupported GP0 word at 0\n"}},
        {"PalDisplayMode", {"[source-gpu-service] unsupported GP1 control at 5\n"}},
        {"OverflowBehindAFill", {"[source-gpu-service] rejected incoming GP0=E1000000 error=2\n"}},
        {"OverflowBehindAPolygon", {"[source-gpu-service] rejected incoming GP0=E1000000 error=2\n"}},
        {"ReversedTime", {"[source-gpu-service] reversed device time at 400\n"}},
    };
    for (const Case& c : cases) {
        const auto child = run_child_case(c.name);
        // Status 2 tells the fatal path apart from a GoogleTest run that merely failed, which
        // exits with 1, and from one that returned normally, which exits with 0.
        EXPECT_EQ(child.exit_status, 2) << c.name << ": " << child.err;
        for (const auto& line : c.lines)
            EXPECT_NE(child.err.find(line), std::string::npos) << c.name << ": " << child.err;
    }
}

} // namespace
