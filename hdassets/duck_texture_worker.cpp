// The DuckStation-layout pack's worker thread: decodes replacement images into a bounded,
// least-recently-used cache and writes the dump images it is handed as PNG files, each
// published whole under its final name or not at all.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>

#include "hdassets/duck_texture_pack_internal.h"
#include "hdassets/texture_image.h"

namespace fs = std::filesystem;

namespace psx::duckpack {
namespace {

// Requests beyond this get 0 and are not recorded; the caller has to ask again.
constexpr size_t kDecodeQueueLimit = 32;
// Applies to cache entries that are not pinned, failed ones included.
constexpr size_t kRememberedLimit = 512;
// A stored deflate block gives its length in 16 bits, so this is the most it can hold.
constexpr size_t kStoredBlock = 65535;

// Starts at the steady clock's count, so temporary names of separate runs rarely meet.
std::atomic<uint64_t> dump_sequence{static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
// PNG writing is serialised across every pack.
std::mutex png_writer_mutex;

// Reaches worker_main, which keeps the text as the worker's error.
struct DumpFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// PNG numbers and the zlib checksum are stored with the high byte first.
void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The length counts the data alone, while the CRC covers type and data; hence start lies after the
// length and the CRC runs over size + 4 bytes.
void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    put_be32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32_z(crc, out.data() + start, size + 4);
    put_be32(out, static_cast<uint32_t>(crc));
}

// Expects a queued request and the lock held, and returns with the lock held. It is released while
// the file is read and decoded, so requests are answered meanwhile.
void decode_one(DuckTexturePack& pack, std::unique_lock<std::mutex>& lock) {
    Worker& w = pack.worker;
    const uint64_t replacement = w.decode_queue.front();
    w.decode_queue.pop_front();
    auto it = w.cache.find(replacement);
    if (it == w.cache.end()) return; // evicted while it waited
    // Protects the entry while the lock is released: evict_one passes over this state, and
    // preloading leaves it alone.
    it->second.state = kDecoding;
    // Path and budget are copied because both belong to the lock.
    const std::string path = it->second.path;
    const uint64_t budget = pack.decode_budget;
    lock.unlock();

    auto image = std::make_shared<Image>();
    bool ok = false;
    try {
        std::vector<uint8_t> data;
        DecodedTextureImage decoded;
        std::string error;
        const size_t limit = static_cast<size_t>(std::min<uint64_t>(budget, std::numeric_limits<size_t>::max()));
        if (read_replacement_file(path, data) && texture_image_decode(data.data(), data.size(), limit, decoded, error)) {
            image->width = decoded.width;
            image->height = decoded.height;
            image->pixels = std::move(decoded.pixels);
            ok = true;
        }
    } catch (...) {
        ok = false;
    }

    lock.lock();
    // Looked up again, as the cache may have changed in between.
    it = w.cache.find(replacement);
    if (it == w.cache.end()) return;
    if (ok) {
        while (w.decoded_bytes + image->bytes() > pack.decode_budget && evict_one(w, false)) ++w.decode_evictions;
        // Nothing more could be evicted if the image still does not fit. It is then marked failed
        // instead of exceeding the budget.
        ok = w.decoded_bytes + image->bytes() <= pack.decode_budget;
    }
    // Evictions erase other entries, never this one, which is still decoding.
    Decode& d = w.cache.find(replacement)->second;
    if (!ok) {
        // The failure is remembered, so further requests get -1 instead of decoding again until
        // the entry is evicted.
        d.state = kFailed;
        return;
    }
    w.decoded_bytes += image->bytes();
    d.image = std::move(image);
    d.state = kReady;
    d.last_use = ++w.use_clock;
    ++w.decoded_images;
}

// Dumps go before decodes, and one decode at most runs between two looks at the dump queue. On
// stopping, the waiting dumps are still written but waiting decodes are abandoned.
void worker_main(DuckTexturePack* pack) {
    Worker& w = pack->worker;
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&] { return w.stopping || !w.decode_queue.empty() || !w.dump_queue.empty(); });
        if (w.stopping && w.dump_queue.empty()) return;
        if (!w.dump_queue.empty()) {
            DumpJob job = std::move(w.dump_queue.front());
            w.dump_queue.pop_front();
            // Set under the same lock as the pop, so an empty queue with busy false means that the
            // last file is finished.
            w.busy = true;
            w.wake.notify_all();
            lock.unlock();
            std::string error;
            try {
                write_dump(job.path, *job.image);
            } catch (const std::exception& e) {
                error = e.what();
            } catch (...) {
                error = "texture dump allocation failed";
            }
            lock.lock();
            if (!error.empty()) w.error = std::move(error);
            // The bytes are given back only after writing, because the image stays in memory until
            // then.
            w.queued_dump_bytes -= job.image->bytes();
            w.busy = false;
            job.image.reset();
            lock.unlock();
            w.wake.notify_all();
            lock.lock();
            continue;
        }
        decode_one(*pack, lock);
    }
}

} // namespace

