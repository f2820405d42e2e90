#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/core/fibers.h"
#include "machine/core/game_mode.h"
#include "machine/core/host_time.h"

namespace {

std::vector<uint64_t> g_sleeps;
void record_sleep(uint64_t us) { g_sleeps.push_back(us); }

struct SleepRecorder {
    SleepRecorder() {
        g_sleeps.clear();
        previous = psx::host_sleep_set_impl(record_sleep);
    }
    ~SleepRecorder() { psx::host_sleep_set_impl(previous); }
    psx::HostSleepFn previous;
};

TEST(HostTime, SleepsAreClampedAndZeroReturnsAtOnce) {
    SleepRecorder rec;
    psx_host_sleep_ms(5000000);
    psx_host_sleep_ms(0);
    psx_host_sleep_micros(0);
    psx_host_sleep_micros(250);
    ASSERT_EQ(g_sleeps.size(), 2u);
    EXPECT_EQ(g_sleeps[0], 1000000000ull); // 1,000 seconds
    EXPECT_EQ(g_sleeps[1], 250u);
}

TEST(HostTime, DeadlineSleepLeavesTheLastFractionToSpinning) {
    struct Case {
        uint64_t now, deadline, freq, max_ticks;
        uint32_t expect;
    } cases[] = {
        {0, 250, 1000000, 1000000, 0},    // 250 us: spin
        {0, 1000, 1000000, 1000000, 800}, // 1 ms: sleep 800 us
        {0, 301, 1000000, 1000000, 101},
        {0, 300, 1000000, 1000000, 0},
        {500, 400, 1000000, 1000000, 0},         // past
        {0, 5000000, 1000000, 2000, 1800},       // max ticks bound
        {0, 5000000, 1000000, 10000000, 999800}, // one second at most
        {0, 1000, 0, 1000, 0},
        {0, 1000, 1000000, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(psx_host_deadline_sleep_us(c.now, c.deadline, c.freq, c.max_ticks), c.expect)
            << c.now << " " << c.deadline;
}

TEST(HostTime, WaitUntilReachesTheDeadline) {
    const uint64_t f = psx_host_perf_frequency();
    const uint64_t start = psx_host_perf_counter();
    const uint64_t deadline = start + f / 500; // 2 ms
    psx_host_wait_until(deadline, f, f);
    EXPECT_GE(psx_host_perf_counter(), deadline);
    EXPECT_EQ(psx_host_wait_until(0, f, f), 0u);
    EXPECT_EQ(psx_host_wait_until(start, f, f), 0u); // already past
}

TEST(GameMode, DetectionOrder) {
    struct Case {
        const char *game_mode, *desktop, *gamescope, *steam;
        int override_mode;
        int expect;
        const char* reason;
    } cases[] = {
        {"1", "gamescope", "x", "1", 0, 0, "--no-game-mode"},
        {nullptr, nullptr, nullptr, nullptr, 1, 1, "--game-mode"},
        {"00", nullptr, nullptr, nullptr, -1, 1, "PSX_GAME_MODE"},
        {"0", "gamescope", nullptr, nullptr, -1, 0, "PSX_GAME_MODE"},
        {"", "KDE:gamescope", nullptr, nullptr, -1, 1, "gamescope session"},
        {nullptr, "GNOME", "wayland-1", nullptr, -1, 1, "gamescope session"},
        {nullptr, "GNOME", "", "1", -1, 1, "Steam gamepad session"},
        {nullptr, "GNOME", nullptr, "11", -1, 0, "desktop"},
    };
    for (const auto& c : cases) {
        PsxGameModeInput in{c.game_mode, c.desktop, c.gamescope, c.steam, c.override_mode};
        const char* reason = nullptr;
        EXPECT_EQ(psx_game_mode_detect(&in, &reason), c.expect) << c.reason;
        EXPECT_STREQ(reason, c.reason);
    }
    const char* reason = nullptr;
    EXPECT_EQ(psx_game_mode_detect(nullptr, &reason), 0);
    EXPECT_STREQ(reason, "no environment");
}

struct PingPong {
    PsxFiber* main;
    PsxFiber* worker;
    std::vector<int> trace;
};

void worker_body(void* arg) {
    auto* pp = static_cast<PingPong*>(arg);
    for (int i = 0; i < 3; ++i) {
        pp->trace.push_back(100 + i);
        psx_fiber_switch(pp->main);
    }
    pp->trace.push_back(999);
    psx_fiber_switch(pp->main);
}

TEST(Fibers, SwitchBackAndForthKeepsEachSideState) {
    PingPong pp{};
    pp.main = psx_fiber_convert_thread();
    ASSERT_NE(pp.main, nullptr);
    EXPECT_EQ(psx_fiber_convert_thread(), pp.main);
    pp.worker = psx_fiber_create(4096, worker_body, &pp);
    ASSERT_NE(pp.worker, nullptr);
    EXPECT_EQ(psx_fiber_stack_size(pp.worker), 131072u); // small requests get the minimum
    for (int i = 0; i < 4; ++i) {
        pp.trace.push_back(i);
        psx_fiber_switch(pp.worker);
        EXPECT_EQ(psx_fiber_current(), pp.main);
    }
    EXPECT_EQ(pp.trace, (std::vector<int>{0, 100, 1, 101, 2, 102, 3, 999}));
    psx_fiber_switch(pp.main); // to the running fiber: nothing
    psx_fiber_switch(nullptr); // null: nothing
    EXPECT_EQ(psx_fiber_current(), pp.main);
    psx_fiber_destroy(pp.worker);
    psx_fiber_destroy(nullptr);
}

TEST(Fibers, LargeStacksAreKept) {
    auto* f = psx_fiber_create(1u << 20, worker_body, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(psx_fiber_stack_size(f), 1u << 20);
    psx_fiber_destroy(f);
}

} // namespace
