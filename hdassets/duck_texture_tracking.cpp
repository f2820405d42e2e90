// Which uploads still stand in VRAM for a DuckStation-layout pack: snapshots of uploaded
// words with their hashes, cut or dropped by later writes, merged when small writes continue
// one another, and re-hashed when a copy lands inside them.
// The streaming state lives on the stack, so hashing allocates nothing.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <new>
#include <unordered_map>

#include "hdassets/duck_texture_pack_internal.h"

namespace psx::duckpack {
namespace {

// The 64-bit parameters keep x + width from wrapping when a caller passes 32-bit values near their
// maximum.
bool inside_vram(uint64_t x, uint64_t y, uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && x + width <= kVramWidth && y + height <= kVramHeight;
}

// Rows are addressed with a stride of kVramWidth, so a buffer shorter than the whole VRAM is
// refused, however small the rectangle.
bool usable_vram(const uint16_t* vram, size_t words) { return vram && words >= kVramWords; }

// The palette rows of the usage records a page source's source holds.
bool palette_touched(const Source& source, const Rect& r) {
    for (const PaletteRecord& rec : source.usage)
        if (intersects(rec.palette_row(), r)) return true;
    return false;
}

// Rebuilds the census from nothing, because its counts are only ever added to: whoever removes a
// page source or a cache entry sets stale instead of subtracting. Uploads are left out, as they
// have their own index in upload_cells.
void recount(DuckTexturePack& pack) {
    Census& c = pack.census;
    std::fill(std::begin(c.counts), std::end(c.counts), 0u);
    for (const PageSource& p : pack.page_sources) {
        c.add(p.source->area);
        for (const PaletteRecord& rec : p.source->usage) c.add(rec.palette_row());
    }
    for (const HashCacheEntry& h : pack.hash_cache) c.add(h.rect);
    for (const MatchCacheEntry& m : pack.match_cache) {
        c.add(m.page_rect);
        c.add(m.palette_row);
    }
    c.stale = false;
}

// Goes from cheap to dear: the upload index, then the coarse census, then each tracked rectangle.
// An empty census cell proves that nothing lies there, while an occupied one only says that
// something may, so the exact tests must follow. The empty rectangle leaves first because
// Census::occupied cannot take one.
bool touches_anything(DuckTexturePack& pack, const Rect& r) {
    if (r.empty()) return false;
    if (pack.upload_cells.any(r)) return true;
    if (pack.census.stale) recount(pack);
    if (!pack.census.occupied(r)) return false;
    for (const PageSource& p : pack.page_sources)
        if (intersects(p.source->area, r) || palette_touched(*p.source, r)) return true;
    for (const HashCacheEntry& h : pack.hash_cache)
        if (intersects(h.rect, r)) return true;
    for (const MatchCacheEntry& m : pack.match_cache)
        if (intersects(m.page_rect, r) || intersects(m.palette_row, r)) return true;
    return false;
}

// The pieces of u outside r, in the order top, bottom, left, right.
void cut(const Upload& u, const Rect& r, UploadList& out) {
    // Expects the two to overlap. For an upload {0, 0, 10, 10} and r {2, 3, 4, 4} the overlap ends
    // at 6 and 7, and the pieces are {0, 0, 10, 3}, {0, 7, 10, 3}, {0, 3, 2, 4} and {6, 3, 4, 4}:
    // 84 words, which is 100 less the 16 overwritten. Top and bottom take the full width, so no
    // word is in two pieces.
    const uint32_t ix = std::max(u.rect.x, r.x), iy = std::max(u.rect.y, r.y);
    const auto ir = static_cast<uint32_t>(std::min(u.rect.right(), r.right()));
    const auto ib = static_cast<uint32_t>(std::min(u.rect.bottom(), r.bottom()));
    const auto right = static_cast<uint32_t>(u.rect.right()), bottom = static_cast<uint32_t>(u.rect.bottom());
    auto piece = [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
        // A side where r reaches the upload's edge has no width or height and gives no piece.
        // Every piece still shares the source, and its split count is one higher than its
        // parent's.
        if (w && h) out.push_back({u.source, {x, y, w, h}, u.splits + 1});
    };
    piece(u.rect.x, u.rect.y, u.rect.width, iy - u.rect.y);
    piece(u.rect.x, ib, u.rect.width, bottom - ib);
    piece(u.rect.x, iy, ix - u.rect.x, ib - iy);
    piece(ir, iy, right - ir, ib - iy);
}

// The index goes first: it finds the cells through the upload's rectangle and compares handles,
// and both are gone after the erase.
void remove_upload(DuckTexturePack& pack, UploadList::iterator u) {
    pack.upload_cells.remove(u);
    pack.uploads.erase(u);
}

// Drops everything written under r, noting the sources let go in dropped; true when uploads
// or page sources changed. Each upload met is whole or replaced by its pieces, even when an
// allocation fails half way.
bool invalidate_one(DuckTexturePack& pack, const Rect& r, std::vector<SourcePtr>& dropped) {
    // The scratch list is shared with drop_source, so the handles in it hold only until either
    // function fills it again.
    auto& hits = pack.upload_scratch;
    hits.clear();
    pack.upload_cells.find(r, hits);
    for (UploadList::iterator u : hits) {
        UploadList pieces;
        // The pieces never take the list past its limit.
        if (u->splits < pack.config.max_vram_write_splits && pack.uploads.size() <= kCutRoom + 1 && !contains(r, u->rect))
            cut(*u, r, pieces);
        // Noted even when pieces live on; retire_dropped sees from the reference count that the
        // source is still in use. The reference also keeps the source alive after its last upload
        // is erased.
        dropped.push_back(u->source);
        // The pieces are indexed while still in their own list. Splicing moves list nodes without
        // invalidating iterators, so the handles stored here stay good once the pieces are in
        // pack.uploads.
        for (auto p = pieces.begin(); p != pieces.end(); ++p) {
            try {
                pack.upload_cells.add(p);
            } catch (...) {
                // UploadCells::add has already undone the piece that failed. The earlier ones must
                // leave the index too, because pieces is destroyed on the way out and their
                // handles would dangle.
                for (auto q = pieces.begin(); q != p; ++q) pack.upload_cells.remove(q);
                throw;
            }
        }
        pack.uploads.splice(u, pieces); // the pieces take the upload's place in report order
        remove_upload(pack, u);
    }
    // Hash and match cache entries do not count as a change, since they put no source into dropped
    // and so leave nothing to retire.
    bool changed = !hits.empty();
    const size_t pages = pack.page_sources.size(), hashes = pack.hash_cache.size(), matches = pack.match_cache.size();
    // Sources are collected in a pass of their own, since erasing the page sources could release
    // the last other use of them.
    for (const PageSource& p : pack.page_sources)
        if (intersects(p.source->area, r) || palette_touched(*p.source, r)) dropped.push_back(p.source);
    std::erase_if(pack.page_sources,
                  [&](const PageSource& p) { return intersects(p.source->area, r) || palette_touched(*p.source, r); });
    changed |= pack.page_sources.size() != pages;
    std::erase_if(pack.hash_cache, [&](const HashCacheEntry& h) { return intersects(h.rect, r); });
    std::erase_if(pack.match_cache, [&](const MatchCacheEntry& m) {
        return intersects(m.page_rect, r) || intersects(m.palette_row, r);
    });
    // Comparing sizes is enough, because entries are only erased here. An unchanged census is kept
    // and saves a recount on the next write.
    if (pack.page_sources.size() != pages || pack.hash_cache.size() != hashes || pack.match_cache.size() != matches)
        pack.census.stale = true;
    return changed;
}

// Adds at the end of the report order, which is where the merge in duck_texture_pack_track_upload
// looks for its candidate. If indexing fails the upload is taken off again, so the list never
// holds one that the index cannot find.
void append_upload(DuckTexturePack& pack, SourcePtr source, const Rect& rect, uint32_t splits) {
    pack.uploads.push_back({std::move(source), rect, splits});
    try {
        pack.upload_cells.add(std::prev(pack.uploads.end()));
    } catch (...) {
        pack.uploads.pop_back();
        throw;
    }
}

// Every upload of a source lies inside its area: cuts and copies only shrink it.
void drop_source(DuckTexturePack& pack, const Source* source) {
    auto& hits = pack.upload_scratch;
    hits.clear();
    pack.upload_cells.find(source->area, hits);
    for (UploadList::iterator u : hits)
        if (u->source.get() == source) remove_upload(pack, u);
    const size_t pages = pack.page_sources.size();
    std::erase_if(pack.page_sources, [&](const PageSource& p) { return p.source.get() == source; });
    if (pack.page_sources.size() != pages) pack.census.stale = true;
}

// The cells under r, clipped to VRAM; r is not empty.
struct CellSpan {
    // Both ends are inclusive, hence the <= in the loops over a span.
    uint32_t x0, y0, x1, y1;
};
template <uint32_t kCell, uint32_t kColumns, uint32_t kRows>
CellSpan cells_under(const Rect& r) {
    // The last word covered is right() - 1. If cells were 64 wide, x 60 and width 8 would end at
    // word 67 and so span cells 0 to 1, while x 0 and width 64 would stay in cell 0. An empty
    // rectangle at 0 would wrap here, which is why callers filter it out.
    const auto x1 = static_cast<uint32_t>(std::min<uint64_t>(r.right(), kVramWidth) - 1) / kCell;
    const auto y1 = static_cast<uint32_t>(std::min<uint64_t>(r.bottom(), kVramHeight) - 1) / kCell;
    return {r.x / kCell, r.y / kCell, std::min(x1, kColumns - 1), std::min(y1, kRows - 1)};
}
constexpr auto census_cells = cells_under<Census::kCell, Census::kColumns, Census::kRows>;
constexpr auto upload_cells_under = cells_under<UploadCells::kCell, UploadCells::kColumns, UploadCells::kRows>;

} // namespace

// Each rectangle counts once in every cell it touches, even if it covers a single word of it.
void Census::add(const Rect& r) {
    if (r.empty()) return;
    const CellSpan s = census_cells(r);
    for (uint32_t y = s.y0; y <= s.y1; ++y)
        for (uint32_t x = s.x0; x <= s.x1; ++x) ++counts[y * kColumns + x];
}

// Needs a fresh count and a rectangle that is not empty. True can be a false alarm, as two
// rectangles may share a cell without meeting; false is certain.
bool Census::occupied(const Rect& r) const {
    const CellSpan s = census_cells(r);
    for (uint32_t y = s.y0; y <= s.y1; ++y)
        for (uint32_t x = s.x0; x <= s.x1; ++x)
            if (counts[y * kColumns + x]) return true;
    return false;
}

// Indexes the upload in all cells it touches or in none. The handle must come out again before its
// list node is erased.
void UploadCells::add(UploadList::iterator u) {
    if (u->rect.empty()) return;
    const CellSpan s = upload_cells_under(u->rect);
    try {
        for (uint32_t y = s.y0; y <= s.y1; ++y)
            for (uint32_t x = s.x0; x <= s.x1; ++x) cells[y * kColumns + x].push_back(u);
    } catch (...) {
        // The cells already filled are emptied again; remove passes over those the failed add
        // never reached.
        remove(u);
        throw;
    }
}

// Relies on the rectangle being the one that add saw. The last handle fills the gap, so order
// inside a cell means nothing; report order lives in the uploads list alone.
void UploadCells::remove(UploadList::iterator u) {
    if (u->rect.empty()) return;
    const CellSpan s = upload_cells_under(u->rect);
    for (uint32_t y = s.y0; y <= s.y1; ++y)
        for (uint32_t x = s.x0; x <= s.x1; ++x) {
            auto& cell = cells[y * kColumns + x];
            const auto it = std::find(cell.begin(), cell.end(), u);
            if (it == cell.end()) continue; // a failed add stopped short of this cell
            *it = cell.back();
            cell.pop_back();
        }
}

// Drops handles without reading the uploads behind them.
void UploadCells::clear() {
    for (auto& cell : cells) cell.clear();
}

void UploadCells::find(const Rect& r, std::vector<UploadList::iterator>& out) {
    if (r.empty()) return;
    // An upload spanning several cells turns up once in each. A new stamp for every search marks
    // those already seen, so out gets each upload once without a set and without resetting marks
    // between searches.
    const uint64_t stamp = ++visit;
    const CellSpan s = upload_cells_under(r);
    for (uint32_t y = s.y0; y <= s.y1; ++y)
        for (uint32_t x = s.x0; x <= s.x1; ++x)
            for (UploadList::iterator u : cells[y * kColumns + x])
                if (u->visit != stamp) {
                    // Stamped before the exact test, so an upload that shares a cell but misses r
                    // is also tested only once.
                    u->visit = stamp;
                    if (intersects(u->rect, r)) out.push_back(u);
                }
}

// Leaves the stamps alone and so can stay const. It may test one upload several times, which does
// not matter because it stops at the first hit.
bool UploadCells::any(const Rect& r) const {
    if (r.empty()) return false;
    const CellSpan s = upload_cells_under(r);
    for (uint32_t y = s.y0; y <= s.y1; ++y)
        for (uint32_t x = s.x0; x <= s.x1; ++x)
            for (UploadList::iterator u : cells[y * kColumns + x])
                if (intersects(u->rect, r)) return true;
    return false;
}

// Takes a copy of the area as VRAM holds it now and enters it as the newest source. The area must
// lie inside VRAM, as the rows are copied unchecked. Null means there was no room, and the caller
// must not add an upload.
SourcePtr capture_source(DuckTexturePack& pack, const Rect& area, const uint16_t* vram, uint8_t kind) {
    const uint64_t bytes = uint64_t{area.width} * area.height * 2;
    // A snapshot larger than the whole budget is refused before the loop, which would otherwise
    // evict every source and still find no room.
    if (bytes > pack.snapshot_budget) {
        pack.dump_error = "upload snapshot exceeds bounded authoring budget";
        return nullptr;
    }
    // The oldest sources go first until the bytes fit and both lists are below their limit. With a
    // budget of 100, 90 in use and 30 wanted, sources leave until at most 70 are in use.
    while (pack.snapshot_bytes + bytes > pack.snapshot_budget || pack.uploads.size() >= kTrackLimit ||
           pack.sources.size() >= kTrackLimit) {
        if (pack.sources.empty()) return nullptr;
        // Copying the pointer keeps the source alive while drop_source and pop_front give up the
        // other references; its size is still needed in between.
        SourcePtr oldest = pack.sources.front();
        // A source that cannot be finalized stays tracked, and the capture is given up instead of
        // losing its records.
        if (!finalize_source(pack, *oldest, false)) return nullptr;
        drop_source(pack, oldest.get());
        pack.snapshot_bytes -= oldest->bytes();
        pack.sources.pop_front();
        pack.match_cache.clear();
    }
    // A write over the same spot again and again takes the source it replaced, so it
    // neither allocates nor zero-fills what the copy overwrites. At most twice the room it
    // needs, so the budget's count stays near the truth.
    const size_t words = size_t{area.width} * area.height;
    SourcePtr source;
    const size_t room = pack.spare_source ? pack.spare_source->snapshot.capacity() : 0;
    // For 1000 words a spare with room for 999 is too small and one with room for 2002 too large;
    // 1000 to 2001 will do.
    if (room >= words && room / 2 <= words) {
        source = std::move(pack.spare_source);
        // The storage is taken out before the source is reset, since the assignment would
        // otherwise free the very buffer that is to be reused. The reset clears what the previous
        // use left in the other fields.
        std::vector<uint16_t> storage = std::move(source->snapshot);
        *source = Source{};
        source->snapshot = std::move(storage);
    } else {
        source = std::make_shared<Source>();
    }
    source->area = area;
    source->kind = kind;
    source->owner = &pack;
    source->snapshot.resize(words);
    for (uint32_t row = 0; row < area.height; ++row)
        std::copy_n(vram + size_t{area.y + row} * kVramWidth + area.x, area.width,
                    source->snapshot.begin() + size_t{row} * area.width);
    source->hash = duck_texture_hash_words_le(source->snapshot.data(), source->snapshot.size());
    // Every path that takes a source off the list must subtract its bytes() again, or the budget
    // slowly fills with nothing.
    pack.snapshot_bytes += bytes;
    pack.sources.push_back(source);
    return source;
}

// Lets go of the sources in dropped that no upload or page source uses any more, finalizing each
// before it leaves the list. Callers must remove the uploads and page sources first, because the
// decision rests on reference counts.
void retire_dropped(DuckTexturePack& pack, std::vector<SourcePtr>& dropped) {
    // Sorting by pointer brings duplicates together. They have to go before the count is read: a
    // source listed twice would hold one reference too many and look as if it were still in use.
    std::sort(dropped.begin(), dropped.end());
    dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
    for (SourcePtr& s : dropped) {
        // Held by the sources list and by dropped alone: no upload or page source uses it.
        if (s.use_count() > 2) continue;
        // Newest first: what a write drops was mostly reported lately.
        const auto it = std::find(pack.sources.rbegin(), pack.sources.rend(), s);
        // A source no longer listed has had its bytes taken off already.
        if (it == pack.sources.rend()) continue;
        // On failure the source stays listed and its bytes stay counted, so a later eviction can
        // try again. An earlier error message is kept.
        if (!finalize_source(pack, *s, false)) {
            if (pack.dump_error.empty()) pack.dump_error = "texture dump could not be finalized";
            continue;
        }
        pack.snapshot_bytes -= s->bytes();
        // A reverse iterator's base() points one element past the one it names, so it is advanced
        // first to erase the right source.
        pack.sources.erase(std::next(it).base());
        // Nobody else holds it: it can serve the next capture.
        if (s.use_count() == 1) pack.spare_source = std::move(s);
    }
    // The vector may be the pack's scratch list; references left in it would keep sources alive
    // and spoil later counts.
    dropped.clear();
}

} // namespace psx::duckpack

