// High-resolution windows and the deferred draw queue: windows are made on demand by the
// present and the wide centre blit, merged when a display moves, and brought up to date by
// replaying the batches drawn on the 1x main surface since the last replay.
#include "render_gl/draw/hires_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/draw/mask_stencils.h"
#include "render_gl/present/present_neighbours.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {

namespace {

constexpr int kFirstEntries = 256;
constexpr int64_t kFirstFloats = 65536;
// The largest redraw context an entry can carry; copy_ctx() refuses anything bigger.
constexpr int kCtxBytes = 64;
constexpr uint64_t kMiB = 1024 * 1024;

// One deferred batch. It stores GL texture names, not references, so whoever deletes a texture
// must flush the queue first, as the HD cache does on eviction.
struct QueueEntry {
    uint8_t kind; // 1 textured, 2 flat
    uint8_t set_mask, check_mask;
    GLuint texel_source, palette_source, hd_texture;
    int area_x0, area_y0, area_x1, area_y1;
    // An offset into the queue's floats rather than a pointer, because growing the array can move
    // it.
    int64_t vertex_offset;
    int vertex_count;
    int floats_per_vertex;
    WidePlacement wide; // fbo 0: an entry for the windows
    uint8_t depth_mode;
    // The batch's own passes (blending, mask stencil, semi-transparency, bloom marking),
    // with a copy of what they read.
    void (*redraw)(const void* ctx);
    // Aligned to 8 so that a copied context struct with pointers or 64-bit members can be read in
    // place.
    alignas(8) unsigned char ctx[kCtxBytes];
};

// Two growing arrays filled in step: the entries, and the vertices of all entries back to back. A
// flush sets count and used to 0 but keeps the memory for reuse.
struct Queue {
    QueueEntry* entries = nullptr;
    int count = 0, capacity = 0;
    float* floats = nullptr;
    int64_t used = 0, float_capacity = 0;
};

HiwWindow s_hiw[kHiwMaxWindows];
int s_hiw_count = 0;
Queue s_hiw_queue;
HiwStats s_stats;
// Limits the failure messages to one until hiw_release_objects() resets it; later failures still
// return failure, silently.
bool s_fail_latch = false;
int s_last_x0 = 0, s_last_x1 = 0;

uint64_t window_bytes(int x0, int x1, int s) {
    // 512 rows times 8 bytes per pixel (4 of colour, 4 of depth and stencil) gives the 4096. A
    // window of 320 columns at 4x takes 320 * 16 * 4096 bytes, which is 20 MiB.
    return static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(s) * static_cast<uint64_t>(s) * 4096u;
}

// Room for one more entry and n more floats; false when either allocation fails.
bool queue_reserve(int64_t n) {
    Queue& q = s_hiw_queue;
    if (q.count == q.capacity) {
        const int cap = q.capacity ? q.capacity * 2 : kFirstEntries;
        void* grown = std::realloc(q.entries, sizeof(QueueEntry) * static_cast<size_t>(cap));
        if (!grown) return false;
        q.entries = static_cast<QueueEntry*>(grown);
        q.capacity = cap;
    }
    if (q.used + n > q.float_capacity) {
        // Doubles until the request fits: with 65000 floats used and 2000 more wanted, 65536 grows
        // to 131072. If the allocation fails the old array stays valid, and so does an entry array
        // already enlarged above.
        int64_t cap = q.float_capacity ? q.float_capacity : kFirstFloats;
        while (q.used + n > cap) cap *= 2;
        void* grown = std::realloc(q.floats, sizeof(float) * static_cast<size_t>(cap));
        if (!grown) return false;
        q.floats = static_cast<float*>(grown);
        q.float_capacity = cap;
    }
    return true;
}

// What every entry carries of the drawing state at the time it was made.
void stamp_entry(QueueEntry* e, int kind, int count, int floats_per_vertex) {
    e->kind = static_cast<uint8_t>(kind);
    e->vertex_count = count;
    e->floats_per_vertex = floats_per_vertex;
    // Only a first value: take_batch() and hiw_enqueue_mirror() replace it with the batch's own
    // flag.
    e->check_mask = s_draw.check_mask ? 1 : 0;
    e->area_x0 = s_draw.area_x0;
    e->area_y0 = s_draw.area_y0;
    e->area_x1 = s_draw.area_x1;
    e->area_y1 = s_draw.area_y1;
}

// Copies the vertices, so the caller may reuse its buffer at once. The returned pointer is good
// only until the next append, which may move the array. Null means bad input or no memory, with
// nothing queued.
QueueEntry* queue_append(int kind, const float* vertices, int count, int floats_per_vertex) {
    const int64_t n = static_cast<int64_t>(count) * floats_per_vertex;
    if (!vertices || count <= 0 || !queue_reserve(n)) return nullptr;
    Queue& q = s_hiw_queue;
    QueueEntry& e = q.entries[q.count++];
    std::memset(&e, 0, sizeof e);
    std::memcpy(q.floats + q.used, vertices, sizeof(float) * static_cast<size_t>(n));
    stamp_entry(&e, kind, count, floats_per_vertex);
    // Taken before used moves on, so a caller that must undo the append can set used back to this
    // value.
    e.vertex_offset = q.used;
    q.used += n;
    ++s_stats.entries;
    return &e;
}

bool copy_ctx(QueueEntry* e, void (*redraw)(const void*), const void* ctx, int size) {
    // A size of 0 needs no context pointer, but a redraw function is required in every case.
    if (!redraw || size < 0 || size > kCtxBytes || (size > 0 && !ctx)) return false;
    e->redraw = redraw;
    if (size) std::memcpy(e->ctx, ctx, static_cast<size_t>(size));
    return true;
}

// The entry's vertices, texture units and mask-set uniform, then its own passes (blending,
// mask stencil, semi-transparency and bloom marking) into whatever target is bound.
void draw_entry(const QueueEntry& e, const float* vertices) {
    const bool textured = e.kind == 1;
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(e.vertex_count) * e.floats_per_vertex * sizeof(float);
    if (textured) {
        gl.UseProgram(s_prog_tex);
        gl.ActiveTexture(GL_TEXTURE1);
        // A name of 0 stands for the default source: the VRAM texture for palette and texels,
        // s_native_tex for the HD unit.
        gl.BindTexture(GL_TEXTURE_2D, e.palette_source ? e.palette_source : s_vram_tex);
        gl.ActiveTexture(GL_TEXTURE2);
        gl.BindTexture(GL_TEXTURE_2D, e.hd_texture ? e.hd_texture : s_native_tex);
        // Unit 0 is selected last, so it is the active unit when the entry's redraw runs.
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, e.texel_source ? e.texel_source : s_vram_tex);
        gl.Uniform1i(g_tex_uniforms.maskset, e.set_mask ? 1 : 0);
        gl.BindVertexArray(s_vao_tex);
        gl.BindBuffer(GL_ARRAY_BUFFER, s_vbo_tex);
    } else {
        gl.UseProgram(s_prog_flat);
        gl.BindVertexArray(s_vao_flat);
        gl.BindBuffer(GL_ARRAY_BUFFER, s_vbo_flat);
    }
    // Uploads afresh on each call, so an entry that meets three windows uploads its vertices three
    // times.
    gl.BufferData(GL_ARRAY_BUFFER, bytes, vertices, GL_STREAM_DRAW);
    if (e.depth_mode == 2) {
        // The depth-only pre-pass: the depth state alone, no colour, stencil or bloom.
        gl.DrawArrays(GL_TRIANGLES, 0, e.vertex_count);
        return;
    }
    e.redraw(e.ctx);
}

