// Making and tearing down the renderer: context, entry points, scale, programs, surfaces.
#include "render_gl/context/gl_context.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_gl.h"
#include "platform/platform_window.h"
#include "hdassets/fmv_hd.h"
#include "machine/gte/gte_precision.h"
#include "render_gl/postfx/frame_blend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/draw/gl_batch_policy.h"
#include "render_gl/context/gl_entry.h"
#include "render_gl/xr/openxr_layer.h"
#include "render_gl/present/gl_present.h"
#include "render_gl/context/gl_window.h"
#include "render_gl/framegen/fg_reproject.h"
#include "render_gl/framegen/fg_sequence.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/context/gl_programs.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/scale/live_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/draw/hd_texture_cache.h"
#include "render_gl/draw/hires_windows.h"
#include "render_gl/draw/mask_stencils.h"
#include "render_gl/passes/pass_gl_side.h"
#include "render_gl/postfx/postfx.h"
#include "render_gl/scale/gl_surfaces.h"
#include "render_gl/present/gl_swap_parts.h"
#include "render_gl/context/gl_window.h"
#include "render_gl/context/render_gl_switches.h"
#include "render_gl/thread/present_thread_gl.h"
#include "render_gl/thread/render_thread.h"
#include "render_gl/thread/rt_executor.h"
#include "render_gl/seams/host_frontend.h"
#include "render_gl/vram/vram_coherence.h"
#include "render_gl/wide/wide_surfaces.h"

