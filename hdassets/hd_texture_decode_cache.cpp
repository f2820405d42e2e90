// The Beetle-style pack's decoded images: on-demand decoding by one background worker under a
// byte budget with least-recently-used eviction, leases that outlive eviction, and the
// preload that pins every usable image before play.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "hdassets/hd_texture_pack_internal.h"
#include "hdassets/texture_image.h"
#include "hdassets/texture_preload_pool.h"

namespace psx::hdpack {

namespace {

// Keeps a record per pack entry whose state goes from absent through queued and decoding to ready
// or failed, and back to absent on eviction. A request queues the record, the worker reads and
// decodes the file without the lock, then publishes the image under it; acquire hands out a lease
// on a ready image. Preloading decodes on a thread pool and pins the results, which neither count
// against the budget nor get evicted. State changes happen under the cache mutex, while requests
// may read the state without it. decode_slots_create must run before any of this, once the entries
// are complete.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The image decoded through the one gate, within limit bytes of RGBA; null on any failure.
std::shared_ptr<const DecodedImage> decode_image(const std::vector<uint8_t>& data, uint64_t limit) {
    DecodedTextureImage decoded;
    std::string error;
    if (!texture_image_decode(data.data(), data.size(), limit, decoded, error)) return nullptr;
    auto image = std::make_shared<DecodedImage>();
    image->width = static_cast<int32_t>(decoded.width);
    image->height = static_cast<int32_t>(decoded.height);
    image->pixels = std::move(decoded.pixels);
    return image;
}

// Widened before multiplying, so large dimensions do not overflow 32 bits.
uint64_t image_bytes(const DecodedImage& image) {
    return static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) * 4;
}

} // namespace

// Gives nothing for an empty file, one over the encoded limit or a failed read, so a caller that
// gets data has at least one byte.
std::optional<std::vector<uint8_t>> read_image_file(const std::string& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return std::nullopt;
    std::vector<uint8_t> data;
    // Regular files are read at their size; anything else is read to its end, one byte past
    // the limit at most.
    if (S_ISREG(st.st_mode)) {
        if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > kTextureImageMaxEncodedBytes) return std::nullopt;
        data.reserve(static_cast<size_t>(st.st_size));
    }
    uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is simply repeated.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        if (data.size() + static_cast<size_t>(n) > kTextureImageMaxEncodedBytes) return std::nullopt;
        data.insert(data.end(), chunk, chunk + n);
    }
    if (data.empty()) return std::nullopt;
    // A regular file that shrank or grew while being read is refused rather than decoded
    // half-written.
    if (S_ISREG(st.st_mode) && data.size() != static_cast<uint64_t>(st.st_size)) return std::nullopt;
    return data;
}

// Call with the mutex held. With budget 100, used 90 and incoming 30, images go until used is at
// most 70. Only ready, unpinned records qualify; when none is left it returns with the budget
// still exceeded, so a caller adding bytes must check again.
void DecodeCache::evict(uint64_t incoming) {
    while (budget < used + incoming) {
        Decode* victim = nullptr;
        uint64_t oldest = 0;
        for (size_t i = 0; i < slot_count; ++i) {
            Decode& d = slots[i];
            if (d.pinned || d.state.load(std::memory_order_relaxed) != kDecodeReady) continue;
            const uint64_t use = d.last_use.load(std::memory_order_relaxed);
            if (!victim || use < oldest) {
                victim = &d;
                oldest = use;
            }
        }
        if (!victim) return;
        used -= victim->bytes;
        victim->state.store(kDecodeAbsent, std::memory_order_release);
        victim->image.reset(); // leases keep the image itself
        victim->bytes = 0;
    }
}

