// Which CPU-to-VRAM uploads still lie intact in VRAM: each upload's physical pieces, cut
// by every later write, and an index of 32 x 32-word cells so that a write or a draw looks
// only at the uploads near it.
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "hdassets/hd_texture_pack_internal.h"
#include "machine/core/checksums.h"

namespace psx::hdpack {

// Reduces the position modulo the VRAM size and cuts the rectangle at the right and bottom edges,
// giving one, two or four disjoint pieces; a zero or oversized extent gives none. src_x and src_y
// say where a piece lies inside the upload. With a 1024-word width, x = 1000 and w = 100 give 24
// words at x = 1000 with src_x 0, then 76 words at x = 0 with src_x 24.
size_t physical_split(uint32_t x, uint32_t y, uint32_t w, uint32_t h, Fragment out[4]) {
    if (w < 1 || w > kVramWidth || h < 1 || h > kVramHeight) return 0;
    const uint32_t px = x % kVramWidth, py = y % kVramHeight;
    const uint32_t w1 = std::min(w, kVramWidth - px), h1 = std::min(h, kVramHeight - py);
    size_t n = 0;
    out[n++] = {px, py, w1, h1, 0, 0};
    if (w > w1) out[n++] = {0, py, w - w1, h1, w1, 0};
    if (h > h1) out[n++] = {px, 0, w1, h - h1, 0, h1};
    if (w > w1 && h > h1) out[n++] = {0, 0, w - w1, h - h1, w1, h1};
    return n;
}

std::vector<Fragment> physical_fragments(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    Fragment f[4];
    return std::vector<Fragment>(f, f + physical_split(x, y, w, h, f));
}

std::vector<Rect> physical_rects(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    std::vector<Rect> out;
    for (const Fragment& f : physical_fragments(x, y, w, h)) out.push_back(f.rect());
    return out;
}

// An empty rectangle has to be passed over here: taking its zero corner into the minimum would
// stretch the union to the VRAM origin. This also lets callers start from a default Rect.
Rect rect_union(Rect a, Rect b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const uint32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const uint32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect fragment_bounds(const std::vector<Fragment>& fragments) {
    Rect r;
    for (const Fragment& f : fragments) r = rect_union(r, f.rect());
    return r;
}

namespace {

struct CellRange {
    uint32_t c0, c1, r0, r1;
};

// Only for rectangles inside VRAM with non-zero size.
CellRange cell_range(const Rect& r) {
    // The last word is x + w - 1, so x = 0 with w = 32 stays in column 0 while w = 33 reaches
    // column 1. A zero width would underflow here, which is why callers test for empty first.
    return {r.x / kCellSize, std::min((r.x + r.w - 1) / kCellSize, kCellColumns - 1), r.y / kCellSize,
            std::min((r.y + r.h - 1) / kCellSize, kCellRows - 1)};
}

} // namespace

} // namespace psx::hdpack

using namespace psx::hdpack;

// `place` is the upload's position in `uploads`, so the map entry holds only while that vector
// keeps its order. The upload must not be indexed already, or its serial would stand twice in each
// cell.
void HdTexturePack::upload_index_add(Upload& upload, size_t place) {
    index.serial_map[upload.serial] = place;
    const CellRange c = cell_range(upload.bounds);
    for (uint32_t row = c.r0; row <= c.r1; ++row)
        for (uint32_t col = c.c0; col <= c.c1; ++col) {
            const uint16_t cell = upload_index_cell(col, row);
            index.cells[cell].push_back(upload.serial);
            upload.cells.push_back(cell);
        }
}

void HdTexturePack::upload_index_remove(Upload& upload) {
    // Works from the cells recorded when the upload was added, not from its bounds, so it still
    // finds every entry after the fragments have been cut.
    for (uint16_t cell : upload.cells) std::erase(index.cells[cell], upload.serial);
    upload.cells.clear();
    index.serial_map.erase(upload.serial);
}

void HdTexturePack::upload_index_clear() {
    for (auto& cell : index.cells) cell.clear();
    index.serial_map.clear();
    for (Upload& u : uploads) u.cells.clear();
}

// Needed whenever positions in `uploads` shift, since the serial map stores them. It also shrinks
// tracking_bounds to what is left; between rebuilds those bounds may be larger than the live
// uploads, which costs an extra lookup but misses nothing.
void HdTexturePack::upload_index_rebuild() {
    for (auto& cell : index.cells) cell.clear();
    index.serial_map.clear();
    tracking_bounds = {};
    for (size_t i = 0; i < uploads.size(); ++i) {
        Upload& u = uploads[i];
        u.cells.clear();
        if (!u.fragments.empty() && !u.bounds.empty()) upload_index_add(u, i);
        tracking_bounds = rect_union(tracking_bounds, u.bounds);
    }
}

// Gives the serials of uploads whose cells the rectangles touch. Sharing a cell does not mean
// overlapping, so the caller must still compare the rectangles themselves.
void HdTexturePack::upload_index_collect(const Rect* rects, size_t count, std::vector<uint64_t>& out) const {
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        if (rects[i].empty()) continue;
        const CellRange c = cell_range(rects[i]);
        for (uint32_t row = c.r0; row <= c.r1; ++row)
            for (uint32_t col = c.c0; col <= c.c1; ++col) {
                const auto& cell = index.cells[upload_index_cell(col, row)];
                out.insert(out.end(), cell.begin(), cell.end());
            }
    }
    // An upload has an entry in each cell it spans and may be met through several rectangles;
    // sorting brings the repeats together so that it comes out once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

namespace {

// The cutting part of an invalidation, kept out of line so that a write far from every
// upload costs no more than the checks in front of it.
[[gnu::noinline]] void invalidate_tracked(HdTexturePack& pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const std::vector<Rect> rects = physical_rects(x, y, w, h);
    std::vector<uint64_t> candidates;
    pack.upload_index_collect(rects.data(), rects.size(), candidates);
    bool emptied = false;
    std::vector<Fragment> kept;
    for (uint64_t serial : candidates) {
        const auto at = pack.index.serial_map.find(serial);
        if (at == pack.index.serial_map.end()) continue;
        const size_t place = at->second;
        Upload& u = pack.uploads[place];
        for (const Rect& q : rects) {
            if (!overlaps(q, u.bounds)) continue;
            kept.clear();
            // Pieces clear of the write are kept as they are, and the others are replaced by what
            // cut_outside leaves of them. The result goes into a second list because the first is
            // still being read.
            for (const Fragment& f : u.fragments) {
                if (overlaps(f.rect(), q)) cut_outside(f, q, kept);
                else kept.push_back(f);
            }
            u.fragments.swap(kept);
            // The old cells are given up before the bounds shrink, then the upload is entered
            // again under the same place. Its position has not moved, as nothing is erased from
            // `uploads` inside this loop.
            pack.upload_index_remove(u);
            if (u.fragments.empty()) {
                u.bounds = {};
                emptied = true;
            } else {
                u.bounds = fragment_bounds(u.fragments);
                pack.upload_index_add(u, place);
            }
        }
    }
    // Emptied uploads are erased only after the loop: erasing one earlier would shift the later
    // uploads away from the places in serial_map.
    if (emptied) {
        std::erase_if(pack.uploads, [](const Upload& u) { return u.fragments.empty(); });
        pack.upload_index_rebuild();
    }
}

} // namespace

extern "C" {

// The checksum runs over each word's low byte, then its high byte, whatever the host: 0x1234
// counts as 0x34, 0x12. A little-endian host already stores words that way and can pass the buffer
// whole.
uint32_t hd_texture_crc32_words_le(const uint16_t* words, size_t count) {
    if (!words || count == 0) return 0;
    if constexpr (std::endian::native == std::endian::little) return crc32_compute(words, count * 2);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t pair[2] = {static_cast<uint8_t>(words[i]), static_cast<uint8_t>(words[i] >> 8)};
        crc = crc32_update(crc, pair, 2);
    }
    return ~crc;
}

void hd_texture_pack_invalidate(HdTexturePack* pack, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (!pack || w == 0 || h == 0 || w > kVramWidth || h > kVramHeight || pack->tracking_bounds.empty()) return;
    // The sums are made in 64 bits so that a huge coordinate cannot overflow. A write reaching
    // past an edge skips the bounds test, because its unwrapped rectangle would not show the
    // pieces on the opposite side.
    const bool wraps = uint64_t{x} + w > kVramWidth || uint64_t{y} + h > kVramHeight;
    if (!wraps && !overlaps(Rect{x, y, w, h}, pack->tracking_bounds)) return;
    invalidate_tracked(*pack, x, y, w, h);
}

int hd_texture_pack_track_upload(HdTexturePack* pack, int x, int y, uint32_t w, uint32_t h, const uint16_t* words,
                                 size_t word_count, uint32_t* out_hash) {
    if (out_hash) *out_hash = 0;
    if (!pack || !words || w == 0 || h == 0 || w > kVramWidth || h > kVramHeight ||
        word_count < size_t{w} * h)
        return 0;
    const uint32_t hash = hd_texture_crc32_words_le(words, size_t{w} * h);
    // Two's complement keeps a negative position right modulo the VRAM size.
    const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
    // Older uploads lose these words before the new one claims them. This happens even when the
    // upload then goes unrecorded, since VRAM has changed either way.
    hd_texture_pack_invalidate(pack, ux, uy, w, h);
    // Only a loaded state can bring the counter this far; a serial used twice would let one
    // upload's index entries stand for another's words, so the write is recorded as a loss.
    if (pack->next_serial == UINT64_MAX) return 0;
    Upload u;
    u.serial = pack->next_serial++;
    u.hash = hash;
    u.width = static_cast<uint16_t>(w);
    u.height = static_cast<uint16_t>(h);
    u.fragments = physical_fragments(ux, uy, w, h);
    u.bounds = fragment_bounds(u.fragments);
    pack->tracking_bounds = rect_union(pack->tracking_bounds, u.bounds);
    pack->uploads.push_back(std::move(u));
    // Enters the new upload in the cells and the serial map under its place at the end of
    // `uploads`.
    pack->upload_index_rebuild();
    if (out_hash) *out_hash = hash;
    return 1;
}

// next_serial is left running, so a serial from before the reset is not handed out again.
void hd_texture_pack_reset_tracking(HdTexturePack* pack) {
    if (!pack) return;
    pack->uploads.clear();
    pack->upload_index_clear();
    pack->tracking_bounds = {};
}

size_t hd_texture_pack_tracking_upload_count(const HdTexturePack* pack) { return pack ? pack->uploads.size() : 0; }

// Lists the uploads covering one VRAM word, newest first, as JSON objects joined by commas without
// enclosing brackets. Returns how many were written in full.
uint32_t hd_texture_pack_debug_uploads_at(const HdTexturePack* pack, uint32_t x, uint32_t y, char* out,
                                          size_t out_size) {
    if (!out || out_size == 0) return 0;
    out[0] = '\0';
    if (!pack) return 0;
    uint32_t written = 0;
    size_t used = 0;
    for (auto u = pack->uploads.rbegin(); u != pack->uploads.rend(); ++u) {
        for (const Fragment& f : u->fragments) {
            if (x < f.x || x >= f.x + f.w || y < f.y || y >= f.y + f.h) continue;
            const size_t room = out_size - used;
            const int n = std::snprintf(out + used, room,
                                        "%s{\"serial\":%llu,\"hash\":\"%08x\",\"w\":%u,\"h\":%u,\"rect\":[%u,%u,%u,%u],"
                                        "\"src\":[%u,%u],\"in_pack\":%d}",
                                        written ? "," : "", static_cast<unsigned long long>(u->serial), u->hash,
                                        unsigned{u->width}, unsigned{u->height}, f.x, f.y, f.w, f.h, f.src_x, f.src_y,
                                        hd_texture_pack_has_texture(pack, u->hash) ? 1 : 0);
            // snprintf's count leaves out the terminator, so n equal to room is already one byte
            // too many.
            if (n < 0 || static_cast<size_t>(n) >= room) return written;
            used += static_cast<size_t>(n);
            ++written;
            break;
        }
    }
    return written;
}

} // extern "C"
