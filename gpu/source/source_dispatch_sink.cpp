/*
 * Carries out the command model's dispatch records on the GPU core. gpu_source_dispatch loads the
 * record into the GP0 buffer of g_gpu, then sends triangles and blocks to the renderer and other
 * commands through the core's own GP0 code. Triangles take offsets, texture page and dithering
 * from g_gpu, blocks take position, clip area and texture settings from the model, and both take
 * row skipping from the model. Draws return the cost the renderer reports, everything else returns
 * 0, and a draw the renderer refuses halts the program.
 */
#include "gpu/source/source_dispatch_sink.h"

#include <cstring>

#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer.h"
#include "gpu/source/source_gpu_runtime.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/dispatch/dispatch_state.h"

using psx::gpu::g_gpu;
using psx::gpu::sign_extend;

namespace {

// The member initialiser saves the old phase before the constructor body overwrites it, and the
// destructor restores it on every return path of the caller.
struct Gp0Phase {
    int32_t saved = g_exec_phase;
    Gp0Phase() { g_exec_phase = 4; }
    ~Gp0Phase() { g_exec_phase = saved; }
};

struct ModelView {
    SourceServiceSide service;
    SourceCommandState cmd;
};

// The result is a copy taken at the time of the call, so later changes to the model do not show in
// it.
ModelView model_view() {
    ModelView v{};
    source_gpu_runtime_copy(&v.service, &v.cmd);
    return v;
}

// The model skips the rows of one parity in interlaced 480-line output unless drawing to
// the displayed field is allowed.
bool interlace_skip(const SourceCommandState& c) {
    return (c.gp1_display_mode & 0x24u) == 0x24u && (c.texpage & 0x400u) == 0;
}

// Packs the fields in the bit layout load_texture_page unpacks: x 5, y 1, blend mode 1 and colour
// mode 2 give 5 + 16 + 32 + 256 = 0x135.
uint16_t drawing_mode_page() {
    const auto& g = g_gpu;
    return static_cast<uint16_t>(g.texpage_x | g.texpage_y << 4 | g.semi_transparency << 5 | g.texpage_colors << 7);
}

// Changes the core's current page and blend mode, which later draws then use. Just the low 9 bits
// are returned.
uint16_t load_texture_page(uint32_t attribute) {
    auto& g = g_gpu;
    g.texpage_x = attribute & 0xF;
    g.texpage_y = (attribute >> 4) & 1;
    g.semi_transparency = (attribute >> 5) & 3;
    g.texpage_colors = (attribute >> 7) & 3;
    return static_cast<uint16_t>(attribute & 0x1FF);
}

int32_t draw_block(const uint32_t* words, uint32_t c) {
    const ModelView m = model_view();
    const SourceCommandState& s = m.cmd;
    SourceBlockCommand b{};
    // The block only borrows the words, so they must stay valid until the draw call returns.
    b.words = words;
    b.draw_mode = s.texpage;
    b.texture_window = s.texwindow;
    b.x = s.offset_x + sign_extend(words[1], 11);
    b.y = s.offset_y + sign_extend(words[1] >> 16, 11);
    b.interlace_skip = interlace_skip(s) ? 1 : 0;
    b.area_left = s.draw_x1;
    b.area_top = s.draw_y1;
    b.area_right = s.draw_x2;
    b.area_bottom = s.draw_y2;
    b.skipped_parity = static_cast<int32_t>(s.field_bit);
    if (c == 0x80) gr_source_texture_control(2, 0);
    // The command supplies the on/off bit, but the blend mode comes from g_gpu, where the last
    // textured triangle may have set it.
    gr_set_semi_transparency(static_cast<int>((words[0] >> 25) & 1), static_cast<int>(g_gpu.semi_transparency));
    uint32_t cost = 0;
    if (!gr_draw_source_block(&b, &cost))
        psx_fatal_halt("Source GPU block requires native software rendering without enhancement");
    return static_cast<int32_t>(cost);
}

// Quads do not come through here, as they arrive under their own two record kinds. Commands that
// draw nothing end in gp0_execute_command, which takes no arguments and so depends on
// gpu_source_dispatch having filled the command buffer and word counts.
int32_t complete_command(const uint32_t* words) {
    auto& g = g_gpu;
    const uint32_t c = words[0] >> 24;
    if (c >= 0x20 && c <= 0x3F) {
        ++g.opcode_counts[c];
        ++g.draw_count;
        return static_cast<int32_t>(gpu_source_draw_triangle(words, 0));
    }
    if (c == 0x02 || (c >= 0x40 && c <= 0x7F) || c == 0x80) {
        ++g.opcode_counts[c];
        if (c == 0x02)
            ++g.fill_count;
        else if (c == 0x80)
            ++g.transfer_count;
        else
            ++g.draw_count;
        return draw_block(words, c);
    }
    // These texture controls are issued before the core executes the command.
    if (c == 0x01) gr_source_texture_control(1, 0);
    if (c == 0xA0) gr_source_texture_control(2, 0);
    if (c == 0xE1) gr_source_texture_control(3, words[0]);
    gp0_execute_command();
    return 0;
}

} // namespace

