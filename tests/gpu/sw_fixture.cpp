/*
 * Puts the renderer's shared state into a known condition before each test and undoes hooks,
 * allocator, filter and scale afterwards, since that state outlives the fixture object that owns
 * the VRAM.
 */
#include "sw_fixture.h"

#include "gpu/display_state.h"
#include "gpu/vram_dirty.h"

namespace psx::test {

void SwRendererTest::SetUp() {
    vram.assign(static_cast<size_t>(kW) * kH, 0);
    psx::gpu_set_raster_skipped_row_hook(nullptr);
    psx::sw_set_buffer_allocator(nullptr);
    gpu_vram_dirty_set_tracking(0);
    sw_set_faithful_authority(0);
    // sw_renderer_init keeps the current scale, so the scale needs its own reset.
    sw_renderer_set_scale(1);
    sw_renderer_init(vram.data());
    sw_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    sw_set_perspective_triangle(0, 0, 0, 0);
}

void SwRendererTest::TearDown() {
    psx::gpu_set_raster_skipped_row_hook(nullptr);
    psx::sw_set_buffer_allocator(nullptr);
    gpu_vram_dirty_set_tracking(0);
    sw_set_faithful_authority(0);
    sw_set_texture_filter(0);
    sw_renderer_set_scale(1);
}

uint16_t SwRendererTest::hires(int x, int y) const {
    // A row of the copy is kW * scale pixels long: at scale 2, (3, 1) is index 2051.
    return psx::sw_hires_pixels()[static_cast<size_t>(y) * kW * sw_renderer_scale() + x];
}

int SwRendererTest::count_not(uint16_t value) const {
    int n = 0;
    for (uint16_t p : vram) n += p != value;
    return n;
}

void SwRendererTest::fill_vram(uint16_t value) { vram.assign(vram.size(), value); }

} // namespace psx::test