namespace psx::gl {
namespace {

namespace pf = psx::platform;

// 2 MiB, which equals 1024 x 512 texels of 4 bytes, the size of s_native_tex.
constexpr size_t kStageBytes = 2u << 20;

// Can stay set after a failed start, so s_context, not this pointer, tells whether a renderer
// exists.
pf::Window* s_window = nullptr;
pf::GlContext* s_context = nullptr;
// The present thread applies the interval on its own context: it reads both.
std::atomic<int> s_swap_interval{1};
// Counts requests that differ from the stored interval, and the giving up of vsync. The fallback
// inside apply_swap_interval is not counted.
std::atomic<uint64_t> s_swap_interval_changes{0};
// Set by the window swap once repeatedly blocked swaps made it give vsync up.
bool s_swap_vsync_given_up = false;

template <typename F> F lookup(const char* name) { return reinterpret_cast<F>(pf::gl_proc_address(name)); }

// A negative interval asks for adaptive vsync, which a driver may refuse. With -1 refused, plain
// vsync is set and 1 is stored, so later reads of the stored value see the fallback. A refused 0
// or positive interval leaves the stored value as requested.
void apply_swap_interval() {
    if (!pf::gl_set_swap_interval(s_swap_interval) && s_swap_interval < 0) {
        pf::gl_set_swap_interval(1);
        s_swap_interval = 1;
    }
}

// Steps 2 and 3 run before the entry-point table exists.
void announce_context() {
    auto disable = lookup<PFNGLDISABLEPROC>("glDisable");
    auto get_string = lookup<PFNGLGETSTRINGPROC>("glGetString");
    if (disable) {
        disable(GL_DEPTH_TEST);
        disable(GL_CULL_FACE);
    }
    // The "?" stands in for a missing entry point or a null string, so printf and strstr below get
    // real text; an unknown vendor then counts as not NVIDIA.
    auto text = [&](GLenum what) -> const char* {
        const GLubyte* s = get_string ? get_string(what) : nullptr;
        return s ? reinterpret_cast<const char*>(s) : "?";
    };
    std::printf("vavadadiz: OpenGL context created (%s; %s)\n", text(GL_VERSION), text(GL_RENDERER));
    s_vendor_nvidia = std::strstr(text(GL_VENDOR), "NVIDIA") != nullptr;
}

// Textures start at 1 x 1. On failure, whatever was already made is left for fail_pipeline to
// delete.
bool make_present_objects() {
    s_present_tex = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    if (!build_present_programs()) return false;
    for (GLuint& t : s_frame_tex) t = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    return true;
}

// Needs the entry-point table for its queries, and must run before the surfaces and framebuffers
// are made: s_hiw_mode, set here, decides whether make_vram_framebuffers builds the copy scratch.
void resolve_scale() {
    GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    gl.GetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    drain_gl_errors();
    // A surface has to fit the texture, the renderbuffer and both viewport limits, so all four go
    // in along with the configured maximum.
    const int limits[] = {texture, renderbuffer, viewport[0], viewport[1]};
    ScaleInputs in;
    in.requested = s_scale_requested;
    in.gpu_limit = combine_gpu_limits(limits, 4, switches::kMaxDim.get());
    in.budget = switches::kVramBudget.get();
    in.hires_window = switches::kHiresWindow.get();
    const ScaleChoice choice = choose_internal_scale(in);
    if (!choice.message.empty()) std::fputs(choice.message.c_str(), stdout);
    s_gpu_max_dim = in.gpu_limit;
    s_vram_budget = in.budget;
    s_hiw_mode = choice.hires_window;
    s_scale = choice.scale;
    s_vram_scale = choice.vram_scale;
    s_scale_clamp_reasons = choice.reasons;
    s_surface_retries = 0;
}

bool make_vram_images() {
    // Owned here and freed by release_context, which fail_pipeline also calls, so the early
    // returns below need no cleanup.
    s_stage_buf = static_cast<uint8_t*>(std::calloc(kStageBytes, 1));
    if (!s_stage_buf) return false;
    s_native_tex = make_tex(GL_RGBA8, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE);
    s_vram_tex = make_tex(GL_R16UI, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT);
    if (!s_native_tex || !s_vram_tex) return false;
    const uint32_t zero_rgba = 0;
    const uint16_t zero_word = 0;
    // Rows are read without padding from here on; this is context state and is not put back.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.BindTexture(GL_TEXTURE_2D, s_native_tex);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &zero_rgba);
    gl.BindTexture(GL_TEXTURE_2D, s_vram_tex);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, &zero_word);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.Finish();
    return true;
}

bool make_vram_framebuffers() {
    if (!make_fbo(&s_vram_fbo, s_vram_tex, 0)) return false;
    if (s_hiw_mode) {
        s_hr_copy_scratch = make_tex(GL_RGBA8, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE);
        // The scratch is optional, so its failure does not fail the start. Its size is recorded
        // only once the framebuffer is complete.
        if (make_fbo(&s_hr_copy_scratch_fbo, s_hr_copy_scratch, 0)) {
            s_hr_copy_scratch_w = s_hr_copy_scratch_h = 64;
        } else {
            // Copies inside a window then go without their scratch.
            delete_tex(s_hr_copy_scratch);
        }
    }
    return true;
}

void clear_hr_surface() {
    gl.BindFramebuffer(GL_FRAMEBUFFER, s_hr_fbo);
    // glClear obeys the scissor and the colour and stencil masks, so all three are opened first;
    // otherwise parts of the surface could keep undefined contents.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.StencilMask(0xFF);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.ClearStencil(0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Every GL object of the renderer; needs the context current.
void delete_gl_objects() {
    // Without this entry point the table was never filled, so there is nothing that could be
    // deleted through it.
    if (!gl.DeleteTextures) return;
    hiw_release_objects();
    dyn_release_objects();
    wide_release_objects();
    texture_banks_release();
    hd_cache_release();
    delete_programs_and_arrays();
    delete_hr_surface();
    delete_fbo(s_vram_fbo);
    delete_tex(s_vram_tex);
    delete_tex(s_native_tex);
    delete_tex(s_present_tex);
    for (GLuint& t : s_frame_tex) delete_tex(t);
    postfx_release_objects();
    interp_release_objects();
    present_release_objects();
    pass_release_objects();
    if (s_upload_pbo) gl.DeleteBuffers(1, &s_upload_pbo);
    // Zeroed so that a second pass through here does not delete the name again.
    s_upload_pbo = 0;
    swap_objects_release();
    fg_sequence_release();
    rp_free();
}

// The swap interval and the given-up flag are left alone, so a renderer started again applies the
// interval stored before.
void reset_state() {
    s_gl_ready = false;
    batch_reset_all();
    s_pack_rect = VramRect{};
    upload_packs_forget();
    mask_stencils_reset();
    s_present_cache_valid = false;
    s_wide_surface_active = false;
    s_hiw_mode = false;
    s_scale = s_vram_scale = 1;
    s_scale_clamp_reasons = 0;
    s_surface_scale_allocated = 0;
    s_surface_retries = 0;
    s_shift_vram = s_shift_display = gl_shift_for_scale(1);
    s_last_fbo_status = 0;
}

void release_context() {
    if (s_context) {
        // The context is detached from the thread before it is destroyed. The code after the block
        // also runs when no context was made; freeing a null buffer does nothing.
        pf::gl_make_current(nullptr, nullptr);
        pf::gl_context_destroy(s_context);
    }
    s_context = nullptr;
    gl_procs_clear();
    std::free(s_stage_buf);
    s_stage_buf = nullptr;
}

// Order matters: objects are deleted while the context is still current, then the context goes,
// then the state is reset. Returns 0 so that gl_renderer_init_context can return its result
// directly.
int fail_pipeline() {
    std::printf("vavadadiz: GL pipeline init failed \u2014 falling back to software renderer\n");
    delete_gl_objects();
    release_context();
    reset_state();
    return 0;
}

} // namespace

pf::Window* gl_context_window() { return s_context ? s_window : nullptr; }
bool gl_context_exists() { return s_context != nullptr; }
pf::GlContext* gl_context_main() { return s_context; }
int gl_swap_interval_stored() { return s_swap_interval; }
uint64_t gl_swap_interval_change_count() { return s_swap_interval_changes; }
void gl_swap_give_up_forget() { s_swap_vsync_given_up = false; }

bool gl_swap_give_up_vsync() {
    // If the driver refuses, nothing is recorded and the caller learns that vsync is still on.
    // Once it succeeds, gl_renderer_set_swap_interval turns each request into 0 until
    // gl_swap_give_up_forget is called.
    if (!pf::gl_set_swap_interval(0)) return false;
    s_swap_interval = 0;
    s_swap_vsync_given_up = true;
    ++s_swap_interval_changes;
    return true;
}

// Reports 0 x 0 when there is no context; either pointer may be null.
void gl_window_pixels(int* width, int* height) {
    int w = 0, h = 0;
    if (s_context && s_window) pf::gl_drawable_size(s_window, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

} // namespace psx::gl

using namespace psx::gl;

extern "C" {

// Returns 1 when the renderer is ready and 0 otherwise. A renderer that already exists is shut
// down first, so a call with a new window replaces it.
int gl_renderer_init_context(void* window) {
    if (s_context) gl_renderer_shutdown();
    s_window = static_cast<pf::Window*>(window);
    pf::gl_set_context_attributes(3, 3, true, true, 8);
    s_context = pf::gl_context_create(s_window);
    if (!s_context) {
        std::printf("vavadadiz: GL context creation failed (%s)\n", pf::gl_last_error());
        return 0;
    }
    if (!pf::gl_make_current(s_window, s_context)) {
        std::printf("vavadadiz: MakeCurrent failed (%s)\n", pf::gl_last_error());
        // No GL object exists yet, so dropping the context is enough here; from the table load on,
        // failures go through fail_pipeline.
        pf::gl_context_destroy(s_context);
        s_context = nullptr;
        return 0;
    }
    apply_swap_interval();
    announce_context();

    const char* missing = nullptr;
    if (!gl_procs_load(&pf::gl_proc_address, &missing)) return fail_pipeline();
    install_framebuffer_redirect();
    if (!make_present_objects()) return fail_pipeline();
    resolve_scale();
    dyn_forget_for_context();
    if (!build_draw_programs()) return fail_pipeline();
    if (!make_vram_images()) return fail_pipeline();
    if (!allocate_hr_surface()) return fail_pipeline();
    if (!make_vram_framebuffers()) return fail_pipeline();

    // Taken after the surface has been allocated, from the scales as they stand then.
    s_shift_vram = gl_shift_for_scale(s_vram_scale);
    s_shift_display = gl_shift_for_scale(s_scale);
    GlSessionSettings settings{};
    gl_session_settings(&settings);
    s_cpu_auth_dual = settings.cpu_auth_dual != 0;
    init_draw_uniforms(settings.anisotropy, settings.accurate_blending, settings.dithering);
    make_vertex_arrays();
    clear_hr_surface();

    s_pack_rect = VramRect{};
    mask_stencils_reset();
    s_present_cache_valid = false;
    s_wide_surface_active = false;
    coherence_start();
    // Set only once programs, surfaces, arrays and coherence tracking are in place; the early
    // returns above leave it false through reset_state.
    s_gl_ready = true;
    dyn_context_ready();

    if (s_cpu_auth_dual)
        std::printf("vavadadiz: GL GPU pipeline ready (dual-raster, internal scale %dx%s, SW@1x authority, no FBO "
                    "readback)\n",
                    s_scale, s_hiw_mode ? " windowed" : "");
    else
        std::printf("vavadadiz: GL GPU pipeline ready (internal scale %dx%s, mask-bit stencil, texture window, GPU "
                    "copy/upload)\n",
                    s_scale, s_hiw_mode ? " windowed" : "");
    std::printf("vavadadiz: GL textured batching = %s\n", gl_batch_policy_name());
    std::fflush(stdout);
    return 1;
}

// May be called with no context: the GL part is skipped and the remaining state is still reset, so
// a repeated call does no harm to the context.
void gl_renderer_shutdown(void) {
    // The render thread is stopped before this thread takes the context, as a context can be
    // current on only one thread at a time.
    gl_renderer_render_thread_stop();
    gpu_fmv_hd_shutdown();
    psx::gl_host_seams.psx_host_set_hud_draw_cb(nullptr, nullptr);
    if (s_context) {
        // Deleting objects and reading back the last drawing both need the context current on this
        // thread.
        pf::gl_make_current(s_window, s_context);
        // The present thread's context shares these objects: it goes first.
        pt_end();
        psx_openxr_shutdown();
        openxr_copy_release();
        // The GPU may hold the only copy of what was drawn last.
        ensure_cpu();
        // Comes after ensure_cpu, which still needs the surfaces that are deleted here.
        delete_gl_objects();
    }
    release_context();
    reset_state();
    gte_postfx_projection_enable(0);
    s_window = nullptr;
}

// The vendor flag outlives a shutdown, so the context is tested as well.
int gl_renderer_vendor_is_nvidia(void) { return s_context && s_vendor_nvidia ? 1 : 0; }

void gl_renderer_set_swap_interval(int interval) {
    gl_entry("set_swap_interval");
    if (s_swap_vsync_given_up) interval = 0;
    // Compared before the driver has its say. If -1 is refused and falls back to 1, asking for -1
    // again counts as another change.
    if (interval != s_swap_interval) ++s_swap_interval_changes;
    // Stored even without a context; gl_renderer_init_context applies it when one is made.
    s_swap_interval = interval;
    if (s_context) apply_swap_interval();
}

int gl_renderer_get_swap_interval(void) {
    // -2 means unknown, since -1 is itself a valid interval (adaptive vsync).
    if (!s_context) return -2;
    gl_entry("get_swap_interval");
    // The present thread applies the interval on its own context, so asking the driver from here
    // would not show it; the stored value is returned instead.
    if (gl_renderer_present_thread_active()) return s_swap_interval;
    int interval = 0;
    return pf::gl_get_swap_interval(&interval) ? interval : -2;
}

} // extern "C"
