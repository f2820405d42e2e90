// The end of a CPU-to-VRAM upload: intake has written the pixels into `vram`; the renderer
// gets the finished rectangle in one piece and the 24-bit display learns where movie
// pictures went.
#include <algorithm>
#include <cstring>

#include "gpu/depth24.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "gpu/seams/devices.h"
#include "gpu/seams/enhance.h"

using namespace psx::gpu;

namespace {
// The latest upload, row-major; renderers must not keep the pointer past the commit.
uint16_t vram_write_pixels[kVramWidth * kVramHeight];

// MDEC activity within this many VBlanks counts as a movie playing.
constexpr int kMovieFrames = 10;

void stage(int x, int y, int w, int h) {
    for (int i = 0; i < h; ++i) {
        const uint16_t* row = vram + ((y + i) & 0x1FF) * kVramWidth;
        uint16_t* out = vram_write_pixels + i * w;
        const int first = std::min(w, kVramWidth - x);
        std::memcpy(out, row + x, static_cast<size_t>(first) * sizeof *out);
        if (first < w) std::memcpy(out + first, row, static_cast<size_t>(w - first) * sizeof *out);
    }
}
} // namespace

extern "C" void gp0_commit_cpu_to_vram(void) {
    auto& g = g_gpu;
    const int x = g.vram_write_x & 0x3FF, y = g.vram_write_y & 0x1FF;
    const int w = std::clamp<int>(g.vram_write_w, 0, kVramWidth), h = std::clamp<int>(g.vram_write_h, 0, kVramHeight);
    stage(x, y, w, h);
    gr_vram_upload_commit(x, y, w, h, vram_write_pixels);
    if (g.display_depth) {
        const int movie = psx::gpu_devices_seams.mdec_recently_active(kMovieFrames);
        depth24_note_movie(movie);
        if (movie)
            for (int i = 0; i < h; ++i) g_d24.rows[(y + i) & 0x1FF] = 1;
        if (w > 0 && g_d24.hold <= 0)
            g_d24.upload_span = std::max(g_d24.upload_span, static_cast<uint32_t>(std::min(x + w, kVramWidth)));
    }
    g.gp0_state = kIdle;
    g.vram_write_remaining = 0;
    psx::gpu_enhance_seams.text_xlate_vram_upload(x, y, w, h);
}
