// The picture commands: the displayed frame at native or internal resolution, the
// native-wide surface, the next presented image, the host's on-screen text and a fixed
// window of VRAM, each written as an RGB PNG inside the debug output folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "debug/commands/command_args.h"
#include "debug/commands/command_table.h"
#include "debug/server/debug_server.h"
#include "debug/server/output_path.h"
#include "debug/server/picture_convert.h"
#include "debug/server/png_pictures.h"
#include "debug/seams/frontend.h"
#include "debug/seams/renderers.h"
#include "enhance/view_window.h"
#include "enhance/widescreen.h"
#include "gpu/display_state.h"
#include "gpu/renderer.h"

namespace {

using psx::debug::send_error;

// Returns the client's spelling as given, without checking it against the output folder. That
// happens later, in the picture writer or in an explicit resolve, so the result must not be opened
// directly.
std::string path_arg(const char* line, const char* fallback) {
    char buf[512];
    return json_get_str(line, "path", buf, sizeof buf) ? std::string(buf) : std::string(fallback);
}

// An enabled display with a zero width or height also counts as off, so code past this check can
// rely on a picture of at least one pixel.
bool display_on(const GpuDisplayInfo& d) { return !d.disabled && d.width != 0 && d.height != 0; }

// Writes rgb and answers the path and size, or the writer's refusal.
void write_and_reply(int id, const std::string& path, const std::vector<uint8_t>& rgb, int w, int h,
                     const char* extra = "") {
    // Sends exactly one reply on either path, so callers must not answer again. The extra text is
    // placed before the closing brace and has to be empty or begin with a comma, as in ,"scale":2.
    std::string error;
    if (!psx::debug::write_picture(path.c_str(), rgb.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                   &error))
        return send_error(id, error.c_str());
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":%s,\"width\":%d,\"height\":%d%s}", id,
                          psx::debug::json_quote(path.c_str()).c_str(), w, h, extra);
}