// Pairs an entry with its vertices, so that wide_draw() can get both through the single context
// pointer of a WideReplayItem.
struct WideDraw {
    const QueueEntry* entry;
    const float* vertices;
};

void wide_draw(const void* p) {
    const WideDraw& w = *static_cast<const WideDraw*>(p);
    draw_entry(*w.entry, w.vertices);
}

// Binds a window for drawing at S: its framebuffer and viewport, u_shift, u_xoff and
// u_xhalf on both draw programs.
void bind_window(const HiwWindow& w) {
    const int s = s_scale, width = w.x1 - w.x0;
    gl.BindFramebuffer(GL_FRAMEBUFFER, w.fbo);
    gl.Viewport(0, 0, width * s, 512 * s);
    gl.Enable(GL_SCISSOR_TEST);
    const GLuint programs[2] = {s_prog_flat, s_prog_tex};
    const GLint shifts[2] = {g_flat_uniforms.shift, g_tex_uniforms.shift};
    const GLint xoffs[2] = {g_flat_uniforms.xoff, g_tex_uniforms.xoff};
    const GLint xhalves[2] = {g_flat_uniforms.xhalf, g_tex_uniforms.xhalf};
    // Both programs are set up because the entries replayed after this may be textured or flat in
    // any mix, and uniform values belong to a program. For the window [320, 704) the offset is
    // -320 and the half width 192.
    for (int k = 0; k < 2; ++k) {
        gl.UseProgram(programs[k]);
        gl.Uniform1f(shifts[k], s_shift_display);
        gl.Uniform1f(xoffs[k], static_cast<float>(-w.x0));
        gl.Uniform1f(xhalves[k], static_cast<float>(width) / 2.0f);
    }
    gl.UseProgram(s_prog_tex);
    gl.Uniform1i(g_tex_uniforms.vram, 0);
}

