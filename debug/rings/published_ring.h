// A fixed ring that any thread writes and reads without a lock. Sequence numbers come from
// one counter; each slot has a busy flag (taken by compare-and-swap, never waited for) and
// a publish mark, the sequence + 1 of the record it holds, so a late writer never covers a
// newer record and a reader knows whether the slot still holds the one it asked for.
#pragma once

#include <atomic>
#include <cstdint>

namespace psx::debug {

template <typename Record, uint64_t Capacity>
class PublishedRing {
  public:
    static constexpr uint64_t capacity = Capacity;

    // Sequence numbers handed out so far.
    uint64_t total() const { return count_.load(std::memory_order_acquire); }

    // Takes the next sequence number and stores what fill writes there. A slot another
    // thread holds loses the record; its sequence number stays used.
    template <typename Fill>
    void publish(Fill&& fill) {
        const uint64_t s = count_.fetch_add(1, std::memory_order_acq_rel);
        Slot& slot = slots_[s % Capacity];
        if (!take(slot)) return;
        if (s >= slot.mark) {
            fill(slot.record);
            slot.mark = s + 1;
        }
        slot.busy.store(0, std::memory_order_release);
    }

    // The record of sequence s when it is still held and no thread is writing it.
    bool read(uint64_t s, Record* out) {
        if (!out) return false;
        const uint64_t n = total();
        if (s >= n || n - s > Capacity) return false;
        Slot& slot = slots_[s % Capacity];
        if (!take(slot)) return false;
        const bool held = slot.mark == s + 1;
        if (held) *out = slot.record;
        slot.busy.store(0, std::memory_order_release);
        return held;
    }

    // The oldest sequence number still held.
    uint64_t oldest() const {
        const uint64_t n = total();
        return n > Capacity ? n - Capacity : 0;
    }

    // Tests only: empty again, with no thread using the ring.
    void clear() {
        for (Slot& slot : slots_) {
            slot.busy.store(0, std::memory_order_relaxed);
            slot.mark = 0;
            slot.record = Record{};
        }
        count_.store(0, std::memory_order_release);
    }

  private:
    struct Slot {
        std::atomic<uint32_t> busy{0};
        uint64_t mark = 0; // guarded by busy
        Record record{};
    };

    static bool take(Slot& slot) {
        uint32_t expected = 0;
        return slot.busy.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    std::atomic<uint64_t> count_{0};
    Slot slots_[Capacity];
};

} // namespace psx::debug
