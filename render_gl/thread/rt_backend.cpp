// GL_RT_BACKEND: each slot records its operation into the render thread's ring, takes the
// context and runs the direct operation, or answers from a mirror the emulator thread keeps.
// The replay side (rth_dispatch) reads the same payload layouts back.
#include "render_gl/thread/rt_backend.h"
#include "render_gl/scale/live_scale.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

#include "enhance/widescreen.h"
#include "gpu/depth24.h"
#include "gpu/seams/enhance.h"
#include "gpu/seams/render_gl.h"
#include "gpu/sw/sw_renderer.h"
#include "hdassets/hd_textures.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/gl_swap_parts.h"
#include "render_gl/draw/hd_texture_cache.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/draw/projected_triangles.h"
#include "render_gl/thread/render_thread.h"
#include "render_gl/thread/rt_executor.h"
#include "render_gl/seams/host_frontend.h"
#include "render_gl/vram/vram_coherence.h"
#include "render_gl/vram/vram_coherence_api.h"
#include "render_gl/wide/wide_surfaces.h"
#include "savestate/rewind/rewind.h"

namespace psx::gl {

// The classification of the primitive being replayed. On the render thread ws_prim_backdrop_phase
// and ws_prim_tagged answer from it, because the live answers may already belong to a later
// primitive.
RtClassification t_rt_class;

namespace {

// The emulator thread's copy of state that replay changes later. The recording calls update it at
// once, so a getter can answer without waiting for the ring.
RtbMirrors s_m;
// The render thread's answers to the three widescreen questions (op 33).
int s_rt_composite[3] = {0, 0, 0};
// The overlays of the present being replayed. Its pixel pointers lead into the ring record itself,
// so they hold only while held is set.
PresentOverlaySet s_overlays;

// Signed values travel as their two's complement bits and i32 turns them back: -1 is stored as
// 0xFFFFFFFF and replays as -1.
uint32_t u(int v) { return static_cast<uint32_t>(v); }
uint32_t h16(int v) { return static_cast<uint32_t>(v) & 0xFFFFu; }
// The bits are kept, not the rounded number, so f32 on the replay side returns exactly the same
// float.
uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }
int i32(uint32_t w) { return static_cast<int>(w); }
uint16_t w16(uint32_t w) { return static_cast<uint16_t>(w); }
float f32(uint32_t w) { return std::bit_cast<float>(w); }

// Recording is for the emulator thread while the render thread owns the context.
bool mirrors_answer() { return s_rt_mode && !rt_is_render_thread() && !rt_held_by_caller(); }

// Packs the widescreen class of the current primitive into the record's sub field. It is asked
// now, at recording, since the answer changes with each primitive. 0 means no wide surface or no
// stretch; in phase mode bit 0 is set and the phase sits in bits 2 and 3, so phase 2 gives 9;
// otherwise a tagged primitive gives 3 and an untagged one 1.
int sub_flags() {
    if (s_m.wide_width <= 0 || !g_ws_bd_stretch_on) return 0;
    if (g_ws_bd_phase_mode) return 1 + 4 * (psx_ws_prim_in_backdrop(0) & 3);
    return psx_ws_prim_is_tagged() ? 3 : 1;
}

// The word count is taken from the braced list, so it cannot drift from what is written. Two words
// make an 8-byte payload and, with header and alignment, a 32-byte record. The order of the words
// is the layout rth_dispatch reads by index.
template <size_t N>
bool rec(int op, int sub, const uint32_t (&words)[N]) {
    return rth_rec_ints(op, sub, static_cast<int>(N), words) != 0;
}

// A slot without a framebuffer is reported as -1, the mark target_accepted takes for a free slot.
void live_targets(int out[4]) {
    for (int i = 0; i < kWideSlots && i < 4; ++i) out[i] = s_wide[i].fbo ? s_wide[i].target_x : -1;
}

// Whether a wide target id would be accepted (and takes a free slot when it would).
bool target_accepted(int id) {
    if (!s_gl_ready || s_m.wide_width <= 0) return false;
    // An id that already has a slot is accepted before the size test, and takes no second slot.
    for (int t : s_m.targets)
        if (t == id) return true;
    // The larger of the two scales is used, since the mirror and the live value can differ while
    // records wait. At scale 4 with a wide width of 400 the surface needs 1600 and the 512 lines
    // need 2048, so a limit below 2048 refuses the id. A limit of 0 skips the test.
    const int scale = std::max(s_m.scale, s_scale);
    if (s_gpu_max_dim > 0 && (s_gpu_max_dim < s_m.wide_width * scale || s_gpu_max_dim < scale * 512)) return false;
    // The first free slot is taken in the mirror here, so a later call with the same id finds it.
    // With every slot taken by other ids the target is refused.
    for (int& t : s_m.targets) {
        if (t == -1) {
            t = id;
            return true;
        }
    }
    return false;
}

// ---- The slots.

uint16_t* rtb_init(uint16_t* vram) {
    // The context is taken before the VRAM pointers change, so that no recorded operation runs
    // against them halfway through the switch.
    if (s_rt_mode) {
        gl_rth_acquire("init");
        s_vram_main = vram;
    }
    // Read before the upload is marked closed, so that it tells the state from before this call.
    const bool hd_pending = hd_mode_switch_pending();
    hd_mode_note_upload_open(false);
    s_vram_main = vram;
    s_vram_bound = vram;
    uint16_t* result = sw_renderer_init(vram);
    if (hd_pending && !s_hd_mode) gl_renderer_set_hd_texture_mode(1);
    // Only while the caller does not hold the context are the software renderer and the HD
    // textures moved to s_vram_rt. A caller that holds it runs direct operations, and these stay
    // on the array passed in.
    if (s_rt_mode && !rt_held_by_caller() && s_vram_rt) {
        s_vram_bound = s_vram_rt;
        sw_renderer_rebind_vram(s_vram_rt);
        gpu_hd_textures_bind_vram(s_vram_rt);
    }
    return result;
}

// Not recorded: the context is taken and the change made at once. The mirrored scale is not
// touched here; rtb_mirrors_refresh copies it from s_scale.
void rtb_set_scale(int scale) {
    gl_rth_acquire("set_scale");
    glb_set_scale(scale);
}
int rtb_scale() { return mirrors_answer() ? s_m.scale : glb_scale(); }
void rtb_set_texture_filter(int filter) {
    gl_rth_acquire("texture_filter");
    glb_set_texture_filter(filter);
}
// Needs no mirror: the filter has no record of its own, and its setter changes it directly with
// the context taken.
int rtb_texture_filter() { return glb_texture_filter(); }

// The pattern of most slots below: when rth_record_mode says no, the direct operation runs on this
// thread, else the arguments go into the ring. The test must come first, as it may take the
// context or write a record of its own. The mode is stored whole here and cut to two bits at
// replay, so 5 acts as 1.
void rtb_set_semi_transparency(int enabled, int mode) {
    if (!rth_record_mode()) return glb_set_semi_transparency(enabled, mode);
    rec(kRtSemi, 0, {u(enabled), u(mode)});
}
void rtb_set_mask_bits(int set_mask, int check_mask) {
    if (!rth_record_mode()) return glb_set_mask_bits(set_mask, check_mask);
    rec(kRtMask, 0, {u(set_mask), u(check_mask)});
}
void rtb_set_texture_window(uint32_t word) {
    if (!rth_record_mode()) return glb_set_texture_window(word);
    rec(kRtTexWindow, 0, {word});
}
void rtb_set_color_modulation(int r, int g, int b, int raw) {
    if (!rth_record_mode()) return glb_set_color_modulation(r, g, b, raw);
    rec(kRtColorMod, 0, {u(r), u(g), u(b), u(raw)});
}
void rtb_set_precise_triangle(int on, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!rth_record_mode()) return glb_set_precise_triangle(on, x0, y0, x1, y1, x2, y2);
    rec(kRtPrecise, 0, {u(on), u(x0), u(y0), u(x1), u(y1), u(x2), u(y2)});
}
void rtb_set_perspective_triangle(int on, float q0, float q1, float q2) {
    if (!rth_record_mode()) return glb_set_perspective_triangle(on, q0, q1, q2);
    rec(kRtPerspective, 0, {u(on), fbits(q0), fbits(q1), fbits(q2)});
}
void rtb_set_dither(int on) {
    if (!rth_record_mode()) return glb_set_dither(on);
    rec(kRtDither, 0, {on ? 1u : 0u});
}
void rtb_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    if (!rth_record_mode()) return glb_fill_rect(x, y, w, h, colour);
    rec(kRtFillRect, 0, {u(x), u(y), u(w), u(h), h16(colour)});
}
void rtb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (!rth_record_mode()) return glb_copy_rect(sx, sy, dx, dy, w, h);
    rec(kRtCopyRect, 0, {u(sx), u(sy), u(dx), u(dy), u(w), u(h)});
}
void rtb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c) {
    if (!rth_record_mode()) return glb_draw_flat_triangle(x0, y0, x1, y1, x2, y2, c);
    rec(kRtFlatTri, sub_flags(), {u(x0), u(y0), u(x1), u(y1), u(x2), u(y2), h16(c)});
}
void rtb_draw_gouraud_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2) {
    if (!rth_record_mode()) return glb_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
    rec(kRtGouraudTri, sub_flags(), {u(x0), u(y0), h16(c0), u(x1), u(y1), h16(c1), u(x2), u(y2), h16(c2)});
}
// The packed clut_page is split into its three 16-bit fields, lowest first, in words 12 to 14. For
// 0x000300020001 these are 1, 2 and 3; replay joins them again with gpu_pack_clut_page.
void rtb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                                int v2, uint64_t clut_page) {
    if (!rth_record_mode()) return glb_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_page);
    rec(kRtTexTri, sub_flags(),
        {u(x0), u(y0), u(u0), u(v0), u(x1), u(y1), u(u1), u(v1), u(x2), u(y2), u(u2), u(v2),
         static_cast<uint32_t>(clut_page & 0xFFFF), static_cast<uint32_t>((clut_page >> 16) & 0xFFFF),
         static_cast<uint32_t>((clut_page >> 32) & 0xFFFF)});
}
// At 19 words this is the longest list that rth_dispatch reads from its word array, and it sets
// that array's size. A further argument here needs a larger array there.
void rtb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t page, int raw) {
    if (!rth_record_mode())
        return glb_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x,
                                                 clut_y, page, raw);
    rec(kRtShadedTexTri, sub_flags(),
        {u(x0), u(y0), u(u0), u(v0), c0, u(x1), u(y1), u(u1), u(v1), c1, u(x2), u(y2), u(u2), u(v2), c2, h16(clut_x),
         h16(clut_y), h16(page), u(raw)});
}
void rtb_draw_flat_rect(int x, int y, int w, int h, uint16_t c) {
    if (!rth_record_mode()) return glb_draw_flat_rect(x, y, w, h, c);
    rec(kRtFlatRect, sub_flags(), {u(x), u(y), u(w), u(h), h16(c)});
}
void rtb_draw_textured_rect(int x, int y, int w, int h, int tu, int tv, uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    if (!rth_record_mode()) return glb_draw_textured_rect(x, y, w, h, tu, tv, clut_x, clut_y, page);
    rec(kRtTexRect, sub_flags(), {u(x), u(y), u(w), u(h), u(tu), u(tv), h16(clut_x), h16(clut_y), h16(page)});
}
void rtb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint64_t clut_page) {
    if (!rth_record_mode()) return glb_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_page);
    rec(kRtTexRectScaled, sub_flags(),
        {u(x), u(y), u(w), u(h), u(u0), u(v0), u(u1), u(v1), static_cast<uint32_t>(clut_page & 0xFFFF),
         static_cast<uint32_t>((clut_page >> 16) & 0xFFFF), static_cast<uint32_t>((clut_page >> 32) & 0xFFFF)});
}
void rtb_draw_line(int x0, int y0, int x1, int y1, uint16_t c) {
    if (!rth_record_mode()) return glb_draw_line(x0, y0, x1, y1, c);
    rec(kRtLine, sub_flags(), {u(x0), u(y0), u(x1), u(y1), h16(c)});
}
void rtb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    if (!rth_record_mode()) return glb_draw_shaded_line(x0, y0, c0, x1, y1, c1);
    rec(kRtShadedLine, sub_flags(), {u(x0), u(y0), h16(c0), u(x1), u(y1), h16(c1)});
}
// The caller wants the pixels in out on return, which a record executed later could not give. So
// the context is taken and the read runs here.
int rtb_render_display(uint32_t* out, int stride, int x, int y, int w, int h) {
    gl_rth_acquire("render_display");
    return glb_render_display(out, stride, x, y, w, h);
}
int rtb_render_display_hires(uint32_t* out, int stride, int x, int y, int w, int h) {
    gl_rth_acquire("render_display_hires");
    return glb_render_display_hires(out, stride, x, y, w, h);
}
void rtb_vram_write(int x, int y, uint16_t pixel) {
    if (!rth_record_mode()) return glb_vram_write(x, y, pixel);
    rec(kRtVramWrite, 0, {u(x), u(y), h16(pixel)});
}
// A return value cannot wait for the render thread, so each read takes the context. Reading many
// pixels this way costs far less after the first call if the context is still held, as rt_acquire
// then returns at once.
uint16_t rtb_vram_read(int x, int y) {
    gl_rth_acquire("vram_read");
    return glb_vram_read(x, y);
}
// Writes its record in place instead of through rec, because the pixels follow the four words. A
// 64 by 32 upload has 2048 pixels and a payload of 16 + 4096 = 4112 bytes. With a width or height
// below 1 only the four words are recorded.
void rtb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* pixels) {
    if (!rth_record_mode()) return glb_vram_transfer_in(x, y, w, h, pixels);
    const uint32_t n = (w >= 1 && h >= 1) ? static_cast<uint32_t>(w) * static_cast<uint32_t>(h) : 0;
    // Computed in 64 bits so that the length can be compared with the 32-bit limit before it is
    // narrowed for rt_cmd_begin.
    const uint64_t len = 16 + 2ull * n;
    void* p = len <= 0xFFFFFFFFull ? rt_cmd_begin(kRtTransferIn, 0, static_cast<uint32_t>(len)) : nullptr;
    // A record over half the ring is refused. A 1024 by 512 upload is 1,048,592 bytes, too much
    // for a 1 MiB ring, so it is done directly. rt_acquire drains the ring first, which keeps the
    // upload behind the operations recorded before it.
    if (!p) {
        gl_rth_acquire("oversize_upload");
        return glb_vram_transfer_in(x, y, w, h, pixels);
    }
    const uint32_t head[4] = {u(x), u(y), u(w), u(h)};
    std::memcpy(p, head, sizeof head);
    // The pixels are copied, so the caller may reuse its buffer at once although the upload runs
    // later. Without a source the space is zeroed, since ring memory still holds bytes of older
    // records.
    if (n && pixels) std::memcpy(static_cast<uint8_t*>(p) + 16, pixels, 2ull * n);
    else if (n) std::memset(static_cast<uint8_t*>(p) + 16, 0, 2ull * n);
    rt_cmd_commit();
}
void rtb_vram_transfer_out(int x, int y, int w, int h, uint16_t* pixels) {
    gl_rth_acquire("vram_transfer_out");
    glb_vram_transfer_out(x, y, w, h, pixels);
}
// The mirror is set before the choice of path, so rtb_get_draw_area gives the new area even while
// the record is still waiting.
void rtb_set_draw_area(int x0, int y0, int x1, int y1) {
    s_m.area[0] = x0;
    s_m.area[1] = y0;
    s_m.area[2] = x1;
    s_m.area[3] = y1;
    if (!rth_record_mode()) return glb_set_draw_area(x0, y0, x1, y1);
    rec(kRtDrawArea, 0, {u(x0), u(y0), u(x1), u(y1)});
}
// Each pointer may be null when the mirror answers; that coordinate is then skipped.
void rtb_get_draw_area(int* x0, int* y0, int* x1, int* y1) {
    if (!mirrors_answer()) return glb_get_draw_area(x0, y0, x1, y1);
    if (x0) *x0 = s_m.area[0];
    if (y0) *y0 = s_m.area[1];
    if (x1) *x1 = s_m.area[2];
    if (y1) *y1 = s_m.area[3];
}
void rtb_set_draw_offset(int x, int y) {
    if (!rth_record_mode()) return glb_set_draw_offset(x, y);
    rec(kRtDrawOffset, 0, {u(x), u(y)});
}
void rtb_wide_configure(int width, int margin) {
    if (s_gl_ready) {
        // A new width, or one below 1, empties all target slots. The same width with another
        // margin keeps them and only the margin changes.
        if (width < 1 || width != s_m.wide_width) {
            std::fill(std::begin(s_m.targets), std::end(s_m.targets), -1);
            s_m.wide_active = false;
        }
        s_m.wide_width = std::max(width, 0);
        s_m.wide_margin = width >= 1 ? margin : 0;
    }
    if (!rth_record_mode()) return glb_wide_configure(width, margin);
    rec(kRtWideConfigure, 0, {u(width), u(margin)});
}
void rtb_wide_set_view(int on, int shift, int clip_left, int clip_right) {
    if (!rth_record_mode()) return glb_wide_set_view(on, shift, clip_left, clip_right);
    rec(kRtWideView, 0, {u(on), u(shift), u(clip_left), u(clip_right)});
}
// Whether the target will be active is worked out from the mirror now, as the real answer exists
// only after replay. The call may also take a slot in the mirror.
void rtb_wide_set_target(int id) {
    s_m.wide_active = target_accepted(id);
    if (!rth_record_mode()) return glb_wide_set_target(id);
    rec(kRtWideTarget, 0, {u(id)});
}
void rtb_wide_disable_target() {
    s_m.wide_active = false;
    if (!rth_record_mode()) return glb_wide_disable_target();
    rec(kRtWideTargetOff, 0, {0u});
}
void rtb_wide_clear(int id, int y, int h, uint16_t colour) {
    // Called for its side effect: a clear also gives the id a slot, and the mirror has to follow.
    // The result is not needed, because a clear does not make the target active.
    if (widescreen_ablation_mode() != 1) target_accepted(id);
    if (!rth_record_mode()) return glb_wide_clear(id, y, h, colour);
    rec(kRtWideClear, 0, {u(id), u(y), u(h), h16(colour)});
}
void rtb_wide_clear_margins(int id, int y, int h, uint16_t colour, int sides) {
    // Clearing margins takes a slot only when there is a margin, hence the extra test compared
    // with rtb_wide_clear.
    if (widescreen_ablation_mode() != 1 && s_m.wide_margin > 0) target_accepted(id);
    if (!rth_record_mode()) return glb_wide_clear_margins(id, y, h, colour, sides);
    rec(kRtWideClearMargins, 0, {u(id), u(y), u(h), h16(colour), u(sides)});
}
int rtb_render_wide_display(uint32_t* out, int stride, int id, int y, int h) {
    gl_rth_acquire("render_wide_display");
    return glb_render_wide_display(out, stride, id, y, h);
}
int rtb_wide_dump_full(uint32_t* out, size_t capacity, int* width, int* height, int id) {
    gl_rth_acquire("wide_dump_full");
    return glb_wide_dump_full(out, capacity, width, height, id);
}
void rtb_set_depth_triangle(int on, float z0, float z1, float z2) {
    if (!rth_record_mode()) return glb_set_depth_triangle(on, z0, z1, z2);
    rec(kRtDepthTri, 0, {u(on), fbits(z0), fbits(z1), fbits(z2)});
}
void rtb_hd_texture_note(int kind, int a, int b, int c, int d, int e, int f) {
    if (!rth_record_mode()) return hd_note_exec(kind, a, b, c, d, e, f);
    rec(kRtHdNote, 0, {u(kind), u(a), u(b), u(c), u(d), u(e), u(f)});
}
void rtb_vram_upload_open(int open) {
    // Read before the note below, which may change the answer.
    const bool pending = hd_mode_switch_pending();
    hd_mode_note_upload_open(open != 0);
    if (!open && pending) return;
    // With HD textures on, the context is taken as the upload opens. The VRAM writes that follow
    // then run directly, since rth_record_mode answers 0 for a thread that holds the context.
    if (open && s_hd_mode) gl_rth_acquire("hd_upload");
}
void rtb_wide_feedback_rect(int src, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b, int raw,
                            int semi) {
    if (!rth_record_mode()) return glb_wide_feedback_rect(src, sx, sy, dx, dy, w, h, r, g, b, raw, semi);
    rec(kRtWideFeedback, 0, {u(src), u(sx), u(sy), u(dx), u(dy), u(w), u(h), u(r), u(g), u(b), u(raw), u(semi)});
}
// The context is taken first, so the upload policy is applied with earlier records done and
// nothing replaying beside it.
void gl_rth_display_mode_changed() {
    gl_rth_acquire("display_mode_changed");
    depth24_upload_policy();
}

