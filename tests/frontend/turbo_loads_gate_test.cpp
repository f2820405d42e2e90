// The turbo-loads gate: engagement after 40 read frames of the last 60, the hold after
// the last read, and the allowed rule. Expectations are worked out by hand from the rule
// (window 60, threshold 40, release after the hold count of idle frames).
#include <gtest/gtest.h>

#include <vector>

#include "frontend/frame/turbo_loads_gate.h"

namespace {

// Steps a fresh gate through reads (1) and idle frames (0); returns each answer.
std::vector<int> run(TurboLoadsGate& g, const std::vector<int>& reads, int hold = 6) {
    std::vector<int> out;
    for (int r : reads) out.push_back(turbo_loads_gate_step(&g, r, 0, hold));
    return out;
}

std::vector<int> repeat(int value, int n) { return std::vector<int>(static_cast<size_t>(n), value); }

std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TurboLoadsGate, ThirtyNineReadsNeverEngageAndTheFortiethDoesOnItsFrame) {
    TurboLoadsGate g{};
    const auto first = run(g, repeat(1, 39));
    EXPECT_EQ(first, repeat(0, 39));
    EXPECT_EQ(turbo_loads_gate_window_reads(&g), 39);
    EXPECT_EQ(turbo_loads_gate_step(&g, 1, 0, 6), 1);
    EXPECT_EQ(g.engaged, 1u);
    EXPECT_EQ(g.hold, 6);
}

// Reads on two frames of every three: the 40th read falls on frame 58 (0-based), inside
// one window of 60.
TEST(TurboLoadsGate, SpreadReadsEngageOnTheFortiethRead) {
    TurboLoadsGate g{};
    std::vector<int> reads;
    for (int f = 0; f < 60; ++f) reads.push_back(f % 3 != 2 ? 1 : 0);
    const auto answers = run(g, reads);
    for (int f = 0; f < 58; ++f) ASSERT_EQ(answers[f], 0) << "frame " << f;
    EXPECT_EQ(answers[58], 1);
}

// 39 reads, 21 idle frames, then reads every frame: each new read pushes an old one out of
// the window, so the count stays at 39 until the last old read leaves (frame 98) and the
// 40th fresh read arrives on frame 99.
TEST(TurboLoadsGate, OldReadsFallOutOfTheWindow) {
    TurboLoadsGate g{};
    const auto answers = run(g, concat(concat(repeat(1, 39), repeat(0, 21)), repeat(1, 41)));
    for (int f = 0; f < 99; ++f) {
        ASSERT_EQ(answers[f], 0) << "frame " << f;
    }
    EXPECT_EQ(answers[99], 1);
    EXPECT_EQ(answers[100], 1);
}

TEST(TurboLoadsGate, HoldSixAnswersOneForSixIdleFramesAndZeroOnTheSeventhWithTheStateZeroed) {
    TurboLoadsGate g{};
    ASSERT_EQ(run(g, repeat(1, 40)).back(), 1);
    for (int i = 1; i <= 6; ++i) ASSERT_EQ(turbo_loads_gate_step(&g, 0, 0, 6), 1) << "idle frame " << i;
    EXPECT_EQ(turbo_loads_gate_step(&g, 0, 0, 6), 0);
    EXPECT_EQ(g.read_history, 0u);
    EXPECT_EQ(g.engaged, 0u);
    EXPECT_EQ(g.hold, 0);
    // The next engagement needs 40 fresh read frames.
    EXPECT_EQ(run(g, repeat(1, 39)), repeat(0, 39));
    EXPECT_EQ(turbo_loads_gate_step(&g, 1, 0, 6), 1);
}

TEST(TurboLoadsGate, AReadWhileEngagedRestoresTheFullHold) {
    TurboLoadsGate g{};
    run(g, repeat(1, 40));
    EXPECT_EQ(run(g, repeat(0, 5)), repeat(1, 5));
    EXPECT_EQ(g.hold, 1);
    EXPECT_EQ(turbo_loads_gate_step(&g, 1, 0, 6), 1);
    EXPECT_EQ(g.hold, 6);
    EXPECT_EQ(run(g, repeat(0, 6)), repeat(1, 6));
    EXPECT_EQ(turbo_loads_gate_step(&g, 0, 0, 6), 0);
}

// A load still in progress keeps an engaged gate on long after its reads left the window;
// it cannot engage one.
TEST(TurboLoadsGate, ALoadInProgressKeepsAnEngagedGateOnButNeverEngagesOne) {
    TurboLoadsGate g{};
    for (int i = 0; i < 100; ++i) ASSERT_EQ(turbo_loads_gate_step(&g, 0, 1, 6), 0);
    run(g, repeat(1, 40));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(turbo_loads_gate_step(&g, 0, 1, 6), 1) << i;
    EXPECT_EQ(turbo_loads_gate_window_reads(&g), 0);
    EXPECT_EQ(run(g, repeat(0, 7)), concat(repeat(1, 6), {0}));
}

TEST(TurboLoadsGate, TheHoldCountIsTheCallers) {
    struct Case {
        int hold;
        int idle_frames_on;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{60, 60}}) {
        TurboLoadsGate g{};
        run(g, repeat(1, 40), c.hold);
        int on = 0;
        while (turbo_loads_gate_step(&g, 0, 0, c.hold)) ++on;
        EXPECT_EQ(on, c.idle_frames_on) << "hold " << c.hold;
    }
}

TEST(TurboLoadsGate, TheWindowNeverCountsMoreThanSixtyReads) {
    TurboLoadsGate g{};
    run(g, repeat(1, 200));
    EXPECT_EQ(turbo_loads_gate_window_reads(&g), 60);
    EXPECT_EQ(g.read_history >> 60, 0u);
}

TEST(TurboLoadsGate, AllowedOnlyWhenEnabledAndNothingBlocks) {
    struct Case {
        int enabled, b1, b2, b3, want;
    };
    const Case cases[] = {{1, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 0, 1, 0, 0},
                          {1, 0, 0, 1, 0}, {7, 0, 0, 0, 1}, {1, -1, 0, 0, 0}, {0, 1, 1, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(turbo_loads_gate_allowed(c.enabled, c.b1, c.b2, c.b3), c.want)
            << c.enabled << ' ' << c.b1 << ' ' << c.b2 << ' ' << c.b3;
}

TEST(TurboLoadsGate, ResetZeroesTheRecordAndNullIsHarmless) {
    TurboLoadsGate g{};
    run(g, repeat(1, 45));
    turbo_loads_gate_reset(&g);
    EXPECT_EQ(g.read_history, 0u);
    EXPECT_EQ(g.engaged, 0u);
    EXPECT_EQ(g.hold, 0);
    turbo_loads_gate_reset(nullptr);
    EXPECT_EQ(turbo_loads_gate_step(nullptr, 1, 1, 6), 0);
    EXPECT_EQ(turbo_loads_gate_window_reads(nullptr), 0);
}

} // namespace
