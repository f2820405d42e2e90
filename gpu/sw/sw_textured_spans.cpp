// Textured and shaded textured triangle spans.
//
// Per pixel, in single precision: t = (x - left) / (right - left); each attribute is
// left + t * (right - left); with perspective, u = (uq at t) / (q at t) while q > 1e-12;
// the texel is fetched at trunc(u) & 0xFF, trunc(v) & 0xFF (or filtered), and the shaded
// kind modulates with its colours truncated and clamped to 0-31.
//
// The general span does exactly that pixel by pixel. The block span computes the same
// numbers eight pixels at a time with SSE2 (IEEE single operations, the same order, no fused
// multiply-adds) and is used where its order of memory accesses cannot matter: no
// perspective, no filtering, and a texture and CLUT that do not overlap what the pass writes.
#include "gpu/sw/sw_textured_spans.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace psx::sw {
namespace {

constexpr int kFiltered = 3; // texel mode beyond the three depths: bilinear filtering

template <int TexelMode>
inline uint16_t sample(const TextureSource& ts, float u, float v, float offset) {
    if constexpr (TexelMode == kFiltered) {
        return texel_fetch_bilinear(ts, u + offset, v + offset);
    } else {
        return fetch_texel<TexelMode>(ts, trunc_i32(u) & 0xFF, trunc_i32(v) & 0xFF);
    }
}

inline int channel(float c) { return std::clamp(trunc_i32(c), 0, 31); }

// One span, pixel by pixel. Returns whether a pixel was written.
template <int TexelMode, bool Shaded>
bool span_per_pixel(uint16_t* row, const TriRow& r, const TexturedTriangle& tri, const PixelModes& m, float offset) {
    SpanEnds e[kAttrCount];
    const int count = tri.perspective ? kAttrCount : kAttrQ;
    for (int k = 0; k < count; ++k) {
        if (!Shaded && (k == kAttrR || k == kAttrG || k == kAttrB)) continue;
        const float a[3] = {tri.attr[0][k], tri.attr[1][k], tri.attr[2][k]};
        e[k] = span_ends(a, r);
    }
    const float du = e[kAttrU].right - e[kAttrU].left, dv = e[kAttrV].right - e[kAttrV].left;
    const float width = static_cast<float>(r.right - r.left);
    bool wrote = false;
    for (int x = r.x_begin; x < r.x_end; ++x) {
        const float f = span_fraction(x, r, width);
        float u = e[kAttrU].left + f * du;
        float v = e[kAttrV].left + f * dv;
        if (tri.perspective) {
            const float q = e[kAttrQ].left + f * (e[kAttrQ].right - e[kAttrQ].left);
            if (q > 1e-12f) {
                u = (e[kAttrUQ].left + f * (e[kAttrUQ].right - e[kAttrUQ].left)) / q;
                v = (e[kAttrVQ].left + f * (e[kAttrVQ].right - e[kAttrVQ].left)) / q;
            }
        }
        const uint16_t texel = sample<TexelMode>(tri.ts, u, v, offset);
        int mr = tri.mod_r, mg = tri.mod_g, mb = tri.mod_b;
        if constexpr (Shaded) {
            mr = channel(e[kAttrR].left + f * (e[kAttrR].right - e[kAttrR].left));
            mg = channel(e[kAttrG].left + f * (e[kAttrG].right - e[kAttrG].left));
            mb = channel(e[kAttrB].left + f * (e[kAttrB].right - e[kAttrB].left));
        }
        wrote |= put_textured(row + x, texel, mr, mg, mb, tri.raw, m);
    }
    return wrote;
}

// Whether the pass may write VRAM that the triangle's texels or CLUT are read from, in which
// case pixels must be fetched and written strictly one after the other.
bool overlaps_columns(int start, int count, int x1, int x2) {
    for (int base : {start, start - 1024}) {
        if (base <= x2 && base + count - 1 >= x1) return true;
    }
    return false;
}

bool reads_what_it_writes(const SwRasterTarget& t, const TriPositions& p, const TextureSource& ts) {
    if (t.buf != ts.vram) return false;
    const ClipBox c = effective_clip(t);
    const int64_t x1 = std::max<int64_t>(std::min({p.x[0], p.x[1], p.x[2]}), c.x1);
    const int64_t x2 = std::min<int64_t>(std::max({p.x[0], p.x[1], p.x[2]}), c.x2);
    const int64_t y1 = std::max<int64_t>(std::min({p.y[0], p.y[1], p.y[2]}), c.y1);
    const int64_t y2 = std::min<int64_t>(std::max({p.y[0], p.y[1], p.y[2]}), c.y2);
    if (x1 > x2 || y1 > y2) return false;
    const int bx1 = static_cast<int>(x1), bx2 = static_cast<int>(x2);
    const int texture_columns = ts.depth == 0 ? 64 : (ts.depth == 1 ? 128 : 256);
    if (ts.page_y <= y2 && ts.page_y + 255 >= y1 && overlaps_columns(ts.page_x, texture_columns, bx1, bx2)) return true;
    if (ts.depth == 2) return false;
    const int clut_row = static_cast<int>(ts.clut_row - ts.vram) / kVramWidth;
    return clut_row >= y1 && clut_row <= y2 && overlaps_columns(ts.clut_x & 1023, ts.depth == 0 ? 16 : 256, bx1, bx2);
}

#if defined(__SSE2__)

// Attribute lanes of the block span: u, v, r, g in one vector, b in the low lane of another.
struct VertexVectors {
    __m128 a[3], b[3];
};

VertexVectors vertex_vectors(const TexturedTriangle& tri) {
    VertexVectors vv;
    for (int k = 0; k < 3; ++k) {
        vv.a[k] = _mm_load_ps(&tri.attr[k][kAttrU]);
        vv.b[k] = _mm_set_ss(tri.attr[k][kAttrB]);
    }
    return vv;
}

// start + f * (end - start) on each lane, as the per-pixel code does per attribute.
inline __m128 lerp(__m128 start, __m128 end, __m128 f) {
    return _mm_add_ps(start, _mm_mul_ps(f, _mm_sub_ps(end, start)));
}

inline __m128 broadcast(__m128 v, int lane) {
    switch (lane) {
        case 0: return _mm_shuffle_ps(v, v, 0x00);
        case 1: return _mm_shuffle_ps(v, v, 0x55);
        case 2: return _mm_shuffle_ps(v, v, 0xAA);
        default: return _mm_shuffle_ps(v, v, 0xFF);
    }
}

// Eight values left + f * delta truncated toward zero, as 16-bit lanes after `finish`.
inline __m128i lerp_trunc(__m128 left, __m128 delta, __m128 f0, __m128 f1, __m128i low8) {
    __m128i i0 = _mm_cvttps_epi32(_mm_add_ps(left, _mm_mul_ps(f0, delta)));
    __m128i i1 = _mm_cvttps_epi32(_mm_add_ps(left, _mm_mul_ps(f1, delta)));
    return _mm_packs_epi32(_mm_and_si128(i0, low8), _mm_and_si128(i1, low8));
}

inline __m128i channel8(__m128 left, __m128 delta, __m128 f0, __m128 f1) {
    const __m128i i0 = _mm_cvttps_epi32(_mm_add_ps(left, _mm_mul_ps(f0, delta)));
    const __m128i i1 = _mm_cvttps_epi32(_mm_add_ps(left, _mm_mul_ps(f1, delta)));
    const __m128i c = _mm_packs_epi32(i0, i1);
    return _mm_min_epi16(_mm_max_epi16(c, _mm_setzero_si128()), _mm_set1_epi16(31));
}

// One channel of eight texels times its modulation, >> 4, at most 31.
inline __m128i modulate8(__m128i texels, int shift, __m128i m) {
    const __m128i c = _mm_and_si128(_mm_srli_epi16(texels, shift), _mm_set1_epi16(31));
    return _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(c, m), 4), _mm_set1_epi16(31));
}

