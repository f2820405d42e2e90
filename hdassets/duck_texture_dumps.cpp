// Dump authoring for a DuckStation-layout pack: which parts of which snapshots draws sampled
// with which palette (usage records), and, when a snapshot goes or at a checkpoint, their
// keys, names and RGBA images, handed to the pack worker once per name.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "hdassets/duck_texture_pack_internal.h"

namespace psx::duckpack {
namespace {

// Bound on the palette records of the whole pack, counted in usage_records, not per source.
constexpr uint64_t kRecordLimit = 8192;
constexpr size_t kHistoryLimit = 8192;
constexpr size_t kQueueJobs = 8;
constexpr uint64_t kQueueBytes = 32 * kMiB;
// Number of draws between two looks at the clock for a checkpoint.
constexpr uint32_t kCheckpointEvery = 256;

void put_error(char* err, size_t err_size, const std::string& message) {
    // The caller may pass no buffer or a size of 0; a longer message is cut and still terminated.
    if (err && err_size) std::snprintf(err, err_size, "%s", message.c_str());
}

// Scales 0-31 to 0-255 with rounding: 1 gives 8, 16 gives 132 and 31 gives 255.
uint8_t widen5(uint16_t v) { return static_cast<uint8_t>((uint32_t{v} * 255 + 15) / 31); }

uint32_t texel_index(uint16_t word, uint8_t format, uint32_t k) {
    // The leftmost texel sits in the lowest bits. For word 0x4321, P4 texel 0 is 1 and texel 3 is
    // 4, while P8 texel 1 is 0x43. The remainder lets callers pass k counted along the whole row.
    return format == DUCK_TEXTURE_P4 ? (word >> (4 * (k % 4))) & 15u : (word >> (8 * (k % 2))) & 255u;
}

// Queues one image for the worker, waiting for room; false with the dump error set when the
// worker has failed or cannot start.
bool hand_over(DuckTexturePack& pack, const std::string& name, ImagePtr image) {
    Worker& w = pack.worker;
    // Held from the worker's start to the queue push, except while waiting, because the queue, its
    // byte count and the error are shared with the worker thread.
    std::unique_lock lock(w.mutex);
    try {
        start_worker(pack);
    } catch (const std::exception& e) {
        pack.dump_error = e.what();
        return false;
    }
    const uint64_t bytes = image->bytes();
    // Waiting needs something in flight to drain, or it would never end.
    w.wake.wait(lock, [&] {
        // An image larger than kQueueBytes still gets in, once the queue is empty and the worker
        // idle.
        const bool full = w.dump_queue.size() >= kQueueJobs || w.queued_dump_bytes + bytes > kQueueBytes;
        const bool draining = !w.dump_queue.empty() || w.busy;
        return !w.error.empty() || !full || !draining;
    });
    if (!w.error.empty()) {
        pack.dump_error = w.error;
        return false;
    }
    DumpHistory& history = *pack.dump_history;
    // At 8192 names the oldest is forgotten, and an image of that name could then be queued again.
    // A name enters when its image is queued, so a repeat is skipped while the first still waits.
    if (history.order.size() >= kHistoryLimit) {
        history.names.erase(history.order.front());
        history.order.pop_front();
    }
    history.order.push_back(name);
    history.names.insert(name);
    w.queued_dump_bytes += bytes;
    w.dump_queue.push_back({(std::filesystem::path(pack.dumps_dir) / (name + ".png")).string(), std::move(image)});
    ++pack.dumps_queued;
    // Unlocking first spares the woken thread from blocking on a mutex still held here.
    lock.unlock();
    w.wake.notify_one();
    return true;
}

// The smallest and largest palette index the area's texels use.
std::pair<uint32_t, uint32_t> used_indices(const Source& s, const Rect& area, uint8_t format) {
    // The bounds start inverted so that the first texel sets both.
    uint32_t lo = 255, hi = 0;
    const uint32_t t = texels_per_word(format);
    for (uint32_t j = 0; j < area.height; ++j) {
        const uint16_t* row = s.snapshot.data() + size_t{area.y + j} * s.area.width + area.x;
        for (uint32_t k = 0; k < area.width * t; ++k) {
            const uint32_t index = texel_index(row[k / t], format, k);
            lo = std::min(lo, index);
            hi = std::max(hi, index);
        }
    }
    return {lo, hi};
}

uint64_t area_hash(const Source& s, const Rect& area) {
    // Rows spanning the full width are contiguous and are hashed in place; a narrower area is
    // first packed row by row. Both ways hash the same word sequence, so equal pixels get equal
    // hashes.
    if (area.x == 0 && area.width == s.area.width)
        return duck_texture_hash_words_le(s.snapshot.data() + size_t{area.y} * s.area.width,
                                          size_t{area.width} * area.height);
    std::vector<uint16_t> words;
    words.reserve(size_t{area.width} * area.height);
    for (uint32_t j = 0; j < area.height; ++j) {
        const uint16_t* row = s.snapshot.data() + size_t{area.y + j} * s.area.width + area.x;
        words.insert(words.end(), row, row + area.width);
    }
    return duck_texture_hash_words_le(words.data(), words.size());
}

ImagePtr build_image(const DuckTexturePack& pack, const Source& s, const PaletteRecord& r, const Rect& area,
                     const DuckTextureKey& key) {
    const uint32_t t = texels_per_word(r.format);
    auto image = std::make_shared<Image>();
    // Areas count 16-bit words across, images count texels: 16 words of P4 make 64 pixels.
    image->width = area.width * t;
    image->height = area.height;
    image->pixels.resize(size_t{image->width} * image->height * 4);
    uint8_t* px = image->pixels.data();
    const bool force = pack.config.dump_texture_force_alpha_channel;
    for (uint32_t j = 0; j < area.height; ++j) {
        const uint16_t* row = s.snapshot.data() + size_t{area.y + j} * s.area.width + area.x;
        for (uint32_t k = 0; k < image->width; ++k, px += 4) {
            const uint16_t word = row[k / t];
            // Entries past a clipped palette's end are zero in the record, so texels using them
            // come out as colour 0.
            const uint16_t colour = r.format == DUCK_TEXTURE_C16 ? word : r.palette[texel_index(word, r.format, k)];
            px[0] = widen5(colour & 31);
            px[1] = widen5((colour >> 5) & 31);
            px[2] = widen5((colour >> 10) & 31);
            // The order of the tests matters. Unless alpha is forced, word 0x0000 gets 0, but
            // 0x8000, also black, gets 143 when the key is semi-transparent and 255 otherwise.
            if (force) px[3] = 255;
            else if (colour == 0) px[3] = 0;
            else if ((colour & 0x8000) && key.semi_transparent) px[3] = 143;
            else px[3] = 255;
        }
    }
    return image;
}

// The page source of the draw's page (and palette, for P4/P8), made on first need.
Source* page_source(DuckTexturePack& pack, const HdTextureDrawQuery& q) {
    const bool paletted = q.mode <= DUCK_TEXTURE_P8;
    // A page source is matched by palette position, not by content; different colours at one
    // position become separate usage records of the same source.
    for (const PageSource& p : pack.page_sources)
        if (p.format == q.mode && p.source->area.x == q.page_x && p.source->area.y == q.page_y &&
            (!paletted || (p.palette_x == q.palette_x && p.palette_y == q.palette_y)))
            return p.source.get();
    static constexpr uint32_t kPageWords[] = {64, 128, 256};
    // The mode indexes the table and must be 0 to 2. Each width makes 256 texels: 64 words of 4,
    // 128 of 2, or 256 of 1.
    const Rect area{q.page_x, q.page_y, kPageWords[q.mode], 256};
    SourcePtr source = capture_source(pack, area, q.vram, kPageSnapshot);
    if (!source) return nullptr;
    pack.page_sources.push_back({source, q.mode, q.palette_x, q.palette_y});
    // The list of page sources has just changed, so the census has to be taken again.
    pack.census.stale = true;
    return source.get();
}

// The palette a draw reads, taken once per offer; unusable for a P4/P8 draw whose palette
// position is not.
struct DrawPalette {
    bool usable = true;
    uint16_t count = 0;
    uint64_t hash = 0;
    // The zero fill lets record_usage compare and copy the whole array whatever the count is.
    uint16_t words[256] = {};
};

void read_palette(const HdTextureDrawQuery& q, DrawPalette& p) {
    // A direct-colour draw stays usable with count and hash 0, so its records differ in neither.
    if (q.mode > DUCK_TEXTURE_P8) return;
    if (q.palette_x % 16 != 0 || q.palette_x >= kVramWidth || q.palette_y >= kVramHeight) {
        p.usable = false;
        return;
    }
    // A palette is cut at the right edge of VRAM instead of wrapping: with rows of 1024 words, a
    // P8 palette at x 960 has 64 entries.
    const uint32_t count = std::min<uint32_t>(q.mode == DUCK_TEXTURE_P4 ? 16 : 256, kVramWidth - q.palette_x);
    std::copy_n(q.vram + size_t{q.palette_y} * kVramWidth + q.palette_x, count, p.words);
    p.count = static_cast<uint16_t>(count);
    p.hash = duck_texture_hash_words_le(p.words, count);
}

// Merges the draw into a matching record of the source or adds one. True means there is something
// new to dump; false means no change, an unusable palette, or a failure left in dump_error.
bool record_usage(DuckTexturePack& pack, Source& s, const Rect& rect, const HdTextureDrawQuery& q,
                  const DrawPalette& pal, bool semi) {
    s.drawn = 1;
    if (!pal.usable) return false;
    // Records are relative to the source. The subtraction is unsigned, so rect must not start left
    // of or above the source area.
    const Rect rel{rect.x - s.area.x, rect.y - s.area.y, rect.width, rect.height};
    const bool paletted = q.mode <= DUCK_TEXTURE_P8;
    for (PaletteRecord& old : s.usage) {
        // The hash rejects most mismatches cheaply; the word comparison decides, since different
        // palettes may share a hash.
        if (old.format != q.mode || old.palette_hash != pal.hash ||
            std::memcmp(old.palette, pal.words, sizeof pal.words) != 0)
            continue;
        if (paletted && (old.palette_x != q.palette_x || old.palette_y != q.palette_y)) continue;
        const Rect grown = united(old.rect, rel);
        // The semi-transparent mark goes from 0 to 1 and stays. A repeat inside the known
        // rectangle changes nothing, so it does not mark the source for the next checkpoint.
        const bool changed = grown != old.rect || (semi && !old.semi_transparent);
        old.rect = grown;
        if (semi) old.semi_transparent = 1;
        if (changed) s.dirty = 1;
        return changed;
    }
    // At the limit, sources are finalized one by one, which frees their records, until there is
    // room. This may clear s.usage too, so the new record's reference is taken afterwards.
    if (pack.usage_records > kRecordLimit - 1) {
        for (size_t i = 0; i < pack.sources.size() && pack.usage_records >= kRecordLimit; ++i) {
            const SourcePtr held = pack.sources[i]; // finalizing never drops a source, but hold it anyway
            if (held->owner != &pack || held->usage.empty()) continue;
            if (!finalize_source(pack, *held, false)) return false;
        }
        if (pack.usage_records >= kRecordLimit) {
            pack.dump_error = "palette record budget exhausted";
            return false;
        }
    }
    PaletteRecord& rec = s.usage.emplace_back();
    rec.rect = rel;
    std::copy(std::begin(pal.words), std::end(pal.words), rec.palette);
    rec.palette_hash = pal.hash;
    rec.palette_count = pal.count;
    if (paletted) {
        rec.palette_x = q.palette_x;
        rec.palette_y = q.palette_y;
    }
    rec.page_x = q.page_x;
    rec.page_y = q.page_y;
    rec.format = q.mode;
    rec.semi_transparent = semi ? 1 : 0;
    ++pack.usage_records;
    s.dirty = 1;
    pack.census.stale = true; // a page source's palette row is watched by invalidation
    return true;
}

// Returns 1 when usage was added or widened, 0 when there was nothing new to record, and -1 with
// the message on failure.
int dump_draw(DuckTexturePack& pack, const HdTextureDrawQuery& q, bool semi, char* err, size_t err_size) {
    const std::optional<Rect> rect = query_rect(&q);
    if (!rect) return 0;
    {
        // The lock must end with this block, because recording can reach hand_over, which takes
        // the same mutex.
        std::lock_guard lock(pack.worker.mutex);
        if (!pack.worker.error.empty()) {
            put_error(err, err_size, pack.worker.error);
            return -1;
        }
    }
    auto& hits = pack.offer_scratch;
    hits.clear();
    pack.upload_cells.find(*rect, hits);
    // Done before the C16 test, so uploads count as drawn even when their format is not dumped.
    for (UploadList::iterator u : hits) u->source->drawn = 1;
    if (q.mode == DUCK_TEXTURE_C16 && !pack.config.dump_c16_textures) return 0;
    DrawPalette pal;
    read_palette(q, pal);

    int result = 0;
    if (pack.config.dump_texture_pages) {
        Source* page = page_source(pack, q);
        if (!page) return 0;
        result = record_usage(pack, *page, *rect, q, pal, semi) ? 1 : 0;
    } else {
        // Recording may finalize sources but never drops one, so the uploads stay put.
        for (UploadList::iterator u : hits) {
            const Rect& r = u->rect;
            // Clips the draw to the upload. For an upload at x 64, width 64, and a draw at x 100,
            // width 40, the part starts at 100 and is 28 wide. The unsigned widths rely on the two
            // really overlapping.
            const uint32_t x = std::max(r.x, rect->x), y = std::max(r.y, rect->y);
            const auto right = static_cast<uint32_t>(std::min(r.right(), rect->right()));
            const auto bottom = static_cast<uint32_t>(std::min(r.bottom(), rect->bottom()));
            if (record_usage(pack, *u->source, {x, y, right - x, bottom - y}, q, pal, semi)) result = 1;
        }
    }
    // Nothing on this path clears dump_error, so later draws that get here fail with the same
    // message.
    if (!pack.dump_error.empty()) {
        put_error(err, err_size, pack.dump_error);
        return -1;
    }
    // The counter keeps most draws from reading the clock. The next time is set after a success,
    // so a failed checkpoint is due again 256 counted draws later.
    if (++pack.draw_counter % kCheckpointEvery == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= pack.next_checkpoint) {
            if (duck_texture_pack_checkpoint_dumps(&pack, err, err_size) < 0) return -1;
            pack.next_checkpoint = now + std::chrono::seconds(1);
        }
    }
    return result;
}

} // namespace

