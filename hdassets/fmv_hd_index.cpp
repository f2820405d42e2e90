#include "hdassets/fmv_hd_index.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
int32_t i32_at(const uint8_t* p) { return static_cast<int32_t>(u32_at(p)); }

bool in_sample_range(int32_t v) { return v == -1 || (v >= 0 && v <= static_cast<int32_t>(kFmvHdMaxSide)); }

} // namespace

std::vector<std::string> fmv_hd_parse_list(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#' || line == "." || line == "..") continue;
        if (line.find_first_of("/\\:") != std::string_view::npos) continue; // stays inside the set
        out.emplace_back(line);
    }
    return out;
}

bool fmv_hd_parse_index(const uint8_t* data, size_t size, bool legacy_allowed, FmvHdMovie& movie) {
    if (!data || size < 56 || size > kFmvHdMaxIndexBytes) return false;
    bool v3 = false;
    if (std::memcmp(data, "FMVHD003", 8) == 0)
        v3 = true;
    else if (std::memcmp(data, "FMVHD002", 8) != 0 || !legacy_allowed)
        return false;
    if (v3 && size < 64) return false;
    FmvHdMovie m;
    m.frames = u32_at(data + 8);
    m.sig_w = u32_at(data + 12);
    m.sig_h = u32_at(data + 16);
    m.per_frame = u32_at(data + 20);
    m.rate_num = u32_at(data + 24);
    m.rate_den = u32_at(data + 28);
    m.sample_w = u32_at(data + 32);
    m.sample_h = u32_at(data + 36);
    m.ref_w = u32_at(data + 40);
    m.ref_h = u32_at(data + 44);
    m.sample_x = i32_at(data + 48);
    m.sample_y = i32_at(data + 52);
    if (m.frames < 1 || m.sig_w < 1 || m.sig_w > 64 || m.sig_h < 1 || m.sig_h > 64) return false;
    if (m.per_frame < 1 || m.per_frame >= (1u << 30)) return false;
    if (static_cast<uint64_t>(m.frames) * m.per_frame > 2147483615ull) return false;
    if (m.rate_den == 0) m.rate_den = 1;
    if (m.sample_w > kFmvHdMaxSide || m.sample_h > kFmvHdMaxSide || m.ref_w > kFmvHdMaxSide ||
        m.ref_h > kFmvHdMaxSide)
        return false;
    if (!in_sample_range(m.sample_x) || !in_sample_range(m.sample_y)) return false;
    size_t at = 56;
    if (v3) {
        m.first_lba = i32_at(data + 56);
        m.last_lba = i32_at(data + 60);
        if (m.first_lba < 0 || m.last_lba < m.first_lba) return false;
        at = 64;
    }
    const uint64_t sig_bytes = static_cast<uint64_t>(m.frames) * m.sig_w * m.sig_h;
    const uint64_t lba_bytes = v3 ? static_cast<uint64_t>(m.frames) * 4 : 0;
    if (sig_bytes + lba_bytes > size - at) return false;
    m.signatures.assign(data + at, data + at + sig_bytes);
    if (v3) {
        m.frame_lbas.resize(m.frames);
        const uint8_t* p = data + at + sig_bytes;
        for (uint32_t j = 0; j < m.frames; ++j) {
            const uint32_t v = u32_at(p + 4 * j);
            if (v > (1u << 30) || (j > 0 && v <= m.frame_lbas[j - 1])) return false;
            m.frame_lbas[j] = v;
        }
    }
    m.lba_gated = v3;
    m.folder = std::move(movie.folder);
    movie = std::move(m);
    return true;
}

bool fmv_hd_sample_region(const FmvHdMovie& movie, int visible_w, int height, int adjust, FmvHdRegion& out) {
    const int64_t W = visible_w, H = height;
    const int64_t ref_w = movie.ref_w ? movie.ref_w : W;
    const int64_t ref_h = movie.ref_h ? movie.ref_h : H;
    int64_t rw = W * movie.sample_w / ref_w;
    if (rw <= 0 || rw >= W) rw = W;
    int64_t rh = H * movie.sample_h / ref_h;
    if (rh <= 0 || rh >= H) rh = H;
    int64_t rx = movie.sample_x == -1 ? (W - rw) / 2 : W * movie.sample_x / ref_w;
    if (rx + rw > W) rx = W - rw;
    const int64_t y = movie.sample_y == -1 ? (ref_h - static_cast<int64_t>(movie.sample_h)) / 2 : movie.sample_y;
    const int64_t ry = H * (y + adjust) / ref_h;
    if (ry < 0 || ry + rh > H) return false;
    out = FmvHdRegion{static_cast<int>(rx), static_cast<int>(ry), static_cast<int>(rw), static_cast<int>(rh)};
    return true;
}

void fmv_hd_signature(const uint32_t* pixels, int stride, const FmvHdRegion& region, uint32_t grid_w,
                      uint32_t grid_h, uint8_t* out) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    for (uint32_t j = 0; j < grid_h; ++j) {
        const int64_t y0 = region.y + static_cast<int64_t>(region.h) * j / grid_h;
        const int64_t y1 = region.y + static_cast<int64_t>(region.h) * (j + 1) / grid_h;
        for (uint32_t k = 0; k < grid_w; ++k) {
            const int64_t x0 = region.x + static_cast<int64_t>(region.w) * k / grid_w;
            const int64_t x1 = region.x + static_cast<int64_t>(region.w) * (k + 1) / grid_w;
            uint64_t sum = 0;
            for (int64_t y = y0; y < y1; ++y) {
                const uint8_t* p = bytes + (static_cast<size_t>(y) * stride + x0) * 4;
                for (int64_t x = x0; x < x1; ++x, p += 4) sum += (p[0] * 29u + p[1] * 150u + p[2] * 77u) >> 8;
            }
            const uint64_t count = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
            out[j * grid_w + k] = count ? static_cast<uint8_t>(sum / count) : 0;
        }
    }
}

uint32_t fmv_hd_distance(const uint8_t* a, const uint8_t* b, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += static_cast<uint32_t>(std::abs(int{a[i]} - int{b[i]}));
    return count ? static_cast<uint32_t>(sum / count) : 0;
}
