/*
 * Moves each slot through Free, Filling, Waiting and Presenting under one mutex, with one
 * condition variable signalling the changes. The game calls begin, fills the slot it gets, then
 * calls submit or cancel; run takes the waiting slot, calls the present function with the mutex
 * released and frees the slot. Without a running thread, submit does the presenting itself.
 */
#include "render_vk/vk_handoff.h"

#include <system_error>

namespace psx::vk {

bool FrameHandoff::start(PresentFn present) {
    // Joining an earlier thread first lets the state and the present function be replaced while
    // nothing else is using them.
    stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Slot& s : slots_) s = Slot::Free;
        waiting_ = -1;
        stopping_ = false;
        stats_ = Stats{};
        present_ = std::move(present);
    }
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void FrameHandoff::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FrameHandoff::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return waiting_ >= 0 || stopping_; });
        // The waiting frame is looked at before stopping_, so a frame submitted before stop is
        // still presented and the loop ends on the next pass.
        if (waiting_ < 0) break;
        const int slot = waiting_;
        waiting_ = -1;
        slots_[slot] = Slot::Presenting;
        lock.unlock();
        changed_.notify_all(); // a game waiting for the waiting frame to be taken goes on
        const bool shown = present_(slot);
        lock.lock();
        slots_[slot] = Slot::Free;
        ++(shown ? stats_.presented : stats_.dropped);
        changed_.notify_all();
    }
}

int FrameHandoff::begin(bool replace) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Without a thread nobody would take the waiting frame, and this wait would never end.
    if (!replace && waiting_ >= 0 && thread_.joinable()) {
        ++stats_.waits;
        changed_.wait(lock, [this] { return waiting_ < 0; });
    }
    for (int i = 0; i < kSlots; ++i)
        if (slots_[i] == Slot::Free) {
            slots_[i] = Slot::Filling;
            return i;
        }
    // One slot is being shown and the other waits: the frame about to be made replaces it.
    const int slot = waiting_;
    // No frame to take back: the slots are being filled or shown, and the caller gets -1, which
    // submit and cancel ignore.
    if (slot < 0) return -1;
    waiting_ = -1;
    slots_[slot] = Slot::Filling;
    ++stats_.replaced;
    return slot;
}

void FrameHandoff::submit(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    std::unique_lock<std::mutex> lock(mutex_);
    ++stats_.submitted;
    if (!thread_.joinable()) {
        slots_[slot] = Slot::Presenting;
        lock.unlock();
        const bool shown = present_(slot);
        lock.lock();
        slots_[slot] = Slot::Free;
        ++(shown ? stats_.presented : stats_.dropped);
        return;
    }
    // Possible when both slots were begun before either was submitted: submitting 0 and then 1
    // frees 0 and counts it replaced.
    if (waiting_ >= 0) {
        slots_[waiting_] = Slot::Free;
        ++stats_.replaced;
    }
    slots_[slot] = Slot::Waiting;
    waiting_ = slot;
    lock.unlock();
    changed_.notify_all();
}

void FrameHandoff::cancel(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (slots_[slot] == Slot::Filling) slots_[slot] = Slot::Free;
}

void FrameHandoff::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
        if (waiting_ >= 0) return false;
        for (Slot s : slots_)
            if (s == Slot::Presenting) return false;
        return true;
    });
}

bool FrameHandoff::busy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_ >= 0) return true;
    for (Slot s : slots_)
        if (s == Slot::Presenting) return true;
    return false;
}

FrameHandoff::Stats FrameHandoff::stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

} // namespace psx::vk
