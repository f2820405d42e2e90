// Primitive assembly: each handler decodes its command's vertices, runs the widescreen
// transforms in its family's order, adds the drawing offset, culls against the widened
// drawing area, sets the blend state and calls the renderer.
#include "gpu/commands/primitive_assembly.h"

#include <algorithm>
#include <cstdlib>

#include "gpu/correction_switches.h"
#include "gpu/display_state.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "gpu/seams/enhance.h"
#include "gpu/seams/mods.h"
#include "gpu/seams/render_gl.h"
#include "gpu/commands/triangle_preparation.h"
#include "gpu/widescreen/widescreen_packets.h"
#include "gpu/widescreen/widescreen_transforms.h"
#include "machine/gte/pgxp_queries.h"
#include "machine/gte/precision_queries.h"
#include "machine/memory/bus.h"
#include "machine/memory/mod_arenas.h"
#include "machine/seams/frontend.h"

using namespace psx::gpu;

namespace {

// Host sprite records carry this tag (bit 31: drawn mirrored).
constexpr uint32_t kLivePaletteSpriteTag = 0x58364248u;

// One polygon command as decoded: its shape, its words and its vertices.
struct Polygon {
    // The first command word: the opcode in the top byte, the colour of vertex 0 (or of the whole
    // polygon) in the low 24 bits.
    uint32_t c0;
    bool gouraud, quad, textured;
    // stride is the number of words from one vertex to the next: 1 for a flat untextured polygon,
    // 3 for a gouraud textured one.
    int n, stride;
    // The handlers move these in place through the widescreen transforms and add_offset. Colours
    // and texture coordinates are read from the command buffer each time and stay as the game sent
    // them.
    int32_t xs[4], ys[4];
    uint16_t page; // 9-bit texture page of textured polygons

    uint32_t word(int k) const { return g_gpu.gp0_cmd_buf[k]; }
    // Buffer index of the vertex word. With stride 3 the vertices lie at 1, 4, 7 and 10, which
    // fits the 12 words of a gouraud textured quad.
    int vertex_index(int i) const { return 1 + i * stride; }
    // A vertex's colour sits in the word just before its position, which holds only for gouraud
    // polygons. With a flat textured one, index 1 would read the texture coordinate of vertex 0.
    uint32_t colour(int i) const { return i == 0 ? c0 : word(i * stride); }
    uint32_t texcoord(int i) const { return word(2 + i * stride); }
    int u(int i) const { return static_cast<int>(texcoord(i) & 0xFF); }
    int v(int i) const { return static_cast<int>((texcoord(i) >> 8) & 0xFF); }
    // The palette position is the high half of the first texture coordinate word: six bits of x in
    // steps of 16, then nine bits of y. A high half of 0x0043 gives x = 48 and y = 1.
    uint16_t clut_x() const { return static_cast<uint16_t>((texcoord(0) >> 12) & 0x3F0); }
    uint16_t clut_y() const { return static_cast<uint16_t>((texcoord(0) >> 22) & 0x1FF); }
    uint16_t flat15() const { return bgr555(c0); }
};

// Reads the shape from three opcode bits: 0x3E is gouraud, quad and textured, so n = 4 and stride
// = 3. The page stays 0 until gp0_draw_polygon loads it.
Polygon decode_polygon(uint8_t c) {
    Polygon p{};
    p.c0 = g_gpu.gp0_cmd_buf[0];
    p.gouraud = (c & 0x10) != 0;
    p.quad = (c & 0x08) != 0;
    p.textured = (c & 0x04) != 0;
    p.n = p.quad ? 4 : 3;
    p.stride = 1 + (p.gouraud ? 1 : 0) + (p.textured ? 1 : 0);
    for (int i = 0; i < p.n; ++i) parse_vertex(p.word(p.vertex_index(i)), &p.xs[i], &p.ys[i]);
    return p;
}

bool semi(uint32_t c0) { return (c0 >> 25) & 1; }
// Opcode bit 0: the texture is drawn without being modulated by the colour.
int raw(uint32_t c0) { return static_cast<int>((c0 >> 24) & 1); }

// Comes after the widescreen transforms, which work in the game's own coordinates, and before the
// drawing area test, which expects the offset included.
void add_offset(int32_t* xs, int32_t* ys, int n) {
    for (int i = 0; i < n; ++i) {
        xs[i] += g_gpu.draw_offset_x;
        ys[i] += g_gpu.draw_offset_y;
    }
}

// Takes the blend mode from g_gpu, so a textured polygon must have gone through load_texture_page
// first; otherwise it would blend with the mode of an earlier command.
void blend_state(uint32_t c0) { gr_set_semi_transparency(semi(c0) ? 1 : 0, static_cast<int>(g_gpu.semi_transparency)); }

void colour_modulation(uint32_t c0) {
    gr_set_color_modulation(static_cast<int>(c0 & 0xFF), static_cast<int>((c0 >> 8) & 0xFF),
                            static_cast<int>((c0 >> 16) & 0xFF), raw(c0));
}

// A textured polygon's texture page replaces the drawing mode's, as GP0 E1h would.
uint16_t load_texture_page(uint32_t t1) {
    auto& g = g_gpu;
    g.texpage_x = (t1 >> 16) & 0xF;
    g.texpage_y = (t1 >> 20) & 1;
    g.semi_transparency = (t1 >> 21) & 3;
    g.texpage_colors = (t1 >> 23) & 3;
    // The nine bits use the same packing as drawing_mode_page: 0x125 means page x 5, page y 0,
    // blend mode 1 and colour mode 2. The fields stored above outlive this polygon, so later
    // rectangles use them too.
    return static_cast<uint16_t>((t1 >> 16) & 0x1FF);
}

uint16_t drawing_mode_page() {
    const auto& g = g_gpu;
    return static_cast<uint16_t>(g.texpage_x | g.texpage_y << 4 | g.semi_transparency << 5 | g.texpage_colors << 7);
}

// Texturing disabled (E1h bit 11, once GP1(09h) allowed it): textured primitives are
// filled with their colours instead.
bool texturing() { return !g_gpu.texture_disable; }
uint16_t command_colour() { return bgr555(g_gpu.gp0_cmd_buf[0]); }

void textured_rect(int x, int y, int w, int h, int u, int v, uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    if (texturing())
        gr_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, page);
    else
        gr_draw_flat_rect(x, y, w, h, command_colour());
}

// u1 and v1 are the texture coordinates at the far edges, one past the last texel in an unmirrored
// sprite. They may be smaller than u0 and v0, which mirrors the picture.
void textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                          uint16_t clut_y, uint16_t page) {
    if (texturing())
        gr_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, page);
    else
        gr_draw_flat_rect(x, y, w, h, command_colour());
}

