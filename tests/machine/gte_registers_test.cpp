/*
 * Checks the rules for GTE register words and the side effects of running a command. Register
 * tests write through the accessors or poke the raw arrays, then compare what is read and often
 * the stored word as well; the unpacked GTEState is held to the same rules. Execution tests go
 * through gte_execute, which charges latency, reports projections and consults the projection
 * hook, and compare it with psx_hle_gte_execute, which leaves the ready cycle alone. The hooks and
 * the replay bracket are shared by the whole process, so a test that sets one has to put it back
 * before it ends.
 */
#include <gtest/gtest.h>

#include "machine/clock/guest_clock.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/gte/gte.h"

using namespace VAVAdadiz::GTE;

namespace {

CPUState zeroed() {
    CPUState s;
    std::memset(&s, 0, sizeof s);
    return s;
}

struct DataCase {
    const char* what;
    unsigned reg;
    uint32_t written;
    uint32_t read_back;
};

// Signed halfword registers (VZ, IR) extend bit 15 and unsigned ones (OTZ, SZ) clear the high
// half: 0x00018000 becomes 0xFFFF8000 in IR1 but 0x00008000 in SZ3. The packed and 32-bit
// registers keep every bit.
TEST(GteRegisters, DataWritesStoreAndReadBackInCanonicalForm) {
    const DataCase cases[] = {
        {"VXY0 raw", 0, 0x8001FFFEu, 0x8001FFFEu},
        {"VZ0 sign-extends", 1, 0x00008001u, 0xFFFF8001u},
        {"VZ1 drops high half", 3, 0x12347FFFu, 0x00007FFFu},
        {"VZ2 sign-extends", 5, 0xABCD8000u, 0xFFFF8000u},
        {"RGBC raw", 6, 0xDEADBEEFu, 0xDEADBEEFu},
        {"OTZ zero-extends", 7, 0xFFFF8001u, 0x00008001u},
        {"IR0 sign-extends", 8, 0x0001F000u, 0xFFFFF000u},
        {"IR1 sign-extends", 9, 0x00018000u, 0xFFFF8000u},
        {"IR3 positive", 11, 0x7FFF0123u, 0x00000123u},
        {"SXY0 raw", 12, 0x80017FFEu, 0x80017FFEu},
        {"SZ0 zero-extends", 16, 0xFFFFFFFFu, 0x0000FFFFu},
        {"SZ3 zero-extends", 19, 0x00018000u, 0x00008000u},
        {"RGB1 raw", 21, 0x01020304u, 0x01020304u},
        {"RES1 raw", 23, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"MAC0 raw", 24, 0x80000000u, 0x80000000u},
        {"MAC3 raw", 27, 0x7FFFFFFFu, 0x7FFFFFFFu},
        {"LZCS raw", 30, 0xF0000000u, 0xF0000000u},
    };
    for (const auto& c : cases) {
        CPUState s = zeroed();
        gte_write_data(&s, c.reg, c.written);
        EXPECT_EQ(gte_read_data(&s, c.reg), c.read_back) << c.what;
        // The conversion has to happen on the write. Extending only in gte_read_data would pass
        // the check above and fail here.
        EXPECT_EQ(s.gte_data[c.reg], c.read_back) << c.what << " (stored word)";
    }
}

TEST(GteRegisters, PackedColourFollowsIr) {
    // Component = 0 for IR <= 0, else min(IR >> 7, 31).
    const struct {
        int16_t ir;
        uint32_t component;
    } cases[] = {{0, 0},      {-1, 0},     {-0x8000, 0}, {0x7F, 0},    {0x80, 1},
                 {0xFFF, 31}, {0xF80, 31}, {0x1000, 31}, {0x7FFF, 31}, {0x4FF, 9}};
    for (const auto& c : cases) {
        CPUState s = zeroed();
        // The cast to uint16_t hands over -1 as 0x0000FFFF. Without sign extension on the write it
        // would count as a large positive value and pack to 31 instead of 0.
        gte_write_data(&s, 9, (uint32_t)(uint16_t)c.ir);
        gte_write_data(&s, 10, (uint32_t)(uint16_t)c.ir);
        gte_write_data(&s, 11, (uint32_t)(uint16_t)c.ir);
        const uint32_t want = c.component | c.component << 5 | c.component << 10;
        EXPECT_EQ(gte_read_data(&s, 28), want) << c.ir;
        EXPECT_EQ(gte_read_data(&s, 29), want) << c.ir;
        // IRGB and ORGB are derived from IR1 to IR3, yet their stored words must follow as well.
        // For 0x4FF each component is 1279 / 128, cut to 9.
        EXPECT_EQ(s.gte_data[28], want) << c.ir;
        EXPECT_EQ(s.gte_data[29], want) << c.ir;
    }
}

TEST(GteRegisters, IrgbWriteSetsIrAndOrgbWriteIsIgnored) {
    CPUState s = zeroed();
    gte_write_data(&s, 28, 0x7FFF);
    // Each 5-bit field goes to its IR shifted left by 7, so 31 becomes 0xF80. Packing shifts right
    // by 7 again, which is why the value survives the round trip.
    for (unsigned r = 9; r <= 11; ++r) EXPECT_EQ(gte_read_data(&s, r), 0xF80u);
    EXPECT_EQ(gte_read_data(&s, 28), 0x7FFFu);
    EXPECT_EQ(gte_read_data(&s, 29), 0x7FFFu);

    gte_write_data(&s, 28, 0xFFFF8421u); // R 1, G 1, B 1, high bits dropped
    EXPECT_EQ(gte_read_data(&s, 9), 0x80u);
    EXPECT_EQ(gte_read_data(&s, 10), 0x80u);
    EXPECT_EQ(gte_read_data(&s, 11), 0x80u);
    EXPECT_EQ(gte_read_data(&s, 28), 0x0421u);

    // The whole data array is compared, because a write to ORGB that leaked into IR1 to IR3 would
    // also change the colour.
    CPUState before = s;
    gte_write_data(&s, 29, 0x1234);
    EXPECT_EQ(std::memcmp(before.gte_data, s.gte_data, sizeof s.gte_data), 0);
    EXPECT_EQ(gte_read_data(&s, 29), 0x0421u);
}

// LZCR counts the leading bits equal to bit 31, whether they are ones or zeros. 0xBFFFFFFF starts
// with 10 and gives 1, 0x00010000 has 15 zeros above bit 16, and a word of equal bits gives 32.
TEST(GteRegisters, LeadingBitCount) {
    const struct {
        uint32_t lzcs;
        uint32_t lzcr;
    } cases[] = {{0, 32},           {0xFFFFFFFFu, 32}, {1, 31},           {0x40000000u, 1},
                 {0x80000000u, 1},  {0x7FFFFFFFu, 1},  {0xBFFFFFFFu, 1},  {0xFFFF0000u, 16},
                 {0x0000FFFFu, 16}, {0xFFFFFFFEu, 31}, {0x00010000u, 15}, {0xC0000000u, 2}};
    for (const auto& c : cases) {
        CPUState s = zeroed();
        gte_write_data(&s, 30, c.lzcs);
        EXPECT_EQ(gte_read_data(&s, 31), c.lzcr) << std::hex << c.lzcs;
        EXPECT_EQ(s.gte_data[31], c.lzcr) << std::hex << c.lzcs;
        gte_write_data(&s, 31, 0x12345678); // read-only
        EXPECT_EQ(gte_read_data(&s, 31), c.lzcr);
        EXPECT_EQ(gte_read_data(&s, 30), c.lzcs);
    }
}

TEST(GteRegisters, ScreenFifoPushesOnSxypAndSxypMirrorsSxy2) {
    CPUState s = zeroed();
    gte_write_data(&s, 12, 0x00010001);
    gte_write_data(&s, 13, 0x00020002);
    gte_write_data(&s, 14, 0x00030003);
    EXPECT_EQ(gte_read_data(&s, 15), 0x00030003u);
    // Unlike the plain stores to 12, 13 and 14, a write to 15 shifts the queue: 1, 2, 3 becomes 2,
    // 3, 4 and the oldest entry is lost.
    gte_write_data(&s, 15, 0x00040004);
    EXPECT_EQ(gte_read_data(&s, 12), 0x00020002u);
    EXPECT_EQ(gte_read_data(&s, 13), 0x00030003u);
    EXPECT_EQ(gte_read_data(&s, 14), 0x00040004u);
    EXPECT_EQ(gte_read_data(&s, 15), 0x00040004u);
    EXPECT_EQ(s.gte_data[15], 0x00040004u);

    // A stale SXYP word (written behind the GTE's back) never shows.
    s.gte_data[15] = 0xDEAD;
    EXPECT_EQ(gte_read_data(&s, 15), 0x00040004u);
}

// The halfword registers are RT33, L33, LB3, H, DQA, ZSF3 and ZSF4. The loop stops before 31
// because FLAG has its own write rule, tested below.
TEST(GteRegisters, ControlRegistersSignExtendOnlyTheHalfWordOnes) {
    for (unsigned r = 0; r < 31; ++r) {
        const bool half = r == 4 || r == 12 || r == 20 || r == 26 || r == 27 || r == 29 || r == 30;
        CPUState s = zeroed();
        gte_write_ctrl(&s, r, 0x12348000u);
        EXPECT_EQ(gte_read_ctrl(&s, r), half ? 0xFFFF8000u : 0x12348000u) << r;
        // Words stored raw behind the GTE's back read the same way.
        s.gte_ctrl[r] = 0x00018001u;
        EXPECT_EQ(gte_read_ctrl(&s, r), half ? 0xFFFF8001u : 0x00018001u) << r;
    }
    CPUState s = zeroed();
    // H is used as an unsigned number but reads back sign-extended; the unpacked test below shows
    // the stored h staying 0x8000.
    gte_write_ctrl(&s, 26, 0x8000);
    EXPECT_EQ(gte_read_ctrl(&s, 26), 0xFFFF8000u);
}

// Bit 31 is not stored from the written word but computed as the OR of bits 30 to 23 and 18 to 13.
// Bits 12 and 19 to 22 are kept without raising it, so 0x00400000 stays as it is and 0x00800000
// becomes 0x80800000.
TEST(GteRegisters, FlagWriteKeepsBits12To30AndSummarisesErrors) {
    const struct {
        uint32_t written;
        uint32_t stored;
    } cases[] = {
        {0x00000FFFu, 0},           // low bits never stick
        {0x00002000u, 0x80002000u}, // SY2 saturated is an error
        {0x00001000u, 0x00001000u}, // IR0 saturation is not
        {0x00080000u, 0x00080000u}, // colour B saturation is not
        {0x00400000u, 0x00400000u}, // IR3 saturation (bit 22) is not
        {0x00800000u, 0x80800000u}, // IR2 saturation is
        {0x80000000u, 0},           // bit 31 is not writable
        {0xFFFFFFFFu, 0xFFFFF000u},
    };
    for (const auto& c : cases) {
        CPUState s = zeroed();
        gte_write_ctrl(&s, 31, c.written);
        EXPECT_EQ(gte_read_ctrl(&s, 31), c.stored) << std::hex << c.written;
    }
}

TEST(GteRegisters, OutOfRangeRegistersReadZeroAndIgnoreWrites) {
    CPUState s = zeroed();
    CPUState before = s;
    gte_write_data(&s, 32, 0xFFFFFFFF);
    gte_write_ctrl(&s, 40, 0xFFFFFFFF);
    EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
    // A nonzero register 0 exposes an index cut to five bits: 32 & 31 is 0, so a wrapped read
    // would return 0x1234.
    s.gte_data[0] = 0x1234;
    EXPECT_EQ(gte_read_data(&s, 32), 0u);
    EXPECT_EQ(gte_read_ctrl(&s, 32), 0u);
}

TEST(GteRegisters, CanonicalizeRewritesDirectlyWrittenWords) {
    CPUState s = zeroed();
    s.gte_data[1] = 0x0000FFFF;  // VZ0
    s.gte_data[7] = 0xFFFFFFFF;  // OTZ
    s.gte_data[9] = 0x00000F80;  // IR1
    s.gte_data[10] = 0x0001FFFF; // IR2 = -1
    s.gte_data[14] = 0x00050006;
    s.gte_data[15] = 0;
    s.gte_data[18] = 0xFFFF1234;
    // Junk in the derived registers must be recomputed, not merely trimmed. IR1 0xF80 packs to 31
    // while IR2 at -1 and IR3 at 0 give 0, so both words end up as 31.
    s.gte_data[28] = s.gte_data[29] = 0xFFFF;
    s.gte_data[30] = 0x00008000;
    s.gte_ctrl[4] = 0x00008000;
    s.gte_ctrl[26] = 0x0000FFFF;
    gte_canonicalize_cpu_state(&s);
    EXPECT_EQ(s.gte_data[1], 0xFFFFFFFFu);
    EXPECT_EQ(s.gte_data[7], 0xFFFFu);
    EXPECT_EQ(s.gte_data[10], 0xFFFFFFFFu);
    EXPECT_EQ(s.gte_data[15], 0x00050006u);
    EXPECT_EQ(s.gte_data[18], 0x1234u);
    EXPECT_EQ(s.gte_data[28], 31u);
    EXPECT_EQ(s.gte_data[29], 31u);
    EXPECT_EQ(s.gte_data[31], 16u);
    EXPECT_EQ(s.gte_ctrl[4], 0xFFFF8000u);
    EXPECT_EQ(s.gte_ctrl[26], 0xFFFFFFFFu);
}

TEST(GteRegisters, UnpackedRegisterMovesFollowTheSameRules) {
    GTEState g;
    std::memset(&g, 0, sizeof g);
    gte_mtc2(&g, 1, 0x8001);
    EXPECT_EQ(gte_mfc2(&g, 1), 0xFFFF8001u);
    gte_mtc2(&g, 7, 0xFFFF8001u);
    EXPECT_EQ(gte_mfc2(&g, 7), 0x8001u);
    gte_mtc2(&g, 28, 0x7FFF);
    EXPECT_EQ(gte_mfc2(&g, 9), 0xF80u);
    EXPECT_EQ(gte_mfc2(&g, 29), 0x7FFFu);
    gte_mtc2(&g, 29, 0); // ORGB is read-only
    EXPECT_EQ(gte_mfc2(&g, 28), 0x7FFFu);
    gte_mtc2(&g, 12, 1);
    gte_mtc2(&g, 13, 2);
    gte_mtc2(&g, 14, 3);
    EXPECT_EQ(gte_mfc2(&g, 15), 3u);
    gte_mtc2(&g, 15, 4);
    EXPECT_EQ(gte_mfc2(&g, 12), 2u);
    EXPECT_EQ(gte_mfc2(&g, 13), 3u);
    EXPECT_EQ(gte_mfc2(&g, 14), 4u);
    gte_mtc2(&g, 30, 1);
    gte_mtc2(&g, 31, 7); // LZCR is read-only
    EXPECT_EQ(gte_mfc2(&g, 31), 31u);

    gte_ctc2(&g, 26, 0x8000);
    EXPECT_EQ(gte_cfc2(&g, 26), 0xFFFF8000u);
    EXPECT_EQ(g.h, 0x8000);
    // One control word fills two matrix entries: the low half 0xFFFF goes to rt[2] as -1, the high
    // half 0x8000 to rt[3] as -0x8000. The matrix is stored flat, row by row.
    gte_ctc2(&g, 1, 0x8000FFFFu); // RT13, RT21
    EXPECT_EQ(g.rt[2], -1);
    EXPECT_EQ(g.rt[3], -0x8000);
    gte_ctc2(&g, 31, 0x2000);
    EXPECT_EQ(gte_cfc2(&g, 31), 0x80002000u);
    EXPECT_EQ(gte_cfc2(&g, 40), 0u);
}

// Only the caller whose begin returned 1 owns the bracket and may end it. The refused begin adds
// no depth, so one end closes the bracket; a refused caller that ended it anyway would cut the
// owner's replay short.
TEST(GteRegisters, ReplayBracketDoesNotNest) {
    EXPECT_EQ(gte_replay_side_effects_begin(), 1);
    EXPECT_TRUE(gte_replay_side_effects_active());
    EXPECT_EQ(gte_replay_side_effects_begin(), 0);
    gte_replay_side_effects_end();
    EXPECT_FALSE(gte_replay_side_effects_active());
    gte_replay_side_effects_end(); // unmatched end is harmless
    EXPECT_EQ(gte_replay_side_effects_begin(), 1);
    gte_replay_side_effects_end();
}

// --- execution ---

CPUState* g_hook_ctx_seen = nullptr;

TEST(GteExecution, ChargesTheCommandLatencyOnlyThroughTheChargedEntry) {
    const struct {
        uint32_t funct;
        uint32_t m1;
    } cases[] = {{0x01, 14}, {0x06, 7}, {0x0C, 5}, {0x12, 7},  {0x13, 18}, {0x16, 43}, {0x1B, 16},
                 {0x20, 29}, {0x28, 4}, {0x29, 7}, {0x2A, 16}, {0x2D, 4},  {0x30, 22}, {0x3F, 38}};
    psx_cycles_reset_for_boot();
    for (const auto& c : cases) {
        CPUState s = zeroed();
        s.gte_ready_cycle = 0;
        gte_execute(&s, c.funct);
        // The GTE stays busy for the command's cycles, counted from now.
        EXPECT_EQ(s.gte_ready_cycle, psx_cycle_count + c.m1) << c.funct;
        // Clear the deadline left by the charged run, so that a zero afterwards shows the
        // uncharged entry did not set one.
        s.gte_ready_cycle = 0;
        psx_hle_gte_execute(&s, c.funct);
        EXPECT_EQ(s.gte_ready_cycle, 0u) << c.funct;
    }
}

// The hook receives nothing but a vertex count, so the results live in globals. Calls accumulate,
// while the vertex count holds the last call only.
int g_project_calls = 0;
int g_project_vertices = 0;
void note_project(int n) {
    ++g_project_calls;
    g_project_vertices = n;
}

TEST(GteExecution, WidescreenHearsOfProjectionsOutsideReplays) {
    auto old = psx::g_gte_hooks;
    psx::g_gte_hooks.ws_note_project = note_project;
    CPUState s = zeroed();
    g_project_calls = 0;
    gte_execute(&s, 0x30);
    EXPECT_EQ(g_project_calls, 1);
    EXPECT_EQ(g_project_vertices, 3);
    gte_execute(&s, 0x01);
    EXPECT_EQ(g_project_vertices, 1);
    // 0x06 is not a projection, so the count stays at the two calls made by 0x30 and 0x01. The one
    // inside the replay bracket must not raise it either.
    gte_execute(&s, 0x06);
    EXPECT_EQ(g_project_calls, 2);
    ASSERT_EQ(gte_replay_side_effects_begin(), 1);
    gte_execute(&s, 0x01);
    gte_replay_side_effects_end();
    EXPECT_EQ(g_project_calls, 2);
    psx::g_gte_hooks = old;
}

// The return value decides what happens to the hook's edits to the control registers: 1 has them
// undone after the command, 0 leaves them in place. The command itself sees them in both cases.
int hook_rewrites_rt(CPUState* ctx, uint32_t) {
    g_hook_ctx_seen = ctx;
    ctx->gte_ctrl[0] = 0x2000; // RT11 = 2.0
    return 1;
}
int hook_rewrites_rt_and_keeps(CPUState* ctx, uint32_t) {
    ctx->gte_ctrl[0] = 0x2000;
    return 0;
}

TEST(GteExecution, ProjectionHookChangesOnlyTheCommandWhenItAsks) {
    auto setup = [] {
        CPUState s = zeroed();
        gte_write_ctrl(&s, 0, 0x1000);     // RT11 = 1.0
        gte_write_ctrl(&s, 2, 0x1000);     // RT22
        gte_write_ctrl(&s, 4, 0x1000);     // RT33
        gte_write_ctrl(&s, 26, 0x100);     // H
        gte_write_data(&s, 0, 0x00000010); // VX0 = 16
        gte_write_data(&s, 1, 0x100);      // VZ0 = 256
        return s;
    };
    const uint32_t rtps = 0x80001; // sf

    CPUState s = setup();
    g_psx_projection_command = hook_rewrites_rt;
    gte_execute(&s, rtps);
    EXPECT_EQ(g_hook_ctx_seen, &s);
    // MAC1 is RT11 * VX0 >> 12 with no translation: 0x2000 * 16 >> 12 = 32, against 16 with the
    // original 0x1000.
    EXPECT_EQ(gte_read_data(&s, 25), 32u); // MAC1 saw the doubled RT11
    EXPECT_EQ(gte_read_ctrl(&s, 0), 0x1000u);
    gte_execute(&s, 0x28); // not a projection: hook not consulted
    EXPECT_EQ(gte_read_ctrl(&s, 0), 0x1000u);

    s = setup();
    g_psx_projection_command = hook_rewrites_rt_and_keeps;
    gte_execute(&s, rtps);
    EXPECT_EQ(gte_read_data(&s, 25), 32u);
    EXPECT_EQ(gte_read_ctrl(&s, 0), 0x2000u);
    // The hook pointer is global. Clearing it protects later tests and lets the last run below
    // give the unhooked result.
    g_psx_projection_command = nullptr;

    s = setup();
    gte_execute(&s, rtps);
    EXPECT_EQ(gte_read_data(&s, 25), 16u);
}

TEST(GteExecution, CommandsLeaveEveryWordCanonical) {
    CPUState s = zeroed();
    for (int i = 0; i < 32; ++i) {
        s.gte_data[i] = 0x9876F321u * (i + 1);
        s.gte_ctrl[i] = 0x1357ACE1u * (i + 3);
    }
    gte_execute(&s, 0x28);
    // Canonicalizing a copy must change nothing. The odd fill values leave most words
    // non-canonical beforehand, so registers the command does not use have to be rewritten too.
    CPUState c = s;
    gte_canonicalize_cpu_state(&c);
    EXPECT_EQ(std::memcmp(c.gte_data, s.gte_data, sizeof s.gte_data), 0);
    EXPECT_EQ(std::memcmp(c.gte_ctrl, s.gte_ctrl, sizeof s.gte_ctrl), 0);
    EXPECT_EQ(s.gte_data[15], s.gte_data[14]);
    EXPECT_EQ(s.gte_ctrl[31] & 0xFFFu, 0u);
}

class GteUnknownCommand : public ::testing::TestWithParam<uint32_t> {};

TEST_P(GteUnknownCommand, EndsTheProcessWithStatusOne) {
    // The threadsafe style runs the statement in a freshly started child process, so its chdir
    // does not move the parent. A failed chdir exits with 3, which cannot pass for the expected
    // status 1.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t funct = GetParam();
    EXPECT_EXIT(
        {
            // Keep the crash report out of the build tree.
            const std::string dir = ::testing::TempDir() + "gte_unknown_command";
            mkdir(dir.c_str(), 0700);
            if (chdir(dir.c_str()) != 0) std::_Exit(3);
            CPUState s = zeroed();
            gte_execute(&s, funct);
        },
        ::testing::ExitedWithCode(1), "GTE: unknown command");
}

// None of these command numbers appears in the latency table above.
INSTANTIATE_TEST_SUITE_P(Gte, GteUnknownCommand, ::testing::Values(0x00u, 0x02u, 0x1Au, 0x3Cu));

} // namespace