// ---- Replay.

void dispatch_present(int op, const uint8_t* payload) { rth_present_payload(op, payload); }

} // namespace

// The initialisers go by position, so their order must be that of the struct's fields. Two
// neighbours with the same signature, such as rtb_set_semi_transparency and rtb_set_mask_bits,
// could be swapped without a compile error.
const GpuRendererBackend GL_RT_BACKEND = {
    "opengl",
    rtb_init,
    rtb_set_scale,
    rtb_scale,
    rtb_set_texture_filter,
    rtb_texture_filter,
    rtb_set_semi_transparency,
    rtb_set_mask_bits,
    rtb_set_texture_window,
    rtb_set_color_modulation,
    rtb_set_precise_triangle,
    rtb_set_perspective_triangle,
    rtb_set_dither,
    rtb_fill_rect,
    rtb_copy_rect,
    rtb_draw_flat_triangle,
    rtb_draw_gouraud_triangle,
    rtb_draw_textured_triangle,
    rtb_draw_shaded_textured_triangle,
    rtb_draw_flat_rect,
    rtb_draw_textured_rect,
    rtb_draw_textured_rect_scaled,
    rtb_draw_line,
    rtb_draw_shaded_line,
    rtb_render_display,
    rtb_render_display_hires,
    rtb_vram_write,
    rtb_vram_read,
    rtb_vram_transfer_in,
    rtb_vram_transfer_out,
    rtb_set_draw_area,
    rtb_get_draw_area,
    rtb_set_draw_offset,
    rtb_wide_configure,
    rtb_wide_set_view,
    rtb_wide_set_target,
    rtb_wide_disable_target,
    rtb_wide_clear,
    rtb_wide_clear_margins,
    rtb_render_wide_display,
    rtb_wide_dump_full,
    rtb_set_depth_triangle,
    rtb_hd_texture_note,
    rtb_vram_upload_open,
    rtb_wide_feedback_rect,
    gl_rth_display_mode_changed,
};

