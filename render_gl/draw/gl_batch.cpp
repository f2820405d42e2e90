// The flat and textured batches: primitives collect in fixed host arrays and reach the
// high-resolution surface in as few draws as drawing order, blending and the mask bit allow.
#include "render_gl/draw/gl_batch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "render_gl/draw/gl_batch_policy.h"
#include "render_gl/draw/gl_draw_hooks.h"
#include "render_gl/draw/gl_draw_state.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/gl_vertex_layouts.h"
#include "render_gl/draw/hires_windows.h"
#include "render_gl/draw/mask_stencils.h"
#include "render_gl/seams/mods.h"
#include "render_gl/vram/vram_coherence.h"

namespace psx::gl {

BatchCounters s_batch_counters;
// A nonzero value makes gpu_textured_triangle read texels from this bank instead of VRAM, which
// also turns off texture filtering and the HD lookup for that triangle. It is a batch key, so a
// change of bank breaks the textured batch.
uint32_t s_bank_selected = 0;
// With a bank selected, true keeps the palette coming from the VRAM texture while the texels come
// from the bank. With no bank, the palette comes from VRAM in either case.
bool s_bank_live_clut = false;

namespace {

// Divisible by both 3 and 6, so whole triangles (2730) and whole line quads (1365) fill the array
// exactly.
constexpr int kMaxVertices = 8190;
constexpr int kFlatFloats = 6;
// Must equal the size of TexVertex in floats; batch_nearest_only asserts this at compile time.
constexpr int kTexFloats = 27;
// 8190 / 6: a recorded line also takes a six-vertex quad in the batch, so the line list cannot run
// out before the vertices do.
constexpr int kMaxLines = 1365;
// Two flat vertices of six floats each. The records in line_list are one float longer, for the
// index of the quad's first vertex.
constexpr int kLineFloats = 12;
// 2 to the 18th, added to a flat vertex's alpha. The mask bit of 0 or 1 stays exact beneath it,
// because a float holds whole numbers up to 2 to the 24th: 262145 means dithered with the mask bit
// set.
constexpr float kDitherFlag = 262144.0f;

// Pending flat vertices and the state they share. A semi of -1 is a real key (opaque), so -2
// stands for no batch. The mask check is not stored here: flush_flat_batch_impl reads
// s_draw.check_mask when it draws, so pending primitives must be flushed before that setting
// changes.
struct FlatBatch {
    float v[kMaxVertices * kFlatFloats];
    int count = 0;
    bool lines = false;
    int semi = -2;
    int set_mask = -1;
    int gate = -1;
    int depth = -1;
    bool bloom3d = false;
    // Window mode: each line's ends and where its quad starts.
    float line_list[kMaxLines * (kLineFloats + 1)];
    int line_count = 0;
};

// Pending textured vertices and the state they share. cls is negative for opaque, 0 to 3 for a
// blend mode drawn in two passes and 4 for dual-source blending; -2 means no batch. window is the
// texture window of the triangle that opened the batch, and later triangles may carry others in
// their own vertices.
struct TexBatch {
    float v[kMaxVertices * kTexFloats];
    int count = 0;
    int cls = -2;
    int set_mask = -1;
    int check_mask = -1;
    int filter = -1;
    int gate = -1;
    int depth = -1;
    bool bloom3d = false;
    uint32_t bank = 0;
    bool bank_live_clut = false;
    GLuint hd_texture = 0;
    uint32_t window = 0;
};

FlatBatch s_flat;
TexBatch s_tex;

// How often a flush site found work pending. Site 0 marks a free slot, so 0 cannot serve as a site
// number.
struct SiteEntry {
    int site;
    uint64_t count;
};
// Row 0 counts flushes of the textured batch, row 1 those of the flat batch.
SiteEntry s_sites[2][128];

// The name pointer is kept, not a copy of the text, so callers must pass strings that outlive the
// cache, such as literals.
struct UniformCache {
    GLuint program;
    const char* name;
    GLint location;
};
UniformCache s_uniforms[64];
int s_uniform_count = 0;

// Widens a 5-bit channel by 8 and scales it to 0..1, so full intensity is 31 * 8 = 248, or
// 248/255, and not 1.0.
float colour5(int k) { return static_cast<float>(k * 8) / 255.0f; }

// Runs at the end of a flush, since the flush still reads the gate from the batch while it builds
// the mirror.
void reset_flat_keys() {
    s_flat.count = 0;
    s_flat.line_count = 0;
    s_flat.lines = false;
    s_flat.semi = -2;
    s_flat.set_mask = -1;
    s_flat.gate = -1;
    s_flat.depth = -1;
    s_flat.bloom3d = false;
}

void reset_tex_keys() {
    s_tex.count = 0;
    s_tex.cls = -2;
    s_tex.set_mask = -1;
    s_tex.check_mask = -1;
    s_tex.filter = -1;
    s_tex.gate = -1;
    s_tex.depth = -1;
    s_tex.bloom3d = false;
    s_tex.bank = 0;
    s_tex.bank_live_clut = false;
    s_tex.hd_texture = 0;
    s_tex.window = 0;
}

void blend_for(int semi) {
    if (semi < 0)
        gl.Disable(GL_BLEND);
    else
        apply_psx_blend(semi);
}

// The bloom-marking passes (stencil bit 1): clearing for opaque primitives, marking for
// semi-transparent or 3D ones. What each writes is the program's choice.
void bloom_passes(GLuint program, int count, GLenum prim, bool clear_pass, bool mark_pass, bool additive) {
    gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl.Disable(GL_BLEND);
    gl.Enable(GL_STENCIL_TEST);
    // Limits writes to stencil bit 1, so the mask bit kept in bit 0 survives these passes.
    gl.StencilMask(2);
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    if (program == s_prog_flat) gl.Uniform1i(uniform_loc(program, "u_badd"), additive ? 1 : 0);
    // Clearing runs before marking, so where a primitive takes both passes the mark wins.
    if (clear_pass) {
        gl.StencilFunc(GL_ALWAYS, 0, 2);
        gl.Uniform1i(uniform_loc(program, "u_bcls"), 2);
        gl.DrawArrays(prim, 0, count);
    }
    if (mark_pass) {
        gl.StencilFunc(GL_ALWAYS, 2, 2);
        gl.Uniform1i(uniform_loc(program, "u_bcls"), 1);
        gl.DrawArrays(prim, 0, count);
    }
}


// A flat draw again, into whatever target is bound now (the wide mirror).
struct FlatRedraw {
    int count;
    GLenum prim;
    int semi;
    bool set_mask, check_mask;
    int depth;
    bool bloom3d;
    int line_count;
    bool immediate;
};

// Binds no program, vertex array or framebuffer, so those must be in place when it is called. Line
// width follows s_scale here, while the draws on the main surface use s_vram_scale.
void flat_redraw(const void* p) {
    const FlatRedraw& r = *static_cast<const FlatRedraw*>(p);
    blend_for(r.semi);
    mask_stencil_base(r.set_mask, r.check_mask);
    if (r.prim == GL_LINES) gl.LineWidth(static_cast<float>(s_scale));
    gl.DrawArrays(r.prim, 0, r.count);
    // Depth 2 is the key flat_batch_depth_clear uses; such a quad leaves the bloom marks alone.
    if (bloom_mask_wanted() && r.depth != 2 && !fg_generating()) {
        const bool opaque = r.semi < 0;
        bool clear_pass = opaque, mark_pass = true;
        // For triangles without recorded lines, one pass runs: opaque 2D ones clear,
        // semi-transparent or 3D ones mark. Immediate draws and batches holding recorded lines
        // always mark, and clear first when opaque.
        if (!r.immediate && r.line_count == 0) {
            clear_pass = opaque && !r.bloom3d;
            mark_pass = !opaque || r.bloom3d;
        }
        bloom_passes(s_prog_flat, r.count, r.prim, clear_pass, mark_pass, r.semi == 1 || r.semi == 3);
        bcls_end_geo(r.semi, r.set_mask, r.check_mask);
    }
    if (r.prim == GL_LINES) gl.LineWidth(1.0f);
}

// A batch just drawn on the main surface goes to the windows' queue too.
void queue_for_windows(const WideMirrorBatch& m, int kind, int depth) {
    if (!hiw_has_tiles()) return;
    HiwBatch b;
    b.kind = kind;
    b.vertices = m.vertices;
    b.count = m.count;
    b.floats_per_vertex = m.stride;
    b.depth = depth;
    b.check_mask = m.check_mask;
    b.set_mask = m.set_mask;
    b.texel_source = m.textures[0];
    b.palette_source = m.textures[1];
    b.hd_texture = m.textures[2];
    b.redraw = m.redraw;
    b.ctx = m.ctx;
    b.ctx_size = m.ctx_size;
    hiw_enqueue_batch(b);
}

// Draws flat vertices at once (lines at 1x that no batch takes).
void draw_flat_now(const float* vertices, int count, GLenum prim, int semi, bool set_mask, bool check_mask) {
    // Whatever is pending was issued earlier, so it has to reach the surface before these vertices
    // do.
    flush_flat_batch_impl();
    wide_stencil_ready();
    if (!hiw_has_tiles()) hiw_flush_queue();
    hr_begin(true);
    blend_for(semi);
    mask_stencil_base(set_mask, check_mask);
    if (prim == GL_LINES) gl.LineWidth(static_cast<float>(s_vram_scale));
    gl.UseProgram(s_prog_flat);
    gl.BindVertexArray(s_vao_flat);
    gl.BindBuffer(GL_ARRAY_BUFFER, s_vbo_flat);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * kFlatFloats * sizeof(float), vertices,
                  GL_STREAM_DRAW);
    gl.DrawArrays(prim, 0, count);
    if (bloom_mask_wanted() && !fg_generating()) {
        bloom_passes(s_prog_flat, count, prim, semi < 0, true, semi == 1 || semi == 3);
        bcls_end_geo(semi, set_mask, check_mask);
    }
    if (prim == GL_LINES) gl.LineWidth(1.0f);
    // The depth key is 0, there is no 3D bloom and no recorded line, and immediate is true, so a
    // redraw takes the same bloom passes as the draw above.
    const FlatRedraw again{count, prim, semi, set_mask, check_mask, 0, false, 0, true};
    WideMirrorBatch mirror;
    mirror.vertices = vertices;
    mirror.count = count;
    mirror.stride = kFlatFloats;
    mirror.check_mask = check_mask;
    mirror.set_mask = set_mask;
    mirror.gl_lines = prim == GL_LINES;
    mirror.redraw = flat_redraw;
    mirror.ctx = &again;
    mirror.ctx_size = sizeof again;
    wide_mirror_flat(mirror);
    queue_for_windows(mirror, 2, 0);
    cleanup_after_draw();
}

// Bounds inside one 256-texel range are taken modulo 256; bounds across ranges sample the
// whole range (the shader wraps each coordinate).
void wrap_bounds(int lo, int hi, int* out_lo, int* out_hi) {
    // Bounds 256..271 share their high bits and become 0..15. Bounds 250..260 cross a multiple of
    // 256 and become 0..255, since wrapped they would give 250..4, an inverted range.
    if (((lo ^ hi) & ~0xFF) != 0) {
        *out_lo = 0;
        *out_hi = 255;
    } else {
        *out_lo = lo & 0xFF;
        *out_hi = hi & 0xFF;
    }
}

// One axis of an affine triangle's bounds: t holds the three coordinates (u or v).
void affine_axis(const int* x, const int* y, int* t, int area_sign, int* lo, int* hi) {
    *lo = std::min({t[0], t[1], t[2]});
    *hi = std::max({t[0], t[1], t[2]});
    // gx and gy are the slopes of t along screen x and y, multiplied by the triangle's signed
    // double area. Leaving out the division keeps them exact integers, and the 64-bit products
    // leave room for large coordinates.
    const long long gx = static_cast<long long>(t[0]) * (y[1] - y[2]) + static_cast<long long>(t[1]) * (y[2] - y[0]) +
                         static_cast<long long>(t[2]) * (y[0] - y[1]);
    const long long gy = static_cast<long long>(t[0]) * (x[2] - x[1]) + static_cast<long long>(t[1]) * (x[0] - x[2]) +
                         static_cast<long long>(t[2]) * (x[1] - x[0]);
    // Only mappings along one screen axis are corrected.
    const long long term = gy == 0 ? gx : (gx == 0 ? gy : 0);
    // Multiplying by the area's sign cancels the winding, so dir tells whether t grows or shrinks
    // to the right or downwards. It is 0 for a triangle without area, a constant t or a mapping
    // that varies along both axes, and then bounds and coordinates stay as they are.
    const int dir = (term > 0 ? 1 : term < 0 ? -1 : 0) * area_sign;
    // The end coordinate is exclusive when t grows: u from 0 to 16 across 16 pixels reads texels
    // 0..15, so hi drops from 16 to 15.
    if (dir > 0) {
        if (*lo < *hi) --*hi;
    } else if (dir < 0) {
        // A mirrored mapping from 15 down to -1 also reads 0..15, so lo rises from -1 to 0. The
        // coordinates move up by one, to 16 down to 0, so that pixel centres fall inside the
        // intended texels. This writes to the caller's array, and the shifted values are what the
        // vertices receive.
        ++*lo;
        for (int i = 0; i < 3; ++i) ++t[i];
    }
}

} // namespace