// Texel source of the block span, with the window and page applied in 16-bit lanes.
struct BlockTexels {
    const uint16_t* vram;
    const uint16_t* clut_row;
    int clut_x;
    __m128i keep_u, set_u, keep_v, set_v, page_x, page_y;
};

BlockTexels block_texels(const TextureSource& ts) {
    return BlockTexels{ts.vram,
                       ts.clut_row,
                       ts.clut_x,
                       _mm_set1_epi16(static_cast<int16_t>(ts.window_keep_u & 0xFF)),
                       _mm_set1_epi16(static_cast<int16_t>(ts.window_set_u)),
                       _mm_set1_epi16(static_cast<int16_t>(ts.window_keep_v & 0xFF)),
                       _mm_set1_epi16(static_cast<int16_t>(ts.window_set_v)),
                       _mm_set1_epi16(static_cast<int16_t>(ts.page_x)),
                       _mm_set1_epi16(static_cast<int16_t>(ts.page_y))};
}

// The first n of eight texels at u, v (0-255 in 16-bit lanes), as fetch_texel reads them;
// the other lanes get 0 (transparent).
template <int Depth>
inline void gather_texels(const BlockTexels& s, __m128i u, __m128i v, int n, uint16_t* out) {
    u = _mm_or_si128(_mm_and_si128(u, s.keep_u), s.set_u);
    v = _mm_or_si128(_mm_and_si128(v, s.keep_v), s.set_v);
    const __m128i row = _mm_and_si128(_mm_add_epi16(v, s.page_y), _mm_set1_epi16(511));
    const __m128i word_u = Depth == 2 ? u : _mm_srli_epi16(u, Depth == 1 ? 1 : 2);
    const __m128i col = _mm_and_si128(_mm_add_epi16(word_u, s.page_x), _mm_set1_epi16(1023));
    alignas(16) uint16_t rows[8], cols[8], shifts[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(rows), row);
    _mm_store_si128(reinterpret_cast<__m128i*>(cols), col);
    if constexpr (Depth != 2) {
        const __m128i shift = Depth == 1 ? _mm_slli_epi16(_mm_and_si128(u, _mm_set1_epi16(1)), 3)
                                         : _mm_slli_epi16(_mm_and_si128(u, _mm_set1_epi16(3)), 2);
        _mm_store_si128(reinterpret_cast<__m128i*>(shifts), shift);
    }
    const uint16_t* const vram = s.vram;
    const uint16_t* const clut = s.clut_row;
    const int clut_x = s.clut_x;
    for (int k = 0; k < 8; ++k) {
        if (k >= n) {
            out[k] = 0;
            continue;
        }
        const uint16_t word = vram[(rows[k] << 10) | cols[k]];
        if constexpr (Depth == 2) {
            out[k] = word;
        } else {
            const int index = (word >> shifts[k]) & (Depth == 1 ? 0xFF : 0xF);
            out[k] = clut[(clut_x + index) & 1023];
        }
    }
}

