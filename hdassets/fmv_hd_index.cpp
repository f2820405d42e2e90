/*
 * Reads the movie list and the per-movie index, and turns a picture into a small grid of mean
 * brightness values that can be compared with the stored ones. A search first asks
 * fmv_hd_sample_region where to look, then has fmv_hd_cell_rows add up the picture once for
 * several vertical offsets, takes one signature per offset from those sums, and passes it to
 * fmv_hd_nearest. The AVX2, SSE2 and plain paths must give identical numbers, because the
 * distances decide which frame matches. Scratch buffers are kept per thread, and the rest of the
 * working data belongs to the caller.
 */
#include "hdassets/fmv_hd_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Put together byte by byte, so neither the alignment of the data nor the host's byte order
// matters.
uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
int32_t i32_at(const uint8_t* p) { return static_cast<int32_t>(u32_at(p)); }

// -1 is the mark for a centred sample area, which fmv_hd_sample_region resolves.
bool in_sample_range(int32_t v) { return v == -1 || (v >= 0 && v <= static_cast<int32_t>(kFmvHdMaxSide)); }

// The weights add up to 256, so three bytes of 255 give 255 x 256 >> 8 = 255 and the result fits a
// byte. The top byte is ignored.
uint32_t brightness(uint32_t v) {
    return ((v & 0xFF) * 29 + ((v >> 8) & 0xFF) * 150 + ((v >> 16) & 0xFF) * 77) >> 8;
}

// col[x] += brightness of row[x]. The search's whole cost beside the comparisons, so SSE2
// takes four pixels a step: multiply-add of the byte pairs, then the two halves summed.
void add_row_brightness(const uint32_t* row, uint32_t* col, int w) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The zero weight removes the fourth byte of each pixel, as the plain version does.
    const __m128i weights = _mm_setr_epi16(29, 150, 77, 0, 29, 150, 77, 0);
    for (; x + 4 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        // Each pixel yields two neighbouring 32-bit sums here: bytes 0 and 1 weighted together,
        // and byte 2 alone.
        const __m128 lo = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights));
        const __m128 hi = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights));
        // Gathers the first sums of the four pixels into one register and the second sums into the
        // other, so that one addition completes them.
        const __m128i even = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
        // Shifting after the two parts are added matters: shifting them apart would round twice
        // and differ from brightness().
        const __m128i y = _mm_srli_epi32(_mm_add_epi32(even, odd), 8);
        __m128i* dst = reinterpret_cast<__m128i*>(col + x);
        _mm_storeu_si128(dst, _mm_add_epi32(_mm_loadu_si128(dst), y));
    }
#endif
    // The pixels left over after the groups of four, or the whole row without SSE2.
    for (; x < w; ++x) col[x] += brightness(row[x]);
}

#if defined(__x86_64__)
// Where the processor has AVX2 the two hot loops take twice the bytes a step; the build
// itself targets the baseline, so these are chosen at run time.
bool have_avx2() {
    // Asked once per process and then remembered.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

// Eight pixels a step: a byte shuffle spreads each pixel's red and green into one 16-bit
// pair and its blue into another, in place, so two multiply-adds give each pixel's two
// partial sums in pixel order.
__attribute__((target("avx2"))) void add_row_brightness_avx2(const uint32_t* row, uint32_t* col, int w) {
    int x = 0;
    // An index of -1 writes a zero byte, which widens the chosen bytes to 16 bits. The shuffle
    // works within each 128-bit half, hence the same pattern twice.
    const __m256i red_green = _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 0, -1, 1, -1,
                                               4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1);
    const __m256i blue = _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1, -1, -1,
                                          6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
    const __m256i rg_weights =
        _mm256_setr_epi16(29, 150, 29, 150, 29, 150, 29, 150, 29, 150, 29, 150, 29, 150, 29, 150);
    const __m256i b_weights = _mm256_setr_epi16(77, 0, 77, 0, 77, 0, 77, 0, 77, 0, 77, 0, 77, 0, 77, 0);
    for (; x + 8 <= w; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        // Both partial sums of a pixel land in the same 32-bit place, so they add up without
        // regrouping, and the shift again comes last.
        const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, red_green), rg_weights),
                                             _mm256_madd_epi16(_mm256_shuffle_epi8(v, blue), b_weights));
        __m256i* dst = reinterpret_cast<__m256i*>(col + x);
        _mm256_storeu_si256(dst, _mm256_add_epi32(_mm256_loadu_si256(dst), _mm256_srli_epi32(sum, 8)));
    }
    for (; x < w; ++x) col[x] += brightness(row[x]);
}

