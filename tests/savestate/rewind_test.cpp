// Rewind on the state of a machine that ran a guest program: its settings and their
// snapping, the snapshot cadence with and without movie output, loading a snapshot (history
// cut at it, frames counted on from its tick) and a load that fails, the strip's panel,
// held navigation, the slide, thumbnails of a display that is off, and the title block.
#include <gtest/gtest.h>
#include <setjmp.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/osd/host_osd.h"
#include "gpu/gpu_ports.h"
#include "machine/cpu/cpu_state.h"
#include "machine/kernel/interrupt_latches.h"
#include "machine/kernel/scheduler.h"
#include "machine/memory/bus.h"
#include "machine/seams/savestate.h"
#include "savestate/rewind/rewind.h"
#include "savestate/rewind/rewind_panel.h"
#include "savestate/slots/savestate_slots.h"
#include "savestate/rewind/snapshot_ring.h"
#include "support/test_bios_backend.h"

namespace {

using psx::savestate::rewind_frame_counter;
using psx::savestate::rewind_selected;
using psx::savestate::rewind_strip_tick;

// Handed to psx_rewind_configure with kEntry. A stored state whose header carries a different BIOS
// checksum is refused at load, which the failed load test relies on.
constexpr uint32_t kBios = 0x1BADB002u;
constexpr uint32_t kEntry = 0x0000ABCDu;
// Serves both as the guest's pc and as the resume address given to the poll, and it is what the
// scheduler must be told after a load.
constexpr uint32_t kResume = 0x80010000u;
constexpr uint32_t kMarkAt = 0x1F0000u; // a RAM word the guest program leaves alone

// The variables clear_env removes. One set in the developer's shell would override the values a
// test passes in, so a new variable belongs in this list too.
constexpr const char* kVars[] = {"PSX_REWIND", "PSX_REWIND_INTERVAL", "PSX_REWIND_FMV_INTERVAL", "PSX_REWIND_DEPTH"};

void clear_env() {
    for (const char* v : kVars) unsetenv(v);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture; they work on globals
// and constants.
std::string captured(void (*run)()) {
    ::testing::internal::CaptureStdout();
    run();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// Copied with memcpy because guest RAM is a byte array. set_mark uses the same byte order, so the
// value comes back as written.
uint32_t mark() {
    uint32_t v;
    std::memcpy(&v, g_psx_ram + kMarkAt, 4);
    return v;
}
void set_mark(uint32_t v) { std::memcpy(g_psx_ram + kMarkAt, &v, 4); }

class Rewind : public ::testing::Test {
  protected:
    void SetUp() override {
        // The environment is cleared before the reset because settings are latched when first read
        // and a reset is what drops the latch.
        clear_env();
        psx::savestate::rewind_reset();
        psx::frontend::host_osd_reset();
        vdz_test::reset_machine(&cpu);
        vdz_test::LoadedExe e;
        ASSERT_EQ(vdz_test::load_psx_exe(std::string(VDZ_GUEST_DIR) + "/gpu_frame.exe", &e), "");
        vdz_test::run_guest(&cpu, e.entry);
        psx_irq_clear_resume_latches();
        // Snapshots need a usable resume address, so the pc is set to a fixed one after the guest
        // program has run.
        cpu.pc = kResume;
        // Both display settings are a known baseline: the 24-bit mode shortens the snapshot
        // interval, and a display that is off makes thumbnails transparent.
        gpu_write_gp1(0x03000000u); // display on
        gpu_write_gp1(0x08000000u); // 15-bit
    }
    void TearDown() override {
        psx::savestate::rewind_reset();
        psx::frontend::host_osd_reset();
        clear_env();
    }
    // Goes through the player's settings, not the environment. Configuring prints a line, which is
    // captured and dropped to keep it out of the test output.
    void start(int interval = 15, int depth = 50) {
        psx_rewind_set_enabled(1);
        psx_rewind_set_interval(interval);
        psx_rewind_set_depth(depth);
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(psx_rewind_configure(kBios, kEntry), 1);
        ::testing::internal::GetCapturedStdout();
    }
    // One host frame and a safe point after it; the RAM mark tells the frame apart.
    void frame() {
        // The order matters: the counter advances, the mark takes its value, and then the poll may
        // take a snapshot. A snapshot of tick 31 therefore holds mark 31; marking after the poll
        // would leave the previous frame's number in it.
        psx_rewind_note_frame();
        set_mark(rewind_frame_counter());
        psx_rewind_poll(&cpu, kResume);
    }
    // The ticks of the strip from oldest to newest, which is also the order of the selection
    // index.
    std::vector<uint32_t> ticks() {
        std::vector<uint32_t> t;
        for (uint32_t i = 0; i < psx_rewind_snap_count(); ++i) t.push_back(rewind_strip_tick(i));
        return t;
    }
    // Runs the poll that carries out a requested load; true when it resumed the guest.
    bool poll_load() {
        // Raised just while the jump buffer below is valid, and lowered again on both ways out.
        g_sched_loop_active = 1;
        // A load that succeeds does not return from the poll but jumps to the scheduler's buffer,
        // so the assignment of false is skipped. Volatile because an ordinary local changed after
        // setjmp has no defined value after the jump.
        volatile bool resumed = true;
        if (setjmp(g_scheduler_jmpbuf) == 0) {
            psx_rewind_poll(&cpu, kResume);
            resumed = false;
        }
        g_sched_loop_active = 0;
        psx_scheduler_top_level_resume_clear();
        return resumed;
    }
    const uint32_t* panel() {
        // The first tick starts the slide and the second, 180 ms later, completes it, so the strip
        // is fully in when the image is fetched. The pixels belong to the rewind code and are not
        // freed here.
        psx_rewind_present_tick(1000);
        psx_rewind_present_tick(1000 + 180);
        const uint32_t* px = nullptr;
        int w = 0, h = 0;
        EXPECT_EQ(psx_rewind_overlay_image(&px, &w, &h), 1);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 176);
        return px;
    }

    CPUState cpu{};
};

TEST_F(Rewind, SettingsAreClampedAndSnappedToTheirSteps) {
    // The player's two settings, then the three variables with null for unset, then the three
    // values expected to be in force.
    struct Case {
        const char* what;
        int depth_setting, interval_setting;
        const char *env_depth, *env_interval, *env_fmv;
        uint32_t depth, interval, fmv;
    };
    // Depth snaps to 50, 100 or 200 in these rows, and interval to 1, 4, 8, 12 or 15. Interval 13
    // is one away from 12 and two from 15, so it becomes 12. A setting of 0 gives the default. A
    // variable that holds a number beats the setting, and an empty one leaves it in charge. A
    // negative interval goes to 15, not to the low end as 0 does. The movie interval is limited to
    // 1 to 16 without snapping.
    const Case cases[] = {
        {"defaults", 0, 0, nullptr, nullptr, nullptr, 50, 15, 4},
        {"depth 75 ties to the smaller", 75, 15, nullptr, nullptr, nullptr, 50, 15, 4},
        {"depth 125 ties to the smaller", 125, 15, nullptr, nullptr, nullptr, 100, 15, 4},
        {"depth 180", 180, 15, nullptr, nullptr, nullptr, 200, 15, 4},
        {"interval 10 ties to the smaller", 50, 10, nullptr, nullptr, nullptr, 50, 8, 4},
        {"interval 13", 50, 13, nullptr, nullptr, nullptr, 50, 12, 4},
        {"interval 1000", 50, 1000, nullptr, nullptr, nullptr, 50, 15, 4},
        {"env depth 3", 100, 15, "3", nullptr, nullptr, 50, 15, 4},
        {"env depth 500", 50, 15, "500", nullptr, nullptr, 200, 15, 4},
        {"env depth empty", 100, 15, "", nullptr, nullptr, 100, 15, 4},
        {"env interval 0", 50, 15, nullptr, "0", nullptr, 50, 1, 4},
        {"env interval 61", 50, 1, nullptr, "61", nullptr, 50, 15, 4},
        {"env interval -5", 50, 1, nullptr, "-5", nullptr, 50, 15, 4},
        {"env interval 3", 50, 15, nullptr, "3", nullptr, 50, 4, 4},
        {"env fmv 0", 50, 15, nullptr, nullptr, "0", 50, 15, 1},
        {"env fmv 17", 50, 15, nullptr, nullptr, "17", 50, 15, 16},
        {"env fmv 7 is not snapped", 50, 15, nullptr, nullptr, "7", 50, 15, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_env();
        // Without the reset the first case's latched variables would stay in force for the rest.
        // The new ones have to be set before the settings are read.
        psx::savestate::rewind_reset();
        if (c.env_depth) setenv("PSX_REWIND_DEPTH", c.env_depth, 1);
        if (c.env_interval) setenv("PSX_REWIND_INTERVAL", c.env_interval, 1);
        if (c.env_fmv) setenv("PSX_REWIND_FMV_INTERVAL", c.env_fmv, 1);
        psx_rewind_set_depth(c.depth_setting);
        psx_rewind_set_interval(c.interval_setting);
        const psx::savestate::RewindSettings& s = psx::savestate::rewind_settings();
        EXPECT_EQ(s.depth, c.depth);
        EXPECT_EQ(s.interval, c.interval);
        EXPECT_EQ(s.fmv_interval, c.fmv);
    }
}

TEST_F(Rewind, TheEnvironmentDecidesOnlyWhenSetAndTheValuesAreLatched) {
    // Unset or empty: the player's flag.
    psx_rewind_set_enabled(1);
    setenv("PSX_REWIND", "", 1);
    EXPECT_TRUE(psx::savestate::rewind_settings().enabled);
    psx_rewind_set_enabled(0); // latched: the flag still reaches the value in force
    EXPECT_FALSE(psx::savestate::rewind_settings().enabled);

    psx::savestate::rewind_reset();
    // Set to "0", the variable turns rewind off and the player's flag cannot turn it on, however
    // often it is set.
    setenv("PSX_REWIND", "0", 1);
    psx_rewind_set_enabled(1);
    EXPECT_FALSE(psx::savestate::rewind_settings().enabled);
    psx_rewind_set_enabled(1);
    EXPECT_FALSE(psx::savestate::rewind_settings().enabled) << "PSX_REWIND keeps deciding";

    psx::savestate::rewind_reset();
    setenv("PSX_REWIND", "yes", 1);
    EXPECT_TRUE(psx::savestate::rewind_settings().enabled);
    setenv("PSX_REWIND_INTERVAL", "4", 1); // after the latch: not read again
    // The depth setter still works after the latch because PSX_REWIND_DEPTH was not set, while the
    // interval variable that arrived late is ignored and 15 stays.
    psx_rewind_set_depth(150);
    EXPECT_EQ(psx::savestate::rewind_settings().interval, 15u);
    EXPECT_EQ(psx::savestate::rewind_settings().depth, 150u);
}

TEST_F(Rewind, ConfiguringSaysWhatIsInForceOrThatMemoryRanOut) {
    // Neither the variable nor the player's flag asks for rewind here.
    EXPECT_EQ(captured([] { psx_rewind_configure(kBios, kEntry); }), "") << "not wanted: nothing happens";
    EXPECT_EQ(psx_rewind_enabled(), 0);

    psx::savestate::rewind_reset(); // the settings were latched, off
    setenv("PSX_REWIND", "1", 1);
    psx_rewind_set_interval(15);
    // The time in the message is depth times interval over 60 frames a second: 50 * 15 / 60 = 12.5
    // s.
    EXPECT_EQ(captured([] { EXPECT_EQ(psx_rewind_configure(kBios, kEntry), 1); }),
              "vavadadiz: rewind on (interval=15 fmv=4 depth=50 ~12.5s) \u2014 F8 / View / L3\n");
    EXPECT_EQ(psx_rewind_enabled(), 1);

    // Every allocation now fails. The first configure after that reports it and switches rewind
    // off, so the second returns 0 without repeating the message.
    psx::savestate::rewind_set_allocator([](size_t) -> void* { return nullptr; });
    EXPECT_EQ(captured([] { EXPECT_EQ(psx_rewind_configure(kBios, kEntry), 0); }),
              "vavadadiz: rewind alloc failed \u2014 disabled\n");
    EXPECT_EQ(psx_rewind_enabled(), 0);
    EXPECT_EQ(captured([] { EXPECT_EQ(psx_rewind_configure(kBios, kEntry), 0); }), "")
        << "no longer wanted for the run";
    // The game runs on without rewind.
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(psx_rewind_snap_count(), 0u);
    EXPECT_EQ(psx_rewind_toggle(), 0);
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "Rewind is off \u2014 enable it in Settings");
    EXPECT_EQ(psx::frontend::host_osd_last_duration_ms(), 1800u);
}

TEST_F(Rewind, MovieOutputTakesSnapshotsAtTheShorterInterval) {
    struct Case {
        const char* what;
        uint32_t display_mode;
        std::vector<uint32_t> ticks;
    };
    // The first frame is captured at once, then one in every interval: 1, 16, 31 at 15 frames, and
    // 1, 5, 9 up to 33 at the movie interval of 4. Bit 4 of the display mode selects 24-bit
    // output.
    const Case cases[] = {
        {"15-bit display", 0x08000000u, {1, 16, 31}},
        {"24-bit display", 0x08000010u, {1, 5, 9, 13, 17, 21, 25, 29, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the strip and restarts the frame count, so that each case begins at tick 1
        // again.
        psx::savestate::rewind_reset();
        gpu_write_gp1(c.display_mode);
        start(15);
        for (int i = 0; i < 35; ++i) frame();
        EXPECT_EQ(ticks(), c.ticks);
    }
}

TEST_F(Rewind, ASnapshotWithoutAUsableResumePcStaysDue) {
    start(15);
    cpu.pc = 0x80000080u; // parked at the exception vector
    // With the return address register cleared and 0 passed to the poll, nothing offers an address
    // at which the guest could resume.
    cpu.gpr[31] = 0;
    psx_rewind_note_frame();
    psx_rewind_poll(&cpu, 0);
    EXPECT_EQ(psx_rewind_snap_count(), 0u);
    cpu.pc = kResume;
    psx_rewind_note_frame(); // frame 2: taken now, not 15 frames later
    psx_rewind_poll(&cpu, kResume);
    EXPECT_EQ(ticks(), std::vector<uint32_t>{2});
}

TEST_F(Rewind, LoadingTheThirdOfFiveCutsHistoryThereAndCountsOnFromItsTick) {
    start(15);
    // At 15 frames apart, 61 frames give exactly five snapshots, the last one on the final frame.
    for (int i = 0; i < 61; ++i) frame();
    ASSERT_EQ(ticks(), (std::vector<uint32_t>{1, 16, 31, 46, 61}));
    // Overwritten so that the 31 read back later can have come just from the snapshot.
    set_mark(0xDEAD);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    EXPECT_EQ(rewind_selected(), 4u) << "the newest is selected";
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "Rewind");
    // From index 4 to index 2, the snapshot of tick 31.
    psx_rewind_move(-2);
    ASSERT_EQ(psx_rewind_accept(), 1);
    // Accepting closes the strip and files the request; the load itself is carried out by the next
    // poll.
    EXPECT_EQ(psx_rewind_is_open(), 0);
    ASSERT_TRUE(poll_load());
    EXPECT_EQ(mark(), 31u) << "RAM as it was at the snapshot";
    // The loaded snapshot stays in the history, and the two newer ones, from a future that no
    // longer happens, are gone.
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{1, 16, 31}));
    EXPECT_EQ(psx_rewind_snap_count(), 3u);
    EXPECT_EQ(rewind_frame_counter(), 31u);
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "Rewind loaded");
    EXPECT_EQ(psx::frontend::host_osd_last_duration_ms(), 1200u);
    EXPECT_EQ(g_sched_escape.resume_pc, kResume);
    // The count goes on from 31, so the next capture falls on 46 again.
    for (int i = 0; i < 15; ++i) frame();
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{1, 16, 31, 46}));
}