using namespace psx::duckpack;

// Feeds the rows one after another, which gives the same XXH3 value as hashing them packed
// together without the VRAM stride. A rectangle outside VRAM or a short buffer yields 0.
extern "C" uint64_t duck_texture_hash_rect(const uint16_t* vram, size_t vram_words, uint32_t x, uint32_t y,
                                           uint32_t width, uint32_t height) {
    if (!usable_vram(vram, vram_words) || !inside_vram(x, y, width, height)) return 0;
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    uint8_t row_bytes[kVramWidth * 2];
    for (uint32_t row = 0; row < height; ++row) {
        const uint16_t* words = vram + size_t{y + row} * kVramWidth + x;
        if constexpr (std::endian::native == std::endian::little) {
            XXH3_64bits_update(&state, words, size_t{width} * 2);
        } else {
            // Puts the low byte first, so 0x1234 becomes 0x34, 0x12 and the hash matches that of a
            // little-endian machine.
            for (uint32_t i = 0; i < width; ++i) {
                row_bytes[2 * i] = static_cast<uint8_t>(words[i]);
                row_bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
            }
            XXH3_64bits_update(&state, row_bytes, size_t{width} * 2);
        }
    }
    return XXH3_64bits_digest(&state);
}

// Forgets whatever a write to this rectangle overwrites. A rectangle that runs past an edge goes
// on at the opposite one.
extern "C" void duck_texture_pack_invalidate(DuckTexturePack* pack, uint32_t x, uint32_t y, uint32_t width,
                                             uint32_t height) {
    if (!pack || width == 0 || height == 0) return;
    // Larger than VRAM in one direction, the write could not be split into the four parts below,
    // so all tracking is dropped.
    if (width > kVramWidth || height > kVramHeight) {
        duck_texture_pack_reset_tracking(pack);
        return;
    }
    x %= kVramWidth;
    y %= kVramHeight;
    // In a VRAM 1024 wide, x 1000 and width 100 give w0 = 24, and the other 76 columns start at x
    // 0. Without wrapping, width - w0 and height - h0 are 0 and the last three parts are empty.
    const uint32_t w0 = std::min(kVramWidth - x, width), h0 = std::min(kVramHeight - y, height);
    const Rect parts[4] = {{x, y, w0, h0}, {0, y, width - w0, h0}, {x, 0, w0, height - h0}, {0, 0, width - w0, height - h0}};
    if (std::none_of(std::begin(parts), std::end(parts), [&](const Rect& r) { return touches_anything(*pack, r); }))
        return;
    // Raised only when something tracked is hit, and before the work starts, so the change shows
    // even if an allocation fails part way.
    ++pack->revision;
    // A failed allocation leaves every upload whole or cut, never half indexed.
    try {
        bool changed = false;
        auto& dropped = pack->dropped_scratch;
        // An exception in an earlier call may have left references behind.
        dropped.clear();
        for (const Rect& r : parts)
            if (!r.empty()) changed |= invalidate_one(*pack, r, dropped);
        // Waits until all parts are done, as one source can be hit by several of them and may lose
        // its last upload only in the final one.
        if (changed) retire_dropped(*pack, dropped);
    } catch (const std::bad_alloc&) {
    }
}

