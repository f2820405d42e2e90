/*
 * Steps a video beam forward by CPU cycles, turning them into GPU ticks with a 16-bit fraction
 * carried between calls. A short advance just lowers the ticks left in the segment; a longer one
 * walks each edge, and the end of blanking begins a line, where field, frame length, vertical
 * blanking and scanned row are settled.
 */
#include "gpu/source/source_raster.h"

namespace psx::source_gpu {

SourceRaster initial_raster() {
    SourceRaster r{};
    r.ticks_left = 3212;
    r.lines_per_frame = 263;
    r.display_y1 = 16;
    r.display_y2 = 256;
    r.in_vblank = 1;
    return r;
}

bool raster_valid(const SourceRaster& r) {
    // 103896 is 65536 + 38360, so the fraction follows from the cycle count alone: 1 cycle gives
    // 38360, 2 give 11184.
    if (r.tick_frac != static_cast<uint32_t>((r.cycle * 38360u) & 0xFFFFu)) return false;
    if (r.ticks_left < 1 || r.ticks_left > 3213) return false;
    if (r.in_hblank > 1 || (r.in_hblank == 1 && r.ticks_left > kBlankingTicks)) return false;
    if (r.line_toggle > 1) return false;
    if (r.lines_per_frame != 262 && r.lines_per_frame != 263) return false;
    if (r.line >= r.lines_per_frame) return false;
    if (r.field > 1 || (r.display_mode & ~0xF7u) != 0) return false;
    if (r.display_y1 > 1023 || r.display_y2 > 1023 || r.in_vblank > 1) return false;
    if (r.display_start_y > 511 || r.display_line > 511 || r.scanout_y > 511) return false;
    if (r.interlace_offset > 1) return false;
    return r.vblank_cycle <= r.cycle;
}

bool reached_return_point(const RasterStep& s) {
    if (s.line_after == s.line_before) return false;
    if (s.line_after == 256) return true;
    if (s.vblank_before == 0 && s.vblank_after == 1 && s.line_after > 231) return true;
    return s.line_after + 1 == s.lines_per_frame;
}

namespace {

void advance_display_line(SourceRaster& r) {
    const uint32_t d = r.display_line;
    const uint32_t step = interlaced_480(r.display_mode) ? r.interlace_offset + 2 * d : d;
    r.scanout_y = (r.display_start_y + step) & 0x1FF;
    r.display_line = (d + 1) & 0x1FF;
}

// End of a line's blanking: the next line begins. `edge_ticks` is the distance in ticks from
// the start of the advance to this edge and `start_frac` the tick fraction there, for the
// cycle at which vertical blanking began.
void begin_next_line(SourceRaster& r, uint64_t edge_ticks, uint32_t start_frac) {
    r.line_toggle ^= 1;
    r.ticks_left = 3213 - r.line_toggle;
    r.in_hblank = 0;
    r.line += 1;
    if (r.line == r.lines_per_frame - 1) r.field = (r.display_mode & 0x20) ? r.field ^ 1 : 0;
    if (r.line >= r.lines_per_frame) {
        r.line = 0;
        r.lines_per_frame = 263 - r.field;
    }
    bool vblank_began = false;
    if (r.line == r.display_y2) {
        if (r.in_vblank == 0) {
            r.display_line = 0;
            r.interlace_offset = interlaced_480(r.display_mode) ? (r.field ^ 1) : 0;
            vblank_began = true;
        }
        r.in_vblank = 1;
    }
    // Tested after display_y2, so when both lines are equal the blanking is undone at once and
    // neither vblank_cycle nor vblank_count changes.
    if (r.line == r.display_y1) {
        r.in_vblank = 0;
        advance_display_line(r);
    } else if (vblank_began) {
        // r.cycle is still the start of the advance here. The distance is rounded up: 200 ticks
        // with no fraction give 127 cycles.
        r.vblank_cycle = r.cycle + (edge_ticks * 65536u - start_frac + 103895u) / 103896u;
        r.vblank_count += 1;
        r.scanout_y = r.display_start_y;
    } else {
        r.scanout_y = r.display_start_y;
        if (r.in_vblank == 0) advance_display_line(r);
    }
}

} // namespace
} // namespace psx::source_gpu

extern "C" void input_route_raster_advance(SourceRaster* raster, uint32_t cycles) {
    SourceRaster& r = *raster;
    const uint64_t t = static_cast<uint64_t>(cycles) * psx::source_gpu::kTicksPerCycleQ16 + r.tick_frac;
    uint64_t whole = t >> 16;
    if (whole >= r.ticks_left) {
        // Segment edges are crossed: walk them one by one.
        const uint32_t start_frac = r.tick_frac;
        uint64_t edge_ticks = 0;
        // Using up the last tick counts as crossing, so ticks_left is at least 1 afterwards.
        while (whole >= r.ticks_left) {
            edge_ticks += r.ticks_left;
            whole -= r.ticks_left;
            if (r.in_hblank == 0) {
                r.ticks_left = psx::source_gpu::kBlankingTicks;
                r.in_hblank = 1;
            } else {
                psx::source_gpu::begin_next_line(r, edge_ticks, start_frac);
            }
        }
    }
    r.ticks_left -= static_cast<uint32_t>(whole);
    r.tick_frac = static_cast<uint32_t>(t & 0xFFFF);
    r.cycle += cycles;
}