TEST_F(Rewind, AFullStripDropsTheOldestAndALoadAfterItWrapsCutsInOrder) {
    start(1, 50);
    for (int i = 0; i < 60; ++i) frame();
    std::vector<uint32_t> want;
    // A snapshot on each of 60 frames with room for 50: ticks 1 to 10 have been dropped.
    for (uint32_t t = 11; t <= 60; ++t) want.push_back(t);
    ASSERT_EQ(ticks(), want);
    // The ring with the saved states has to stay in step with the strip, in its count and in its
    // oldest and newest tick.
    EXPECT_EQ(rbe_snap_ring_count(psx::savestate::rewind_ring()), 50u);
    EXPECT_EQ(rbe_snap_ring_oldest_tick(psx::savestate::rewind_ring()), 11u);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    // The newest is index 49, and 49 - 39 = 10.
    psx_rewind_move(-39); // index 10: tick 21
    ASSERT_EQ(psx_rewind_accept(), 1);
    ASSERT_TRUE(poll_load());
    EXPECT_EQ(mark(), 21u);
    // Indices 0 to 10 remain, ticks 11 to 21.
    want.resize(11);
    EXPECT_EQ(ticks(), want);
    EXPECT_EQ(rbe_snap_ring_count(psx::savestate::rewind_ring()), 11u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(psx::savestate::rewind_ring()), 21u);
    for (int i = 0; i < 45; ++i) frame(); // fills the strip again across its end
    want.clear();
    // 11 kept and 45 new make 56, six more than fit, so the oldest tick moves from 11 to 17. The
    // newest is 21 + 45 = 66.
    for (uint32_t t = 17; t <= 66; ++t) want.push_back(t);
    EXPECT_EQ(ticks(), want);
}

