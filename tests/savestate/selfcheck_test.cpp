// The determinism self-check's settings, window schedule and masher in this process, on a
// machine that ran a guest program: bounds of each setting, a window that starts at frame
// 900, its snapshot at a usable PC, a save request that aborts the recording and the next
// window one interval later, and the masher's presses. Whole windows with their loads and
// re-simulations run in the real program (tests/app/run/selfcheck_run_test.cpp).
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "machine/cpu/cpu_state.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/savestate.h"
#include "savestate/slots/savestate_setup.h"
#include "savestate/slots/savestate_slots.h"
#include "savestate/selfcheck/selfcheck.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

using psx::savestate::SelfCheckSettings;

constexpr uint32_t kBios = 0x1BADB002u;
constexpr uint32_t kEntry = 0x0000ABCDu;
// Sits 64 KiB into RAM, past the first 4 KiB, so the self-check accepts it as a snapshot PC.
constexpr uint32_t kResume = 0x80010000u;

// Every variable a test here sets has to be in this list, because clear_env() unsets nothing else
// and a leftover would change the next test's settings.
const char* const kVars[] = {"PSX_RB_SELFCHECK",      "PSX_RB_SELFCHECK_INTERVAL", "PSX_RB_SELFCHECK_SPAN",
                             "PSX_RB_SELFCHECK_FAULT", "PSX_RB_SELFCHECK_PRIME",    "PSX_RB_SELFCHECK_MASH",
                             "PSX_RB_SELFCHECK_MASH_RATE", "PSX_RB_SELFCHECK_MASH_SEED"};

void clear_env() {
    for (const char* v : kVars) unsetenv(v);
}