// The vertices of triangle t: (0, 1, 2), and (2, 1, 3) for the second of a quad.
struct Corners {
    int a, b, c;
};
constexpr Corners kTriangles[2] = {{0, 1, 2}, {2, 1, 3}};

// Must run directly before its triangle is drawn, with the final coordinates. The word indices
// still point at the original packet words, so precise data can be matched to corners that were
// moved. For the second triangle of a gouraud textured quad they are 7, 4 and 10.
void prepare(const Polygon& p, const Corners& t) {
    const int32_t xs[3] = {p.xs[t.a], p.xs[t.b], p.xs[t.c]};
    const int32_t ys[3] = {p.ys[t.a], p.ys[t.b], p.ys[t.c]};
    const int k0 = p.vertex_index(t.a), k1 = p.vertex_index(t.b), k2 = p.vertex_index(t.c);
    prepare_precise_triangle(k0, k1, k2, xs, ys);
    if (p.textured && texturing()) prepare_texture_triangle(k0, k1, k2);
}

void draw_prepared_shaded_textured(const Polygon& p, const Corners& t) {
    const int32_t* x = p.xs;
    const int32_t* y = p.ys;
    const int a = t.a, b = t.b, c = t.c;
    // The mask drops the opcode byte, which colour(0) still carries.
    gr_draw_shaded_textured_triangle(x[a], y[a], p.u(a), p.v(a), p.colour(a) & 0xFFFFFF, x[b], y[b], p.u(b), p.v(b),
                                     p.colour(b) & 0xFFFFFF, x[c], y[c], p.u(c), p.v(c), p.colour(c) & 0xFFFFFF,
                                     p.clut_x(), p.clut_y(), p.page, raw(p.c0));
}

void draw_triangle(const Polygon& p, const Corners& t) {
    prepare(p, t);
    const int32_t* x = p.xs;
    const int32_t* y = p.ys;
    const int a = t.a, b = t.b, c = t.c;
    // With texturing off, a textured polygon falls through to the gouraud or flat branch and keeps
    // its own colours.
    const bool textured = p.textured && texturing();
    if (textured && p.gouraud) {
        draw_prepared_shaded_textured(p, t);
    } else if (textured) {
        gr_draw_textured_triangle(x[a], y[a], p.u(a), p.v(a), x[b], y[b], p.u(b), p.v(b), x[c], y[c], p.u(c), p.v(c),
                                  p.clut_x(), p.clut_y(), p.page);
    } else if (p.gouraud) {
        gr_draw_gouraud_triangle(x[a], y[a], bgr555(p.colour(a)), x[b], y[b], bgr555(p.colour(b)), x[c], y[c],
                                 bgr555(p.colour(c)));
    } else {
        gr_draw_flat_triangle(x[a], y[a], x[b], y[b], x[c], y[c], p.flat15());
    }
}

// Each triangle of a quad is drawn unless rejection refused it.
void draw_quad_triangles(const Polygon& p, bool r1, bool r2) {
    if (!r1) draw_triangle(p, kTriangles[0]);
    if (!r2) draw_triangle(p, kTriangles[1]);
}

// The handlers ask this on the decoded coordinates, before any transform or offset, so the answer
// concerns the polygon the game sent and not its widened shape. Corner b is 1 in both triangles,
// so only a and c are passed: 0 and 2, then 2 and 3.
bool rejected(const Polygon& p, int t) {
    return gpu_triangle_rejected(p.xs, p.ys, kTriangles[t].a, kTriangles[t].c) != 0;
}

// The split-screen divider: a black bar or line over the middle of a split layout.
struct SplitCentre {
    // c is the middle column of the display in VRAM coordinates, so callers add the drawing offset
    // before comparing; dh is the display height in rows.
    int32_t c, dh;
};
// Returns false, leaving *out untouched, unless native wide is active and a local viewport layout
// exists. A 320-pixel display at VRAM x 0 gives c = 160.
bool split_centre(SplitCentre* out) {
    if (!native_wide_active()) return false;
    int32_t bx = 0, bw = 0, full = 0, margin = 0;
    if (!psx::gpu_enhance_seams.ws_local_viewport_layout(&bx, &bw, &full, &margin)) return false;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    out->c = static_cast<int32_t>(info.vram_x + info.width / 2);
    out->dh = static_cast<int32_t>(info.height);
    return true;
}

// Drawn straight into VRAM, past the wide target, which is restored at once.
void draw_divider_rect(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
    gr_wide_disable_target();
    // Forces opaque drawing and leaves the renderer that way, which is harmless to later
    // primitives because they set their own blend state.
    gr_set_semi_transparency(0, static_cast<int>(g_gpu.semi_transparency));
    gr_draw_flat_rect(x, y, w, h, colour);
    psx::gpu_enhance_seams.ws_nw_sync_target(0);
}

int32_t visible_height() {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.height ? static_cast<int32_t>(info.height) : 240;
}

uint32_t frame_now() { return static_cast<uint32_t>(s_frame_count); }

bool packet_known() { return g_gpu.gp0_cmd_source_addr != kNoSource; }

// Tag lookups key on packets that lie word-aligned in guest RAM.
bool packet_in_ram() {
    // The mask strips the segment bits, so the same RAM address passes whichever mirror the packet
    // was reached through.
    const uint32_t a = g_gpu.gp0_cmd_source_addr;
    return packet_known() && (a & 3) == 0 && (a & 0x1FFFFFFFu) < g_psx_ram_size;
}

// Takes coordinates without the drawing offset, unlike the renderer calls around it.
void fill_at(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t colour) {
    gr_draw_flat_rect(x + g_gpu.draw_offset_x, y + g_gpu.draw_offset_y, w, h, colour);
}

