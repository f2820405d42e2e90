// game.toml's idle-skip and VSync-query settings, read by the configuration and applied
// by start-up, reach the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/stages/wait_shortcuts.h"
#include "config/game_config.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/cpu_state.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/kernel/idle_skip.h"
#include "machine/kernel/vsync_query_hle.h"
#include "machine/memory/bus.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

namespace {

// Must stay equal to the first address in idle_skip_store_counter_sites below, or the loop stops
// being a listed site and is not skipped.
constexpr uint32_t kLoopPc = 0x80012340;
constexpr uint32_t kCounterAddr = 0x80030000;

// The smallest title the tests load. It ends inside [game], so text added to it has to open with a
// table header of its own.
const char* const kTitle = R"([ravedailer]
seeds = "seeds.toml"
[game]
name = "Gale Crest Sagas"
exe = "game.exe"
load_address = "80010000"
entry_pc = "80010000"
text_size = "1000"
stack_base = "801FFF00"
)";

// The site lists hold deliberate oddities: event_horizon_sites names one address twice and adds a
// zero, so three entries must end up as one.
const char* const kShortcuts = R"([runtime]
idle_skip = true
idle_skip_store_counters = true
idle_skip_store_counter_sites = ["80012340", "80012400"]
[load_accel.vsync_query]
func = "80020000"
counter_addr = "800A0000"
gpustat_ptr_addr = "800A0004"
timer1_ptr_addr = "800A0008"
timer1_cache_addr = "800A000C"
event_horizon_sites = ["80020010", "80020010", "0"]
event_horizon_extra_sites = ["80020020"]
event_horizon_any = true
)";

// Idle skip and the query shortcut keep their state in globals, so both are reset before and after
// each test. TearDown also removes the two variables, since they would override the title in any
// later test.
class WaitShortcutsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vdz_test::reset_machine(&ctx_);
        psx::idle_skip_reset_for_tests();
        psx::vsync_query_hle_reset_for_tests();
    }
    void TearDown() override {
        unsetenv("PSX_IDLE_SKIP");
        unsetenv("PSX_IDLE_SKIP_EXT");
        psx::idle_skip_reset_for_tests();
        psx::vsync_query_hle_reset_for_tests();
        g_psx_track_last_store = 0;
    }

    // Each call overwrites the same game.toml. The streams are temporaries that close at the end
    // of their statement, so the file is complete on disk before it is read.
    VAVAdadizV4::GameConfig load(const std::string& extra) {
        std::ofstream(dir_ / ".git") << "";
        std::ofstream(dir_ / "game.toml") << kTitle << extra;
        return VAVAdadizV4::load_game_config(dir_ / "game.toml");
    }

    // Finds the quoted name followed directly by a colon in the statistics and reads the number
    // after it. A missing name fails the test and doesn't pass as a 0.
    uint64_t stat(const char* name) {
        char buf[1024];
        psx_vsync_query_hle_stats_json(buf, sizeof buf);
        const std::string s(buf), key = std::string("\"") + name + "\":";
        const size_t at = s.find(key);
        EXPECT_NE(at, std::string::npos) << name;
        return at == std::string::npos ? 0 : std::strtoull(s.c_str() + at + key.size(), nullptr, 10);
    }

    // Six iterations of a loop counting a memory word down at kLoopPc; true when skipped.
    bool counter_loop_skipped() {
        // No interrupt source is enabled, so nothing but the countdown itself is going on in the
        // loop.
        i_mask = 0;
        psx_write_word(kCounterAddr, 21);
        for (int i = 0; i < 6; ++i) {
            const uint32_t v = psx_read_word(kCounterAddr) - 1;
            ctx_.gpr[8] = v;
            psx_write_word(kCounterAddr, v);
            psx_advance_cycles(40);
            psx_devices_service_to_now();
            // The check comes last in each turn, once the word is stored, the register holds the
            // same value and 40 cycles have passed with the devices caught up to them.
            psx_idle_note_check(&ctx_, kLoopPc);
        }
        // Six plain turns would take the counter from 21 to 15. Finding 1 with exactly one skip
        // shows that the word was moved forward in memory and stopped short of zero, so the loop
        // can still end by itself.
        return g_idle_skip_count == 1 && psx_read_word(kCounterAddr) == 1;
    }

    vdz_test::TempDir dir_;
    CPUState ctx_;
};

