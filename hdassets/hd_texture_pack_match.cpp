// Per-draw matching: which tracked upload still holds every texel a draw samples, and which
// pack file names that upload under the draw's palette. A wrong answer draws the wrong image,
// so only a single upload covering the whole sampled area counts.
#include <cstring>

#include "hdassets/hd_texture_pack_internal.h"

namespace psx::hdpack {
namespace {

// At most two u ranges by two v ranges, each split into at most four pieces at the wrap.
struct SampledRects {
    std::array<Rect, 16> rect;
    size_t count = 0;
};

// Appends up to four pieces with no bound check of its own. The array suffices because
// hd_texture_pack_match calls this at most four times per draw, once for each pairing of a u range
// with a v range.
void add_sampled(SampledRects& s, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    Fragment pieces[4];
    const size_t n = physical_split(x, y, w, h, pieces);
    for (size_t i = 0; i < n; ++i) s.rect[s.count++] = pieces[i].rect();
}

// Both ends are inclusive, so a length is hi - lo + 1 and a single texel has lo equal to hi.
struct Range {
    uint32_t lo, hi;
};

// Inclusive texel bounds; a maximum below the minimum runs to the page edge and on from 0.
size_t texel_ranges(uint8_t min, uint8_t max, Range out[2]) {
    // Equal bounds give one range of one texel. With min 250 and max 5 the result is 250 to 255
    // and then 0 to 5, twelve texels in two ranges.
    if (max >= min) {
        out[0] = {min, max};
        return 1;
    }
    out[0] = {min, 255};
    out[1] = {0, max};
    return 2;
}

// Subtracts the upload's fragments from each sampled rectangle in turn and keeps what is still
// uncovered in left. The upload covers the draw only if nothing remains of any rectangle, so one
// missing texel is enough to refuse it. The two lists are scratch space lent by the caller, and
// their old contents do not matter.
bool covers(const Upload& upload, const SampledRects& sampled, std::vector<Rect>& left, std::vector<Rect>& next) {
    for (size_t i = 0; i < sampled.count; ++i) {
        left.assign(1, sampled.rect[i]);
        for (const Fragment& f : upload.fragments) {
            const Rect fr = f.rect();
            next.clear();
            for (const Rect& r : left) {
                if (overlaps(r, fr)) cut_outside(r, fr, next);
                else next.push_back(r);
            }
            left.swap(next);
            if (left.empty()) break;
        }
        if (!left.empty()) return false;
    }
    return true;
}

// An entry for the exact palette wins over one filed under the index palette, which stands for any
// palette. Mode 2 has no palette, so it gets the exact lookup only, with the palette hash 0 that
// hd_texture_hash_clut returns for it.
const EntryRecord* find_entry(const HdTexturePack& pack, uint32_t hash, uint32_t palette, uint8_t mode) {
    if (const auto it = pack.entries.find(make_key(hash, palette)); it != pack.entries.end()) return &it->second;
    if (mode == 2) return nullptr;
    if (const auto it = pack.entries.find(make_key(hash, HD_TEXTURE_PALETTE_INDEX)); it != pack.entries.end())
        return &it->second;
    return nullptr;
}

} // namespace
} // namespace psx::hdpack

using namespace psx::hdpack;

