// Movie set files of the HD movie frames: the movie list, the per-movie index of frame
// signatures, the sample region and the signature of a displayed frame. Pure functions, so
// the matcher and its tests share one reading of the formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kFmvHdMaxIndexBytes = size_t{64} << 20;
constexpr uint32_t kFmvHdMaxSide = 8192;

struct FmvHdMovie {
    std::string folder;
    uint32_t frames = 0;     // source frames n
    uint32_t sig_w = 0;      // signature grid
    uint32_t sig_h = 0;
    uint32_t per_frame = 1;  // HD frames per source frame m
    uint32_t rate_num = 0;   // source frame rate; 0: no timed sub-frames
    uint32_t rate_den = 1;
    uint32_t sample_w = 0;   // sample region in reference units
    uint32_t sample_h = 0;
    uint32_t ref_w = 0;      // 0: the frame's own size
    uint32_t ref_h = 0;
    int32_t sample_x = -1;   // -1: centred
    int32_t sample_y = -1;
    int32_t first_lba = 0;   // stream sectors the movie plays from (LBA-gated index only)
    int32_t last_lba = 0;
    bool lba_gated = false;
    std::vector<uint8_t> signatures;   // frames x sig_w x sig_h
    std::vector<uint32_t> frame_lbas;  // delivered-LBA start of each source frame
    int32_t dy = 0;                    // vertical adjustment that matched last, reference rows

    const uint8_t* signature(uint32_t frame) const {
        return signatures.data() + static_cast<size_t>(frame) * sig_w * sig_h;
    }
    size_t data_bytes() const { return signatures.size() + frame_lbas.size() * 4; }
};

struct FmvHdRegion {
    int x = 0, y = 0, w = 0, h = 0;
};

// Movie folder names of "liste.txt", in order, with comments and unsafe names dropped.
std::vector<std::string> fmv_hd_parse_list(std::string_view text);

// Reads an "index.bin"; the older format only when legacy is allowed. False leaves the movie out.
bool fmv_hd_parse_index(const uint8_t* data, size_t size, bool legacy_allowed, FmvHdMovie& movie);

// The sampled region of a visible_w x height frame with the vertical adjustment; false when it
// falls outside the frame.
bool fmv_hd_sample_region(const FmvHdMovie& movie, int visible_w, int height, int adjust, FmvHdRegion& out);

// Average brightness of each of grid_w x grid_h cells of the region; pixels are 32-bit
// B, G, R bytes, stride pixels to a row.
void fmv_hd_signature(const uint32_t* pixels, int stride, const FmvHdRegion& region, uint32_t grid_w,
                      uint32_t grid_h, uint8_t* out);

// Brightness totals of each cell column from the band's top down to every row where a cell
// of one of the regions starts or ends, so all vertical steps of a search take their
// signatures from one pass over the pixels.
struct FmvHdCellRows {
    int y_begin = 0, y_end = 0;
    uint32_t grid_w = 0;
    std::vector<uint64_t> sums; // (rows + 1) x grid_w; filled at cell-edge rows only
    std::vector<int> x0, x1;    // columns of each cell, from the region's left edge
};
// regions: count >= 1 regions of the same columns that differ only vertically.
void fmv_hd_cell_rows(const uint32_t* pixels, int stride, const FmvHdRegion* regions, int count, uint32_t grid_w,
                      uint32_t grid_h, FmvHdCellRows& out);
// The same signature as fmv_hd_signature for one of the regions the rows were built for.
void fmv_hd_signature_from_rows(const FmvHdCellRows& rows, const FmvHdRegion& region, uint32_t grid_h, uint8_t* out);

// Mean absolute difference of two signatures of count bytes; stop_at when it is at least
// stop_at (the comparison then ends early).
uint32_t fmv_hd_distance(const uint8_t* a, const uint8_t* b, size_t count, uint32_t stop_at = UINT32_MAX);

// Frames first..last of signatures (count bytes each), in order: each strictly closer to sig
// than best_dist becomes best_dist and best_frame.
void fmv_hd_nearest(const uint8_t* sig, const uint8_t* signatures, size_t count, int first, int last,
                    uint32_t& best_dist, int& best_frame);
