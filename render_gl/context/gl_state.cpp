/*
 * Defines the storage and starting values of the state the renderer's files share through externs.
 * GL names start at 0, CPU pointers at null and flags at false, so code can tell what has not been
 * made yet.
 */
#include "render_gl/context/gl_state.h"

namespace psx::gl {

int s_scale_requested = 1;
int s_scale = 1;
int s_vram_scale = 1;
int s_scale_clamp_reasons = 0;
int s_surface_scale_allocated = 0;
int s_surface_retries = 0;
int s_gpu_max_dim = 0;
// 2048 MiB in bytes; the shift is done in 64 bits because 2048 << 20 is 2^31, one more than a
// signed 32-bit int holds.
uint64_t s_vram_budget = uint64_t{2048} << 20;
bool s_hiw_mode = false;

uint16_t* s_vram_main = nullptr;
uint16_t* s_vram_rt = nullptr;
uint16_t* s_vram_bound = nullptr;

bool s_gl_ready = false;
bool s_hd_mode = false;
bool s_cpu_auth_dual = false;
bool s_depth24_active = false;

GLuint s_vram_tex = 0, s_vram_fbo = 0;
GLuint s_native_tex = 0;
GLuint s_hr_tex = 0, s_hr_rb = 0, s_hr_fbo = 0;
GLuint s_scratch_tex = 0, s_scratch_fbo = 0;
int s_scratch_w = 0, s_scratch_h = 0;
GLuint s_hr_copy_scratch = 0, s_hr_copy_scratch_fbo = 0;
int s_hr_copy_scratch_w = 0, s_hr_copy_scratch_h = 0;
uint8_t* s_stage_buf = nullptr;
GLuint s_upload_pbo = 0;

GLuint s_present_tex = 0;
GLuint s_frame_tex[3] = {};
GLuint s_present_vao = 0;

GLuint s_vao_flat = 0, s_vbo_flat = 0;
GLuint s_vao_tex = 0, s_vbo_tex = 0;
GLuint s_vao_quad = 0, s_vbo_quad = 0;
GLuint s_vao_empty = 0;

GLuint s_prog_flat = 0, s_prog_tex = 0, s_prog_copy = 0, s_prog_copy_wide = 0, s_prog_pack = 0, s_prog_stencil = 0;
GLuint s_prog_present = 0, s_prog_blend = 0;
GLuint s_prog_present_plain = 0;

// Both shifts start at gl_shift_for_scale(1), 0.484375, to match the starting scales of 1; a
// change of scale has to renew them.
float s_shift_vram = 0.5f - 1.0f / 64.0f;
float s_shift_display = 0.5f - 1.0f / 64.0f;

bool s_present_cache_valid = false;
bool s_wide_surface_active = false;
bool s_vendor_nvidia = false;
GLenum s_last_fbo_status = 0;

// Scales below 1 count as 1, which avoids dividing by zero. Scale 4 gives 0.125 - 0.015625 =
// 0.109375; at 32 the result reaches exactly 0.
float gl_shift_for_scale(int scale) { return 0.5f / static_cast<float>(scale < 1 ? 1 : scale) - 1.0f / 64.0f; }

} // namespace psx::gl