extern "C" {

uint32_t hd_texture_hash_clut(const uint16_t* vram, size_t vram_words, uint32_t palette_x, uint32_t palette_y,
                              int mode) {
    if (mode == 2 || !vram || vram_words < kVramWords) return 0;
    uint32_t n;
    if (mode == 0) n = 16;
    else if (mode == 1) n = 256;
    else return 0;
    const uint16_t* line = vram + size_t{palette_y % kVramHeight} * kVramWidth;
    const uint32_t x0 = palette_x % kVramWidth;
    // A palette that fits before the right edge is hashed in place. Otherwise its words are
    // gathered first, wrapping within the same line: 16 entries starting at kVramWidth - 4 take
    // the last four words and then the first twelve.
    if (x0 + n <= kVramWidth) return hd_texture_crc32_words_le(line + x0, n);
    uint16_t palette[256];
    for (uint32_t i = 0; i < n; ++i) palette[i] = line[(x0 + i) % kVramWidth];
    return hd_texture_crc32_words_le(palette, n);
}

int hd_texture_pack_match(const HdTexturePack* pack, const HdTextureDrawQuery* query, HdTextureMatch* out) {
    // Cleared before any check, so every result other than 1 leaves out zeroed. The results are -1
    // for unusable input, 0 for no match, 1 for a single match and 2 for an ambiguous one.
    if (out) std::memset(out, 0, sizeof *out);
    if (!pack || !query || query->mode > 2 || !query->vram || query->vram_words < kVramWords) return -1;
    const HdTextureDrawQuery& q = *query;
    // Shift from texels to 16-bit VRAM words: four texels share a word in mode 0, two in mode 1,
    // and one fills it in mode 2.
    const uint32_t s = q.mode == 0 ? 2 : q.mode == 1 ? 1 : 0;

    Range us[2], vs[2];
    const size_t nu = texel_ranges(q.u_min, q.u_max, us);
    const size_t nv = texel_ranges(q.v_min, q.v_max, vs);
    SampledRects sampled;
    // Both ends are shifted to words before they are subtracted. In mode 0, texels 3 to 4 touch
    // words 0 and 1, a width of 2, while shifting their distance would give only 1.
    for (size_t j = 0; j < nv; ++j)
        for (size_t i = 0; i < nu; ++i)
            add_sampled(sampled, q.page_x + (us[i].lo >> s), q.page_y + vs[j].lo, (us[i].hi >> s) - (us[i].lo >> s) + 1,
                        vs[j].hi - vs[j].lo + 1);
    if (sampled.count == 0) return -1;

    const uint32_t palette = hd_texture_hash_clut(q.vram, q.vram_words, q.palette_x, q.palette_y, q.mode);
    // Matching runs for every textured draw: the working lists keep their storage.
    thread_local std::vector<uint64_t> candidates;
    thread_local std::vector<Rect> left, next;
    pack->upload_index_collect(sampled.rect.data(), sampled.count, candidates);
    if (candidates.empty()) return 0;
    if (pack->entries.empty()) return 0;

    const EntryRecord* found = nullptr;
    const Upload* found_upload = nullptr;
    for (uint64_t serial : candidates) {
        const auto at = pack->index.serial_map.find(serial);
        if (at == pack->index.serial_map.end()) continue;
        const Upload& u = pack->uploads[at->second];
        // The hash lookup comes before the costlier geometry test. An upload without a pack entry
        // is dropped here, so it cannot make the draw ambiguous.
        const EntryRecord* e = find_entry(*pack, u.hash, palette, q.mode);
        if (!e || !covers(u, sampled, left, next)) continue;
        // A second covering upload ends the search even if it leads to the same entry, because the
        // source position could then come from either.
        if (e->ambiguous || found) return 2;
        found = e;
        found_upload = &u;
    }
    if (!found) return 0;
    if (out) {
        out->texture_hash = found->texture_hash;
        out->palette_hash = found->palette_hash;
        // Both strings are borrowed from the pack's entry and must not be used after the pack is
        // destroyed.
        out->path = found->path.c_str();
        out->name = found->name.c_str();
        out->upload_serial = found_upload->serial;
        out->upload_width = found_upload->width;
        out->upload_height = found_upload->height;
        // Locates the draw's first texel inside the upload: its VRAM word is found, then moved by
        // the offset of the fragment that holds it. A fragment at x 640 with src_x 32 puts word
        // 650 at source_x 42. The unit is words, so the texel's place within its word is not
        // included.
        const uint32_t ux = (q.page_x + (uint32_t{q.u_min} >> s)) % kVramWidth;
        const uint32_t vy = (q.page_y + uint32_t{q.v_min}) % kVramHeight;
        for (const Fragment& f : found_upload->fragments)
            if (f.x <= ux && ux < f.x + f.w && f.y <= vy && vy < f.y + f.h) {
                out->source_x = static_cast<uint16_t>(ux - f.x + f.src_x);
                out->source_y = static_cast<uint16_t>(vy - f.y + f.src_y);
                break;
            }
    }
    return 1;
}

int hd_texture_pack_match_draw(const HdTexturePack* pack, uint32_t texpage, uint32_t palette_x, uint32_t palette_y,
                               uint8_t u_min, uint8_t u_max, uint8_t v_min, uint8_t v_max, const uint16_t* vram,
                               size_t vram_words, HdTextureMatch* out) {
    const uint32_t mode = (texpage >> 7) & 3;
    if (mode == 3) {
        if (out) std::memset(out, 0, sizeof *out);
        return -1;
    }
    HdTextureDrawQuery q{};
    q.page_x = static_cast<uint16_t>((texpage & 15) * 64);
    q.page_y = (texpage & 16) ? 256 : 0;
    q.mode = static_cast<uint8_t>(mode);
    q.u_min = u_min;
    q.u_max = u_max;
    q.v_min = v_min;
    q.v_max = v_max;
    q.palette_x = static_cast<uint16_t>(palette_x);
    q.palette_y = static_cast<uint16_t>(palette_y);
    q.vram = vram;
    q.vram_words = vram_words;
    return hd_texture_pack_match(pack, &q, out);
}

} // extern "C"