// Back to the state every draw path starts from.
void cleanup_after_draw() {
    // The colour mask and depth state are not reset here, so passes that change them must put them
    // back themselves. The stencil write mask must return to full, because glClear obeys it too
    // and would otherwise leave some bits uncleared.
    gl.Disable(GL_BLEND);
    gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    gl.Disable(GL_STENCIL_TEST);
    gl.StencilMask(0xFF);
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Looks a name up by its text, then asks GL on a miss. A location of -1 is cached as well, and GL
// ignores uniform calls made with it, so callers need not test for a uniform the program lacks.
GLint uniform_loc(GLuint program, const char* name) {
    for (int i = 0; i < s_uniform_count; ++i)
        if (s_uniforms[i].program == program && std::strcmp(s_uniforms[i].name, name) == 0)
            return s_uniforms[i].location;
    const GLint location = gl.GetUniformLocation(program, name);
    // Once 64 entries are in use, further names still work but cost a GL query on each call.
    if (s_uniform_count < 64) s_uniforms[s_uniform_count++] = {program, name, location};
    return location;
}

// ---- Bookkeeping ------------------------------------------------------------------------

void batch_site_note(int table, int site) {
    if (table < 0 || table > 1) return;
    // Must be called before the flush it describes: the flush empties the batch, and an empty
    // batch is not counted.
    if ((table == 0 ? s_tex.count : s_flat.count) == 0) return;
    SiteEntry* entries = s_sites[table];
    for (int i = 0; i < 128; ++i) {
        if (entries[i].site == site) {
            ++entries[i].count;
            return;
        }
        // Slots fill from the front and are not released one by one, so the first free slot proves
        // the site is new. With all 128 taken, a new site goes uncounted.
        if (entries[i].site == 0) {
            entries[i] = {site, 1};
            return;
        }
    }
}

// Copies the used entries of one row and returns how many it wrote. Either output array may be
// null, and a nonzero table means the flat batch.
int batch_sites_copy(int table, int* sites, uint64_t* counts, int capacity) {
    int n = 0;
    for (const SiteEntry& e : s_sites[table ? 1 : 0]) {
        if (n >= capacity) break;
        if (e.site == 0) continue;
        if (sites) sites[n] = e.site;
        if (counts) counts[n] = e.count;
        ++n;
    }
    return n;
}

// Drops a texture from the pending batch's keys so that the flush does not bind it. The vertices
// stay: without a bank the flush samples the VRAM texture, and without an HD texture it binds
// s_native_tex. Zero means none in both arguments and matches nothing.
void batch_forget_texture(uint32_t bank, GLuint hd_texture) {
    if (bank && s_tex.bank == bank) {
        s_tex.bank = 0;
        s_tex.bank_live_clut = false;
    }
    if (hd_texture && s_tex.hd_texture == hd_texture) s_tex.hd_texture = 0;
}

// gpu_geometry empties the textured batch before it adds anything and gpu_textured_triangle
// empties the flat one, so after either call at most one batch holds primitives and flushing flat
// first does not reorder them. Each note precedes its flush because it depends on the batch's
// count.
void flush_batches(int site) {
    batch_site_note(1, site);
    flush_flat_batch_impl();
    batch_site_note(0, site);
    flush_tex_batch_impl();
}

// Reading also restarts the count, so a second call in the same frame sees only the primitives
// marked since the first.
uint64_t batch_take_frame_prims() {
    const uint64_t n = s_batch_counters.prims_this_frame;
    s_batch_counters.prims_this_frame = 0;
    return n;
}

// Records the area a primitive may change, from its vertices' bounding box cut to the drawing area
// and to VRAM. Coordinates are truncated to whole pixels, and the right and bottom edges count as
// inside.
void mark_prim_dirty(const float* x, const float* y, int count) {
    if (count <= 0) return;
    int x0 = static_cast<int>(x[0]), x1 = x0, y0 = static_cast<int>(y[0]), y1 = y0;
    for (int i = 1; i < count; ++i) {
        x0 = std::min(x0, static_cast<int>(x[i]));
        x1 = std::max(x1, static_cast<int>(x[i]));
        y0 = std::min(y0, static_cast<int>(y[i]));
        y1 = std::max(y1, static_cast<int>(y[i]));
    }
    // Precise vertices can lie a fraction of a pixel beyond the integer ones given here, so the
    // box grows by one on the right and at the bottom.
    if (s_draw.precise) {
        ++x1;
        ++y1;
    }
    x0 = std::max(x0, s_draw.area_x0);
    y0 = std::max(y0, s_draw.area_y0);
    x1 = std::min(x1, s_draw.area_x1);
    y1 = std::min(y1, s_draw.area_y1);
    // Kept before the clamp to 1024 by 512, so the log shows the box as the drawing area left it.
    const int ax0 = x0, ay0 = y0, ax1 = x1, ay1 = y1;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, 1023);
    y1 = std::min(y1, 511);
    ++s_batch_counters.prims_marked;
    ++s_batch_counters.prims_this_frame;
    // In these modes drawing does not make the CPU copy stale, so neither the stale rectangle nor
    // the flag is touched.
    const bool cpu_authoritative = s_hd_mode || s_cpu_auth_dual || s_depth24_active;
    // A primitive wholly outside the drawing area gives an inverted box and marks no region,
    // though it is still counted and logged.
    if (x0 <= x1 && y0 <= y1) {
        rect_add(&s_pack_rect, x0, y0, x1, y1);
        if (s_scale > 1) main_stencil_stale_add(x0, y0, x1, y1);
        if (!cpu_authoritative) rect_add(&s_cpu_stale_rect, x0, y0, x1, y1);
        present_mark_tiles(x0, y0, x1, y1);
    }
    if (!cpu_authoritative) s_cpu_stale = true;
    coh_log(kCohPrimitive, ax0, ay0, ax1, ay1);
}

