/*
 * Turns a requested scale into the scales the renderer can hold, by arithmetic alone and with no
 * GL call. The GPU's limits are first merged into one number, then two searches run downwards from
 * the request: one for the whole VRAM surface, one for a window of the displayed columns. The
 * choice between them comes last and also builds the line to print. The request itself is only
 * stored here.
 */
#include "render_gl/scale/gl_scale.h"

#include <algorithm>
#include <cstdio>

#include "render_gl/context/gl_state.h"

namespace psx::gl {

namespace {

constexpr int kCeiling = 32;
constexpr uint64_t kMiB = uint64_t{1} << 20;

// A full 1024x512 surface at scale n costs n^2 * 4 MiB (RGBA8 plus depth-stencil); a window
// of the displayed columns n^2 * 1.25 MiB.
bool full_fits_budget(uint64_t budget, int n) {
    return budget == 0 || budget >= static_cast<uint64_t>(n) * n * 4 * kMiB;
}
bool window_fits_budget(uint64_t budget, int w) {
    // Both sides are multiplied by 4 so that 1.25 MiB becomes the integer 5: w = 8 needs 80 MiB,
    // tested as 320 >= 320.
    return budget == 0 || budget * 4 >= static_cast<uint64_t>(w) * w * 5 * kMiB;
}

} // namespace

int combine_gpu_limits(const int* limits, int count, int override_dim) {
    int limit = 0;
    for (int i = 0; i < count; ++i)
        if (limits[i] >= 1 && (limit == 0 || limits[i] < limit)) limit = limits[i];
    // Limits {16384, 0, 8192} give 8192; an override of 4096 lowers that to 4096, and one of 32768
    // changes nothing.
    if (override_dim > 0 && (limit == 0 || override_dim < limit)) limit = override_dim;
    return limit;
}

ScaleChoice choose_internal_scale(const ScaleInputs& in) {
    ScaleChoice out;
    int r = std::max(in.requested, 1);
    if (r > kCeiling) {
        out.reasons |= kClampCeiling;
        r = kCeiling;
    }
    const bool limit_known = in.gpu_limit > 0;

    int n = 1;
    if (r >= 2) {
        // With 8 requested, a limit of 16384 and 100 MiB, scales 8 to 6 fail the budget and n
        // becomes 5 (exactly 100 MiB). Reasons add up over each rejected scale.
        for (int c = r; c >= 2; --c) {
            const bool limit_ok = !limit_known || in.gpu_limit >= 1024 * c;
            const bool budget_ok = full_fits_budget(in.budget, c);
            if (limit_ok && budget_ok) {
                n = c;
                break;
            }
            if (!limit_ok) out.reasons |= kClampTextureLimit;
            if (!budget_ok) out.reasons |= kClampMemoryBudget;
        }
    }
    out.full_scale = n;

    int w = 0;
    for (int c = r; c >= 2; --c) {
        if ((!limit_known || in.gpu_limit >= 512 * c) && window_fits_budget(in.budget, c)) {
            w = c;
            break;
        }
    }
    out.window_scale = w;

    const unsigned long long budget_mib = in.budget / kMiB;
    char line[320];
    // In the same example w is 8, so -1 picks the window at 8x with VRAM at 1x, while 0 keeps the
    // full surface at 5x.
    if (w >= 2 && in.hires_window != 0 && (in.hires_window == 1 || w > n)) {
        std::snprintf(line, sizeof line,
                      "vavadadiz: GL internal scale %dx: the full-VRAM surface stops at %dx here (GPU max texture %d, "
                      "budget %llu MiB); keeping VRAM at 1x and the displayed area at %dx (high-resolution window)\n",
                      in.requested, n, in.gpu_limit, budget_mib, w);
        out.message = line;
        out.hires_window = true;
        out.scale = w;
        out.vram_scale = 1;
        out.reasons = w < r ? kClampTextureLimit : 0;
        return out;
    }
    out.scale = out.vram_scale = n;
    if (n != std::max(in.requested, 1)) {
        std::snprintf(line, sizeof line,
                      "vavadadiz: GL internal scale %dx clamped to %dx (%s%s%s; GPU max texture %d, budget %llu MiB)\n",
                      in.requested, n, (out.reasons & kClampTextureLimit) ? "texture limit " : "",
                      (out.reasons & kClampMemoryBudget) ? "memory budget " : "",
                      (out.reasons & kClampCeiling) ? "ceiling " : "", in.gpu_limit, budget_mib);
        out.message = line;
    }
    return out;
}

} // namespace psx::gl

namespace psx::gl {
void request_internal_scale(int scale) { s_scale_requested = std::clamp(scale, 1, kCeiling); }
} // namespace psx::gl
