// Render transactions driven by guest code: what a pass may store, read and run, and that
// the machine comes back byte for byte (this suite runs with PSX_RENDER_PASS_VERIFY=1 and
// PSX_RENDER_PASS_WATCHDOG=5000).
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <string>

#include "machine/clock/guest_clock.h"
#include "machine/core/env_switches.h"
#include "machine/cpu/cpu_state.h"
#include "machine/cpu/dispatch/dirty_ram_dispatch.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "render_gl/passes/render_transaction.h"
#include "render_pass_guest_fixture.h"
#include "support/render_pass_gl_fake.h"
#include "support/test_bios_backend.h"
#include "tools/guest/guest_abi.h"

namespace {

// Runs a small guest program inside render transactions and compares the machine before and after.
// A test puts a case number at kCaseAddr in guest RAM, and transact() hands run_guest_case to
// render_transaction as the callback. The callback runs the guest from run_.entry and copies its
// result words into GuestRun, because the transaction then puts guest RAM back. What happened is
// judged from that copy, from RenderPassStats, from the fake GL side and from captured stderr.
// Fault counts and the disabled state belong to the session and outlive a transaction, so tests
// reset the session between runs.
constexpr uint32_t kCaseAddr = 0x801F1000u;
// The values are written into guest RAM as a word to select what the guest does, so renumbering
// them here changes which case runs.
enum GuestCase : uint32_t { kRamStores = 0, kSpuStore = 1, kCdStatusRead = 2, kEndless = 3, kGpuStores = 4 };

vdz_test::FakeRenderPassGl& fake_gl() { return vdz_test::fake_render_pass_gl(); }

// Passed to the callback as its user pointer: the test sets the inputs before a transaction and
// reads the outputs after it. It lives on the host, so rolling guest memory back does not undo it.
struct GuestRun {
    uint32_t entry = 0;
    int calls = 0;
    uint32_t done = 0, result = 0;
    // Non-zero makes the callback return with the host call depth one higher than it found it.
    int extra_call_unit = 0;
    // Added to the fake GL side's leak count while the callback runs, which makes a pass look as
    // if it had drawn outside its rectangle.
    uint64_t leaks_to_add = 0;
};

// A plugin's callback: plain code, like the interpreter below it, so an escape skips nothing.
int run_guest_case(CPUState* ctx, void* user, int32_t) {
    GuestRun* run = static_cast<GuestRun*>(user);
    // Counted before the guest starts, so a run that escapes from the guest code is counted too.
    ++run->calls;
    fake_gl().leaks += run->leaks_to_add;
    vdz_test::run_render_pass_guest(ctx, run->entry);
    // These words must be read inside the callback: once render_transaction returns, guest RAM
    // holds its earlier contents again and the result is gone.
    run->done = psx_read_word(GUEST_RESULT_ADDR);
    run->result = psx_read_word(GUEST_RESULT_ADDR + 4);
    if (run->extra_call_unit) ++g_call_unit_depth;
    return 1;
}

class RenderTransactionTest : public ::testing::Test {
  protected:
    void SetUp() override { vdz_test::start_render_pass_machine(&ctx_, &run_.entry); }
    void TearDown() override {
        psx::gl::render_pass_set_gl_side(nullptr);
        // Without this, faults collected by one test would count towards the limit of the next,
        // which could then find passes disabled.
        render_pass_reset_session();
    }

    // Returns 1 when the transaction commits and 0 when it is refused or rolled back. The request
    // is given in the order size, argument, x, y, w, h; the argument parameter overwrites whatever
    // the request held.
    int transact(uint32_t guest_case, int mode, int32_t argument = 0, RenderPassRequest req = {16, 0, 0, 0, 64, 64}) {
        psx_write_word(kCaseAddr, guest_case);
        req.argument = argument;
        return psx::gl::render_transaction(&ctx_, &req, run_guest_case, &run_, mode);
    }
    RenderPassStats stats() {
        RenderPassStats st{};
        render_pass_get_stats(&st);
        return st;
    }

