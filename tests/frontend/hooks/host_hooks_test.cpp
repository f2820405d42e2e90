// The overlay and HUD draw hooks, the input sink and the UI capture flag.
#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "frontend/host_hooks.h"
#include "platform/platform.h"

namespace {

// Checks that the draw hooks receive the size and user pointer they were installed with, that a
// hook may remove itself in the middle of its own draw, and that a setter returns only when no
// draw can still use the pointer it replaced. The hooks are process-wide state, so the fixture
// clears both after each of its tests. The race is written once, with the setter and drawer passed
// as function pointers, and run against the overlay and the HUD. The sink and capture tests have
// no fixture and end by putting their own state back.
struct DrawLog {
    int calls = 0;
    int width = 0;
    int height = 0;
    int finished = 0; // calls that ran to their end
};

void logging_draw(int width, int height, void* user) {
    auto* log = static_cast<DrawLog*>(user);
    ++log->calls;
    log->width = width;
    log->height = height;
    ++log->finished;
}

void overlay_removing_itself(int width, int height, void* user) {
    auto* log = static_cast<DrawLog*>(user);
    ++log->calls;
    log->width = width;
    log->height = height;
    psx_host_overlay_set_draw_cb(nullptr, nullptr); // would wait for itself if it waited
    // Counted after the removal, so a test can tell that the rest of the body ran and the log was
    // still usable.
    ++log->finished;
}

void hud_removing_itself(int width, int height, void* user) {
    auto* log = static_cast<DrawLog*>(user);
    ++log->calls;
    log->width = width;
    log->height = height;
    psx_host_set_hud_draw_cb(nullptr, nullptr);
    ++log->finished;
}

class DrawHooks : public ::testing::Test {
  protected:
    // The logs live on the test's stack. A hook left installed would carry a dangling user pointer
    // into the next test.
    void TearDown() override {
        psx_host_overlay_set_draw_cb(nullptr, nullptr);
        psx_host_set_hud_draw_cb(nullptr, nullptr);
    }
};

TEST_F(DrawHooks, OverlayDrawGetsTheSizeAndUserAndOnlyForARealSize) {
    DrawLog log;
    EXPECT_EQ(psx_host_overlay_has_draw(), 0);
    psx_host_overlay_draw(800, 600); // nothing installed
    psx_host_overlay_set_draw_cb(logging_draw, &log);
    EXPECT_EQ(psx_host_overlay_has_draw(), 1);

    // Each pair spoils just one dimension, once with zero and once with a negative number, so
    // width and height are both shown to be checked.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 600}, {800, 0}, {-1, 600}, {800, -5}})
        psx_host_overlay_draw(w, h);
    EXPECT_EQ(log.calls, 0);

    psx_host_overlay_draw(1280, 720);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.width, 1280);
    EXPECT_EQ(log.height, 720);

    // A null function removes the hook even when a user pointer comes with it.
    psx_host_overlay_set_draw_cb(nullptr, &log);
    EXPECT_EQ(psx_host_overlay_has_draw(), 0);
    psx_host_overlay_draw(1280, 720);
    EXPECT_EQ(log.calls, 1);
}

TEST_F(DrawHooks, OverlayRemovedInsideItsOwnDrawFinishesThatDrawAndDrawsNothingNext) {
    DrawLog log;
    psx_host_overlay_set_draw_cb(overlay_removing_itself, &log);
    psx_host_overlay_draw(640, 480);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.finished, 1);
    EXPECT_EQ(psx_host_overlay_has_draw(), 0);
    psx_host_overlay_draw(640, 480);
    EXPECT_EQ(log.calls, 1);

    // The hook swapped out inside the draw is released by the next setter outside one.
    DrawLog other;
    psx_host_overlay_set_draw_cb(logging_draw, &other);
    psx_host_overlay_draw(320, 240);
    EXPECT_EQ(other.calls, 1);
    EXPECT_EQ(log.calls, 1);
}

TEST_F(DrawHooks, HudDrawFollowsItsHookAndMayRemoveItselfWhileDrawing) {
    DrawLog log;
    psx_host_hud_draw(800, 600);
    psx_host_set_hud_draw_cb(logging_draw, &log);
    psx_host_hud_draw(0, 600);
    EXPECT_EQ(log.calls, 0);
    psx_host_hud_draw(1920, 1080);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.width, 1920);
    EXPECT_EQ(log.height, 1080);

    DrawLog self;
    // Replaces logging_draw directly, with no removal in between; log.calls staying at 1 below
    // shows that the earlier hook is gone.
    psx_host_set_hud_draw_cb(hud_removing_itself, &self);
    psx_host_hud_draw(640, 480);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(self.finished, 1);
    psx_host_hud_draw(640, 480);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(log.calls, 1);
}

// One user pointer per installation. It is marked retired once the setter that replaced it
// has returned; a draw that still sees it afterwards broke the setter's promise.
struct Generation {
    std::atomic<bool> retired{false};
    std::atomic<int> calls{0};
};

// Atomic because both drawer threads may run the hook at once. It is reset at the start of each
// run, as the two tests share it.
std::atomic<int> g_stale_calls{0};

