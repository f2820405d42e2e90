/*
 * Turns the guest's current display area into one frame on the window, through the OpenGL
 * presenter, the Vulkan presenter or a 2D software renderer. present_frame decides whether a new
 * picture is due, and present_picture then reads the display info, picks the picture's shape and
 * either hands VRAM coordinates to a GPU presenter or builds the pixels on the CPU. s_present
 * holds the renderer, texture, pixel buffer and latches that these steps share. The ensure
 * functions create or grow those resources on demand, so they must succeed before a software
 * present touches them.
 */
#include "frontend/present/present_paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "debug/timing/frame_timing.h"
#include "debug/timing/video_telemetry.h"
#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "enhance/native_hold.h"
#include "enhance/widescreen.h"
#include "frontend/present/depth24_present.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/osd/host_osd.h"
#include "frontend/session/host_window.h"
#include "frontend/session/mod_presentation.h"
#include "platform/png_writer.h"
#include "frontend/present/present_blend.h"
#include "frontend/present/present_cadence.h"
#include "frontend/osd/savestate_notices.h"
#include "frontend/present/present_smoothing.h"
#include "frontend/video/internal_resolution.h"
#include "frontend/video/live_video.h"
#include "gpu/depth24.h"
#include "gpu/display_pixels.h"
#include "gpu/renderer.h"
#include "machine/clock/guest_clock.h"
#include "machine/memory/bus_context.h"
#include "machine/seams/debug.h"
#include "machine/seams/devices.h"
#include "machine/seams/frontend.h"
#include "machine/seams/netplay.h"
#include "codegen/seams/netplay.h"
#include "netplay/host_glue.h"
#include "netplay/netplay_frame.h"
#include "netplay/netplay_match.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/present/gl_presenter.h"
#include "render_vk/vk_context.h"
#include "render_vk/vk_presenter.h"
#include "startup/session_values.h"

extern "C" {
// Counts slow software presents up to the point where vsync is given up. It lives outside
// s_present, so present_paths_release leaves it alone and present_paths_reset clears it.
unsigned g_present_slow_count = 0;
}