// ---- Blend and stencil ------------------------------------------------------------------

void apply_psx_blend(int mode) {
    mode &= 3;
    gl.Enable(GL_BLEND);
    gl.BlendEquationSeparate(mode == 2 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD, GL_FUNC_ADD);
    const bool accurate = batch_accurate_blending();
    switch (mode) {
        case 1:
        case 2: gl.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO); break;
        case 0: {
            // 128/255 is about 0.502, slightly above one half; the quarter in mode 3 likewise
            // becomes 64/255, about 0.251.
            const float a = accurate ? 128.0f / 255.0f : 0.5f;
            gl.BlendColor(a, a, a, a);
            gl.BlendFuncSeparate(GL_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, GL_ONE, GL_ZERO);
            break;
        }
        default: {
            const float a = accurate ? 64.0f / 255.0f : 0.25f;
            gl.BlendColor(a, a, a, a);
            gl.BlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE, GL_ONE, GL_ZERO);
            break;
        }
    }
}

// Stencil bit 0 stands for the mask bit of the pixel beneath. This sets the test and update for
// primitives whose mask bit is the same at each pixel.
void mask_stencil_base(bool set_mask, bool check_mask) {
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilMask(1);
    if (check_mask) {
        gl.StencilFunc(GL_EQUAL, 0, 1);
        // The reference must be 0 for the test, so REPLACE could only write 0. INVERT turns the 0
        // that just passed into 1, after which later fragments at that pixel fail the test, even
        // within the same draw.
        gl.StencilOp(GL_KEEP, GL_KEEP, set_mask ? GL_INVERT : GL_KEEP);
    } else {
        gl.StencilFunc(GL_ALWAYS, set_mask ? 1 : 0, 1);
        // Without a check, drawing overwrites the mask bit, so an unmasked primitive also clears a
        // bit set earlier.
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
}

namespace {

// Texels with STP set bit 15, so the stencil becomes 1 where they land.
void mask_stencil_stp(bool check_mask) {
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilMask(1);
    if (check_mask) {
        gl.StencilFunc(GL_EQUAL, 0, 1);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    } else {
        gl.StencilFunc(GL_ALWAYS, 1, 1);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
}

// Selects what the textured program draws: 0 for a single pass, 1 for the pass drawn without
// blending, 2 for the texels with STP.
void semipass(int pass) { gl.Uniform1i(g_tex_uniforms.semipass, pass); }

// Class 4: dual-source blending, the program supplies each fragment's destination factor.
void class4_state(bool set_mask) {
    gl.Enable(GL_BLEND);
    gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // The source is added unscaled and the program's second output scales the destination, so
    // opaque texels (factor 0) and blended ones can share one draw. The add equation cannot
    // express mode 2, which subtracts.
    gl.BlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
    if (set_mask) {
        gl.Enable(GL_STENCIL_TEST);
        gl.StencilMask(1);
        gl.StencilFunc(GL_ALWAYS, 1, 1);
        gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    } else {
        // STP texels would need a 1 and the others a 0, but one draw has one reference value. The
        // stencil is therefore left alone here, and tex_draw_passes_ex marks it invalid when its
        // caller allows that.
        gl.Disable(GL_STENCIL_TEST);
    }
}

} // namespace

// Undoes bloom_passes and restores the blend and mask state of the draw before it. The program is
// read back from GL because the uniform has to be cleared on whichever one is current; u_badd is
// cleared on the flat program alone.
void bcls_end_geo(int mode, bool set_mask, bool check_mask) {
    GLint program = 0;
    gl.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program) {
        gl.Uniform1i(uniform_loc(static_cast<GLuint>(program), "u_bcls"), 0);
        if (static_cast<GLuint>(program) == s_prog_flat) gl.Uniform1i(g_flat_uniforms.badd, 0);
    }
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    blend_for(mode);
    mask_stencil_base(set_mask, check_mask);
}

// Issues the draws for vertices that are already uploaded, with the program and textures bound.
// Opaque texels take one draw, plus a stencil draw when the mask is checked; class 4 without a
// check takes one; other blended classes take two. It ends in the state of its last colour pass,
// even after bloom passes.
void tex_draw_passes_ex(int count, int cls, bool set_mask, bool check_mask, bool may_clear_stencil, bool bloom3d) {
    gl.Uniform1i(g_tex_uniforms.semimode, cls < 0 ? 0 : cls);
    int last_pass = 0;
    if (cls < 0) {
        gl.Disable(GL_BLEND);
        mask_stencil_base(set_mask, check_mask);
        semipass(0);
        gl.DrawArrays(GL_TRIANGLES, 0, count);
        if (check_mask) {
            // The first draw could not tell STP texels apart in the stencil, so this one repeats
            // them with colour writes off and sets bit 0 where it is still 0. If set_mask was on,
            // the first draw has already set the bit and these fragments fail the test.
            gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            gl.StencilFunc(GL_EQUAL, 0, 1);
            gl.StencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
            semipass(2);
            gl.DrawArrays(GL_TRIANGLES, 0, count);
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            mask_stencil_base(set_mask, check_mask);
            semipass(0);
        } else if (!set_mask && may_clear_stencil) {
            // The draw wrote 0 to the stencil for STP texels too, although their pixels now have
            // the mask bit set, so the stencil no longer matches the surface.
            s_stencil_valid = false;
        }
    } else if (cls == 4 && !check_mask) {
        class4_state(set_mask);
        semipass(0);
        gl.DrawArrays(GL_TRIANGLES, 0, count);
        if (!set_mask && may_clear_stencil) s_stencil_valid = false;
    } else {
        gl.Disable(GL_BLEND);
        mask_stencil_base(set_mask, check_mask);
        // Texels without STP are drawn unblended first; then the same vertices run again with the
        // blend mode on for the texels with STP, which set the stencil bit.
        semipass(1);
        gl.DrawArrays(GL_TRIANGLES, 0, count);
        apply_psx_blend(cls);
        mask_stencil_stp(check_mask);
        semipass(2);
        gl.DrawArrays(GL_TRIANGLES, 0, count);
        last_pass = 2;
    }
    if (bloom_mask_wanted() && !fg_generating()) {
        const bool opaque = cls < 0;
        bloom_passes(s_prog_tex, count, GL_TRIANGLES, opaque && !bloom3d, !opaque || bloom3d, false);
        gl.Uniform1i(g_tex_uniforms.bcls, 0);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Bloom passes changed blend, stencil and the u_semipass-controlled selection's
        // surroundings, so each branch repeats the setup of the path taken above.
        if (cls == 4 && !check_mask) {
            class4_state(set_mask);
        } else if (last_pass == 2) {
            apply_psx_blend(cls);
            mask_stencil_stp(check_mask);
        } else {
            gl.Disable(GL_BLEND);
            mask_stencil_base(set_mask, check_mask);
        }
        semipass(last_pass);
    }
}

// ---- Flat batch -------------------------------------------------------------------------

void flush_flat_batch_impl() {
    if (s_flat.count == 0) return;
    wide_stencil_ready();
    // Runs before the count is cleared, while the batch is still whole.
    if (s_flat.lines && !hiw_has_tiles()) hiw_flush_queue();
    const int count = s_flat.count;
    const bool lines = s_flat.lines;
    const int semi = s_flat.semi;
    const bool set_mask = s_flat.set_mask == 1;
    const int depth = s_flat.depth;
    const bool bloom3d = s_flat.bloom3d;
    const int line_count = s_flat.line_count;
    const bool check_mask = s_draw.check_mask;
    // Cleared before drawing, so a flush requested from inside the calls below returns at once and
    // does not draw the batch twice. The vertices and the gate are still read further down, so
    // nothing may add to the batch until reset_flat_keys.
    s_flat.count = 0;
    s_flat.line_count = 0;

    hr_begin(true);
    blend_for(semi);
    mask_stencil_base(set_mask, check_mask);
    if (lines) gl.LineWidth(static_cast<float>(s_vram_scale));
    gl.UseProgram(s_prog_flat);
    gl.BindVertexArray(s_vao_flat);
    gl.BindBuffer(GL_ARRAY_BUFFER, s_vbo_flat);
    const GLsizeiptr tri_bytes = static_cast<GLsizeiptr>(count) * kFlatFloats * sizeof(float);
    if (line_count > 0) {
        // The lines' own vertices follow the triangles, two per line, for the GL-lines pass.
        float packed[kMaxLines * kLineFloats];
        // Drops the thirteenth float of each record, the quad's start index, so that the uploaded
        // lines have the same layout as other flat vertices.
        for (int i = 0; i < line_count; ++i)
            std::memcpy(packed + i * kLineFloats, &s_flat.line_list[i * (kLineFloats + 1)], kLineFloats * sizeof(float));
        // Reserves room for both parts first, because BufferSubData can only fill storage that
        // exists. The triangles go at offset 0 and the lines directly after them.
        gl.BufferData(GL_ARRAY_BUFFER, tri_bytes + static_cast<GLsizeiptr>(line_count) * kLineFloats * sizeof(float),
                      nullptr, GL_STREAM_DRAW);
        gl.BufferSubData(GL_ARRAY_BUFFER, 0, tri_bytes, s_flat.v);
        gl.BufferSubData(GL_ARRAY_BUFFER, tri_bytes, static_cast<GLsizeiptr>(line_count) * kLineFloats * sizeof(float),
                         packed);
    } else {
        gl.BufferData(GL_ARRAY_BUFFER, tri_bytes, s_flat.v, GL_STREAM_DRAW);
    }
    const GLenum prim = lines ? GL_LINES : GL_TRIANGLES;
    depth_apply_ex(depth, false);
    if (line_count > 0)
        flat_batch_draw_hr_lines(count, s_flat.line_list, line_count);
    else
        gl.DrawArrays(prim, 0, count);
    depth_restore_ex(depth, false, count);
    if (bloom_mask_wanted() && depth != 2 && !fg_generating()) {
        const bool opaque = semi < 0;
        // flat_redraw derives the same two choices from the recorded fields, so the two places
        // must change together.
        const bool clear_pass = line_count > 0 ? opaque : (opaque && !bloom3d);
        const bool mark_pass = line_count > 0 ? true : (!opaque || bloom3d);
        bloom_passes(s_prog_flat, count, prim, clear_pass, mark_pass, semi == 1 || semi == 3);
        bcls_end_geo(semi, set_mask, check_mask);
    }
    if (lines) gl.LineWidth(1.0f);
    const FlatRedraw again{count, prim, semi, set_mask, check_mask, depth, bloom3d, line_count, false};
    WideMirrorBatch mirror;
    mirror.vertices = s_flat.v;
    mirror.count = count;
    mirror.stride = kFlatFloats;
    mirror.gate = s_flat.gate < 0 ? 0 : s_flat.gate;
    mirror.depth = depth;
    mirror.check_mask = check_mask;
    mirror.gl_lines = lines;
    mirror.set_mask = set_mask;
    mirror.redraw = flat_redraw;
    mirror.ctx = &again;
    mirror.ctx_size = sizeof again;
    wide_mirror_flat(mirror);
    queue_for_windows(mirror, 2, depth);
    cleanup_after_draw();
    reset_flat_keys();
}

// Touches a pending batch of GL lines only; flat triangles, including lines built as quads, stay
// pending.
void flush_line_batch() {
    if (s_flat.count > 0 && s_flat.lines) flush_flat_batch_impl();
}

namespace {

// Takes a 15-bit colour with red in the low five bits, then green, then blue. Bit 15 is ignored,
// as the mask bit travels in alpha.
void flat_vertex(float* out, float x, float y, uint16_t c, float a) {
    out[0] = x;
    out[1] = y;
    out[2] = colour5(c & 31);
    out[3] = colour5((c >> 5) & 31);
    out[4] = colour5((c >> 10) & 31);
    out[5] = a;
}

// Opens (or continues) the flat batch under these keys; flushes first when they differ or
// the batch lacks room.
void flat_batch_open(bool lines, int semi, bool set_mask, int gate, int depth, bool bloom3d, int room_limit) {
    // Keys are compared only while vertices are pending. room_limit is the highest count at which
    // the next primitive still fits: for a triangle 8190 - 3 = 8187, which fills the array
    // exactly.
    const bool differs =
        s_flat.count > 0 && (s_flat.lines != lines || s_flat.semi != semi || s_flat.set_mask != (set_mask ? 1 : 0) ||
                             s_flat.gate != gate || s_flat.depth != depth || s_flat.bloom3d != bloom3d);
    if (differs || s_flat.count > room_limit) {
        batch_site_note(1, kSiteFlatKeys);
        flush_flat_batch_impl();
    }
    if (s_flat.count == 0) {
        s_flat.lines = lines;
        s_flat.semi = semi;
        s_flat.set_mask = set_mask ? 1 : 0;
        s_flat.gate = gate;
        s_flat.depth = depth;
        s_flat.bloom3d = bloom3d;
    }
}

} // namespace

// Draws a black rectangle as two triangles under depth key 2, which the other flat paths do not
// use, so a pending batch is flushed first. The closing flush keeps the quad in a draw of its own.
// Its alpha of -1 also sets it apart, since gpu_geometry writes 0 or 1, with or without the dither
// flag.
void flat_batch_depth_clear(float x0, float y0, float x1, float y1) {
    const bool set_mask = s_draw.set_mask;
    flat_batch_open(false, -1, set_mask, 0, 2, false, kMaxVertices - 6);
    float* v = &s_flat.v[s_flat.count * kFlatFloats];
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (int i = 0; i < 6; ++i) {
        flat_vertex(v + i * kFlatFloats, corners[i][0], corners[i][1], 0, -1.0f);
    }
    s_flat.count += 6;
    flush_flat_batch_impl();
}

void gpu_geometry(GLenum kind, const int* x, const int* y, const uint16_t* colour, int count, int semi_mode) {
    if (!s_gl_ready || count <= 0) return;
    // Pending textured triangles were issued earlier and must be drawn before this primitive
    // covers them.
    if (s_tex.count > 0) {
        batch_site_note(0, kSiteTexAfterFlat);
        flush_tex_batch_impl();
    }
    flush_cpu_upload();
    float fx[3], fy[3];
    for (int i = 0; i < count && i < 3; ++i) {
        fx[i] = static_cast<float>(x[i]);
        fy[i] = static_cast<float>(y[i]);
    }
    mark_prim_dirty(fx, fy, count);

    const bool set_mask = s_draw.set_mask;
    // Alpha carries two facts: the mask bit as 0 or 1, and the dither flag on top. Only shaded
    // primitives get the flag.
    float alpha = set_mask ? 1.0f : 0.0f;
    if (s_draw.shaded && batch_dithering() != 0 && s_draw.dither) alpha += kDitherFlag;

    if (kind == GL_LINES && count == 2) {
        const int gate = bd_prim_gate(fx, fy, 2, false);
        // At 1x, with a wide target active and no gate, lines can collect as GL lines. Their batch
        // key differs from that of triangles, so the two do not mix.
        if (s_vram_scale == 1 && !s_hiw_mode && wide_target_active() && gate == 0) {
            flat_batch_open(true, semi_mode, set_mask, 0, 0, false, kMaxVertices - 2);
            for (int i = 0; i < 2; ++i)
                flat_vertex(&s_flat.v[(s_flat.count + i) * kFlatFloats], fx[i], fy[i], colour[i], alpha);
            s_flat.count += 2;
            return;
        }
        if (s_scale > 1) {
            // A quad half a pixel wide either side, lengthened by half a pixel at both ends.
            const float p0x = fx[0] + 0.5f, p0y = fy[0] + 0.5f, p1x = fx[1] + 0.5f, p1y = fy[1] + 0.5f;
            const float dx = p1x - p0x, dy = p1y - p0y;
            float ex, ey, nx, ny;
            // The width is measured across the lesser axis and the ends extend along the line
            // itself. A line of length zero lands in this branch, where the dx == 0 cases avoid a
            // division by zero and yield a one-pixel square.
            if (std::fabs(dx) >= std::fabs(dy)) {
                ex = dx == 0 ? 0.5f : (dx > 0 ? 0.5f : -0.5f);
                ey = dx == 0 ? 0.0f : dy * 0.5f / std::fabs(dx);
                nx = 0;
                ny = 0.5f;
            } else {
                ex = dx * 0.5f / std::fabs(dy);
                ey = dy > 0 ? 0.5f : -0.5f;
                nx = 0.5f;
                ny = 0;
            }
            const float ax = p0x - ex, ay = p0y - ey, bx = p1x + ex, by = p1y + ey;
            flat_batch_open(false, semi_mode, set_mask, 0, 0, false, kMaxVertices - 6);
            const int start = s_flat.count;
            float* v = &s_flat.v[start * kFlatFloats];
            const float quad[6][2] = {{ax - nx, ay - ny}, {bx - nx, by - ny}, {ax + nx, ay + ny},
                                      {bx - nx, by - ny}, {ax + nx, ay + ny}, {bx + nx, by + ny}};
            // Gives each corner the colour of the end it belongs to, so a shaded line blends along
            // its length and not across it.
            const int end_of[6] = {0, 1, 0, 1, 0, 1};
            for (int i = 0; i < 6; ++i)
                flat_vertex(v + i * kFlatFloats, quad[i][0], quad[i][1], colour[end_of[i]], alpha);
            s_flat.count += 6;
            // Windows mode also keeps the original ends, without the half-pixel shift, next to the
            // index of the quad's first vertex. The quad stays in the batch either way.
            if (s_hiw_mode && s_flat.line_count < kMaxLines) {
                float* rec = &s_flat.line_list[s_flat.line_count * (kLineFloats + 1)];
                flat_vertex(rec, fx[0], fy[0], colour[0], alpha);
                flat_vertex(rec + kFlatFloats, fx[1], fy[1], colour[1], alpha);
                rec[kLineFloats] = static_cast<float>(start);
                ++s_flat.line_count;
            }
            return;
        }
        float v[2 * kFlatFloats];
        for (int i = 0; i < 2; ++i) flat_vertex(v + i * kFlatFloats, fx[i], fy[i], colour[i], alpha);
        draw_flat_now(v, 2, GL_LINES, semi_mode, set_mask, s_draw.check_mask);
        return;
    }

    if (count != 3) return;
    const int gate = bd_prim_gate(fx, fy, 3, false);
    const bool precise_depth = s_draw.precise && s_draw.depth;
    int depth = 0;
    // Depth is used for an opaque triangle whose three depths all reach the near limit; one nearer
    // vertex sends the whole triangle down the path without depth. depth_before_tri runs before
    // the triangle joins the batch.
    if (semi_mode < 0 && pgxp_depth_on() && precise_depth &&
        std::min({s_draw.z[0], s_draw.z[1], s_draw.z[2]}) >= pgxp_near_limit()) {
        depth_before_tri();
        depth = 1;
    }
    const bool bloom3d = bloom_mask_wanted() && precise_depth;
    flat_batch_open(false, semi_mode, set_mask, gate, depth, bloom3d, kMaxVertices - 3);
    float* v = &s_flat.v[s_flat.count * kFlatFloats];
    for (int i = 0; i < 3; ++i) {
        // Dirty marking above used the integer positions, while the vertices take the precise ones
        // when present.
        const float px = s_draw.precise ? s_draw.px[i] : fx[i];
        const float py = s_draw.precise ? s_draw.py[i] : fy[i];
        flat_vertex(v + i * kFlatFloats, px, py, colour[i], alpha);
    }
    s_flat.count += 3;
    // Works on the vertices just written in the batch, so it must come after them and before any
    // flush.
    if (precise_depth) depth_encode_tri(v, kFlatFloats, false, depth == 1);
    tri_log('G', depth == 1, semi_mode, v, kFlatFloats);
}

// ---- Textured batch ---------------------------------------------------------------------

namespace {
struct TexRedraw {
    int count, cls;
    bool set_mask, check_mask, bloom3d;
};
void tex_redraw(const void* p) {
    const TexRedraw& r = *static_cast<const TexRedraw*>(p);
    tex_draw_passes_ex(r.count, r.cls, r.set_mask, r.check_mask, true, r.bloom3d);
}

// Every vertex asks for nearest texels (no filter, no level of detail) and no replacement.
bool batch_nearest_only(const float* v, int count) {
    constexpr int hd_mode = offsetof(TexVertex, hd_mode) / sizeof(float);
    constexpr int filter = offsetof(TexVertex, filter) / sizeof(float);
    static_assert(sizeof(TexVertex) == kTexFloats * sizeof(float));
    for (int i = 0; i < count; ++i, v += kTexFloats)
        if (v[hd_mode] != 0.0f || v[filter] != 0.0f) return false;
    return true;
}
} // namespace

void flush_tex_batch_impl() {
    if (s_tex.count == 0) return;
    wide_stencil_ready();
    struct Keys {
        int count, cls, set_mask, check_mask, depth;
        bool bloom3d;
        uint32_t bank;
        bool bank_live_clut;
        GLuint hd_texture;
    };
    // Copied so that the count can be cleared before drawing, which turns a nested flush into a
    // no-op. The vertex array and gate are still read from s_tex later, so the keys are reset
    // last.
    const Keys keys{s_tex.count,   s_tex.cls,  s_tex.set_mask,       s_tex.check_mask, s_tex.depth,
                    s_tex.bloom3d, s_tex.bank, s_tex.bank_live_clut, s_tex.hd_texture};
    s_tex.count = 0;
    ++s_batch_counters.tex_flushes;

    // tex_nearest_begin is called only for a batch that qualifies, and its answer decides whether
    // tex_nearest_end runs after the cleanup.
    const bool nearest = batch_nearest_only(s_tex.v, keys.count) && tex_nearest_begin();
    hr_begin(true);
    gl.UseProgram(s_prog_tex);
    // A bank without a texture falls back to VRAM for both texels and palette.
    const GLuint bank_tex = keys.bank ? bank_texture(keys.bank) : 0;
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, bank_tex ? bank_tex : s_vram_tex);
    gl.ActiveTexture(GL_TEXTURE1);
    // With a bank, the palette comes from the bank too unless the live palette was asked for.
    gl.BindTexture(GL_TEXTURE_2D, (!bank_tex || keys.bank_live_clut) ? s_vram_tex : bank_tex);
    gl.ActiveTexture(GL_TEXTURE2);
    gl.BindTexture(GL_TEXTURE_2D, keys.hd_texture ? keys.hd_texture : s_native_tex);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.Uniform1i(g_tex_uniforms.vram, 0);
    gl.Uniform1i(g_tex_uniforms.palette, 1);
    gl.Uniform1i(g_tex_uniforms.hd_texture, 2);
    gl.Uniform1i(g_tex_uniforms.maskset, keys.set_mask == 1 ? 1 : 0);
    gl.BindVertexArray(s_vao_tex);
    gl.BindBuffer(GL_ARRAY_BUFFER, s_vbo_tex);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(keys.count) * kTexFloats * sizeof(float), s_tex.v,
                  GL_STREAM_DRAW);
    const bool set_mask = keys.set_mask == 1, check_mask = keys.check_mask == 1;
    depth_apply_ex(keys.depth, true);
    tex_draw_passes_ex(keys.count, keys.cls, set_mask, check_mask, true, keys.bloom3d);
    depth_restore_ex(keys.depth, true, keys.count);
    const TexRedraw again{keys.count, keys.cls, set_mask, check_mask, keys.bloom3d};
    WideMirrorBatch mirror;
    mirror.vertices = s_tex.v;
    mirror.count = keys.count;
    mirror.stride = kTexFloats;
    mirror.gate = s_tex.gate < 0 ? 0 : s_tex.gate;
    mirror.depth = keys.depth;
    mirror.check_mask = check_mask;
    mirror.set_mask = set_mask;
    mirror.textures[0] = bank_tex ? bank_tex : s_vram_tex;
    mirror.textures[1] = (!bank_tex || keys.bank_live_clut) ? s_vram_tex : bank_tex;
    mirror.textures[2] = keys.hd_texture;
    mirror.redraw = tex_redraw;
    mirror.ctx = &again;
    mirror.ctx_size = sizeof again;
    wide_mirror_tex(mirror);
    queue_for_windows(mirror, 1, keys.depth);
    cleanup_after_draw();
    if (nearest) tex_nearest_end();
    reset_tex_keys();
}