// Draws an entry into every window its drawing area meets, scissored to the overlap.
void replay_into_windows(const QueueEntry* entries, int count, const float* floats) {
    const int s = s_scale;
    // Windows form the outer loop so that each is bound at most once per replay, while its entries
    // still run in the order they were queued.
    for (int wi = 0; wi < s_hiw_count; ++wi) {
        const HiwWindow& w = s_hiw[wi];
        bool bound = false;
        for (int i = 0; i < count; ++i) {
            const QueueEntry& e = entries[i];
            // Entries with a wide placement are left for the second pass in hiw_flush_queue().
            if (e.wide.fbo) continue;
            // The drawing area includes its last column and row, while a window's x1 is exclusive,
            // hence the - 1. The area 300..639 on the window [320, 704) gives 320..639, which at
            // 4x is a scissor starting at 0 and 1280 wide.
            const int x0 = std::max(e.area_x0, w.x0), x1 = std::min(e.area_x1, w.x1 - 1);
            const int y0 = std::max(e.area_y0, 0), y1 = std::min(e.area_y1, 511);
            if (x0 > x1 || y0 > y1) continue;
            // Bound only when the first entry meets the window. Later entries do not bind it
            // again, so a redraw must leave the framebuffer and viewport as it found them.
            if (!bound) {
                bind_window(w);
                bound = true;
            }
            gl.Scissor((x0 - w.x0) * s, y0 * s, (x1 - x0 + 1) * s, (y1 - y0 + 1) * s);
            depth_apply_ex(e.depth_mode, e.kind == 1);
            draw_entry(e, floats + e.vertex_offset);
            depth_restore_ex(e.depth_mode, e.kind == 1, e.vertex_count);
            ++s_stats.replayed;
        }
    }
}

// Also used on a window whose creation failed part way, where some of the names can still be 0.
void delete_window(HiwWindow& w) {
    delete_fbo(w.fbo);
    if (w.rb) gl.DeleteRenderbuffers(1, &w.rb);
    w.rb = 0;
    delete_tex(w.tex);
}

} // namespace

HiwStats& hiw_stats() { return s_stats; }
int hiw_window_count() { return s_hiw_count; }
// The pointer refers to the live table, so its contents change when windows are added or replaced.
const HiwWindow* hiw_window(int index) { return index >= 0 && index < s_hiw_count ? &s_hiw[index] : nullptr; }
int hiw_queue_entries() { return s_hiw_queue.count; }
int64_t hiw_queue_floats() { return s_hiw_queue.used; }
int hiw_queue_entry_capacity() { return s_hiw_queue.capacity; }
int64_t hiw_queue_float_capacity() { return s_hiw_queue.float_capacity; }

bool hiw_has_tiles() { return s_hiw_mode && s_hiw_count > 0; }

int hiw_windows(HiwWindowView* out, int max) {
    if (!s_hiw_mode) return 0;
    int n = 0;
    for (int i = 0; i < s_hiw_count && n < max; ++i) {
        // With a null out the loop only counts, up to max.
        if (out) out[n] = {s_hiw[i].x0, s_hiw[i].x1 - s_hiw[i].x0, s_hiw[i].fbo, s_hiw[i].tex};
        ++n;
    }
    return n;
}

// The span, rounded to 64 columns, that hiw_ensure() last tried to serve, recorded even if no
// window could be made.
void hiw_last_span(int* start, int* end) {
    if (start) *start = s_last_x0;
    if (end) *end = s_last_x1;
}

int hiw_window_grows() { return static_cast<int>(s_stats.grows); }