template <int Depth, bool Shaded>
bool span_blocks(uint16_t* row, const TriRow& r, const VertexVectors& vv, const TexturedTriangle& tri,
                 const PixelModes& m) {
    const __m128 fa = _mm_set1_ps(r.a), fb = _mm_set1_ps(r.b);
    const __m128 long_a = lerp(vv.a[r.l0], vv.a[r.l1], fa), short_a = lerp(vv.a[r.s0], vv.a[r.s1], fb);
    const __m128 left_a = r.long_left ? long_a : short_a;
    const __m128 delta_a = _mm_sub_ps(r.long_left ? short_a : long_a, left_a);
    const __m128 u_left = broadcast(left_a, kAttrU), u_delta = broadcast(delta_a, kAttrU);
    const __m128 v_left = broadcast(left_a, kAttrV), v_delta = broadcast(delta_a, kAttrV);
    __m128 r_left{}, r_delta{}, g_left{}, g_delta{}, b_left{}, b_delta{};
    if constexpr (Shaded) {
        const __m128 long_b = lerp(vv.b[r.l0], vv.b[r.l1], fa), short_b = lerp(vv.b[r.s0], vv.b[r.s1], fb);
        const __m128 left_b = r.long_left ? long_b : short_b;
        const __m128 delta_b = _mm_sub_ps(r.long_left ? short_b : long_b, left_b);
        r_left = broadcast(left_a, kAttrR), r_delta = broadcast(delta_a, kAttrR);
        g_left = broadcast(left_a, kAttrG), g_delta = broadcast(delta_a, kAttrG);
        b_left = broadcast(left_b, 0), b_delta = broadcast(delta_b, 0);
    }
    const __m128i flat_r = _mm_set1_epi16(static_cast<int16_t>(tri.mod_r));
    const __m128i flat_g = _mm_set1_epi16(static_cast<int16_t>(tri.mod_g));
    const __m128i flat_b = _mm_set1_epi16(static_cast<int16_t>(tri.mod_b));
    const __m128i low8 = _mm_set1_epi32(0xFF);
    const __m128i mask_bit = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    const __m128i zero = _mm_setzero_si128();
    const __m128 width = _mm_set1_ps(static_cast<float>(r.right - r.left));
    __m128i rel = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(r.x_begin - r.left)), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i four = _mm_set1_epi32(4);
    bool wrote = false;
    const BlockTexels source = block_texels(tri.ts);
    alignas(16) uint16_t texels[8], colours[8];
    for (int x = r.x_begin; x < r.x_end; x += 8) {
        const int n = std::min(8, r.x_end - x);
        const __m128 f0 = _mm_div_ps(_mm_cvtepi32_ps(rel), width);
        rel = _mm_add_epi32(rel, four);
        const __m128 f1 = _mm_div_ps(_mm_cvtepi32_ps(rel), width);
        rel = _mm_add_epi32(rel, four);
        gather_texels<Depth>(source, lerp_trunc(u_left, u_delta, f0, f1, low8),
                             lerp_trunc(v_left, v_delta, f0, f1, low8), n, texels);
        const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(texels));
        __m128i colour;
        if (tri.raw) {
            colour = _mm_andnot_si128(mask_bit, t);
        } else {
            __m128i mr = flat_r, mg = flat_g, mb = flat_b;
            if constexpr (Shaded) {
                mr = channel8(r_left, r_delta, f0, f1);
                mg = channel8(g_left, g_delta, f0, f1);
                mb = channel8(b_left, b_delta, f0, f1);
            }
            colour = _mm_or_si128(_mm_or_si128(modulate8(t, 0, mr), _mm_slli_epi16(modulate8(t, 5, mg), 5)),
                                  _mm_slli_epi16(modulate8(t, 10, mb), 10));
        }
        const int transparent = _mm_movemask_epi8(_mm_cmpeq_epi16(t, zero));
        if (transparent == 0xFFFF) continue;
        if (!m.semi && !m.check_mask) {
            // Every opaque texel replaces its pixel.
            const __m128i out = _mm_or_si128(colour, m.set_mask ? mask_bit : _mm_and_si128(t, mask_bit));
            uint16_t* dst = row + x;
            if (n == 8) {
                const __m128i keep = _mm_cmpeq_epi16(t, zero);
                const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                                 _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, out)));
            } else {
                _mm_store_si128(reinterpret_cast<__m128i*>(colours), out);
                for (int k = 0; k < n; ++k) {
                    if (texels[k]) dst[k] = colours[k];
                }
            }
            wrote = true;
            continue;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(colours), colour);
        for (int k = 0; k < n; ++k) {
            const uint16_t texel = texels[k];
            if (texel == 0) continue;
            uint16_t* p = row + x + k;
            const uint16_t back = *p;
            if (m.check_mask && (back & 0x8000)) continue;
            uint16_t c = colours[k];
            if (m.semi && (texel & 0x8000)) c = blend_pixels(back, c, m.mode);
            *p = static_cast<uint16_t>(c | (m.set_mask ? 0x8000 : (texel & 0x8000)));
            wrote = true;
        }
    }
    return wrote;
}

