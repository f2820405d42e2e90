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

uint64_t image_bytes(const DecodedImage& image) {
    return static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) * 4;
}

} // namespace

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
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        if (data.size() + static_cast<size_t>(n) > kTextureImageMaxEncodedBytes) return std::nullopt;
        data.insert(data.end(), chunk, chunk + n);
    }
    if (data.empty()) return std::nullopt;
    if (S_ISREG(st.st_mode) && data.size() != static_cast<uint64_t>(st.st_size)) return std::nullopt;
    return data;
}

void DecodeCache::evict(uint64_t incoming) {
    while (budget < used + incoming) {
        auto victim = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const Decode& d = it->second;
            if (d.state != kDecodeReady || d.pinned) continue;
            if (victim == entries.end() || d.last_use < victim->second.last_use) victim = it;
        }
        if (victim == entries.end()) return;
        used -= victim->second.bytes;
        entries.erase(victim); // leases keep the image itself
    }
}

void DecodeCache::run_worker() {
    for (;;) {
        uint64_t key = 0;
        std::string path;
        uint64_t limit = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            if (stopping) return;
            key = queue.front();
            queue.pop_front();
            const auto it = entries.find(key);
            if (it == entries.end()) continue;
            it->second.state = kDecodeDecoding;
            path = it->second.path;
            limit = budget;
        }
        std::shared_ptr<const DecodedImage> image;
        try {
            if (auto data = read_image_file(path)) image = decode_image(*data, limit);
        } catch (const std::exception&) {
            image.reset();
        }
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = entries.find(key);
        if (it == entries.end()) continue;
        Decode& d = it->second;
        const uint64_t bytes = image ? image_bytes(*image) : 0;
        if (!image || bytes > budget) {
            d.state = kDecodeFailed;
            continue;
        }
        evict(bytes);
        if (used + bytes > budget) {
            d.state = kDecodeFailed;
            continue;
        }
        d.image = std::move(image);
        d.bytes = bytes;
        d.last_use = ++tick;
        d.state = kDecodeReady;
        used += bytes;
    }
}

void DecodeCache::stop_worker() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
}