// Builds the new window completely before touching the table, so any failure returns -1 with the
// existing windows intact. It does not flush the queue itself; hiw_ensure() does that first, so
// that the windows copied from are up to date.
int hiw_alloc_tile(int x0, int x1, unsigned replace_mask) {
    const int s = s_scale;
    if (x0 < 0 || x1 > 1024 || x0 >= x1 || s < 1) return -1;
    // Counts the new window plus those that stay. The windows in replace_mask are left out because
    // they are deleted once their contents have been copied.
    uint64_t total = window_bytes(x0, x1, s);
    int kept = 0;
    for (int i = 0; i < s_hiw_count; ++i) {
        if (replace_mask & (1u << i)) continue;
        total += window_bytes(s_hiw[i].x0, s_hiw[i].x1, s);
        ++kept;
    }
    if (kept >= kHiwMaxWindows) return -1;
    const int width = (x1 - x0) * s, height = 512 * s;
    // A limit of 0 or less means unknown, and the check is skipped; the budget check below works
    // the same way.
    if (s_gpu_max_dim > 0 && (s_gpu_max_dim < width || s_gpu_max_dim < height)) return -1;
    if (s_vram_budget > 0 && s_vram_budget < total) return -1;

    // Old errors are cleared so that the checks below judge only this allocation.
    drain_gl_errors();
    HiwWindow w;
    w.x0 = x0;
    w.x1 = x1;
    w.tex = make_tex(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE);
    gl.GenRenderbuffers(1, &w.rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, w.rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    bool made = gl.GetError() == GL_NO_ERROR && w.tex && w.rb;
    made = made && make_fbo(&w.fbo, w.tex, w.rb) && gl.GetError() == GL_NO_ERROR;
    if (!made) {
        delete_window(w);
        if (!s_fail_latch) {
            s_fail_latch = true;
            std::printf("vavadadiz: GL high-resolution window %dx%d failed to allocate; that display presents at 1x\n",
                        width, height);
        }
        return -1;
    }

    // The main surface's columns first, then what the overlapped windows already hold at S.
    const int v = s_vram_scale;
    // The scissor test also clips framebuffer blits, so a rectangle left over from drawing would
    // cut the copy short.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, w.fbo);
    // Stretches the columns from the main surface's scale to the window's without filtering. This
    // fills every column, including those no older window covers.
    gl.BlitFramebuffer(x0 * v, 0, x1 * v, 512 * v, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    for (int i = 0; i < s_hiw_count; ++i) {
        // Copies only the shared columns, each side measured from its own window's x0. With a new
        // window [256, 704) and an old one [320, 640), columns 320 to 640 land 64 columns in,
        // multiplied by the scale.
        const int a = std::max(x0, s_hiw[i].x0), b = std::min(x1, s_hiw[i].x1);
        if (a >= b) continue;
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s_hiw[i].fbo);
        gl.BlitFramebuffer((a - s_hiw[i].x0) * s, 0, (b - s_hiw[i].x0) * s, height, (a - x0) * s, 0, (b - x0) * s,
                           height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);

    int n = 0;
    bool replaced = false;
    // Closes the gaps in place: n never passes i, so no window is overwritten before it is moved.
    // Indices held from before the call may therefore point at a different window afterwards.
    for (int i = 0; i < s_hiw_count; ++i) {
        if (replace_mask & (1u << i)) {
            delete_window(s_hiw[i]);
            replaced = true;
            continue;
        }
        s_hiw[n++] = s_hiw[i];
    }
    s_hiw[n] = w;
    s_hiw_count = n + 1;
    ++s_stats.allocated;
    // Counted once per call, even if several windows were merged.
    if (replaced) ++s_stats.grows;

    // The blits above copied colour only, so the new stencil has no contents until this runs.
    rebuild_target_stencil_tiled(w.fbo, width, height, 0, 0, width, height);
    const unsigned long long mib = window_bytes(x0, x1, s) / kMiB;
    std::printf("vavadadiz: GL high-resolution window x=[%d,%d) at %dx: %dx%d (%llu MiB; %d tile%s)\n", x0, x1, s, width,
                height, mib, s_hiw_count, s_hiw_count == 1 ? "" : "s");
    std::fflush(stdout);
    // The new window is always placed last.
    return s_hiw_count - 1;
}

// Finds or makes a window covering [x0, x1), trying the cheapest choice first: one that already
// covers it, then a merge of all windows, then a merge of the overlapping ones, then a separate
// window. Returns false if none can be had.
bool hiw_ensure(int x0, int x1, HiwView* out) {
    if (!s_hiw_mode || !s_gl_ready) return false;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, 1024);
    if (x0 >= x1) return false;
    // Must come before any window is made, merged or handed out, so that its contents include the
    // batches queued so far.
    hiw_flush_queue();
    // Rounds outwards to multiples of 64: the request [330, 650) becomes [320, 704).
    const int rx0 = x0 & ~63, rx1 = std::min((x1 + 63) & ~63, 1024);
    s_last_x0 = rx0;
    s_last_x1 = rx1;
    int found = -1;
    if (s_hiw_count == 0) {
        found = hiw_alloc_tile(rx0, rx1, 0);
    } else {
        // Tests the exact request, not the rounded one, so a window that just covers it is not
        // replaced needlessly.
        for (int i = 0; i < s_hiw_count && found < 0; ++i)
            if (s_hiw[i].x0 <= x0 && x1 <= s_hiw[i].x1) found = i;
        if (found < 0) {
            int ux0 = rx0, ux1 = rx1;
            for (int i = 0; i < s_hiw_count; ++i) {
                ux0 = std::min(ux0, s_hiw[i].x0);
                ux1 = std::max(ux1, s_hiw[i].x1);
            }
            // The mask selects every current window: with three of them, (1 << 3) - 1 is 7. One
            // wide window replaces them all, including any gaps between them.
            found = hiw_alloc_tile(ux0, ux1, (1u << s_hiw_count) - 1);
        }
        if (found < 0) {
            unsigned overlapping = 0;
            int ox0 = rx0, ox1 = rx1;
            for (int i = 0; i < s_hiw_count; ++i) {
                if (s_hiw[i].x0 >= rx1 || s_hiw[i].x1 <= rx0) continue;
                overlapping |= 1u << i;
                ox0 = std::min(ox0, s_hiw[i].x0);
                ox1 = std::max(ox1, s_hiw[i].x1);
            }
            // Skipped if every window overlaps, since that union has just been tried and failed.
            if (overlapping && overlapping != (1u << s_hiw_count) - 1) found = hiw_alloc_tile(ox0, ox1, overlapping);
        }
        // Replaces nothing, so it needs a free place in the table as well as room in the budget.
        if (found < 0) found = hiw_alloc_tile(rx0, rx1, 0);
    }
    if (found < 0) {
        if (!s_fail_latch) {
            s_fail_latch = true;
            std::printf("vavadadiz: GL high-resolution window [%d,%d) at %dx does not fit beside %d tile%s (GPU limit "
                        "%d, %llu MiB budget); that display presents at 1x\n",
                        rx0, rx1, s_scale, s_hiw_count, s_hiw_count == 1 ? "" : "s", s_gpu_max_dim,
                        static_cast<unsigned long long>(s_vram_budget / kMiB));
            std::fflush(stdout);
        }
        return false;
    }
    if (out) *out = {s_hiw[found].fbo, s_hiw[found].tex, s_hiw[found].x0, s_hiw[found].x1 - s_hiw[found].x0};
    return true;
}

void hiw_clear_rect(int x, int y, int w, int h, float r, float g, float b) {
    if (w <= 0 || h <= 0 || !s_hiw_mode || s_hiw_count == 0) return;
    // Batches queued before the clear must be drawn before it, or a later replay would paint them
    // over the cleared area.
    hiw_flush_queue();
    const int s = s_scale;
    // Clearing obeys the colour and stencil write masks and the scissor, so the masks are opened
    // fully and the scissor confines the clear to the rectangle.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.StencilMask(0xFF);
    gl.Enable(GL_SCISSOR_TEST);
    for (int i = 0; i < s_hiw_count; ++i) {
        const HiwWindow& win = s_hiw[i];
        const int a = std::max(x, win.x0), bb = std::min(x + w, win.x1);
        if (a >= bb) continue;
        gl.BindFramebuffer(GL_FRAMEBUFFER, win.fbo);
        gl.Viewport(0, 0, (win.x1 - win.x0) * s, 512 * s);
        gl.Scissor((a - win.x0) * s, y * s, (bb - a) * s, h * s);
        gl.ClearColor(r, g, b, 0.0f);
        gl.ClearStencil(0);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The batch's own state and its redraw context; false when the context cannot be kept.
bool take_batch(QueueEntry* e, const HiwBatch& b) {
    // Shared by the queued and the direct path, so both take the same state from the batch.
    e->set_mask = b.set_mask;
    e->check_mask = b.check_mask;
    e->texel_source = b.texel_source;
    e->palette_source = b.palette_source;
    e->hd_texture = b.hd_texture;
    e->depth_mode = static_cast<uint8_t>(b.depth);
    return copy_ctx(e, b.redraw, b.ctx, b.ctx_size);
}

void hiw_enqueue_batch(const HiwBatch& b) {
    if (!hiw_has_tiles() || !b.vertices || b.count <= 0) return;
    QueueEntry* e = queue_append(b.kind, b.vertices, b.count, b.floats_per_vertex);
    if (!e) {
        // No room and no memory to grow: what is queued goes first, then this batch at once.
        hiw_flush_queue();
        // The value initialisation leaves vertex_offset at 0 and wide.fbo at 0, so the replay
        // reads straight from the caller's vertices and treats this as a window entry.
        QueueEntry direct{};
        stamp_entry(&direct, b.kind, b.count, b.floats_per_vertex);
        if (!take_batch(&direct, b)) return;
        ++s_stats.direct;
        replay_into_windows(&direct, 1, b.vertices);
        hiw_flush_tail(nullptr, 0);
        return;
    }
    if (!take_batch(e, b)) {
        // Takes back the append: the entry was the last one, so lowering the count and resetting
        // used to its offset is enough.
        --s_hiw_queue.count;
        s_hiw_queue.used = e->vertex_offset;
    }
}

// Queues a batch for a wide surface instead of the windows. On false nothing stays queued, and the
// batch has not been drawn.
bool hiw_enqueue_mirror(const WideMirrorBatch& b, bool textured, const WidePlacement& placement) {
    // A framebuffer of 0 would mark the entry as one for the windows, so it cannot be accepted
    // here.
    if (!placement.fbo || b.ctx_size <= 0) return false;
    QueueEntry* e = queue_append(textured ? 1 : 2, b.vertices, b.count, b.stride);
    if (!e) return false;
    e->wide = placement;
    e->check_mask = b.check_mask;
    e->set_mask = b.set_mask;
    e->texel_source = b.textures[0];
    e->palette_source = b.textures[1];
    e->hd_texture = b.textures[2];
    e->depth_mode = static_cast<uint8_t>(b.depth);
    if (!copy_ctx(e, b.redraw, b.ctx, b.ctx_size)) {
        --s_hiw_queue.count;
        s_hiw_queue.used = e->vertex_offset;
        return false;
    }
    return true;
}

void hiw_flush_queue() {
    Queue& q = s_hiw_queue;
    if (q.count == 0) return;
    // Emptied before drawing: the replay's own draw paths may ask for a flush again.
    const int count = q.count;
    q.count = 0;
    q.used = 0;
    // If the mode is off or there are no windows, the window entries are dropped: the count is
    // already 0, and the loop below takes only wide ones.
    if (s_hiw_mode && s_hiw_count > 0) {
        ++s_stats.flushes;
        replay_into_windows(q.entries, count, q.floats);
    }
    // Wide entries are handed over in groups of up to 64 from the stack: 150 of them go as 64, 64
    // and 22. The items point into draws, whose slots are refilled for the next group.
    WideReplayItem items[64];
    WideDraw draws[64];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const QueueEntry& e = q.entries[i];
        if (!e.wide.fbo) continue;
        draws[n] = {&e, q.floats + e.vertex_offset};
        items[n].placement = e.wide;
        items[n].textured = e.kind == 1;
        items[n].depth = e.depth_mode;
        items[n].count = e.vertex_count;
        items[n].draw = wide_draw;
        items[n].ctx = &draws[n];
        if (++n == 64) {
            hiw_flush_tail(items, n);
            n = 0;
        }
    }
    hiw_flush_tail(items, n);
    cleanup_after_draw();
}

// Queued entries are discarded, not drawn. The GL names are deleted only if the GL functions were
// loaded, but the memory and counters are reset either way.
void hiw_release_objects() {
    if (gl.DeleteTextures)
        for (int i = 0; i < s_hiw_count; ++i) delete_window(s_hiw[i]);
    s_hiw_count = 0;
    std::free(s_hiw_queue.entries);
    std::free(s_hiw_queue.floats);
    // Clears the freed pointers and the capacities, so a later append starts with a fresh
    // allocation.
    s_hiw_queue = Queue{};
    s_stats = HiwStats{};
    s_fail_latch = false;
    s_last_x0 = s_last_x1 = 0;
}

} // namespace psx::gl
