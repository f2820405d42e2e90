// Precise geometry: shadows follow a projected vertex through registers and memory, and
// lose exactly the halves an instruction changes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "machine/cpu/cpu_state.h"
#include "machine/gte/pgxp.h"
#include "machine/gte/pgxp_internal.h"
#include "machine/gte/pgxp_queries.h"

namespace {

constexpr uint32_t kWordAddr = 0x80001000u;

// The mask keeps a sign-extended negative immediate from spilling into the rt field.
uint32_t itype(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFFu);
}
uint32_t mfc2(uint32_t rt, uint32_t rd) { return 0x12u << 26 | 0u << 21 | rt << 16 | rd << 11; }

// x and y are 16.16 fixed point. In flags, bits 0, 1 and 2 mark x, y and z as precise.
struct Shadow {
    int live = 0;
    uint32_t value = 0, flags = 0;
    int32_t x = 0, y = 0;
    uint16_t z = 0;
};
// Space 0 is keyed by guest address and space 1 by register number. The lookup is expected to
// succeed even for a stale entry, so callers must check live before they trust the other fields.
Shadow shadow(int space, uint32_t key) {
    Shadow s;
    EXPECT_EQ(pgxp_debug_shadow(space, key, &s.live, &s.value, &s.flags, &s.x, &s.y, &s.z), 1);
    return s;
}

class Pgxp : public ::testing::Test {
  protected:
    CPUState ctx{};
    // These settings are global rather than part of ctx, so every test sets them again and starts
    // from the same state whatever ran before it.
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
        // Packs the integer parts as the GTE would show them. The mask matters for a negative x,
        // whose sign bits would otherwise overwrite y: x = -9.8125 gives the low half 0xFFF6.
        const uint32_t word = (uint32_t)((x >> 16) & 0xFFFF) | (uint32_t)(y >> 16) << 16;
        // The push has to come before the MFC2 hook, which takes its shadow from SXY2. The hooks
        // only track precision and no instruction is executed here, so the register value is set
        // by hand.
        pgxp_gte_push_sxy(x, y, z, word);
        ctx.gpr[reg] = word;
        psx_pgxp_cop2(&ctx, mfc2(reg, 14), word, 0);
    }
};

TEST_F(Pgxp, ByteStoreIntoTheHighHalfKeepsOnlyX) {
    // The vertex is (10.5, 20.25), which packs to 0x0014000A.
    const int32_t px = (10 << 16) + 0x8000, py = (20 << 16) + 0x4000;
    projected_into(8, px, py, 300);
    psx_pgxp_store(&ctx, itype(0x2B, 0, 8, 0), kWordAddr, ctx.gpr[8]); // SW r8
    Shadow s = shadow(0, kWordAddr);
    EXPECT_EQ(s.flags & 0x07u, 0x07u);
    // Byte 2 is the low byte of the y half, so the word becomes 0x0055000A. The x half is
    // untouched and keeps its fraction, while the shadow's value must follow the new word for the
    // entry to stay usable.
    psx_pgxp_store(&ctx, itype(0x28, 0, 9, 2), kWordAddr + 2, 0x55); // SB into byte 2
    s = shadow(0, kWordAddr);
    EXPECT_EQ(s.live, 1);
    EXPECT_EQ(s.flags & 0x07u, 0x01u) << "x stays, y and z go";
    EXPECT_EQ(s.x, px);
    EXPECT_EQ(s.z, 0);
    EXPECT_EQ(s.value, ((20u << 16 | 10u) & 0xFF00FFFFu) | 0x00550000u);
}

TEST_F(Pgxp, HalfLoadOfAPreciseLowHalfGivesXAndTheSignExtension) {
    // This is -9.8125. Its integer part rounds down to -10, so the low half is 0xFFF6.
    const int32_t px = (-10 * 65536) + 0x3000;
    projected_into(8, px, 7 << 16, 0);
    const uint32_t word = ctx.gpr[8];
    psx_pgxp_store(&ctx, itype(0x2B, 0, 8, 0), kWordAddr, word);
    // LH takes only the low half and fills the upper half with its sign. The old y of 7 must
    // therefore not survive: y becomes exactly -1, which counts as precise.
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
    // 0x0005FFF8 + 0x10 is 0x00060008: the carry changes the high half from 5 to 6, so the halves
    // can no longer be treated as separate coordinates. Both lose their precision, yet the entry
    // stays live with the new value.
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
    // Moves the SXY2 shadow straight to memory, without passing through a general register.
    pgxp_store_gte_reg(kWordAddr, 14);
    int32_t x = 0, y = 0;
    uint16_t z = 9;
    EXPECT_EQ(pgxp_accept(px, 20 << 16, 10, 20, word, 0x03), 2);
    // The precise x is 0.75 above the integer, outside the 0.5 window, so the query returns 0 and
    // hands back the integer position.
    EXPECT_EQ(pgxp_get_precise_vertex(kWordAddr, word, 10, 20, &x, &y, &z), 0);
    EXPECT_EQ(x, 10 << 16) << "the integer is used";
    // A negative tolerance lifts the limit, so the same shadow and word now give the precise x and
    // a result of 2.
    pgxp_set_tolerance(-1.0f);
    EXPECT_EQ(pgxp_get_precise_vertex(kWordAddr, word, 10, 20, &x, &y, &z), 2);
    EXPECT_EQ(x, px);
}