// Turns a failed allocation into false, so the handler can send an error reply and the exception
// does not leave it. On success every pixel starts as 0.
bool alloc_pixels(std::vector<uint32_t>& v, size_t n) {
    try {
        v.assign(n, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Expects w times h pixels with no padding between rows. Both factors are widened before
// multiplying, so large pictures do not overflow int. The reply is sent from here, whether the
// conversion works or not.
void argb_reply(int id, const std::string& path, const uint32_t* px, int w, int h, const char* extra = "") {
    std::vector<uint8_t> rgb;
    if (!psx::debug::argb_to_rgb(px, static_cast<size_t>(w) * static_cast<size_t>(h), &rgb))
        return send_error(id, "alloc failed");
    write_and_reply(id, path, rgb, w, h, extra);
}

} // namespace

void handle_screenshot_file(int id, const char* line) {
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    if (!display_on(d)) return send_error(id, "display disabled");
    // The syncs have to come before the conversion, or the picture could miss what the renderers
    // have drawn. Both are called with no test of which one is in use, and a 24-bit display skips
    // them.
    if (!d.depth24) {
        gl_renderer_sync_cpu();
        vk_renderer_sync_cpu();
    }
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    // Width and height come back from the converter, so the file and the reply use the size it
    // really produced.
    if (!psx::debug::display_to_rgb(nullptr, d, &rgb, &w, &h)) return send_error(id, "alloc failed");
    write_and_reply(id, path_arg(line, "psx_screenshot.png"), rgb, w, h);
}

void handle_wide_shot(int id, const char* line) {
    const std::string path = path_arg(line, "psx_wide.png");
    int w = 0, h = 0;
    // A null result means success; otherwise it is the error text. The function writes the file
    // itself, so only the reply is left to do here.
    if (const char* error = write_wide_png(path.c_str(), &w, &h)) return send_error(id, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":%s,\"width\":%d,\"height\":%d}", id,
                          psx::debug::json_quote(path.c_str()).c_str(), w, h);
}

void handle_screenshot(int id, const char* line) {
    // Goes to the wide surface only when the renderer supports it and there is extra width to
    // show. The default file name therefore depends on the mode: psx_wide.png on this path,
    // psx_screenshot.png on the other.
    if (gr_wide_supported() && ws_nw_extra() > 0) return handle_wide_shot(id, line);
    handle_screenshot_file(id, line);
}

void handle_screenshot_hires(int id, const char* line) {
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    if (!display_on(d)) return send_error(id, "display disabled");
    if (d.depth24) return send_error(id, "24bpp scanout (unsupported)");
    // A scale below 1 is treated as 1, so the buffer holds at least the native picture that the
    // fallback needs.
    const int s = gr_scale() < 1 ? 1 : gr_scale();
    const int w = static_cast<int>(d.width < 640 ? d.width : 640);
    const int h = static_cast<int>(d.height < 512 ? d.height : 512);
    const int x = static_cast<int>(d.vram_x), y = static_cast<int>(d.vram_y);
    std::vector<uint32_t> px;
    // Counts pixels, not bytes: scale 4 with a 320 by 240 display gives 1280 by 960, or 1228800.
    const size_t big = static_cast<size_t>(s * w) * static_cast<size_t>(s * h);
    if (!alloc_pixels(px, big)) return send_error(id, "alloc failed");
    // The backend's internal-resolution picture (the OpenGL renderer reads its own); else
    // the native picture at scale 1.
    int scale = s;
    // The second argument is the row length in bytes, 5120 in the example of scale 4 and width
    // 320. A result below the full pixel count is taken as failure, and the native picture is then
    // drawn into the same buffer with its own shorter rows.
    if (gr_render_display_hires(px.data(), s * w * 4, x, y, w, h) < static_cast<long long>(big)) {
        scale = 1;
        if (gr_render_display(px.data(), w * 4, x, y, w, h) < w * h) return send_error(id, "no display surface");
    }
    char extra[32];
    std::snprintf(extra, sizeof extra, ",\"scale\":%d", scale);
    // Uses the scale that was really drawn, so after the fallback the size matches the native rows
    // now in the buffer.
    argb_reply(id, path_arg(line, "psx_screenshot_hires.png"), px.data(), scale * w, scale * h, extra);
}

void handle_screenshot_wide_hires(int id, const char* line) {
    GpuDisplayInfo d{};
    gpu_get_display_info(&d);
    // Only the height is checked, since the picture's width comes from the wide surface and not
    // from the display.
    if (d.disabled || d.height == 0) return send_error(id, "display disabled");
    const long long s = gr_scale() < 1 ? 1 : gr_scale();
    const long long W = ws_nw_present_width();
    // The pixels needed from the top of the surface down to the last displayed row, at internal
    // scale. Scale 16, width 640 and 480 rows give 78643200.
    const long long e = s * s * W * (static_cast<long long>(d.vram_y) + d.height);
    // The computed size is used only from 0x4000001 to 0xFFFFFFF, so the example's 78643200 is
    // taken as is. Below or above that range the capacity is 67108864 pixels, which is 256 MiB at
    // four bytes each.
    const size_t capacity = e >= 0x4000001 && e <= 0xFFFFFFF ? static_cast<size_t>(e) : size_t{0x4000000};
    std::vector<uint32_t> px;
    if (!alloc_pixels(px, capacity)) return send_error(id, "alloc failed");
    const int base_x = static_cast<int>(psx::debug::json_get_int(line, "base_x", d.vram_x));
    int sw = 0, sh = 0;
    if (gr_wide_dump_full(px.data(), capacity, &sw, &sh, base_x) < 1 || sw < 1)
        return send_error(id, "no wide surface (native-wide not engaged?)");
    // The first displayed row in scaled units, never below 0. With scale 4, a display at row 240
    // starts at row 960.
    const long long g = s * static_cast<long long>(d.vram_y) > 0 ? s * static_cast<long long>(d.vram_y) : 0;
    // Clips the display to the rows the surface has. For 240 lines at scale 4 on a surface 2048
    // high, the smaller of 1088 and 960 is 960. A band that starts at or below the surface's
    // bottom edge gives less than 1 and is refused.
    const long long band = std::min<long long>(sh - g, s * static_cast<long long>(d.height));
    if (band < 1) return send_error(id, "display band outside the surface");
    char extra[32];
    std::snprintf(extra, sizeof extra, ",\"scale\":%d", static_cast<int>(s));
    // Skips g whole rows of sw pixels, so the picture begins at the display's first line.
    argb_reply(id, path_arg(line, "psx_screenshot_wide_hires.png"), px.data() + g * sw, sw, static_cast<int>(band),
               extra);
}

void handle_wide_full(int id, const char* line) {
    gl_renderer_sync_cpu();
    // Enough for 2048 by 2048 pixels. The capacity is passed on so the dump knows how much room it
    // has.
    constexpr size_t kCapacity = 4194304;
    std::vector<uint32_t> px;
    if (!alloc_pixels(px, kCapacity)) return send_error(id, "alloc failed");
    int w = 0, h = 0;
    const int base_x = static_cast<int>(psx::debug::json_get_int(line, "base_x", 0));
    if (gr_wide_dump_full(px.data(), kCapacity, &w, &h, base_x) < 1 || w < 1 || h < 1)
        return send_error(id, "no wide surface (SW backend? native-wide engaged?)");
    if (psx::debug::json_get_int(line, "alpha", 0) != 0)
        for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) {
            // Shows the alpha channel as grey by copying it into red, green and blue: 0x80FF0000
            // becomes 0x00808080. The cleared top byte does not matter, because the file is RGB.
            const uint32_t a = px[i] >> 24;
            px[i] = a << 16 | a << 8 | a;
        }
    argb_reply(id, path_arg(line, "psx_wide_full.png"), px.data(), w, h);
}

void handle_present_shot(int id, const char* line) {
    const std::string path = path_arg(line, "psx_present_shot.png");
    std::filesystem::path resolved;
    std::string error;
    // Resolved here because the frontend receives a ready path and no picture writer on this route
    // checks it.
    if (!psx::debug::output_path_resolve(path.c_str(), &resolved, &error)) return send_error(id, error.c_str());
    // Read before the request, so the client gets the number from before its own shot and can
    // compare it with later answers of the sequence command. Read afterwards, it might already
    // include the new picture.
    const uint32_t seq = psx::debug_frontend_seams.present_shot_seq();
    if (!psx::debug_frontend_seams.present_shot_request(resolved.c_str()))
        return send_error(id,
                          "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
    // "staged" means the picture was requested, not that the file exists at the time of this
    // reply.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":%s,\"staged\":true,\"seq\":%u}", id,
                          psx::debug::json_quote(path.c_str()).c_str(), seq);
}

// The polling half of the present shot: a client compares seq with the number it got when staging
// and reads wrote for the outcome.
void handle_present_shot_seq(int id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"seq\":%u,\"wrote\":%d}", id,
                          psx::debug_frontend_seams.present_shot_seq(),
                          psx::debug_frontend_seams.present_shot_ok() ? 1 : 0);
}