// A screen mask drawn in native wide extends into the wide margins: the band or bar it
// leaves open at the picture's edge is filled out to the margin.
void screen_mask_margin_fill(const int32_t* xs, const int32_t* ys, uint32_t c0) {
    // Expects the vertices as decoded, before transforms and offset. Without a margin or a known
    // width there is nothing to fill.
    const int32_t w = layout_width(), h = visible_height(), m = draw_area_wide_x_margin();
    if (m <= 0 || w <= 0) return;
    const uint16_t colour = bgr555(c0);
    gr_set_semi_transparency(semi(c0) ? 1 : 0, static_cast<int>(g_gpu.semi_transparency));
    // A band touches the top or the bottom of the picture but not both, so a cover over the full
    // height is not taken for one.
    const bool band_rows =
        ys[0] == ys[1] && ys[2] == ys[3] && ys[0] < ys[2] && ((ys[0] <= 0 && ys[2] < h) || (ys[0] > 0 && ys[2] >= h));
    // With w = 320, m = 53 and a band over x 0 to 320 and rows 0 to 24, this fills x -53 to 0 and
    // x 320 to 373 for the same rows. An edge that already reaches the margin's end is left alone.
    if (xs[0] == xs[2] && xs[0] <= 0 && xs[1] == xs[3] && xs[1] >= w && band_rows) {
        if (xs[0] > -m) fill_at(-m, ys[0], m + xs[0], ys[2] - ys[0], colour);
        if (xs[1] < w + m) fill_at(xs[1], ys[0], w + m - xs[1], ys[2] - ys[0], colour);
        return;
    }
    // What remains are side bars over exactly the full height. Only the outer edge has to be
    // vertical; the inner one may slant, since the fill touches the outer edge alone.
    if (!(ys[0] == 0 && ys[1] == 0 && ys[2] == h && ys[3] == h)) return;
    if (xs[0] == xs[2] && xs[0] <= 0 && xs[0] < xs[1] && xs[0] < xs[3] && xs[0] > -m)
        fill_at(-m, 0, m + xs[0], h, colour);
    else if (xs[0] < xs[1] && xs[2] < xs[1] && xs[1] == xs[3] && xs[1] >= w && xs[1] < w + m)
        fill_at(xs[1], 0, w + m - xs[1], h, colour);
}

// Expects vertices 0 and 1 on the top edge and 2 and 3 on the bottom one. Mirrored and zero-sized
// rectangles pass as well, so callers check the direction and size where it matters.
bool is_grid_rect(const int32_t* xs, const int32_t* ys) {
    return xs[0] == xs[2] && xs[1] == xs[3] && ys[0] == ys[1] && ys[2] == ys[3];
}

// Rejection comes first, on the decoded shape; the transforms then move the vertices, the offset
// follows, and the drawing area test sees the position that will be drawn. The other polygon
// handlers keep this frame.
int draw_flat_or_gouraud_triangle(Polygon& p) {
    if (rejected(p, 0)) return 0;
    ws_auto_ui_transform_part(p.xs, p.ys, 3);
    ws_nw_hud_shift_vertices(p.xs, 3);
    add_offset(p.xs, p.ys, 3);
    if (draw_area_out_bbox(p.xs, p.ys, 3)) return 0;
    blend_state(p.c0);
    draw_triangle(p, kTriangles[0]);
    return 0;
}

int draw_textured_triangle(Polygon& p) {
    if (rejected(p, 0)) return 0;
    ws_auto_ui_transform_part(p.xs, p.ys, 3);
    ws_nw_hud_shift_vertices(p.xs, 3);
    add_offset(p.xs, p.ys, 3);
    if (draw_area_out_bbox(p.xs, p.ys, 3)) return 0;
    // A gouraud polygon passes its colours per vertex, so only a flat one sets the modulation
    // colour here.
    if (!p.gouraud) colour_modulation(p.c0);
    // Only gouraud triangles from a known packet can name a mod's bank; 9 is the word count of
    // that command. Bank 0 means the ordinary texture path.
    const uint32_t bank = p.gouraud && packet_known() ? psx::gpu_mods_seams.mod_texture_packet_bank(
                                                            g_gpu.gp0_cmd_source_addr, g_gpu.gp0_cmd_buf, 9)
                                                      : 0;
    if (bank == 0) {
        blend_state(p.c0);
        draw_triangle(p, kTriangles[0]);
        return 0;
    }
    // A mod's bank texture exists only in the OpenGL renderer; elsewhere nothing is drawn.
    if (gr_backend() != GR_BACKEND_OPENGL ||
        !psx::gpu_render_gl_seams.gl_renderer_select_texture_bank(static_cast<int>(bank)))
        return 0;
    blend_state(p.c0);
    // prepare comes first because the mod's own precision, if it supplies any, then replaces the
    // positions and depths set there.
    prepare(p, kTriangles[0]);
    float w[3], c[6];
    if (psx::gpu_mods_seams.mod_texture_packet_precision(g_gpu.gp0_cmd_source_addr, w, c)) {
        // Adds the drawing offset and converts to 16.16 fixed point: 10.5 with an offset of 4
        // becomes 14.5 * 65536 = 950272.
        const auto fixed = [](float v, int32_t offset) { return static_cast<int32_t>((v + float(offset)) * 65536.0f); };
        const int32_t ox = g_gpu.draw_offset_x, oy = g_gpu.draw_offset_y;
        gr_set_precise_triangle(1, fixed(c[0], ox), fixed(c[1], oy), fixed(c[2], ox), fixed(c[3], oy), fixed(c[4], ox),
                                fixed(c[5], oy));
        gr_set_perspective_triangle(1, w[0], w[1], w[2]);
    }
    draw_prepared_shaded_textured(p, kTriangles[0]);
    // Returns to bank 0, otherwise later textured primitives would still sample the mod's bank.
    psx::gpu_render_gl_seams.gl_renderer_select_texture_bank(0);
    return 0;
}