// Reads the file whole. Opening at the end makes tellg the size; empty files, those over the limit
// and short reads give false.
bool read_replacement_file(const std::string& path, std::vector<uint8_t>& data) {
    constexpr uint64_t kMaxFileBytes = 64 * kMiB;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0 || static_cast<uint64_t>(size) > kMaxFileBytes) return false;
    data.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(data.data()), size));
}

// Encodes without compression: the pixels go into stored deflate blocks, which makes large files
// but needs no compressor state.
std::vector<uint8_t> png_bytes(const Image& image) {
    const size_t row = size_t{image.width} * 4;
    std::vector<uint8_t> filtered;
    filtered.reserve((row + 1) * image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        // Each row starts with filter type 0, meaning unfiltered, so a 2 x 2 image takes 2 * (1 +
        // 8) = 18 bytes.
        filtered.push_back(0);
        const uint8_t* src = image.pixels.data() + y * row;
        filtered.insert(filtered.end(), src, src + row);
    }
    // Rounds up: 65536 bytes need two blocks, the second with one byte. At least one is needed to
    // carry the final mark.
    const size_t blocks = std::max<size_t>(1, (filtered.size() + kStoredBlock - 1) / kStoredBlock);

    std::vector<uint8_t> stream;
    stream.reserve(2 + 5 * blocks + filtered.size() + 4);
    // The zlib header for deflate with a 32 KiB window; read as one number, the two bytes must be
    // a multiple of 31, and 0x7801 is 31 * 991.
    stream.push_back(0x78);
    stream.push_back(0x01);
    for (size_t b = 0, at = 0; b < blocks; ++b) {
        const size_t n = std::min(kStoredBlock, filtered.size() - at);
        // The lowest bit marks the last block, and the two type bits at 0 mean stored. Then come
        // the length and its complement, low byte first: 18 gives 12 00 ED FF in hex.
        stream.push_back(b + 1 == blocks ? 1 : 0);
        stream.push_back(static_cast<uint8_t>(n));
        stream.push_back(static_cast<uint8_t>(n >> 8));
        stream.push_back(static_cast<uint8_t>(~n));
        stream.push_back(static_cast<uint8_t>(~n >> 8));
        stream.insert(stream.end(), filtered.begin() + static_cast<ptrdiff_t>(at),
                      filtered.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
    }
    // The checksum covers the filtered rows, not the block headers around them.
    uLong adler = adler32(0L, Z_NULL, 0);
    adler = adler32_z(adler, filtered.data(), filtered.size());
    put_be32(stream, static_cast<uint32_t>(adler));

    std::vector<uint8_t> png = {137, 80, 78, 71, 13, 10, 26, 10};
    // Signature 8, IHDR 12 + 13, and 12 bytes of framing each for IDAT and IEND.
    png.reserve(8 + 25 + stream.size() + 12 + 12);
    std::vector<uint8_t> header;
    put_be32(header, image.width);
    put_be32(header, image.height);
    // 8 bits per channel, colour type 6 for RGBA, standard compression and filtering, no
    // interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk(png, "IHDR", header.data(), header.size());
    put_chunk(png, "IDAT", stream.data(), stream.size());
    put_chunk(png, "IEND", nullptr, 0);
    return png;
}

void write_dump(const std::string& path, const Image& image) {
    // In the same directory as the final file, since a hard link cannot cross file systems.
    const std::string temp = path + ".partial-" + std::to_string(++dump_sequence);
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec) throw DumpFailure("cannot create texture dump directory: " + ec.message());
    if (fs::exists(fs::path(path), ec)) return; // an existing dump is never replaced

    // O_EXCL makes a name already taken an error, so two writers never share a temporary file.
    const int fd = ::open(temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) throw DumpFailure("cannot create temporary texture dump PNG");
    try {
        bool written = true;
        {
            std::lock_guard guard(png_writer_mutex);
            std::vector<uint8_t> bytes;
            try {
                bytes = png_bytes(image);
            } catch (const std::bad_alloc&) {
                // Turned into a flag so that the descriptor is still closed below.
                written = false;
            }
            for (size_t at = 0; written && at < bytes.size();) {
                // write may take only part of the data, so the loop goes on from where it stopped;
                // an interrupted call is repeated.
                const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) written = false;
                else at += static_cast<size_t>(n);
            }
        }
        // Some write errors show up only on closing, so the file is not published before this
        // succeeds.
        if (::close(fd) != 0) written = false;
        if (!written) throw DumpFailure("cannot write texture dump PNG");
        // Unlike a rename, link never replaces an existing file. EEXIST means another writer
        // published first, which counts as done.
        if (::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
            throw DumpFailure("cannot publish texture dump PNG");
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    ::unlink(temp.c_str());
}

// Erases the least recently used entry and tells whether there was one. The caller holds the
// worker's mutex. Pinned, queued and decoding entries are never chosen, failed ones only on
// request, since they free a place but no bytes.
bool evict_one(Worker& w, bool failed_too) {
    auto victim = w.cache.end();
    for (auto it = w.cache.begin(); it != w.cache.end(); ++it) {
        const Decode& d = it->second;
        if (d.pinned || !(d.state == kReady || (failed_too && d.state == kFailed))) continue;
        if (victim == w.cache.end() || d.last_use < victim->second.last_use) victim = it;
    }
    if (victim == w.cache.end()) return false;
    // Pixels already leased live on through the lease's own reference.
    if (victim->second.state == kReady) w.decoded_bytes -= victim->second.image->bytes();
    w.cache.erase(victim);
    return true;
}

// Does nothing if the thread runs already. duck_texture_pack_request_decode calls it under the
// mutex, so two requests cannot both start one.
void start_worker(DuckTexturePack& pack) {
    if (pack.worker.thread.joinable()) return;
    pack.worker.thread = std::thread(worker_main, &pack);
}

void stop_worker(DuckTexturePack& pack) {
    {
        // The flag is set under the mutex so the worker cannot miss it between its test and its
        // wait. The lock ends before the join, as the worker needs it to leave.
        std::lock_guard lock(pack.worker.mutex);
        pack.worker.stopping = true;
    }
    pack.worker.wake.notify_all();
    if (pack.worker.thread.joinable()) pack.worker.thread.join();
}

} // namespace psx::duckpack