// The lock is dropped around the file read and decode, so draws asking for other images do not
// wait for them.
void DecodeCache::run_worker() {
    for (;;) {
        Decode* d = nullptr;
        std::string path;
        uint64_t limit = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            if (stopping) return;
            d = &slots[queue.front()];
            queue.pop_front();
            if (d->state.load(std::memory_order_relaxed) != kDecodeQueued) continue;
            d->state.store(kDecodeDecoding, std::memory_order_relaxed);
            path = d->path;
            // A copy, since the budget may change during the decode; the result is measured
            // against the current budget afterwards.
            limit = budget;
        }
        std::shared_ptr<const DecodedImage> image;
        try {
            // An exception leaving a thread would end the program, so running out of memory counts
            // as a failed image.
            if (auto data = read_image_file(path)) image = decode_image(*data, limit);
        } catch (const std::exception&) {
            image.reset();
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (d->state.load(std::memory_order_relaxed) != kDecodeDecoding) continue; // taken over meanwhile
        const uint64_t bytes = image ? image_bytes(*image) : 0;
        if (!image || bytes > budget) {
            // Failure sticks: later requests get -1 without another try, though a preload can
            // still replace the record.
            d->state.store(kDecodeFailed, std::memory_order_release);
            continue;
        }
        evict(bytes);
        if (used + bytes > budget) {
            d->state.store(kDecodeFailed, std::memory_order_release);
            continue;
        }
        d->image = std::move(image);
        d->bytes = bytes;
        d->last_use.store(next_tick(), std::memory_order_relaxed);
        used += bytes;
        // Stored last with release order, so a request that sees ready without the lock also sees
        // the fields written before it.
        d->state.store(kDecodeReady, std::memory_order_release);
    }
}

// The flag is set under the mutex so the worker cannot miss it between testing its condition and
// going to sleep. The lock is released before the join because the worker needs it to finish.
// Entries still queued are not decoded.
void DecodeCache::stop_worker() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
}

namespace {

struct PreloadItem {
    Decode* slot;
    std::string path;
};

// Read, probe and decode failures stay at kTried; kOverCap is kept apart because it is counted
// separately from failures.
enum PreloadStatus : uint8_t { kNotTried = 0, kDecoded = 1, kTried = 2, kOverCap = 3 };

// Owned by the caller of preload, so the counts reached so far survive an exception.
struct PreloadRun {
    HdTexturePreloadStats stats{};
    uint64_t resident = 0;
    int32_t loaded = 0;
};

// The body run for one work item: decode within the image limit after reserving its bytes
// under the cap.
void preload_one(const PreloadItem& item, uint64_t image_limit, uint64_t remaining, std::atomic<uint64_t>& reserved,
                 std::shared_ptr<const DecodedImage>& slot, uint8_t& status) {
    // Set first, so that every early return below leaves the item marked as attempted.
    status = kTried;
    const auto data = read_image_file(item.path);
    if (!data) return;
    TextureImageProbe probe;
    std::string error;
    if (!texture_image_probe(data->data(), data->size(), image_limit, probe, error)) return;
    const uint64_t bytes = uint64_t{probe.width} * probe.height * 4;
    uint64_t seen = reserved.load();
    // Reserves atomically so that parallel decodes cannot exceed the cap together. With 100 left
    // and two images of 60, the first reserves 60 and the second sees 120 and gives up. A failed
    // exchange reloads seen and the test runs again.
    do {
        if (seen + bytes > remaining) {
            status = kOverCap;
            return;
        }
    } while (!reserved.compare_exchange_weak(seen, seen + bytes));
    auto image = decode_image(*data, image_limit);
    // The reservation was made from the probed size, so a decode of another size is dropped and
    // its bytes handed back.
    if (!image || static_cast<uint32_t>(image->width) != probe.width ||
        static_cast<uint32_t>(image->height) != probe.height) {
        reserved.fetch_sub(bytes);
        return;
    }
    slot = std::move(image);
    status = kDecoded;
}

// Collects the work under the lock, decodes without it, then pins the results under it again.
// Returns 1 when all usable images are pinned, 0 when some are not, and -1 when the cap is below
// what is already pinned.
int preload(HdTexturePack* pack, size_t cap, uint32_t max_threads, PreloadRun& run) {
    DecodeCache& cache = pack->decode;
    HdTexturePreloadStats& s = run.stats;
    std::vector<PreloadItem> work;
    uint64_t image_limit = 0;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        for (size_t i = 0; i < cache.slot_count; ++i)
            if (cache.slots[i].pinned) run.resident += cache.slots[i].bytes;
        for (const auto& [key, e] : pack->entries) {
            if (e.ambiguous) continue;
            ++s.usable;
            Decode& d = cache.slots[e.slot];
            if (d.pinned) ++run.loaded;
            else work.push_back({&d, e.path});
        }
        s.bytes = run.resident;
        // Also keeps the subtraction that computes remaining from wrapping below zero.
        if (cap < run.resident) {
            s.loaded = run.loaded;
            s.failed = s.usable - run.loaded;
            return -1;
        }
        image_limit = cache.budget;
    }

