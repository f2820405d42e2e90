// The post-load probe's report: which VBlanks print a line, stalls and their PCs, the
// closing totals, and the values this build does not keep.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "frame_test_support.h"
#include "frontend/frame/post_load_probe.h"
#include "present_test_support.h"

namespace {

using namespace psx::frontend;

// The guest state that the fakes report. The tests change it between VBlanks to stage a stall or a
// moving PC.
struct FakeGuest {
    // A running total, not a count per VBlank; a value that stands still is what makes a stall.
    uint64_t gp0 = 0;
    uint32_t live_pc = 0x80010000;
    uint32_t func = 0x80020000;
    uint32_t irq_pc = 0;
    uint32_t resume_pc = 0x80030000;
    // Swaps handed out at each take, so the closing total is this value times the number of
    // VBlanks.
    uint64_t swaps_each = 0;
};
// The fakes receive no context argument, so they find their state here. SetUp puts the defaults
// back for each test.
FakeGuest g_guest;

// Clears the whole sample first, so the fields a test does not stage, such as ra, store and unit,
// print as zero.
void fake_sample(ProbeSample* out) {
    *out = ProbeSample{};
    out->gp0 = g_guest.gp0;
    out->live_pc = g_guest.live_pc;
    out->func = g_guest.func;
    out->irq_pc = g_guest.irq_pc;
    out->resume_pc = g_guest.resume_pc;
}
void fake_gl(uint64_t* swaps, uint64_t* skips, uint64_t* dirty, int* forced) {
    *swaps = g_guest.swaps_each;
    *skips = 0;
    *dirty = 0;
    *forced = 0;
}

// Collects the numbers of the regular probe lines in print order. The pattern needs "#" right
// after the prefix, so STALL_END, the PC tables and DONE are left out.
std::vector<int> probe_numbers(const std::string& err) {
    std::vector<int> out;
    const std::regex line("post_load_probe #([0-9]+): ");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoi((*it)[1]));
    return out;
}

class PostLoadProbe : public ::testing::Test {
  protected:
    // The reset has to come first: it puts the real sources back and would undo the fakes
    // installed below.
    void SetUp() override {
        post_load_probe_reset();
        g_guest = FakeGuest{};
        probe_neighbours().sample = fake_sample;
        probe_neighbours().gl_probe_take = fake_gl;
    }
    void TearDown() override { post_load_probe_reset(); }
    // One VBlank body's end; stalled: no new GP0 commands.
    void vblank(bool stalled = false) {
        // Seven new commands per flowing VBlank, which is where gp0=7 and the total of 2100 after
        // 300 VBlanks come from.
        if (!stalled) g_guest.gp0 += 7;
        // Declared ahead of the scope, so both still exist when its destructor runs at the end of
        // this function.
        bool turbo = false, reached = true;
        PostLoadProbeScope scope(turbo, reached);
    }
};

// The first 32 VBlanks print a line each, then each multiple of 15 from 45 to 300 does, which
// makes 32 + 18 = 50 lines.
TEST_F(PostLoadProbe, ThirtyTwoLinesThenEveryFifteenthThenDone) {
    g_guest.swaps_each = 1;
    testing::internal::CaptureStderr();
    post_load_probe_arm();
    // Ten VBlanks more than the probe covers, so anything printed after number 300 would spoil the
    // comparison.
    for (int i = 0; i < 310; ++i) vblank();
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<int> expected;
    for (int n = 1; n <= 32; ++n) expected.push_back(n);
    for (int n = 45; n <= 300; n += 15) expected.push_back(n);
    EXPECT_EQ(probe_numbers(err), expected);
    EXPECT_NE(err.find("post_load_probe #1: live=0x80010000 ra=0x00000000 irq_pc=0x00000000 resume=0x80030000 "
                       "func=0x80020000 store=0x00000000 idle=0x00000000 unit=0 disp=0 turbo=0 reached=1 swap=1 "
                       "skip=0 dirty_marks=0 force=0 rect_dirty=0 fb=0x0@(0,0) dis=0 d24=0 gp0=7 "),
              std::string::npos)
        << err.substr(0, 400);
    EXPECT_NE(err.find("post_load_probe DONE: n=300 swap_tot=300 skip_tot=0 dirty_tot=0 gp0_tot=2100\n"),
              std::string::npos);
    EXPECT_EQ(post_load_probe_countdown(), 0);
    EXPECT_EQ(err.find("STALL"), std::string::npos);
}