// Writes the range as u low, v low, u high, v high. Without perspective it may also shift u and v
// by one for mirrored mappings, so pass arrays that can be changed. Perspective triangles use the
// plain minimum and maximum.
void tex_sampling_bounds(const int* x, const int* y, int* u, int* v, bool perspective, int out[4]) {
    int ulo, uhi, vlo, vhi;
    if (perspective) {
        ulo = std::min({u[0], u[1], u[2]});
        uhi = std::max({u[0], u[1], u[2]});
        vlo = std::min({v[0], v[1], v[2]});
        vhi = std::max({v[0], v[1], v[2]});
    } else {
        const long long area =
            static_cast<long long>(x[1] - x[0]) * (y[2] - y[0]) - static_cast<long long>(y[1] - y[0]) * (x[2] - x[0]);
        const int sign = area > 0 ? 1 : area < 0 ? -1 : 0;
        affine_axis(x, y, u, sign, &ulo, &uhi);
        affine_axis(x, y, v, sign, &vlo, &vhi);
    }
    wrap_bounds(ulo, uhi, &out[0], &out[2]);
    wrap_bounds(vlo, vhi, &out[1], &out[3]);
}

void rect_axis_bounds(int a, int b, int* lo, int* hi, bool* raise) {
    *raise = false;
    // b is the exclusive end. From 0 to 16 gives 0..15; mirrored, from 15 to -1 gives 0..15 too
    // and sets raise, which tells the caller to shift both ends up by one to 16 and 0. Equal ends
    // give a single texel.
    if (b > a) {
        *lo = a;
        *hi = b - 1;
    } else if (b < a) {
        *lo = b + 1;
        *hi = a;
        *raise = true;
    } else {
        *lo = *hi = a;
    }
    wrap_bounds(*lo, *hi, lo, hi);
}