    // Pool threads write only their own index, so these vectors need no lock; byte elements matter
    // here, as packed bools would share memory between neighbours.
    std::vector<std::shared_ptr<const DecodedImage>> slots(work.size());
    std::vector<uint8_t> status(work.size(), kNotTried);
    const uint64_t remaining = cap - run.resident;
    std::atomic<uint64_t> reserved{0};
    s.worker_errors = static_cast<int32_t>(psx_texpreload::run(work.size(), max_threads, [&](size_t i) {
        preload_one(work[i], image_limit, remaining, reserved, slots[i], status[i]);
    }));

    std::lock_guard<std::mutex> lock(cache.mutex);
    for (size_t i = 0; i < work.size(); ++i) {
        if (status[i] == kOverCap) ++s.over_cap;
        if (status[i] != kDecoded) continue;
        const uint64_t bytes = image_bytes(*slots[i]);
        Decode& d = *work[i].slot;
        const int32_t state = d.state.load(std::memory_order_relaxed);
        // The state may have changed during the unlocked decode. Records the worker has queued or
        // in hand are left to it, and this run then counts them under failed.
        if (d.pinned || state == kDecodeQueued || state == kDecodeDecoding) continue;
        // An image the budget was paying for becomes pinned, so its bytes leave used: 300 used
        // with a 100-byte image becomes 200.
        if (state == kDecodeReady) cache.used -= d.bytes;
        d.pinned = true;
        d.image = std::move(slots[i]);
        d.bytes = bytes;
        d.last_use.store(cache.next_tick(), std::memory_order_relaxed);
        d.state.store(kDecodeReady, std::memory_order_release);
        ++run.loaded;
        run.resident += bytes;
    }
    s.loaded = run.loaded;
    s.failed = s.usable - run.loaded - s.over_cap;
    s.bytes = run.resident;
    return run.loaded == s.usable ? 1 : 0;
}

} // namespace

} // namespace psx::hdpack

using namespace psx::hdpack;

