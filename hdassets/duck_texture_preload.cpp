// Preloading a DuckStation-layout pack: every replacement decoded up front on the shared
// preload pool within a byte cap, then pinned in the worker's cache, outside its budget.
#include <atomic>
#include <limits>
#include <memory>

#include "hdassets/duck_texture_pack_internal.h"
#include "hdassets/texture_image.h"
#include "hdassets/texture_preload_pool.h"

namespace psx::duckpack {
namespace {

// Outcome of each work slot, written by the pool's jobs and read after the run; only kLoaded slots
// go into the cache.
enum : uint8_t { kNotTried = 0, kLoaded = 1, kTriedFailed = 2, kOverCap = 3 };

struct Tally {
    uint32_t total = 0, resident = 0, over_cap = 0, errors = 0;
    uint64_t resident_bytes = 0;
    // Whatever is neither resident nor over the cap goes into the fourth field: 10 in total, 6
    // resident and 1 over the cap leave 3.
    void fill(DuckTexturePreloadStats* stats) const {
        if (!stats) return;
        *stats = {total, resident, over_cap, total - resident - over_cap, errors, 0, resident_bytes};
    }
};

int preload(DuckTexturePack& pack, uint64_t cap, int max_threads, Tally& tally) {
    Worker& w = pack.worker;
    uint64_t limit = 0;
    std::vector<uint64_t> work;
    {
        // The work list is drawn up under the lock; files are then read and decoded without it, so
        // the worker is not held up meanwhile.
        std::lock_guard lock(w.mutex);
        limit = pack.decode_budget;
        for (const auto& [replacement, d] : w.cache)
            if (d.pinned && d.image) tally.resident_bytes += d.image->bytes();
        for (size_t e = 0; e < pack.entries.size(); ++e) {
            if (pack.entries[e].duplicate) continue;
            ++tally.total;
            // Handles are entry index plus one. Images pinned by an earlier call count as resident
            // and use up part of the cap.
            const auto it = w.cache.find(e + 1);
            if (it != w.cache.end() && it->second.pinned) ++tally.resident;
            else work.push_back(e + 1);
        }
        // Also keeps the subtraction below from wrapping.
        if (cap < tally.resident_bytes) return -1;
    }

    const uint64_t remaining = cap - tally.resident_bytes;
    std::atomic<uint64_t> reserved{0};
    std::vector<std::shared_ptr<Image>> slots(work.size());
    std::vector<uint8_t> status(work.size(), kNotTried);
    const size_t max_rgba = static_cast<size_t>(std::min<uint64_t>(limit, std::numeric_limits<size_t>::max()));
    const uint32_t threads = max_threads > 0 ? static_cast<uint32_t>(max_threads) : 1u;
    tally.errors = static_cast<uint32_t>(psx_texpreload::run(work.size(), threads, [&](size_t k) {
        // Failure is assumed first, so an early return needs no bookkeeping of its own.
        status[k] = kTriedFailed;
        std::vector<uint8_t> data;
        if (!read_replacement_file(pack.entries[work[k] - 1].path, data)) return;
        TextureImageProbe probe;
        std::string error;
        if (!texture_image_probe(data.data(), data.size(), max_rgba, probe, error)) return;
        const uint64_t bytes = uint64_t{probe.width} * probe.height * 4;
        for (uint64_t seen = reserved.load();;) {
            // The size is tested first so that remaining - bytes cannot wrap. With 100 remaining,
            // 70 reserved and 40 wanted, 70 > 60 puts the image over the cap. A failed exchange
            // reloads seen and the test runs again.
            if (bytes > remaining || seen > remaining - bytes) {
                status[k] = kOverCap;
                return;
            }
            if (reserved.compare_exchange_weak(seen, seen + bytes)) break;
        }
        DecodedTextureImage decoded;
        if (!texture_image_decode(data.data(), data.size(), max_rgba, decoded, error) || decoded.pixels.size() != bytes) {
            // The reservation goes back, so other jobs can use the room.
            reserved.fetch_sub(bytes);
            return;
        }
        auto image = std::make_shared<Image>();
        image->width = decoded.width;
        image->height = decoded.height;
        image->pixels = std::move(decoded.pixels);
        slots[k] = std::move(image);
        status[k] = kLoaded;
    }));

    std::lock_guard lock(w.mutex);
    for (size_t k = 0; k < work.size(); ++k) {
        if (status[k] == kOverCap) {
            ++tally.over_cap;
            continue;
        }
        if (status[k] != kLoaded) continue;
        auto it = w.cache.find(work[k]);
        // A queued or decoding entry stays the worker's: decode_one would later overwrite the
        // pinned image and charge its bytes to the budget.
        if (it != w.cache.end() && (it->second.pinned || it->second.state == kQueued || it->second.state == kDecoding))
            continue;
        if (it == w.cache.end()) {
            Decode d;
            d.path = pack.entries[work[k] - 1].path;
            it = w.cache.emplace(work[k], std::move(d)).first;
        } else if (it->second.state == kReady) {
            // A ready image that is not pinned was charged to the decode budget; its bytes come
            // off because pinned images are not.
            w.decoded_bytes -= it->second.image->bytes();
        }
        Decode& d = it->second;
        tally.resident_bytes += slots[k]->bytes();
        d.image = std::move(slots[k]);
        d.state = kReady;
        d.pinned = true;
        d.last_use = ++w.use_clock;
        ++w.pinned_entries;
        ++w.decoded_images;
        ++tally.resident;
    }
    // A pack with nothing to load also gives 1.
    return tally.resident == tally.total ? 1 : 0;
}

} // namespace
} // namespace psx::duckpack

using namespace psx::duckpack;

extern "C" int duck_texture_pack_preload(DuckTexturePack* pack, uint64_t cap, int max_threads,
                                         DuckTexturePreloadStats* stats) {
    if (stats) *stats = {};
    if (!pack) return -1;
    // Declared outside the try so that counts gathered before an exception still reach stats.
    Tally tally;
    int result = -1;
    try {
        result = preload(*pack, cap, max_threads, tally);
    } catch (...) {
        result = -1;
    }
    tally.fill(stats);
    return result;
}