void generation_draw(int, int, void* user) {
    auto* g = static_cast<Generation*>(user);
    if (g->retired.load()) g_stale_calls.fetch_add(1);
    g->calls.fetch_add(1);
}

using Setter = void (*)(PsxHostDrawFn, void*);
using Drawer = void (*)(int, int);

// Two threads draw without pause while a third walks through 1000 generations, so setter calls
// keep landing in the middle of draws.
void swap_while_drawing(Setter set, Drawer draw) {
    constexpr int kGenerations = 1000;
    g_stale_calls = 0;
    // Freed only when this function returns, after the threads are joined. A stale draw therefore
    // reads a live flag and is counted, instead of touching freed memory.
    std::vector<std::unique_ptr<Generation>> generations;
    for (int i = 0; i < kGenerations; ++i) generations.push_back(std::make_unique<Generation>());

    std::atomic<bool> done{false};
    std::vector<std::thread> drawers;
    for (int t = 0; t < 2; ++t)
        drawers.emplace_back([&] {
            while (!done.load()) draw(640, 480);
        });

    std::thread swapper([&] {
        Generation* installed = nullptr;
        for (int i = 0; i < kGenerations; ++i) {
            Generation* next = generations[static_cast<size_t>(i)].get();
            // True for i = 3, 10, 17 and so on, which mixes plain removals in with the swaps; a
            // removal has to keep the same promise as a replacement.
            const bool removal = i % 7 == 3;
            set(removal ? nullptr : generation_draw, next);
            // Must come after set has returned. Marked any earlier, a draw that was still allowed
            // to finish with the old pointer would count as stale.
            if (installed) installed->retired.store(true);
            installed = removal ? nullptr : next;
            // Let the drawers reach this installation before it is replaced.
            if (installed)
                while (installed->calls.load() == 0) sched_yield();
        }
        set(nullptr, nullptr);
        // The last index, 999, leaves 5 when divided by 7, so it was an installation and still has
        // to be retired here.
        if (installed) installed->retired.store(true);
    });
    // The swapper is joined while the drawers still run, because it waits for them to reach each
    // installation; stopping them first could leave it spinning for good.
    swapper.join();
    // Draws keep going a while after the last removal: none may reach a retired pointer.
    for (int i = 0; i < 1000; ++i) draw(640, 480);
    done = true;
    for (std::thread& t : drawers) t.join();
    EXPECT_EQ(g_stale_calls.load(), 0);
}

TEST_F(DrawHooks, OverlaySetterNeverLeavesADrawHoldingTheOldUserPointer) {
    swap_while_drawing(psx_host_overlay_set_draw_cb, psx_host_overlay_draw);
}

TEST_F(DrawHooks, HudSetterNeverLeavesADrawHoldingTheOldUserPointer) {
    swap_while_drawing(psx_host_set_hud_draw_cb, psx_host_hud_draw);
}

struct SinkLog {
    int answer = 0;
    int calls = 0;
    const psx::platform::Event* seen = nullptr;
};

int recording_sink(const psx::platform::Event* event, void* user) {
    auto* log = static_cast<SinkLog*>(user);
    ++log->calls;
    log->seen = event;
    return log->answer;
}

TEST(HostInputSink, ConsumedOnlyWhenTheSinkSaysSo) {
    psx::platform::Event key;
    key.kind = psx::platform::EventKind::KeyDown;
    EXPECT_EQ(psx_host_input_sink_dispatch(&key), 0); // no sink

    SinkLog log;
    psx_host_set_input_sink(recording_sink, &log);
    const struct {
        int answer;
        int consumed;
    } cases[] = {{0, 0}, {1, 1}, {-4, 1}, {77, 1}};
    // Whatever non-zero number the sink answers, the dispatcher gives exactly 1: both -4 and 77
    // come back as 1.
    for (const auto& c : cases) {
        log.answer = c.answer;
        EXPECT_EQ(psx_host_input_sink_dispatch(&key), c.consumed) << c.answer;
        EXPECT_EQ(log.seen, &key);
    }
    const int calls = log.calls;
    // The answer is still 77 from the last case, so a sink called with the null event would have
    // shown up as consumed.
    EXPECT_EQ(psx_host_input_sink_dispatch(nullptr), 0);
    EXPECT_EQ(log.calls, calls);

    psx_host_set_input_sink(nullptr, &log);
    // Set to 1 so that a sink wrongly left in place would change the result as well as the call
    // count.
    log.answer = 1;
    EXPECT_EQ(psx_host_input_sink_dispatch(&key), 0);
    EXPECT_EQ(log.calls, calls);
}

TEST(HostUiCapture, AnyNonZeroValueCaptures) {
    EXPECT_EQ(psx_host_ui_capture_active(), 0);
    // The zeros in between show that capture can be released again, and the last one leaves it off
    // for later tests.
    for (const auto& [value, active] : std::vector<std::pair<int, int>>{{1, 1}, {0, 0}, {2, 1}, {-1, 1}, {0, 0}}) {
        psx_host_set_ui_capture(value);
        EXPECT_EQ(psx_host_ui_capture_active(), active) << value;
    }
}

} // namespace
