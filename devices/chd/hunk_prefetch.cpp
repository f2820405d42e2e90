#include "devices/chd/hunk_prefetch.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "devices/chd/chd_codecs.h"
#include "devices/chd/crc16_ccitt.h"

namespace vdz::chd {

namespace {

// The ring's bytes: about a second of CD reading at 36x with CD-sized hunks.
constexpr uint64_t kRingBytes = 2u << 20;
constexpr uint32_t kMaxSlots = 32;
// Fewer slots than this leave the workers nothing to run ahead on.
constexpr uint32_t kMinSlots = 4;
constexpr unsigned kMaxWorkers = 3;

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
        const unsigned workers = std::min(kMaxWorkers, cores - 1);
        for (unsigned w = 0; w < workers; ++w) {
            std::vector<std::unique_ptr<HunkCodec>> codecs(4);
            for (int i = 0; i < 4; ++i) {
                if (header.compression[i] == 0) continue;
                codecs[size_t(i)] = make_hunk_codec(header.compression[i], header.hunkbytes);
                if (!codecs[size_t(i)]) return nullptr;
            }
            try {
                p->threads_.emplace_back(&HunkPrefetcher::work, p.get(), std::move(codecs));
            } catch (const std::system_error&) {
                break; // no more threads to be had: run with those that started
            }
        }
        if (p->threads_.empty()) return nullptr;
        return p;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HunkPrefetcher::HunkPrefetcher(const PositionedFile& file, const chd_header& header,
                               const std::vector<HunkLocation>& map, uint32_t slots)
    : file_(file), header_(header), map_(map), slots_(slots) {
    for (Slot& s : slots_) s.data.resize(header.hunkbytes);
    caller_stored_.resize(header.hunkbytes);
}

HunkPrefetcher::~HunkPrefetcher() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_cv_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void HunkPrefetcher::ahead_of(uint32_t current) {
    const uint64_t n = slots_.size();
    // Refilled a half ring at a time, so the lock and the wake-ups come once per batch of hunks.
    if (uint64_t(current) + n / 2 < queued_to_ && uint64_t(current) < queued_to_) return;
    int queued = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return; // queued with the next hunk
        queued_to_ = std::min<uint64_t>(uint64_t(current) + n - 1, map_.size());
        for (uint64_t k = 1; k < n; ++k) {
            const uint64_t hunk = uint64_t(current) + k;
            if (hunk >= map_.size()) break;
            if (map_[hunk].kind != HunkLocation::Kind::Codec) continue;
            Slot& s = slots_[hunk % n];
            if (s.state == State::Busy || (s.hunk == hunk && s.state != State::Empty)) continue;
            s.hunk = uint32_t(hunk);
            s.state = State::Queued;
            ++queued;
        }
    }
    // Wake only as many workers as there is new work for.
    if (queued == 1) work_cv_.notify_one();
    else if (queued > 1) work_cv_.notify_all();
}

void HunkPrefetcher::drop_queued() {
    queued_to_ = 0;
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return; // left for the workers: wasted work, not wrong work
    for (Slot& s : slots_)
        if (s.state == State::Queued) s.state = State::Empty;
}

HunkPrefetcher::Slot* HunkPrefetcher::next_queued() {
    Slot* next = nullptr;
    for (Slot& s : slots_)
        if (s.state == State::Queued && (!next || s.hunk < next->hunk)) next = &s;
    return next;
}

HunkPrefetcher::Take HunkPrefetcher::take(uint32_t hunk, uint8_t* dst, std::vector<uint8_t>* swap,
                                          chd_stats& stats, HunkCodec* const* codecs) {
    // The reader never sleeps on the workers: on a busy machine a worker that lost its core
    // can hold the lock or the hunk for a whole time slice, far longer than decoding it here.
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return Take::NotAhead;
    Slot& s = slots_[hunk % slots_.size()];
    if (s.hunk != hunk) return Take::NotAhead;
    // Only this caller re-queues slots, so a busy slot still holds this hunk when its worker is done.
    while (s.state == State::Busy) {
        Slot* help = next_queued();
        if (!help) return Take::NotAhead;
        help->state = State::Busy;
        lock.unlock();
        const bool ok = decode(*help, codecs, caller_stored_);
        lock.lock();
        help->state = ok ? State::Done : State::Failed;
    }
    switch (s.state) {
        case State::Done:
            // Buffers of the same size trade places; the slot takes the caller's old one.
            if (swap && swap->data() == dst && swap->size() == s.data.size())
                std::swap(*swap, s.data);
            else
                std::memcpy(dst, s.data.data(), header_.hunkbytes);
            add_stats(stats, s.stats);
            s.state = State::Empty;
            return Take::Ok;
        case State::Failed: s.state = State::Empty; return Take::Failed;
        case State::Queued: s.state = State::Empty; return Take::NotAhead; // quicker to decode it here
        default: return Take::NotAhead;
    }
}

bool HunkPrefetcher::decode(Slot& slot, HunkCodec* const* codecs, std::vector<uint8_t>& stored) const {
    const HunkLocation& h = map_[slot.hunk];
    slot.stats = chd_stats{};
    if (h.length > stored.size() || !codecs[h.codec]) return false;
    if (!file_.read_at(h.offset, stored.data(), h.length)) return false;
    if (!codecs[h.codec]->decompress(stored.data(), h.length, slot.data.data(), header_.hunkbytes, slot.stats))
        return false;
    return crc16_ccitt(slot.data.data(), header_.hunkbytes, 0xFFFF) == h.crc;
}

void HunkPrefetcher::work(std::vector<std::unique_ptr<HunkCodec>> owned) {
    HunkCodec* codecs[4] = {};
    for (size_t i = 0; i < 4 && i < owned.size(); ++i) codecs[i] = owned[i].get();
    std::vector<uint8_t> stored;
    try {
        stored.resize(header_.hunkbytes);
    } catch (const std::bad_alloc&) {
        return; // the reader decodes everything itself
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        Slot* next = nullptr;
        work_cv_.wait(lock, [&] { return stopping_ || (next = next_queued()) != nullptr; });
        if (stopping_) return;
        next->state = State::Busy;
        lock.unlock();
        // Busy slots belong to their decoder: nobody else touches the bytes or counts.
        const bool ok = decode(*next, codecs, stored);
        lock.lock();
        next->state = ok ? State::Done : State::Failed;
    }
}

} // namespace vdz::chd
