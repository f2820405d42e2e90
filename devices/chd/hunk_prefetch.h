// Decode-ahead of compressed hunks for sequential reads: a few worker
// threads, each with its own codecs, decode the hunks that follow the one the
// reader asked for into a small ring of slots. The reader takes a hunk from
// its slot when it is there (waiting for a worker already on it) and decodes
// it itself otherwise, so what it gets is the same either way. Memory is the
// ring alone; the workers stop and are joined when the prefetcher goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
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
    // the memory bound, or a codec that cannot be made).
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

    int workers() const { return int(threads_.size()); }

  private:
    enum class State : uint8_t { Empty, Queued, Busy, Done, Failed };
    struct Slot {
        uint32_t hunk = 0;
        State state = State::Empty;
        std::vector<uint8_t> data;
        chd_stats stats;
    };

    HunkPrefetcher(const PositionedFile& file, const chd_header& header, const std::vector<HunkLocation>& map,
                   uint32_t slots);
    void work(std::vector<std::unique_ptr<HunkCodec>> codecs);
    Slot* next_queued();
    bool decode(Slot& slot, HunkCodec* const* codecs, std::vector<uint8_t>& stored) const;

    const PositionedFile& file_;
    const chd_header& header_;
    const std::vector<HunkLocation>& map_;
    std::mutex mutex_;
    std::condition_variable work_cv_;
    std::vector<Slot> slots_;
    std::vector<uint8_t> caller_stored_; // the caller's stored bytes while it helps
    bool stopping_ = false;
    uint64_t queued_to_ = 0; // the caller's: how far the last refill reached
    std::vector<std::thread> threads_;
};

} // namespace vdz::chd
