/*
 * Checks the comparison of compiled code with the interpreter. The fixture puts short MIPS
 * routines in guest RAM, and helpers act out their compiled form through the bus and the lockstep
 * hooks, so a wrong value, address or return target passed to a helper yields a known kind of
 * mismatch, read back as JSON. The later tests cover the shadow record and replay calls, which
 * must run in the order record begin, record end, replay begin, replay end, and the probe that
 * counts crossings at watched addresses. Lockstep, comparison and probe state outlives a test, so
 * it is reset on both sides of each one.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "machine/clock/lockstep.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/trace/crossing_probe.h"
#include "machine/cpu/trace/lockstep_compare.h"
#include "machine/memory/bus.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/frontend.h"
#include "support/fatal_trap.h"

namespace {

constexpr uint32_t kB1 = 0x80040000;
// B1 is five instructions, 5 * 4 = 0x14 bytes, so B2 starts right after it.
constexpr uint32_t kB2 = kB1 + 0x14;
constexpr uint32_t kData = 0x80050000;
constexpr uint32_t kFunc = 0x80060000;
constexpr uint32_t kRa = 0x80070000;

class LockstepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        psx_memory_reset();
        psx_cpu_state_init(&ctx);
        psx::lockstep::reset_for_tests();
        psx::lockstep_compare_reset_for_tests();
        psx::crossing_probe_reset_for_tests();
        psx::interrupts_set_exception_state(false, 0);
        // Frame 10 lies inside the 0-100 window most tests arm and outside the 20-30 one.
        s_frame_count = 10;
        // B1: lui t0, 0x8005; lw t1, 0(t0); nop; addiu t1, t1, 1; sw t1, 4(t0) -- then B2.
        const uint32_t b1[] = {0x3C088005, 0x8D090000, 0x00000000, 0x25290001, 0xAD090004};
        for (uint32_t i = 0; i < 5; ++i) psx_host_write_word(kB1 + 4 * i, b1[i]);
        // kFunc: addiu v0, zero, 7; jr ra; nop
        const uint32_t f[] = {0x24020007, 0x03E00008, 0x00000000};
        for (uint32_t i = 0; i < 3; ++i) psx_host_write_word(kFunc + 4 * i, f[i]);
        // B1 adds 1 to this, so a compiled run that agrees stores 42 at kData + 4.
        psx_host_write_word(kData, 41);
    }
    void TearDown() override {
        psx::lockstep::reset_for_tests();
        psx::lockstep_compare_reset_for_tests();
        psx::crossing_probe_reset_for_tests();
    }

    // B1 as compiled code runs it, through the bus, reading `from` and adding `delta`.
    void compiled_b1(uint32_t from, uint32_t delta) {
        ls_at_leader(kB1, &ctx);
        // What the block's lui leaves in t0: 0x8005 << 16. The registers must match the
        // interpreter's as well as the bus accesses.
        ctx.gpr[8] = kData;
        ctx.gpr[9] = psx_read_word(from) + delta;
        psx_write_word(kData + 4, ctx.gpr[9]);
        // Reaching the next leader ends B1 and has it compared; without this call the block would
        // stay open and unchecked.
        ls_at_leader(kB2, &ctx);
    }

    // kFunc compiled, handing back `returns_to` as where control goes after it.
    void compiled_func(uint32_t v0, uint32_t returns_to) {
        // Set before the entry hook, because the interpreted jr ra takes its target from here.
        ctx.gpr[31] = kRa;
        ls_func_enter(kFunc, 1);
        ls_at_leader(kFunc, &ctx);
        ctx.gpr[2] = v0;
        ctx.pc = returns_to;
        ls_func_exit(kFunc, &ctx, 1);
    }

    static nlohmann::json block_json() {
        // The buffer is reused by every call, but the parsed object holds its own copy, so earlier
        // results stay valid.
        static char buf[8192];
        ls_get_diverge_json(buf, sizeof buf);
        return nlohmann::json::parse(buf);
    }
    static nlohmann::json func_json() {
        static char buf[8192];
        ls_get_func_json(buf, sizeof buf);
        return nlohmann::json::parse(buf);
    }

    CPUState ctx;
};

TEST_F(LockstepTest, BlockThatAgreesLatchesNothing) {
    ls_set_window(0, 100);
    compiled_b1(kData, 1);
    const auto j = block_json();
    EXPECT_EQ(j["found"], 0);
    EXPECT_EQ(j["blocks_checked"], 1);
    EXPECT_EQ(psx_read_word(kData + 4), 42u) << "the replay wrote nothing";
}

TEST_F(LockstepTest, BlockStoringAWrongValueLatchesWriteValWithTheAddress) {
    ls_set_window(0, 100);
    // 41 + 2 = 43 (0x2B), where the interpreter gets 42 (0x2A).
    compiled_b1(kData, 2);
    const auto j = block_json();
    EXPECT_EQ(j["found"], 1);
    EXPECT_EQ(j["kind"], "write-val");
    EXPECT_EQ(j["addr"], "0x80050004");
    EXPECT_EQ(j["interp_expected"], "0x0000002A");
    EXPECT_EQ(j["compiled_actual"], "0x0000002B");
    EXPECT_EQ(j["block"], "0x80040000");
    ASSERT_EQ(j["trace"].size(), 2u);
    // Direction and byte width, then address and value; 0x29 is the 41 from the fixture. The trace
    // holds the compiled side's accesses, so the store shows 2B.
    EXPECT_EQ(j["trace"][0], "R4:80050000=00000029");
    EXPECT_EQ(j["trace"][1], "W4:80050004=0000002B");
    // Latched for good: later blocks are not compared.
    compiled_b1(kData, 1);
    EXPECT_EQ(block_json()["blocks_checked"], 1);
}

TEST_F(LockstepTest, ReplayedReadAtAnotherAddressGetsZeroAndLatchesReadAddr) {
    ls_set_window(0, 100);
    compiled_b1(kData + 8, 1);
    const auto j = block_json();
    EXPECT_EQ(j["kind"], "read-addr");
    // The address reported is the one the interpreter read, not the kData + 8 that the compiled
    // side used.
    EXPECT_EQ(j["addr"], "0x80050000");
}

TEST_F(LockstepTest, OutsideTheWindowNothingIsRecorded) {
    ls_set_window(20, 30);
    // The value is wrong on purpose: found stays 0 only because the frame is outside the window.
    compiled_b1(kData, 2);
    EXPECT_EQ(block_json()["found"], 0);
    EXPECT_EQ(block_json()["blocks_checked"], 0);
    EXPECT_EQ(g_ls_mode, 0);
    ls_set_window(0, 0); // disarmed
    compiled_b1(kData, 2);
    EXPECT_EQ(block_json()["found"], 0);
}

TEST_F(LockstepTest, FunctionReturningElsewhereLatchesPc) {
    ls_func_set_window(0, 100);
    compiled_func(7, kRa);
    EXPECT_EQ(func_json()["found"], 0);
    EXPECT_EQ(func_json()["segments_checked"], 1);

    // v0 is right here, so the return address is the only difference: the interpreter ends at kRa,
    // the compiled side at kRa + 8.
    compiled_func(7, kRa + 8);
    const auto j = func_json();
    EXPECT_EQ(j["found"], 1);
    EXPECT_EQ(j["kind"], "pc");
}

TEST_F(LockstepTest, FunctionWithAWrongRegisterLatchesGpr) {
    ls_func_set_window(0, 100);
    compiled_func(8, kRa);
    const auto j = func_json();
    EXPECT_EQ(j["kind"], "gpr");
    EXPECT_EQ(j["reg"], 2);
    EXPECT_EQ(j["interp_expected"], "0x00000007");
    EXPECT_EQ(j["compiled_actual"], "0x00000008");
}

TEST_F(LockstepTest, FunctionEnteredInsideAnExceptionIsSkipped) {
    ls_func_set_window(0, 100);
    psx::interrupts_set_exception_state(true, 1);
    // A v0 of 8 would latch a gpr mismatch in a normal call, so found = 0 shows that the
    // comparison was skipped.
    compiled_func(8, kRa);
    psx::interrupts_set_exception_state(false, 0);
    const auto j = func_json();
    EXPECT_EQ(j["found"], 0);
    EXPECT_EQ(j["skipped_irq"], 1);
}

TEST_F(LockstepTest, JsonStaysInsideSmallBuffers) {
    ls_set_window(0, 100);
    compiled_b1(kData, 2);
    for (size_t size : {1u, 30u, 200u, 400u}) {
        // The eight extra characters are guards that show a write past size. The returned length
        // must be below size, even for a one-byte buffer.
        std::string buf(size + 8, '#');
        EXPECT_LT((size_t)ls_get_diverge_json(buf.data(), size), size);
        EXPECT_EQ(buf.substr(size), std::string(8, '#'));
    }
}

TEST_F(LockstepTest, ShadowReplayReportsTheFirstMismatch) {
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    EXPECT_EQ(ls_shadow_record_begin(), 0) << "one at a time";
    psx_write_word(kData, 5);
    (void)psx_read_word(kData);
    uint32_t ops = 0;
    int exc = 1;
    ASSERT_EQ(ls_shadow_record_end(&ops, &exc), 1);
    EXPECT_EQ(ops, 2u);
    EXPECT_EQ(exc, 0);
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    // Differs from the recorded 5. The read that follows is answered from the record, so it gives
    // 5 and not the 6 just written.
    psx_write_word(kData, 6);
    EXPECT_EQ(psx_read_word(kData), 5u) << "the recorded value";
    uint32_t replayed = 0, kind = 0, pc = 0, addr = 0, expected = 0, actual = 0;
    EXPECT_EQ(ls_shadow_replay_end(&replayed, &kind, &pc, &addr, &expected, &actual), 0);
    EXPECT_EQ(kind, 3u) << "write value";
    EXPECT_EQ(addr, kData);
    // Expected is the replay's value and actual the recorded one, the same sense as in the block
    // comparison.
    EXPECT_EQ(expected, 6u);
    EXPECT_EQ(actual, 5u);
    EXPECT_EQ(psx_read_word(kData), 5u) << "the replayed write never reached RAM";
    EXPECT_EQ(g_ls_mode, 0);
}

TEST_F(LockstepTest, UnreplayableRecordIsRefused) {
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    ls_shadow_record_unreplayable();
    EXPECT_EQ(ls_shadow_record_end(nullptr, nullptr), 0);
    EXPECT_EQ(ls_shadow_replay_begin(), 0);
}

TEST_F(LockstepTest, SuppressionNeverGoesBelowZero) {
    // An end without a begin leaves the count at 0, so it cannot cancel a later begin. Begins
    // nest: two begins and one end leave 1.
    ls_suppress_end();
    EXPECT_EQ(g_ls_suppress_record, 0);
    ls_suppress_begin();
    ls_suppress_begin();
    ls_suppress_end();
    EXPECT_EQ(g_ls_suppress_record, 1);
}

TEST_F(LockstepTest, WatchTextArmsNumbersUpToTheFirstWord) {
    // Commas, spaces and semicolons separate addresses. The list ends at "word", so 0x80030000 is
    // not armed.
    EXPECT_EQ(dirty_ram_xprobe_watch_set("0x8001A954, 0x80020000;word 0x80030000"), 2);
    ASSERT_EQ(dirty_ram_xprobe_watch_count(), 2u);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(dirty_ram_xprobe_watch_get(0, &a), 1);
    ASSERT_EQ(dirty_ram_xprobe_watch_get(1, &b), 1);
    // Addresses are kept without their segment bits, which is why 0xA001A954 matches below.
    EXPECT_EQ(a, 0x0001A954u);
    EXPECT_EQ(b, 0x00020000u);
    EXPECT_EQ(dirty_ram_xprobe_watch_get(2, &a), 0);
    EXPECT_EQ(g_xprobe_watch(0xA001A954u), 1) << "any segment of a watched address";
    EXPECT_EQ(g_xprobe_watch(0x80030000u), 0);
    // Decimal and octal too; a token with trailing junk ends the list.
    EXPECT_EQ(dirty_ram_xprobe_watch_set("16\t010 12ab 20"), 2);
    dirty_ram_xprobe_watch_get(1, &b);
    EXPECT_EQ(b, 8u);
}

TEST_F(LockstepTest, CrossingsOverTheThresholdHaltOnce) {
    dirty_ram_xprobe_watch_set("0x8001A954");
    // Three crossings in a frame are allowed and the fourth trips; frames before 5 are warm-up.
    dirty_ram_xprobe_arm(3, 64, 5);
    s_frame_count = 4; // before the warm-up: never trips
    for (int i = 0; i < 10; ++i) dirty_ram_xprobe_call_note(&ctx, 0x8001A954, PSX_XOP_JAL, 0);
    s_frame_count = 6;
    std::string reason;
    // At frame 6 these three reach the threshold without passing it, so no fatal reason comes
    // back.
    for (int i = 0; i < 3; ++i)
        reason = vdz_test::fatal_reason_of([&] { dirty_ram_xprobe_call_note(&ctx, 0x8001A954, 0, 0); });
    EXPECT_EQ(reason, "");
    reason = vdz_test::fatal_reason_of([&] { dirty_ram_xprobe_call_note(&ctx, 0x8001A954, PSX_XOP_JAL, 0); });
    EXPECT_NE(reason.find("xprobe: interp<->compiled boundary onset trip"), std::string::npos) << reason;
    reason = vdz_test::fatal_reason_of([&] { dirty_ram_xprobe_call_note(&ctx, 0x8001A954, PSX_XOP_JAL, 0); });
    EXPECT_EQ(reason, "") << "once";
    dirty_ram_xprobe_call_note(&ctx, 0x80010000, PSX_XOP_JAL, 0); // not watched: not counted

    static char buf[1 << 16];
    dirty_ram_xprobe_json(buf, sizeof buf);
    const auto j = nlohmann::json::parse(buf);
    EXPECT_EQ(j["tripped"], 1);
    EXPECT_EQ(j["trip_frame"], 6);
    // One entry for each frame with crossings, 4 and 6. Warm-up crossings are counted though they
    // cannot trip.
    ASSERT_EQ(j["summary"].size(), 2u);
    EXPECT_EQ(j["summary"][0]["f"], 4);
    EXPECT_EQ(j["summary"][0]["cr"], 10);
    // Three below the threshold, the one that tripped and the one after it: counting goes on after
    // the halt.
    EXPECT_EQ(j["summary"][1]["cr"], 5);
    EXPECT_EQ(j["summary"][1]["a954"], 5);
    // 10 + 5; the unwatched call adds no record.
    EXPECT_EQ(j["detail"].size(), 15u);
    EXPECT_EQ(j["detail"][0]["op"], "JAL");
}

} // namespace
