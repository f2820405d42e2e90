// Decode-ahead of compressed hunks for sequential reads: worker threads, each
// with its own codecs, decode the hunks that follow the one the reader asked
// for into a small ring of slots. The reader takes a hunk from its slot when
// it is there and decodes it itself otherwise, so what it gets is the same
// either way. Slots change hands by compare-and-swap on one word each, so
// neither side ever holds a lock the other needs; idle workers sleep on a
// futex word. Memory is the ring alone; the workers stop and are joined when
// the prefetcher goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "devices/chd/chd_file.h"
#include "devices/chd/hunk_map.h"
#include "devices/chd/positioned_file.h"

namespace vdz::chd {

class HunkCodec;

void add_stats(chd_stats& into, const chd_stats& delta);

class HunkPrefetcher {
  public:
    // Null when decoding ahead cannot pay here (one core, hunks too large for
    // the memory bound, or no thread to be had). A worker that cannot make its
    // codecs or buffers leaves its share to the others and the reader.
    static std::unique_ptr<HunkPrefetcher> make(const PositionedFile& file, const chd_header& header,
                                                const std::vector<HunkLocation>& map);
    ~HunkPrefetcher();
    HunkPrefetcher(const HunkPrefetcher&) = delete;
    HunkPrefetcher& operator=(const HunkPrefetcher&) = delete;

    // The reader is at hunk `current` of a sequential run: queue the
    // compressed hunks that follow it, as far as the ring reaches.
    void ahead_of(uint32_t current);
    // The run broke: drop what no worker has started.
    void drop_queued();

    enum class Take { NotAhead, Ok, Failed };
    // Hunk `hunk` from its slot into dst (hunkbytes), with the counts its
    // decoding made; with swap (a hunkbytes buffer that owns dst) the slot's
    // buffer is exchanged with it rather than copied. NotAhead when no worker
    // has it; Failed when the worker could not decode it (the caller decodes
    // it again for the error). While a worker is on it, the caller decodes
    // queued hunks with its own codecs; it never waits for a worker (NotAhead
    // instead), as on a busy machine the workers may not run for a while.
    Take take(uint32_t hunk, uint8_t* dst, std::vector<uint8_t>* swap, chd_stats& stats, HunkCodec* const* codecs);

  private:
    // A slot's word holds its hunk above the state, so both change together.
    enum State : uint64_t { Empty, Queued, Busy, Done, Failed };
    static constexpr uint64_t word(uint64_t hunk, State s) { return hunk << 3 | s; }
    static constexpr uint64_t hunk_of(uint64_t w) { return w >> 3; }
    static constexpr State state_of(uint64_t w) { return State(w & 7); }
    struct Slot {
        // Whoever moved the word to Busy owns data and stats until it stores Done or
        // Failed; the reader owns Done and Failed slots.
        std::atomic<uint64_t> word{0};
        std::vector<uint8_t> data;
        chd_stats stats;
    };

    HunkPrefetcher(const PositionedFile& file, const chd_header& header, const std::vector<HunkLocation>& map,
                   uint32_t slots);
    void work(bool first);
    // True when work was queued (or the end came) within a short watch.
    bool work_comes_soon(uint32_t epoch) const;
    // Claims the lowest queued hunk (its slot is then Busy and the claimer's), or null.
    Slot* claim_next();
    // Decodes a claimed slot's hunk and hands the slot back Done or Failed.
    void decode_claimed(Slot& slot, HunkCodec* const* codecs, std::vector<uint8_t>& stored) const;
    bool decode(Slot& slot, uint32_t hunk, HunkCodec* const* codecs, std::vector<uint8_t>& stored) const;
    void wake_workers();

    const PositionedFile& file_;
    const chd_header& header_;
    const std::vector<HunkLocation>& map_;
    std::vector<Slot> slots_;
    std::vector<uint8_t> caller_stored_; // the caller's stored bytes while it helps
    std::atomic<bool> stopping_{false};
    std::atomic<uint32_t> work_epoch_{0}; // bumped whenever work is queued; idle workers wait on it
    std::atomic<uint32_t> sleeping_{0};
    uint32_t unwoken_ = 0; // the caller's: hunks queued since workers were last woken
    std::vector<std::thread> threads_; // sized once; the first worker fills in the others
};

} // namespace vdz::chd
