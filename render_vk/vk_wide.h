// The wide-rendering slots of the operations table.
#pragma once

#include <cstdint>

namespace psx::vk {

void vkb_wide_configure(int width, int margin);
void vkb_wide_set_view(int on, int shift, int inset_left, int inset_right);
void vkb_wide_set_target(int key);
void vkb_wide_disable_target();
void vkb_wide_clear(int key, int y, int height, uint16_t colour);
void vkb_wide_clear_margins(int key, int y, int height, uint16_t colour, int sides);
// The stride counts bytes although `out` points at 32-bit words, so a caller that knows its pitch
// in pixels multiplies it by four first.
int vkb_render_wide_display(uint32_t* out, int stride_bytes, int key, int y, int height);

} // namespace psx::vk