void handle_host_osd_shot(int id, const char* line) {
    char buf[512];
    // Unlike the other picture commands, this one has no default file name and refuses a request
    // without a path.
    if (!json_get_str(line, "path", buf, sizeof buf)) return send_error(id, "need path");
    const uint32_t* px = nullptr;
    int w = 0, h = 0;
    // The pointer and both sizes are checked before they are multiplied and read. The pixels
    // belong to the frontend and are only borrowed here.
    if (!psx::debug_frontend_seams.host_osd_image(&px, &w, &h) || !px || w < 1 || h < 1)
        return send_error(id, "no host OSD text image");
    std::vector<uint8_t> rgb;
    if (!psx::debug::argb_to_rgb(px, static_cast<size_t>(w) * static_cast<size_t>(h), &rgb))
        return send_error(id, "alloc failed");
    std::string error;
    if (!psx::debug::write_picture(buf, rgb.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), &error))
        return send_error(id, error == psx::debug::kOutsideOutputFolder ? error.c_str() : "png write failed");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"width\":%d,\"height\":%d}", id, w, h);
}

void handle_dump_buffer(int id, const char* line) {
    // Both renderers are synced before the conversion below reads the window.
    gl_renderer_sync_cpu();
    vk_renderer_sync_cpu();
    const long long y = psx::debug::json_get_int(line, "y", 0);
    // Describes the window as if it were a display, so the screenshot converter can be reused. The
    // fields left at zero put it at column 0, not disabled and not 24-bit.
    GpuDisplayInfo window{};
    window.vram_y = static_cast<uint32_t>(y);
    window.width = 512;
    window.height = 240;
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!psx::debug::display_to_rgb(nullptr, window, &rgb, &w, &h)) return send_error(id, "alloc failed");
    const std::string path = path_arg(line, "psx_buffer.png");
    std::string error;
    // The fixed 512 by 240 repeats the window set above; if one is changed, the other has to
    // change with it.
    if (!psx::debug::write_picture(path.c_str(), rgb.data(), 512, 240, &error)) return send_error(id, error.c_str());
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":%s,\"y\":%lld}", id,
                          psx::debug::json_quote(path.c_str()).c_str(), y);
}