// Gives four 64-bit sums, one for each eight bytes compared.
__attribute__((target("avx2"))) inline __m256i sad32_avx2(const uint8_t* a, const uint8_t* b) {
    return _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
}

// Adds the four 64-bit sums into one number.
__attribute__((target("avx2"))) inline uint64_t sad_total_avx2(__m256i acc) {
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
}

// Mean difference per byte, rounded down, or stop_at once the sum reaches enough. The callers rule
// out a count of 0, which would divide by zero at the end.
__attribute__((target("avx2"))) inline uint32_t distance_avx2(const uint8_t* a, const uint8_t* b, size_t count,
                                                        uint32_t stop_at, uint64_t enough) {
    uint64_t sum = 0;
    size_t i = 0;
    // Sixty-four bytes between looks at the running sum: stopping later than it could only
    // costs time, the answer is the same.
    for (; i + 64 <= count; i += 64) {
        sum += sad_total_avx2(_mm256_add_epi64(sad32_avx2(a + i, b + i), sad32_avx2(a + i + 32, b + i + 32)));
        if (sum >= enough) return stop_at;
    }
    // At most one block of 32 is left here, then fewer than 32 single bytes.
    if (i + 32 <= count) {
        sum += sad_total_avx2(sad32_avx2(a + i, b + i));
        i += 32;
    }
    for (; i < count; ++i) sum += static_cast<uint64_t>(std::abs(int{a[i]} - int{b[i]}));
    // With 768 cells and stop_at 9, enough is 6912: a sum of 6911 gives 8 and is closer, 6912
    // gives 9 and is not.
    return sum >= enough ? stop_at : static_cast<uint32_t>(sum / count);
}

// Each cell's columns summed eight at a time, in 32 bits (the caller checked they fit).
__attribute__((target("avx2"))) void fold_cells_avx2(const uint32_t* col, const int* x0, const int* x1,
                                                     uint32_t grid_w, uint64_t* out) {
    for (uint32_t k = 0; k < grid_w; ++k) {
        const uint32_t* p = col + x0[k];
        // Zero when the grid is finer than the region; the cell's sum is then 0.
        const int n = x1[k] - x0[k];
        int i = 0;
        __m256i acc = _mm256_setzero_si256();
        for (; i + 8 <= n; i += 8) acc = _mm256_add_epi32(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
        // Three additions fold the eight partial sums into one: halves, then pairs, then the last
        // two.
        __m128i half = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        half = _mm_add_epi32(half, _mm_unpackhi_epi64(half, half));
        half = _mm_add_epi32(half, _mm_srli_si128(half, 4));
        uint32_t sum = static_cast<uint32_t>(_mm_cvtsi128_si32(half));
        for (; i < n; ++i) sum += p[i];
        out[k] = sum;
    }
}

// The frame loop itself in the AVX2 code, so no call separates two comparisons.
__attribute__((target("avx2"))) void nearest_avx2(const uint8_t* sig, const uint8_t* signatures, size_t count,
                                                  int first, int last, uint32_t& best_dist, int& best_frame) {
    for (int j = first; j <= last; ++j) {
        // UINT32_MAX means nothing has been found yet, so the sum has no limit. Afterwards each
        // better frame lowers the limit for those that follow.
        const uint64_t enough = best_dist == UINT32_MAX ? UINT64_MAX : uint64_t{best_dist} * count;
        const uint32_t d = distance_avx2(sig, signatures + static_cast<size_t>(j) * count, count, best_dist, enough);
        // Strictly closer, so among equal frames the first one stays.
        if (d < best_dist) {
            best_dist = d;
            best_frame = j;
        }
    }
}
#endif

// sum / count for a cell mean (below 256): a 64-bit division per cell cost more than the
// rest of the signature, so the quotient comes from a multiply and is corrected exactly.
uint8_t cell_mean(uint64_t sum, uint64_t count) {
    // Both stay far below 2^63: the signed conversions are single instructions.
    uint64_t q = static_cast<uint64_t>(static_cast<double>(static_cast<int64_t>(sum)) /
                                       static_cast<double>(static_cast<int64_t>(count)));
    while (q * count > sum) --q;
    while ((q + 1) * count <= sum) ++q;
    // The sum adds count values of at most 255, so the quotient fits a byte.
    return static_cast<uint8_t>(q);
}

// The same from an estimate of 1 / count.
uint8_t cell_mean_near(uint64_t sum, uint64_t count, double reciprocal) {
    // The product can land just beside a whole number: 49 x (1.0 / 49) comes out slightly below 1
    // and truncates to 0. The loops then move q to the exact rounded-down quotient, so the result
    // does not depend on the estimate.
    uint64_t q = static_cast<uint64_t>(static_cast<double>(static_cast<int64_t>(sum)) * reciprocal);
    while (q * count > sum) --q;
    while ((q + 1) * count <= sum) ++q;
    return static_cast<uint8_t>(q);
}

} // namespace

