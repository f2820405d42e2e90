/* The NTSC video beam as the cycle-timed GPU model sees it: line, blanking, interlace field
 * and the VRAM row being scanned out, advanced in guest CPU cycles. One CPU cycle is
 * 103896/65536 GPU ticks; a line is an active segment of 3212 or 3213 ticks (alternating)
 * followed by 200 ticks of blanking. */
#ifndef VDZ_GPU_SOURCE_RASTER_H
#define VDZ_GPU_SOURCE_RASTER_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* 80 bytes; the raster wire stores exactly this layout, little-endian. */
typedef struct SourceRaster {
    uint64_t cycle;
    uint64_t vblank_cycle;
    uint32_t tick_frac; /* 16 bits used */
    uint32_t ticks_left;
    uint32_t in_hblank;
    uint32_t line_toggle;
    uint32_t line;
    uint32_t lines_per_frame;
    uint32_t field;
    uint32_t display_mode; /* GP1(08h) & 0xF7 */
    uint32_t display_y1;
    uint32_t display_y2;
    uint32_t in_vblank;
    uint32_t vblank_count;
    uint32_t display_start_y;
    uint32_t display_line;
    uint32_t scanout_y;
    uint32_t interlace_offset;
} SourceRaster;

PSX_EXPORT void input_route_raster_advance(SourceRaster* raster, uint32_t cycles);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::source_gpu {

static_assert(sizeof(SourceRaster) == 80, "the raster wire is 80 bytes");

constexpr uint32_t kTicksPerCycleQ16 = 103896;
constexpr uint32_t kBlankingTicks = 200;

// The record the model starts from.
SourceRaster initial_raster();

// CPU cycles until the current segment ends (rounded up).
inline uint64_t cycles_to_edge(const SourceRaster& r) {
    return (((static_cast<uint64_t>(r.ticks_left) << 16) - r.tick_frac + 103895u) >> 3) / 12987u;
}

// Interlaced 480-line scan-out: vertical interlace (bit 5) and 480 lines (bit 2).
inline bool interlaced_480(uint32_t display_mode) { return (display_mode & 0x24u) == 0x24u; }

// Whether a record could have come from advancing the initial one.
bool raster_valid(const SourceRaster& r);

// Line and vertical-blank state before and after one advance of the service raster.
struct RasterStep {
    uint32_t line_before, vblank_before;
    uint32_t line_after, vblank_after;
    uint32_t lines_per_frame;
};
// The raster wrapped to line 0 during the step.
inline bool wrapped_to_top(const RasterStep& s) { return s.line_after != s.line_before && s.line_after == 0; }
// The step reached a point where the frame may hand control back to the host.
bool reached_return_point(const RasterStep& s);

} // namespace psx::source_gpu
#endif

#endif
