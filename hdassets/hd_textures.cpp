#include "hdassets/hd_textures.h"

#include <cstring>

namespace {
struct HdTextures {
    uint16_t* vram = nullptr;
    const psx::hd::TestSession* test = nullptr;
};
HdTextures s_hd;
} // namespace

void psx::hd::set_test_session(const TestSession* session) { s_hd.test = session; }
const uint16_t* psx::hd::vram() { return s_hd.vram; }

extern "C" {

void gpu_hd_textures_set_vram(uint16_t* vram) { s_hd.vram = vram; }
int gpu_hd_textures_active(void) { return s_hd.test ? s_hd.test->active : 0; }
int gpu_hd_textures_dump_enabled(void) { return s_hd.test ? s_hd.test->dump : 0; }

void gpu_hd_textures_invalidate(int x, int y, int w, int h) {
    if (s_hd.test && s_hd.test->invalidate) s_hd.test->invalidate(x, y, w, h);
}
void gpu_hd_textures_begin_upload(int x, int y, int w, int h) {
    if (s_hd.test && s_hd.test->begin_upload) s_hd.test->begin_upload(x, y, w, h);
}
void gpu_hd_textures_track_upload(int x, int y, int w, int h, const uint16_t* pixels) {
    if (s_hd.test && s_hd.test->track_upload) s_hd.test->track_upload(x, y, w, h, pixels);
}
void gpu_hd_textures_begin_copy(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
    if (s_hd.test && s_hd.test->begin_copy) s_hd.test->begin_copy(src_x, src_y, dst_x, dst_y, w, h);
}
void gpu_hd_textures_end_copy(int) {
    if (s_hd.test && s_hd.test->end_copy) s_hd.test->end_copy();
}
void gpu_hd_textures_observe_draw(uint16_t page, uint16_t clut_x, uint16_t clut_y, const GpuHdTexelBox* box,
                                  uint32_t texture_window, int semi_transparent) {
    if (s_hd.test && s_hd.test->observe_draw)
        s_hd.test->observe_draw(page, clut_x, clut_y, box, texture_window, semi_transparent);
}

int gpu_hd_textures_acquire_gl_draw(uint16_t page, uint16_t clut_x, uint16_t clut_y, const GpuHdTexelBox* bounds,
                                    uint32_t texture_window, int semi_transparent, GpuHdTextureImage* out) {
    if (!out) return 0;
    std::memset(out, 0, sizeof *out);
    if (!s_hd.test || !s_hd.test->acquire_gl_draw) return 0;
    return s_hd.test->acquire_gl_draw(page, clut_x, clut_y, bounds, texture_window, semi_transparent, out) ? 1 : 0;
}

void gpu_hd_textures_release_image(GpuHdTextureImage* image) {
    if (image) std::memset(image, 0, sizeof *image);
}

int gpu_hd_textures_note_applied(int value) { return value; }

void gpu_hd_textures_note_gl_cache(int evicted) {
    if (s_hd.test && s_hd.test->note_gl_cache) s_hd.test->note_gl_cache(evicted);
}

void gpu_hd_textures_bind_vram(uint16_t* vram) { s_hd.vram = vram; }

} // extern "C"