// Splits at either line-end character; in a CR LF pair the second ends an empty line, which is
// skipped. Spaces are kept as part of a name. The names are copied, so the text may go away
// afterwards.
std::vector<std::string> fmv_hd_parse_list(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        // The last line needs no line end.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#' || line == "." || line == "..") continue;
        if (line.find_first_of("/\\:") != std::string_view::npos) continue; // stays inside the set
        out.emplace_back(line);
    }
    return out;
}

// Version three has a 64-byte header with a sector range and adds a start sector per frame after
// the signatures. Version two has 56 bytes and no sectors, and is taken only when legacy_allowed
// is set.
bool fmv_hd_parse_index(const uint8_t* data, size_t size, bool legacy_allowed, FmvHdMovie& movie) {
    if (!data || size < 56 || size > kFmvHdMaxIndexBytes) return false;
    bool v3 = false;
    if (std::memcmp(data, "FMVHD003", 8) == 0)
        v3 = true;
    else if (std::memcmp(data, "FMVHD002", 8) != 0 || !legacy_allowed)
        return false;
    if (v3 && size < 64) return false;
    // Filled apart from the caller's object, so a refused index leaves movie unchanged.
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
    // The search relies on the limit of 64: its signature buffer and the reciprocals in
    // fmv_hd_signature_from_rows have fixed sizes.
    if (m.frames < 1 || m.sig_w < 1 || m.sig_w > 64 || m.sig_h < 1 || m.sig_h > 64) return false;
    if (m.per_frame < 1 || m.per_frame >= (1u << 30)) return false;
    // Keeps the numbers of the prepared frames within an int, to which the lookup converts them.
    // The product is formed in 64 bits, so it cannot wrap before the test.
    if (static_cast<uint64_t>(m.frames) * m.per_frame > 2147483615ull) return false;
    if (m.rate_den == 0) m.rate_den = 1;
    // Zero passes on purpose: a zero reference size stands for the picture's own size, and a zero
    // sample size for the whole side.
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
    // The size checks above keep at within size, so the subtraction cannot wrap. One hundred
    // frames of 32 x 24 in version three need 64 + 76800 + 400 = 77264 bytes; extra bytes at the
    // end are accepted.
    if (sig_bytes + lba_bytes > size - at) return false;
    m.signatures.assign(data + at, data + at + sig_bytes);
    if (v3) {
        m.frame_lbas.resize(m.frames);
        const uint8_t* p = data + at + sig_bytes;
        for (uint32_t j = 0; j < m.frames; ++j) {
            const uint32_t v = u32_at(p + 4 * j);
            // The search finds the current frame with a binary search over these starts, which
            // needs them in ascending order; being strict, they leave no frame an empty span.
            if (v > (1u << 30) || (j > 0 && v <= m.frame_lbas[j - 1])) return false;
            m.frame_lbas[j] = v;
        }
    }
    m.lba_gated = v3;
    // The caller sets the folder before parsing, and the assignment below replaces the whole
    // object, so it has to be carried over.
    m.folder = std::move(movie.folder);
    movie = std::move(m);
    return true;
}

bool fmv_hd_sample_region(const FmvHdMovie& movie, int visible_w, int height, int adjust, FmvHdRegion& out) {
    const int64_t W = visible_w, H = height;
    const int64_t ref_w = movie.ref_w ? movie.ref_w : W;
    const int64_t ref_h = movie.ref_h ? movie.ref_h : H;
    int64_t rw = W * movie.sample_w / ref_w;
    // A size that scales to nothing or beyond the picture means the full width; the height is
    // treated alike.
    if (rw <= 0 || rw >= W) rw = W;
    int64_t rh = H * movie.sample_h / ref_h;
    if (rh <= 0 || rh >= H) rh = H;
    int64_t rx = movie.sample_x == -1 ? (W - rw) / 2 : W * movie.sample_x / ref_w;
    // Sideways the region is pushed back inside the picture.
    if (rx + rw > W) rx = W - rw;
    const int64_t y = movie.sample_y == -1 ? (ref_h - static_cast<int64_t>(movie.sample_h)) / 2 : movie.sample_y;
    const int64_t ry = H * (y + adjust) / ref_h;
    if (ry < 0 || ry + rh > H) return false;
    out = FmvHdRegion{static_cast<int>(rx), static_cast<int>(ry), static_cast<int>(rw), static_cast<int>(rh)};
    return true;
}