// Turns the usage records into keys, names and queued images. With keep set the records stay and
// can go on growing; without it they are released. A source of another owner is left alone and
// counts as success.
bool finalize_source(DuckTexturePack& pack, Source& s, bool keep) {
    if (s.owner != &pack) return true;
    const DuckTexturePackConfig& cfg = pack.config;
    for (const PaletteRecord& r : s.usage) {
        if (r.format == DUCK_TEXTURE_C16 && !cfg.dump_c16_textures) continue;
        const bool full = cfg.dump_full_texture_pages && s.kind == kPageSnapshot;
        // A full-page dump ignores the sampled rectangle, so records with the same palette can
        // lead to one name, which the history then lets through once.
        const Rect area = full ? Rect{0, 0, s.area.width, s.area.height} : r.rect;
        const uint32_t t = texels_per_word(r.format);
        // Thresholds are compared in texels across. A record that is too small is skipped without
        // error, and is released with the others when keep is false.
        if (area.width * t < cfg.dump_texture_width_threshold || area.height < cfg.dump_texture_height_threshold)
            continue;

        DuckTextureKey key{};
        key.source_kind = s.kind == kPageSnapshot ? DUCK_TEXTURE_KIND_PAGE : DUCK_TEXTURE_KIND_UPLOAD;
        key.format = r.format;
        // With forced alpha the mark does not affect the pixels, so clearing it avoids two names
        // for one image.
        key.semi_transparent = cfg.dump_texture_force_alpha_channel ? 0 : r.semi_transparent;
        key.source_width = static_cast<uint16_t>(s.area.width);
        key.source_height = static_cast<uint16_t>(s.area.height);
        // Horizontal fields are in texels: a P4 area starting at word 5 has offset 20.
        key.offset_x = static_cast<uint16_t>(area.x * t);
        key.offset_y = static_cast<uint16_t>(area.y);
        key.region_width = static_cast<uint16_t>(area.width * t);
        key.region_height = static_cast<uint16_t>(area.height);
        // An upload is identified by its stored hash, with offset and region telling the part; a
        // page hashes just the dumped area.
        key.texture_hash = key.source_kind == DUCK_TEXTURE_KIND_UPLOAD ? s.hash : area_hash(s, area);
        if (r.format <= DUCK_TEXTURE_P8) {
            key.palette_hash = r.palette_hash;
            key.palette_first = 0;
            key.palette_last = r.format == DUCK_TEXTURE_P4 ? 15 : 255;
            if (cfg.reduce_palette_range) {
                // Indices are clamped to the entries the palette really had: with 64 entries,
                // index 200 becomes 63. For indices 3 to 10 the key names first 3 and last 10, and
                // the hash covers eight entries.
                auto [lo, hi] = used_indices(s, area, r.format);
                const uint32_t last = r.palette_count ? r.palette_count - 1u : 0u;
                lo = std::min(lo, last);
                hi = std::min(hi, last);
                key.palette_first = static_cast<uint8_t>(lo);
                key.palette_last = static_cast<uint8_t>(hi);
                // From entry 0, not from the minimum: packs made elsewhere are named so.
                key.palette_hash = duck_texture_hash_words_le(r.palette, hi - lo + 1);
            }
        }
        char name[kNameBuffer];
        if (!duck_texture_format_name(&key, name, sizeof name) || !name[0]) continue;
        if (pack.dump_history->names.count(name)) continue;
        ImagePtr image = build_image(pack, s, r, area, key);
        if (pack.dump_history->names.count(name)) continue;
        // Leaving here keeps the records and the dirty mark, so a later call can try again; images
        // already queued are then skipped by name.
        if (!hand_over(pack, name, std::move(image))) return false;
    }
    s.dirty = 0;
    if (!keep) {
        // usage_records must fall by exactly what is released, so the size is read before the
        // clear.
        pack.usage_records -= s.usage.size();
        s.usage.clear();
    }
    return true;
}

