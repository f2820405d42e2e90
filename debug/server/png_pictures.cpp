/*
 * Encodes RGB pixels as PNG in memory and then writes the result, either to a client path inside
 * the output folder or onto a stream the caller opened. The wide writer has the renderer compose
 * 32-bit pixels, packs them with argb_to_rgb and hands them to write_picture, so its path obeys
 * the same folder rules. Failures come back as short fixed texts that callers pass on or compare.
 */
#include "debug/server/png_pictures.h"

#include <filesystem>
#include <new>

#include "debug/server/output_path.h"
#include "config/file_replace.h"
#include "debug/seams/renderers.h"
#include "enhance/widescreen.h"
#include "gpu/display_state.h"
#include "gpu/renderer.h"
#include "platform/png_writer.h"

namespace psx::debug {

bool write_picture(const char* client_path, const uint8_t* rgb, uint32_t width, uint32_t height, std::string* error) {
    std::filesystem::path path;
    // Resolving comes first, so a refused path costs no encoding; folders it made remain even if
    // the encoding then fails.
    if (!output_path_resolve(client_path, &path, error)) return false;
    std::string png;
    if (!platform::png_encode_rgb(rgb, width, height, &png)) {
        if (error) *error = "png encode failed";
        return false;
    }
    std::string why;
    // The detailed reason in why is dropped; the caller sees one fixed text.
    if (!psx::atomic_write_file(path, png, &why)) {
        if (error) *error = "cannot open file";
        return false;
    }
    return true;
}

// Bits 24-31 are discarded: 0xFF112233 becomes the bytes 11 22 33.
bool argb_to_rgb(const uint32_t* pixels, size_t count, std::vector<uint8_t>* rgb) {
    try {
        rgb->resize(count * 3);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* out = rgb->data();
    for (size_t i = 0; i < count; ++i) {
        *out++ = static_cast<uint8_t>(pixels[i] >> 16);
        *out++ = static_cast<uint8_t>(pixels[i] >> 8);
        *out++ = static_cast<uint8_t>(pixels[i]);
    }
    return true;
}

} // namespace psx::debug

extern "C" {

int png_write_rgb(FILE* file, const uint8_t* pixels, uint32_t width, uint32_t height) {
    if (!file) return 0;
    std::string png;
    if (!psx::platform::png_encode_rgb(pixels, width, height, &png)) return 0;
    // The flush brings out errors that buffering would hide, such as a full disk. The stream stays
    // open and remains the caller's.
    return std::fwrite(png.data(), 1, png.size(), file) == png.size() && std::fflush(file) == 0;
}

const char* write_wide_png(const char* path, int* width, int* height) {
    gl_renderer_sync_cpu();
    if (!gr_wide_supported()) return "active backend has no wide compositor";
    const int32_t extra = ws_nw_extra();
    if (extra <= 0) return "native-wide not engaged (extra=0; need a wide game frame)";
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    if (d.disabled || d.width == 0 || d.height == 0) return "display disabled";
    const int s = gr_scale() < 1 ? 1 : gr_scale();
    // A positive viewport replaces both the left edge and the whole width, extra included;
    // otherwise the picture starts at the display's own x and is widened by extra.
    const int viewport = gpu_ws_netplay_local_viewport_width();
    const int x = viewport > 0 ? gpu_ws_netplay_local_viewport_base_x() : static_cast<int>(d.vram_x);
    // At scale 2, a 320 x 240 display with extra 106 and no viewport gives 852 x 480.
    const int w = s * (viewport > 0 ? viewport : static_cast<int>(d.width) + extra);
    const int h = s * static_cast<int>(d.height);
    std::vector<uint32_t> argb;
    std::vector<uint8_t> rgb;
    try {
        argb.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    } catch (const std::bad_alloc&) {
        return "alloc failed";
    }
    // The row pitch is in bytes and already scaled, whereas x, y and height are passed unscaled.
    if (gr_render_wide_display(argb.data(), w * 4, x, static_cast<int>(d.vram_y), static_cast<int>(d.height)) <= 0)
        return "no wide surface for displayed buffer";
    if (!psx::debug::argb_to_rgb(argb.data(), argb.size(), &rgb)) return "alloc failed";
    std::string error;
    if (!psx::debug::write_picture(path, rgb.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), &error)) {
        // error dies with this call, so its text is mapped back to constants whose pointers stay
        // valid for the caller.
        if (error == psx::debug::kOutsideOutputFolder) return psx::debug::kOutsideOutputFolder;
        return error == "cannot open file" ? "cannot open file" : "png encode failed";
    }
    if (width) *width = w;
    if (height) *height = h;
    return nullptr;
}

} // extern "C"