extern "C" {

// Lowering the budget evicts at once. Zero drops every ready image that is not pinned and makes
// requests for absent ones return -1.
void hd_texture_pack_set_decode_budget(HdTexturePack* pack, size_t bytes) {
    if (!pack) return;
    std::lock_guard<std::mutex> lock(pack->decode.mutex);
    pack->decode.budget = bytes;
    pack->decode.evict(0);
}

// Returns 1 when the image is ready, 0 when it is pending or should be asked for again, and -1
// when it cannot be had.
int hd_texture_pack_request_decode(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash) {
    if (!pack) return -1;
    Decode* d = pack->decode_slot(make_key(texture_hash, palette_hash));
    if (!d) return -1;
    DecodeCache& cache = pack->decode;
    // Every matched draw asks: ready and failed are answered without the lock. An eviction
    // racing this may leave the use stamped on an absent record; the next store overwrites it.
    switch (d->state.load(std::memory_order_acquire)) {
    case kDecodeReady:
        d->last_use.store(cache.next_tick(), std::memory_order_relaxed);
        return 1;
    case kDecodeFailed:
        return -1;
    default:
        break;
    }
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Looked at again because the worker or a preload may have changed the state before the lock
    // was taken.
    switch (d->state.load(std::memory_order_relaxed)) {
    case kDecodeReady:
        d->last_use.store(cache.next_tick(), std::memory_order_relaxed);
        return 1;
    case kDecodeFailed:
        return -1;
    case kDecodeQueued:
    case kDecodeDecoding:
        return 0;
    default:
        break;
    }
    if (cache.budget == 0) return -1;
    // The record stays absent when the queue is full, so a later draw's request can still queue
    // it.
    if (cache.queue.size() >= kDecodeQueueLimit) return 0;
    try {
        cache.queue.push_back(static_cast<uint32_t>(d - cache.slots.get()));
        if (!cache.worker_started) {
            cache.worker = std::thread([&cache] { cache.run_worker(); });
            cache.worker_started = true;
        }
    } catch (const std::exception&) {
        // No memory or no thread: nothing is queued, so a later request may try again.
        if (!cache.queue.empty() && &cache.slots[cache.queue.back()] == d) cache.queue.pop_back();
        return 0;
    }
    // Still under the lock, so the worker cannot pop the index before the state says queued; it
    // would skip the entry otherwise.
    d->state.store(kDecodeQueued, std::memory_order_relaxed);
    cache.wake.notify_one();
    return 0;
}

// Does not start a decode: an absent, pending or unknown image gives 0, a failed one -1. On any
// result but 1, out is left zeroed if given.
int hd_texture_pack_acquire_decoded(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash,
                                    HdTexturePixels* out) {
    if (out) std::memset(out, 0, sizeof *out);
    if (!pack || !out) return -1;
    DecodeCache& cache = pack->decode;
    Decode* d = pack->decode_slot(make_key(texture_hash, palette_hash));
    if (!d) return 0;
    std::lock_guard<std::mutex> lock(cache.mutex);
    const int32_t state = d->state.load(std::memory_order_relaxed);
    if (state == kDecodeFailed) return -1;
    if (state != kDecodeReady) return 0;
    // The lease is a heap-allocated shared pointer, so it fits a plain C struct and keeps the
    // pixels alive after eviction until hd_texture_pixels_release deletes it.
    auto* lease = new (std::nothrow) std::shared_ptr<const DecodedImage>(d->image);
    if (!lease) return -1;
    d->last_use.store(cache.next_tick(), std::memory_order_relaxed);
    const DecodedImage& image = **lease;
    out->pixels = image.pixels.data();
    out->width = static_cast<uint32_t>(image.width);
    out->height = static_cast<uint32_t>(image.height);
    out->stride = static_cast<uint32_t>(image.width) * 4;
    out->lease = lease;
    return 1;
}

void hd_texture_pixels_release(HdTexturePixels* pixels) {
    if (!pixels) return;
    delete static_cast<std::shared_ptr<const DecodedImage>*>(pixels->lease);
    // Clearing the struct makes a second release of it harmless; a copy of the struct must not be
    // released as well.
    std::memset(pixels, 0, sizeof *pixels);
}

int hd_texture_pack_preload(HdTexturePack* pack, size_t cap, uint32_t max_threads, HdTexturePreloadStats* stats) {
    if (stats) std::memset(stats, 0, sizeof *stats);
    if (!pack) return -1;
    PreloadRun run;
    int result = -1;
    // No exception may cross the C interface, so a throw becomes -1 with the statistics rebuilt
    // from the progress made.
    try {
        result = preload(pack, cap, max_threads, run);
    } catch (const std::exception&) {
        run.stats.loaded = run.loaded;
        run.stats.bytes = run.resident;
        run.stats.failed = run.stats.usable - run.loaded - run.stats.over_cap;
        result = -1;
    }
    if (stats) *stats = run.stats;
    return result;
}

} // extern "C"

// Entries hold an index into one fixed array, and the queue and preload rely on its addresses
// staying put. Running this again would discard the records and the images they hold.
void HdTexturePack::decode_slots_create() {
    decode.slot_count = entries.size();
    decode.slots = std::make_unique<Decode[]>(decode.slot_count);
    uint32_t next = 0;
    for (auto& [key, e] : entries) {
        e.slot = next++;
        decode.slots[e.slot].key = key;
        decode.slots[e.slot].path = e.path;
    }
}

// Ambiguous entries own a record too, but are answered like unknown keys, so they are not decoded.
Decode* HdTexturePack::decode_slot(uint64_t key) {
    const auto it = entries.find(key);
    if (it == entries.end() || it->second.ambiguous) return nullptr;
    return &decode.slots[it->second.slot];
}