TEST_F(Pgxp, FlagBitsAboveTheElevenBitCoordinateMoveThePrecisePosition) {
    // The half 0x0C05 has a flag in bit 11; the GPU draws its low 11 bits, 0x405 = -1019.
    const uint32_t word = (3u << 16) | 0x0C05u;
    // The precise x is 3077.5 while the GPU draws at -1019. The query has to shift it by the
    // whole-pixel difference, -4096, which keeps the fraction and gives -1018.5. The offset of
    // exactly 0.5 still passes the default tolerance.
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
    // The second enable must not revive what was recorded before the first disable, since memory
    // and registers may have changed unseen in between. The last test uses the same pair of calls
    // to reset its shadows.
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
    // The checkpoint covers three kinds of change: a memory shadow, a register shadow and the
    // generation. The generation has to be rolled back too, because invalidation advances it and
    // the restored entries would otherwise still count as stale.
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
    // Armed before the checkpoint opens, so that the first growth of the log inside it is the one
    // that fails.
    psx::pgxp::fail_next_undo_growth_for_tests();
    pgxp_checkpoint_begin();
    // This store touches a different word from the one checked below. That word goes stale all the
    // same, because without a complete log the rollback drops every shadow instead of restoring
    // some of them.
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
    // The capture just above succeeded, so the refusal comes from the missing checkpoint and not
    // from a bad address or an empty shadow.
    EXPECT_EQ(pgxp_restore_word_shadow(kWordAddr, 0, &s), 0) << "only inside a checkpoint";
}

TEST_F(Pgxp, SuppressionDefersInvalidationToTheOutermostEnd) {
    const uint32_t p = pgxp_test_generation();
    pgxp_suppress_begin();
    pgxp_suppress_begin();
    EXPECT_EQ(pgxp_test_active(), 0);
    // The request is remembered, not lost. The inner end leaves the generation at p, and the outer
    // end applies it as a single step to p + 1.
    pgxp_invalidate_all();
    pgxp_suppress_end();
    EXPECT_EQ(pgxp_test_generation(), p);
    pgxp_suppress_end();
    EXPECT_EQ(pgxp_test_generation(), p + 1);
    EXPECT_EQ(pgxp_test_active(), 1);
}

