// The reference model's texture and CLUT caches, the pixel writer that reads through them,
// and their state section.
#include <cstring>

#include "gpu/sw/source_draw.h"
#include "gpu/sw/sw_internal.h"
#include "machine/memory/le_bytes.h"

namespace psx::sw {
namespace {

// Writes single pixels to VRAM, reading texels through a simulated direct-mapped texture cache and
// a separate CLUT copy, both held in the one static s_cache. For 4-bit and 8-bit textures
// source_load_clut has to run before source_put_pixel, which looks colours up in that copy without
// checking it. Cache misses add to the cost in the pixel context. Pixel writes do not refresh
// cached data, so old texels stay visible until sw_source_texture_control invalidates them. The
// snapshot functions save and restore the whole cache, stale contents included.
struct CacheLine {
    uint32_t tag; // VRAM halfword index of the line's first word
    uint16_t data[4];
    uint32_t valid;
};

struct SourceTextureCache {
    CacheLine lines[256];
    uint16_t clut[256];
    uint32_t clut_key;
    // Part of the cache identity: a 16-entry load leaves entries 16-255 as they were, so it cannot
    // serve an 8-bit texture with the same key.
    uint32_t clut_count;
    uint32_t clut_valid;
    uint32_t tpage; // page X, page Y and depth bits (0x19F)
};
SourceTextureCache s_cache;

constexpr int8_t kDither[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
constexpr uint32_t kVramHalfwords = 1u << 19;

// Tags and data stay in place and still go into a snapshot; only the valid flags change.
void invalidate_lines() {
    for (CacheLine& l : s_cache.lines) l.valid = 0;
}

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// 0 4-bit, 1 8-bit, 2 15-bit (depth value 3 reads as 15-bit).
int depth_of(uint32_t page) {
    const int d = (page >> 7) & 3;
    return d == 3 ? 2 : d;
}

// The line number comes from u and v within the page, so different pages compete for the same
// lines and the tag tells them apart. The 256 lines cover 64 x 64 texels at 4-bit, 64 x 32 at
// 8-bit and 32 x 32 at 15-bit.
uint16_t fetch_texel_word(SourcePixelContext& ctx, uint32_t u, uint32_t v) {
    const SourceTextureInfo& t = *ctx.texture;
    const int depth = ctx.depth;
    uint32_t index;
    switch (depth) {
        case 0: index = ((v & 0x3F) << 2) | ((u >> 4) & 3); break;
        case 1: index = ((v & 0x1F) << 3) | ((u >> 3) & 7); break;
        default: index = ((v & 0x1F) << 3) | ((u >> 2) & 7); break;
    }
    const uint32_t page_x = t.texture_page & 0xF, page_y = (t.texture_page >> 4) & 1;
    // Texture fetches wrap at the VRAM's right edge, as pages 15 of 8-bit textures reach past it.
    const uint32_t column = ((u >> (2 - depth)) + page_x * 64) & 0x3FF;
    const uint32_t row = (v + 256 * page_y) & 511;
    // The tag is aligned to four words, so a line never crosses a VRAM row. At 4-bit with u = 37
    // on page 2, the column is 9 + 128 = 137; the line holds columns 136-139 and the word returned
    // is number 1.
    const uint32_t tag = row * 1024 + (column & 0x3FC);
    CacheLine& line = s_cache.lines[index];
    if (!line.valid || line.tag != tag) {
        line.valid = 1;
        line.tag = tag;
        for (int k = 0; k < 4; ++k) line.data[k] = g_sw.vram[(tag + k) & (kVramHalfwords - 1)];
        ctx.texture_cost += 4;
    }
    return line.data[(u >> (2 - depth)) & 3];
}

} // namespace

// The reference path writes native VRAM only and reads none of the precise or perspective inputs,
// so it cannot honour any of these states.
bool source_drawing_refused() {
    return g_sw.hires != nullptr || g_sw.wide_current != nullptr || g_sw.precise_on || g_sw.perspective_on;
}

void source_load_clut(SourcePixelContext& ctx, uint16_t clut_attribute) {
    // The low 6 bits give the column in steps of 16 and the rest the row: key 0x1234 reads from
    // column 832 of row 72.
    const uint32_t key = clut_attribute & 0x7FFF;
    const uint32_t count = ctx.depth == 0 ? 16 : 256;
    // A hit is judged by key and count alone, so later changes to the VRAM behind the CLUT go
    // unnoticed until clut_valid is cleared. The cost is left untouched.
    if (s_cache.clut_valid && s_cache.clut_key == key && s_cache.clut_count == count) return;
    const uint32_t row = key >> 6;
    for (uint32_t i = 0; i < count; ++i) s_cache.clut[i] = g_sw.vram[row * 1024 + (((key & 0x3F) * 16 + i) & 1023)];
    s_cache.clut_key = key;
    s_cache.clut_count = count;
    s_cache.clut_valid = 1;
    // This assigns the cost instead of adding to it, so the call must come before any texel fetch
    // with the same context.
    ctx.texture_cost = count;
}

} // namespace psx::sw

using psx::sw::g_sw;
using psx::sw::s_cache;

extern "C" {

int source_put_pixel(SourcePixelContext* ctx, int32_t x, int32_t y, int32_t dither_row, int32_t r, int32_t g, int32_t b,
                     int32_t u, int32_t v) {
    uint16_t texel = 0;
    const SourceTextureInfo* t = ctx->texture;
    if (t) {
        const uint32_t mask_x = t->texture_window & 0x1F, mask_y = (t->texture_window >> 5) & 0x1F;
        const uint32_t off_x = (t->texture_window >> 10) & 0x1F, off_y = (t->texture_window >> 15) & 0x1F;
        // The window replaces the masked coordinate bits, in units of 8 texels: with mask 3 and
        // offset 1, u = 27 becomes 3 + 8 = 11.
        const uint32_t tu = ((static_cast<uint32_t>(u) & ~(mask_x * 8)) | ((off_x & mask_x) * 8)) & 0xFF;
        const uint32_t tv = ((static_cast<uint32_t>(v) & ~(mask_y * 8)) | ((off_y & mask_y) * 8)) & 0xFF;
        // The fetch comes before the transparency, range and mask tests, so pixels that are not
        // written can still fill a line and add to the cost.
        const uint16_t word = psx::sw::fetch_texel_word(*ctx, tu, tv);
        switch (ctx->depth) {
            case 0: texel = s_cache.clut[(word >> ((tu & 3) * 4)) & 0xF]; break;
            case 1: texel = s_cache.clut[(word >> ((tu & 1) * 8)) & 0xFF]; break;
            default: texel = word; break;
        }
        // Only the value 0x0000 is transparent; black with bit 15 set is drawn.
        if (texel == 0) return 0;
    }
    if (x < 0 || x > 1023) return 0;
    const uint32_t index = static_cast<uint32_t>(y & 511) * 1024 + static_cast<uint32_t>(x);
    uint16_t colour;
    if (t && t->raw) {
        colour = texel;
    } else {
        // The dither offset is added at 8-bit precision, before the low three bits are dropped:
        // 131 with an offset of -4 becomes 127 and ends as 15, not 16.
        const int d = ctx->dither ? psx::sw::kDither[(dither_row & 3) * 4 + (x & 3)] : 0;
        int c8[3] = {r, g, b};
        for (int ch = 0; ch < 3; ++ch) {
            if (t) {
                // A vertex colour of 128 is neutral, since 31 * 128 >> 4 is 248, which is 31 again
                // after the final shift. Brighter colours can exceed 255, hence the clamp.
                const int texel5 = (texel >> (5 * ch)) & 31;
                c8[ch] = psx::sw::clamp255(d + ((texel5 * c8[ch]) >> 4));
            } else {
                c8[ch] = psx::sw::clamp255(d + c8[ch]);
            }
        }
        colour = static_cast<uint16_t>((c8[0] >> 3) | ((c8[1] >> 3) << 5) | ((c8[2] >> 3) << 10));
        if (t) colour |= texel & 0x8000;
    }
    uint16_t& dst = g_sw.vram[index];
    if (g_sw.check_mask && (dst & 0x8000)) return 0;
    // Untextured pixels blend whenever blending is on, textured ones only if the texel has bit 15.
    // blend_pixels clears that bit, so it is put back for textures.
    if (g_sw.semi_on && (!t || (texel & 0x8000))) {
        colour = psx::sw::blend_pixels(dst, colour, g_sw.semi_mode);
        if (t) colour |= 0x8000;
    }
    if (g_sw.set_mask) colour |= 0x8000;
    dst = colour;
    return 1;
}

void sw_source_texture_control(int kind, uint32_t value) {
    value &= 0x19F;
    auto& c = s_cache;
    switch (kind) {
        case 0:
            psx::sw::invalidate_lines();
            std::memset(c.clut, 0, sizeof c.clut);
            c.clut_key = c.clut_count = c.clut_valid = 0;
            c.tpage = 0;
            break;
        case 1:
            psx::sw::invalidate_lines();
            c.clut_valid = 0;
            break;
        // The CLUT copy survives a VRAM write, even one that changes its source.
        case 2: psx::sw::invalidate_lines(); break;
        case 4:
            psx::sw::invalidate_lines();
            c.clut_valid = 0;
            c.tpage = value;
            break;
        case 5:
            if ((value & 0x1F) == (c.tpage & 0x1F)) {
                if (value == c.tpage) break;
                const int from = psx::sw::depth_of(c.tpage), to = psx::sw::depth_of(value);
                // At both depths a given VRAM word maps to the same line, so the lines stay
                // usable: 0x85 to 0x105 keeps them, while 0x05 to 0x85 falls through and clears
                // them.
                if (from != to && from >= 1 && to >= 1) {
                    // 8-bit and 15-bit texels share the cache layout.
                    c.tpage = value;
                    break;
                }
            }
            [[fallthrough]];
        case 3:
            if (value != c.tpage) {
                psx::sw::invalidate_lines();
                c.tpage = value;
            }
            break;
        default: break;
    }
}

uint32_t sw_source_texture_snapshot_bytes(void) { return SW_SOURCE_TEXTURE_SNAPSHOT_BYTES; }

// The layout is fixed: 256 lines of 16 bytes, 256 CLUT entries of 2 bytes, then four 32-bit
// fields, 4624 bytes in total. dst must have room for all of it.
int sw_source_texture_snapshot_write(uint8_t* dst) {
    using namespace psx::le;
    for (int i = 0; i < 256; ++i) {
        uint8_t* p = dst + i * 16;
        const auto& l = s_cache.lines[i];
        put32(p, l.tag);
        for (int k = 0; k < 4; ++k) put16(p + 4 + 2 * k, l.data[k]);
        put32(p + 12, l.valid);
    }
    for (int i = 0; i < 256; ++i) put16(dst + 4096 + 2 * i, s_cache.clut[i]);
    put32(dst + 4608, s_cache.clut_key);
    put32(dst + 4612, s_cache.clut_count);
    put32(dst + 4616, s_cache.clut_valid);
    put32(dst + 4620, s_cache.tpage);
    return 1;
}

int sw_source_texture_snapshot_read(const uint8_t* src, uint32_t size, int apply) {
    using namespace psx::le;
    // Everything is checked before the first store, so a rejected section leaves the cache as it
    // was, and a zero apply makes this a pure check.
    if (!src || size != SW_SOURCE_TEXTURE_SNAPSHOT_BYTES) return 0;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* p = src + i * 16;
        if (get32(p + 12) > 1 || get32(p) > 0x7FFFF) return 0;
    }
    const uint32_t key = get32(src + 4608), count = get32(src + 4612), valid = get32(src + 4616);
    const uint32_t page = get32(src + 4620);
    if (key >= 0x10000 || (count != 0 && count != 16 && count != 256) || valid > 1 || (page & ~0x19Fu)) return 0;
    if (!apply) return 1;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* p = src + i * 16;
        auto& l = s_cache.lines[i];
        l.tag = get32(p);
        for (int k = 0; k < 4; ++k) l.data[k] = get16(p + 4 + 2 * k);
        l.valid = get32(p + 12);
    }
    for (int i = 0; i < 256; ++i) s_cache.clut[i] = get16(src + 4096 + 2 * i);
    s_cache.clut_key = key;
    s_cache.clut_count = count;
    s_cache.clut_valid = valid;
    s_cache.tpage = page;
    return 1;
}

} // extern "C"