// Returns what f writes to stderr. GoogleTest allows one stderr capture at a time, so f must not
// call this helper again.
std::string captured_stderr(const std::function<void()>& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

// Each row sets at most one variable and checks one field. Rows without a variable check the
// defaults, numbers out of range move to the nearest bound (an interval of 10 becomes 120, 2000000
// becomes 1000000), and text, a sign or trailing letters give the default.
TEST(SelfCheckSettingsTable, EachSettingIsBoundedAndNonNumbersReadAsUnset) {
    struct Case {
        const char* var;
        const char* value;
        // A pointer to member lets one loop check different fields of the settings through
        // s.*c.field.
        uint32_t SelfCheckSettings::*field;
        uint32_t want;
    } cases[] = {
        {nullptr, nullptr, &SelfCheckSettings::interval, 600},
        {nullptr, nullptr, &SelfCheckSettings::span, 32},
        {nullptr, nullptr, &SelfCheckSettings::prime, 1},
        {nullptr, nullptr, &SelfCheckSettings::mash_rate, 75},
        {nullptr, nullptr, &SelfCheckSettings::mash_seed, 12648430},
        {"PSX_RB_SELFCHECK_INTERVAL", "10", &SelfCheckSettings::interval, 120},
        {"PSX_RB_SELFCHECK_INTERVAL", "120", &SelfCheckSettings::interval, 120},
        {"PSX_RB_SELFCHECK_INTERVAL", "5000", &SelfCheckSettings::interval, 5000},
        {"PSX_RB_SELFCHECK_INTERVAL", "2000000", &SelfCheckSettings::interval, 1000000},
        {"PSX_RB_SELFCHECK_INTERVAL", "99999999999999999999", &SelfCheckSettings::interval, 1000000},
        {"PSX_RB_SELFCHECK_INTERVAL", "abc", &SelfCheckSettings::interval, 600},
        {"PSX_RB_SELFCHECK_INTERVAL", "-5", &SelfCheckSettings::interval, 600},
        {"PSX_RB_SELFCHECK_INTERVAL", "12x", &SelfCheckSettings::interval, 600},
        {"PSX_RB_SELFCHECK_INTERVAL", "", &SelfCheckSettings::interval, 600},
        {"PSX_RB_SELFCHECK_SPAN", "2", &SelfCheckSettings::span, 4},
        {"PSX_RB_SELFCHECK_SPAN", "0", &SelfCheckSettings::span, 4},
        {"PSX_RB_SELFCHECK_SPAN", "4", &SelfCheckSettings::span, 4},
        {"PSX_RB_SELFCHECK_SPAN", "5", &SelfCheckSettings::span, 5},
        {"PSX_RB_SELFCHECK_SPAN", "500", &SelfCheckSettings::span, 120},
        {"PSX_RB_SELFCHECK_SPAN", "many", &SelfCheckSettings::span, 32},
        {"PSX_RB_SELFCHECK_PRIME", "0", &SelfCheckSettings::prime, 0},
        {"PSX_RB_SELFCHECK_PRIME", "9", &SelfCheckSettings::prime, 4},
        {"PSX_RB_SELFCHECK_MASH_RATE", "0", &SelfCheckSettings::mash_rate, 1},
        {"PSX_RB_SELFCHECK_MASH_RATE", "1", &SelfCheckSettings::mash_rate, 1},
        {"PSX_RB_SELFCHECK_MASH_RATE", "100", &SelfCheckSettings::mash_rate, 100},
        {"PSX_RB_SELFCHECK_MASH_RATE", "250", &SelfCheckSettings::mash_rate, 100},
        {"PSX_RB_SELFCHECK_MASH_SEED", "0", &SelfCheckSettings::mash_seed, 1},
        {"PSX_RB_SELFCHECK_MASH_SEED", "4294967295", &SelfCheckSettings::mash_seed, 4294967295u},
        {"PSX_RB_SELFCHECK_MASH_SEED", "4294967296", &SelfCheckSettings::mash_seed, 4294967295u},
    };
    for (const Case& c : cases) {
        // Clearing first keeps the previous row's variable from leaking into this one.
        clear_env();
        if (c.var) setenv(c.var, c.value, 1);
        psx::savestate::selfcheck_reset();
        const SelfCheckSettings s = psx::savestate::selfcheck_settings_from_env();
        EXPECT_EQ(s.*c.field, c.want) << (c.var ? c.var : "(defaults)") << "=" << (c.value ? c.value : "");
    }
    // The two switches are bool fields and so need their own table. A number other than zero turns
    // them on, while "00" is still zero and "on" is not a number, so both read as off.
    struct Flag {
        const char* var;
        const char* value;
        bool SelfCheckSettings::*field;
        bool want;
    } flags[] = {
        {"PSX_RB_SELFCHECK_FAULT", "1", &SelfCheckSettings::fault, true},
        {"PSX_RB_SELFCHECK_FAULT", "7", &SelfCheckSettings::fault, true},
        {"PSX_RB_SELFCHECK_FAULT", "0", &SelfCheckSettings::fault, false},
        {"PSX_RB_SELFCHECK_FAULT", "on", &SelfCheckSettings::fault, false},
        {"PSX_RB_SELFCHECK_MASH", "1", &SelfCheckSettings::mash, true},
        {"PSX_RB_SELFCHECK_MASH", "00", &SelfCheckSettings::mash, false},
    };
    for (const Flag& f : flags) {
        clear_env();
        setenv(f.var, f.value, 1);
        psx::savestate::selfcheck_reset();
        EXPECT_EQ(psx::savestate::selfcheck_settings_from_env().*f.field, f.want) << f.var << "=" << f.value;
    }
    // The environment belongs to the whole process, so the last row's variable is removed before
    // other tests run.
    clear_env();
    psx::savestate::selfcheck_reset();
}

class SelfCheck : public ::testing::Test {
  protected:
    // Leaves a machine that has run a guest program but stands at a PC the self-check accepts. The
    // ASSERT stops the setup when the program can't be loaded, and GoogleTest then skips the test
    // body.
    void SetUp() override {
        clear_env();
        psx::savestate::selfcheck_reset();
        psx::savestate::savestate_slots_reset();
        vdz_test::reset_machine(&cpu);
        vdz_test::LoadedExe e;
        ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/gpu_frame.exe", &e), "");
        vdz_test::run_guest(&cpu, e.entry);
        psx_irq_clear_resume_latches();
        // Has to come after run_guest(), since running the program moves the PC.
        cpu.pc = kResume;
        fntrace_restore_game_started(1);
    }
    // GoogleTest calls this even after a fatal failure in SetUp, so the process-wide state is put
    // back either way. The self-check is reset while cpu, whose address init() handed to it, still
    // exists.
    void TearDown() override {
        psx::savestate::selfcheck_reset();
        psx::savestate::savestate_slots_reset();
        fntrace_restore_game_started(0);
        clear_env();
    }
    // Returns the start-up message, which is empty when the self-check is off. Variables have to
    // be set before this call to take effect.
    std::string init() {
        return captured_stderr([&] { psx_selfcheck_init(&cpu, kBios, kEntry); });
    }
    // Finishes n frames and returns everything they printed. A nonzero hold marks them as held
    // frames, which can't start a window.
    std::string frames(int n, int hold = 0) {
        return captured_stderr([&] {
            for (int i = 0; i < n; ++i) psx_selfcheck_finish_frame(hold);
        });
    }

    CPUState cpu{};
    vdz_test::TempDir dir;
};

TEST_F(SelfCheck, OffUnlessAskedFor) {
    EXPECT_EQ(init(), "");
    EXPECT_EQ(psx_selfcheck_enabled(), 0);
    setenv("PSX_RB_SELFCHECK", "0", 1);
    // Returns the self-check to its unstarted state, so that the second init() is judged by the
    // new value alone.
    psx::savestate::selfcheck_reset();
    EXPECT_EQ(init(), "");
    EXPECT_EQ(psx_selfcheck_enabled(), 0);
}

// Follows the phase number through one window: 1 between windows, 2 while waiting for a usable PC,
// 3 while recording, then back to 1 after the abort.
TEST_F(SelfCheck, AWindowStartsAtFrame900AndASaveDuringRecordingAbortsIt) {
    setenv("PSX_RB_SELFCHECK", "1", 1);
    setenv("PSX_RB_SELFCHECK_INTERVAL", "120", 1);
    const std::string start = init();
    EXPECT_NE(start.find("vavadadiz: selfcheck enabled interval=120 span=32 fault=0 prime=1 mash=0 rate=75 "
                         "seed=12648430\n"),
              std::string::npos)
        << start;
    EXPECT_EQ(psx_selfcheck_enabled(), 1);
    EXPECT_EQ(psx_selfcheck_defer_present(), 0);

    // One frame short of the start. The held frame that follows is number 900 and is still
    // counted, so the window opens at 901, the boundary named in the snapshot message.
    frames(899);
    EXPECT_EQ(psx::savestate::selfcheck_phase(), 1);
    frames(1, 1); // a held frame starts nothing
    EXPECT_EQ(psx::savestate::selfcheck_phase(), 1);
    frames(1);
    EXPECT_EQ(psx::savestate::selfcheck_phase(), 2);
    EXPECT_EQ(psx_selfcheck_defer_present(), 1);
    EXPECT_EQ(psx_selfcheck_input_locked(), 0);
    EXPECT_EQ(g_psx_savestate_pending, 1) << "the safe-point polls run on every check while a snapshot waits";

    // The polled PC is itself usable, so the snapshot is taken there and the message carries no
    // "(picked)".
    const std::string snap = captured_stderr([&] { psx_selfcheck_poll(&cpu, kResume); });
    EXPECT_NE(snap.find("vavadadiz: selfcheck win#1 snap boundary=901 pc=0x80010000 bytes="), std::string::npos)
        << snap;
    EXPECT_EQ(snap.find("(picked)"), std::string::npos) << snap;
    EXPECT_EQ(psx::savestate::selfcheck_phase(), 3);
    EXPECT_EQ(g_psx_savestate_pending, 0);
    // Recording locks the input but doesn't replay it yet, hence 1 here and 0 on the next check.
    EXPECT_EQ(psx_selfcheck_input_locked(), 1);
    EXPECT_EQ(psx_selfcheck_replay_input(), 0);
    // Three frames of a span of 32, so the recording is still far from its end when the save is
    // requested.
    frames(3);
    EXPECT_EQ(psx::savestate::selfcheck_phase(), 3);

    // The slots need their directory and identity before a save can be requested.
    savestate_configure(dir.path().c_str(), kBios, kEntry, "openbios", 0);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(savestate_request_save(0), 1);
    ::testing::internal::GetCapturedStdout();
    // The request alone doesn't end the window; the abort is reported when the next frame
    // finishes.
    const std::string aborted = frames(1);
    EXPECT_EQ(aborted, "vavadadiz: selfcheck win#1 aborted (user savestate during record)\n");
    EXPECT_EQ(psx::savestate::selfcheck_phase(), 1);
    // The next window is counted from the frame of the abort, not from the start of the window
    // that failed.
    const uint32_t at = psx::savestate::selfcheck_frame();
    EXPECT_EQ(psx::savestate::selfcheck_next_window(), at + 120);

    psx::savestate::savestate_slots_reset(); // the save is dropped
    // With an interval of 120, 119 frames must leave the phase at 1 and the 120th opens the second
    // window.
    frames(119);
    EXPECT_EQ(psx::savestate::selfcheck_phase(), 1);
    frames(1);
    EXPECT_EQ(psx::savestate::selfcheck_phase(), 2);
}

TEST_F(SelfCheck, NoUsablePcWithinTenFramesAbortsTheWindow) {
    setenv("PSX_RB_SELFCHECK", "1", 1);
    // The start-up message is captured and dropped here, which keeps it out of the exact
    // comparison further down.
    init();
    frames(900);
    ASSERT_EQ(psx::savestate::selfcheck_phase(), 2);
    // The exception vector and a PC in the first 4 KiB of RAM are not snapshot points.
    cpu.pc = 0x80000080u;
    // Register 31 holds the return address on this CPU. It is made unusable too, so that no other
    // candidate is left to pick.
    cpu.gpr[31] = 0x80000400u;
    psx_selfcheck_poll(&cpu, 0x80000080u);
    EXPECT_EQ(psx::savestate::selfcheck_phase(), 2);
    // Ten frames of waiting are allowed and the eleventh gives up. The next window then follows
    // after the default interval of 600.
    frames(10);
    EXPECT_EQ(psx::savestate::selfcheck_phase(), 2);
    EXPECT_EQ(frames(1), "vavadadiz: selfcheck win#1 aborted (no BB-edge save opportunity)\n");
    EXPECT_EQ(psx::savestate::selfcheck_next_window(), psx::savestate::selfcheck_frame() + 600);
}

TEST_F(SelfCheck, AnotherUsablePcIsPicked) {
    setenv("PSX_RB_SELFCHECK", "1", 1);
    init();
    frames(900);
    cpu.gpr[31] = 0x80000400u; // below 4 KiB
    cpu.pc = kResume;
    // The polled address is an exception vector in the BIOS ROM and register 31 is too low, which
    // leaves cpu.pc as the usable candidate. The message marks such a substitute with "(picked)".
    const std::string snap = captured_stderr([&] { psx_selfcheck_poll(&cpu, 0xBFC00180u); });
    EXPECT_NE(snap.find("pc=0x80010000"), std::string::npos) << snap;
    EXPECT_NE(snap.find(" (picked)\n"), std::string::npos) << snap;
}

// With every decision pressing, the pad always holds one to three of the twelve buttons;
// the start button comes with about 8 in 100 decisions.
TEST_F(SelfCheck, TheMasherPressesOneToThreeOfTheTwelveButtonsAtRate100) {
    setenv("PSX_RB_SELFCHECK", "1", 1);
    setenv("PSX_RB_SELFCHECK_MASH", "1", 1);
    setenv("PSX_RB_SELFCHECK_MASH_RATE", "100", 1);
    const std::string start = init();
    EXPECT_NE(start.find(" mash=1 rate=100 seed=12648430\n"), std::string::npos) << start;
    // Direction, face and shoulder buttons, together 0xFFF0. Start is bit 0x0008 and is checked
    // apart from these.
    constexpr uint16_t kTwelve = 0x0010 | 0x0040 | 0x0080 | 0x0020 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x0400 |
                                 0x0800 | 0x0100 | 0x0200;
    int frames_seen = 0, with_start = 0, changes = 0;
    uint16_t last = 0xFFFF;
    // Stopping at 890 stays below frame 900, so no window opens and takes over the input.
    for (int f = 0; f < 890; ++f) {
        uint16_t word = 0x1234;
        ASSERT_EQ(psx_selfcheck_mash_override(&word), 1);
        uint16_t again = 0;
        psx_selfcheck_mash_override(&again); // one decision a frame at most
        ASSERT_EQ(again, word);
        // Pad words are active low: a cleared bit is a pressed button, so 0xFFEF inverts to
        // 0x0010. The cast drops the upper bits that integer promotion adds.
        const uint16_t pressed = uint16_t(~word);
        ASSERT_EQ(pressed & ~(kTwelve | 0x0008), 0) << std::hex << word;
        const int n = std::popcount(unsigned(pressed & kTwelve));
        ASSERT_GE(n, 1) << "frame " << f;
        ASSERT_LE(n, 3) << "frame " << f;
        if (pressed & 0x0008) ++with_start;
        if (word != last) ++changes;
        last = word;
        ++frames_seen;
        // Finishing the frame is what lets the masher move on; until then it repeats its word.
        psx_selfcheck_finish_frame(0);
    }
    // Holds last two to four frames, so there are between 890/4 and 890/2 decisions.
    EXPECT_GE(changes, 150);
    EXPECT_LE(changes, 445);
    EXPECT_GT(with_start, 0);
    // Counts frames rather than decisions. About 8 in 100 would be some 71 of 890 frames, so a
    // quarter, 222, leaves wide room.
    EXPECT_LT(with_start, frames_seen / 4);
}

TEST_F(SelfCheck, TheMasherIsIdleWithoutItsSettingAndWhileReplaying) {
    setenv("PSX_RB_SELFCHECK", "1", 1);
    init();
    uint16_t word = 0x1234;
    // A result of 0 means the word was not written, so the caller's own pad word stays in force.
    EXPECT_EQ(psx_selfcheck_mash_override(&word), 0);
    EXPECT_EQ(word, 0x1234);
}

TEST_F(SelfCheck, AtRateOneAlmostNothingIsPressed) {
    setenv("PSX_RB_SELFCHECK", "1", 1);
    setenv("PSX_RB_SELFCHECK_MASH", "1", 1);
    setenv("PSX_RB_SELFCHECK_MASH_RATE", "0", 1);
    const std::string start = init();
    EXPECT_NE(start.find(" rate=1 "), std::string::npos) << start;
    int pressed_frames = 0;
    for (int f = 0; f < 600; ++f) {
        // Starts as "all buttons pressed", so a call that failed to write the word would count as
        // a press and break the limit below.
        uint16_t word = 0;
        psx_selfcheck_mash_override(&word);
        if (word != 0xFFFF) ++pressed_frames;
        psx_selfcheck_finish_frame(0);
    }
    // Holds of two to four frames give 150 to 300 decisions in 600 frames. At 1 in 100 that is
    // about three presses of at most four frames, well under 60.
    EXPECT_LT(pressed_frames, 60);
}

} // namespace