using namespace psx::duckpack;

// Gives 1 when the image is ready, 0 when the caller should ask again, and -1 when it will not
// come.
extern "C" int duck_texture_pack_request_decode(DuckTexturePack* pack, uint64_t replacement) {
    if (!pack || replacement == 0 || replacement > pack->entries.size()) return -1;
    const Entry& entry = pack->entries[replacement - 1];
    if (entry.duplicate) return -1;
    try {
        Worker& w = pack->worker;
        std::lock_guard lock(w.mutex);
        if (const auto it = w.cache.find(replacement); it != w.cache.end()) {
            it->second.last_use = ++w.use_clock;
            return it->second.state == kReady ? 1 : it->second.state == kFailed ? -1 : 0;
        }
        // Tested after the lookup, so pinned images are still served with a budget of 0.
        if (pack->decode_budget == 0) return -1;
        if (w.decode_queue.size() >= kDecodeQueueLimit) return 0;
        if (w.cache.size() - w.pinned_entries >= kRememberedLimit && !evict_one(w, true)) return 0;
        start_worker(*pack);
        Decode d;
        d.path = entry.path;
        w.cache.emplace(replacement, std::move(d));
        try {
            w.decode_queue.push_back(replacement);
        } catch (...) {
            // Left in the cache without a place in the queue, the entry would never be decoded,
            // and later requests would find it and not queue it again.
            w.cache.erase(replacement);
            throw;
        }
        w.wake.notify_one();
        return 0;
    } catch (...) {
        return -1;
    }
}

extern "C" int duck_texture_pack_acquire_decoded(DuckTexturePack* pack, uint64_t replacement, DuckTexturePixels* out) {
    if (!out) return -1;
    *out = {};
    if (!pack) return -1;
    try {
        Worker& w = pack->worker;
        std::lock_guard lock(w.mutex);
        const auto it = w.cache.find(replacement);
        if (it == w.cache.end()) return 0;
        Decode& d = it->second;
        if (d.state == kFailed) return -1;
        if (d.state != kReady) return 0;
        // The lease is a reference of its own on the heap, so the pixels stay valid after an
        // eviction until duck_texture_pixels_release. It is made before out is filled, so a failed
        // allocation hands out nothing.
        auto* lease = new std::shared_ptr<const Image>(d.image);
        d.last_use = ++w.use_clock;
        out->pixels = d.image->pixels.data();
        out->width = d.image->width;
        out->height = d.image->height;
        out->stride = d.image->width * 4;
        out->lease = lease;
        return 1;
    } catch (...) {
        *out = {};
        return -1;
    }
}

// Clearing the struct makes a second release of it harmless, as deleting null does nothing.
extern "C" void duck_texture_pixels_release(DuckTexturePixels* pixels) {
    if (!pixels) return;
    delete static_cast<std::shared_ptr<const Image>*>(pixels->lease);
    *pixels = {};
}

extern "C" void duck_texture_pack_set_decode_budget(DuckTexturePack* pack, uint64_t bytes) {
    if (!pack) return;
    Worker& w = pack->worker;
    std::lock_guard lock(w.mutex);
    // A smaller budget takes effect at once. Pinned images are not in decoded_bytes and stay.
    pack->decode_budget = bytes;
    while (w.decoded_bytes > bytes && evict_one(w, false)) ++w.decode_evictions;
}
