// Several partial DuckStation-layout matches made into one image: the draw's native texels
// scaled up, each decoded part painted over its own area, cached by a signature.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "hdassets/hd_texture_session_internal.h"

namespace psx::hd {

namespace {

// Builds one RGBA image for a draw that several replacement textures cover only in part.
// composition_signature fills the palette and describes the draw's texels, palette, filter and
// matches; compose takes both, so they must come from the same query. compose looks for a cached
// image with that signature and the same set of decoded parts, otherwise makes room, scales up the
// native texels and paints the decoded parts over them in match order. The cache list, its byte
// total, the use clock and the statistics live in the Session, and nothing here takes a lock.
std::atomic<uint64_t> s_composition_counter{0};

// Modes 0, 1 and 2 pack 4, 2 and 1 texels into a 16-bit word; a u coordinate divided by this gives
// the word offset in the page.
uint32_t texels_per_word(uint8_t mode) { return 4u >> mode; }

size_t palette_size(uint8_t mode) { return mode == 0 ? 16 : mode == 1 ? 256 : 0; }

// Widens 5-bit channels with rounding, so 31 becomes 255 and 16 becomes 132. Only the all-zero
// word is transparent: 0x8000 is black with alpha 128.
void native_rgba(uint16_t c, uint8_t* out) {
    out[0] = static_cast<uint8_t>(((c & 31) * 255 + 15) / 31);
    out[1] = static_cast<uint8_t>((((c >> 5) & 31) * 255 + 15) / 31);
    out[2] = static_cast<uint8_t>((((c >> 10) & 31) * 255 + 15) / 31);
    out[3] = c == 0 ? 0 : (c & 0x8000) ? 128 : 255;
}

enum AlphaClass { kTransparent, kOpaque, kSemi };

// Semi-transparent parts treat near-full alpha as opaque unless the colour is pure black, which
// counts as a hole; other non-zero pixels are semi. Ordinary parts just split at alpha 128.
AlphaClass alpha_class(const uint8_t* p, bool st) {
    if (st) {
        if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) return kTransparent;
        if (p[3] >= 243) return (p[0] | p[1] | p[2]) ? kOpaque : kTransparent;
        return kSemi;
    }
    return p[3] >= 128 ? kOpaque : kTransparent;
}

int64_t clamp64(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

void paint_part(Composition& c, const HdTextureDrawQuery& q, const DuckTextureMatch& m, const DuckTexturePixels& px,
                bool linear) {
    const double W = c.width, H = c.height;
    const double span_u = q.u_max - q.u_min + 1, span_v = q.v_max - q.v_min + 1;
    const double cu = m.covered_u, cv = m.covered_v;
    const double cu_end = cu + m.covered_width, cv_end = cv + m.covered_height;
    // Rounding outward gives a range that can hold one pixel too many at either edge; the centre
    // tests in the loops drop those. With 512 columns for 256 texels, a part covering texels 64 to
    // 127 gets columns 128 to 255.
    const int64_t k0 = clamp64(static_cast<int64_t>(std::floor(W * (cu - q.u_min) / span_u)), 0, c.width);
    const int64_t k1 = clamp64(static_cast<int64_t>(std::ceil(W * (cu_end - q.u_min) / span_u)), 0, c.width);
    const int64_t j0 = clamp64(static_cast<int64_t>(std::floor(H * (cv - q.v_min) / span_v)), 0, c.height);
    const int64_t j1 = clamp64(static_cast<int64_t>(std::ceil(H * (cv_end - q.v_min) / span_v)), 0, c.height);
    if (k0 >= k1 || j0 >= j1 || !m.width || !m.height) return;
    const bool st = m.key.semi_transparent != 0;
    const int64_t iw = px.width, ih = px.height;
    const double gx = static_cast<double>(px.width) / m.width, gy = static_cast<double>(px.height) / m.height;
    auto pixel = [&](int64_t x, int64_t y) {
        return px.pixels + static_cast<size_t>(clamp64(y, 0, ih - 1)) * px.stride +
               static_cast<size_t>(clamp64(x, 0, iw - 1)) * 4;
    };
    for (int64_t j = j0; j < j1; ++j) {
        const double v = (j + 0.5) * span_v / H + q.v_min;
        if (v < cv || v >= cv_end) continue;
        // Measured from the replacement's origin, not from the covered area, because the covered
        // area may start inside the texture.
        const double F = (v - m.origin_v) * gy;
        uint8_t* row = c.pixels.data() + static_cast<size_t>(j) * c.width * 4;
        for (int64_t k = k0; k < k1; ++k) {
            const double u = (k + 0.5) * span_u / W + q.u_min;
            if (u < cu || u >= cu_end) continue;
            const double G = (u - m.origin_u) * gx;
            const uint8_t* nearest = pixel(static_cast<int64_t>(std::floor(G)), static_cast<int64_t>(std::floor(F)));
            uint8_t* out = row + k * 4;
            const AlphaClass cls = alpha_class(nearest, st);
            if (cls == kTransparent) {
                // A hole in the replacement also erases the native texel, or an earlier part,
                // beneath it.
                std::memset(out, 0, 4);
                continue;
            }
            out[3] = cls == kOpaque ? 255 : 128;
            if (!linear) {
                std::memcpy(out, nearest, 3);
                continue;
            }
            // Pixel centres lie at halves, hence the shift: G = 2.25 gives bx = 1.75, so column 1
            // weighs 0.25 and column 2 weighs 0.75.
            const double bx = G - 0.5, by = F - 0.5;
            const double fx0 = std::floor(bx), fy0 = std::floor(by);
            const double fx = bx - fx0, fy = by - fy0;
            const int64_t x0 = static_cast<int64_t>(fx0), y0 = static_cast<int64_t>(fy0);
            const uint8_t* n[4] = {pixel(x0, y0), pixel(x0 + 1, y0), pixel(x0, y0 + 1), pixel(x0 + 1, y0 + 1)};
            const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            double sum[3] = {0, 0, 0}, total = 0;
            for (int i = 0; i < 4; ++i) {
                // Neighbours of another class are left out and the rest renormalised by total, so
                // colour hidden in transparent pixels does not bleed into the edges.
                if (alpha_class(n[i], st) != cls) continue;
                for (int ch = 0; ch < 3; ++ch) sum[ch] += w[i] * n[i][ch];
                total += w[i];
            }
            // The nearest pixel is one of the four and normally weighs at least a quarter, so this
            // only guards the division.
            if (total <= 0) {
                std::memcpy(out, nearest, 3);
                continue;
            }
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = static_cast<uint8_t>(std::clamp(sum[ch] / total + 0.5, 0.0, 255.0));
        }
    }
}

} // namespace

// Five header words, then ten per match. The caller's palette buffer needs room for 16 entries in
// mode 0 and 256 in mode 1; other modes leave it untouched.
std::vector<uint64_t> composition_signature(const HdTextureDrawQuery& q, const DuckTextureMatch* matches, size_t count,
                                            const DuckTexturePack* duck, uint16_t* palette) {
    const uint32_t t = texels_per_word(q.mode);
    std::vector<uint64_t> sig;
    sig.reserve(5 + count * 10);
    sig.push_back(uint64_t{q.page_x} | uint64_t{q.page_y} << 16 | uint64_t{q.mode} << 32);
    sig.push_back(uint64_t{q.u_min} | uint64_t{q.v_min} << 8 | uint64_t{q.u_max} << 16 | uint64_t{q.v_max} << 24);
    // The width is counted in words, not texels: in mode 0, u from 6 to 9 touches words 1 and 2,
    // so two are hashed.
    sig.push_back(duck_texture_hash_rect(q.vram, q.vram_words, q.page_x + q.u_min / t, q.page_y + q.v_min,
                                         q.u_max / t - q.u_min / t + 1, q.v_max - q.v_min + 1));
    const size_t n = palette_size(q.mode);
    for (size_t i = 0; i < n; ++i) {
        // The palette wraps within its own VRAM row instead of running on into the next; entries
        // beyond the supplied VRAM read as 0.
        const size_t at = size_t{q.palette_y} * 1024 + (q.palette_x + i) % 1024;
        palette[i] = at < q.vram_words ? q.vram[at] : 0;
    }
    sig.push_back(duck_texture_hash_words_le(palette, n));
    // This must stay the fifth element, since compose reads the filter setting back from index 4.
    sig.push_back(duck_texture_pack_linear_filter(duck) ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
        const DuckTextureMatch& m = matches[i];
        sig.push_back(m.replacement);
        sig.push_back(static_cast<uint32_t>(m.origin_u));
        sig.push_back(static_cast<uint32_t>(m.origin_v));
        sig.push_back(m.width);
        sig.push_back(m.height);
        sig.push_back(static_cast<uint32_t>(m.covered_u));
        sig.push_back(static_cast<uint32_t>(m.covered_v));
        sig.push_back(m.covered_width);
        sig.push_back(m.covered_height);
        sig.push_back(m.key.semi_transparent ? 1 : 0);
    }
    return sig;
}

// The part mask is compared besides the signature, so an image built while some parts were still
// undecoded is not reused once more of them arrive.
std::shared_ptr<Composition> find_composition(Session& s, const std::vector<uint64_t>& signature, uint64_t mask) {
    for (const auto& c : s.compositions) {
        if (c->part_mask != mask || c->signature.size() != signature.size()) continue;
        if (std::memcmp(c->signature.data(), signature.data(), signature.size() * sizeof(uint64_t)) != 0) continue;
        ++s.stats.composition_hits;
        c->last_use = ++s.use_clock;
        return c;
    }
    return nullptr;
}

std::shared_ptr<Composition> compose(Session& s, const HdTextureDrawQuery& q, const DuckTextureMatch* matches,
                                     const DuckTexturePixels* parts, size_t count, std::vector<uint64_t>&& signature,
                                     const uint16_t* palette) {
    const uint32_t t = texels_per_word(q.mode);
    if (q.u_max < q.u_min || q.v_max < q.v_min) return nullptr;
    // Keeps the base layer's reads inside the 1024 x 512 words of VRAM.
    if (q.page_x + q.u_max / t > 1023u || q.page_y + q.v_max > 511u) return nullptr;
    double sx = 1.0, sy = 1.0;
    uint64_t mask = 0;
    // The mask has one bit per match, so matches past the 64th are ignored. The largest scale
    // among the decoded parts sets the output size, and coarser parts are enlarged to it.
    for (size_t i = 0; i < count && i < 64; ++i) {
        if (!parts[i].pixels || !matches[i].width || !matches[i].height) continue;
        sx = std::max(sx, static_cast<double>(parts[i].width) / matches[i].width);
        sy = std::max(sy, static_cast<double>(parts[i].height) / matches[i].height);
        mask |= uint64_t{1} << i;
    }
    if (!mask) return nullptr;
    if (auto hit = find_composition(s, signature, mask)) return hit;
    const uint32_t span_u = q.u_max - q.u_min + 1u, span_v = q.v_max - q.v_min + 1u;
    const double wd = std::ceil(sx * span_u), hd = std::ceil(sy * span_v);
    // Compared as doubles, before the conversion to integers, so an extreme scale cannot overflow
    // the cast.
    if (wd > kCompositionSide || hd > kCompositionSide) return nullptr;
    const uint32_t W = static_cast<uint32_t>(wd), H = static_cast<uint32_t>(hd);
    const uint64_t bytes = uint64_t{W} * H * 4;
    if (bytes > kCompositionBytes) return nullptr;
    // Evicts the least recently used images until one more entry and its bytes fit. The size
    // limits were checked before this, so an image that is too large is refused without emptying
    // the cache.
    while (!s.compositions.empty() &&
           (s.compositions.size() > kCompositionEntries - 1 || s.composition_bytes + bytes > kCompositionBytes)) {
        auto oldest = s.compositions.begin();
        for (auto it = s.compositions.begin(); it != s.compositions.end(); ++it)
            if ((*it)->last_use < (*oldest)->last_use) oldest = it;
        s.composition_bytes -= (*oldest)->pixels.size();
        s.compositions.erase(oldest);
    }
    auto c = std::make_shared<Composition>();
    c->signature = std::move(signature);
    c->width = W;
    c->height = H;
    c->part_mask = mask;
    ++s.stats.composition_builds;
    s.stats.composition_pixels += uint64_t{W} * H;
    c->pixels.resize(bytes);
    // Base layer: the native texels under each output pixel's centre.
    for (uint32_t j = 0; j < H; ++j) {
        // Integer form of the texel under the pixel centre. With 4 texels over 8 rows, j = 1 gives
        // 12 / 16 = 0, j = 2 gives 20 / 16 = 1 and j = 7 gives 60 / 16 = 3, so the result stays
        // below span_v.
        const uint32_t r = static_cast<uint32_t>(uint64_t{span_v} * (2 * j + 1) / (2 * uint64_t{H}));
        const uint16_t* line = q.vram + size_t{q.page_y + q.v_min + r} * 1024;
        uint8_t* out = c->pixels.data() + size_t{j} * W * 4;
        for (uint32_t k = 0; k < W; ++k, out += 4) {
            const uint32_t u = q.u_min + static_cast<uint32_t>(uint64_t{span_u} * (2 * k + 1) / (2 * uint64_t{W}));
            const uint16_t word = line[q.page_x + u / t];
            uint16_t colour = word;
            // Lower bits hold the leftmost texel: in mode 0, u = 5 takes bits 4 to 7 of its word.
            if (q.mode == 0)
                colour = palette[(word >> ((u % 4) * 4)) & 15];
            else if (q.mode == 1)
                colour = palette[(word >> ((u % 2) * 8)) & 255];
            native_rgba(colour, out);
        }
    }
    const bool linear = c->signature.size() > 4 && c->signature[4] != 0;
    for (size_t i = 0; i < count && i < 64; ++i)
        if (mask >> i & 1) paint_part(*c, q, matches[i], parts[i], linear);
    // The atomic counter gives a rebuilt image a new key even when its signature is unchanged, and
    // the top bit sets these keys apart from those that leave it clear.
    c->key = (++s_composition_counter) | 0x8000000000000000ull;
    c->last_use = ++s.use_clock;
    s.composition_bytes += bytes;
    s.compositions.push_back(c);
    return c;
}

} // namespace psx::hd