// Call it once the words are in VRAM, since the snapshot is read from there. It gives 1 when the
// upload is tracked and 0 otherwise.
extern "C" int duck_texture_pack_track_upload(DuckTexturePack* pack, uint32_t x, uint32_t y, uint32_t width,
                                              uint32_t height, const uint16_t* vram, size_t vram_words) {
    if (!pack) return 0;
    // Comes before the checks: an upload that wraps round an edge is not tracked, but it still
    // overwrites what was there.
    duck_texture_pack_invalidate(pack, x, y, width, height);
    if (!usable_vram(vram, vram_words) || !inside_vram(x, y, width, height)) return 0;
    const Rect rect{x, y, width, height};
    try {
        if (!pack->uploads.empty()) {
            const Upload& last = pack->uploads.back();
            // A copy, because last refers into the list and is gone after remove_upload.
            const Rect s = last.source->area;
            // After an upload {0, 0, 64, 16}, one at {0, 16, 64, 16} lies below it and the two
            // become {0, 0, 64, 32}. The limit applies to the new strip, not to the merged height,
            // so many small strips can build up a tall upload.
            const bool below = x == s.x && width == s.width && y == s.bottom() &&
                               height <= pack->config.max_vram_write_coalesce_height;
            const bool beside = y == s.y && height == s.height && x == s.right() &&
                                width <= pack->config.max_vram_write_coalesce_width;
            // Only an upload that was never cut still covers its whole source, so that reading the
            // merged area again gives valid words.
            if (last.splits == 0 && !last.source->drawn && (below || beside)) {
                // The old snapshot is retired before the merged one is taken, so its bytes are not
                // counted twice and its buffer may serve the new capture.
                std::vector<SourcePtr> dropped{last.source};
                remove_upload(*pack, std::prev(pack->uploads.end()));
                retire_dropped(*pack, dropped);
                const Rect merged = united(s, rect);
                SourcePtr source = capture_source(*pack, merged, vram, kUploadSnapshot);
                if (!source) return 0;
                append_upload(*pack, std::move(source), merged, 0);
                // Matches cached so far were found without the new upload.
                pack->match_cache.clear();
                return 1;
            }
        }
        SourcePtr source = capture_source(*pack, rect, vram, kUploadSnapshot);
        if (!source) return 0;
        append_upload(*pack, std::move(source), rect, 0);
        pack->match_cache.clear();
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Call it before the copy changes VRAM and, if it returns 1, call duck_texture_pack_end_copy
// afterwards. Uploads that contain the whole target are set aside and snapshotted again then; an
// upload {0, 0, 64, 64} hit by a copy to {16, 16, 8, 8} thus stays one upload instead of becoming
// four pieces.
extern "C" int duck_texture_pack_begin_copy(DuckTexturePack* pack, uint32_t src_x, uint32_t src_y, uint32_t dst_x,
                                            uint32_t dst_y, uint32_t width, uint32_t height, const uint16_t* vram,
                                            size_t vram_words) {
    if (!pack || !usable_vram(vram, vram_words)) return 0;
    // Clears what a begin without its end may have left.
    pack->pending_copies.clear();
    pack->copy_pending = false;
    if (!inside_vram(src_x, src_y, width, height) || !inside_vram(dst_x, dst_y, width, height)) {
        duck_texture_pack_invalidate(pack, dst_x, dst_y, width, height);
        return 0;
    }
    const Rect dst{dst_x, dst_y, width, height};
    try {
        if (pack->config.convert_copies_to_writes) {
            // In report order, so the copies come back in it.
            for (const Upload& u : pack->uploads) {
                if (!intersects(u.rect, dst)) continue;
                // All sources are finalized and all copies noted in this first pass, before the
                // second removes anything, so a failure here leaves the uploads as they were.
                if (!finalize_source(*pack, *u.source, false)) return 0;
                if (contains(u.rect, dst)) pack->pending_copies.push_back({u.source->area, u.rect, u.splits});
            }
            std::vector<SourcePtr> dropped;
            for (auto u = pack->uploads.begin(); u != pack->uploads.end();) {
                // Taken before the removal, which makes u invalid.
                const auto next = std::next(u);
                if (contains(u->rect, dst)) {
                    dropped.push_back(u->source);
                    remove_upload(*pack, u);
                }
                u = next;
            }
            retire_dropped(*pack, dropped);
        }
    } catch (const std::bad_alloc&) {
        pack->pending_copies.clear();
        return 0;
    }
    // The uploads set aside are out of the list by now, so this cuts only those the target partly
    // overlaps and drops page sources and cache entries.
    duck_texture_pack_invalidate(pack, dst_x, dst_y, width, height);
    pack->copy_pending = true;
    return 1;
}

// Takes the snapshots again with the copied words in place. Without a begin that returned 1 it
// does nothing.
extern "C" int duck_texture_pack_end_copy(DuckTexturePack* pack, const uint16_t* vram, size_t vram_words) {
    if (!pack || !pack->copy_pending || !usable_vram(vram, vram_words)) return 0;
    pack->copy_pending = false;
    try {
        for (const PendingCopy& copy : pack->pending_copies) {
            // The whole source area is read again, while the upload keeps its former rectangle and
            // split count, so further cuts go on counting towards the limit.
            SourcePtr source = capture_source(*pack, copy.source_area, vram, kUploadSnapshot);
            if (!source) {
                pack->pending_copies.clear();
                return 0;
            }
            append_upload(*pack, std::move(source), copy.upload_rect, copy.splits);
        }
    } catch (const std::bad_alloc&) {
        pack->pending_copies.clear();
        return 0;
    }
    pack->pending_copies.clear();
    pack->match_cache.clear();
    // A second step after the one in the invalidation, because the new snapshots bring new hashes.
    ++pack->revision;
    return 1;
}

extern "C" void duck_texture_pack_reset_tracking(DuckTexturePack* pack) {
    if (!pack) return;
    std::string error;
    // Must come before the lists are cleared, while the sources still hold their usage records.
    const bool flushed = flush_dumps(*pack, error);
    // The cells hold iterators into uploads and so are emptied first.
    pack->upload_cells.clear();
    pack->uploads.clear();
    pack->page_sources.clear();
    pack->pending_copies.clear();
    pack->copy_pending = false;
    // If the flush failed, the sources and their counts stay, so the records are not lost and can
    // be written later.
    if (flushed) {
        pack->sources.clear();
        pack->spare_source.reset();
        pack->snapshot_bytes = 0;
        pack->usage_records = 0;
    }
    pack->hash_cache.clear();
    pack->match_cache.clear();
    pack->census.stale = true;
    ++pack->revision;
}

// Builds the copy to one side and moves it into dst only when nothing more can be refused, so a
// failure leaves the tracking of dst in place.
extern "C" int duck_texture_pack_copy_tracking(DuckTexturePack* dst, const DuckTexturePack* src) {
    if (!dst || !src) return 0;
    if (dst == src) return 1;
    try {
        const bool same_root = dst->root == src->root;
        // Maps each source to its one clone, so uploads and page sources that share a source in
        // src share the clone in dst as well.
        std::unordered_map<const Source*, SourcePtr> clones;
        std::deque<SourcePtr> sources;
        uint64_t bytes = 0, records = 0;
        auto clone = [&](const SourcePtr& s) {
            auto [slot, fresh] = clones.try_emplace(s.get());
            if (fresh) {
                slot->second = std::make_shared<Source>(*s);
                // The copied owner still names src.
                slot->second->owner = dst;
                // Usage records going to a pack with another root are marked dirty again, whatever
                // their state in src.
                if (!same_root && !s->usage.empty()) slot->second->dirty = 1;
                // Only sources in use by an upload or page source get here, in the order first
                // met, which becomes their eviction order in dst.
                sources.push_back(slot->second);
                bytes += s->bytes();
                records += s->usage.size();
            }
            return slot->second;
        };
        UploadList uploads;
        auto cells = std::make_unique<UploadCells>();
        for (const Upload& u : src->uploads) {
            uploads.push_back({clone(u.source), u.rect, u.splits});
            // The handles of src point into its own list, so the index is built anew for the
            // copied uploads.
            cells->add(std::prev(uploads.end()));
        }
        std::vector<PageSource> pages;
        pages.reserve(src->page_sources.size());
        for (const PageSource& p : src->page_sources) pages.push_back({clone(p.source), p.format, p.palette_x, p.palette_y});
        // The two packs may have different budgets; the one receiving the copy decides.
        if (bytes > dst->snapshot_budget) return 0;
        std::string error;
        // The sources of dst are about to be replaced, so their records are written out first.
        if (!flush_dumps(*dst, error)) return 0;
        dst->uploads.swap(uploads); // swapping keeps the cells' handles good
        std::swap(dst->upload_cells, *cells);
        dst->page_sources = std::move(pages);
        dst->sources = std::move(sources);
        dst->snapshot_bytes = bytes;
        dst->usage_records = records;
        if (same_root) dst->dump_history = src->dump_history;
        dst->pending_copies.clear();
        dst->copy_pending = false;
        dst->hash_cache.clear();
        dst->match_cache.clear();
        dst->census.stale = true;
        ++dst->revision;
        return 1;
    } catch (...) {
        return 0;
    }
}
