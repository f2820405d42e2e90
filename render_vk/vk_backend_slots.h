// The backend operations this renderer does itself so far: the VRAM's CPU side, the scale,
// and the read-backs. The operations table that carries them is published with the rest.
#pragma once

#include <cstdint>

namespace psx::vk {

uint16_t* vkb_init(uint16_t* vram);
void vkb_set_scale(int scale);
void vkb_fill_rect(int x, int y, int w, int h, uint16_t value);
void vkb_vram_write(int x, int y, uint16_t value);
void vkb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* pixels);
uint16_t vkb_vram_read(int x, int y);
void vkb_vram_transfer_out(int x, int y, int w, int h, uint16_t* pixels);
int vkb_render_display(uint32_t* out, int stride_bytes, int x, int y, int w, int h);
int vkb_render_display_hires(uint32_t* out, int stride_bytes, int x, int y, int w, int h);

} // namespace psx::vk