TEST_F(Rewind, AFailedLoadIsUndoneAndKeepsHistory) {
    start(15);
    for (int i = 0; i < 31; ++i) frame();
    ASSERT_EQ(ticks(), (std::vector<uint32_t>{1, 16, 31}));
    size_t size = 0;
    // The cast lets the stored state be damaged in place. Tick 16 is the second of three
    // snapshots, the one selected further down.
    auto* state = const_cast<uint8_t*>(rbe_snap_ring_peek(psx::savestate::rewind_ring(), 16, &size));
    ASSERT_NE(state, nullptr);
    ASSERT_GT(size, 12u);
    state[8] ^= 0xFF; // the header's BIOS checksum: another run's state
    // The machine moves on from the snapshot.
    set_mark(0xBEEF);
    // Mark, register and pc now differ from the snapshot, so a load left half done would show in
    // the comparisons.
    cpu.gpr[4] = 0x1234;
    cpu.pc = 0x80010040u;
    // All of RAM and the whole register state are copied before the attempt and compared byte for
    // byte after it.
    const std::vector<uint8_t> ram(g_psx_ram, g_psx_ram + g_psx_ram_size);
    const std::vector<uint8_t> regs(reinterpret_cast<uint8_t*>(&cpu), reinterpret_cast<uint8_t*>(&cpu) + sizeof cpu);
    // Clears earlier messages, so the text checked at the end stems from this attempt.
    psx::frontend::host_osd_reset();
    ASSERT_EQ(psx_rewind_toggle(), 1);
    // One back from the newest reaches index 1, the damaged tick 16.
    psx_rewind_move(-1);
    ASSERT_EQ(psx_rewind_accept(), 1);
    EXPECT_FALSE(poll_load()) << "a failed load returns to the guest where it was";
    EXPECT_EQ(std::vector<uint8_t>(g_psx_ram, g_psx_ram + g_psx_ram_size), ram);
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&cpu), reinterpret_cast<uint8_t*>(&cpu) + sizeof cpu),
              regs);
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{1, 16, 31}));
    EXPECT_EQ(rbe_snap_ring_count(psx::savestate::rewind_ring()), 3u);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_NE(psx::frontend::host_osd_last_text(), "Rewind loaded");
    EXPECT_EQ(rewind_frame_counter(), 31u);
}