// The direct way to one signature, with the same result as fmv_hd_cell_rows followed by
// fmv_hd_signature_from_rows. Weights and cell borders must stay equal in both. The stride counts
// pixels, not bytes.
void fmv_hd_signature(const uint32_t* pixels, int stride, const FmvHdRegion& region, uint32_t grid_w,
                      uint32_t grid_h, uint8_t* out) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    for (uint32_t j = 0; j < grid_h; ++j) {
        // A cell ends where the next begins, so the region is covered without gaps even if it does
        // not divide evenly: 100 rows in 24 cells give mostly four rows, but cell 5 runs from 20
        // to 25.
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
            // A cell without pixels, from a region smaller than the grid, counts as black.
            out[j * grid_w + k] = count ? static_cast<uint8_t>(sum / count) : 0;
        }
    }
}

// Prepares running sums from which several regions can be read. They must share x and width, and
// count must be at least 1, as the first region supplies the columns.
void fmv_hd_cell_rows(const uint32_t* pixels, int stride, const FmvHdRegion* regions, int count, uint32_t grid_w,
                      uint32_t grid_h, FmvHdCellRows& out) {
    out.grid_w = grid_w;
    out.y_begin = regions[0].y;
    out.y_end = regions[0].y + regions[0].h;
    for (int i = 1; i < count; ++i) {
        out.y_begin = std::min(out.y_begin, regions[i].y);
        out.y_end = std::max(out.y_end, regions[i].y + regions[i].h);
    }
    const FmvHdRegion& columns = regions[0]; // steps move regions only vertically
    out.x0.resize(grid_w);
    out.x1.resize(grid_w);
    for (uint32_t k = 0; k < grid_w; ++k) {
        // Relative to the region's left edge; the row pointer below already includes columns.x.
        out.x0[k] = static_cast<int>(static_cast<int64_t>(columns.w) * k / grid_w);
        out.x1[k] = static_cast<int>(static_cast<int64_t>(columns.w) * (k + 1) / grid_w);
    }
    const size_t rows = static_cast<size_t>(out.y_end - out.y_begin);
    out.sums.assign((rows + 1) * grid_w, 0);
    // Only the rows where a cell starts or ends are ever read back.
    thread_local std::vector<uint8_t> wanted;
    wanted.assign(rows + 1, 0);
    for (int i = 0; i < count; ++i)
        for (uint32_t j = 0; j <= grid_h; ++j)
            wanted[static_cast<size_t>(regions[i].y - out.y_begin +
                                       static_cast<int>(static_cast<int64_t>(regions[i].h) * j / grid_h))] = 1;
    // Column totals run down the rows, folded into cells only at the wanted rows.
    thread_local std::vector<uint32_t> column;
    // One running total per pixel column, carried on from row to row and not reset at cell
    // borders.
    column.assign(static_cast<size_t>(columns.w), 0);
    uint32_t* col = column.data();
    const int w = columns.w;
#if defined(__x86_64__)
    const bool avx2 = have_avx2();
    // A cell's column totals fit 32 bits when 255 x rows x the widest cell does.
    int widest = 0;
    for (uint32_t k = 0; k < grid_w; ++k) widest = std::max(widest, out.x1[k] - out.x0[k]);
    // For 240 rows and cells ten pixels wide the largest sum is 255 x 240 x 10 = 612000, far
    // inside 32 bits. Where it would not fit, the 64-bit loop does the folding.
    const bool fold32 = uint64_t{255} * rows * static_cast<uint64_t>(widest) <= UINT32_MAX;
#endif
    for (size_t r = 0; r < rows; ++r) {
        const uint32_t* row = pixels + static_cast<size_t>(out.y_begin + static_cast<int>(r)) * stride + columns.x;
#if defined(__x86_64__)
        if (avx2) add_row_brightness_avx2(row, col, w);
        else
#endif
            add_row_brightness(row, col, w);
        // Lines that no cell border touches keep their zeros, so they must not be read later.
        if (!wanted[r + 1]) continue;
        uint64_t* here = &out.sums[(r + 1) * grid_w];
#if defined(__x86_64__)
        if (avx2 && fold32) {
            fold_cells_avx2(col, out.x0.data(), out.x1.data(), grid_w, here);
            continue;
        }
#endif
        for (uint32_t k = 0; k < grid_w; ++k) {
            uint64_t sum = 0;
            for (int x = out.x0[k]; x < out.x1[k]; ++x) sum += col[x];
            here[k] = sum;
        }
    }
}