bool flush_dumps(DuckTexturePack& pack, std::string& error) {
    bool all = true;
    try {
        for (size_t i = 0; i < pack.sources.size(); ++i) {
            const SourcePtr held = pack.sources[i];
            // One failure does not stop the loop, so the remaining sources still get their turn.
            if (!finalize_source(pack, *held, false)) all = false;
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    } catch (...) {
        error = "texture dump finalization allocation failed";
        return false;
    }
    Worker& w = pack.worker;
    std::unique_lock lock(w.mutex);
    // An empty queue is not enough: the worker may still be writing the last image it took, which
    // busy tells. The error is read after this wait to include that image.
    w.wake.wait(lock, [&] { return w.dump_queue.empty() && !w.busy; });
    if (!w.error.empty()) {
        error = w.error;
        return false;
    }
    if (!all) {
        error = pack.dump_error.empty() ? "texture dump could not be finalized" : pack.dump_error;
        return false;
    }
    return true;
}

} // namespace psx::duckpack

using namespace psx::duckpack;

extern "C" int duck_texture_pack_dump_draw(DuckTexturePack* pack, const HdTextureDrawQuery* query,
                                           int semi_transparent, char* err, size_t err_size) {
    if (!pack || !query) return -1;
    // Exceptions are turned into -1 here, so that none leaves through the C interface.
    try {
        return dump_draw(*pack, *query, semi_transparent != 0, err, err_size);
    } catch (const std::exception& e) {
        put_error(err, err_size, e.what());
    } catch (...) {
        put_error(err, err_size, "texture dump allocation failed");
    }
    return -1;
}