int draw_flat_quad(Polygon& p) {
    const auto& g = g_gpu;
    int32_t* xs = p.xs;
    int32_t* ys = p.ys;
    const uint16_t colour = p.flat15();
    SplitCentre sc;
    // An opaque black rectangle within one column of the centre and over the full display height
    // is the divider: with c = 160 it must lie between x 159 and 161. It leaves before the
    // transforms, which would shift or stretch it.
    if (is_grid_rect(xs, ys) && !semi(p.c0) && colour == 0 && split_centre(&sc) &&
        xs[0] + g.draw_offset_x >= sc.c - 1 && xs[1] + g.draw_offset_x <= sc.c + 1 && ys[0] <= 0 && xs[0] < xs[1] &&
        ys[2] >= sc.dh) {
        draw_divider_rect(xs[0] + g.draw_offset_x, ys[0] + g.draw_offset_y, xs[1] - xs[0], ys[2] - ys[0], colour);
        return 0;
    }
    const bool r1 = rejected(p, 0), r2 = rejected(p, 1);
    if (r1 && r2) return 0;
    // The margin fill for a screen mask needs the decoded corners, and the radial transform below
    // may already have changed xs and ys.
    const int32_t raw_xs[4] = {xs[0], xs[1], xs[2], xs[3]}, raw_ys[4] = {ys[0], ys[1], ys[2], ys[3]};
    const bool radial = ws_nw_radial_mask_transform(xs, ys) != 0;
    // Looks up the packet as a tagged screen mask, with 5 as the word count of a flat quad. Radial
    // and tagged masks skip the UI, backdrop and HUD transforms.
    const bool mask = native_wide_active() && packet_known() &&
                      ws_hud_anchor_lookup_result_ex(ws_screen_mask_tags, psx_gpu_packet_key(g.gp0_cmd_source_addr), 5,
                                                     frame_now(), nullptr, nullptr) == 1;
    if (!radial && !mask) ws_auto_ui_transform_quad(xs, ys);
    if (mask) screen_mask_margin_fill(raw_xs, raw_ys, p.c0);
    ws_screen_transform_quad(xs);
    // Judged after the screen transform: a quad that covers the whole picture is widened and drawn
    // as one rectangle. This path returns before the HUD shift, the culling and the per-triangle
    // rejection results.
    if (is_grid_rect(xs, ys) && xs[0] < xs[1] && ys[0] < ys[2] && xs[0] <= 0 && ys[0] <= 0 &&
        xs[1] >= psx::gpu_enhance_seams.ws_disp_w() && ys[2] >= visible_height()) {
        int32_t x = xs[0], w = xs[1] - xs[0];
        const int32_t h = ys[2] - ys[0];
        ws_expand_fullscreen_rect(&x, ys[0], &w, h);
        blend_state(p.c0);
        gr_draw_flat_rect(x + g.draw_offset_x, ys[0] + g.draw_offset_y, w, h, colour);
        return 0;
    }
    if (!radial && !mask) {
        ws_nw_backdrop_stretch_quad(xs, ys);
        ws_nw_hud_shift_vertices(xs, 4);
    }
    add_offset(xs, ys, 4);
    if (draw_area_out_bbox(xs, ys, 4)) return 0;
    blend_state(p.c0);
    // A semi-transparent rectangle is drawn in one piece, without a diagonal between two
    // triangles. Minimum and maximum make the result independent of the vertex order, and
    // zero-sized quads go on to the triangles.
    if (semi(p.c0) && ws_axis_aligned_quad(xs, ys)) {
        const int32_t left = *std::min_element(xs, xs + 4), top = *std::min_element(ys, ys + 4);
        const int32_t width = *std::max_element(xs, xs + 4) - left, height = *std::max_element(ys, ys + 4) - top;
        if (width > 0 && height > 0) {
            gr_draw_flat_rect(left, top, width, height, colour);
            return 0;
        }
    }
    draw_quad_triangles(p, r1, r2);
    return 0;
}

// Probes the four vertices for precise data: a sprite whose every corner has it is drawn as
// triangles so that the corrected positions take effect.
bool sprite_wants_triangles(const Polygon& p) {
    const bool corrections = gpu_texture_correction_enabled() || gte_geometry_correction_enabled();
    if (!corrections || g_gpu.gp0_cmd_source_addr == kNoSource) return false;
    int precise = 0;
    // Decodes the vertices again from the buffer, because p.xs and p.ys already hold the
    // transforms and the offset. Word k of the packet lies at the source address plus 4 * k, and
    // only a probe result of 2 counts as precise.
    for (int i = 0; i < 4; ++i) {
        const int k = p.vertex_index(i);
        int32_t x, y;
        parse_vertex(p.word(k), &x, &y);
        if (pgxp_probe_precise_vertex(g_gpu.gp0_cmd_source_addr + 4u * static_cast<uint32_t>(k), p.word(k), x, y) == 2)
            ++precise;
    }
    if (precise == 4) {
        pgxp_note_rect_bypass(1);
        return true;
    }
    // A sprite with one to three precise corners keeps the rectangle path but is noted as such;
    // one with none is not noted at all.
    if (precise > 0) pgxp_note_rect_bypass(0);
    return false;
}

int draw_textured_quad(Polygon& p) {
    int32_t* xs = p.xs;
    int32_t* ys = p.ys;
    const bool r1 = rejected(p, 0), r2 = rejected(p, 1);
    if (r1 && r2) return 0;
    // A tagged quad is squashed about its anchor before the automatic UI transform sees it.
    int32_t anchor = 0, n = 1, d = 1;
    if (ws_tagged_anchor(&anchor) && squash_active(&n, &d))
        for (int i = 0; i < 4; ++i) xs[i] = squash_x(xs[i], anchor, n, d);
    ws_auto_ui_transform_quad(xs, ys);
    ws_nw_backdrop_stretch_quad(xs, ys);
    ws_nw_hud_shift_vertices(xs, 4);
    add_offset(xs, ys, 4);
    if (draw_area_out_bbox(xs, ys, 4)) return 0;
    colour_modulation(p.c0);
    blend_state(p.c0);
    // A quad counts as a sprite only if its texture coordinates form the same upright rectangle as
    // its corners. Rotated or skewed texturing must go through the triangles.
    const bool sprite =
        is_grid_rect(xs, ys) && p.u(0) == p.u(2) && p.u(1) == p.u(3) && p.v(0) == p.v(1) && p.v(2) == p.v(3);
    // The precise-data check takes part before the size check; sprites with no width or height end
    // as triangles too.
    if (sprite && !sprite_wants_triangles(p) && xs[1] != xs[0] && ys[2] != ys[0]) {
        // A mirrored quad is turned to run left to right and top to bottom, and its texture ends
        // swap with it. For x from 40 to 24 and u from 0 to 16, left is 24, width 16, u_left 16
        // and u_right 0; the difference of -16 is not the width, so the scaled call draws it
        // mirrored.
        const bool flip_x = xs[1] < xs[0], flip_y = ys[2] < ys[0];
        const int32_t left = std::min(xs[0], xs[1]), top = std::min(ys[0], ys[2]);
        const int32_t width = std::abs(xs[1] - xs[0]), height = std::abs(ys[2] - ys[0]);
        const int u_left = flip_x ? p.u(1) : p.u(0), u_right = flip_x ? p.u(0) : p.u(1);
        const int v_top = flip_y ? p.v(2) : p.v(0), v_bottom = flip_y ? p.v(0) : p.v(2);
        if (u_right - u_left == width && v_bottom - v_top == height)
            textured_rect(left, top, width, height, u_left, v_top, p.clut_x(), p.clut_y(), p.page);
        else
            textured_rect_scaled(left, top, width, height, u_left, v_top, u_right, v_bottom, p.clut_x(),
                                         p.clut_y(), p.page);
        return 0;
    }
    draw_quad_triangles(p, r1, r2);
    return 0;
}

