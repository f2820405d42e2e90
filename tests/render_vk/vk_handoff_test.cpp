// The hand-off of frames from the game to the presenter thread, with a present call the test
// holds and lets go: which frames are shown, in what order, and the figures kept.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "render_vk/vk_handoff.h"

using namespace psx::vk;

namespace {

// A present call that stops until the test lets it go, and notes each frame it shows.
class HeldPresenter {
  public:
    bool present(int label) {
        std::unique_lock<std::mutex> lock(m_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ >= entered_; });
        shown_.push_back(label);
        return !drop_;
    }
    // Waits until the n-th present call has begun.
    void await_entered(int n) {
        std::unique_lock<std::mutex> lock(m_);
        changed_.wait(lock, [&] { return entered_ >= n; });
    }
    void release_all() {
        std::lock_guard<std::mutex> lock(m_);
        released_ = 1 << 30;
        changed_.notify_all();
    }
    void release_one() {
        std::lock_guard<std::mutex> lock(m_);
        ++released_;
        changed_.notify_all();
    }
    std::vector<int> shown() {
        std::lock_guard<std::mutex> lock(m_);
        return shown_;
    }
    bool drop_ = false;

  private:
    std::mutex m_;
    std::condition_variable changed_;
    int entered_ = 0, released_ = 0;
    std::vector<int> shown_;
};

struct Game {
    FrameHandoff handoff;
    int labels[FrameHandoff::kSlots] = {};
    // One frame made and handed over, labelled.
    void frame(int label, bool replace = true) {
        const int slot = handoff.begin(replace);
        ASSERT_GE(slot, 0);
        labels[slot] = label;
        handoff.submit(slot);
    }
};

TEST(VkFrameHandoff, ANewerFrameTakesTheWaitingOnesPlaceAndTheGameNeverWaits) {
    HeldPresenter presenter;
    Game game;
    ASSERT_TRUE(game.handoff.start([&](int slot) { return presenter.present(game.labels[slot]); }));
    game.frame(1);
    presenter.await_entered(1); // 1 is being shown and stays so
    game.frame(2);              // waits
    game.frame(3);              // both slots taken: 2 is replaced
    game.frame(4);              // 3 is replaced
    FrameHandoff::Stats st = game.handoff.stats();
    EXPECT_EQ(st.submitted, 4u);
    EXPECT_EQ(st.replaced, 2u);
    EXPECT_EQ(st.presented, 0u);
    presenter.release_all();
    game.handoff.drain();
    st = game.handoff.stats();
    EXPECT_EQ(presenter.shown(), (std::vector<int>{1, 4}));
    EXPECT_EQ(st.presented, 2u);
    EXPECT_EQ(st.presented, st.submitted - st.replaced);
    EXPECT_EQ(st.dropped, 0u);
}

// A frame handed over while the other slot is free but the earlier frame still waits
// (the presenter has not taken it yet) replaces it too: at most one frame waits.
TEST(VkFrameHandoff, AtMostOneFrameWaitsBehindTheOneShown) {
    HeldPresenter presenter;
    Game game;
    ASSERT_TRUE(game.handoff.start([&](int slot) { return presenter.present(game.labels[slot]); }));
    game.frame(1);
    presenter.await_entered(1);
    game.frame(2);
    presenter.release_one(); // 1 done; the presenter takes 2 next
    presenter.await_entered(2);
    game.frame(3); // into the slot 1 left
    game.frame(4); // 3 waits still: replaced
    presenter.release_all();
    game.handoff.drain();
    EXPECT_EQ(presenter.shown(), (std::vector<int>{1, 2, 4}));
    const FrameHandoff::Stats st = game.handoff.stats();
    EXPECT_EQ(st.submitted, 4u);
    EXPECT_EQ(st.replaced, 1u);
    EXPECT_EQ(st.presented, 3u);
}

// Without replacing, a frame begun while one waits behind the one shown waits its turn:
// every frame is shown, in order.
TEST(VkFrameHandoff, WithoutReplacingTheGameWaitsAndEveryFrameIsShown) {
    HeldPresenter presenter;
    Game game;
    ASSERT_TRUE(game.handoff.start([&](int slot) { return presenter.present(game.labels[slot]); }));
    game.frame(1, false);
    presenter.await_entered(1);
    game.frame(2, false); // a slot is free: no wait
    EXPECT_EQ(game.handoff.stats().waits, 0u);
    std::thread third([&] { game.frame(3, false); });
    // The third frame is held until 2 has been taken; let 1 go once it waits.
    while (game.handoff.stats().waits == 0) std::this_thread::yield();
    presenter.release_all();
    third.join();
    game.handoff.drain();
    EXPECT_EQ(presenter.shown(), (std::vector<int>{1, 2, 3}));
    const FrameHandoff::Stats st = game.handoff.stats();
    EXPECT_EQ(st.submitted, 3u);
    EXPECT_EQ(st.presented, 3u);
    EXPECT_EQ(st.replaced, 0u);
    EXPECT_EQ(st.waits, 1u);
}

TEST(VkFrameHandoff, StoppingShowsTheWaitingFrameFirst) {
    HeldPresenter presenter;
    Game game;
    ASSERT_TRUE(game.handoff.start([&](int slot) { return presenter.present(game.labels[slot]); }));
    game.frame(1);
    presenter.await_entered(1);
    game.frame(2);
    presenter.release_all();
    game.handoff.stop();
    EXPECT_EQ(presenter.shown(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(game.handoff.threaded());
}

// Without a thread (none could be made) the frame is shown before submit returns; a dropped one is counted so.
TEST(VkFrameHandoff, UnstartedShowsOnTheCallingThreadAndCountsDrops) {
    HeldPresenter presenter;
    presenter.release_all();
    presenter.drop_ = true;
    FrameHandoff handoff;
    int shown = 0;
    // The call is set by start; stopped, the hand-off has no thread.
    handoff.start([&](int) {
        ++shown;
        return presenter.present(0);
    });
    handoff.stop();
    const int again = handoff.begin();
    ASSERT_GE(again, 0);
    handoff.submit(again);
    EXPECT_EQ(shown, 1);
    const FrameHandoff::Stats st = handoff.stats();
    EXPECT_EQ(st.dropped, 1u);
    EXPECT_EQ(st.presented, 0u);
    // A slot begun and given back leaves no frame behind.
    const int third = handoff.begin();
    handoff.cancel(third);
    handoff.drain();
    EXPECT_EQ(handoff.stats().submitted, 1u);
}

} // namespace