extern "C" int duck_texture_pack_checkpoint_dumps(DuckTexturePack* pack, char* err, size_t err_size) {
    if (!pack) return -1;
    try {
        bool all = true;
        for (size_t i = 0; i < pack->sources.size(); ++i) {
            const SourcePtr held = pack->sources[i];
            // Takes just the sources changed since their last success and keeps their records. It
            // returns once the images are queued, without waiting for the files, unlike the flush.
            if (held->dirty && !finalize_source(*pack, *held, true)) all = false;
        }
        if (!all) {
            put_error(err, err_size, pack->dump_error.empty() ? "texture dump could not be finalized" : pack->dump_error);
            return -1;
        }
        return 1;
    } catch (const std::exception& e) {
        put_error(err, err_size, e.what());
    } catch (...) {
        put_error(err, err_size, "texture dump checkpoint allocation failed");
    }
    return -1;
}

extern "C" int duck_texture_pack_flush_dumps(DuckTexturePack* pack, char* err, size_t err_size) {
    if (!pack) return -1;
    std::string error;
    if (flush_dumps(*pack, error)) return 1;
    put_error(err, err_size, error);
    return -1;
}

extern "C" void duck_texture_pack_reset_dump(DuckTexturePack* pack) {
    if (!pack) return;
    std::string ignored;
    // Runs before the history is replaced, so the flushed names go into the old one and can be
    // dumped again afterwards. Its failure does not stop the reset.
    flush_dumps(*pack, ignored);
    try {
        pack->dump_history = std::make_shared<DumpHistory>();
    } catch (...) {
        // The old history stays; it only holds names already written.
    }
    // Cleared after the flush, which may itself set it. The worker's error is shared with its
    // thread and needs the mutex.
    pack->dump_error.clear();
    std::lock_guard lock(pack->worker.mutex);
    pack->worker.error.clear();
}