// Answers 1 when the caller must record and 0 when it must run the direct operation. It is more
// than a question: it can take the context and can write a kRtComposite record. So call it before
// rt_cmd_begin, which refuses a second record while one is open.
int rth_record_mode() {
    if (!s_rt_mode || rt_is_render_thread() || rt_held_by_caller()) return 0;
    // A 24-bit display is not recorded: the context is taken, and the caller's operation and those
    // after it run directly while it is held.
    if (gpu_display_is_depth24()) {
        gl_rth_acquire("depth24");
        return 0;
    }
    if (s_m.wide_width <= 0) return 1;
    const int triple[3] = {gpu_ws_nw_flat_backdrop_enabled() ? 1 : 0, gpu_ws_netplay_local_viewport_width(),
                           gpu_ws_background_requires_full_composite() ? 1 : 0};
    // The three answers are sent only when they change. The record goes in ahead of the operation
    // the caller is about to write, so that one already replays with the new values. After
    // rtb_mirrors_start the first comparison always differs, since the stored flags are -1 and the
    // real ones 0 or 1.
    if (!std::equal(triple, triple + 3, s_m.composite)) {
        std::copy(triple, triple + 3, s_m.composite);
        rec(kRtComposite, 0, {u(triple[0]), u(triple[1]), u(triple[2])});
    }
    return 1;
}

