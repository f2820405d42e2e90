#include "frontend/present/depth24_present.h"

#include <algorithm>
#include <cstddef>

#include "devices/mdec/mdec.h"
#include "gpu/depth24.h"
#include "gpu/display_pixels.h"

namespace psx::frontend {

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr int kBlankedPictures = 2;

struct CutoverState {
    int blank = 0;         // pictures still to blank
    bool previous = false; // the MDEC was active within 3 frames at the last tick
    bool armed = true;     // a new movie may blank again
};

CutoverState s_cutover;
Depth24Crop s_crop;

const Depth24Neighbours kRealNeighbours{mdec_recently_active, gpu_depth24_crop_to_picture, gpu_depth24_stage_scanout};
Depth24Neighbours s_n = kRealNeighbours;

} // namespace

void depth24_cutover_tick(bool is_24bit) {
    if (!is_24bit) {
        s_cutover = CutoverState{};
        return;
    }
    const bool recent = s_n.mdec_recently_active(3) != 0;
    // Quiet for 30 frames: the next start is a new movie.
    if (!s_n.mdec_recently_active(30)) s_cutover.armed = true;
    if (recent && !s_cutover.previous && s_cutover.armed) {
        s_cutover.blank = kBlankedPictures;
        s_cutover.armed = false;
    }
    s_cutover.previous = recent;
}

int depth24_stage_scanout(const GpuDisplayInfo* info, uint32_t* pixels, unsigned width) {
    if (!info || !pixels || width == 0) return 0;
    const int crop = s_crop.flag || !s_n.crop_to_picture() ? s_crop.value : 0;
    const int rows = s_n.stage(info, pixels, static_cast<int>(width), crop);
    if (width >= 8 && rows > 0 && s_cutover.blank > 0) {
        --s_cutover.blank;
        // The GPU staged screen_height rows; blank all of them, not only the picture's.
        const size_t lines = std::max(info->height, info->screen_height);
        std::fill(pixels, pixels + lines * width, kOpaqueBlack);
    }
    return rows;
}

void depth24_cutover_reset() { s_cutover = CutoverState{}; }

void set_depth24_crop(const Depth24Crop& crop) { s_crop = crop; }

Depth24Neighbours& depth24_neighbours() { return s_n; }

void depth24_present_reset() {
    s_cutover = CutoverState{};
    s_crop = Depth24Crop{};
    s_n = kRealNeighbours;
}

} // namespace psx::frontend