int draw_gouraud_quad(Polygon& p) {
    int32_t* xs = p.xs;
    int32_t* ys = p.ys;
    const bool r1 = rejected(p, 0), r2 = rejected(p, 1);
    if (r1 && r2) return 0;
    // A radial mask takes its own transform in place of the four below. For other gouraud quads
    // the screen transform runs before the UI transform, the reverse of the order for flat quads.
    if (!ws_nw_radial_mask_transform(xs, ys)) {
        ws_screen_transform_quad(xs);
        ws_auto_ui_transform_quad(xs, ys);
        ws_nw_backdrop_stretch_quad(xs, ys);
        ws_nw_hud_shift_vertices(xs, 4);
    }
    add_offset(xs, ys, 4);
    if (draw_area_out_bbox(xs, ys, 4)) return 0;
    const uint32_t colours[4] = {p.colour(0), p.colour(1), p.colour(2), p.colour(3)};
    // Captured after the offset and the culling, so the copy holds the corners as drawn and leaves
    // out quads outside the widened area.
    capture_shaded_quad(xs, ys, colours);
    blend_state(p.c0);
    draw_quad_triangles(p, r1, r2);
    return 0;
}

// Unlike the other quads this one has no backdrop stretch, and it sets no modulation colour since
// each vertex brings its own.
int draw_gouraud_textured_quad(Polygon& p) {
    int32_t* xs = p.xs;
    int32_t* ys = p.ys;
    const bool r1 = rejected(p, 0), r2 = rejected(p, 1);
    if (r1 && r2) return 0;
    ws_screen_transform_quad(xs);
    ws_auto_ui_transform_quad(xs, ys);
    ws_nw_hud_shift_vertices(xs, 4);
    add_offset(xs, ys, 4);
    if (draw_area_out_bbox(xs, ys, 4)) return 0;
    blend_state(p.c0);
    draw_quad_triangles(p, r1, r2);
    return 0;
}

// Rectangles: the intersection with the widened drawing area, offset included.
bool rect_visible(int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t left, right;
    widened_draw_area(&left, &right);
    // The drawing area's edges are inclusive while the rectangle ends before x + w. With left 0
    // and right 319, a rectangle at x 319 is visible, but one at x 320, or at x -16 with width 16,
    // is not.
    return left < x + w && right >= x && static_cast<int32_t>(g_gpu.draw_area_top) < y + h &&
           static_cast<int32_t>(g_gpu.draw_area_bottom) >= y;
}

// The HUD shift is worked out from the game's x, so it has to come before the drawing offset is
// added.
void shift_and_offset(int32_t* x, int32_t* y, int32_t width) {
    *x += ws_nw_hud_shift(*x, width);
    *x += g_gpu.draw_offset_x;
    *y += g_gpu.draw_offset_y;
}

struct RectSource {
    int u, v;
    uint16_t clut_x, clut_y, page;
};

// Rectangle commands carry no texture page. The page comes from the drawing mode, which the last
// textured polygon may have replaced.
RectSource rect_source(uint32_t t0) {
    return {static_cast<int>(t0 & 0xFF), static_cast<int>((t0 >> 8) & 0xFF), static_cast<uint16_t>((t0 >> 12) & 0x3F0),
            static_cast<uint16_t>((t0 >> 22) & 0x1FF), drawing_mode_page()};
}

// Drawn 1:1 when the size is the nominal one, else stretched over the nominal texels.
void draw_sprite(int32_t x, int32_t y, int32_t w, int32_t h, int32_t nominal, const RectSource& s) {
    if (w == nominal && h == nominal)
        textured_rect(x, y, nominal, nominal, s.u, s.v, s.clut_x, s.clut_y, s.page);
    else
        textured_rect_scaled(x, y, w, h, s.u, s.v, s.u + nominal, s.v + nominal, s.clut_x, s.clut_y, s.page);
}

int draw_flat_rect_cmd(uint32_t c0, int32_t x, int32_t y) {
    const auto& g = g_gpu;
    const uint32_t size = g.gp0_cmd_buf[2];
    const uint16_t colour = bgr555(c0);
    // Oversized values are clamped here, so a width of 1024 becomes 1023. The textured command
    // masks them instead, and the same width becomes 0.
    int32_t width = std::min<int32_t>(size & 0xFFFF, 1023);
    int32_t height = std::min<int32_t>(size >> 16, 511);
    SplitCentre sc;
    if (!semi(c0) && colour == 0 && split_centre(&sc) && x + g.draw_offset_x >= sc.c - 1 &&
        x + width + g.draw_offset_x <= sc.c + 1 && y <= 0 && (size & 0xFFFF) != 0 && y + height >= sc.dh) {
        draw_divider_rect(x + g.draw_offset_x, y + g.draw_offset_y, width, height, colour);
        return 0;
    }
    // Widening a full-screen rectangle comes before the squash, so the squash works on the widened
    // size.
    ws_expand_fullscreen_rect(&x, y, &width, height);
    int32_t n = 1, d = 1;
    if (squash_active(&n, &d) && width > 0) {
        // A screen tag takes precedence with its own anchor; the automatic UI transform is tried
        // only for untagged rectangles.
        if (const WsTag* tag = ws_screen_tag()) {
            x = squash_x(x, tag->anchor_x, n, d);
            width = squash_size(width, n, d);
        } else {
            ws_auto_ui_transform_rect(&x, &y, &width, &height);
        }
    }
    shift_and_offset(&x, &y, width);
    if (width > 0 && height > 0 && rect_visible(x, y, width, height)) {
        blend_state(c0);
        gr_draw_flat_rect(x, y, width, height, colour);
    }
    return 0;
}

// Native wide: a tagged rectangle first clears the wide margins of the rows it covers.
void reveal_clear(int32_t y, int32_t height) {
    const auto& g = g_gpu;
    if (!native_wide_active() || height <= 0 || !packet_in_ram()) return;
    if (ws_hud_anchor_lookup_result_ex(ws_reveal_clear_tags, g.gp0_cmd_source_addr & 0x1FFFFFFFu, g.gp0_words_collected,
                                       frame_now(), nullptr, nullptr) != 1)
        return;
    const int32_t left = static_cast<int32_t>(g.draw_area_left), right = static_cast<int32_t>(g.draw_area_right);
    const int32_t top_row = static_cast<int32_t>(g.draw_area_top),
                  bottom_row = static_cast<int32_t>(g.draw_area_bottom);
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    int32_t bx = 0, bw = 0, full = 0, margin = 0, origin = 0;
    const bool local = psx::gpu_enhance_seams.netplay_local_viewport();
    // Picks the column the margins belong to: the local viewport if the drawing area overlaps it,
    // else the visible display, else a left edge from the start list. The last two are closed to a
    // netplay local viewport, and with no match nothing is cleared.
    if (psx::gpu_enhance_seams.ws_local_viewport_layout(&bx, &bw, &full, &margin) && bw > 0 && info.height > 0 &&
        right >= bx && left < bx + bw && bottom_row >= top_row) {
        origin = bx;
    } else if (!local && !info.disabled && !info.depth24 && info.width > 0 && info.height > 0 &&
               right >= static_cast<int32_t>(info.vram_x) && left < static_cast<int32_t>(info.vram_x + info.width) &&
               bottom_row >= static_cast<int32_t>(info.vram_y) &&
               top_row < static_cast<int32_t>(info.vram_y + info.height)) {
        origin = static_cast<int32_t>(info.vram_x);
    } else if (!local && in_start_list(g.draw_area_left)) {
        origin = left;
    } else {
        return;
    }
    // Limits the rows to the drawing area; bottom is exclusive. A rectangle at y 200 with height
    // 64 in an area ending at row 239 clears rows 200 to 239, 40 in all.
    const int32_t top = std::max(top_row, y + g.draw_offset_y);
    const int32_t bottom = std::min(y + g.draw_offset_y + height, bottom_row + 1);
    if (top < bottom) gr_wide_clear_margins(origin, top, bottom - top, 0, 3);
}