// The panel's pixel at (x, y).
uint32_t at(const uint32_t* panel, int x, int y) { return panel[y * 640 + x]; }

TEST_F(Rewind, ThePanelDrawsItsBackgroundGlyphsAndTextAndOnlyAfterAChange) {
    start(15);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "Rewind (no snaps yet)");
    const uint32_t* p = panel();
    ASSERT_NE(p, nullptr);
    // The strip is fully slid in, so these are the final pixels. The top byte of a colour is its
    // alpha: the background lets a little of the game through, the glyphs are opaque.
    EXPECT_EQ(at(p, 0, 0), 0xE0101218u);
    EXPECT_EQ(at(p, 225, 156), 0xFFFF6B6Bu) << "the circle's ring";
    EXPECT_EQ(at(p, 225, 163), 0xE0101218u) << "the circle's hollow centre";
    EXPECT_EQ(at(p, 225, 171), 0xFFFF6B6Bu);
    EXPECT_EQ(at(p, 225, 172), 0xE0101218u);
    // The coordinates are a glyph's left edge plus an offset within it: 116 for the cross, 12 for
    // the D-pad.
    EXPECT_EQ(at(p, 116 + 3, 157), 0xFF5FA8FFu) << "the cross's first block";
    EXPECT_EQ(at(p, 116 + 14, 168), 0xFF5FA8FFu) << "its last block";
    EXPECT_EQ(at(p, 12 + 9, 156), 0xFFD7DCE6u) << "the D-pad's vertical bar";
    EXPECT_EQ(at(p, 12 + 2, 163), 0xFFD7DCE6u) << "its horizontal bar";
    EXPECT_EQ(at(p, 12 + 2, 158), 0xE0101218u) << "outside the plus";
    // The text is 16 characters of 8 pixels, so its colour may appear just in columns 120 to 247
    // and rows 8 to 15.
    int grey = 0;
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < 640; ++x)
            if (at(p, x, y) == 0xFF888888u) {
                ++grey;
                EXPECT_TRUE(x >= 120 && x <= 247 && y >= 8 && y <= 15) << x << "," << y;
            }
    EXPECT_GT(grey, 100) << "\"NO SNAPSHOTS YET\" is written";
    const uint64_t draws = psx::savestate::rewind_panel_draws();
    // Fetching the image again with nothing changed must not redraw the panel; the count of draws
    // stands still.
    for (int i = 0; i < 100; ++i) panel();
    EXPECT_EQ(psx::savestate::rewind_panel_draws(), draws);
    psx_rewind_cancel();
    psx_rewind_present_tick(5000);
    psx_rewind_present_tick(5000 + 180);
    // Values that are neither null nor zero, so the checks show that a missing image clears all
    // three outputs. The pointer is not dereferenced.
    const uint32_t* px = reinterpret_cast<const uint32_t*>(1);
    int w = 1, h = 1;
    EXPECT_EQ(psx_rewind_overlay_image(&px, &w, &h), 0) << "slid out";
    EXPECT_EQ(px, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(Rewind, TextIsDrawnInCapitalsAndUnknownCharactersAsAQuestionMark) {
    using psx::savestate::panel_draw_text;
    // Draws onto an empty buffer of the panel's size, so two texts look alike exactly when their
    // buffers are equal.
    const auto drawn = [](const char* text) {
        std::vector<uint32_t> panel(640 * 176, 0);
        panel_draw_text(panel.data(), 0, 0, text, 0xFFFFFFFFu);
        return panel;
    };
    EXPECT_EQ(drawn("rewind"), drawn("REWIND"));
    EXPECT_EQ(drawn("~"), drawn("?"));
    EXPECT_EQ(drawn("["), drawn("?"));
    EXPECT_EQ(drawn(" "), std::vector<uint32_t>(640 * 176, 0));
    // Every glyph but the space sets pixels, and no two are alike.
    std::vector<std::vector<uint32_t>> seen;
    // The range runs from the first character after the space to Z. Each glyph is compared with
    // those drawn before it, which covers every pair.
    for (char c = '!'; c <= 'Z'; ++c) {
        const char text[2] = {c, 0};
        const auto g = drawn(text);
        EXPECT_NE(std::count(g.begin(), g.end(), 0xFFFFFFFFu), 0) << c;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), g), seen.end()) << c;
        seen.push_back(g);
    }
    // Past the panel's edge nothing is drawn and nothing breaks.
    std::vector<uint32_t> panel(640 * 176, 0);
    // Glyphs are 8 pixels wide, so the first W lies partly inside the corner and the second begins
    // at 644, outside. At -4, -4 a part of the W is left of and above the panel. Without clipping
    // these would write outside the buffer.
    panel_draw_text(panel.data(), 636, 172, "WW", 0xFFFFFFFFu);
    panel_draw_text(panel.data(), -4, -4, "W", 0xFFFFFFFFu);
    EXPECT_GT(std::count(panel.begin(), panel.end(), 0xFFFFFFFFu), 0);
}