void gpu_textured_triangle(const int* x, const int* y, const int* u_in, const int* v_in, const float* colour,
                           uint16_t page, int clut_x, int clut_y, bool raw, int semi_mode, const int* bounds_in) {
    if (!s_gl_ready) return;
    // Local copies, because tex_sampling_bounds may shift them. Given bounds skip that step, as
    // the rectangle path has already shifted its coordinates.
    int u[3] = {u_in[0], u_in[1], u_in[2]}, v[3] = {v_in[0], v_in[1], v_in[2]};
    const bool perspective = s_draw.perspective;
    int bounds[4];
    if (bounds_in)
        std::memcpy(bounds, bounds_in, sizeof bounds);
    else
        tex_sampling_bounds(x, y, u, v, perspective, bounds);
    ++s_batch_counters.tex_triangles;
    flush_cpu_upload();

    // A page of 0x115 gives x 5 * 64 = 320, y 256 and depth code 2. Code 3 is treated as 2.
    const int page_x = (page & 15) * 64;
    const int page_y = ((page >> 4) & 1) * 256;
    int depth_bits = (page >> 7) & 3;
    if (depth_bits == 3) depth_bits = 2;
    // What is read from VRAM decides what has to be current there: page and palette without a
    // bank, the palette alone with a live one, nothing with a bank's own palette.
    if (!s_bank_selected)
        flush_pack_if_sampling(page_x, page_y, depth_bits, clut_x, clut_y);
    else if (s_bank_live_clut)
        flush_pack_if_sampling(-1, -1, 0, clut_x, clut_y); // only the CLUT is read from VRAM

    // Plain means flat on the screen: neither precise nor perspective, or a rectangle half without
    // projected coordinates. Filter mode 2 is dropped for these, and the level-of-detail flag (16)
    // goes to the others.
    const bool plain = (!s_draw.precise && !perspective) || (bounds_in && !s_draw.projected_uv);
    int filter = 0;
    if (!s_bank_selected) {
        filter = s_draw.texture_filter;
        if (plain && filter == 2) filter = 0;
        if (batch_texture_lod() && !plain) filter += 16;
    }
    const bool dither = !s_draw.sprite && !raw && batch_dithering() != 0 && s_draw.dither;

    HdDraw hd;
    if (s_hd_mode && !s_bank_selected)
        hd_lookup_draw(page, clut_x, clut_y, bounds, s_draw.texture_window, semi_mode >= 0, &hd);

    float fx[3], fy[3];
    for (int i = 0; i < 3; ++i) {
        fx[i] = static_cast<float>(x[i]);
        fy[i] = static_cast<float>(y[i]);
    }
    mark_prim_dirty(fx, fy, 3);
    if (s_flat.count > 0) {
        batch_site_note(1, kSiteFlatAfterTex);
        flush_flat_batch_impl();
    }

    const int gate = bd_prim_gate(fx, fy, 3, true);
    const bool check_mask = s_draw.check_mask, set_mask = s_draw.set_mask;
    // Yields the blend class and whether the triangle must be drawn alone, which then forces a
    // flush both before and after it.
    const BatchClass bc =
        gl_batch_classify(semi_mode, check_mask,
                          psx::gl_mods_seams.mod_texture_bank_batchable(s_bank_selected != 0, check_mask, semi_mode));
    const bool precise_depth = s_draw.precise && s_draw.depth;
    int depth = 0;
    if (semi_mode < 0 && pgxp_depth_on() && precise_depth &&
        std::min({s_draw.z[0], s_draw.z[1], s_draw.z[2]}) >= pgxp_near_limit()) {
        depth_before_tri();
        depth = 1;
    }
    const bool bloom3d = bloom_mask_wanted() && precise_depth;
    const uint32_t window = s_draw.texture_window;

    if (s_tex.count > 0) {
        // The first mismatch found picks the counter, and 6 is kept for a full batch. Filter and
        // texture window travel in each vertex, so a filter change breaks a batch only when the
        // mask is checked, and a window change is tolerated when window batching is on and the
        // mask is not checked.
        int reason = -1;
        if (s_tex.bank != s_bank_selected || s_tex.bank_live_clut != s_bank_live_clut ||
            s_tex.hd_texture != hd.texture || bc.alone)
            reason = 0;
        else if (s_tex.cls != bc.cls)
            reason = 1;
        else if (s_tex.set_mask != (set_mask ? 1 : 0))
            reason = 2;
        else if (check_mask && s_tex.filter != filter)
            reason = 3;
        else if (s_tex.gate != gate)
            reason = 4;
        else if (s_tex.window != window && !(batch_texture_window_batching() && !check_mask))
            reason = 5;
        else if (s_tex.depth != depth || s_tex.bloom3d != bloom3d)
            reason = 7;
        if (reason >= 0) {
            ++s_batch_counters.break_reasons[reason];
            batch_site_note(0, kSiteTexKeys);
            flush_tex_batch_impl();
        }
    }
    if (s_tex.count > kMaxVertices - 3) {
        ++s_batch_counters.break_reasons[6];
        batch_site_note(0, kSiteTexKeys);
        flush_tex_batch_impl();
    }
    if (s_tex.count == 0) {
        s_tex.cls = bc.cls;
        s_tex.set_mask = set_mask ? 1 : 0;
        s_tex.check_mask = check_mask ? 1 : 0;
        s_tex.filter = filter;
        s_tex.gate = gate;
        s_tex.depth = depth;
        s_tex.bloom3d = bloom3d;
        s_tex.bank = s_bank_selected;
        s_tex.bank_live_clut = s_bank_live_clut;
        s_tex.hd_texture = hd.texture;
        s_tex.window = window;
    }

    float* out = &s_tex.v[s_tex.count * kTexFloats];
    // Opaque is 0 and blend modes 0 to 3 become 1 to 4, with 8 added for dithering: mode 2
    // dithered gives 3 + 8 = 11.
    const float semi_code = static_cast<float>((semi_mode >= 0 ? semi_mode + 1 : 0) + (dither ? 8 : 0));
    // Twenty bits fit a float exactly, so the window survives the trip through a vertex attribute.
    const float window_word = static_cast<float>(window & 0xFFFFF);
    for (int i = 0; i < 3; ++i) {
        // The order of these 27 floats has to match TexVertex, which batch_nearest_only uses to
        // find the HD mode and filter.
        float* p = out + i * kTexFloats;
        p[0] = s_draw.precise ? s_draw.px[i] : fx[i];
        p[1] = s_draw.precise ? s_draw.py[i] : fy[i];
        p[2] = s_draw.projected_uv ? s_draw.pu[i] : static_cast<float>(u[i]);
        p[3] = s_draw.projected_uv ? s_draw.pv[i] : static_cast<float>(v[i]);
        p[4] = colour[i * 3 + 0];
        p[5] = colour[i * 3 + 1];
        p[6] = colour[i * 3 + 2];
        p[7] = 1.0f;
        p[8] = static_cast<float>(page_x);
        p[9] = static_cast<float>(page_y);
        p[10] = static_cast<float>(clut_x);
        p[11] = static_cast<float>(clut_y);
        p[12] = static_cast<float>(depth_bits);
        p[13] = raw ? 1.0f : 0.0f;
        p[14] = static_cast<float>(bounds[0]);
        p[15] = static_cast<float>(bounds[1]);
        p[16] = static_cast<float>(bounds[2]);
        p[17] = static_cast<float>(bounds[3]);
        p[18] = semi_code;
        // Zero tells a vertex without perspective from one with it.
        p[19] = perspective ? s_draw.q[i] : 0.0f;
        p[20] = window_word;
        p[21] = static_cast<float>(hd.src_x);
        p[22] = static_cast<float>(hd.src_y);
        p[23] = static_cast<float>(hd.src_w);
        p[24] = static_cast<float>(hd.src_h);
        p[25] = static_cast<float>(hd.texture ? hd.mode : 0);
        p[26] = static_cast<float>(filter);
    }
    s_tex.count += 3;
    if (precise_depth) depth_encode_tri(out, kTexFloats, true, depth == 1);
    tri_log('T', depth == 1, semi_mode, out, kTexFloats);
    if (bc.alone) {
        batch_site_note(0, kSiteTexAlone);
        flush_tex_batch_impl();
    }
    // Pairs with the lookup above under the same condition, after the vertices have taken what
    // they need from the result.
    if (s_hd_mode && !s_bank_selected) release_hd_image();
}