// Projection mode: a tagged repeating rectangle is drawn as squashed tiles over the span of
// game coordinates the viewport shows. False when there are too many tiles to draw.
bool draw_screen_tag_tiles(const WsTag& tag, uint32_t c0, int32_t x, int32_t y, int32_t width, int32_t height,
                           RectSource s, int32_t n, int32_t d) {
    const auto& g = g_gpu;
    const int32_t p = tag.repeat_period;
    // n divides in scale below; the caller has already made sure that the repeat period p is above
    // 0. All false returns come before anything is drawn, so the caller can go on with the plain
    // rectangle.
    if (n == 0) return false;
    // Moves the tile back to the start of its texture, so that a rectangle beginning in the middle
    // of the pattern still repeats in step with it.
    if (tag.tile_width > 0) {
        x -= s.u;
        s.u = 0;
        width = tag.tile_width;
    }
    const int32_t a = tag.anchor_x;
    int32_t bx = 0, bw = 0, full = 0, margin = 0;
    const int32_t vx = psx::gpu_enhance_seams.ws_local_viewport_layout(&bx, &bw, &full, &margin) ? bx : 0;
    const int32_t w = layout_width();
    // Undoes the squash for the viewport's edges to find the game coordinates it shows. With a =
    // 160, n = 4, d = 3 and a 320-pixel viewport at 0, the span runs from -53 to 373.
    const int32_t span_l = a + (d ? n * (vx - a) / d : 0), span_r = a + (d ? n * (vx + w - a) / d : 0);
    // Integer division rounds toward zero, so the range is widened by one tile here and by one
    // more in the loop; the overlap test there drops the surplus.
    const int32_t k_hi = (span_r - x) / p, k_lo = (span_l - x) / p - 1;
    if (k_hi - k_lo + 1 >= 129) return false;
    // Rounds halves away from zero on both sides of the anchor: with n = 4 and d = 3, a distance
    // of 10 gives 8 and -10 gives -8.
    auto scale = [&](int32_t dist) { return (dist * d + (dist < 0 ? -1 : 1) * (n / 2)) / n; };
    colour_modulation(c0);
    blend_state(c0);
    for (int32_t k = k_lo; k <= k_hi + 1; ++k) {
        const int32_t tx = x + k * p;
        if (!(tx < span_r && span_l < tx + width)) continue;
        // Both edges are scaled from the anchor, not the width alone, so a tile's right edge falls
        // on the same pixel as the next tile's left edge when the width equals the period.
        const int32_t sx0 = scale(tx - a), sx1 = scale(tx + width - a);
        const int32_t rx = a + sx0 + g.draw_offset_x, ry = y + g.draw_offset_y;
        if (sx1 > sx0 && rect_visible(rx, ry, sx1 - sx0, height))
            textured_rect_scaled(rx, ry, sx1 - sx0, height, s.u, s.v, s.u + width, s.v + height, s.clut_x,
                                         s.clut_y, s.page);
    }
    return true;
}

