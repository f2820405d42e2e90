/*
 * Runs a guest executable through the interpreter, then compares the words it left in memory,
 * vertex by vertex, with direct GTE calls on a second CPUState. The guest must finish first,
 * because the reference loop reads its results from GUEST_RESULT_ADDR as it computes each expected
 * pair.
 */
#include <gtest/gtest.h>

#include <string>

#include "machine/cpu/cpu_state.h"
#include "machine/gte/gte.h"
#include "machine/memory/bus.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace {

struct Vertex {
    int16_t x, y;
    int32_t z;
};
// Entry i is checked against guest result i, so values and order must match what the guest
// projects.
constexpr Vertex kVertices[8] = {{0, 0, 0},          {100, 50, -100},  {-200, 80, 300}, {300, -300, -580},
                                 {1000, 1000, -590}, {-50, -50, 2000}, {7, 9, -600},    {32767, -32768, 100}};

// The interpreter's coprocessor moves and commands must give what the GTE itself gives
// for the same register writes.
TEST(GteGuestProgram, InterpretedProjectionMatchesDirectGteCalls) {
    CPUState ctx;
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/gte_project.exe", &exe), "");
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC);
    EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR + 4), 8u);

    CPUState ref{};
    // SR bit 30 marks coprocessor 2 usable.
    ref.cop0[PSX_COP0_SR] = 0x40000000;
    // Identity rotation (0x1000 is 1.0), translation (40, -25, 600), screen offset (160, 120) in
    // 16.16, projection distance 300.
    const uint32_t ctrl[][2] = {{0, 0x1000},        {1, 0},   {2, 0x1000},      {3, 0},           {4, 0x1000}, {5, 40},
                                {6, (uint32_t)-25}, {7, 600}, {24, 160u << 16}, {25, 120u << 16}, {26, 300}};
    for (const auto& c : ctrl) gte_write_ctrl(&ref, c[0], c[1]);
    for (int i = 0; i < 8; ++i) {
        const Vertex& v = kVertices[i];
        // The uint16_t casts keep a negative x out of y's half: -200 packs as 0xFF38.
        gte_write_data(&ref, 0, (uint32_t)(uint16_t)v.x | (uint32_t)(uint16_t)v.y << 16);
        gte_write_data(&ref, 1, (uint32_t)v.z);
        psx_hle_gte_execute(&ref, 0x0180001);
        EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR + 8 + 8 * i), gte_read_data(&ref, 14)) << "vertex " << i;
        EXPECT_EQ(psx_read_word(GUEST_RESULT_ADDR + 12 + 8 * i), gte_read_data(&ref, 19)) << "vertex " << i;
    }
    // The projection is not trivial: the first vertex lands on the screen offset plus translation.
    EXPECT_NE(psx_read_word(GUEST_RESULT_ADDR + 8), 0u);
}

} // namespace
