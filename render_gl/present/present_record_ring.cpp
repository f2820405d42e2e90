// One record per present, the optional pixel probe (PSX_GL_PRESENT_PROBE=1) and the present
// counters.
#include "render_gl/present/gl_present_records.h"

#include <algorithm>

#include "debug/timing/video_telemetry.h"
#include "machine/seams/frontend.h"
#include "platform/platform.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/present/gl_picture_settings.h"
#include "render_gl/present/gl_present.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/vram/present_dirty_tiles.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/thread/render_thread.h"

namespace psx::gl {
namespace {

// A record lives in slot number modulo 4096, so each new one replaces the one 4096 presents older.
constexpr uint64_t kRingSize = 4096;
GlPresentRecord s_ring[kRingSize];
uint64_t s_total = 0;

bool probe_on() { return switches::kPresentProbe.get(); }

// Clamps instead of wrapping: 40000 is stored as 32767, not as -25536.
int16_t i16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

} // namespace

// Runs the steps tied to a present, then logs it. Post effects get the viewport as passed in;
// s_pres and the ring get it as local_pair_present_shared leaves it.
void pres_record(int kind, int x, int y, int w, int h, int vx, int vy, int vw, int vh) {
    int win_w = 0, win_h = 0;
    present_window_size(&win_w, &win_h);
    psx_video_telemetry_compose(2, s_scale, w, h, win_w, win_h, vw, vh);
    if ((kind == kPresentVram || kind == kPresentWide || kind == kPresentBlended) && postfx_wanted())
        postfx_present(kind != kPresentBlended, true, vx, vy, vw, vh);
    if (kind >= kPresentVram && kind <= kPresentBlended) local_pair_present_shared(&vx, &vy, &vw, &vh);
    s_pres.native_surface_wanted = xr_native_surface_requested() && kind <= kPresentBlank;
    s_pres.view_x = vx;
    s_pres.view_y = vy;
    s_pres.view_w = vw;
    s_pres.view_h = vh;

    GlPresentRecord& r = s_ring[s_total % kRingSize];
    // The slot may hold an old record; clearing it keeps stale probe values from showing up in
    // this one.
    r = GlPresentRecord{};
    r.frame = static_cast<uint32_t>(s_frame_count);
    r.ticks_ms = static_cast<uint32_t>(psx::platform::ticks_ms());
    r.kind = static_cast<uint8_t>(kind);
    r.src_x = i16(x);
    r.src_y = i16(y);
    r.src_w = i16(w);
    r.src_h = i16(h);
    r.view_x = i16(vx);
    r.view_y = i16(vy);
    r.view_w = i16(vw);
    r.view_h = i16(vh);
    if (probe_on()) {
        // Read before the probe's own GL calls, so their errors are not charged to this present.
        r.gl_error = static_cast<uint16_t>(gl.GetError());
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        if (vw > 0 && vh > 0) {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            // GL_COLOR_ATTACHMENT0 is valid only on a framebuffer object, which stands in for the
            // window while the present thread runs.
            if (gl_renderer_present_thread_active()) gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
            // For a viewport at 240, 0 of 1440 x 1080 this samples pixel 960, 540.
            gl.ReadPixels(vx + vw / 2, vy + vh / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, r.centre_rgb);
        }
        if (kind == kPresentVram && s_hr_fbo) {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
            // The source centre in scaled VRAM pixels: a 320 x 240 rectangle at 0, 0 with scale 4
            // is read at 640, 480.
            gl.ReadPixels((x + w / 2) * s_vram_scale, (y + h / 2) * s_vram_scale, 1, 1, GL_RGB, GL_UNSIGNED_BYTE,
                          r.source_rgb);
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            r.source_sampled = 1;
        }
    }
    // Counted last, so the index becomes valid only once its record is filled.
    ++s_total;
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

uint64_t gl_renderer_pres_total(void) {
    gl_entry("pres_total");
    return s_total;
}

int gl_renderer_pres_get(uint64_t index, GlPresentRecord* out) {
    gl_entry("pres_get");
    // Refuses indices not yet written and those already overwritten. After 5000 presents, 904 to
    // 4999 can be read.
    if (!out || index >= s_total || s_total - index > kRingSize) return 0;
    *out = s_ring[index % kRingSize];
    return 1;
}

void gl_renderer_present_probe_reset(void) {
    gl_entry("present_probe_reset");
    s_pres.drawn = s_pres.skipped = 0;
    s_present_dirty_marks = 0;
}

// Reads and clears, so each call reports what happened since the last take or reset; the countdown
// is only read. Null outputs are skipped, but their counters are cleared as well.
void gl_renderer_present_probe_take(uint64_t* skipped, uint64_t* presented, uint64_t* dirty_marks, int* countdown) {
    gl_entry("present_probe_take");
    if (skipped) *skipped = s_pres.skipped;
    if (presented) *presented = s_pres.drawn;
    if (dirty_marks) *dirty_marks = s_present_dirty_marks;
    if (countdown) *countdown = s_pres.countdown;
    s_pres.skipped = s_pres.drawn = 0;
    s_present_dirty_marks = 0;
}

int gl_renderer_present_rect_dirty(int x, int y, int width, int height) {
    gl_entry("present_rect_dirty");
    if (width < 1 || height < 1) return 0;
    // The rectangle is clipped to the 1024 x 512 VRAM without wrapping, with inclusive ends. Tiles
    // are 16 x 16: x 30 with width 4 covers columns 30 to 33, hence tiles 1 and 2.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width - 1, 1023), y1 = std::min(y + height - 1, 511);
    if (x1 < x0 || y1 < y0) return 0;
    for (int band = y0 >> 4; band <= (y1 >> 4); ++band)
        for (int col = x0 >> 4; col <= (x1 >> 4); ++col)
            if (present_dirty_tile(col, band)) return 1;
    return 0;
}

} // extern "C"