#endif

template <int TexelMode, bool Shaded>
void raster_rows(const SwRasterTarget& t, const TriPositions& p, const TexturedTriangle& tri) {
    const PixelModes m = pixel_modes();
    const bool dirty = marks_dirty(t);
    const float offset = bilinear_offset(t.scale);
#if defined(__SSE2__)
    if constexpr (TexelMode != kFiltered) {
        if (!tri.perspective && !reads_what_it_writes(t, p, tri.ts)) {
            const VertexVectors vv = vertex_vectors(tri);
            for_each_row(t, p, [&](const TriRow& r) {
                uint16_t* row = t.buf + static_cast<size_t>(r.y) * t.width;
                // Blocks count pixels from the span's left end in 32-bit lanes.
                const bool wrote = r.right - r.left < (int64_t{1} << 30)
                                       ? span_blocks<TexelMode, Shaded>(row, r, vv, tri, m)
                                       : span_per_pixel<TexelMode, Shaded>(row, r, tri, m, offset);
                if (wrote && dirty) gpu_vram_dirty_mark_row_impl(r.y);
            });
            return;
        }
    }
#endif
    for_each_row(t, p, [&](const TriRow& r) {
        uint16_t* row = t.buf + static_cast<size_t>(r.y) * t.width;
        if (span_per_pixel<TexelMode, Shaded>(row, r, tri, m, offset) && dirty) gpu_vram_dirty_mark_row_impl(r.y);
    });
}

template <bool Shaded>
void raster_any(const SwRasterTarget& t, const TriPositions& p, const TexturedTriangle& tri) {
    if (g_sw.filter_on) return raster_rows<kFiltered, Shaded>(t, p, tri);
    switch (tri.ts.depth) {
        case 0: return raster_rows<0, Shaded>(t, p, tri);
        case 1: return raster_rows<1, Shaded>(t, p, tri);
        default: return raster_rows<2, Shaded>(t, p, tri);
    }
}

} // namespace

void raster_textured_triangle(const SwRasterTarget& t, const TriPositions& p, const TexturedTriangle& tri) {
    raster_any<false>(t, p, tri);
}

void raster_shaded_textured_triangle(const SwRasterTarget& t, const TriPositions& p, const TexturedTriangle& tri) {
    raster_any<true>(t, p, tri);
}

} // namespace psx::sw