bool rt_record_mode() { return rth_record_mode() != 0; }

// Copies the words into the ring and publishes them, so the array may live on the caller's stack.
// Returns 0 with nothing recorded when the count is negative or the ring refuses the record.
int rth_rec_ints(int op, int sub, int count, const uint32_t* words) {
    if (count < 0) return 0;
    void* p = rt_cmd_begin(op, sub, static_cast<uint32_t>(count) * 4u);
    if (!p) return 0;
    if (count) std::memcpy(p, words, static_cast<size_t>(count) * 4u);
    rt_cmd_commit();
    return 1;
}

// Records the address of out, split into two words, not its contents. The render thread writes
// through it later, so the buffer must stay alive until the record has executed, for instance past
// an rt_drain. True means recorded, not filled.
bool rt_record_fbo_peek(int x, int y, int width, int height, uint16_t* out) {
    const uint64_t address = reinterpret_cast<uintptr_t>(out);
    return rec(kRtFboPeek, 0,
               {u(x), u(y), u(width), u(height), static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32)});
}

// The payload is 216 bytes: three vertices of eight doubles, 64 bytes each, then six words at
// offset 192. The coordinates stay doubles, so replay draws with the same precision as a direct
// call.
bool rt_record_projected_triangle(const double* v0, const double* v1, const double* v2, int page, int clut_x,
                                  int clut_y, int raw, int semi_mode, int perspective) {
    void* p = rt_cmd_begin(kRtProjected, sub_flags(), 216);
    if (!p) return false;
    auto* b = static_cast<uint8_t*>(p);
    std::memcpy(b, v0, 64);
    std::memcpy(b + 64, v1, 64);
    std::memcpy(b + 128, v2, 64);
    const uint32_t tail[6] = {h16(page), h16(clut_x), h16(clut_y), u(raw), u(semi_mode), u(perspective)};
    std::memcpy(b + 192, tail, sizeof tail);
    rt_cmd_commit();
    return true;
}