TEST_F(Rewind, TheSelectedCardIsTheLargerFramedThumbnail) {
    start(15);
    // Three snapshots, at ticks 1, 16 and 31. Index 2, the newest, is selected on opening.
    for (int i = 0; i < 31; ++i) frame();
    ASSERT_EQ(psx_rewind_toggle(), 1);
    const uint32_t* p = panel();
    const uint32_t* thumb = psx::savestate::rewind_strip_thumb(2);
    ASSERT_NE(thumb, nullptr);
    // 120 x 90 at (260, 20): its pixel (60, 45) samples the thumbnail at (64, 48).
    EXPECT_EQ(at(p, 260 + 60, 20 + 45), thumb[48 * 128 + 64]);
    // The frame lies just outside the card, one pixel left of its edge at 260.
    EXPECT_EQ(at(p, 259, 60), 0xFFFFD24Du) << "gold frame";
    // The one before: 96 x 72 at (154, 28) in a grey frame.
    EXPECT_EQ(at(p, 153, 60), 0xFF3A3A3Au);
    // The smaller card meets the same source pixel at its centre: 48 * 128 / 96 = 64 and 36 * 96 /
    // 72 = 48.
    EXPECT_EQ(at(p, 154 + 48, 28 + 36), psx::savestate::rewind_strip_thumb(1)[48 * 128 + 64]);
    // "3 / 3   F31" in the counter's colour.
    int counter = 0;
    // The counter text is 11 characters of 8 pixels, starting at column 120. The comparison adds
    // one for each pixel of its colour.
    for (int y = 8; y < 16; ++y)
        for (int x = 120; x < 120 + 11 * 8; ++x) counter += at(p, x, y) == 0xFFE8E8E8u;
    EXPECT_GT(counter, 30);
}