void gpu_textured_rect(int x, int y, int w, int h, int su, int sv, int eu, int ev, uint64_t clut_page, int semi_mode) {
    if (w < 1 || h < 1) return;
    const float c[3] = {s_draw.mod_r / 255.0f, s_draw.mod_g / 255.0f, s_draw.mod_b / 255.0f};
    const float colour[9] = {c[0], c[1], c[2], c[0], c[1], c[2], c[0], c[1], c[2]};
    int bounds[4];
    bool raise_u, raise_v;
    // Bounds cover the whole rectangle and go to both triangles, so the halves clamp alike along
    // their shared diagonal.
    rect_axis_bounds(su, eu, &bounds[0], &bounds[2], &raise_u);
    rect_axis_bounds(sv, ev, &bounds[1], &bounds[3], &raise_v);
    // The bounds already describe the texels wanted; only the coordinates move, from 15 and -1 to
    // 16 and 0 for a mirrored 16-texel span.
    if (raise_u) ++su, ++eu;
    if (raise_v) ++sv, ++ev;
    // The packed word holds the palette's x in bits 0 to 15, its y in bits 16 to 31 and the page
    // in bits 32 to 47.
    const int clut_x = static_cast<int>(clut_page & 0xFFFF);
    const int clut_y = static_cast<int>((clut_page >> 16) & 0xFFFF);
    const uint16_t page = static_cast<uint16_t>((clut_page >> 32) & 0xFFFF);
    const int x1[3] = {x, x + w, x}, y1[3] = {y, y, y + h};
    const int u1[3] = {su, eu, su}, v1[3] = {sv, sv, ev};
    gpu_textured_triangle(x1, y1, u1, v1, colour, page, clut_x, clut_y, s_draw.raw, semi_mode, bounds);
    const int x2[3] = {x + w, x, x + w}, y2[3] = {y, y + h, y + h};
    const int u2[3] = {eu, su, eu}, v2[3] = {sv, ev, ev};
    gpu_textured_triangle(x2, y2, u2, v2, colour, page, clut_x, clut_y, s_draw.raw, semi_mode, bounds);
}

// Forgets the batches without drawing (shutdown, lost context) and the uniform cache.
void batch_reset_all() {
    reset_flat_keys();
    reset_tex_keys();
    s_uniform_count = 0;
}

} // namespace psx::gl