// A stalled VBlank prints its line whatever its number: 41 to 43 appear although they are no
// multiples of 15. The first flowing one, 44, prints the summary in place of a line, and 45 is
// back on the regular schedule.
TEST_F(PostLoadProbe, AStallIsReportedWithItsPcsWhenCommandsFlowAgain) {
    post_load_probe_arm();
    // Uses up the 32 opening lines before the capture starts.
    for (int i = 0; i < 40; ++i) vblank();
    testing::internal::CaptureStderr();
    g_guest.live_pc = 0x80011111;
    vblank(true); // #41
    g_guest.live_pc = 0x80012222;
    vblank(true); // #42
    // From here the interrupt PC is counted in place of the resume PC. That gives resume two
    // entries, irq_pc one, and func three, one for each stalled VBlank.
    g_guest.irq_pc = 0x80044444;
    vblank(true); // #43
    vblank();     // #44: STALL_END
    vblank();     // #45
    vblank();     // #46: not printed
    const std::string err = testing::internal::GetCapturedStderr();
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(probe_numbers(err), (std::vector<int>{41, 42, 43, 45}));
    // C3 97 is the UTF-8 multiplication sign. The literals break after it because a hex escape
    // would take the digits that follow as part of itself. Table entries stand in the order in
    // which they were first seen.
    EXPECT_NE(err.find("post_load_probe STALL_END at #44 after 3 vblanks (irq_pc=0x80044444 resume=0x80030000 "
                       "func=0x80020000 live=0x80012222 ra=0x00000000 unit=0 disp=0)\n"
                       "post_load_probe stall_pcs (end): 0x80030000\xC3\x97"
                       "2 0x80020000\xC3\x97"
                       "3 "
                       "0x80044444\xC3\x97"
                       "1\n"
                       "post_load_probe live_pcs (end): 0x80011111\xC3\x97"
                       "1 0x80012222\xC3\x97"
                       "2\n"),
              std::string::npos)
        << err;
}

// Only VBlank 300 stalls, so no later command can end the stall. The tables must then come out
// with the closing report, ahead of the DONE line.
TEST_F(PostLoadProbe, AFrameStillStalledAtTheEndPrintsItsTables) {
    post_load_probe_arm();
    for (int i = 0; i < 299; ++i) vblank();
    testing::internal::CaptureStderr();
    vblank(true);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("post_load_probe #300: "), std::string::npos);
    EXPECT_NE(err.find("post_load_probe stall_pcs (done-still-stalled): 0x80030000\xC3\x97"
                       "1 0x80020000\xC3\x97"
                       "1\n"
                       "post_load_probe live_pcs (done-still-stalled): 0x80010000\xC3\x97"
                       "1\n"
                       "post_load_probe DONE: n=300 "),
              std::string::npos)
        << err;
}

// Ten stalled VBlanks bring ten different live PCs, but a table has room for eight. The first
// eight stay and the last two are dropped.
TEST_F(PostLoadProbe, ATableKeepsEightDistinctPcs) {
    post_load_probe_arm();
    vblank();
    testing::internal::CaptureStderr();
    for (uint32_t i = 0; i < 10; ++i) {
        g_guest.live_pc = 0x80000000 + i;
        vblank(true);
    }
    vblank();
    const std::string err = testing::internal::GetCapturedStderr();
    // The newline right after the eighth entry is part of the match, so a ninth entry would fail
    // it.
    EXPECT_NE(err.find("live_pcs (end): 0x80000000\xC3\x97"
                       "1 0x80000001\xC3\x97"
                       "1 0x80000002\xC3\x97"
                       "1 "
                       "0x80000003\xC3\x97"
                       "1 0x80000004\xC3\x97"
                       "1 0x80000005\xC3\x97"
                       "1 0x80000006\xC3\x97"
                       "1 "
                       "0x80000007\xC3\x97"
                       "1\n"),
              std::string::npos)
        << err;
}

TEST_F(PostLoadProbe, NothingIsPrintedWhileNotArmed) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) vblank();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Calls the report directly with the real sources. The turbo=1 in the first fragment shows that
// the arguments still get through while the untracked values read zero.
TEST_F(PostLoadProbe, ValuesTheBuildDoesNotKeepReadZero) {
    // Drops the fakes that SetUp installed.
    post_load_probe_reset(); // the real sources
    testing::internal::CaptureStderr();
    post_load_probe_arm();
    bool turbo = true, reached = false;
    post_load_probe_report(turbo, reached);
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* zero : {"turbo=1 reached=0", "swap=0 skip=0 dirty_marks=0 force=0 rect_dirty=0",
                             "cd(pend=0 cmd=0x00 dly=0 read=0 rdly=0 xa=0 wait=0 boost=0)", "tcb=0x00000000",
                             "dpump=0 stores=0", "adv(n=0 sum=0 max=0 svc=0) idle_skip(n=0 cyc=0)"})
        EXPECT_NE(err.find(zero), std::string::npos) << zero << "\n" << err;
}

// The host frame's body writes one probe line at its end, headless or not.
TEST(PostLoadProbeFrame, TheVblankBodyEndsWithAProbe) {
    // This test does not use the fixture, so it installs the fakes itself and has to reset the
    // probe at the end.
    present_test::fresh(true);
    post_load_probe_reset();
    probe_neighbours().sample = fake_sample;
    probe_neighbours().gl_probe_take = fake_gl;
    post_load_probe_arm();
    testing::internal::CaptureStderr();
    sdl_vblank_present_body();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("post_load_probe #1: "), std::string::npos) << err;
    EXPECT_NE(err.find(" turbo=0 reached=0 "), std::string::npos) << err;
    // Arming allows 300 VBlanks and the single body used one.
    EXPECT_EQ(post_load_probe_countdown(), 299);
    post_load_probe_reset();
}

} // namespace