TEST_F(Rewind, OpeningWithAcceptHeldLoadsNothingUntilItIsPressedAgain) {
    start(15);
    for (int i = 0; i < 16; ++i) frame();
    ASSERT_EQ(psx_rewind_toggle(), 1);
    // The arguments are back, forward, accept, cancel and the time in milliseconds. Accept counts
    // as held since before the strip opened, so it does nothing until a call has seen it released.
    psx_rewind_nav_held(0, 0, 1, 0, 100);
    psx_rewind_nav_held(0, 0, 1, 0, 200);
    EXPECT_EQ(psx_rewind_is_open(), 1);
    psx_rewind_nav_held(0, 0, 0, 0, 300);
    EXPECT_EQ(psx_rewind_is_open(), 1);
    psx_rewind_nav_held(0, 0, 1, 0, 400);
    EXPECT_EQ(psx_rewind_is_open(), 0) << "the new press loads";
    EXPECT_TRUE(poll_load());
    // The newest snapshot, tick 16, was selected and loaded, so the count stays at 16.
    EXPECT_EQ(rewind_frame_counter(), 16u);

    // Cancel held at opening does not close at once either.
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_nav_held(0, 0, 0, 1, 500);
    EXPECT_EQ(psx_rewind_is_open(), 1);
    psx_rewind_nav_held(0, 0, 0, 0, 600);
    psx_rewind_nav_held(0, 0, 0, 1, 700);
    EXPECT_EQ(psx_rewind_is_open(), 0);
}