namespace psx::frontend {

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// Compared with whole milliseconds that ticks_to_ms has rounded down, so a present of 250.9 ms
// does not count as slow.
constexpr int kSlowPresentMs = 251;
// Slow presents are added up and a fast one in between does not restart the count: three in the
// life of s_present are enough.
constexpr int kSlowPresentsBeforeGivingUp = 3;
// Kinds stored in the present ring. A frame committed as wide is rewritten to plain when the wide
// picture cannot be drawn.
constexpr int kRingBlank = 0, kRingNative43 = 1, kRingWide = 2, kRingPlain = 3;

// Owns the renderer, the texture and the pixel buffer. The buffer comes from realloc and must go
// back through free; present_paths_release gives up all three and returns the fields to these
// defaults, except config.
struct PresentState {
    platform::Renderer* renderer = nullptr;
    platform::Texture* texture = nullptr;
    uint32_t* pixels = nullptr;
    size_t capacity = 0; // pixels
    // Set once a blank frame was shown, so a run of blank frames is drawn once. The next real
    // picture or a state load clears it.
    bool blank_latch = false;
    // Set by a state load: the next blank is drawn despite the latch, and the OpenGL path flushes
    // CPU uploads first. The next present_picture that gets past the display info clears it.
    bool invalidated = false;
    bool texture_holds_frame = false; // the last software present's picture is in the texture
    // The newest simulation tick let through to present_picture. It only grows until release, and
    // held_by_netplay uses it to recognise replayed ticks.
    uint32_t highest_tick = 0;
    int scale_mode = -1; // 0 linear, 1 nearest, as last set on the texture
    int slow_presents = 0;
    PresentConfig config;
    PresentStats stats;
    std::vector<uint32_t> black_row;
    std::vector<uint32_t> shot;
};

PresentState s_present;

// What netplay's interface does not answer yet: no cropped local view of the display.
int no_local_view(platform::Rect*) { return 0; }
// A negative remaining count is passed on as 0, since the cast to unsigned would otherwise turn it
// into a huge one.
int catchup_live_present() {
    const int remaining = psx_netplay_rb_confirmed_remaining();
    return netplay_replay_catchup_should_live_present(remaining > 0 ? static_cast<uint32_t>(remaining) : 0u);
}
int netplay_sw_forced() { return psx::netplay::present_flags().sw_forced ? 1 : 0; }
int mdec_active(int frames) { return mdec_recently_active(static_cast<uint32_t>(frames)); }
int native_wide_active() { return ws_native_wide_active() && ws_nw_configured_offset() > 0 ? 1 : 0; }
int nw_extra() { return ws_nw_extra(); }
// The offset counts twice, once for each side: a width of 320 with an offset of 53 gives 426.
int ws_display_width() { return ws_disp_w() + 2 * ws_nw_configured_offset(); }
void smooth_60(uint32_t* pixels, int width, int rows, int allowed) {
    smooth_60_present(pixels, static_cast<unsigned>(std::max(width, 0)), static_cast<unsigned>(std::max(rows, 0)),
                      allowed != 0);
}
bool window_size(int* w, int* h) { return platform::window_size(host_window(), w, h); }

// Filled by position, so the order must match the members of PresentNeighbours. Two entries with
// the same signature can be swapped without a compile error.
const PresentNeighbours kRealNeighbours{
    gpu_get_display_info,
    gpu_depth24_present_hold_tick,
    mdec_active,
    psx_netplay_is_resimulating,
    psx_netplay_sim_tick,
    psx_netplay_rb_fmv_media_active,
    catchup_live_present,
    netplay_hold_last_present_tick,
    no_local_view,
    netplay_local_viewport_slot,
    netplay_sw_forced,
    netplay_gl_dual_quality,
    netplay_note_present,
    gpu_ws_netplay_local_viewport_width,
    gpu_ws_netplay_local_viewport_base_x,
    native_wide_active,
    nw_extra,
    ws_display_width,
    gpu_ws_present_native_43,
    gr_wide_supported,
    gr_scale,
    gr_render_wide_display,
    gr_render_display_hires,
    smooth_60,
    gl_renderer_present_vram,
    gl_renderer_present_wide_fbo,
    gl_renderer_present,
    gl_renderer_present_blank,
    gl_renderer_sync_cpu,
    gl_renderer_flush_cpu_uploads,
    gl_renderer_set_fmv_filter,
    gl_renderer_note_present_depth24,
    gl_renderer_set_display_aspect,
    gl_renderer_fit_wide_aspect,
    gl_renderer_set_interpolation_suspended,
    vk_renderer_set_display_aspect,
    vk_renderer_present_blank,
    vk_renderer_present_cpu,
    vk_renderer_present_wide,
    vk_renderer_present_vram,
    vk_renderer_sync_cpu,
    window_size,
    platform::perf_counter,
    platform::perf_frequency,
};
// A changeable copy of the table. Calls made through it can be redirected with
// present_neighbours() and restored with present_neighbours_reset().
PresentNeighbours s_n = kRealNeighbours;

int clamp_scale(int v) { return std::clamp(v, 1, 4); }

bool gl_presenter() { return psx::startup::session_values().gl_presenter; }
bool vk_presenter() { return psx::startup::session_values().vk_presenter; }

// Sets a coordinate space 480 units high per scale step, with the width taken from the stored
// aspect. Without a renderer it does nothing; ensure_sw_sdl_renderer calls it again after creating
// one, so an aspect set earlier still takes effect.
void apply_logical_size() {
    if (!s_present.renderer) return;
    const int q = psx::netplay::effective_present_scale(internal_scale());
    s_present.stats.logical_width =
        psx::netplay::present_logical_width(q, s_present.stats.aspect_num, s_present.stats.aspect_den);
    platform::renderer_set_logical_size(s_present.renderer, s_present.stats.logical_width, q * 480);
}

// Driver vsync only where it can keep the guest's rate: nothing netplay or interpolation
// paces, vsync neither given up nor off, and a panel at 98 % of the guest's rate or more.
bool software_vsync_wanted() {
    const auto& session = psx::startup::session_values();
    const PresentCadence& c = present_cadence();
    if (session.netplay_pacing || psx_netplay_active() || c.interpolation_on || g_present_vsync_disabled) return false;
    if (host_driver_vsync_unreliable()) return false;
    if (session.vsync_mode != 1 && session.vsync_mode != -1) return false;
    if (c.host_refresh_hz <= 0 || c.guest_interval_ms <= 0) return false;
    // An NTSC interval of 16.683 ms is 59.94 Hz, so the limit is about 58.74 Hz: a 59 Hz panel
    // qualifies and a 50 Hz panel does not. For PAL at 20 ms the limit is 49 Hz.
    return c.host_refresh_hz >= 0.98 * (1000.0 / c.guest_interval_ms);
}

uint64_t ticks_to_ms(uint64_t ticks) {
    const uint64_t f = s_n.perf_frequency();
    // A frequency of 0 gives 0 ms, which avoids the division and means no present counts as slow.
    return f ? ticks * 1000 / f : 0;
}

// The shot as 3 bytes a pixel, published whole or not at all.
bool write_png(const char* path, int w, int h, const std::vector<uint32_t>& argb) {
    // Refuses an empty picture or a buffer shorter than w * h, because the loop below reads one
    // entry for each output pixel.
    if (w <= 0 || h <= 0 || argb.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    for (size_t i = 0; i * 3 < rgb.size(); ++i) {
        // Red, green and blue are taken from the top down and alpha is dropped: 0xFF102030 becomes
        // the bytes 10 20 30.
        rgb[i * 3 + 0] = static_cast<uint8_t>(argb[i] >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(argb[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(argb[i]);
    }
    std::string why;
    if (platform::png_write_rgb(path, rgb.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(h), &why))
        return true;
    std::fprintf(stderr, "vavadadiz: present shot %s failed: %s\n", path, why.c_str());
    return false;
}

// E: the picture through the window's 2D renderer.
void software_present(int w, int h, int lines, bool box_43, bool depth24) {
    if (ensure_sw_sdl_renderer() != 0) return;
    const int q = s_n.netplay_sw_gpu_mode() ? 1 : std::max(1, internal_scale());
    // Filtering at the lower edge must see black, so the row below the picture is part of
    // the texture whenever it is written.
    const bool black_row = h < q * 576;
    // The texture may be larger than the picture, as it only grows. Uploads and the copy therefore
    // name their own rectangle instead of using the whole texture.
    if (ensure_sdl_present_texture(std::max(1, w), std::max(1, h) + (black_row ? 1 : 0)) != 0) return;
    const platform::Rect area{0, 0, w, h};
    platform::texture_update(s_present.texture, &area, s_present.pixels, w * 4);
    GpuDisplayInfo info{};
    s_n.display_info(&info);
    gpu_timeline_note(6, 3, info.vram_x | (info.vram_y << 16));
    if (black_row && w > 0) {
        s_present.black_row.assign(static_cast<size_t>(w), kOpaqueBlack);
        const platform::Rect row{0, h, w, 1};
        platform::texture_update(s_present.texture, &row, s_present.black_row.data(), w * 4);
    }

    const int logical = s_present.stats.logical_width;
    platform::Rect dst;
    // A boxed picture is 640 units wide per scale step and centred in the logical width. At scale
    // 1 with a logical width of 853, x is (853 - 640) / 2 = 106.
    dst.width = box_43 ? q * 640 : logical;
    dst.x = (logical - dst.width) / 2;
    dst.y = 0;
    dst.height = q * 480;
    // Short pictures keep their line height instead of being stretched: 224 lines at scale 1 give
    // a height of 480 * 224 / 240 = 448 and a top edge at 16. From 240 lines up the full height is
    // used.
    if (box_43 && lines >= 1 && lines <= 239) {
        dst.height = std::max(1, q * 480 * lines / 240);
        dst.y = (q * 480 - dst.height) / 2;
    }
    // 24-bit pictures use nearest whatever the filter setting says. The mode is compared with the
    // last one set, so the texture is touched only on a change.
    const int mode = depth24 || !s_present.config.present_filter ? 1 : 0;
    if (mode != s_present.scale_mode) {
        platform::texture_set_scale_mode(s_present.texture,
                                         mode ? platform::ScaleMode::Nearest : platform::ScaleMode::Linear);
        s_present.scale_mode = mode;
    }
    const platform::Rect src{0, 0, w, h};
    // The clock starts before the clear, so the time tested below covers the copy and the OSD as
    // well as the present itself.
    const uint64_t start = s_n.perf_counter();
    platform::renderer_clear(s_present.renderer, 0, 0, 0);
    platform::renderer_copy(s_present.renderer, s_present.texture, &src, &dst);
    host_osd_draw(s_present.renderer);
    // These two rectangles and the flag let present_hold_software_frame draw the same picture
    // again from the texture, without the pixel buffer.
    s_present.stats.last_source = src;
    s_present.stats.last_destination = dst;
    s_present.texture_holds_frame = true;
    latency_ring_mark(LATENCY_MARK_BEFORE_PRESENT);
    software_present_with_telemetry(s_present.renderer);
    latency_ring_mark(LATENCY_MARK_AFTER_PRESENT);
    s_n.netplay_note_present();
    ++s_present.stats.software_presents;

    if (!g_present_vsync_disabled && ticks_to_ms(s_n.perf_counter() - start) >= kSlowPresentMs) {
        ++g_present_slow_count;
        // The global flag is set only if the renderer accepted the change. If it refuses, the next
        // slow present tries again, because the count stays at or above the limit.
        if (++s_present.slow_presents >= kSlowPresentsBeforeGivingUp &&
            platform::renderer_set_vsync(s_present.renderer, false))
            g_present_vsync_disabled = 1;
    }
}

void present_blank(const GpuDisplayInfo& info) {
    // Recorded before the latch is tested, so blank frames that draw nothing still appear in the
    // ring.
    present_ring_commit(kRingBlank, static_cast<int>(info.width), static_cast<int>(info.height), 0);
    if (s_present.blank_latch && !s_present.invalidated) return;
    s_present.blank_latch = true;
    s_present.invalidated = false;
    ++s_present.stats.blank_presents;
    if (gl_presenter()) {
        s_n.gl_present_blank();
    } else if (vk_presenter()) {
        s_n.vk_present_blank();
    } else if (ensure_sw_sdl_renderer() == 0) {
        platform::renderer_clear(s_present.renderer, 0, 0, 0);
        host_osd_draw(s_present.renderer);
        software_present_with_telemetry(s_present.renderer);
    }
}

bool held_by_netplay() {
    if (!s_n.netplay_resimulating()) return false;
    const uint32_t tick = s_n.netplay_sim_tick();
    // 0 and 0xFFFFFFFF both stand for a tick that is not known. During resimulation such a tick is
    // treated like an old one.
    const bool unknown = tick == 0 || tick == 0xFFFFFFFFu;
    // With highest_tick at 120, a replay from 115 holds ticks 115 to 120 and lets 121 through.
    // Live catch-up lifts that hold, but not the one for active FMV media.
    if (s_n.netplay_fmv_media_active() ||
        ((unknown || tick <= s_present.highest_tick) && !s_n.netplay_catchup_live_present())) {
        s_n.netplay_hold_last_present();
        return true;
    }
    return false;
}

// The crop rectangle, scaled by p, to the top-left of the buffer (rows of `stride` pixels).
void move_crop_to_origin(const platform::Rect& crop, int p, int stride) {
    // Needs a crop no wider than the stride. Each row then moves to the same place or an earlier
    // one, so going from top to bottom never overwrites a row still to be read; memmove covers
    // overlap within a row.
    const int cw = crop.width * p, ch = crop.height * p;
    for (int row = 0; row < ch; ++row)
        std::memmove(s_present.pixels + static_cast<size_t>(row) * cw,
                     s_present.pixels + static_cast<size_t>(crop.y * p + row) * stride + crop.x * p,
                     static_cast<size_t>(cw) * 4);
}

// Works in stages: read the display, settle the shape, reserve pixels, then try the GPU
// presenters. Branches that return are finished; whatever falls through is built in
// s_present.pixels and goes to gl_present or software_present.
void present_picture() {
    const auto& session = psx::startup::session_values();
    if (s_present.invalidated && gl_presenter()) s_n.gl_flush_cpu_uploads();
    GpuDisplayInfo info{};
    s_n.display_info(&info);
    // Runs before the blank test so that blank frames are counted by the cutover too.
    depth24_cutover_tick(info.depth24 != 0);
    if (info.disabled || info.width == 0 || info.height == 0) {
        present_blank(info);
        return;
    }
    s_present.blank_latch = false;
    s_present.invalidated = false;

    const bool d24 = info.depth24 != 0;
    const int width = static_cast<int>(info.width);
    int lines = static_cast<int>(info.height);
    // A 24-bit picture takes its line count from the screen height when there is one. It can
    // differ from info.height, so the buffer below is sized for the larger of the two.
    if (d24 && info.screen_height) lines = static_cast<int>(info.screen_height);
    const auto& mp = mod_presentation();
    const bool projection_wait = mp.ws_deferred;
    // Three cases rule out the wide picture: 24-bit output, a projection still waiting for the
    // game, and a request for native 4:3.
    const bool native_43 = d24 || projection_wait || s_n.ws_present_native_43();
    if (gl_presenter()) s_n.gl_set_interpolation_suspended(native_43 || s_n.mdec_recently_active(2) ? 1 : 0);
    platform::Rect crop;
    const bool local_view = s_n.netplay_local_view(&crop) != 0;
    // A local view takes precedence over a viewport slot, so the slot is dropped when a crop was
    // given.
    const int slot = local_view ? -1 : s_n.netplay_local_viewport_slot();
    const bool viewport_mode = slot >= 0 && s_n.ws_viewport_width() > 0;
    // A netplay slot allows the wide picture only when it has a viewport width of its own;
    // otherwise the slot is served by half of the normal picture.
    const bool wide = !d24 && !native_43 && !projection_wait && s_n.ws_native_wide_active() && s_n.wide_supported() &&
                      !local_view && (slot < 0 || viewport_mode);
    const int wide_width = viewport_mode ? s_n.ws_viewport_width() : width + s_n.ws_nw_extra();
    bool ws_flag = mp.native_wide;
    if (projection_wait)
        ws_flag = false;
    else if (s_present.config.ws_mode_setting == 1 && !s_present.config.ws_mode_second)
        ws_flag = mp.projection_kind == 2;

    // The wide picture is drawn at gr_scale and the high-resolution one at internal_scale, so the
    // buffer takes the larger, held to 1 to 4. For 320 x 240 at scale 2 that is 76800 * 4 = 307200
    // pixels.
    const int s = clamp_scale(std::max(internal_scale(), s_n.gr_scale()));
    const int picture_width = wide ? wide_width : width;
    const size_t need = static_cast<size_t>(std::max(lines, static_cast<int>(info.height))) *
                        static_cast<size_t>(picture_width) * static_cast<size_t>(s * s);
    if (!ensure_sdl_pixel_buf_capacity(need)) return;
    // Committed with the intended kind before any path has run. The pointer is kept because the
    // CPU path corrects the record if the wide picture fails.
    PresentRecord* record = present_ring_commit(native_43 ? kRingNative43
                                                : wide    ? kRingWide
                                                          : kRingPlain,
                                                width, lines, picture_width);
    const int filter = s_present.config.present_filter ? 1 : 0;
    const int x = static_cast<int>(info.vram_x), y = static_cast<int>(info.vram_y);

    if (gl_presenter() && !s_n.netplay_sw_gpu_mode()) {
        if (local_view) {
            s_n.gl_present_vram(x + crop.x, y + crop.y, crop.width, crop.height, filter, 1);
            return;
        }
        if (!d24 && slot >= 0 && !viewport_mode) {
            // Slot 1 gets the right half, other slots the left. With an odd width of 321 each half
            // is 160 and the right one starts at x + 161, so the middle column is shown to
            // neither.
            const int half = width / 2;
            s_n.gl_present_vram(slot == 1 ? x + (width - half) : x, y, half, lines, filter, 0);
            s_n.netplay_note_present();
            return;
        }
        // 24-bit pictures skip these presents and go on to the CPU picture below.
        if (!d24) {
            if (!wide) {
                s_n.gl_present_vram(x, y, width, lines, filter, ws_flag || native_43 ? 1 : 0);
                return;
            }
            const int base = viewport_mode ? s_n.ws_viewport_base_x() : x;
            if (s_n.gl_present_wide_fbo(base, y, lines, filter)) return;
            // The wide present failed, so the picture will be built on the CPU instead; the CPU
            // copy is brought up to date before it is read.
            s_n.gl_sync_cpu();
        }
    } else if (vk_presenter() && (local_view || slot < 0)) {
        if (d24) {
            // The picture is built from the CPU copy: what the GPU drew there comes back first.
            s_n.vk_sync_cpu();
            depth24_stage_scanout(&info, s_present.pixels, static_cast<unsigned>(width));
            s_n.vk_present_cpu(s_present.pixels, width, lines, 0, native_43 ? 1 : 0);
        } else if (wide) {
            if (!s_n.vk_present_wide(x, y, lines, filter))
                s_n.vk_present_vram(x, y, width, lines, filter, ws_flag || native_43 ? 1 : 0);
        } else {
            s_n.vk_present_vram(x, y, width, lines, filter, ws_flag || native_43 ? 1 : 0);
        }
        s_n.netplay_note_present();
        return;
    }

    // The CPU picture.
    const bool sw_gpu = s_n.netplay_sw_gpu_mode() != 0;
    // Output pixels per guest pixel along each axis. The OpenGL and 24-bit cases stay at 1.
    int p = 1;
    if (!gl_presenter() && !(sw_gpu && !s_n.netplay_gl_dual_quality()))
        p = d24 || internal_scale() < 2 ? 1 : internal_scale();
    int pic_w = width;
    bool painted = false;
    bool wide_picture = false;
    if (wide) {
        const int g = std::max(1, s_n.gr_scale());
        // The buffer was sized with a scale of at most 4, while g has no upper limit. The capacity
        // is therefore tested again, and a picture that does not fit falls back to the plain one.
        const size_t wide_need = static_cast<size_t>(lines) * g * static_cast<size_t>(wide_width) * g;
        const int base = viewport_mode ? s_n.ws_viewport_base_x() : x;
        if (s_present.capacity >= wide_need &&
            s_n.render_wide_display(s_present.pixels, wide_width * g * 4, base, y, lines) >= 1) {
            p = g;
            pic_w = wide_width;
            painted = true;
            wide_picture = true;
        } else {
            // The record must describe what is really shown, so kind and width go back to the
            // plain picture and the fallback is marked.
            record->kind = kRingPlain;
            record->fallback = 1;
            record->picture_width = static_cast<uint16_t>(width);
        }
    }
    if (!painted) {
        if (p < 2 || sw_gpu) {
            if (d24)
                depth24_stage_scanout(&info, s_present.pixels, static_cast<unsigned>(width));
            else
                cpu_picture_plain(info, s_present.pixels, width, lines);
            p = sw_gpu ? p : 1;
        } else {
            s_n.render_display_hires(s_present.pixels, width * p * 4, x, y, width, lines);
        }
    }
    int out_w = pic_w * p, out_h = lines * p;
    // Everything but a wide picture is boxed to 4:3, and a local crop is boxed in any case.
    bool box_43 = !wide_picture;
    if (local_view) {
        move_crop_to_origin(crop, p, out_w);
        out_w = crop.width * p;
        out_h = crop.height * p;
        box_43 = true;
    }
    s_n.smooth_60_present(s_present.pixels, out_w, out_h,
                          !gl_presenter() && !vk_presenter() && !d24 && !native_43 ? 1 : 0);
    const size_t n = static_cast<size_t>(out_w) * static_cast<size_t>(out_h);
    // Blending works on unscaled pictures for the software window and gives way to 60 fps
    // smoothing, so the two are not applied to the same frame.
    if (!gl_presenter() && !vk_presenter() && !d24 && !wide_picture && p == 1 && !psx_smooth_60fps_enabled() &&
        present_blend_enabled())
        present_blend_apply(s_present.pixels, n);
    if (gl_presenter()) {
        s_n.gl_set_fmv_filter(host_look().fmv_filter);
        s_n.gl_note_depth24(d24 ? 1 : 0);
        GpuFmvMovieContext movie{};
        movie.cycles = psx_get_cycle_count();
        movie.frame = s_frame_count;
        movie.savestate_loads = savestate_load_count();
        movie.mdec_decodes = mdec_get_decode_count();
        movie.stream_generation = static_cast<int32_t>(cdrom_get_stream_generation());
        movie.delivered_lba = cdrom_get_delivered_lba();
        movie.setloc_lba = cdrom_get_setloc_lba();
        s_n.gl_present(s_present.pixels, out_w, out_h, d24 ? 1 : 0, box_43 ? 1 : 0, 0, &movie);
        s_n.netplay_note_present();
        return;
    }
    (void)session;
    software_present(out_w, out_h, lines, box_43, d24);
}

} // namespace

// Returns 0 when a renderer exists or could be made and -1 otherwise. Vsync is tried first where
// it is wanted; a failure there falls back to creation without it, which gets two attempts before
// the error is reported.
int ensure_sw_sdl_renderer() {
    platform::Window* window = host_window();
    if (!window) return -1;
    if (s_present.renderer) return 0;
    platform::Renderer* renderer = software_vsync_wanted() ? psx_sdl_create_renderer(window, kRendererVsync, 0)
                                                           : nullptr;
    if (!renderer) renderer = psx_sdl_create_renderer(window, 0, 0);
    if (!renderer) renderer = psx_sdl_create_renderer(window, 0, 0);
    if (!renderer) {
        std::fprintf(stderr, "vavadadiz: netplay SW present: SDL_CreateRenderer failed: %s\n", platform::last_error());
        return -1;
    }
    s_present.renderer = renderer;
    apply_logical_size();
    return 0;
}

// Prepares renderer, texture and pixel buffer ahead of the first picture, in that order because
// the texture is created from the renderer. Returns 0 or -1.
int ensure_sw_sdl_present() {
    if (ensure_sw_sdl_renderer() != 0) return -1;
    const int q = psx::netplay::effective_present_scale(internal_scale());
    if (!s_present.texture && ensure_sdl_present_texture(640 * q, 576 * q) != 0) {
        std::fprintf(stderr, "vavadadiz: netplay SW present: SDL_CreateTexture failed: %s\n", platform::last_error());
        return -1;
    }
    // The pixel buffer is reserved for a scale of at most 4, while the texture uses q as it is. At
    // q = 2 the buffer holds 640 * 576 * 4 = 1474560 pixels.
    const size_t c = static_cast<size_t>(std::min(q, 4));
    if (!ensure_sdl_pixel_buf_capacity(size_t{640} * 576 * c * c)) {
        std::fprintf(stderr, "vavadadiz: netplay SW present: staging alloc failed\n");
        return -1;
    }
    return 0;
}

// Stricter than present_hold_software_frame: it declines when no earlier picture is in the
// texture, so the caller never gets a frame with just the OSD on black.
bool present_hold_last_software_frame() {
    if (!s_present.renderer || !s_present.texture || !s_present.texture_holds_frame) return false;
    return present_hold_software_frame();
}

platform::Renderer* psx_sdl_create_renderer(platform::Window* window, uint32_t flags, int) {
    return platform::renderer_create(window, (flags & kRendererVsync) != 0);
}

// Takes ownership of the renderer. A different one replaces the old, whose texture is destroyed
// first because it belongs to that renderer; passing the current one again just updates the
// logical size.
void present_install_renderer(platform::Renderer* renderer, int logical_width, int logical_height) {
    if (renderer != s_present.renderer) {
        platform::texture_destroy(s_present.texture);
        s_present.texture = nullptr;
        // Zero sizes go with the missing texture, so the next maximum taken in
        // ensure_sdl_present_texture starts afresh.
        s_present.stats.texture_width = s_present.stats.texture_height = 0;
        platform::renderer_destroy(s_present.renderer);
        s_present.renderer = renderer;
    }
    s_present.stats.logical_width = logical_width;
    platform::renderer_set_logical_size(renderer, logical_width, logical_height);
}

// Returns 1 for success and 0 for failure, the reverse of the ensure functions that return 0 or
// -1. Growing may move the buffer, so a pointer taken from present_pixels() before the call must
// not be kept.
int ensure_sdl_pixel_buf_capacity(size_t count) {
    if (count <= s_present.capacity && s_present.pixels) return 1;
    // A count whose byte size would overflow is treated like a failed allocation. In either case
    // the old buffer and its capacity stay valid.
    void* grown =
        count <= SIZE_MAX / sizeof(uint32_t) ? std::realloc(s_present.pixels, count * sizeof(uint32_t)) : nullptr;
    if (!grown) {
        std::fprintf(stderr, "vavadadiz: failed to allocate %zu present pixels\n", count);
        return 0;
    }
    s_present.pixels = static_cast<uint32_t*>(grown);
    s_present.capacity = count;
    return 1;
}

int ensure_sdl_present_texture(int width, int height) {
    PresentStats& st = s_present.stats;
    if (s_present.texture && width <= st.texture_width && height <= st.texture_height) return 0;
    // Each side keeps its largest value so far: a 640 x 241 texture asked for 320 x 481 becomes
    // 640 x 481. Alternating picture sizes then do not recreate it each time.
    const int w = std::max(width, st.texture_width), h = std::max(height, st.texture_height);
    platform::Texture* texture = platform::texture_create(s_present.renderer, w, h);
    if (!texture) {
        std::fprintf(stderr, "vavadadiz: SDL_CreateTexture %dx%d failed: %s\n", w, h, platform::last_error());
        return -1;
    }
    const bool linear = s_present.config.present_filter;
    platform::texture_set_scale_mode(texture, linear ? platform::ScaleMode::Linear : platform::ScaleMode::Nearest);
    s_present.scale_mode = linear ? 0 : 1;
    // The old texture goes only after the new one exists, so a failed creation leaves the previous
    // one usable. Its picture is not copied over; the caller has to upload again.
    platform::texture_destroy(s_present.texture);
    s_present.texture = texture;
    st.texture_width = w;
    st.texture_height = h;
    return 0;
}

void software_present_with_telemetry(platform::Renderer* renderer) {
    char path[512];
    // A requested shot is read before renderer_present, while the composed frame is still in the
    // render target. present_shot_done is called on failure too, including when memory runs out,
    // so the request always gets an answer.
    if (present_shot_take(path, sizeof path)) {
        int w = 0, h = 0;
        bool ok = false;
        try {
            ok = platform::renderer_read_pixels(renderer, &w, &h, &s_present.shot) &&
                 write_png(path, w, h, s_present.shot);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        present_shot_done(ok ? 1 : 0);
    }
    int out_w = 0, out_h = 0;
    platform::renderer_output_size(renderer, &out_w, &out_h);
    psx_video_telemetry_compose(1, s_n.gr_scale(), 0, 0, out_w, out_h, 0, 0);
    platform::renderer_present(renderer);
    // The 2D renderer's present reports no failure.
    psx_video_telemetry_present(renderer ? 1 : 0);
}

void adaptive_display_aspect(int w, int h, int limit_w, int limit_h, int* num, int* den) {
    w = std::max(1, w);
    h = std::max(1, h);
    int a = 4, b = 3;
    // The w - 1 allows one pixel of rounding: 641 x 480 still counts as 4:3 because 1920 is not
    // above 1920, while 642 x 480 is wide. Narrower windows keep 4:3, and 64-bit products avoid
    // overflow.
    if (int64_t{3} * (w - 1) > int64_t{4} * h) {
        // Windows at or beyond the limit get the limit. With 16:9, 1920 x 1080 gives 17280 on both
        // sides and takes it; with 21:9 it stays below and is reduced by the divisor 120 to 16:9.
        if (limit_w >= 1 && limit_h > 0 && int64_t{limit_h} * w >= int64_t{limit_w} * h) {
            a = limit_w;
            b = limit_h;
        } else {
            int g = std::gcd(w, h);
            if (g < 2) g = 1;
            a = w / g;
            b = h / g;
        }
    }
    if (num) *num = a;
    if (den) *den = b;
}

void set_present_config(const PresentConfig& config) { s_present.config = config; }

void refresh_display_aspect() {
    const auto& mp = mod_presentation();
    int w = 0, h = 0;
    // If the window size cannot be read, the previous aspect stays in force.
    if (mp.adaptive_aspect && s_n.window_size(&w, &h)) {
        int num = 4, den = 3;
        adaptive_display_aspect(w, h, mp.adaptive_max_w, mp.adaptive_max_h, &num, &den);
        if (mp.native_wide && int64_t{3} * num > int64_t{4} * den)
            s_n.gl_fit_wide_aspect(s_n.ws_display_width(), &num, &den);
        PresentStats& st = s_present.stats;
        // The presenters and the logical size are told only when the ratio changed, so calling
        // this every frame does not set them again each time.
        if (num != st.aspect_num || den != st.aspect_den) {
            st.aspect_num = num;
            st.aspect_den = den;
            set_display_aspect(num, den);
            s_n.gl_set_display_aspect(num, den);
            s_n.vk_set_display_aspect(num, den);
            apply_logical_size();
            refresh_widescreen_projection();
        }
    }
    // While the projection is deferred it is not refreshed here; once the game has started, the
    // entry call takes over.
    if (mp.ws_deferred) {
        if (projection_neighbours().game_started()) widescreen_projection_game_entered();
    } else {
        refresh_widescreen_projection();
    }
}

void present_frame() {
    // The 24-bit hold is asked first, so a frame it holds neither reaches the netplay test nor
    // raises highest_tick.
    if (s_n.depth24_hold_tick()) return;
    if (held_by_netplay()) return;
    const uint32_t tick = s_n.netplay_sim_tick();
    // The unknown values are kept out: storing 0xFFFFFFFF would make every later tick look already
    // shown. The update comes after held_by_netplay, which has to compare with the earlier value.
    if (tick != 0 && tick != 0xFFFFFFFFu && tick > s_present.highest_tick) s_present.highest_tick = tick;
    present_picture();
}

// Drops what depends on earlier frames, so that the first picture after the load is not smoothed
// with, or held back by, frames from before it.
void present_note_state_loaded() {
    smooth_60_reset();
    depth24_cutover_reset();
    s_present.blank_latch = false;
    s_present.invalidated = true;
}

void software_present_set_aspect(int width, int height) {
    // A zero or negative side is ignored and the earlier aspect stays, so the logical width is
    // never computed from it.
    if (width < 1 || height < 1) return;
    s_present.stats.aspect_num = width;
    s_present.stats.aspect_den = height;
    apply_logical_size();
}

// Writes rows without padding, so out must have room for width * lines pixels.
void cpu_picture_plain(const GpuDisplayInfo& info, uint32_t* out, int width, int lines) {
    for (int row = 0; row < lines; ++row) {
        uint32_t* line = out + static_cast<size_t>(row) * width;
        for (int col = 0; col < width; ++col) line[col] = gpu_display_pixel_argb(&info, col, row);
    }
}

const PresentStats& present_stats() { return s_present.stats; }
const uint32_t* present_pixels() { return s_present.pixels; }

PresentNeighbours& present_neighbours() { return s_n; }
void present_neighbours_reset() { s_n = kRealNeighbours; }

// Returns true whenever a renderer exists, even if no earlier picture is held; the window then
// shows the OSD on black.
bool present_hold_software_frame() {
    platform::Renderer* renderer = s_present.renderer;
    if (!renderer) return false;
    platform::renderer_clear(renderer, 0, 0, 0);
    if (s_present.texture && s_present.texture_holds_frame) {
        const platform::Rect src = s_present.stats.last_source, dst = s_present.stats.last_destination;
        platform::renderer_copy(renderer, s_present.texture, &src, &dst);
    }
    host_osd_draw(renderer);
    software_present_with_telemetry(renderer);
    return true;
}

// The texture stays allocated. Only its picture is no longer offered for a repeat, until the next
// software present fills it again.
void present_forget_held_frame() { s_present.texture_holds_frame = false; }

platform::Renderer* present_software_renderer() { return s_present.renderer; }

bool present_software_path_ready() { return s_present.renderer && s_present.texture && s_present.pixels; }

void present_paths_release() {
    // The texture goes before the renderer it was created from. Clearing s_present afterwards
    // leaves null pointers, so the ensure functions build everything anew on the next present.
    platform::texture_destroy(s_present.texture);
    platform::renderer_destroy(s_present.renderer);
    std::free(s_present.pixels);
    // The settings outlive the release, while statistics, latches and the highest tick start over.
    const PresentConfig config = s_present.config;
    s_present = PresentState{};
    s_present.config = config;
}

// Goes further than a release: the settings return to their defaults, and the blend, smoothing and
// 24-bit state kept elsewhere is reset as well.
void present_paths_reset() {
    present_paths_release();
    s_present.config = PresentConfig{};
    g_present_slow_count = 0;
    present_blend_reset();
    smooth_60_reset();
    depth24_present_reset();
}

} // namespace psx::frontend