namespace {
// Tells a replaced table from the host's own; overlay_source looks at it on each use.
bool s_overlays_replaced = false;
OverlayImageFn s_overlay_sources[5] = {};

// The host's images are read through its seam table at each use: the table is filled as
// the program starts, after this file's statics.
OverlayImageFn overlay_source(int i) {
    if (s_overlays_replaced) return s_overlay_sources[i];
    const psx::GlHostSeams& host = psx::gl_host_seams;
    const OverlayImageFn sources[5] = {host.host_osd_image, host.host_osd_volume_image, psx_rewind_overlay_image,
                                       host.psx_host_menu_overlay_image, host.host_osd_rec_image};
    return sources[i];
}
} // namespace

// Null goes back to the host's sources. Otherwise all five entries are replaced together, and each
// must be callable, as rth_record_present calls them without a test.
void rth_set_overlay_sources(const OverlayImageFn sources[5]) {
    s_overlays_replaced = sources != nullptr;
    for (int i = 0; i < 5; ++i) s_overlay_sources[i] = sources ? sources[i] : nullptr;
}

// Works in two passes, since the ring needs the full length before any byte is written: first each
// overlay is asked for its image and the sizes are added up, then the header and the pixels are
// copied. A single 200 by 50 image in slot 1 gives image_flags 2 and 40,000 bytes after the
// header.
bool rth_record_present(int op, const int* values, int count) {
    PresentPayloadHeader head{};
    head.osd_needs_present = psx::gl_host_seams.host_osd_needs_present();
    const uint32_t* pixels[5] = {};
    uint64_t len = sizeof head;
    for (int i = 0; i < 5; ++i) {
        const uint32_t* px = nullptr;
        int w = 0, h = 0;
        // A slot without a usable image leaves its flag bit clear and adds no bytes; the reader
        // skips it by that bit.
        if (!overlay_source(i)(&px, &w, &h) || !px || w < 1 || h < 1) continue;
        head.image_flags |= 1u << i;
        head.width[i] = w;
        head.height[i] = h;
        pixels[i] = px;
        len += static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u;
    }
    head.slide = psx_rewind_slide();
    // At most eight values fit in the header, while count is stored as given: with 10, eight are
    // copied and the header says 10.
    const int copied = std::clamp(count, 0, 8);
    for (int i = 0; i < copied; ++i) head.values[i] = values[i];
    head.count = count;
    void* p = len <= 0xFFFFFFFFull ? rt_cmd_begin(op, 0, static_cast<uint32_t>(len)) : nullptr;
    // Nothing has been published at this point, and the host has not been told that its overlay
    // was shown, so the caller can still present another way.
    if (!p) return false;
    auto* b = static_cast<uint8_t*>(p);
    std::memcpy(b, &head, sizeof head);
    b += sizeof head;
    for (int i = 0; i < 5; ++i) {
        if (!pixels[i]) continue;
        const size_t bytes = static_cast<size_t>(head.width[i]) * static_cast<size_t>(head.height[i]) * 4u;
        // Images lie back to back in slot order without padding; rth_overlays_install finds each
        // one by adding up the sizes before it.
        std::memcpy(b, pixels[i], bytes);
        b += bytes;
    }
    rt_cmd_commit();
    // These follow the commit so that they happen only for a present that really went into the
    // ring. They run on the recording thread and do not wait for the swap.
    psx::gl_host_seams.host_osd_present_done(0);
    ws_gate_frame_snapshot();
    rth_count_present();
    return true;
}