extern "C" {

// `second` selects vertices 1 to 3 of a quad and expects the full packet. It must follow the first
// half, because it reuses the page that half stored in g_gpu.
uint32_t gpu_source_draw_triangle(const uint32_t* words, int second) {
    auto& g = g_gpu;
    const uint32_t w0 = words[0];
    const bool shaded = (w0 >> 28) & 1, textured = (w0 >> 26) & 1;
    const int stride = 1 + shaded + textured;
    const int first = second ? 1 : 0;

    SourceTextureInfo tex{};
    if (textured) {
        // The texture word of the second vertex: index 4 without shading, 5 with it.
        const uint32_t t1 = words[stride + 2];
        uint16_t page = drawing_mode_page();
        if (!second) {
            const uint32_t attribute = t1 >> 16;
            gr_source_texture_control(5, attribute);
            page = load_texture_page(attribute);
        }
        tex.texture_page = page;
        tex.texture_window = g.texture_window_value;
        // The palette is named in the first vertex's texture word, which the second half reads
        // too, although it does not ask for it to be loaded again.
        tex.clut = static_cast<uint16_t>(words[2] >> 16);
        tex.raw = static_cast<int32_t>((w0 >> 24) & 1);
        tex.load_clut = second ? 0 : 1;
    }
    int32_t xs[3], ys[3];
    uint32_t colours[3];
    for (int i = 0; i < 3; ++i) {
        // k is the vertex's colour slot, with the position one word later and the texture word
        // after that. For vertex 0 the slot holds the command word, so the mask below strips the
        // command byte.
        const int k = (first + i) * stride;
        const uint32_t vertex = words[k + 1];
        xs[i] = g.draw_offset_x + sign_extend(vertex, 11);
        ys[i] = g.draw_offset_y + sign_extend(vertex >> 16, 11);
        colours[i] = (shaded ? words[k] : w0) & 0xFFFFFFu;
        if (textured) {
            const uint32_t uv = words[k + 1 + 1];
            tex.u[i] = static_cast<uint8_t>(uv);
            tex.v[i] = static_cast<uint8_t>(uv >> 8);
        }
    }
    const SourceCommandState s = model_view().cmd;
    gr_set_semi_transparency(static_cast<int>((w0 >> 25) & 1), static_cast<int>(g.semi_transparency));
    uint32_t cost = 0;
    if (!gr_draw_source_triangle(xs, ys, colours, shaded, static_cast<int>(g.dither_enabled), interlace_skip(s) ? 1 : 0,
                                 static_cast<int>(s.field_bit), textured ? &tex : nullptr, &cost))
        psx_fatal_halt("Source GPU triangle requires native software rendering without geometry enhancement");
    return cost;
}

int32_t gpu_source_dispatch(const SourceDispatchRecord* record) {
    if (!record) return 0;
    auto& g = g_gpu;
    Gp0Phase phase;
    // Limits the copy to the 12 words a record can hold.
    const uint32_t count = record->count < 12 ? record->count : 12;
    std::memcpy(g.gp0_cmd_buf, record->words, count * sizeof(uint32_t));
    g.gp0_cmd_source_addr = g.gp0_next_source_addr;
    g.gp0_words_collected = g.gp0_words_needed = count;
    const uint32_t c = record->words[0] >> 24;
    switch (record->kind) {
        case SOURCE_DISPATCH_COMMAND: return complete_command(record->words);
        case SOURCE_DISPATCH_QUAD_FIRST:
            // Statistics are updated for the first half only, so a quad counts as one draw.
            ++g.opcode_counts[c];
            ++g.draw_count;
            return static_cast<int32_t>(gpu_source_draw_triangle(record->words, 0));
        case SOURCE_DISPATCH_QUAD_SECOND: return static_cast<int32_t>(gpu_source_draw_triangle(record->words, 1));
        // An upload word is raw pixel data, so it bypasses command decoding and the value in c
        // means nothing for it.
        case SOURCE_DISPATCH_UPLOAD_WORD: gpu_write_gp0_body(record->words[0]); return 0;
        default: return 0;
    }
}

} // extern "C"
