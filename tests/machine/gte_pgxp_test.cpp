// Precise geometry: shadows follow a projected vertex through registers and memory, and
// lose exactly the halves an instruction changes.
#include <gtest/gtest.h>

#include "machine/cpu/cpu_state.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_internal.h"
#include "machine/gte/pgxp_queries.h"

namespace {

constexpr uint32_t kWordAddr = 0x80001000u;

uint32_t itype(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFFu);
}
uint32_t mfc2(uint32_t rt, uint32_t rd) { return 0x12u << 26 | 0u << 21 | rt << 16 | rd << 11; }

struct Shadow {
    int live = 0;
    uint32_t value = 0, flags = 0;
    int32_t x = 0, y = 0;
    uint16_t z = 0;
};
Shadow shadow(int space, uint32_t key) {
    Shadow s;
    EXPECT_EQ(pgxp_debug_shadow(space, key, &s.live, &s.value, &s.flags, &s.x, &s.y, &s.z), 1);
    return s;
}

class Pgxp : public ::testing::Test {
  protected:
    CPUState ctx{};
    void SetUp() override {
        pgxp_set_enabled(1);
        ASSERT_EQ(pgxp_active(), 1);
        pgxp_set_cpu_mode(0);
        pgxp_set_tolerance(0.5f);
        pgxp_set_preserve_projection(0);
        pgxp_set_position_fallback(0);
    }
    void TearDown() override {
        pgxp_set_cpu_mode(0);
        pgxp_set_tolerance(0.5f);
        pgxp_set_position_fallback(1);
        pgxp_set_enabled(0);
    }
    // RTPS projected (x, y) (16.16) at depth z into SXY2; MFC2 moves it to reg.
    void projected_into(int reg, int32_t x, int32_t y, uint16_t z) {
        const uint32_t word = (uint32_t)((x >> 16) & 0xFFFF) | (uint32_t)(y >> 16) << 16;
        pgxp_gte_push_sxy(x, y, z, word);
        ctx.gpr[reg] = word;
        psx_pgxp_cop2(&ctx, mfc2(reg, 14), word, 0);
    }
};

TEST_F(Pgxp, ByteStoreIntoTheHighHalfKeepsOnlyX) {
    const int32_t px = (10 << 16) + 0x8000, py = (20 << 16) + 0x4000;
    projected_into(8, px, py, 300);
    psx_pgxp_store(&ctx, itype(0x2B, 0, 8, 0), kWordAddr, ctx.gpr[8]); // SW r8
    Shadow s = shadow(0, kWordAddr);
    EXPECT_EQ(s.flags & 0x07u, 0x07u);
    psx_pgxp_store(&ctx, itype(0x28, 0, 9, 2), kWordAddr + 2, 0x55); // SB into byte 2
    s = shadow(0, kWordAddr);
    EXPECT_EQ(s.live, 1);
    EXPECT_EQ(s.flags & 0x07u, 0x01u) << "x stays, y and z go";
    EXPECT_EQ(s.x, px);
    EXPECT_EQ(s.z, 0);
    EXPECT_EQ(s.value, ((20u << 16 | 10u) & 0xFF00FFFFu) | 0x00550000u);
}

TEST_F(Pgxp, HalfLoadOfAPreciseLowHalfGivesXAndTheSignExtension) {
    const int32_t px = (-10 * 65536) + 0x3000;
    projected_into(8, px, 7 << 16, 0);
    const uint32_t word = ctx.gpr[8];
    psx_pgxp_store(&ctx, itype(0x2B, 0, 8, 0), kWordAddr, word);
    psx_pgxp_load(&ctx, itype(0x21, 0, 10, 0), kWordAddr, 0xFFFFFFF6u); // LH r10 of 0xFFF6
    const Shadow r = shadow(1, 10);
    EXPECT_EQ(r.flags, 0x03u);
    EXPECT_EQ(r.x, px);
    EXPECT_EQ(r.y, (int32_t)0xFFFF0000) << "-1 as 16.16";
}

TEST_F(Pgxp, AddImmediateZeroCopiesAndACarryOutOfTheLowHalfDropsPrecision) {
    pgxp_set_cpu_mode(1);
    projected_into(8, (-8 << 16) + 0x2000, 5 << 16, 0);
    const uint32_t v = ctx.gpr[8];                      // low half 0xFFF8
    psx_pgxp_alu(&ctx, itype(0x09, 8, 11, 0), v, v, 0); // ADDIU r11, r8, 0
    const Shadow copy = shadow(1, 11), source = shadow(1, 8);
    EXPECT_EQ(copy.flags, source.flags);
    EXPECT_EQ(copy.x, source.x);
    EXPECT_EQ(copy.y, source.y);
    psx_pgxp_alu(&ctx, itype(0x09, 8, 12, 0x10), v + 0x10, v, 0); // 0xFFF8 + 0x10 carries
    const Shadow carried = shadow(1, 12);
    EXPECT_EQ(carried.flags, 0u);
    EXPECT_EQ(carried.value, v + 0x10);
    EXPECT_EQ(carried.live, 1);
}