TEST_F(WaitShortcutsTest, TheTitlesSettingsReachTheMachine) {
    const auto lines = VAVAdadizV4::apply_wait_shortcuts(load(kShortcuts));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "vavadadiz: idle_skip enabled\n");
    EXPECT_EQ(lines[1], "vavadadiz: idle_skip store-counter loops on, 2 audited site(s)\n");
    // Tracker, host writer and the listed site together make a counter loop skippable.
    EXPECT_TRUE(counter_loop_skipped());

    EXPECT_EQ(stat("horizon_sites"), 1u); // the repeat and 0 are dropped
    EXPECT_EQ(stat("extra_horizon_sites"), 1u);
    EXPECT_EQ(stat("horizon_any"), 1u);
    ctx_.gpr[4] = 0; // a wait, not a query: counted, then left to the routine
    // A result of 0 means the guest routine must run. The call is still counted, which shows that
    // the address was recognised and the mode was the reason.
    EXPECT_EQ(psx_vsync_query_hle_try(&ctx_, 0x80020000), 0);
    EXPECT_EQ(stat("calls"), 1u);
    EXPECT_EQ(stat("fallback_mode"), 1u);
}

TEST_F(WaitShortcutsTest, TheEnvironmentOverridesTheTitle) {
    struct Case {
        const char* idle;
        const char* ext;
        const char* first;
        const char* second; // empty: no second line
        bool skipped;
    };
    // The first row turns everything off. The second keeps idle skip on but drops store counters,
    // so this loop isn't skipped although the title lists it. The third sets just the second
    // variable, and the override is noted only on that line.
    const Case cases[] = {
        {"0", nullptr, "vavadadiz: idle_skip disabled (environment override)\n", "", false},
        {"1", "0", "vavadadiz: idle_skip enabled (environment override)\n", "", false},
        {nullptr, "1", "vavadadiz: idle_skip enabled\n",
         "vavadadiz: idle_skip store-counter loops on (environment override), 2 audited site(s)\n", true},
    };
    for (const Case& c : cases) {
        // Run by hand for each case, because counter_loop_skipped expects a skip count of exactly
        // 1 and settings from the case before must not remain.
        SetUp();
        // A null entry removes the variable, so a value set for the previous case doesn't carry
        // over.
        c.idle ? setenv("PSX_IDLE_SKIP", c.idle, 1) : unsetenv("PSX_IDLE_SKIP");
        c.ext ? setenv("PSX_IDLE_SKIP_EXT", c.ext, 1) : unsetenv("PSX_IDLE_SKIP_EXT");
        const auto lines = VAVAdadizV4::apply_wait_shortcuts(load(kShortcuts));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.first);
        EXPECT_EQ(lines.size() > 1 ? lines[1] : "", c.second);
        EXPECT_EQ(counter_loop_skipped(), c.skipped) << c.first;
    }
}

TEST_F(WaitShortcutsTest, ATitleWithoutTheTablesLeavesEverythingOff) {
    const auto lines = VAVAdadizV4::apply_wait_shortcuts(load(""));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "vavadadiz: idle_skip disabled\n");
    EXPECT_EQ(psx_idle_skip_is_enabled(), 0);
    // An argument of -1 asks for the count, unlike the 0 used above, which waits. The call count
    // staying at 0 shows that the address isn't hooked at all, so the mode never mattered.
    ctx_.gpr[4] = 0xFFFFFFFFu;
    EXPECT_EQ(psx_vsync_query_hle_try(&ctx_, 0x80020000), 0);
    EXPECT_EQ(stat("calls"), 0u);
    EXPECT_EQ(stat("horizon_any"), 0u);
}

TEST_F(WaitShortcutsTest, StoreCountersWithoutSitesSayNothingIsSkipped) {
    // Store counters need listed sites to act on. The setting is accepted without them, but the
    // line says that nothing will be skipped, so the title's author can see why.
    const auto lines =
        VAVAdadizV4::apply_wait_shortcuts(load("[runtime]\nidle_skip = true\nidle_skip_store_counters = true\n"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "vavadadiz: idle_skip store-counter loops on, 0 audited site(s) -- none listed, so nothing "
              "is skipped\n");
}

} // namespace
