#include "devices/chd/hunk_prefetch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "devices/chd/chd_codecs.h"
#include "devices/chd/crc16_ccitt.h"

namespace vdz::chd {

namespace {

// The ring's bytes: about a second of CD reading at 36x with CD-sized hunks.
constexpr uint64_t kRingBytes = 2u << 20;
constexpr uint32_t kMaxSlots = 64;
// Fewer slots than this leave the workers nothing to run ahead on.
constexpr uint32_t kMinSlots = 4;
// chdman's default codecs cost about fifteen times a plain read of the same bytes, so it
// takes the reader and every other hardware thread to come near it (on 15 threads, 14
// workers read at two thirds of a plain read; 8 at under half). The work is bounded by
// the ring, so on a busy machine the extra workers only wait for a core.
constexpr unsigned kMaxWorkers = 14;
constexpr auto kWatchBeforeSleep = std::chrono::microseconds(100);

// Idle workers sleep in the kernel on the epoch word itself: a wait that finds the word
// already changed returns at once, so no wake-up is lost and no lock is shared.
void sleep_while(std::atomic<uint32_t>& word, uint32_t seen) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void wake_all(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

} // namespace

void add_stats(chd_stats& into, const chd_stats& d) {
    into.hunks_uncompressed += d.hunks_uncompressed;
    into.hunks_zero += d.hunks_zero;
    into.hunks_cdlz += d.hunks_cdlz;
    into.hunks_cdzl += d.hunks_cdzl;
    into.hunks_cdzs += d.hunks_cdzs;
    into.hunks_cdfl += d.hunks_cdfl;
    into.hunks_zlib += d.hunks_zlib;
    into.hunks_lzma += d.hunks_lzma;
    into.hunks_zstd += d.hunks_zstd;
    into.hunks_huff += d.hunks_huff;
    into.hunks_flac += d.hunks_flac;
    into.hunks_self += d.hunks_self;
    into.hunks_parent += d.hunks_parent;
    into.hunks_parent_split += d.hunks_parent_split;
    into.frames_ecc_rebuilt += d.frames_ecc_rebuilt;
}

std::unique_ptr<HunkPrefetcher> HunkPrefetcher::make(const PositionedFile& file, const chd_header& header,
                                                     const std::vector<HunkLocation>& map) {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores < 2 || header.compression[0] == 0 || header.hunkbytes == 0) return nullptr;
    const uint32_t slots = uint32_t(std::min<uint64_t>(kMaxSlots, kRingBytes / header.hunkbytes));
    if (slots < kMinSlots) return nullptr;
    try {
        std::unique_ptr<HunkPrefetcher> p(new HunkPrefetcher(file, header, map, slots));
        p->threads_.resize(std::min(kMaxWorkers, cores - 1));
        try {
            p->threads_[0] = std::thread(&HunkPrefetcher::work, p.get(), true);
        } catch (const std::system_error&) {
            return nullptr;
        }
        return p;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HunkPrefetcher::HunkPrefetcher(const PositionedFile& file, const chd_header& header,
                               const std::vector<HunkLocation>& map, uint32_t slots)
    : file_(file), header_(header), map_(map), slots_(slots) {
}

HunkPrefetcher::~HunkPrefetcher() {
    stopping_.store(true);
    work_epoch_.fetch_add(1);
    wake_all(work_epoch_);
    // The first worker has stored the others' threads by the time it is joined.
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void HunkPrefetcher::wake_workers() {
    unwoken_ = 0;
    if (sleeping_.load() != 0) wake_all(work_epoch_);
}

void HunkPrefetcher::ahead_of(uint32_t current) {
    const uint64_t n = slots_.size();
    // Topped up with every hunk, so the workers do not run out while the reader catches up;
    // a look at each slot's word is all it costs where nothing changed.
    uint32_t queued = 0;
    for (uint64_t k = 1; k < n; ++k) {
        const uint64_t hunk = uint64_t(current) + k;
        if (hunk >= map_.size()) break;
        if (map_[hunk].kind != HunkLocation::Kind::Codec) continue;
        Slot& s = slots_[hunk % n];
        uint64_t w = s.word.load(std::memory_order_acquire);
        // A busy slot is its decoder's; one that already holds this hunk stays as it is.
        if (state_of(w) == Busy || (hunk_of(w) == hunk && state_of(w) != Empty)) continue;
        // Only this caller moves slots out of Empty, Done or Failed, so a failed exchange
        // means a worker took the slot: leave it.
        if (s.word.compare_exchange_strong(w, word(hunk, Queued), std::memory_order_acq_rel)) ++queued;
    }
    if (queued == 0) return;
    // Bumped before sleepers are counted, so a worker about to sleep sees the new epoch
    // and does not, and one that already sleeps is counted. Workers asleep are a whole ring
    // ahead: they are woken for a quarter ring of new work at once, not for every hunk, as
    // each wake-up is a system call and wakes them all.
    work_epoch_.fetch_add(1);
    unwoken_ += queued;
    if (unwoken_ >= n / 4) wake_workers();
}

void HunkPrefetcher::drop_queued() {
    for (Slot& s : slots_) {
        uint64_t w = s.word.load(std::memory_order_acquire);
        // Lost to a worker that claimed it: wasted work, not wrong work.
        if (state_of(w) == Queued) s.word.compare_exchange_strong(w, word(hunk_of(w), Empty));
    }
}

bool HunkPrefetcher::work_comes_soon(uint32_t epoch) const {
    const auto until = std::chrono::steady_clock::now() + kWatchBeforeSleep;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            // The epoch moves with every hunk queued: one word to watch, not the ring.
            if (work_epoch_.load(std::memory_order_relaxed) != epoch || stopping_.load(std::memory_order_relaxed))
                return true;
#if defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

HunkPrefetcher::Slot* HunkPrefetcher::claim_next() {
    for (;;) {
        Slot* next = nullptr;
        uint64_t seen = 0;
        for (Slot& s : slots_) {
            const uint64_t w = s.word.load(std::memory_order_acquire);
            if (state_of(w) == Queued && (!next || hunk_of(w) < hunk_of(seen))) {
                next = &s;
                seen = w;
            }
        }
        if (!next) return nullptr;
        if (next->word.compare_exchange_strong(seen, word(hunk_of(seen), Busy), std::memory_order_acq_rel))
            return next;
        // Taken or dropped meanwhile: look again.
    }
}

void HunkPrefetcher::decode_claimed(Slot& slot, HunkCodec* const* codecs, std::vector<uint8_t>& stored) const {
    const uint64_t hunk = hunk_of(slot.word.load(std::memory_order_relaxed));
    bool ok = false;
    try {
        // Buffers come with first use, on the thread that fills them, so starting costs nothing.
        slot.data.resize(header_.hunkbytes);
        stored.resize(header_.hunkbytes);
        ok = decode(slot, uint32_t(hunk), codecs, stored);
    } catch (const std::bad_alloc&) {
        // Failed: the reader decodes it itself and meets the shortage there.
    }
    slot.word.store(word(hunk, ok ? Done : Failed), std::memory_order_release);
}

HunkPrefetcher::Take HunkPrefetcher::take(uint32_t hunk, uint8_t* dst, std::vector<uint8_t>* swap,
                                          chd_stats& stats, HunkCodec* const* codecs) {
    // The reader never sleeps on the workers: on a busy machine a worker that lost its core
    // can hold a hunk for a whole time slice, far longer than decoding it here.
    Slot& s = slots_[hunk % slots_.size()];
    uint64_t w = s.word.load(std::memory_order_acquire);
    if (unwoken_ != 0 && state_of(w) != Done) wake_workers(); // caught up with the workers: all hands
    if (hunk_of(w) != hunk) return Take::NotAhead;
    // Only this caller re-queues slots, so a busy slot still holds this hunk when its decoder is done.
    while (state_of(w) == Busy) {
        Slot* help = claim_next();
        if (!help) return Take::NotAhead;
        decode_claimed(*help, codecs, caller_stored_);
        w = s.word.load(std::memory_order_acquire);
    }
    switch (state_of(w)) {
        case Done:
            // Buffers of the same size trade places; the slot takes the caller's old one.
            if (swap && swap->data() == dst && swap->size() == s.data.size())
                std::swap(*swap, s.data);
            else
                std::memcpy(dst, s.data.data(), header_.hunkbytes);
            add_stats(stats, s.stats);
            s.word.store(word(hunk, Empty), std::memory_order_release);
            return Take::Ok;
        case Failed: s.word.store(word(hunk, Empty), std::memory_order_release); return Take::Failed;
        case Queued:
            // Quicker to decode it here; a worker that claimed it meanwhile decodes it for nothing.
            s.word.compare_exchange_strong(w, word(hunk, Empty));
            return Take::NotAhead;
        default: return Take::NotAhead;
    }
}

bool HunkPrefetcher::decode(Slot& slot, uint32_t hunk, HunkCodec* const* codecs, std::vector<uint8_t>& stored) const {
    const HunkLocation& h = map_[hunk];
    slot.stats = chd_stats{};
    if (h.length > stored.size() || !codecs[h.codec]) return false;
    if (!file_.read_at(h.offset, stored.data(), h.length)) return false;
    if (!codecs[h.codec]->decompress(stored.data(), h.length, slot.data.data(), header_.hunkbytes, slot.stats))
        return false;
    return crc16_ccitt(slot.data.data(), header_.hunkbytes, 0xFFFF) == h.crc;
}

void HunkPrefetcher::work(bool first) {
    // Starting a thread can take a good part of a millisecond on a busy machine, so the
    // reader starts one and that one the rest.
    for (size_t k = 1; first && k < threads_.size() && !stopping_.load(std::memory_order_acquire); ++k) {
        try {
            threads_[k] = std::thread(&HunkPrefetcher::work, this, false);
        } catch (const std::system_error&) {
            break; // no more threads to be had: run with those that started
        }
    }
    // Each worker makes its own codecs, so opening a run costs the reader no more than
    // starting the threads. One that cannot leaves its share to the others and the reader.
    std::unique_ptr<HunkCodec> owned[4];
    HunkCodec* codecs[4] = {};
    std::vector<uint8_t> stored;
    try {
        for (int i = 0; i < 4; ++i) {
            if (header_.compression[i] == 0) continue;
            owned[i] = make_hunk_codec(header_.compression[i], header_.hunkbytes);
            if (!owned[i]) return;
            codecs[i] = owned[i].get();
        }
    } catch (const std::bad_alloc&) {
        return;
    }
    while (!stopping_.load(std::memory_order_acquire)) {
        const uint32_t epoch = work_epoch_.load();
        if (Slot* next = claim_next()) {
            decode_claimed(*next, codecs, stored);
            continue;
        }
        // Work comes a hunk at a time as the reader moves on, and a sleeping thread takes
        // long to wake on a virtual machine, so a worker watches for it a little first.
        if (work_comes_soon(epoch)) continue;
        sleeping_.fetch_add(1);
        // Work queued after the epoch was read has bumped it, so this returns at once.
        sleep_while(work_epoch_, epoch);
        sleeping_.fetch_sub(1);
    }
}

} // namespace vdz::chd