namespace {

const EntryRecord* usable_entry(const HdTexturePack* pack, uint64_t key) {
    const auto it = pack->entries.find(key);
    if (it == pack->entries.end() || it->second.ambiguous) return nullptr;
    return &it->second;
}

struct PreloadItem {
    uint64_t key;
    std::string path;
};

enum PreloadStatus : uint8_t { kNotTried = 0, kDecoded = 1, kTried = 2, kOverCap = 3 };

struct PreloadRun {
    HdTexturePreloadStats stats{};
    uint64_t resident = 0;
    int32_t loaded = 0;
};

// The body run for one work item: decode within the image limit after reserving its bytes
// under the cap.
void preload_one(const PreloadItem& item, uint64_t image_limit, uint64_t remaining, std::atomic<uint64_t>& reserved,
                 std::shared_ptr<const DecodedImage>& slot, uint8_t& status) {
    status = kTried;
    const auto data = read_image_file(item.path);
    if (!data) return;
    TextureImageProbe probe;
    std::string error;
    if (!texture_image_probe(data->data(), data->size(), image_limit, probe, error)) return;
    const uint64_t bytes = uint64_t{probe.width} * probe.height * 4;
    uint64_t seen = reserved.load();
    do {
        if (seen + bytes > remaining) {
            status = kOverCap;
            return;
        }
    } while (!reserved.compare_exchange_weak(seen, seen + bytes));
    auto image = decode_image(*data, image_limit);
    if (!image || static_cast<uint32_t>(image->width) != probe.width ||
        static_cast<uint32_t>(image->height) != probe.height) {
        reserved.fetch_sub(bytes);
        return;
    }
    slot = std::move(image);
    status = kDecoded;
}

int preload(HdTexturePack* pack, size_t cap, uint32_t max_threads, PreloadRun& run) {
    DecodeCache& cache = pack->decode;
    HdTexturePreloadStats& s = run.stats;
    std::vector<PreloadItem> work;
    uint64_t image_limit = 0;
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        for (const auto& [key, d] : cache.entries)
            if (d.pinned) run.resident += d.bytes;
        for (const auto& [key, e] : pack->entries) {
            if (e.ambiguous) continue;
            ++s.usable;
            const auto it = cache.entries.find(key);
            if (it != cache.entries.end() && it->second.pinned) ++run.loaded;
            else work.push_back({key, e.path});
        }
        s.bytes = run.resident;
        if (cap < run.resident) {
            s.loaded = run.loaded;
            s.failed = s.usable - run.loaded;
            return -1;
        }
        image_limit = cache.budget;
    }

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
        auto [it, inserted] = cache.entries.try_emplace(work[i].key);
        Decode& d = it->second;
        if (!inserted) {
            if (d.pinned || d.state == kDecodeQueued || d.state == kDecodeDecoding) continue;
            if (d.state == kDecodeReady) cache.used -= d.bytes;
        }
        d.state = kDecodeReady;
        d.pinned = true;
        d.path = work[i].path;
        d.image = std::move(slots[i]);
        d.bytes = bytes;
        d.last_use = ++cache.tick;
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

void hd_texture_pack_set_decode_budget(HdTexturePack* pack, size_t bytes) {
    if (!pack) return;
    std::lock_guard<std::mutex> lock(pack->decode.mutex);
    pack->decode.budget = bytes;
    pack->decode.evict(0);
}

int hd_texture_pack_request_decode(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash) {
    if (!pack) return -1;
    const uint64_t key = make_key(texture_hash, palette_hash);
    const EntryRecord* entry = usable_entry(pack, key);
    if (!entry) return -1;
    DecodeCache& cache = pack->decode;
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto it = cache.entries.find(key);
    if (it != cache.entries.end()) {
        Decode& d = it->second;
        if (d.state == kDecodeReady) {
            d.last_use = ++cache.tick;
            return 1;
        }
        return d.state == kDecodeFailed ? -1 : 0;
    }
    if (cache.budget == 0) return -1;
    if (cache.queue.size() >= kDecodeQueueLimit) return 0;
    try {
        Decode d;
        d.path = entry->path;
        cache.entries.emplace(key, std::move(d));
        cache.queue.push_back(key);
        if (!cache.worker_started) {
            cache.worker = std::thread([&cache] { cache.run_worker(); });
            cache.worker_started = true;
        }
    } catch (const std::exception&) {
        // No memory or no thread: forget the request so a later one may try again.
        cache.entries.erase(key);
        if (!cache.queue.empty() && cache.queue.back() == key) cache.queue.pop_back();
        return 0;
    }
    cache.wake.notify_one();
    return 0;
}

int hd_texture_pack_acquire_decoded(HdTexturePack* pack, uint32_t texture_hash, uint32_t palette_hash,
                                    HdTexturePixels* out) {
    if (out) std::memset(out, 0, sizeof *out);
    if (!pack || !out) return -1;
    DecodeCache& cache = pack->decode;
    std::lock_guard<std::mutex> lock(cache.mutex);
    const auto it = cache.entries.find(make_key(texture_hash, palette_hash));
    if (it == cache.entries.end()) return 0;
    Decode& d = it->second;
    if (d.state == kDecodeFailed) return -1;
    if (d.state != kDecodeReady) return 0;
    auto* lease = new (std::nothrow) std::shared_ptr<const DecodedImage>(d.image);
    if (!lease) return -1;
    d.last_use = ++cache.tick;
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
    std::memset(pixels, 0, sizeof *pixels);
}

int hd_texture_pack_preload(HdTexturePack* pack, size_t cap, uint32_t max_threads, HdTexturePreloadStats* stats) {
    if (stats) std::memset(stats, 0, sizeof *stats);
    if (!pack) return -1;
    PreloadRun run;
    int result = -1;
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
