// The renderer's shared state: scales, the CPU copies of VRAM, the mode flags and the GL
// objects every drawing, copying and presenting file works with. All of it belongs to the
// thread that holds the GL context.
#pragma once

#include <cstdint>

#include <GL/glcorearb.h>

namespace psx::gl {

// Why the internal scale was lowered.
enum ScaleClampReason : int {
    kClampTextureLimit = 1,
    kClampMemoryBudget = 2,
    kClampCeiling = 4,
};

// Scales and limits.
extern int s_scale_requested;     // 1..32, as the backend's scale operation limited it
extern int s_scale;               // the display scale S
extern int s_vram_scale;          // the full-VRAM surface's scale (1 with a high-resolution window)
extern int s_scale_clamp_reasons; // ScaleClampReason bits
extern int s_surface_scale_allocated;
extern int s_surface_retries;
extern int s_gpu_max_dim; // 0 when unknown
extern uint64_t s_vram_budget;
extern bool s_hiw_mode;

// CPU copies of VRAM, 1024 x 512 16-bit words each.
extern uint16_t* s_vram_main;
extern uint16_t* s_vram_rt;
extern uint16_t* s_vram_bound;

// Mode flags.
extern bool s_gl_ready;
extern bool s_hd_mode;
extern bool s_cpu_auth_dual;
extern bool s_depth24_active;

// Surfaces.
extern GLuint s_vram_tex, s_vram_fbo;
extern GLuint s_native_tex;
extern GLuint s_hr_tex, s_hr_rb, s_hr_fbo;
extern GLuint s_scratch_tex, s_scratch_fbo;
extern int s_scratch_w, s_scratch_h;
extern GLuint s_hr_copy_scratch, s_hr_copy_scratch_fbo;
extern int s_hr_copy_scratch_w, s_hr_copy_scratch_h;
extern uint8_t* s_stage_buf;        // 2 MiB: 1024 x 512 RGBA8 pixels
extern GLuint s_upload_pbo;

// Present objects: the display texture, three frame textures and the present vertex array.
extern GLuint s_present_tex;
extern GLuint s_frame_tex[3];
extern GLuint s_present_vao;

// Vertex arrays and their buffers.
extern GLuint s_vao_flat, s_vbo_flat;
extern GLuint s_vao_tex, s_vbo_tex;
extern GLuint s_vao_quad, s_vbo_quad;
extern GLuint s_vao_empty;

// Programs.
extern GLuint s_prog_flat, s_prog_tex, s_prog_copy, s_prog_copy_wide, s_prog_pack, s_prog_stencil;
extern GLuint s_prog_present, s_prog_blend;
// The present program without its filters (0 when it did not build).
extern GLuint s_prog_present_plain;

// u_shift at the two scales: 0.5 / scale - 1/64.
extern float s_shift_vram; // at s_vram_scale
extern float s_shift_display; // at s_scale

// Bookkeeping the later steps reset.
extern bool s_present_cache_valid;
extern bool s_wide_surface_active;
extern bool s_vendor_nvidia;
extern GLenum s_last_fbo_status;

// 0.5 / scale - 1/64: aligns the rasteriser's pixel centres with the console's grid.
float gl_shift_for_scale(int scale);

} // namespace psx::gl