bool rth_wide_origin_known(int x) {
    return std::find(std::begin(s_m.targets), std::end(s_m.targets), x) != std::end(s_m.targets);
}

// Points the overlay set into the payload without copying the pixels. The ring may reuse that
// memory once the record is done, so rth_overlays_uninstall must run before the execute callback
// returns.
void rth_overlays_install(const uint8_t* payload) {
    PresentPayloadHeader head;
    std::memcpy(&head, payload, sizeof head);
    // Starts from an empty set, so a slot without an image does not keep the pointer of an earlier
    // present.
    s_overlays = PresentOverlaySet{};
    s_overlays.held = true;
    s_overlays.osd_needs_present = head.osd_needs_present;
    s_overlays.slide = head.slide;
    const uint8_t* b = payload + sizeof head;
    for (int i = 0; i < 5; ++i) {
        if (!(head.image_flags & (1u << i))) continue;
        s_overlays.pixels[i] = reinterpret_cast<const uint32_t*>(b);
        s_overlays.width[i] = head.width[i];
        s_overlays.height[i] = head.height[i];
        b += static_cast<size_t>(head.width[i]) * static_cast<size_t>(head.height[i]) * 4u;
    }
}

// Clearing held is enough, because rt_present_overlays and rt_present_needs_osd test it before
// they use anything else.
void rth_overlays_uninstall() { s_overlays.held = false; }