// Native wide: a tagged rectangle repeating with period p is continued into both margins.
void repeat_into_margins(int32_t x, int32_t y, int32_t width, int32_t height, const RectSource& s) {
    const auto& g = g_gpu;
    const int32_t m = draw_area_wide_x_margin(), w = layout_width(), left = static_cast<int32_t>(g.draw_area_left);
    // x already includes the offset here. The drawing area must be exactly as wide as the layout,
    // because the margins are taken to begin right at its edges.
    if (m <= 0 || !packet_in_ram() || static_cast<int32_t>(g.draw_area_right) - left + 1 != w) return;
    const int32_t p = static_cast<int32_t>(
        ws_repeat_rect_tag_lookup(ws_repeat_rect_tags, g.gp0_cmd_source_addr, g.gp0_words_collected, frame_now()));
    if (p <= 0) return;
    // Keeps the arithmetic below in a small range and the texels inside one 256-texel page row.
    if (width < 1 || width > 256 || x < -8192 || x > 8192 || m > 2048 || left > 1023 || w < 1 || w > 1024 ||
        s.u + width > 256 || p > 4096)
        return;
    // Copies x + k p that can reach [left - m, left + w + m).
    auto floor_div = [](int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    // With left 0, w 320, m 53, x 0 and both width and p 32, k runs from -2 to 11: the copy at -64
    // still reaches into the left margin, and the one at 352 starts inside the right margin.
    const int32_t k_first = floor_div(left - m - x - width, p) + 1, k_last = floor_div(left + w + m - 1 - x, p);
    if (k_last - k_first + 1 > 128) return;
    struct Span {
        int32_t start, length, u;
    };
    Span spans[128];
    int count = 0;
    const int32_t margins[2][2] = {{left - m, left}, {left + w, left + w + m}};
    for (int32_t k = k_first; k <= k_last; ++k) {
        const int32_t cx = x + k * p;
        for (const auto& mg : margins) {
            // Clips the copy to one margin and moves u by the part cut off: the copy at -64 starts
            // at -53 with length 21 and u + 11. The picture itself is never covered.
            const int32_t start = std::max(cx, mg[0]), end = std::min(cx + width, mg[1]);
            if (start >= end) continue;
            // Spans are collected before anything is drawn, so running out of room leaves the
            // margins untouched instead of half filled. One wide copy can reach both margins and
            // use two.
            if (count == 128) return;
            spans[count++] = {start, end - start, s.u + (start - cx)};
        }
    }
    const int32_t top = static_cast<int32_t>(g.draw_area_top), bottom = static_cast<int32_t>(g.draw_area_bottom);
    for (int i = 0; i < count; ++i) {
        const Span& sp = spans[i];
        if (sp.length > 0 && rect_visible(sp.start, y, sp.length, height) && y <= bottom && y + height - 1 >= top)
            textured_rect(sp.start, y, sp.length, height, sp.u, s.v, s.clut_x, s.clut_y, s.page);
    }
}

// Native wide: a feedback rectangle copies the picture's own edge columns into the margins.
void screen_feedback(uint32_t c0, int32_t x, int32_t y, int32_t width, int32_t height, const RectSource& s) {
    const auto& g = g_gpu;
    const int32_t m = draw_area_wide_x_margin(), w = layout_width(), left = static_cast<int32_t>(g.draw_area_left);
    const int32_t right = static_cast<int32_t>(g.draw_area_right);
    if (m <= 0 || !packet_known()) return;
    if (!(right >= left && right - left + 1 == w && packet_in_ram())) return;
    if (!ws_repeat_rect_tag_lookup(ws_feedback_rect_tags, g.gp0_cmd_source_addr, g.gp0_words_collected, frame_now()))
        return;
    // Colour mode 2 is direct 15-bit colour, the form in which the picture itself lies in VRAM, so
    // only such a page can be reading the screen back.
    if (g.texpage_colors != 2 || g.start_list_count == 0) return;
    // The source column in VRAM: texture pages start every 64 columns. The loop below finds the
    // start-list picture, w columns wide, that contains it; without one there is nothing to copy
    // from.
    const int32_t sx = static_cast<int32_t>(g.texpage_x) * 64 + s.u;
    int32_t origin = -1;
    for (uint32_t i = 0; i < g.start_list_count; ++i) {
        const int32_t sl = static_cast<int32_t>(g.start_list[i]);
        if (sl <= sx && sx < sl + w) {
            origin = sl;
            break;
        }
    }
    if (origin < 0) return;
    WsFeedbackSpan spans[2];
    const int n = ws_feedback_rect_spans(x, width, sx, left, w, m, spans);
    // -1 stands for an opaque copy, as 0 is itself a blend mode.
    const int semi_mode = semi(c0) ? static_cast<int>(g.semi_transparency) : -1;
    for (int i = 0; i < n; ++i)
        gr_wide_feedback_rect(origin, spans[i].src_x, s.v + 256 * static_cast<int>(g.texpage_y), spans[i].dst_x, y,
                              spans[i].width, height, static_cast<int>(c0 & 0xFF), static_cast<int>((c0 >> 8) & 0xFF),
                              static_cast<int>((c0 >> 16) & 0xFF), raw(c0), semi_mode);
}

int draw_textured_rect_cmd(uint32_t c0, int32_t x, int32_t y) {
    const auto& g = g_gpu;
    const RectSource s = rect_source(g.gp0_cmd_buf[2]);
    const uint32_t size = g.gp0_cmd_buf[3];
    const int32_t width = static_cast<int32_t>(size & 0x3FF), height = static_cast<int32_t>((size >> 16) & 0x1FF);
    // Runs before the tile path, which may return early, and on the game's y, since reveal_clear
    // adds the offset itself.
    reveal_clear(y, height);
    int32_t n = 1, d = 1;
    const bool squash = squash_active(&n, &d);
    const WsTag* tag = ws_screen_tag();
    // Too many tiles make the call return false, and the rectangle is then drawn once in the
    // ordinary way below.
    if (tag && height > 0 && width > 0 && tag->repeat_period > 0 &&
        draw_screen_tag_tiles(*tag, c0, x, y, width, height, s, n, d))
        return 0;
    // The squashed size; 0 leaves the rectangle as it is.
    int32_t sw = 0, h = height;
    // The first rule that applies wins: a tagged anchor, then the automatic UI transform, then the
    // optional squash about an anchor derived from the sprite's position.
    if (squash && width >= 1) {
        int32_t anchor = 0, tw = width;
        if (ws_tagged_anchor(&anchor)) {
            x = squash_x(x, anchor, n, d);
            sw = squash_size(width, n, d);
        } else if (ws_auto_ui_transform_rect(&x, &y, &tw, &h)) {
            sw = tw;
        } else if (psx::gpu_enhance_seams.switches().hud_sprite_squash) {
            x = squash_x(x, sprite_third_anchor(x, width), n, d);
            sw = squash_size(width, n, d);
        }
    }
    // The shift is given the original width, not the squashed one.
    shift_and_offset(&x, &y, width);
    const int32_t ew = sw ? sw : width;
    // Leaving here also skips the margin copies, so a rectangle wholly outside the widened area is
    // neither repeated nor fed back.
    if (!(ew > 0 && h > 0 && rect_visible(x, y, ew, h))) return 0;
    colour_modulation(c0);
    blend_state(c0);
    if (ew == width && h == height)
        textured_rect(x, y, width, height, s.u, s.v, s.clut_x, s.clut_y, s.page);
    else
        textured_rect_scaled(x, y, ew, h, s.u, s.v, s.u + width, s.v + height, s.clut_x, s.clut_y, s.page);
    // Both margin steps rely on the modulation and blend state set above, or pass them on, and
    // they use the unsquashed size.
    repeat_into_margins(x, y, width, height, s);
    screen_feedback(c0, x, y, width, height, s);
    return 0;
}

// A 16 x 16 sprite of the background arena: drawn where the record puts it, optionally
// mirrored, and from a live palette bank only where the renderer has one.
int draw_host_sprite(uint32_t c0, int32_t x, int32_t y) {
    // No HUD shift or squash is applied on this path; only the drawing offset moves the sprite.
    const RectSource s = rect_source(g_gpu.gp0_cmd_buf[2]);
    x += g_gpu.draw_offset_x;
    y += g_gpu.draw_offset_y;
    if (!rect_visible(x, y, 16, 16)) return 0;
    // The record starts 4 bytes before its packet; the tag and the bank word are read relative to
    // that start.
    const uint32_t record = (g_gpu.gp0_cmd_source_addr & 0x1FFFFFFFu) - 4;
    const uint32_t tag = psx_read_word(record + 28);
    const uint32_t bank_word = psx_read_word(record + 16);
    // Bit 31 of the tag is masked out because it only selects mirroring. The bank is the upper
    // half of its word, so a value below 0x10000 means none; 0x00030000 selects bank 3.
    const bool live_bank = (tag & 0x7FFFFFFFu) == kLivePaletteSpriteTag && bank_word >= 0x10000;
    if (live_bank &&
        !(gr_backend() == GR_BACKEND_OPENGL &&
          psx::gpu_render_gl_seams.gl_renderer_select_texture_bank_live_clut(static_cast<int>(bank_word >> 16))))
        return 0;
    colour_modulation(c0);
    blend_state(c0);
    // Mirroring runs u from the last texel down to one before the first, 16 texels in reverse.
    if (tag & 0x80000000u)
        textured_rect_scaled(x, y, 16, 16, s.u + 15, s.v, s.u - 1, s.v + 16, s.clut_x, s.clut_y, s.page);
    else
        textured_rect(x, y, 16, 16, s.u, s.v, s.clut_x, s.clut_y, s.page);
    if (live_bank) psx::gpu_render_gl_seams.gl_renderer_select_texture_bank(0);
    return 0;
}

int draw_fixed_rect_cmd(uint8_t c, uint32_t c0, int32_t x, int32_t y) {
    const bool textured = (c & 0x04) != 0;
    // The opcode gives the size: 0x68 to 0x6F is 1 pixel, 0x70 to 0x77 is 8 and 0x78 to 0x7F is
    // 16.
    const int32_t n = c < 0x70 ? 1 : (c < 0x78 ? 8 : 16);
    if (n == 16 && textured && is_host_packet(g_gpu.gp0_cmd_source_addr)) return draw_host_sprite(c0, x, y);
    int32_t h = n;
    const int32_t r = ws_sprt_fixed_transform(&x, &y, n, &h);
    shift_and_offset(&x, &y, n);
    const uint16_t colour = bgr555(c0);
    if (n == 1) {
        if (!textured) {
            if (!rect_visible(x, y, 1, 1)) return 0;
            blend_state(c0);
            gr_draw_flat_rect(x, y, 1, 1, colour);
            return 0;
        }
        const RectSource s = rect_source(g_gpu.gp0_cmd_buf[2]);
        colour_modulation(c0);
        blend_state(c0);
        textured_rect(x, y, 1, 1, s.u, s.v, s.clut_x, s.clut_y, s.page);
        return 0;
    }
    // The transform returns the new width, with 0 for unchanged. The height comes back through h.
    const int32_t width = (r == 0 || r == n) ? n : r;
    // 16 x 16 flat squares skip the visibility test; every other size needs it.
    const bool tested = textured || n == 8;
    if (tested && !(width > 0 && h > 0 && rect_visible(x, y, width, h))) return 0;
    if (!textured) {
        blend_state(c0);
        gr_draw_flat_rect(x, y, width, h, colour);
        return 0;
    }
    const RectSource s = rect_source(g_gpu.gp0_cmd_buf[2]);
    colour_modulation(c0);
    blend_state(c0);
    draw_sprite(x, y, width, h, n, s);
    return 0;
}

} // namespace