TEST_F(Pgxp, ToleranceRejectsAQuarterPixelBeyondItsWindow) {
    const uint32_t word = (20u << 16) | 10u;
    const int32_t px = (10 << 16) + 0xC000; // SX + 0.75
    pgxp_gte_push_sxy(px, 20 << 16, 0, word);
    pgxp_store_gte_reg(kWordAddr, 14);
    int32_t x = 0, y = 0;
    uint16_t z = 9;
    EXPECT_EQ(pgxp_accept(px, 20 << 16, 10, 20, word, 0x03), 2);
    EXPECT_EQ(pgxp_get_precise_vertex(kWordAddr, word, 10, 20, &x, &y, &z), 0);
    EXPECT_EQ(x, 10 << 16) << "the integer is used";
    pgxp_set_tolerance(-1.0f);
    EXPECT_EQ(pgxp_get_precise_vertex(kWordAddr, word, 10, 20, &x, &y, &z), 2);
    EXPECT_EQ(x, px);
}

TEST_F(Pgxp, FlagBitsAboveTheElevenBitCoordinateMoveThePrecisePosition) {
    // The half 0x0C05 has a flag in bit 11; the GPU draws its low 11 bits, 0x405 = -1019.
    const uint32_t word = (3u << 16) | 0x0C05u;
    const int32_t px = (0x0C05 << 16) + 0x8000;
    pgxp_gte_push_sxy(px, (3 << 16) + 0x8000, 0, word);
    pgxp_store_gte_reg(kWordAddr, 14);
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    const int32_t sx = -1019; // 0x405 sign-extended from 11 bits
    EXPECT_EQ(pgxp_get_precise_vertex(kWordAddr, word, sx, 3, &x, &y, &z), 2);
    EXPECT_EQ(x, (sx << 16) + 0x8000);
}

TEST_F(Pgxp, SwitchingOffAndOnMakesEveryShadowStale) {
    projected_into(8, 1 << 16, 2 << 16, 0);
    EXPECT_EQ(shadow(1, 8).live, 1);
    pgxp_set_enabled(0);
    pgxp_set_enabled(1);
    EXPECT_EQ(shadow(1, 8).live, 0);
}

TEST_F(Pgxp, RollbackRestoresShadowsAndGeneration) {
    projected_into(8, (4 << 16) + 0x100, 6 << 16, 0);
    psx_pgxp_store(&ctx, itype(0x2B, 0, 8, 0), kWordAddr, ctx.gpr[8]);
    const Shadow mem = shadow(0, kWordAddr), reg = shadow(1, 8);
    const uint32_t p = pgxp_test_generation();

    pgxp_checkpoint_begin();
    psx_pgxp_store(&ctx, itype(0x28, 0, 9, 0), kWordAddr, 0x77);      // SB changes the word
    psx_pgxp_alu(&ctx, itype(0x0F, 0, 8, 0x1234), 0x12340000u, 0, 0); // LUI r8
    pgxp_invalidate_all();
    pgxp_checkpoint_rollback();

    const Shadow mem2 = shadow(0, kWordAddr), reg2 = shadow(1, 8);
    EXPECT_EQ(pgxp_test_generation(), p);
    EXPECT_EQ(mem2.live, 1);
    EXPECT_EQ(mem2.value, mem.value);
    EXPECT_EQ(mem2.flags, mem.flags);
    EXPECT_EQ(mem2.x, mem.x);
    EXPECT_EQ(reg2.value, reg.value);
    EXPECT_EQ(reg2.x, reg.x);
}

TEST_F(Pgxp, UndoLogThatCannotGrowInvalidatesInsteadOfRestoring) {
    projected_into(8, 4 << 16, 6 << 16, 0);
    psx_pgxp_store(&ctx, itype(0x2B, 0, 8, 0), kWordAddr, ctx.gpr[8]);
    const uint32_t p = pgxp_test_generation();
    psx::pgxp::fail_next_undo_growth_for_tests();
    pgxp_checkpoint_begin();
    psx_pgxp_store(&ctx, itype(0x28, 0, 9, 0), kWordAddr + 0x100, 0x77);
    pgxp_checkpoint_rollback();
    EXPECT_EQ(pgxp_test_generation(), p + 1);
    EXPECT_EQ(shadow(0, kWordAddr).live, 0);
}

TEST_F(Pgxp, WordShadowsRefuseMisalignedAndKseg2Addresses) {
    PGXPWordShadow s{};
    EXPECT_EQ(pgxp_capture_word_shadow(kWordAddr + 2, 0, &s), 0);
    EXPECT_EQ(pgxp_capture_word_shadow(0xC0001000u, 0, &s), 0);
    EXPECT_EQ(pgxp_capture_word_shadow(kWordAddr, 0, &s), 1);
    EXPECT_EQ(pgxp_restore_word_shadow(kWordAddr, 0, &s), 0) << "only inside a checkpoint";
}

TEST_F(Pgxp, SuppressionDefersInvalidationToTheOutermostEnd) {
    const uint32_t p = pgxp_test_generation();
    pgxp_suppress_begin();
    pgxp_suppress_begin();
    EXPECT_EQ(pgxp_test_active(), 0);
    pgxp_invalidate_all();
    pgxp_suppress_end();
    EXPECT_EQ(pgxp_test_generation(), p);
    pgxp_suppress_end();
    EXPECT_EQ(pgxp_test_generation(), p + 1);
    EXPECT_EQ(pgxp_test_active(), 1);
}

} // namespace