TEST_F(Rewind, HoldingADirectionMovesOnceThenAfter280MsThenEvery70Ms) {
    start(1);
    for (int i = 0; i < 12; ++i) frame();
    ASSERT_EQ(psx_rewind_snap_count(), 12u);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    // From the newest, index 11, to the oldest, which leaves room to step forward.
    psx_rewind_move(-11);
    ASSERT_EQ(rewind_selected(), 0u);
    // A call with nothing held makes the direction at 1000 count as a new press.
    psx_rewind_nav_held(0, 0, 0, 0, 900); // everything let go
    struct Step {
        uint64_t now;
        int forward;
        uint32_t selected;
    };
    // The press at 1000 moves at once, the first repeat comes at 1280 and then one every 70 ms, at
    // 1350, 1420 and 1490. One millisecond early, at 1279 or 1349, nothing moves. Letting go at
    // 1500 starts over: the press at 1600 moves at once and the next step waits until 1880.
    const Step steps[] = {
        {1000, 1, 1}, {1100, 1, 1}, {1279, 1, 1}, {1280, 1, 2}, {1349, 1, 2}, {1350, 1, 3},
        {1420, 1, 4}, {1490, 1, 5}, {1500, 0, 5}, {1600, 1, 6}, {1700, 1, 6}, {1880, 1, 7},
    };
    for (const Step& s : steps) {
        psx_rewind_nav_held(0, s.forward, 0, 0, s.now);
        EXPECT_EQ(rewind_selected(), s.selected) << s.now;
    }
    // Held back stops at the first.
    psx_rewind_nav_held(0, 0, 0, 0, 2000);
    // From index 7 the first would be reached at 2730, so the repeats after that show that the
    // selection neither wraps nor goes below zero.
    for (uint64_t t = 2100; t < 4000; t += 10) psx_rewind_nav_held(1, 0, 0, 0, t);
    EXPECT_EQ(rewind_selected(), 0u);
}