extern "C" {

int gp0_draw_polygon(uint8_t command) {
    Polygon p = decode_polygon(command);
    if (p.textured) {
        // Has to be asked before load_texture_page runs: when the projective path reports the
        // polygon as handled, this function ends without storing its page.
        if (native_wide_projective_draw()) return 0;
        // The page sits in the second texture coordinate word. It must be loaded before the
        // handlers run, because blend_state reads the blend mode it sets.
        p.page = load_texture_page(p.texcoord(1));
    }
    if (!p.quad) return p.textured ? draw_textured_triangle(p) : draw_flat_or_gouraud_triangle(p);
    if (p.textured) return p.gouraud ? draw_gouraud_textured_quad(p) : draw_textured_quad(p);
    return p.gouraud ? draw_gouraud_quad(p) : draw_flat_quad(p);
}

int gp0_draw_line(uint8_t command) {
    const auto& g = g_gpu;
    const bool shaded = command >= 0x50;
    const uint32_t c0 = g.gp0_cmd_buf[0];
    const uint32_t c1 = shaded ? g.gp0_cmd_buf[2] : c0;
    int32_t xs[2], ys[2];
    parse_vertex(g.gp0_cmd_buf[1], &xs[0], &ys[0]);
    // A shaded line puts its second colour at word 2, which moves the second vertex from word 2 to
    // word 3.
    parse_vertex(g.gp0_cmd_buf[shaded ? 3 : 2], &xs[1], &ys[1]);
    // Longer lines are dropped whole, measured before the HUD shift and the offset.
    if (std::abs(xs[0] - xs[1]) > 1023 || std::abs(ys[0] - ys[1]) > 511) return 0;
    SplitCentre sc;
    if (!shaded && xs[0] == xs[1] && !semi(c0) && bgr555(c0) == 0 && split_centre(&sc)) {
        const int32_t x = xs[0] + g.draw_offset_x;
        // A divider drawn as a line may lie on the centre column or the one left of it. The + 1
        // counts the end row: y 0 to 239 covers a height of 240.
        if (x >= sc.c - 1 && x <= sc.c && std::min(ys[0], ys[1]) <= 0 && std::max(ys[0], ys[1]) + 1 >= sc.dh) {
            gr_wide_disable_target();
            gr_set_semi_transparency(0, static_cast<int>(g.semi_transparency));
            gr_draw_line(x, ys[0] + g.draw_offset_y, x, ys[1] + g.draw_offset_y, 0);
            psx::gpu_enhance_seams.ws_nw_sync_target(0);
            return 0;
        }
    }
    ws_nw_hud_shift_vertices(xs, 2);
    add_offset(xs, ys, 2);
    if (draw_area_out_bbox(xs, ys, 2)) return 0;
    blend_state(c0);
    if (shaded)
        gr_draw_shaded_line(xs[0], ys[0], bgr555(c0), xs[1], ys[1], bgr555(c1));
    else
        gr_draw_line(xs[0], ys[0], xs[1], ys[1], bgr555(c0));
    return 0;
}

int gp0_draw_rect(uint8_t command) {
    const uint32_t c0 = g_gpu.gp0_cmd_buf[0];
    int32_t x, y;
    parse_vertex(g_gpu.gp0_cmd_buf[1], &x, &y);
    if (command <= 0x63) return draw_flat_rect_cmd(c0, x, y);
    if (command <= 0x67) return draw_textured_rect_cmd(c0, x, y);
    return draw_fixed_rect_cmd(command, c0, x, y);
}

// Gives the horizontal extent in the game's coordinates, without the drawing offset. Only polygons
// look beyond the first vertex; lines and rectangles return its x for both ends. Either pointer
// may be null.
void prim_sx_extent(uint8_t command, int32_t* x_min, int32_t* x_max) {
    int32_t lo, hi, y;
    parse_vertex(g_gpu.gp0_cmd_buf[1], &lo, &y);
    hi = lo;
    if (command >= 0x20 && command <= 0x3F) {
        const int vertices = (command & 0x08) ? 4 : 3;
        const int stride = 1 + ((command >> 4) & 1) + ((command >> 2) & 1);
        for (int i = 1; i < vertices; ++i) {
            int32_t x;
            parse_vertex(g_gpu.gp0_cmd_buf[1 + i * stride], &x, &y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    if (x_min) *x_min = lo;
    if (x_max) *x_max = hi;
}

} // extern "C"
