/*
 * Finds the leftmost and rightmost x of the primitive held in the GP0 command buffer, without the
 * drawing offset; commands outside 0x20-0x3F yield the first vertex's x for both.
 */
#include "gpu/primitive_assembly.h"

#include <algorithm>

#include "gpu/gp0_execute.h"
#include "gpu/gpu_state.h"

using psx::gpu::g_gpu;

extern "C" {

int gp0_draw_polygon(uint8_t) { return 0; }
int gp0_draw_line(uint8_t) { return 0; }
int gp0_draw_rect(uint8_t) { return 0; }

void prim_sx_extent(uint8_t command, int32_t* x_min, int32_t* x_max) {
    int32_t lo, hi, y;
    parse_vertex(g_gpu.gp0_cmd_buf[1], &lo, &y);
    hi = lo;
    if (command >= 0x20 && command <= 0x3F) {
        const int vertices = (command & 0x08) ? 4 : 3;
        // Words per vertex: position, plus colour (bit 4), plus texture coordinates (bit 2). 0x3C
        // has stride 3, so its vertices are words 1, 4, 7 and 10.
        const int stride = 1 + ((command >> 4) & 1) + ((command >> 2) & 1);
        for (int i = 1; i < vertices; ++i) {
            int32_t x;
            parse_vertex(g_gpu.gp0_cmd_buf[1 + i * stride], &x, &y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    if (x_min) *x_min = lo;
    if (x_max) *x_max = hi;
}

} // extern "C"
