// Turning primitives into batched GL draws under the console's order, blend and mask rules.
#pragma once

#include <cstdint>

#include <GL/glcorearb.h>

namespace psx::gl {

// Draw and empty a batch; nothing when it is empty. Flat first, then textured, whenever
// something outside a batch draws on or reads the surface.
void flush_flat_batch_impl();
void flush_tex_batch_impl();
// The flat batch, only when it holds lines.
void flush_line_batch();
// Counts a flush at a call site (table 0 textured, 1 flat) when that batch is not empty.
void batch_site_note(int table, int site);
// The per-primitive write bookkeeping: pack and stale rectangles, events, counters.
void mark_prim_dirty(const float* x, const float* y, int count);

// Flush sites: stable small numbers the debug server shows.
enum BatchSite : int {
    kSiteFill = 1,
    kSiteCopy = 2,
    kSiteDrawArea = 3,
    kSiteDrawOffset = 4,
    kSiteMaskBits = 5,
    kSiteFlatAfterTex = 6,
    kSiteTexAfterFlat = 7,
    kSiteFlatKeys = 8,
    kSiteTexKeys = 9,
    kSiteTexAlone = 10,
    kSiteLineImmediate = 11,
    kSiteWideRect = 12,
    kSiteSettings = 13,
    kSiteLineBatch = 14,
    kSitePresent = 15,
    kSitePresentWide = 16,
    kSiteDepthClear = 17,
    kSiteHdTexture = 18,
    kSiteTextureBank = 19,
    kSiteRenderThreadStart = 20,
    kSiteDynStep = 21,
    kSiteFrameGen = 22,
    kSitePassBegin = 23,
    kSitePassJournal = 24,
    kSitePassEnd = 25,
    kSiteEyeEnd = 26,
    kSiteLocalViewEnd = 27,
};

// Both batches, flat first, each noted at the site.
void flush_batches(int site);
// Draws the depth-clear quad over x0..x1, y0..y1 through the flat batch at once.
void flat_batch_depth_clear(float x0, float y0, float x1, float y1);

// An untextured primitive: GL_TRIANGLES (three vertices) or GL_LINES (two); colours 15-bit.
void gpu_geometry(GLenum kind, const int* x, const int* y, const uint16_t* colour, int count, int semi_mode);
// A textured triangle; colour holds three r, g, b triples in 0..1. bounds: u min, v min,
// u max, v max, or null to derive them.
void gpu_textured_triangle(const int* x, const int* y, const int* u, const int* v, const float* colour, uint16_t page,
                           int clut_x, int clut_y, bool raw, int semi_mode, const int* bounds);
// A textured rectangle as two triangles; clut_page packs CLUT x, CLUT y and the page.
void gpu_textured_rect(int x, int y, int w, int h, int su, int sv, int eu, int ev, uint64_t clut_page, int semi_mode);

// Inclusive sampling bounds of an affine or perspective triangle. May raise all three u (or
// v) by one when the mapping falls along its axis.
void tex_sampling_bounds(const int* x, const int* y, int* u, int* v, bool perspective, int out[4]);
// Bounds of one rectangle axis from start a to end b; *raise is set when both ends move up
// by one (a falling axis).
void rect_axis_bounds(int a, int b, int* lo, int* hi, bool* raise);

// The draw passes of a textured batch, the semi-transparency blend, and the end of a
// bloom-marking pass; the high-resolution windows' queue draws with them too.
void tex_draw_passes_ex(int count, int cls, bool set_mask, bool check_mask, bool may_clear_stencil, bool bloom3d);
void apply_psx_blend(int mode);
// Blending, stencil and scissor off, nothing bound: the state every draw path starts from.
void cleanup_after_draw();
void bcls_end_geo(int mode, bool set_mask, bool check_mask);
// The mask-bit stencil state of a draw (bit 0 of the stencil mirrors bit 15).
void mask_stencil_base(bool set_mask, bool check_mask);

// Counters.
struct BatchCounters {
    uint64_t tex_flushes = 0;
    uint64_t break_reasons[8] = {};
    uint64_t prims_marked = 0;
    uint64_t tex_triangles = 0;
    uint64_t prims_this_frame = 0;
};
extern BatchCounters s_batch_counters;
// Publishes and resets the per-frame primitive count (the present calls it).
uint64_t batch_take_frame_prims();

// Settings as drawing reads them.
int batch_dithering();
bool batch_accurate_blending();
bool batch_texture_lod();
int batch_anisotropy();
bool batch_texture_window_batching();

// Uniform location of a program, looked up once.
GLint uniform_loc(GLuint program, const char* name);

// The mod texture bank drawing reads (0: none).
extern uint32_t s_bank_selected;
extern bool s_bank_live_clut;
GLuint bank_texture(uint32_t bank);
// Deletes every bank texture and clears the selection (the context is going away).
void texture_banks_release();
// The batch being collected forgets a bank (0: none) or HD texture (0: none) about to go.
void batch_forget_texture(uint32_t bank, GLuint hd_texture);

} // namespace psx::gl

namespace psx::gl {
// Empties both batches without drawing and forgets uniform locations (the programs are
// about to be rebuilt or are gone).
void batch_reset_all();
// Up to capacity (site, count) pairs of a table (non-zero: flat), in table order.
int batch_sites_copy(int table, int* sites, uint64_t* counts, int capacity);
} // namespace psx::gl