// Installs the overlays around the present call, so drawing code that asks rt_present_overlays
// gets the images recorded with this frame and not the host's current ones.
void rth_present_payload(int op, const uint8_t* payload) {
    rth_overlays_install(payload);
    PresentPayloadHeader head;
    std::memcpy(&head, payload, sizeof head);
    const int32_t* v = head.values;
    if (op == kRtPresentVram)
        gl_renderer_present_vram(v[0], v[1], v[2], v[3], v[4], v[5]);
    else if (op == kRtPresentWide)
        gl_renderer_present_wide_fbo(v[0], v[1], v[2], v[3]);
    rth_overlays_uninstall();
}

// Returns false and leaves out alone unless a recorded present is being replayed. The images still
// point into the ring, so use them before that present ends.
bool rt_present_overlays(OverlaySet* out) {
    if (!s_overlays.held || !out) return false;
    *out = OverlaySet{};
    for (int i = 0; i < kOverlaySlots && i < 5; ++i)
        out->images[i] = OverlayImage{s_overlays.pixels[i], s_overlays.width[i], s_overlays.height[i]};
    out->slide = s_overlays.slide;
    return true;
}

bool rt_present_needs_osd() { return s_overlays.held && s_overlays.osd_needs_present != 0; }

// Turns a record back into the direct call. The word indexes in each case mirror the list in the
// matching recording function, and the two must change together.
void rth_dispatch(int op, const uint8_t* payload, uint32_t len) {
    uint32_t w[19] = {};
    // Copies at most 76 bytes and leaves missing words at 0. Cases with longer payloads, such as
    // uploads, projected triangles and presents, read from payload itself.
    std::memcpy(w, payload, std::min<size_t>(len, sizeof w));
    auto clut_page = [&](int at) { return gpu_pack_clut_page(w16(w[at]), w16(w[at + 1]), w16(w[at + 2])); };
    switch (op) {
        case kRtSemi: glb_set_semi_transparency(i32(w[0]), i32(w[1]) & 3); break;
        case kRtMask: glb_set_mask_bits(i32(w[0]), i32(w[1])); break;
        case kRtTexWindow: glb_set_texture_window(w[0]); break;
        case kRtColorMod: glb_set_color_modulation(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3])); break;
        case kRtPrecise:
            glb_set_precise_triangle(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]), i32(w[4]), i32(w[5]), i32(w[6]));
            break;
        case kRtPerspective: glb_set_perspective_triangle(i32(w[0]), f32(w[1]), f32(w[2]), f32(w[3])); break;
        case kRtFillRect: glb_fill_rect(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]), w16(w[4])); break;
        case kRtCopyRect: glb_copy_rect(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]), i32(w[4]), i32(w[5])); break;
        case kRtFlatTri:
            glb_draw_flat_triangle(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]), i32(w[4]), i32(w[5]), w16(w[6]));
            break;
        case kRtGouraudTri:
            glb_draw_gouraud_triangle(i32(w[0]), i32(w[1]), w16(w[2]), i32(w[3]), i32(w[4]), w16(w[5]), i32(w[6]),
                                      i32(w[7]), w16(w[8]));
            break;
        case kRtTexTri:
            glb_draw_textured_triangle(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]), i32(w[4]), i32(w[5]), i32(w[6]),
                                       i32(w[7]), i32(w[8]), i32(w[9]), i32(w[10]), i32(w[11]), clut_page(12));
            break;
        case kRtShadedTexTri:
            glb_draw_shaded_textured_triangle(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]), w[4], i32(w[5]), i32(w[6]),
                                              i32(w[7]), i32(w[8]), w[9], i32(w[10]), i32(w[11]), i32(w[12]),
                                              i32(w[13]), w[14], w16(w[15]), w16(w[16]), w16(w[17]), i32(w[18]));
            break;
        case kRtFlatRect: glb_draw_flat_rect(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]), w16(w[4])); break;
        case kRtTexRect:
            glb_draw_textured_rect(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]), i32(w[4]), i32(w[5]), w16(w[6]),
                                   w16(w[7]), w16(w[8]));
            break;
        case kRtTexRectScaled:
            glb_draw_textured_rect_scaled(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]), i32(w[4]), i32(w[5]), i32(w[6]),
                                          i32(w[7]), clut_page(8));
            break;
        case kRtLine: glb_draw_line(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]), w16(w[4])); break;
        case kRtShadedLine:
            glb_draw_shaded_line(i32(w[0]), i32(w[1]), w16(w[2]), i32(w[3]), i32(w[4]), w16(w[5]));
            break;
        case kRtVramWrite: glb_vram_write(i32(w[0]), i32(w[1]), w16(w[2])); break;
        // The pixels are read straight from the ring, after the 16 bytes of x, y, width and
        // height.
        case kRtTransferIn:
            glb_vram_transfer_in(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]),
                                 reinterpret_cast<const uint16_t*>(payload + 16));
            break;
        case kRtDrawArea: glb_set_draw_area(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3])); break;
        case kRtDrawOffset: glb_set_draw_offset(i32(w[0]), i32(w[1])); break;
        case kRtWideConfigure: glb_wide_configure(i32(w[0]), i32(w[1])); break;
        case kRtWideView: glb_wide_set_view(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3])); break;
        case kRtWideTarget: glb_wide_set_target(i32(w[0])); break;
        case kRtWideTargetOff: glb_wide_disable_target(); break;
        case kRtWideClear: glb_wide_clear(i32(w[0]), i32(w[1]), i32(w[2]), w16(w[3])); break;
        case kRtWideClearMargins: glb_wide_clear_margins(i32(w[0]), i32(w[1]), i32(w[2]), w16(w[3]), i32(w[4])); break;
        // The vertices are copied out first: 3 * 8 doubles are 192 bytes, which is where the six
        // words begin.
        case kRtProjected: {
            double v[3][8];
            std::memcpy(v, payload, sizeof v);
            uint32_t t[6];
            std::memcpy(t, payload + 192, sizeof t);
            gl_renderer_draw_projected_triangle(v[0], v[1], v[2], w16(t[0]), w16(t[1]), w16(t[2]), i32(t[3]),
                                                i32(t[4]), i32(t[5]));
            break;
        }
        case kRtWideRecovery: gl_renderer_note_wide_triangle_recovery(i32(w[0])); break;
        case kRtInterpSuspend: gl_renderer_set_interpolation_suspended(i32(w[0])); break;
        case kRtPresentVram:
        case kRtPresentWide: dispatch_present(op, payload); break;
        // Kept for the ws_ functions below, so the draws replayed after this record see the
        // answers that held when they were recorded.
        case kRtComposite:
            s_rt_composite[0] = i32(w[0]);
            s_rt_composite[1] = i32(w[1]);
            s_rt_composite[2] = i32(w[2]);
            break;
        // Joins the two halves, low word first, into the address the recording thread passed, and
        // writes the pixels there.
        case kRtFboPeek: {
            const uint64_t address = static_cast<uint64_t>(w[4]) | static_cast<uint64_t>(w[5]) << 32;
            gl_renderer_fbo_peek(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]),
                                 reinterpret_cast<uint16_t*>(static_cast<uintptr_t>(address)));
            break;
        }
        case kRtDepthTri: glb_set_depth_triangle(i32(w[0]), f32(w[1]), f32(w[2]), f32(w[3])); break;
        case kRtHdNote: hd_note_exec(i32(w[0]), i32(w[1]), i32(w[2]), i32(w[3]), i32(w[4]), i32(w[5]), i32(w[6])); break;
        case kRtDither: glb_set_dither(i32(w[0])); break;
        case kRtDynApply: dyn_exec_recorded(w, len / 4); break;
        case kRtWideFeedback: {
            uint32_t f[12];
            std::memcpy(f, payload, sizeof f);
            glb_wide_feedback_rect(i32(f[0]), i32(f[1]), i32(f[2]), i32(f[3]), i32(f[4]), i32(f[5]), i32(f[6]),
                                   i32(f[7]), i32(f[8]), i32(f[9]), i32(f[10]), i32(f[11]));
            break;
        }
        default: break; // 35, 37, 38 and unknown numbers: nothing to replay here
    }
}

