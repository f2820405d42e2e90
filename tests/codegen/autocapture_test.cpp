// The per-frame autocapture driven with the test's own frame count and clock; writer
// threads are joined by the test, never waited for by time.
#include "capture_test_support.h"
#include "machine/cpu/interpreter/interpreter.h"

namespace {

using capture_test::executed;

uint64_t g_frame = 0, g_ms = 0;
uint64_t frame_now() { return g_frame; }
uint64_t ms_now() { return g_ms; }

class AutocaptureTest : public capture_test::CaptureTest {
  protected:
    void SetUp() override {
        CaptureTest::SetUp();
        g_frame = 1000;
        g_ms = 100000;
        psx::overlay_autocapture_set_clock({frame_now, ms_now});
        psx::autocompile_set_clock(ms_now);
    }
    void TearDown() override {
        CaptureTest::TearDown();
        psx::overlay_autocapture_set_clock({nullptr, nullptr});
        psx::autocompile_set_clock(nullptr);
    }
    std::string gate() { return overlay_autocapture_gate_name(); }
    // Interpreted work since the last sample, on one page of RAM.
    void work(uint64_t dispatches) {
        g_dirty_window_dispatches += dispatches;
        executed(0x140000);
    }
    // Ticks until the writer has run and its result is collected.
    void write_through() {
        overlay_autocapture_tick();
        psx::overlay_autocapture_join_writer_for_tests();
        ++g_frame;
        overlay_autocapture_tick();
        EXPECT_EQ(gate(), "write-join");
    }
};

TEST_F(AutocaptureTest, NothingBeforeItIsEnabledAndTheGameRuns) {
    overlay_autocapture_tick();
    EXPECT_EQ(gate(), "disabled");
    overlay_autocapture_set_enabled(1);
    overlay_autocapture_tick();
    EXPECT_EQ(gate(), "disabled"); // the game has not started
}

TEST_F(AutocaptureTest, EnoughInterpretedWorkIsWrittenAndOfferedToTheProvider) {
    overlay_autocapture_set_enabled(1);
    start_game();
    work(127);
    overlay_autocapture_tick(); // a sample, but too little work
    EXPECT_EQ(gate(), "none");
    int state = -1;
    overlay_autocapture_get_gates(nullptr, &state, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, 0);
    g_frame += 10;
    overlay_autocapture_tick();
    EXPECT_EQ(gate(), "interval");
    g_ms += 2000; // the time alone opens the next sample
    work(128);
    write_through();
    EXPECT_TRUE(std::filesystem::exists(store));
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[0x140000 >> 5], 0); // the snapshot took the evidence
    // No compiler is configured: the provider refuses and the request waits 6 frames.
    int pending = 0;
    uint32_t tries = 0;
    overlay_autocapture_get_gates(nullptr, nullptr, nullptr, nullptr, &pending, &tries);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(tries, 1u);
    overlay_autocapture_tick();
    EXPECT_EQ(gate(), "provider-pending");
}

TEST_F(AutocaptureTest, ACaptureWithNothingNewDoublesTheBackoff) {
    testing::internal::CaptureStdout();
    autocompile_configure("echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'", tmp.path().c_str());
    testing::internal::GetCapturedStdout();
    overlay_autocapture_set_enabled(1);
    start_game();
    work(500);
    write_through();
    uint32_t accepted = 0;
    overlay_autocapture_get_status(nullptr, &accepted, nullptr);
    EXPECT_EQ(accepted, 1u);
    psx::autocompile_wait_for_tests();
    autocompile_poll_main();
    // The same code again: the same store content, and the compile added no library.
    for (uint32_t expected_backoff : {2u, 4u, 8u}) {
        g_frame += 300 * expected_backoff;
        g_ms += 5000 * expected_backoff;
        work(500);
        write_through();
        uint32_t backoff = 0, futile = 0;
        overlay_autocapture_get_futility(&backoff, &futile);
        EXPECT_EQ(backoff, expected_backoff);
    }
    // Within the backoff, work does not make a capture.
    g_frame += 300;
    g_ms += 5000;
    work(500);
    overlay_autocapture_tick();
    int state = -1;
    overlay_autocapture_get_gates(nullptr, &state, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, 0);
}

} // namespace