// The ALU hook's shortcut for instructions whose shadow is plain, against the rules in full:
// random arithmetic over registers that hold projected vertices, run once through each, leave
// every register's shadow the same after each step.
TEST_F(Pgxp, TheAluShortcutLeavesWhatTheFullRulesLeave) {
    // Function codes of the register-form instructions: shifts, HI/LO moves, arithmetic, logic and
    // compares. Multiply and divide are left out, so HI and LO change only through 0x11 and 0x13.
    static const uint32_t kFuncts[] = {0x00, 0x02, 0x03, 0x04, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13,
                                       0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B};
    // The arguments of one hook call. They are computed once, before either pass, so both passes
    // see identical input.
    struct Step {
        uint32_t word, result, a, b;
    };
    // The stream and its operands, worked out on a plain register file (HI/LO included).
    std::vector<Step> steps;
    uint32_t g[32] = {}, hi = 0x12345678u, lo = 0x9ABC0000u;
    // The fixed seed makes mt19937 produce the same stream on every run, so a reported step number
    // can be reproduced.
    std::mt19937 rng(0x2545F491u);
    auto next = [&] { return (uint32_t)rng(); };
    auto reg = [&] { return next() & 7; }; // r0..r7: moves from and to r0 among them
    for (int i = 0; i < 4000; ++i) {
        const uint32_t rs = reg(), rt = reg(), rd = reg(), sa = next() >> 27;
        const uint32_t s = g[rs], t = g[rt];
        if (next() & 1) {
            const uint32_t fn = kFuncts[next() % (sizeof kFuncts / sizeof kFuncts[0])];
            const uint32_t w = rs << 21 | rt << 16 | rd << 11 | sa << 6 | fn;
            uint32_t r = 0;
            switch (fn) {
                case 0x00: r = t << sa; break;
                case 0x02: r = t >> sa; break;
                case 0x03: r = (uint32_t)((int32_t)t >> sa); break;
                case 0x04: r = t << (s & 31); break;
                case 0x06: r = t >> (s & 31); break;
                case 0x07: r = (uint32_t)((int32_t)t >> (s & 31)); break;
                case 0x10: r = hi; break;
                case 0x12: r = lo; break;
                case 0x11: hi = s; break;
                case 0x13: lo = s; break;
                case 0x20:
                case 0x21: r = s + t; break;
                case 0x22:
                case 0x23: r = s - t; break;
                case 0x24: r = s & t; break;
                case 0x25: r = s | t; break;
                case 0x26: r = s ^ t; break;
                case 0x27: r = ~(s | t); break;
                case 0x2A: r = (int32_t)s < (int32_t)t ? 1u : 0u; break;
                case 0x2B: r = s < t ? 1u : 0u; break;
            }
            if (fn == 0x11 || fn == 0x13) {
                // Moves to HI or LO write no general register, so the result passed is the moved
                // value and g stays as it was, whatever rd holds.
                steps.push_back({w, s, s, t});
            } else {
                // Register 0 discards writes: g[0] stays zero, and the step reports a result of 0.
                if (rd) g[rd] = r;
                const bool by_sa = fn <= 0x03;
                const bool by_reg = fn >= 0x04 && fn <= 0x07;
                // Shifts pass the shifted value first and the amount second; the others pass rs,
                // then rt. For an arithmetic right shift of 0x80000000 by 4, the step holds result
                // 0xF8000000, a = 0x80000000 and b = 4.
                steps.push_back({w, rd ? r : 0, by_sa || by_reg ? t : s, by_sa ? sa : by_reg ? (s & 31) : t});
            }
        } else {
            // About a quarter of the immediates are forced to zero, so plain register copies such
            // as ADDIU with 0 turn up often.
            const uint32_t op = 0x08 + (next() & 7), imm = (next() & 3) == 0 ? 0 : next() & 0xFFFF;
            // Adds and both compares use the sign-extended form, even the unsigned compare, where
            // 0xFFFF stands for 0xFFFFFFFF. The logical operations use the zero-extended imm.
            const uint32_t simm = (uint32_t)(int32_t)(int16_t)imm;
            uint32_t r = 0;
            switch (op) {
                case 0x08:
                case 0x09: r = s + simm; break;
                case 0x0A: r = (int32_t)s < (int32_t)simm ? 1u : 0u; break;
                case 0x0B: r = s < simm ? 1u : 0u; break;
                case 0x0C: r = s & imm; break;
                case 0x0D: r = s | imm; break;
                case 0x0E: r = s ^ imm; break;
                case 0x0F: r = imm << 16; break;
            }
            if (rt) g[rt] = r;
            // The second operand is 0 because the immediate is already in the instruction word.
            steps.push_back({itype(op, rs, rt, imm), rt ? r : 0, s, 0});
        }
    }
    // Each pass from the same shadows: four projected vertices in r1..r4.
    auto pass = [&](bool shortcut) {
        pgxp_set_enabled(0);
        pgxp_set_enabled(1);
        // Register 1 gets x = 37.25, y = 11.09375 and depth 100. The fraction of x grows by a
        // quarter per register, so register 4 lands on a whole number, 149.
        for (int r = 1; r <= 4; ++r) projected_into(r, (r * 37 << 16) + 0x4000 * r, (r * 11 << 16) + 0x1800, 100 * r);
        std::vector<Shadow> after;
        for (const Step& st : steps) {
            if (shortcut)
                psx_pgxp_alu(&ctx, st.word, st.result, st.a, st.b);
            else
                pgxp_test_alu_rules(st.word, st.result, st.a, st.b);
            // Records all 34 register entries after every step, not just the destination, so an
            // unwanted change elsewhere is caught at the step that made it. The failure message
            // divides by the same 34 and must change with it.
            for (uint32_t r = 0; r < 34; ++r) after.push_back(shadow(1, r));
        }
        return after;
    };
    const std::vector<Shadow> with = pass(true), without = pass(false);
    ASSERT_EQ(with.size(), without.size());
    // Counts live entries with both x and y precise. Without this check the comparison could pass
    // on shadows that carry no precision at all.
    size_t precise = 0;
    for (size_t i = 0; i < with.size(); ++i) {
        const Shadow &a = with[i], &b = without[i];
        // A stale shadow's fields are whatever the last pass left.
        ASSERT_TRUE(a.live == b.live &&
                    (!a.live || (a.value == b.value && a.flags == b.flags && a.x == b.x && a.y == b.y && a.z == b.z)))
            << "step " << i / 34 << " register " << i % 34;
        precise += a.live && (a.flags & 3u) == 3u;
    }
    EXPECT_GT(precise, 1000u); // the vertices' shadows took part
}

} // namespace
