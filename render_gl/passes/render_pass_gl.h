// The GL side of render transactions, as the machine side calls it: one table, so the GL
// half can land whole in its place. Emulator thread only.
#pragma once

#include <cstdint>

#include "render_gl/passes/render_transaction.h"

namespace psx::gl {

struct RenderPassGlSide {
    // 0 when this kind can run now, else status 1, 2 or 6.
    int (*status)(int kind);
    // Begins: non-zero when the pass was opened.
    int (*pass_begin)(int x, int y, int w, int h, int plan_admitted, int plan_frames, int reuse);
    int (*local_view_begin)(int x, int y, int w, int h);
    int (*stereo_begin)(int x, int y, int w, int h, int reuse);
    int (*local_pair_begin)(int x, int y, int w, int h, int reuse);
    void (*begin_diagnostics)(RenderPassGlDiag* out);
    // Ends: non-zero when the committed view was captured.
    int (*pass_end)(int32_t argument, int commit);
    int (*stereo_end)(int eye, int commit);
    int (*local_view_end)(int commit);
    // VRAM writes refused outside the pass rectangle so far (only grows).
    uint64_t (*leaks)();
    // 1 when VRAM came back whole.
    int (*verify_vram)();
    // Primitives and textured primitives drawn so far; texture-upload words so far.
    void (*scene_counts)(uint32_t* prims, uint32_t* tex_prims);
    uint64_t (*texture_upload_words)();
    void (*pass_note_cost)(uint64_t ticks);
    void (*pass_service_presents)();
    void (*stereo_reset)();
    void (*pass_set_flip_shown)(int shown);
    // Stereo stages: the stage being written is emptied, published as a pair (both eyes
    // staged), or read back as w x 2h RGBA rows (left first).
    void (*stereo_stage_reset)();
    int (*stereo_publish)(uint64_t pair_id, uint64_t guest_cycle, const int32_t views[2][3]);
    int (*stereo_stage_readback_pair)(int w, int h, uint8_t* destination);
    int (*stereo_set_presentation)(int mode);
    int (*local_pair_set_presentation)(int on);
};

// The table the renderer builds (the stand-in's until the GL side lands).
const RenderPassGlSide& render_pass_gl_default();
// Null puts the default back.
void render_pass_set_gl_side(const RenderPassGlSide* side);
// The table in use.
const RenderPassGlSide& render_pass_gl();

} // namespace psx::gl
