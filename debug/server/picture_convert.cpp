/*
 * Converts the displayed area pixel by pixel into a tightly packed RGB buffer, clamped to 640 x
 * 512, so a 320 x 240 display fills 230,400 bytes.
 */
#include "debug/server/picture_convert.h"

#include <cstddef>
#include <new>

#include "gpu/display_pixels.h"

namespace psx::debug {

bool display_to_rgb(const uint16_t* vram, const GpuDisplayInfo& info, std::vector<uint8_t>* rgb, int* width,
                    int* height) {
    const int w = static_cast<int>(info.width < 640 ? info.width : 640);
    const int h = static_cast<int>(info.height < 512 ? info.height : 512);
    try {
        rgb->assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
    } catch (const std::bad_alloc&) {
        // On this path width and height are left unwritten, so the caller must not read them after
        // false.
        return false;
    }
    const uint16_t* image = vram ? vram : gpu_get_vram();
    uint8_t* out = rgb->data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, out += 3) gpu_display_pixel_rgb_in(image, &info, x, y, out, out + 1, out + 2);
    *width = w;
    *height = h;
    return true;
}

} // namespace psx::debug
