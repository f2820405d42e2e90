// bench_gl_draw's scene: a 20 x 15 grid of 16 x 16 Gouraud-shaded textured quads (600
// triangles), half on a 4-bit CLUT page and half 15-bit, one in four semi-transparent, issued
// through whichever backend table a bench gives.
#pragma once

#include <time.h>

#include <cstdint>
#include <vector>

#include "gpu/renderer.h"

namespace gl_draw_scene {

constexpr int kFrameW = 320, kFrameH = 240, kQuad = 16;
constexpr uint16_t kClutX = 768, kClutY = 500;
constexpr uint16_t kPage4 = 8;
constexpr uint16_t kPage15 = 10 | (2 << 7);

inline double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The scene's textures and CLUT, with the draw area set to the frame.
inline void upload_textures(const GpuRendererBackend& b) {
    std::vector<uint16_t> texels(256 * 256);
    uint32_t seed = 12345;
    for (uint16_t& t : texels) {
        seed = seed * 1103515245u + 12345u;
        t = static_cast<uint16_t>(seed >> 16);
        if ((t & 0x3F) == 0) t = 0;
    }
    uint16_t clut[16];
    for (int i = 0; i < 16; ++i) clut[i] = static_cast<uint16_t>(i == 0 ? 0 : (i * 0x0843) | (i & 4 ? 0x8000 : 0));
    b.vram_transfer_in(512, 0, 64, 256, texels.data());
    b.vram_transfer_in(640, 0, 256, 256, texels.data());
    b.vram_transfer_in(kClutX, kClutY, 16, 1, clut);
    b.set_draw_area(0, 0, kFrameW - 1, kFrameH - 1);
}

// The scene's backend calls, through whichever table is given, moved down by y; before(t)
// runs ahead of each triangle with its three corners (x, y, before the move).
template <typename Before>
inline void scene_frame(const GpuRendererBackend& b, int y, Before&& before) {
    int q = 0;
    for (int gy = 0; gy < kFrameH / kQuad; ++gy) {
        for (int gx = 0; gx < kFrameW / kQuad; ++gx, ++q) {
            const int x0 = gx * kQuad, y0 = gy * kQuad, x1 = x0 + kQuad, y1 = y0 + kQuad;
            const int u0 = (gx * 37) & 0xE0, v0 = (gy * 53) & 0xE0;
            const uint16_t page = (q & 1) ? kPage15 : kPage4;
            const bool semi = (q & 3) == 3;
            b.set_semi_transparency(semi, (q >> 2) & 3);
            const uint32_t c0 = 0x808080, c1 = 0x40A0FF, c2 = 0xFF6020, c3 = 0x30C060;
            const int first[3][2] = {{x0, y0}, {x1, y0}, {x0, y1}}, second[3][2] = {{x0, y1}, {x1, y0}, {x1, y1}};
            before(first);
            b.draw_shaded_textured_triangle(x0, y0 + y, u0, v0, c0, x1, y0 + y, u0 + kQuad, v0, c1, x0, y1 + y, u0,
                                            v0 + kQuad, c2, kClutX, kClutY, page, 0);
            before(second);
            b.draw_shaded_textured_triangle(x0, y1 + y, u0, v0 + kQuad, c2, x1, y0 + y, u0 + kQuad, v0, c1, x1, y1 + y,
                                            u0 + kQuad, v0 + kQuad, c3, kClutX, kClutY, page, 0);
        }
    }
}

inline void scene_frame(const GpuRendererBackend& b) {
    scene_frame(b, 0, [](const int(&)[3][2]) {});
}

} // namespace gl_draw_scene