// The region must be one of those given to fmv_hd_cell_rows, with the same grid_h; other borders
// would read lines that were not filled in.
void fmv_hd_signature_from_rows(const FmvHdCellRows& rows, const FmvHdRegion& region, uint32_t grid_h, uint8_t* out) {
    const uint32_t grid_w = rows.grid_w;
    // A cell's pixel count is its rows times its columns: one reciprocal per column and one
    // per row of cells give each quotient's estimate, which cell_mean_near makes exact.
    constexpr uint32_t kMaxGrid = 64;
    double per_column[kMaxGrid];
    // Wider grids do not fit the array and take cell_mean, which divides for each cell.
    const bool estimate = grid_w <= kMaxGrid;
    if (estimate)
        for (uint32_t k = 0; k < grid_w; ++k) {
            const int w = rows.x1[k] - rows.x0[k];
            per_column[k] = w > 0 ? 1.0 / w : 0.0;
        }
    for (uint32_t j = 0; j < grid_h; ++j) {
        const int y0 = region.y + static_cast<int>(static_cast<int64_t>(region.h) * j / grid_h);
        const int y1 = region.y + static_cast<int>(static_cast<int64_t>(region.h) * (j + 1) / grid_h);
        const uint64_t* top = &rows.sums[static_cast<size_t>(y0 - rows.y_begin) * grid_w];
        const uint64_t* bottom = &rows.sums[static_cast<size_t>(y1 - rows.y_begin) * grid_w];
        const double per_row = y1 > y0 ? 1.0 / (y1 - y0) : 0.0;
        for (uint32_t k = 0; k < grid_w; ++k) {
            const uint64_t count = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(rows.x1[k] - rows.x0[k]);
            // Tested before the division; it also covers the cases where a reciprocal was set to
            // 0.
            if (!count) {
                out[j * grid_w + k] = 0;
                continue;
            }
            // Everything above the cell is in both totals and cancels out, which leaves the cell's
            // own rows.
            const uint64_t sum = bottom[k] - top[k];
            out[j * grid_w + k] =
                estimate ? cell_mean_near(sum, count, per_row * per_column[k]) : cell_mean(sum, count);
        }
    }
}

// Mean difference per byte, rounded down, as long as it is below stop_at; otherwise stop_at
// itself, which need not be the true distance.
uint32_t fmv_hd_distance(const uint8_t* a, const uint8_t* b, size_t count, uint32_t stop_at) {
    if (!count) return 0;
    // Past stop_at x count the answer can only be "not closer": the rest is skipped.
    const uint64_t enough = stop_at == UINT32_MAX ? UINT64_MAX : (uint64_t{stop_at}) * count;
#if defined(__x86_64__)
    if (have_avx2()) return distance_avx2(a, b, count, stop_at, enough);
#endif
    uint64_t sum = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // The full pass compares every frame at every step: sixteen bytes at a time.
    while (i + 16 <= count) {
        __m128i acc = _mm_setzero_si128();
        // Up to four groups of sixteen between looks at the limit, and no further than the last
        // whole group. For a count of 100 the blocks end at 64 and 96, and the loop below takes
        // the last four bytes.
        const size_t end = std::min(count & ~size_t{15}, i + 64);
        for (; i < end; i += 16)
            acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
        sum += static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
               static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
        if (sum >= enough) return stop_at;
    }
#endif
    for (; i < count; ++i) sum += static_cast<uint64_t>(std::abs(int{a[i]} - int{b[i]}));
    return sum >= enough ? stop_at : static_cast<uint32_t>(sum / count);
}

// best_dist and best_frame come in as the best so far and change only for a strictly closer frame,
// so a caller can carry them from one search to the next. first and last are both included and
// must lie within the stored signatures.
void fmv_hd_nearest(const uint8_t* sig, const uint8_t* signatures, size_t count, int first, int last,
                    uint32_t& best_dist, int& best_frame) {
    if (!count) return;
#if defined(__x86_64__)
    if (have_avx2()) return nearest_avx2(sig, signatures, count, first, last, best_dist, best_frame);
#endif
    for (int j = first; j <= last; ++j) {
        // Passing the best distance as the limit ends hopeless comparisons early. Once it is 0 no
        // frame can be closer, and each remaining one stops at its first look at the sum.
        const uint32_t d = fmv_hd_distance(sig, signatures + static_cast<size_t>(j) * count, count, best_dist);
        if (d < best_dist) {
            best_dist = d;
            best_frame = j;
        }
    }
}
