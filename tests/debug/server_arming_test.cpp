// What a server start arms from the environment, and the lines it prints.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "debug/server/debug_switches.h"
#include "debug/input/input_overrides.h"
#include "debug/rings/probe_traces.h"
#include "debug/server/server_arming.h"
#include "debug/rings/write_trace.h"

namespace {

// Sets environment variables, calls the arming functions and compares the resulting state and the
// exact text printed. The boot write ranges are armed by arm_after_rings, the pad type and the
// probe lists by arm_before_socket. Each test resets the state it reads before its first arming
// and unsets its variables at the end, because the environment is shared by the whole process.
struct BootCase {
    const char* value;
    int accepted;
    const char* error;
};

TEST(ServerArming, BootWriteRanges) {
    // A list is taken whole or not at all: "10-20,zz" has one good range and still arms none.
    // Numbers are hex without a prefix, so 9-A is a range, and the error counts ranges from 1.
    const BootCase cases[] = {
        {"10-20 , 30 - 40", 2, ""},
        {"20-10", 0, "range 1: hi must exceed lo (physical)"},
        {"1-2,3-4,5-6,7-8,9-A,B-C,D-E,F-10,11-12", 0, "more than 8 ranges"},
        {"10-20,zz", 0, "range 2: expected hex lo-hi"},
        {"10-80000010", 0, "range 1: hi must exceed lo (physical)"}, // the same physical word
    };
    for (const BootCase& c : cases) {
        setenv("PSX_WTRACE_BOOT_RANGES", c.value, 1);
        psx::debug::write_trace_reset();
        testing::internal::CaptureStdout();
        psx::debug::arm_after_rings();
        const std::string out = testing::internal::GetCapturedStdout();
        const auto& w = psx::debug::write_trace_arming();
        EXPECT_EQ(w.env_range_count, c.accepted) << c.value;
        // One boot range is there even after a refusal; two accepted ranges make 3.
        EXPECT_EQ(w.boot_range_count, 1 + c.accepted) << c.value;
        EXPECT_EQ(w.env_error, c.error) << c.value;
        // The size is the same in every case, so it does not tell how many ranges were accepted.
        EXPECT_EQ(w.ranges.size(), 22u);
        if (*c.error)
            EXPECT_EQ(out, std::string("vavadadiz: PSX_WTRACE_BOOT_RANGES refused (") + c.error +
                               "); no extra write-ring ranges armed\n");
        else
            EXPECT_EQ(out, "");
    }
    unsetenv("PSX_WTRACE_BOOT_RANGES");
}

TEST(ServerArming, InitialPadTypeTakesOnlyZeroOneOrTwo) {
    // "1x" starts with a valid digit, so the whole text has to parse.
    for (const char* bad : {"3", "-1", "1x", ""}) {
        setenv("PSX_DEBUG_INITIAL_PAD_TYPE", bad, 1);
        psx::debug::input_overrides_reset();
        testing::internal::CaptureStderr();
        psx::debug::arm_before_socket();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("vavadadiz: invalid PSX_DEBUG_INITIAL_PAD_TYPE='") + bad + "' (expected 0, 1, or 2)\n");
        EXPECT_EQ(psx::debug::input_overrides().pad_type, -1) << bad;
        EXPECT_EQ(psx::debug::input_overrides().buttons, -1) << bad;
    }
    // A hex prefix is accepted here; the notice prints the parsed number.
    setenv("PSX_DEBUG_INITIAL_PAD_TYPE", "0x2", 1);
    testing::internal::CaptureStdout();
    psx::debug::arm_before_socket();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: debug cold-boot pad type=2\n");
    EXPECT_EQ(psx::debug::input_overrides().pad_type, 2);
    // A pad type also sets the buttons: all ones means nothing pressed, as PlayStation pad buttons
    // read 0 when down.
    EXPECT_EQ(psx::debug::input_overrides().buttons, 0xFFFF);
    EXPECT_TRUE(psx::debug::input_overrides().axes_active);
    unsetenv("PSX_DEBUG_INITIAL_PAD_TYPE");
    psx::debug::input_overrides_reset();
}

TEST(ServerArming, ProbeListsAddEachCounterOnceUpToSixteen) {
    setenv("PSX_ZB_INTRO_PROBE", "2", 1);
    // Commas, blanks and tabs all separate, and the 0 adds nothing.
    setenv("PSX_PC_PROBE", "0x80044580, 0x80012340\t0 0xA0012344", 1);
    psx::debug::probe_traces_reset();
    testing::internal::CaptureStdout();
    psx::debug::arm_before_socket();
    // Eight of the OT list, 0x44580 already among them, then two new ones.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "vavadadiz: pc_probe armed (10 pcs)\n");
    const auto& p = psx::debug::pc_probe();
    EXPECT_TRUE(p.armed);
    EXPECT_EQ(p.sample_limit, 48u);
    // Stored as a physical address: 0xA0012344 loses its segment bits.
    EXPECT_EQ(p.pcs.back(), 0x12344u);
    unsetenv("PSX_ZB_INTRO_PROBE");
    unsetenv("PSX_PC_PROBE");
    psx::debug::probe_traces_reset();
}

} // namespace