TEST_F(Rewind, TheStripSlidesInAndOutOverAFifthOfASecond) {
    start(15);
    EXPECT_EQ(psx_rewind_needs_present(), 0);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    EXPECT_EQ(psx_rewind_needs_present(), 1);
    // The slide starts at the first tick after opening, whatever the clock says, so it is still 0
    // here.
    psx_rewind_present_tick(10000);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 0.0f);
    psx_rewind_present_tick(10090);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 0.75f); // 1 - (1 - 0.5)^2
    psx_rewind_present_tick(10180);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 1.0f);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    // Closing also waits for its first tick: the 9820 ms since the last one do not count, and the
    // strip is still fully in.
    psx_rewind_present_tick(20000);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 1.0f);
    psx_rewind_present_tick(20090);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 0.25f); // (1 - 0.5)^2
    // The strip is already closed, but it needs presenting until it has slid out.
    EXPECT_EQ(psx_rewind_needs_present(), 1);
    psx_rewind_present_tick(20180);
    EXPECT_FLOAT_EQ(psx_rewind_slide(), 0.0f);
    EXPECT_EQ(psx_rewind_needs_present(), 0);
}

TEST_F(Rewind, WithTheDisplayOffARewindThumbnailIsTransparentAndASaveStateOneBlack) {
    gpu_write_gp1(0x03000001u); // display off
    start(15);
    frame();
    ASSERT_EQ(psx_rewind_snap_count(), 1u);
    const uint32_t* rewind_thumb = psx::savestate::rewind_strip_thumb(0);
    // Filled with a pattern first, so a pixel that is not written would show.
    std::vector<uint32_t> saved(128 * 96, 0x12345678u);
    savestate_render_thumb(saved.data());
    for (int i = 0; i < 128 * 96; ++i) {
        // Transparent and opaque black differ just in the alpha byte. ASSERT stops at the first
        // wrong pixel instead of reporting up to 12288 of them.
        ASSERT_EQ(rewind_thumb[i], 0x00000000u) << i;
        ASSERT_EQ(saved[i], 0xFF000000u) << i;
    }
}

TEST_F(Rewind, ABlockedTitleRefusesTheStripAndTakesNoSnapshots) {
    start(15);
    for (int i = 0; i < 16; ++i) frame();
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_set_title_blocked(1);
    EXPECT_EQ(psx_rewind_is_open(), 0) << "blocking closes the strip";
    // Clears the text left from opening the strip, so the message below comes from the refused
    // toggle.
    psx::frontend::host_osd_reset();
    EXPECT_EQ(psx_rewind_toggle(), 0);
    EXPECT_EQ(psx_rewind_is_open(), 0);
    EXPECT_EQ(psx::frontend::host_osd_last_text(), "Rewind is off in this mode");
    EXPECT_EQ(psx::frontend::host_osd_last_duration_ms(), 1500u);
    // While the title is blocked these frames are not counted either: the counter stays at 16.
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{1, 16}));
    EXPECT_EQ(rewind_frame_counter(), 16u);
    psx_rewind_set_title_blocked(0);
    // Unblocked, the count goes on to 17 and 18, too early for another snapshot, so the two
    // dropped next are those of ticks 1 and 16.
    frame();
    frame();
    EXPECT_EQ(psx_rewind_discard_history(), 2) << "history dropped on a disc change";
    EXPECT_EQ(psx_rewind_snap_count(), 0u);
    frame();
    // With the history kept, the next capture would have waited until tick 31.
    EXPECT_EQ(ticks(), std::vector<uint32_t>{19}) << "the next frame captures at once";
}

} // namespace