// Sets the stored composite answers to -1 after the refresh, which does not touch them. This makes
// the next rth_record_mode with a wide surface send them to the render thread.
void rtb_mirrors_start() {
    rtb_mirrors_refresh();
    std::fill(std::begin(s_m.composite), std::end(s_m.composite), -1);
}

// Copies the live values over the mirror. Replay changes these same values, so the copy is right
// only when no recorded operation is still waiting; otherwise the mirror would fall back to an
// older state.
void rtb_mirrors_refresh() {
    s_m.scale = s_scale;
    s_m.wide_width = wide_width();
    s_m.wide_margin = wide_margin();
    s_m.wide_active = wide_target_active();
    live_targets(s_m.targets);
    s_m.area[0] = s_draw.area_x0;
    s_m.area[1] = s_draw.area_y0;
    s_m.area[2] = s_draw.area_x1;
    s_m.area[3] = s_draw.area_y1;
}

// Returned by value, so a caller cannot change the mirror through it.
RtbMirrors rtb_mirrors() { return s_m; }

void rth_composite_get(int32_t out[3]) { std::copy(s_rt_composite, s_rt_composite + 3, out); }
void rth_composite_set(const int32_t values[3]) { std::copy(values, values + 3, s_rt_composite); }

// Drops what replay has left behind, so that the classification, the composite answers or overlay
// pointers into an old ring do not reach a later run.
void rth_forget_render_side() {
    t_rt_class = RtClassification{};
    std::fill(std::begin(s_rt_composite), std::end(s_rt_composite), 0);
    s_overlays = PresentOverlaySet{};
}

// On the render thread this and the next two answer from the last kRtComposite record, elsewhere
// from the live state. The emulator thread may be ahead, so a live answer could belong to a later
// frame than the one being drawn.
int ws_flat_backdrop() { return rt_is_render_thread() ? s_rt_composite[0] : gpu_ws_nw_flat_backdrop_enabled(); }
int ws_local_viewport_width() {
    return rt_is_render_thread() ? s_rt_composite[1] : gpu_ws_netplay_local_viewport_width();
}
int ws_full_composite() {
    return rt_is_render_thread() ? s_rt_composite[2] : gpu_ws_background_requires_full_composite();
}
int ws_prim_backdrop_phase() { return rt_is_render_thread() ? t_rt_class.phase : psx_ws_prim_in_backdrop(0); }
int ws_prim_tagged() { return rt_is_render_thread() ? t_rt_class.tagged : psx_ws_prim_is_tagged(); }

} // namespace psx::gl