    CPUState ctx_{};
    GuestRun run_;
};

// Runs one row per guest behaviour. Commit or rollback decides the return value and the counters,
// but the machine state has to come back in both cases.
TEST_F(RenderTransactionTest, EachGuestCaseEndsAsTheDevicePolicySays) {
    const struct {
        const char* name;
        uint32_t guest_case;
        int mode;
        int32_t argument;
        int result;
        int dropped_class; // -1: nothing dropped
        // Expected counter values after one transaction, which works because the session is reset
        // before each row.
        uint64_t device_reads, watchdog, aborted;
        const char* message;
    } cases[] = {
        {"RAM and scratchpad stores commit", kRamStores, PSX_RT_MODE_PASS, 32768, 1, -1, 0, 0, 0, nullptr},
        {"an SPU store is dropped and the eye commits", kSpuStore, PSX_RT_MODE_STEREO_LEFT, 0, 1, PSX_RT_DROP_SPU, 0,
         0, 0, nullptr},
        {"a CD-ROM status read escapes", kCdStatusRead, PSX_RT_MODE_PASS, 1, 0, -1, 1, 0, 1,
         "vavadadiz: render pass rolled back (read from an uncheckpointed device"},
        {"an endless loop meets the watchdog", kEndless, PSX_RT_MODE_PASS, 65535, 0, -1, 0, 1, 1,
         "vavadadiz: render pass rolled back (guest-cycle watchdog"},
        {"a half-word GP0 store is dropped, GP1(10h) performed", kGpuStores, PSX_RT_MODE_STEREO_RIGHT, 0, 1,
         PSX_RT_DROP_GPU, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        render_pass_reset_session();
        fake_gl() = {};
        // Clears the outputs of the previous row but keeps the entry point, which SetUp found once
        // for the whole test.
        run_ = GuestRun{run_.entry};
        // transact() writes the same word again. Writing it first puts it into hash0; otherwise
        // the case number itself would make the hashes differ afterwards.
        psx_write_word(kCaseAddr, c.guest_case);
        const uint64_t hash0 = psx::gl::state_hash(&ctx_);
        const uint64_t cycle0 = psx_cycle_count;
        const uint32_t scratch0 = psx_read_word(0x1F800010u);
        testing::internal::CaptureStderr();
        const int result = transact(c.guest_case, c.mode, c.argument);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(run_.calls, 1);
        // The GL side has to be told the same outcome the caller gets: keep the drawing on 1,
        // discard it on 0.
        EXPECT_EQ(fake_gl().last_commit, c.result);
        const RenderPassStats st = stats();
        // With dropped_class -1 no k matches, so all six counters must be 0; otherwise exactly the
        // named class counts one drop.
        for (int k = 0; k < 6; ++k) EXPECT_EQ(st.dropped[k], k == c.dropped_class ? 1u : 0u) << "class " << k;
        EXPECT_EQ(st.device_reads, c.device_reads);
        EXPECT_EQ(st.watchdog, c.watchdog);
        EXPECT_EQ(st.aborted, c.aborted);
        // A rolled back run counts as aborted and not as a pass.
        EXPECT_EQ(st.passes, c.result ? 1u : 0u);
        if (c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        }
        if (c.result) {
            // Checked for committed rows alone, since an escaped guest never reaches the point
            // where it stores the magic word.
            EXPECT_EQ(run_.done, GUEST_DONE_MAGIC) << "the guest ran to its end";
        }
        // Everything came back: the verification ran and agreed, and so does our own hash.
        EXPECT_EQ(st.verify_checks, 1u);
        EXPECT_EQ(st.verify_mismatch, 0u);
        EXPECT_EQ(psx::gl::state_hash(&ctx_), hash0);
        // The guest cycles spent inside are taken back too, so drawing an extra view does not move
        // guest time.
        EXPECT_EQ(psx_cycle_count, cycle0);
        EXPECT_EQ(psx_read_word(0x1F800010u), scratch0);
        // The callback saw the magic word at this address in a committed run; its absence now
        // shows that the guest's own store was undone even though the pass committed.
        EXPECT_NE(psx_read_word(GUEST_RESULT_ADDR), GUEST_DONE_MAGIC);
        EXPECT_EQ(g_psx_render_pass_active, 0u);
        EXPECT_EQ(g_psx_guest_time_frozen, 0u);
    }
}

TEST_F(RenderTransactionTest, TheWatchdogFiresAtTheFirstServiceAfterItsBudget) {
    EXPECT_EQ(psx::gl::watchdog_cycles(), 5000u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(transact(kEndless, PSX_RT_MODE_PASS, 100), 0);
    testing::internal::GetCapturedStderr();
    const RenderPassStats st = stats();
    EXPECT_EQ(st.watchdog, 1u);
    EXPECT_EQ(st.watchdog_flag, 0u) << "cleared at the end of the transaction";
    // Services come at most 0x4000 cycles apart while time is frozen.
    EXPECT_GT(st.guest_cycles_last, 5000u);
    // The budget is not tested on each instruction, so the count may overshoot by up to one
    // service interval. The largest count accepted is 5000 + 16384 + 64 = 21448.
    EXPECT_LE(st.guest_cycles_last, 5000u + 0x4000u + 64u);
}

// Each row breaks one rule of the request. A pass needs an argument from 1 to 65535, while the
// eyes in the table test above commit with argument 0, so the "h 0" row fails on its height and
// not on its argument.
TEST_F(RenderTransactionTest, RefusedArgumentsTouchNoState) {
    const struct {
        const char* name;
        RenderPassRequest req;
        int mode;
    } cases[] = {
        {"size 15", {15, 100, 0, 0, 8, 8}, PSX_RT_MODE_PASS},
        {"w 0", {16, 100, 0, 0, 0, 8}, PSX_RT_MODE_PASS},
        {"h 0", {16, 0, 0, 0, 8, 0}, PSX_RT_MODE_STEREO_LEFT},
        {"pass argument 0", {16, 0, 0, 0, 8, 8}, PSX_RT_MODE_PASS},
        {"pass argument 65536", {16, 65536, 0, 0, 8, 8}, PSX_RT_MODE_PASS},
    };
    // The session is not reset between rows, so the refusal counter must grow by one each time.
    uint64_t refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        psx_write_word(kCaseAddr, kRamStores);
        const uint64_t hash0 = psx::gl::state_hash(&ctx_);
        EXPECT_EQ(psx::gl::render_transaction(&ctx_, &c.req, run_guest_case, &run_, c.mode), 0);
        EXPECT_EQ(psx::gl::state_hash(&ctx_), hash0);
        const RenderPassStats st = stats();
        EXPECT_EQ(st.argument_refused, ++refused);
        EXPECT_STREQ(st.last_failure.reason, "arguments");
        // The failure record repeats the size as given, even when that size is the reason for the
        // refusal.
        EXPECT_EQ(st.last_failure.size, c.req.size);
    }
    // Refusal comes before the GL side is asked to begin and before the callback, so there is
    // nothing to roll back.
    EXPECT_EQ(run_.calls, 0);
    EXPECT_EQ(fake_gl().begins, 0);
    EXPECT_EQ(psx::gl::render_transaction(nullptr, &cases[1].req, run_guest_case, &run_, -1), 0);
}

TEST_F(RenderTransactionTest, AnUnbalancedCallbackIsReportedAndAPassStillCommits) {
    run_.extra_call_unit = 1;
    // Taken before the transaction, because the callback raises the depth and nothing in it lowers
    // it again.
    const int32_t depth0 = g_call_unit_depth;
    testing::internal::CaptureStderr();
    EXPECT_EQ(transact(kRamStores, PSX_RT_MODE_PASS, 500), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("vavadadiz: RENDER PASS VERIFY mismatch (host nesting not balanced after the pass)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(g_call_unit_depth, depth0) << "the restore repaired it";
    const RenderPassStats st = stats();
    EXPECT_EQ(st.verify_mismatch, 1u);
    // For a pass the mismatch is reported and counted, but the result stands. An eye is stricter,
    // as the second half shows.
    EXPECT_EQ(st.passes, 1u);
    // An eye with the same fault fails.
    testing::internal::CaptureStderr();
    EXPECT_EQ(transact(kRamStores, PSX_RT_MODE_STEREO_LEFT), 0);
    testing::internal::GetCapturedStderr();
}

TEST_F(RenderTransactionTest, EightFaultsDisablePassesUntilTheSessionResets) {
    // Each leak counts as a fault, so a single transaction reaches the limit of eight.
    run_.leaks_to_add = 8; // eight VRAM writes refused outside the pass rectangle
    testing::internal::CaptureStderr();
    EXPECT_EQ(transact(kRamStores, PSX_RT_MODE_PASS, 9), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("vavadadiz: render pass rolled back (VRAM write outside the pass rect)\n"), std::string::npos);
    EXPECT_NE(err.find("vavadadiz: render passes disabled for this session after 8 faults\n"), std::string::npos);
    EXPECT_EQ(fake_gl().last_commit, 0);
    RenderPassStats st = stats();
    EXPECT_EQ(st.vram_leaks, 8u);
    EXPECT_EQ(st.disabled, 1u);
    // The disabling covers all four kinds, not just the one that faulted.
    for (int kind = 0; kind < 4; ++kind) EXPECT_EQ(psx::gl::transaction_status(kind), PSX_RT_DISABLED) << kind;
    run_.leaks_to_add = 0;
    EXPECT_EQ(transact(kRamStores, PSX_RT_MODE_PASS, 9), 0);
    // Now the refusal happens on the status check, and the record carries the status that caused
    // it.
    EXPECT_STREQ(stats().last_failure.reason, "status");
    EXPECT_EQ(stats().last_failure.status, static_cast<uint32_t>(PSX_RT_DISABLED));
    render_pass_reset_session();
    // A reset brings back each kind's normal status; the local view is excluded normally as well.
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_EQ(psx::gl::transaction_status(kind), kind == PSX_RT_KIND_LOCAL_VIEW ? PSX_RT_EXCLUDED : PSX_RT_AVAILABLE)
            << kind;
    EXPECT_EQ(transact(kRamStores, PSX_RT_MODE_PASS, 9), 1);
}

TEST_F(RenderTransactionTest, HundredEscapesLeaveTheMachineAsItWas) {
    psx_write_word(kCaseAddr, kCdStatusRead); // the case the last escape leaves there
    // The last index is 99, which is odd, so the loop ends with kCdStatusRead in guest RAM, the
    // same word this hash includes.
    const uint64_t hash0 = psx::gl::state_hash(&ctx_);
    testing::internal::CaptureStderr();
    size_t in_use_after_warm_up = 0;
    for (int i = 0; i < 100; ++i) {
        // Resets fall on 0, 7, 14 and so on, so at most seven faults gather in a session, one
        // short of the limit that would turn later calls into plain refusals.
        if (i % 7 == 0) render_pass_reset_session(); // stay below the fault limit
        // Iterations 0 and 1 have run each escape once by now, so buffers allocated on first use
        // are already counted and do not look like a leak.
        if (i == 2) in_use_after_warm_up = mallinfo2().uordblks;
        ASSERT_EQ(transact(i % 2 ? kCdStatusRead : kEndless, PSX_RT_MODE_PASS, 1 + i), 0) << i;
    }
    const size_t in_use = mallinfo2().uordblks;
    testing::internal::GetCapturedStderr();
    // Escaping the interpreter at any depth skips no destructor that would have freed something.
    EXPECT_EQ(in_use, in_use_after_warm_up);
    EXPECT_EQ(psx::gl::state_hash(&ctx_), hash0);
    EXPECT_EQ(stats().verify_mismatch, 0u);
    // And the machine still runs a pass to its end afterwards.
    EXPECT_EQ(transact(kRamStores, PSX_RT_MODE_PASS, 1), 1);
    EXPECT_EQ(run_.done, GUEST_DONE_MAGIC);
}

// Values from 1000 to 7999999 replace the default of 8000000; 999 and 8000000 fall just outside
// and leave it alone without a message.
TEST(RenderPassWatchdog, OnlyALowerBudgetInRangeIsTakenAndAnnouncedOnce) {
    const struct {
        const char* value;
        uint64_t budget;
        bool message;
    } cases[] = {{"5000", 5000, true}, {"999", 8000000, false}, {"8000000", 8000000, false},
                 {"1000", 1000, true}, {"7999999", 7999999, true}, {"", 8000000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("PSX_RENDER_PASS_WATCHDOG", c.value, 1);
        // The budget is remembered after the first query, so a changed environment variable has no
        // effect until it is forgotten.
        psx::gl::watchdog_forget();
        testing::internal::CaptureStderr();
        EXPECT_EQ(psx::gl::watchdog_cycles(), c.budget);
        // The second query must give the same budget without printing again; the comparison with
        // the whole captured text below would show a repeated line.
        EXPECT_EQ(psx::gl::watchdog_cycles(), c.budget);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string expected = "vavadadiz: render pass watchdog lowered to " + std::string(c.value) +
                                     " guest cycles (PSX_RENDER_PASS_WATCHDOG)\n";
        EXPECT_EQ(err, c.message ? expected : "");
    }
    // Puts back the suite's own setting, which the tests above expect as a budget of 5000.
    setenv("PSX_RENDER_PASS_WATCHDOG", "5000", 1);
    psx::gl::watchdog_forget();
}

} // namespace
