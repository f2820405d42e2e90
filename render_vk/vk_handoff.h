// Frames handed from the game's thread to a presenter thread: two slots, so the game fills
// one while the other is shown, and at most one frame waits behind the one being presented.
// When the game is ahead, either the newer frame takes the waiting one's place (the game
// never waits; as mailbox and immediate presentation do) or the game waits until the
// presenter has taken the waiting frame (every frame is shown; as FIFO does).
// Knows nothing of Vulkan; the present call does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace psx::vk {

class FrameHandoff {
  public:
    static constexpr int kSlots = 2;
    // Shows the frame in the slot; false when it was dropped (no image to show it in).
    using PresentFn = std::function<bool(int slot)>;

    struct Stats {
        uint64_t submitted = 0; // frames handed over
        uint64_t presented = 0;
        uint64_t replaced = 0; // waiting frames a newer one took the place of
        uint64_t dropped = 0;  // frames the present call could not show
        uint64_t waits = 0;    // frames the game waited to begin
    };

    ~FrameHandoff() { stop(); }

    // Presents on a thread of its own from now on; false (frames are then presented on the
    // submitting thread) when no thread could be made. Zeroes the figures.
    bool start(PresentFn present);
    // The waiting frame is presented first; then the thread is joined.
    void stop();
    bool threaded() const { return thread_.joinable(); }

    // A slot for the game to fill. With replace, never waits: when no slot is free the
    // waiting frame is taken back and counted replaced. Without, waits until no frame waits.
    int begin(bool replace = true);
    // The filled slot goes to the presenter.
    void submit(int slot);
    // A slot begun but not filled after all.
    void cancel(int slot);
    // Returns once no frame waits and none is being presented.
    void drain();
    // A frame waits or is being presented.
    bool busy() const;
    Stats stats() const;

  private:
    enum class Slot { Free, Filling, Waiting, Presenting };
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Slot slots_[kSlots] = {Slot::Free, Slot::Free};
    int waiting_ = -1;
    bool stopping_ = false;
    Stats stats_;
    PresentFn present_;
    std::thread thread_;
};

} // namespace psx::vk
