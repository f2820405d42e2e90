// The GL side of render passes: a transaction backs up its rectangle in every VRAM copy,
// journals or refuses writes outside it, captures what was drawn and puts the rectangle back.
#include "render_gl/passes/pass_gl_side.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "debug/timing/frame_timing.h"
#include "gpu/depth24.h"
#include "gpu/display_state.h"
#include "gpu/gpu_ports.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/host_time.h"
#include "machine/seams/devices.h"
#include "platform/png_writer.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/postfx/frame_blend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/gl_window.h"
#include "render_gl/scale/live_scale.h"
#include "render_gl/draw/mask_stencils.h"
#include "render_gl/passes/pass_availability.h"
#include "render_gl/passes/pass_generations.h"
#include "render_gl/present/gl_present.h"
#include "render_gl/vram/present_dirty_tiles.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/passes/render_pairs.h"
#include "render_gl/passes/render_pass_gl.h"
#include "render_gl/passes/render_pass_plan.h"
#include "render_gl/thread/render_thread.h"
#include "render_gl/passes/stereo_dumps.h"
#include "render_gl/vram/vram_coherence.h"

namespace psx::gl {
namespace {

// The emulated picture is 1024 by 512 words of two bytes. Rectangles are checked against these
// bounds, and the width doubles as the row stride when rows are copied to and from the CPU
// picture.
constexpr int kVramW = 1024, kVramH = 512;
// Image 0, the frame as it stood when the generation opened, plus up to 16 in-between images. The
// highest usable index is therefore 16, which is why the insertion code stops once the count
// passes 16.
constexpr int kMaxImages = 17;
// 268,435,456 bytes. pass_gen_reserve divides it to find how many images a slot may hold, and
// gl_renderer_stereo_end refuses an eye whose size would exceed it.
constexpr uint64_t kGenBytes = uint64_t{1} << 28;

// A texture with an optional depth-stencil renderbuffer and its framebuffer.
struct Target {
    // Zero means not made. The framebuffer is the sign that the whole set exists, since
    // make_color_fbo releases the other objects when it cannot complete one.
    GLuint tex = 0, rb = 0, fbo = 0;
    int w = 0, h = 0;
};

// The bookkeeping of one generation; its pictures are in the GenImages of the same index. It
// starts valid and unpromoted in open_planned_generation, gains images as passes end, becomes
// current in pass_gen_promote and loses its valid flag when it is replaced, too old or run out.
// phases[k] belongs to tex[k] and ascends, with phase 0 at index 0.
struct Generation {
    int valid = 0, promoted = 0;
    // number comes from a counter that only grows, so it orders generations by age. guest_cycle is
    // the emulated time of opening and decides when an unpromoted generation is stale.
    uint64_t number = 0, guest_cycle = 0;
    // rect is the rectangle the pass draws in, which later passes must repeat exactly. crop is the
    // part of it that is captured, and can be smaller.
    uint32_t crop[4] = {}, rect[4] = {};
    uint32_t capture_w = 0, capture_h = 0, wide = 0, count = 0;
    uint32_t phases[kMaxImages] = {};
    // frames is how many source frames the generation spans, at least 1; it stretches both the age
    // limit and the presentation interval. flip_shown is copied from the side's setting at
    // opening, so a later change does not affect this generation.
    uint32_t frames = 1, flip_shown = 0;
    double start = 0, interval = 0;
    int display_x = -1, display_y = -1;
};

// The textures outlive the generation that used them: dropping a generation clears only its valid
// flag, and the next one in the slot draws into the same textures if the size is unchanged. count
// is the number of textures made, which can be larger than the number of images the generation
// holds.
struct GenImages {
    GLuint tex[kMaxImages] = {};
    std::atomic<uint32_t> count{0};
    std::atomic<int> w{0}, h{0};
};

// One stereo pair, index 0 left and 1 right. Bit e of staged is set once eye e has been copied in,
// so 3 means both are there. The two stages take turns: one is written while the other stays
// readable for presenting.
struct Stage {
    GLuint tex[2] = {}, fbo[2] = {};
    uint32_t w[2] = {}, h[2] = {};
    uint32_t rect[4] = {};
    uint32_t staged = 0;
    uint64_t pair_id = 0, guest_cycle = 0;
    int32_t views[2][3] = {};
};

// What the renderer believes about which copy of the picture is current. Drawing in a pass changes
// these beliefs, so they must return together with the pixels; restoring one without the other
// would leave marks that describe a picture no longer there.
struct SavedCoherence {
    VramRect cpu_stale_rect, pack_rect;
    bool cpu_stale = false;
    UploadRect uploads[kUploadListSize];
    int upload_count = 0;
    bool stencil_valid = true;
    uint64_t dirty[kPresentTileRows] = {};
    // The present path's last present: its unchanged-frame test must not compare against a pass.
    int last_kind = kPresentNone, last_x = 0, last_y = 0, last_w = 0, last_h = 0;
};

// All state of this unit. A transaction runs from transaction_begin, which fills the backups and
// sets open, to one of the end functions, which captures what was drawn and calls restore. Only
// one can be open at a time. The generations feed temporal blending and the stages feed stereo
// presentation, and both outlive the transaction that filled them.
struct Side {
    bool open = false, split = false;
    int rect[4] = {};
    int kind = 0;
    // plan_slot is the generation that passes add images to, chosen at a planned begin. presented
    // is the generation blending shows now. Either is -1 when there is none.
    int plan_slot = -1, presented = -1;
    Target backup_hr, backup_raw, backup_wide;
    GLuint backup_wide_from = 0;
    bool wide_taken = false;
    std::vector<uint16_t> backup_cpu;
    // The rectangle and scale the backups were taken for. A begin may reuse them only if all five
    // and key_wide match; -1 as x matches no legal rectangle.
    int key[5] = {-1, -1, -1, -1, -1};
    GLuint key_wide = 0;
    // True only after a restore that put everything back, because then the surfaces equal the
    // backups again. A kept view or a backup that failed midway leaves it false.
    bool backups_valid = false;
    SavedCoherence saved;
    RenderPassJournal journal{};
    // Entry i holds the GPU side of journal entry i. The targets stay allocated between passes and
    // are made again only when the size at that index changes.
    Target journal_hr[PSX_RT_JOURNAL_ENTRIES], journal_raw[PSX_RT_JOURNAL_ENTRIES];
    std::vector<uint8_t> verify_hr[2];
    std::vector<uint16_t> verify_raw[2];
    uint64_t verify_hash = 0;
    bool verify_read_ok = false;
    int verify_result = 1;
    uint64_t leaks = 0, journaled = 0, reused = 0, allocations = 0, refusal_lines = 0;
    uint64_t kept_views = 0, begin_allocations = 0;
    GlPassBeginDiag diag{};
    Generation gens[3];
    GenImages images[3];
    // A copy of gens[2].valid that can be read atomically. set_valid keeps the two equal, so the
    // flag must be changed through that function.
    std::atomic<int> third_valid{0};
    uint64_t gen_counter = 0;
    int flip_shown = 0;
    GlPassGenDiag gen_diag{};
    uint64_t dump_number = 0;
    Stage stages[2];
    // Always 0 and 1 in some order, exchanged by a successful publish.
    int writing = 0, published = 1;
    bool published_valid = false;
    // 0 shows no pair, 1 shows stereo pairs and 2 shows local pairs.
    int presentation = 0;
    uint64_t stereo_presents = 0;
    // The last VRAM present: its size and offset from the display origin.
    int crop_w = 0, crop_h = 0, crop_dx = 0, crop_dy = 0;
};
Side s;

bool verify_switch() { return switches::kRenderPassVerify.get(); }

// Returns the oldest pending error and clears the ones behind it, so that the next check sees only
// new ones. The bound of 16 ends the loop even if the driver keeps reporting errors.
GLenum first_error() {
    GLenum first = GL_NO_ERROR;
    for (int i = 0; i < 16; ++i) {
        const GLenum e = gl.GetError();
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = e;
    }
    return first;
}

void set_valid(int slot, int v) {
    s.gens[slot].valid = v;
    if (slot == 2) s.third_valid.store(v, std::memory_order_release);
}

// The handles are forgotten even when the GL functions are not loaded, so the target can always be
// made afresh later.
void release_target(Target& t) {
    if (gl.DeleteTextures) {
        delete_fbo(t.fbo);
        delete_tex(t.tex);
        if (t.rb) gl.DeleteRenderbuffers(1, &t.rb);
    }
    t = Target{};
}

// Reuses a framebuffer of the same size; else makes texture, optional depth-stencil and
// framebuffer afresh. 0 (size zeroed) when the framebuffer is incomplete.
int make_color_fbo(Target& t, int w, int h, GLenum internal_format, GLenum format, GLenum type, bool depth_stencil) {
    // Only the size is compared, so a target must be used with one format and one depth-stencil
    // choice throughout. The backups and both journal arrays keep to that.
    if (t.fbo && t.w == w && t.h == h) return 1;
    s.diag.gl_error_before = first_error();
    release_target(t);
    // gl_renderer_pass_note_cost compares this counter with its value at the begin to tell whether
    // the pass had to create objects.
    ++s.allocations;
    t.tex = make_tex(internal_format, w, h, format, type);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    if (depth_stencil) {
        gl.GenRenderbuffers(1, &t.rb);
        gl.BindRenderbuffer(GL_RENDERBUFFER, t.rb);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    const int ok = t.tex ? make_fbo(&t.fbo, t.tex, t.rb) : 0;
    s.diag.fbo_status = s_last_fbo_status;
    s.diag.gl_error = first_error();
    if (!ok) {
        release_target(t);
        return 0;
    }
    t.w = w;
    t.h = h;
    return 1;
}

// Copies between surfaces without scaling. The scissor test is switched off because it would clip
// the copy, and it stays off afterwards with framebuffer 0 bound. GL_NEAREST is the one filter GL
// accepts for stencil and for the integer raw surface.
void blit(GLuint src, GLuint dst, int sx, int sy, int dx, int dy, int w, int h, GLbitfield mask) {
    hiw_flush_queue();
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
    gl.Disable(GL_SCISSOR_TEST);
    gl.BlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, mask, GL_NEAREST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// 0 both when wide drawing is off and when no wide surface covers this x, so callers can treat the
// result as a plain yes or no.
GLuint wide_fbo_for(int x) {
    WideSlotView v;
    return wide_width() > 0 && wide_slot_at(x, &v) ? v.fbo : 0;
}

// Hashes the whole CPU picture, not only the pass rectangle: 131072 steps of 8 bytes are 1,048,576
// bytes, which is 1024 * 512 * 2. A CPU write outside the rectangle that was not undone therefore
// shows up too. memcpy reads each word without relying on alignment.
uint64_t cpu_hash() {
    uint64_t h = 0x14650FB0739D0383ull;
    if (!s_vram_bound) return h;
    const auto* words = reinterpret_cast<const unsigned char*>(s_vram_bound);
    for (int i = 0; i < 131072; ++i) {
        uint64_t w;
        std::memcpy(&w, words + size_t{8} * i, 8);
        h = (h ^ w) * 0x100000001B3ull;
    }
    return h;
}

// Both framebuffers' rectangle; false without memory.
bool verify_read(int which) {
    const int S = std::max(s_vram_scale, 1);
    const int x = s.rect[0], y = s.rect[1], w = s.rect[2], h = s.rect[3];
    try {
        s.verify_hr[which].resize(size_t{4} * w * h * S * S);
        s.verify_raw[which].resize(size_t{1} * w * h);
    } catch (const std::bad_alloc&) {
        s.verify_hr[which].clear();
        s.verify_raw[which].clear();
        return false;
    }
    // Rows are read with no padding, because the buffers are sized for tightly packed pixels.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    gl.ReadPixels(x * S, y * S, w * S, h * S, GL_RGBA, GL_UNSIGNED_BYTE, s.verify_hr[which].data());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_vram_fbo);
    gl.ReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, s.verify_raw[which].data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

// Gathers the renderer's present state into one plain value, so that pass_availability decides
// from its arguments alone. Every availability question in this unit goes through here and sees
// the state of that moment.
GlPassConditions conditions() {
    GlPassConditions c{};
    BlendPassView b{};
    interp_pass_view(&b);
    c.context = gl_context_exists() ? 1 : 0;
    c.ready = s_gl_ready;
    c.hr_fbo = s_hr_fbo != 0;
    c.blending_enabled = b.enabled;
    c.blending_suspended = b.suspended;
    c.flip_aware = b.flip_aware;
    c.guest_rate = b.guest_rate;
    c.blending_holds_frame = b.frames_held > 0;
    c.dual_cpu_authority = s_cpu_auth_dual;
    c.netplay_passes = render_pass_netplay_enabled();
    c.hires_window_mode = s_hiw_mode;
    c.hd_mode = s_hd_mode;
    c.wide = wide_width() > 0;
    c.render_thread = rt_is_render_thread();
    // The display is asked only once a context exists and the renderer is ready; before that the
    // answer is 0.
    c.depth24 = c.context && c.ready ? gpu_display_is_depth24() : 0;
    return c;
}

int availability(int kind) { return pass_availability(kind, conditions()); }

// Must run after the pending batches and uploads are flushed, so that the saved marks describe the
// same pixels as the backups.
void save_coherence() {
    SavedCoherence& c = s.saved;
    c.cpu_stale_rect = s_cpu_stale_rect;
    c.cpu_stale = s_cpu_stale;
    c.pack_rect = s_pack_rect;
    c.upload_count = upload_list(c.uploads);
    c.stencil_valid = s_stencil_valid;
    std::memcpy(c.dirty, s_present_dirty, sizeof c.dirty);
    c.last_kind = s_pres.last_kind;
    c.last_x = s_pres.last_x;
    c.last_y = s_pres.last_y;
    c.last_w = s_pres.last_w;
    c.last_h = s_pres.last_h;
}

void restore_coherence() {
    const SavedCoherence& c = s.saved;
    s_cpu_stale_rect = c.cpu_stale_rect;
    s_cpu_stale = c.cpu_stale;
    s_pack_rect = c.pack_rect;
    upload_list_restore(c.uploads, c.upload_count);
    s_stencil_valid = c.stencil_valid;
    std::memcpy(s_present_dirty, c.dirty, sizeof c.dirty);
    s_pres.last_kind = c.last_kind;
    s_pres.last_x = c.last_x;
    s_pres.last_y = c.last_y;
    s_pres.last_w = c.last_w;
    s_pres.last_h = c.last_h;
}

// Copies the crop (or the wide rows) of what is drawn now into a texture.
void capture_into(GLuint texture, const Generation* g, const uint32_t* crop, bool wide) {
    hiw_flush_queue();
    const int S = std::max(s_vram_scale, 1);
    GLuint src = s_hr_fbo;
    int sx = static_cast<int>(crop[0]) * S, sy = static_cast<int>(crop[1]) * S;
    int w = static_cast<int>(crop[2]) * S;
    const int h = static_cast<int>(crop[3]) * S;
    if (wide) {
        src = wide_fbo_for(static_cast<int>(crop[0]));
        if (!src) return;
        // On the fast path the wide surface's centre is the VRAM picture: bring it up to date.
        wide_blit_center(src, static_cast<int>(crop[0]));
        WideSlotView v;
        wide_slot_at(static_cast<int>(crop[0]), &v);
        // A wide surface has its own horizontal origin, so the copy starts at column 0 and takes
        // the full wide width, while the rows still follow the crop's y at the surface's own
        // scale.
        sx = 0;
        sy = static_cast<int>(crop[1]) * v.scale;
        w = wide_width() * v.scale;
    }
    (void)g;
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, src);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sx, sy, w, h);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void refuse_begin(const char* reason) { s.diag.reason = reason; }

// Records what the begin saw, and for a planned pass which generation it writes.
void note_begin(int kind, int status, int planned, const BlendPassView& b, int S, int w, int h) {
    s.diag.status = status;
    s.diag.active = s.open;
    s.diag.open_gen = planned;
    s.diag.hr_scale = S;
    s.diag.out_scale = s_scale;
    s.diag.source_path = b.wide == 1;
    s.diag.requested_w = w;
    s.diag.requested_h = h;
    if (kind == PSX_RT_KIND_PASS && planned) {
        uint64_t stamps[3];
        // Bit i is set when generation i is valid; generations 0 and 2 valid give binary 101, or
        // 5. The plan picks the slot to write from this mask, the presented slot and the age
        // stamps.
        uint32_t busy = 0;
        for (int i = 0; i < 3; ++i) {
            stamps[i] = s.gens[i].number;
            if (s.gens[i].valid) busy |= 1u << i;
        }
        s.plan_slot = render_pass_generation_write(s.presented, busy, stamps, 3);
    }
    if (kind == PSX_RT_KIND_PASS && s.plan_slot >= 0) {
        const Generation& g = s.gens[s.plan_slot];
        s.diag.generation = s.plan_slot;
        s.diag.valid = g.valid;
        s.diag.promoted = g.promoted;
        for (int i = 0; i < 4; ++i) s.diag.generation_rect[i] = static_cast<int32_t>(g.crop[i]);
    } else {
        s.diag.generation = -1;
    }
}

// Narrows a pass to the present crop; false when the crop falls outside the rect.
bool present_crop(int x, int y, int w, int h, uint32_t crop[4]) {
    if (s.crop_w <= 0 || s.crop_h <= 0) return true;
    const int cx = x + s.crop_dx, cy = y + s.crop_dy;
    if (s.crop_dx < 0 || s.crop_dy < 0 || cx + s.crop_w > x + w || cy + s.crop_h > y + h) return false;
    crop[0] = static_cast<uint32_t>(cx);
    crop[1] = static_cast<uint32_t>(cy);
    crop[2] = static_cast<uint32_t>(s.crop_w);
    crop[3] = static_cast<uint32_t>(s.crop_h);
    return true;
}

// Starts the planned generation with the frame as it is now; the refusal reason otherwise.
const char* open_planned_generation(int x, int y, int w, int h, const uint32_t crop[4], int cap_w, int cap_h,
                                    bool wide, int plan_frames, const BlendPassView& b) {
    // Blending can only mix pictures of the size it captures itself, so a different size is
    // refused before the slot is touched.
    if (cap_w != b.capture_w || cap_h != b.capture_h) return "capture_size";
    const int slot = s.plan_slot;
    if (slot < 0 || !pass_gen_reserve(slot, 1, cap_w, cap_h)) return "generation_reserve";
    Generation& g = s.gens[slot];
    // The flag goes down through set_valid before the record is cleared, because the plain
    // assignment would not change third_valid. It goes up again only after image 0 and its phase
    // are in place.
    set_valid(slot, 0);
    g = Generation{};
    g.number = ++s.gen_counter;
    g.guest_cycle = psx_cycle_count;
    std::memcpy(g.crop, crop, sizeof g.crop);
    g.rect[0] = static_cast<uint32_t>(x);
    g.rect[1] = static_cast<uint32_t>(y);
    g.rect[2] = static_cast<uint32_t>(w);
    g.rect[3] = static_cast<uint32_t>(h);
    g.capture_w = static_cast<uint32_t>(cap_w);
    g.capture_h = static_cast<uint32_t>(cap_h);
    g.wide = wide;
    g.frames = static_cast<uint32_t>(std::max(plan_frames, 1));
    g.flip_shown = static_cast<uint32_t>(s.flip_shown);
    g.display_x = b.display_x;
    g.display_y = b.display_y;
    // Image 0 is the picture before the pass draws anything, which is why it stands at phase 0 and
    // the in-between images follow it.
    capture_into(s.images[slot].tex[0], &g, g.crop, wide);
    g.count = 1;
    g.phases[0] = 0;
    set_valid(slot, 1);
    return nullptr;
}

// An unplanned pass draws into the generation the plan opened, which must still be its own.
const char* planned_generation_refusal(int x, int y, int w, int h) {
    const int slot = s.plan_slot;
    const Generation* g = slot >= 0 ? &s.gens[slot] : nullptr;
    if (!g || !g->valid || g->promoted || g->rect[0] != static_cast<uint32_t>(x) ||
        g->rect[1] != static_cast<uint32_t>(y) || g->rect[2] != static_cast<uint32_t>(w) ||
        g->rect[3] != static_cast<uint32_t>(h))
        return "generation_state";
    return nullptr;
}

// Saves the rect from every surface that holds it; the missing resource on failure.
const char* take_backups(int x, int y, int w, int h, int S, GLuint wide_fbo) {
    // Cleared first, so that a failure partway cannot leave a mix of old and new backups that a
    // later begin would reuse. Only a restore sets it again.
    s.backups_valid = false;
    if (!make_color_fbo(s.backup_hr, w * S, h * S, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true))
        return "backup_hr";
    // Stencil is saved with colour, because the pass changes both. The backup has a depth-stencil
    // buffer for this reason.
    blit(s_hr_fbo, s.backup_hr.fbo, x * S, y * S, 0, 0, w * S, h * S, GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (!make_color_fbo(s.backup_raw, w, h, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, false))
        return "backup_raw";
    blit(s_vram_fbo, s.backup_raw.fbo, x, y, 0, 0, w, h, GL_COLOR_BUFFER_BIT);
    s.wide_taken = false;
    if (wide_width() > 0) {
        // The wide surface is saved whenever one covers x, whether or not the capture uses it. The
        // full wide width is taken, since drawing can reach columns beyond the rectangle.
        if (const GLuint wf = wide_fbo_for(x)) {
            WideSlotView v;
            wide_slot_at(x, &v);
            const int ww = wide_width() * v.scale, wh = h * v.scale;
            if (!make_color_fbo(s.backup_wide, ww, wh, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true))
                return "backup_wide";
            blit(wf, s.backup_wide.fbo, 0, y * v.scale, 0, 0, ww, wh, GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            // Remembered so that restore can tell whether the slot at x still has the same
            // surface. If it has changed, the saved wide rows no longer belong there and are left
            // out.
            s.backup_wide_from = wf;
            s.wide_taken = true;
        }
    }
    try {
        // Only grows, so a smaller rectangle uses the front of a larger buffer. Rows are packed at
        // the rectangle's width: with w = 64, row 2 begins at word 128.
        if (s.backup_cpu.size() < size_t{1} * w * h) s.backup_cpu.resize(size_t{1} * w * h);
    } catch (const std::bad_alloc&) {
        return "backup_cpu";
    }
    if (s_vram_bound)
        for (int row = 0; row < h; ++row)
            std::memcpy(&s.backup_cpu[size_t{1} * row * w], s_vram_bound + (y + row) * kVramW + x, size_t{2} * w);
    save_coherence();
    s.key[0] = x;
    s.key[1] = y;
    s.key[2] = w;
    s.key[3] = h;
    s.key[4] = S;
    s.key_wide = wide_fbo;
    return nullptr;
}

// The common begin of the four kinds.
int transaction_begin(int kind, int x, int y, int w, int h, int planned, int plan_frames, int reuse) {
    s.diag = GlPassBeginDiag{};
    const int status = availability(kind);
    const bool eye = kind == PSX_RT_KIND_STEREO || kind == PSX_RT_KIND_LOCAL_PAIR;
    // A split transaction is one that gl_renderer_local_view_end may close, with the choice of
    // keeping the drawn colour. A local pair counts as split only under dual CPU authority.
    const bool split = kind == PSX_RT_KIND_LOCAL_VIEW || (kind == PSX_RT_KIND_LOCAL_PAIR && s_cpu_auth_dual);
    BlendPassView b{};
    interp_pass_view(&b);
    const int S = std::max(s_vram_scale, 1);
    note_begin(kind, status, planned, b, S, w, h);
    if (status) return refuse_begin("gl_status"), 0;
    if (s.open) return refuse_begin("gl_active"), 0;
    // The far edges may touch the bounds but not pass them: x = 960 with w = 64 ends at 1024 and
    // is accepted.
    if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > kVramW || y + h > kVramH) return refuse_begin("rect_range"), 0;

    s.begin_allocations = s.allocations;
    // Queued draws and uploads belong to the time before the pass. If they were still waiting they
    // would land after the backups and be undone together with the pass.
    flush_batches(kSitePassBegin);
    flush_cpu_upload();

    const GLuint wide_fbo = b.wide == 1 ? wide_fbo_for(x) : 0;
    const bool wide = wide_fbo != 0;
    s.diag.wide = wide;
    uint32_t crop[4] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w),
                        static_cast<uint32_t>(h)};
    // Only plain passes are narrowed. A wide capture takes the full wide width, and eyes are
    // copied as the full rectangle.
    if (kind == PSX_RT_KIND_PASS && !split && !wide && !present_crop(x, y, w, h, crop))
        return refuse_begin("present_crop"), 0;
    // The capture is in scaled pixels: scale 2 with a 320 by 240 crop gives 640 by 480.
    const int cap_w = S * (wide ? wide_width() : static_cast<int>(crop[2]));
    const int cap_h = S * static_cast<int>(crop[3]);
    s.diag.capture_w = cap_w;
    s.diag.capture_h = cap_h;

    if (kind == PSX_RT_KIND_PASS) {
        const char* refused = planned ? open_planned_generation(x, y, w, h, crop, cap_w, cap_h, wide, plan_frames, b)
                                      : planned_generation_refusal(x, y, w, h);
        if (refused) return refuse_begin(refused), 0;
    } else if (eye) {
        // Both eyes write the rectangle to the same stage, so the stage keeps that of the eye
        // begun last.
        Stage& st = s.stages[s.writing];
        st.rect[0] = static_cast<uint32_t>(x);
        st.rect[1] = static_cast<uint32_t>(y);
        st.rect[2] = static_cast<uint32_t>(w);
        st.rect[3] = static_cast<uint32_t>(h);
    }

    // The backups must hold every word: after the pass the saved state has no upload packs
    // left to bring them, and a kept pass's colour must never be packed.
    upload_packs_flush();
    // The caller's reuse flag says that the surfaces have not changed since the last restore; the
    // key and backups_valid are what can be checked here. All three are needed to skip the copies,
    // and the saved coherence from the earlier begin is then used again as well.
    const bool same_key =
        s.key[0] == x && s.key[1] == y && s.key[2] == w && s.key[3] == h && s.key[4] == S && s.key_wide == wide_fbo;
    if (reuse && s.backups_valid && same_key) {
        ++s.reused;
    } else {
        if (const char* missing = take_backups(x, y, w, h, S, wide_fbo)) {
            s.diag.resource = missing;
            return refuse_begin(missing), 0;
        }
    }

    // Set before the verification read below, which takes its area from s.rect.
    s.rect[0] = x;
    s.rect[1] = y;
    s.rect[2] = w;
    s.rect[3] = h;
    s.kind = kind;
    if (verify_switch()) {
        s.verify_read_ok = verify_read(0);
        s.verify_hash = cpu_hash();
    }
    // The journal starts empty, so its entries cover only writes made while this transaction is
    // open.
    s.journal.count = 0;
    s.open = true;
    s.split = split;
    return 1;
}

// Puts the rectangle back; keep leaves the drawn colour in the high-resolution surface.
void restore(bool keep) {
    if (!s.open) return;
    // The pass's uploads get their words now, as writes the pass was allowed keep them; the
    // backups then undo the rest.
    upload_packs_flush();
    const int S = std::max(s_vram_scale, 1);
    // Newest first, because entries may overlap. If entry 1 saved an area that had already been
    // changed after entry 0, undoing 1 and then 0 ends with the oldest pixels, while the other
    // order would bring the changed ones back.
    for (int i = s.journal.count - 1; i >= 0; --i) {
        const int jx = s.journal.x[i], jy = s.journal.y[i], jw = s.journal.w[i], jh = s.journal.h[i];
        if (s.journal_hr[i].fbo)
            blit(s.journal_hr[i].fbo, s_hr_fbo, 0, 0, jx * S, jy * S, jw * S, jh * S,
                 GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (s.journal_raw[i].fbo) blit(s.journal_raw[i].fbo, s_vram_fbo, 0, 0, jx, jy, jw, jh, GL_COLOR_BUFFER_BIT);
    }
    if (s_vram_bound) render_pass_journal_rollback(&s.journal, s_vram_bound, kVramW);
    s.journal.count = 0;
    const int x = s.rect[0], y = s.rect[1], w = s.rect[2], h = s.rect[3];
    // A kept view leaves only its colour in the high-resolution surface. Stencil, the raw surface
    // and the CPU words still return to what they were before.
    blit(s.backup_hr.fbo, s_hr_fbo, 0, 0, x * S, y * S, w * S, h * S,
         keep ? GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    blit(s.backup_raw.fbo, s_vram_fbo, 0, 0, x, y, w, h, GL_COLOR_BUFFER_BIT);
    if (s.wide_taken && s.backup_wide_from && wide_fbo_for(x) == s.backup_wide_from) {
        WideSlotView v;
        wide_slot_at(x, &v);
        blit(s.backup_wide.fbo, s.backup_wide_from, 0, 0, 0, y * v.scale, s.backup_wide.w, s.backup_wide.h,
             keep ? GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // The rows are clamped to the picture, and their wide stencil is marked stale after the
        // copy.
        wide_stencil_stale_rows(std::max(y, 0), std::min(y + h, kVramH));
    }
    if (s_vram_bound)
        for (int row = 0; row < h; ++row)
            std::memcpy(s_vram_bound + (y + row) * kVramW + x, &s.backup_cpu[size_t{1} * row * w], size_t{2} * w);
    restore_coherence();
    s.open = false;
    s.split = false;
    // After a kept view the surface holds new colour, so the backups no longer equal it and the
    // next begin must take them again.
    s.backups_valid = !keep;
    if (keep) {
        // Must follow restore_coherence, which overwrites the dirty tiles with the saved ones and
        // would erase this mark. The last column and row are inclusive: x = 0 with w = 320 marks
        // up to 319.
        present_mark_tiles(x, y, std::min(x + w - 1, kVramW - 1), std::min(y + h - 1, kVramH - 1));
        s.verify_result = 1;
    } else if (verify_switch()) {
        // A failed read at either end counts as a mismatch. A kept view is reported as 1 without
        // comparing, since its colour is meant to differ.
        bool same = s.verify_read_ok && verify_read(1);
        same = same && s.verify_hr[0] == s.verify_hr[1] && s.verify_raw[0] == s.verify_raw[1];
        s.verify_result = same && cpu_hash() == s.verify_hash ? 1 : 0;
    }
}

// Where generation g's image for the phase goes: after image 0, ascending.
void add_generation_image(int slot, uint32_t phase) {
    Generation& g = s.gens[slot];
    const uint32_t count = g.count;
    const uint32_t cap = render_pass_memory_cap(static_cast<int32_t>(g.capture_w), static_cast<int32_t>(g.capture_h));
    if (count > 16 || count >= cap ||
        !pass_gen_reserve(slot, static_cast<int>(count) + 1, static_cast<int>(g.capture_w),
                          static_cast<int>(g.capture_h)))
        return;
    GenImages& im = s.images[slot];
    // The picture is first captured into the texture after the last image, and then only handles
    // are moved, so no pixels are copied a second time.
    capture_into(im.tex[count], &g, g.crop, g.wide != 0);
    // Finds the place from the back. With phases 0, 100, 300 and a new 200, k = 3 sees 300 and
    // goes on, k = 2 sees 100 and gives j = 2. The 300 moves to index 3 and the result is 0, 100,
    // 200, 300. An equal phase goes after the existing one, and index 0 is never displaced.
    uint32_t j = 1;
    for (uint32_t k = count; k >= 2; --k)
        if (phase >= g.phases[k - 1]) {
            j = k;
            break;
        }
    const GLuint t = im.tex[count];
    for (uint32_t k = count; k > j; --k) {
        im.tex[k] = im.tex[k - 1];
        g.phases[k] = g.phases[k - 1];
    }
    im.tex[j] = t;
    g.phases[j] = phase;
    g.count = count + 1;
}

void stage_reset() { s.stages[s.writing].staged = 0; }

// Alignment 1 keeps rows unpadded: 321 pixels are 963 bytes, which GL's default alignment of 4
// would stretch to 964 and so run past the buffer.
bool read_rgb(GLuint fbo, int w, int h, std::vector<uint8_t>& out) {
    try {
        out.resize(size_t{3} * w * h);
    } catch (const std::bad_alloc&) {
        return false;
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

// Table functions for the machine side.
int t_status(int kind) {
    switch (kind) {
        case PSX_RT_KIND_PASS: return gl_renderer_pass_unavailable();
        case PSX_RT_KIND_STEREO: return gl_renderer_stereo_unavailable();
        case PSX_RT_KIND_LOCAL_VIEW: return gl_renderer_local_view_unavailable();
        default: return gl_renderer_local_pair_unavailable();
    }
}
void t_diag(RenderPassGlDiag* out) {
    *out = RenderPassGlDiag{};
    out->reason = s.diag.reason;
    out->failed_resource = s.diag.resource;
    out->status = s.diag.status;
    out->scale = s.diag.out_scale;
    out->vram_scale = s.diag.hr_scale;
    out->width = s.diag.capture_w;
    out->height = s.diag.capture_h;
    out->gen_x = s.diag.generation_rect[0];
    out->gen_y = s.diag.generation_rect[1];
    out->gen_w = s.diag.generation_rect[2];
    out->gen_h = s.diag.generation_rect[3];
    out->fbo_status = s.diag.fbo_status;
    out->gl_errors = s.diag.gl_error;
}
// Reports success whether or not an image was added; the pass is closed in either case.
int t_pass_end(int32_t phase, int commit) {
    gl_renderer_pass_end(phase, commit);
    return 1;
}
void t_scene_counts(uint32_t* prims, uint32_t* tex) {
    *prims = static_cast<uint32_t>(s_batch_counters.prims_marked);
    *tex = static_cast<uint32_t>(s_batch_counters.tex_triangles);
}
uint64_t t_upload_words() { return gpu_dma_vram_upload_words(); }

// Filled by position, so the order must follow the members of RenderPassGlSide.
constexpr RenderPassGlSide kSide = {t_status,
                                    gl_renderer_pass_begin,
                                    gl_renderer_local_view_begin,
                                    gl_renderer_stereo_begin,
                                    gl_renderer_local_pair_begin,
                                    t_diag,
                                    t_pass_end,
                                    gl_renderer_stereo_end,
                                    gl_renderer_local_view_end,
                                    gl_renderer_pass_leaks,
                                    gl_renderer_pass_verify_vram,
                                    t_scene_counts,
                                    t_upload_words,
                                    gl_renderer_pass_note_cost,
                                    gl_renderer_pass_service_presents,
                                    gl_renderer_stereo_reset,
                                    gl_renderer_pass_set_flip_shown,
                                    gl_renderer_stereo_stage_reset,
                                    gl_renderer_stereo_publish,
                                    gl_renderer_stereo_stage_readback_pair,
                                    gl_renderer_stereo_set_presentation,
                                    gl_renderer_local_pair_set_presentation};

} // namespace

const RenderPassGlSide& render_pass_gl_default() { return kSide; }

bool pass_open() { return s.open; }

// Returns 0 when the write may go ahead and 1 when the caller must drop it. With no transaction
// open every write passes. A write the policy wants journaled has its old content saved first, so
// that restore can undo it; if that cannot be done, the write is refused like any other that is
// not allowed.
int pass_refuse_write(const char* name, int x, int y, int w, int h) {
    if (!s.open) return 0;
    int32_t write[4] = {x, y, w, h};
    const int32_t rect[4] = {s.rect[0], s.rect[1], s.rect[2], s.rect[3]};
    const int policy = render_pass_vram_policy(&s.journal, rect, kVramW, kVramH, 1, write);
    if (policy == PSX_RT_VRAM_ALLOW) return 0;
    if (policy == PSX_RT_VRAM_JOURNAL && s.journal.count < PSX_RT_JOURNAL_ENTRIES) {
        const int i = s.journal.count;
        const int S = std::max(s_vram_scale, 1);
        // The area is taken from write after the policy call and not from the arguments, because
        // the policy receives that array to modify.
        const int jx = write[0], jy = write[1], jw = write[2], jh = write[3];
        // The GPU targets are made before the journal entry, so a failed allocation adds no entry
        // that restore would find without its surfaces.
        bool ok = make_color_fbo(s.journal_hr[i], jw * S, jh * S, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true) &&
                  make_color_fbo(s.journal_raw[i], jw, jh, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, false);
        if (ok) {
            // Draws and uploads issued earlier must reach the surfaces before the old content is
            // copied; otherwise the journal would miss them and the rollback would erase them.
            flush_batches(kSitePassJournal);
            flush_cpu_upload();
            ok = s_vram_bound && render_pass_journal_add(&s.journal, s_vram_bound, kVramW, jx, jy, jw, jh) >= 0;
        }
        if (ok) {
            blit(s_hr_fbo, s.journal_hr[i].fbo, jx * S, jy * S, 0, 0, jw * S, jh * S,
                 GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            blit(s_vram_fbo, s.journal_raw[i].fbo, jx, jy, 0, 0, jw, jh, GL_COLOR_BUFFER_BIT);
            ++s.journaled;
            return 0;
        }
    }
    // At most eight lines are printed over the life of the process, while leaks goes on counting
    // every refusal.
    if (++s.refusal_lines <= 8)
        std::fprintf(stderr, "vavadadiz: render pass refused %s %d,%d %dx%d outside %d,%d %dx%d\n", name, write[0],
                     write[1], write[2], write[3], s.rect[0], s.rect[1], s.rect[2], s.rect[3]);
    ++s.leaks;
    return 1;
}

// Makes sure the slot has at least n textures of this size. Textures already there are kept, so
// asking for one more than before creates just one. On failure those made so far stay counted and
// usable.
bool pass_gen_reserve(int slot, int n, int w, int h) {
    if (slot < 0 || slot > 2) return false;
    // Twelve bytes a pixel is three slots of four-byte pixels, so all slots filled to the cap stay
    // within kGenBytes. At 2560 by 1920 that is 58,982,400 bytes per image step, and 268,435,456
    // divided by it allows 4 images. At 1280 by 960 the division gives 18 and kMaxImages limits it
    // to 17.
    const uint64_t bytes = w > 0 && h > 0 ? uint64_t{12} * w * h : 0;
    const uint64_t cap = bytes ? std::min<uint64_t>(kGenBytes / bytes, kMaxImages) : kMaxImages;
    if (n > kMaxImages || static_cast<uint64_t>(n) > cap) {
        s.diag.resource = "generation_slot_cap";
        return false;
    }
    GenImages& im = s.images[slot];
    // A size change discards every texture of the slot, whatever n is, since a slot holds images
    // of one size.
    if (im.w.load() != w || im.h.load() != h) {
        if (gl_context_exists() && gl.DeleteTextures)
            for (GLuint& t : im.tex) delete_tex(t);
        for (GLuint& t : im.tex) t = 0;
        im.count.store(0);
        im.w.store(w);
        im.h.store(h);
    }
    for (uint32_t k = im.count.load(); k < static_cast<uint32_t>(n); ++k) {
        s.diag.gl_error_before = first_error();
        ++s.allocations;
        im.tex[k] = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        s.diag.gl_error = first_error();
        if (!im.tex[k] || s.diag.gl_error != GL_NO_ERROR) {
            delete_tex(im.tex[k]);
            s.diag.resource = "generation_texture";
            return false;
        }
        // Raised after each texture is complete, so count never covers a handle that was not made.
        im.count.store(k + 1);
    }
    return true;
}

// Returns the number of images in the generation even when it exceeds max, so a caller must limit
// its own reading to the smaller of the two. 0 means an invalid slot or generation.
int pass_gen_images(int slot, uint32_t* phases, int max) {
    if (slot < 0 || slot > 2 || !s.gens[slot].valid) return 0;
    const int n = static_cast<int>(s.gens[slot].count);
    for (int i = 0; i < n && i < max; ++i) phases[i] = s.gens[slot].phases[i];
    return n;
}

int pass_gen_plan_slot() { return s.plan_slot; }

// Drops every GL object and all state that refers to one, including an open transaction, which is
// not restored. Everything is made again on demand by the next begin.
void pass_release_objects() {
    release_target(s.backup_hr);
    release_target(s.backup_raw);
    release_target(s.backup_wide);
    for (Target& t : s.journal_hr) release_target(t);
    for (Target& t : s.journal_raw) release_target(t);
    render_pass_journal_free(&s.journal);
    s.journal = RenderPassJournal{};
    for (int i = 0; i < 3; ++i) {
        if (gl.DeleteTextures)
            for (GLuint& t : s.images[i].tex) delete_tex(t);
        s.images[i].count.store(0);
        s.images[i].w.store(0);
        s.images[i].h.store(0);
        set_valid(i, 0);
        s.gens[i] = Generation{};
    }
    for (Stage& st : s.stages) {
        for (int e = 0; e < 2; ++e) {
            if (gl.DeleteTextures) {
                delete_fbo(st.fbo[e]);
                delete_tex(st.tex[e]);
            }
            st.fbo[e] = st.tex[e] = 0;
        }
        st = Stage{};
    }
    s.open = s.split = false;
    s.backups_valid = false;
    // One impossible key value is enough to prevent a match. backups_valid is false as well.
    s.key[0] = -1;
    s.backup_wide_from = 0;
    s.published_valid = false;
    s.plan_slot = s.presented = -1;
}

// ---- Generations as temporal blending sees them.
void pass_gen_invalidate_all() {
    for (int i = 0; i < 3; ++i) {
        // The textures and their counts stay, so the next planned pass of the same size allocates
        // nothing.
        set_valid(i, 0);
        s.gens[i].promoted = 0;
    }
    s.presented = -1;
}

int pass_gen_select(int capture_w, int capture_h, bool wide, int display_x, int display_y) {
    uint32_t mask = 0;
    uint64_t stamps[3];
    const uint64_t now = psx_cycle_count;
    for (int i = 0; i < 3; ++i) {
        Generation& g = s.gens[i];
        stamps[i] = g.number;
        if (!g.valid || g.promoted) continue;
        // A generation may wait four times its own length. One spanning 2 frames is dropped after
        // 8 vertical blanks of guest time.
        const uint64_t span = uint64_t{4} * g.frames * g_psx_vblank_cycles;
        // The first test catches a guest clock that has moved back behind the stamp; without it
        // the unsigned subtraction would have to be relied on to wrap to a huge age.
        if (g.guest_cycle > now || now - g.guest_cycle > span) {
            set_valid(i, 0);
            continue;
        }
        // With flip_shown 0 the display must still be where it was when the generation opened.
        // With flip_shown 1 it must have moved away from there, so the same position does not
        // match.
        const bool same_display = g.display_x == display_x && g.display_y == display_y;
        if (g.wide == static_cast<uint32_t>(wide) && g.capture_w == static_cast<uint32_t>(capture_w) &&
            g.capture_h == static_cast<uint32_t>(capture_h) && same_display == !g.flip_shown)
            mask |= 1u << i;
    }
    const int chosen = render_pass_generation_oldest(mask, stamps, 3);
    // No successor for this capture means that the generation shown until now belongs to a past
    // interval, so it is dropped and blending goes on without one. It is counted as unmatched only
    // if it was still valid.
    if (chosen < 0 && s.presented >= 0) {
        if (s.gens[s.presented].valid) ++s.gen_diag.unmatched;
        set_valid(s.presented, 0);
        s.gens[s.presented].promoted = 0;
        s.presented = -1;
    }
    return chosen;
}

// Only one generation is promoted at a time, so the previous one is dropped first. Promoting also
// closes the generation: a pass that ends later no longer adds images to it.
void pass_gen_promote(int slot, uint64_t start, uint64_t end) {
    if (slot < 0 || slot > 2 || !s.gens[slot].valid) return;
    if (s.presented >= 0 && s.presented != slot) {
        set_valid(s.presented, 0);
        s.gens[s.presented].promoted = 0;
    }
    Generation& g = s.gens[slot];
    s.presented = slot;
    g.promoted = 1;
    g.start = static_cast<double>(start);
    // With 1000 ticks between start and end and 2 frames, the interval is 2000 ticks, and a slot
    // at start + 500 lies at 0.25 of it.
    g.interval = static_cast<double>(end - start) * g.frames;
    // Image 0 is captured again from what is drawn now, unless the generation is of the flip_shown
    // kind, which keeps the picture taken at its opening.
    if (!g.flip_shown) capture_into(s.images[slot].tex[0], &g, g.crop, g.wide != 0);
    ++s.gen_diag.promotions;
    // Writes each image as a picture named by dump number, index and phase. Reading pixels back
    // makes the GPU finish its work, so this costs time in the middle of a present.
    if (pass_dumps_left() > 0) {
        std::vector<uint8_t> rgb;
        GLuint fbo = 0;
        for (uint32_t k = 0; k < g.count; ++k) {
            if (!make_fbo(&fbo, s.images[slot].tex[k], 0)) break;
            if (read_rgb(fbo, static_cast<int>(g.capture_w), static_cast<int>(g.capture_h), rgb)) {
                char file[PSX_DUMP_DIR_CHARS + 48];
                std::snprintf(file, sizeof file, "%s/g%03llu_%02u_a%05u.png", pass_dump_directory(),
                              static_cast<unsigned long long>(s.dump_number), k, g.phases[k]);
                std::string why;
                if (!platform::png_write_rgb(file, rgb.data(), g.capture_w, g.capture_h, &why))
                    std::fprintf(stderr, "vavadadiz: generation dump %s not written: %s\n", file, why.c_str());
            }
            delete_fbo(fbo);
        }
        ++s.dump_number;
        pass_dump_taken();
    }
}

bool pass_gen_present(uint64_t time) {
    const int slot = s.presented;
    if (slot < 0) return false;
    Generation& g = s.gens[slot];
    BlendPassView b{};
    interp_pass_view(&b);
    // Blending may have changed its capture size or wide mode since the promotion. The images
    // would not fit then, so nothing is shown, but the generation is kept.
    if (!g.valid || !g.promoted || !(g.interval > 0) || static_cast<int>(g.wide) != (b.wide == 1) ||
        g.capture_w != static_cast<uint32_t>(b.capture_w) || g.capture_h != static_cast<uint32_t>(b.capture_h))
        return false;
    const double f = (static_cast<double>(time) - g.start) / g.interval;
    uint32_t lower = 0, upper = 0;
    double t = 0;
    // Picks the two neighbouring images and the weight t between them. No answer for this position
    // means that the generation has run out, so it is dropped and counted as expired.
    if (!render_pass_gen_select_mode(g.phases, g.count, b.hold ? 1 : 0, &lower, &upper, &t, f)) {
        set_valid(slot, 0);
        g.promoted = 0;
        s.presented = -1;
        ++s.gen_diag.expired;
        return false;
    }
    if (!interp_present_pair(s.images[slot].tex[lower], s.images[slot].tex[upper], 0, static_cast<float>(t)))
        return false;
    ++s.gen_diag.pass_presents;
    if (lower != upper) ++s.gen_diag.blended_presents;
    // 65/64 is 1.015625, so a present counts as late only when it is more than 1/64 of the
    // interval beyond its end. With 2000 ticks that is from 2031.25 ticks after the start.
    if (f > 65.0 / 64.0) ++s.gen_diag.late_presents;
    return true;
}

// ---- Stereo and local pairs as the present path sees them.
int stereo_presentation_mode() { return s.presentation; }
void stereo_presentation_off() { s.presentation = 0; }
void stereo_drop_pair_stamps() {
    s.published_valid = false;
    for (Stage& st : s.stages) st.guest_cycle = 0;
}

// Fills out only when it returns true. The pair must be published, recent in guest time and have
// the same rectangle size as the present, and its kind must still be available. The textures
// remain owned by the stage, so they are valid only until that stage is written or released.
bool stereo_pair_for_present(int width, int height, StereoPair* out) {
    if (!s.published_valid || !s.presentation) return false;
    const Stage& st = s.stages[s.published];
    if (!render_pass_stereo_pair_fresh(st.guest_cycle, psx_cycle_count, g_psx_vblank_cycles)) return false;
    if (st.rect[2] != static_cast<uint32_t>(width) || st.rect[3] != static_cast<uint32_t>(height)) return false;
    const int status = s.presentation == 2 ? availability(PSX_RT_KIND_LOCAL_PAIR) : availability(PSX_RT_KIND_STEREO);
    if (status) return false;
    out->left = st.tex[0];
    out->right = st.tex[1];
    out->eye_w = static_cast<int>(st.w[0]);
    out->eye_h = static_cast<int>(st.h[0]);
    out->x = static_cast<int>(st.rect[0]);
    out->y = static_cast<int>(st.rect[1]);
    ++s.stereo_presents;
    return true;
}

// Called with what was last presented; the next pass begin uses it in present_crop to capture just
// the visible part.
void transaction_note_present(int width, int height, int dx, int dy) {
    s.crop_w = width;
    s.crop_h = height;
    s.crop_dx = dx;
    s.crop_dy = dy;
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

int gl_renderer_pass_unavailable(void) {
    gl_entry("pass_unavailable");
    return availability(PSX_RT_KIND_PASS);
}
int gl_renderer_stereo_unavailable(void) {
    gl_entry("stereo_unavailable");
    return availability(PSX_RT_KIND_STEREO);
}
int gl_renderer_local_view_unavailable(void) { return availability(PSX_RT_KIND_LOCAL_VIEW); }
int gl_renderer_local_pair_unavailable(void) {
    gl_entry("local_pair_unavailable");
    return availability(PSX_RT_KIND_LOCAL_PAIR);
}
int gl_renderer_pass_ready(void) {
    gl_entry("pass_ready");
    return availability(PSX_RT_KIND_PASS) == 0 ? 1 : 0;
}

int gl_renderer_pass_begin(int x, int y, int w, int h, int planned, int plan_frames, int reuse) {
    gl_entry("pass_begin");
    return transaction_begin(PSX_RT_KIND_PASS, x, y, w, h, planned, plan_frames, reuse);
}
int gl_renderer_stereo_begin(int x, int y, int w, int h, int reuse) {
    gl_entry("stereo_begin");
    return transaction_begin(PSX_RT_KIND_STEREO, x, y, w, h, 0, 0, reuse);
}
int gl_renderer_local_pair_begin(int x, int y, int w, int h, int reuse) {
    gl_entry("local_pair_begin");
    // Runs only when the status and open checks at the start of transaction_begin would pass, so a
    // begin refused by them does not cause this work.
    if (!s.open && availability(PSX_RT_KIND_LOCAL_PAIR) == 0) ensure_cpu();
    return transaction_begin(PSX_RT_KIND_LOCAL_PAIR, x, y, w, h, 0, 0, reuse);
}
int gl_renderer_local_view_begin(int x, int y, int w, int h) {
    gl_entry("local_view_begin");
    return transaction_begin(PSX_RT_KIND_LOCAL_VIEW, x, y, w, h, 0, 0, 0);
}

// Phase 0 is taken by the image from the planned begin, so only positive phases add one. Without
// commit the drawing is discarded. In both cases the rectangle is put back.
void gl_renderer_pass_end(int32_t phase, int commit) {
    gl_entry("pass_end");
    if (!s.open) return;
    // What the pass has drawn may still be queued; it must reach the surface before it is
    // captured, and before the rectangle is restored.
    flush_batches(kSitePassEnd);
    const int slot = s.plan_slot;
    if (phase > 0 && commit && slot >= 0 && s.gens[slot].valid && !s.gens[slot].promoted && s.gens[slot].count <= 16)
        add_generation_image(slot, static_cast<uint32_t>(phase));
    restore(false);
}

// Returns 1 when the eye was staged, or when the caller asked to discard it. 0 means that there
// was no open transaction or that a wanted eye could not be stored. Once a transaction is open,
// every way out restores the rectangle.
int gl_renderer_stereo_end(int eye, int commit) {
    gl_entry("stereo_end");
    if (!s.open) return 0;
    flush_batches(kSiteEyeEnd);
    const int S = std::max(s_vram_scale, 1);
    const int x = s.rect[0], y = s.rect[1], w = s.rect[2], h = s.rect[3];
    // Sixteen bytes a pixel are two stages of two eyes at four bytes each. The limit works out at
    // 16,777,216 scaled pixels per eye.
    if (eye >= 0 && eye < 2 && commit && uint64_t{16} * w * S * h * S <= kGenBytes) {
        Stage& st = s.stages[s.writing];
        // Errors left by earlier calls are cleared first, so that the check after the copy judges
        // only the work done here.
        drain_gl_errors();
        if (!st.fbo[eye] || st.w[eye] != static_cast<uint32_t>(w * S) || st.h[eye] != static_cast<uint32_t>(h * S)) {
            delete_fbo(st.fbo[eye]);
            delete_tex(st.tex[eye]);
            ++s.allocations;
            st.tex[eye] = make_tex(GL_RGBA8, w * S, h * S, GL_RGBA, GL_UNSIGNED_BYTE);
            gl.BindTexture(GL_TEXTURE_2D, 0);
            if (!st.tex[eye] || !make_fbo(&st.fbo[eye], st.tex[eye], 0)) {
                delete_tex(st.tex[eye]);
                st.w[eye] = st.h[eye] = 0;
            } else {
                st.w[eye] = static_cast<uint32_t>(w * S);
                st.h[eye] = static_cast<uint32_t>(h * S);
            }
        }
        if (st.fbo[eye]) blit(s_hr_fbo, st.fbo[eye], x * S, y * S, 0, 0, w * S, h * S, GL_COLOR_BUFFER_BIT);
        if (st.fbo[eye] && gl.GetError() == GL_NO_ERROR) {
            // The bit is set before the restore, while the eye texture already has its own copy of
            // the pixels, so putting the rectangle back does not affect it.
            st.staged |= 1u << eye;
            restore(false);
            return 1;
        }
    }
    restore(false);
    return commit ? 0 : 1;
}

// Closes only split transactions. For any other open one it returns 0 and leaves it open, to be
// closed by its own end function.
int gl_renderer_local_view_end(int keep) {
    gl_entry("local_view_end");
    if (!s.open || !s.split) return 0;
    flush_batches(kSiteLocalViewEnd);
    restore(keep != 0);
    if (keep) ++s.kept_views;
    return 1;
}

void gl_renderer_pass_begin_diag(GlPassBeginDiag* out) {
    gl_entry("pass_begin_diag");
    if (out) *out = s.diag;
}

uint64_t gl_renderer_pass_leaks(void) {
    gl_entry("pass_leaks");
    return s.leaks;
}
int gl_renderer_pass_verify_vram(void) {
    gl_entry("pass_verify_vram");
    return s.verify_result;
}
uint64_t gl_renderer_pass_journaled(void) {
    gl_entry("pass_journaled");
    return s.journaled;
}
uint64_t gl_renderer_pass_backups_reused(void) {
    gl_entry("pass_backups_reused");
    return s.reused;
}

void gl_renderer_pass_note_cost(uint64_t ticks) {
    gl_entry("pass_note_cost");
    BlendPassView b{};
    interp_pass_view(&b);
    // A pass that made GL objects measured their creation too.
    render_pass_note_cost_sample(ticks, s.allocations != s.begin_allocations, b.capture_w, b.capture_h);
    dynres_ledger_add(DYNRES_LEDGER_RENDER_PASS, ticks);
}

// Shows the slots that have come due while passes were using up the time. Does nothing while a
// transaction is open.
void gl_renderer_pass_service_presents(void) {
    gl_entry("pass_service_presents");
    if (s.open || availability(PSX_RT_KIND_PASS) != 0) return;
    BlendPassView b{};
    interp_pass_view(&b);
    FrameInterpolationSchedule* sched = interp_schedule();
    const uint64_t f = psx_host_perf_frequency();
    // One source frame in host ticks: a clock of 10,000,000 ticks a second at 50 frames gives
    // 200,000. Slots are served up to that far beyond the interval's end. An unknown rate gives 0
    // and so no extra time.
    const uint64_t frame = b.guest_rate > 0 ? static_cast<uint64_t>(static_cast<double>(f) / b.guest_rate) : 0;
    // The bound keeps a long backlog from holding the caller here for more than 64 presents.
    for (int guard = 0; guard < 64; ++guard) {
        uint64_t time = 0;
        const uint64_t limit = static_cast<uint64_t>(sched->interval_end) + frame;
        if (!frame_interpolation_schedule_due(sched, psx_host_perf_counter(), &time, limit)) break;
        latency_ring_mark(LATENCY_MARK_BEFORE_PRESENT);
        const bool shown = pass_gen_present(time);
        latency_ring_mark(LATENCY_MARK_AFTER_PRESENT);
        // A slot is consumed only after it was shown, so one that could not be shown remains due
        // in the schedule.
        if (!shown) break;
        frame_interpolation_schedule_consume(sched);
        ++s.gen_diag.service_presents;
    }
}

void gl_renderer_pass_set_flip_shown(int shown) {
    gl_entry("pass_set_flip_shown");
    s.flip_shown = shown ? 1 : 0;
}

void gl_renderer_pass_gen_diag(GlPassGenDiag* out) {
    gl_entry("pass_diag");
    if (!out) return;
    *out = s.gen_diag;
    out->cost_us = trace_ticks_to_us(static_cast<uint64_t>(render_pass_current_cost_estimate()));
    out->presented_images = s.presented >= 0 ? s.gens[s.presented].count : 0;
    RenderPassPlanDiag plan{};
    gl_renderer_pass_plan_diag(&plan);
    out->cost_rewarms = plan.cost_rewarms;
}

void gl_renderer_pass_diag(GlPassDiag* out) {
    if (!out) return;
    GlPassGenDiag d{};
    gl_renderer_pass_gen_diag(&d);
    *out = GlPassDiag{};
    out->promotions = d.promotions;
    out->pass_presents = d.pass_presents;
    out->blended_presents = d.blended_presents;
    out->expired = d.expired;
    out->late_presents = d.late_presents;
    out->unmatched_flips = d.unmatched;
    out->cost_us = d.cost_us;
    out->frame_images = d.presented_images;
}

// Counts the textures that exist, including those no generation uses now, at four bytes a pixel.
// Backups, journal targets and stereo stages are not part of it.
uint32_t gl_renderer_pass_image_textures(uint64_t* bytes) {
    gl_entry("pass_image_textures");
    uint32_t count = 0;
    uint64_t total = 0;
    for (const GenImages& im : s.images) {
        const uint32_t n = im.count.load();
        count += n;
        total += uint64_t{n} * static_cast<uint64_t>(std::max(im.w.load(), 0)) *
                 static_cast<uint64_t>(std::max(im.h.load(), 0)) * 4;
    }
    if (bytes) *bytes = total;
    return count;
}

void gl_renderer_stereo_stage_reset(void) {
    gl_entry("stereo_stage_reset");
    stage_reset();
}

// Reads the pair being written, before it is published. destination must hold w * 2h * 4 bytes:
// 614,400 for 320 by 240. Eye 0 fills the first h rows and eye 1 the next h, each scaled to w by
// h. Returns 0 and leaves the buffer alone if an eye is not staged.
int gl_renderer_stereo_stage_readback_pair(int w, int h, uint8_t* destination) {
    gl_entry("capture_readback_pair");
    const Stage& st = s.stages[s.writing];
    if (w < 1 || w > kVramW || h < 1 || h > kVramH || !destination || (st.staged & 3) != 3) return 0;
    // The caller's GL state is recorded here and put back at the end, since this can be called
    // between other drawing. Scissoring would clip the copies, and sRGB conversion could alter the
    // colours.
    GLint scissor = gl.IsEnabled(GL_SCISSOR_TEST), srgb = gl.IsEnabled(GL_FRAMEBUFFER_SRGB);
    GLint read_fb = 0, draw_fb = 0, tex = 0, pack_align = 4, pack_buffer = 0;
    gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
    gl.GetIntegerv(GL_PACK_ALIGNMENT, &pack_align);
    gl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_FRAMEBUFFER_SRGB);
    Target pair;
    int ok = 0;
    pair.tex = make_tex(GL_RGBA8, w, 2 * h, GL_RGBA, GL_UNSIGNED_BYTE);
    if (pair.tex && make_fbo(&pair.fbo, pair.tex, 0)) {
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, pair.fbo);
        for (int e = 0; e < 2; ++e) {
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, st.fbo[e]);
            gl.BlitFramebuffer(0, 0, static_cast<GLint>(st.w[e]), static_cast<GLint>(st.h[e]), 0, e * h, w, (e + 1) * h,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        // With a pack buffer bound, GL would take destination as an offset into that buffer
        // instead of an address.
        gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, pair.fbo);
        gl.ReadPixels(0, 0, w, 2 * h, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        ok = 1;
    }
    delete_fbo(pair.fbo);
    delete_tex(pair.tex);
    gl.PixelStorei(GL_PACK_ALIGNMENT, pack_align);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_fb));
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_fb));
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tex));
    if (scissor) gl.Enable(GL_SCISSOR_TEST);
    if (srgb) gl.Enable(GL_FRAMEBUFFER_SRGB);
    return ok;
}

// Makes the staged pair the one shown and hands the other stage over for writing. That stage still
// has the bits from its last use, so a new pair starts with gl_renderer_stereo_stage_reset. Eyes
// of unequal size are refused, because the present path uses the left eye's size for both.
int gl_renderer_stereo_publish(uint64_t pair_id, uint64_t guest_cycle, const int32_t views[2][3]) {
    gl_entry("stereo_publish");
    Stage& st = s.stages[s.writing];
    if ((st.staged & 3) != 3 || st.w[0] != st.w[1] || st.h[0] != st.h[1]) return 0;
    st.pair_id = pair_id;
    st.guest_cycle = guest_cycle;
    // Without views the stage keeps those from its previous use.
    if (views) std::memcpy(st.views, views, sizeof st.views);
    s.published = s.writing;
    s.writing = 1 - s.writing;
    s.published_valid = true;
    if (stereo_dumps_left() > 0) {
        std::vector<uint8_t> left, right;
        const int w = static_cast<int>(st.w[0]), h = static_cast<int>(st.h[0]);
        if (read_rgb(st.fbo[0], w, h, left) && read_rgb(st.fbo[1], w, h, right))
            stereo_dump_pair(pair_id, guest_cycle, st.views, left.data(), right.data(), st.w[0], st.h[0]);
    }
    return 1;
}

int gl_renderer_stereo_set_presentation(int mode) {
    gl_entry("stereo_set_presentation");
    // Mode 2 is not accepted here; it is set through gl_renderer_local_pair_set_presentation.
    if (mode != 0 && mode != 1) return 0;
    s.presentation = mode;
    return 1;
}

int gl_renderer_local_pair_set_presentation(int on) {
    gl_entry("local_pair_set_presentation");
    const int mode = on ? 2 : 0;
    // Both kinds of pair share the stages. Going into or out of local pairs therefore drops what
    // is staged and published, so that a pair of one kind is not shown as the other. Setting the
    // same mode again keeps the pair.
    if ((mode == 2) != (s.presentation == 2)) {
        s.published_valid = false;
        s.stages[0].staged = s.stages[1].staged = 0;
    }
    s.presentation = mode;
    return 1;
}

// Clears flags and counters only. The eye textures stay and are used again if the next pair has
// the same size.
void gl_renderer_stereo_reset(void) {
    gl_entry("stereo_reset");
    s.published_valid = false;
    s.stages[0].staged = s.stages[1].staged = 0;
    s.presentation = 0;
    s.stereo_presents = 0;
    stereo_dumps_reset();
}

void gl_renderer_stereo_diag_ex(GlStereoDiag* out) {
    gl_entry("stereo_diag");
    if (!out) return;
    // The identity and size are those of the published stage, even when published_valid is 0,
    // while staged_mask is that of the stage being written.
    const Stage& p = s.stages[s.published];
    *out = GlStereoDiag{};
    out->pair_id = p.pair_id;
    out->guest_cycle = p.guest_cycle;
    out->presents = s.stereo_presents;
    out->published_valid = s.published_valid;
    out->staged_mask = s.stages[s.writing].staged;
    out->presentation_mode = static_cast<uint32_t>(s.presentation);
    out->width = p.w[0];
    out->height = p.h[0];
}

// The same values in a fixed order for callers that take a plain array of eight; the positions are
// part of the interface.
void gl_renderer_stereo_diag(uint64_t out[8]) {
    if (!out) return;
    GlStereoDiag d{};
    gl_renderer_stereo_diag_ex(&d);
    out[0] = d.published_valid;
    out[1] = d.pair_id;
    out[2] = d.guest_cycle;
    out[3] = d.width;
    out[4] = d.height;
    out[5] = d.staged_mask;
    out[6] = d.presentation_mode;
    out[7] = d.presents;
}

int gl_renderer_pass_refuse_write(const char* name, int x, int y, int w, int h) {
    return pass_refuse_write(name, x, y, w, h);
}

} // extern "C"
