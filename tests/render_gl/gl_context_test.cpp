// The renderer's start and end on a real context (Mesa llvmpipe over surfaceless EGL): what
// it prints, what it leaves behind, and how it falls back when the driver lets it down.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform_gl.h"
#include "gl_egl_driver.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/context/gl_objects.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/context/render_gl_switches.h"

namespace {

namespace g = psx::gl;
namespace pf = psx::platform;

// Printed when the context exists but the pipeline can't be set up, such as a required entry point
// missing. The context and make-current failures print their own line instead.
constexpr const char* kFallBack = "vavadadiz: GL pipeline init failed \u2014 falling back to software renderer\n";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Leaves starting the renderer to each test, because scale, switches and injected faults only
// count if they are in place before init runs.
class GlRenderer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        // Tests ask for scales 2 to 4 and one asks for interval -1, so both requests go back to a
        // plain start here instead of carrying over from the test before.
        g::request_internal_scale(1);
        gl_renderer_set_swap_interval(0);
    }
    void TearDown() override {
        // Shutdown comes first, while the driver installed by SetUp is still there to serve it. A
        // test that has already shut down may pass through here again.
        gl_renderer_shutdown();
        unsetenv("PSX_GL_HIRES_WINDOW");
        unsetenv("PSX_GL_MAX_DIM");
        // Reset follows unsetenv, so the next read of each switch finds the variable gone.
        g::switches::kHiresWindow.reset();
        g::switches::kMaxDim.reset();
        egl_test::uninstall();
    }
    // Initialises and returns what it printed.
    std::string init(int* result) {
        // Capture starts and ends inside this call, so a failing ASSERT in the test can't leave
        // stdout captured. The result goes out through the pointer, leaving the text free to be
        // shown in failure messages.
        testing::internal::CaptureStdout();
        *result = gl_renderer_init_context(egl_test::window());
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(GlRenderer, StartsWithEveryObjectAndEndsWithout) {
    int ok = 0;
    const std::string out = init(&ok);
    ASSERT_EQ(ok, 1) << out;
    EXPECT_TRUE(has(out, "vavadadiz: OpenGL context created (")) << out;
    EXPECT_TRUE(has(out, "llvmpipe")) << out;
    // One joined string, so the batching line has to follow the ready line directly.
    EXPECT_TRUE(has(out, "vavadadiz: GL GPU pipeline ready (internal scale 1x, mask-bit stencil, texture window, GPU "
                         "copy/upload)\nvavadadiz: GL textured batching = HLE\n"))
        << out;
    EXPECT_TRUE(g::s_gl_ready);
    for (GLuint name : {g::s_vram_tex, g::s_vram_fbo, g::s_native_tex, g::s_hr_tex, g::s_hr_rb, g::s_hr_fbo,
                        g::s_scratch_tex, g::s_scratch_fbo, g::s_prog_flat, g::s_prog_tex, g::s_prog_copy,
                        g::s_prog_copy_wide, g::s_prog_pack, g::s_prog_stencil, g::s_prog_present, g::s_prog_blend,
                        g::s_present_tex, g::s_vao_empty})
        EXPECT_NE(name, 0u);
    EXPECT_NE(g::s_stage_buf, nullptr);
    EXPECT_EQ(g::s_hr_copy_scratch, 0u) << "only a high-resolution window has one";

    // The surface starts transparent black.
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_hr_fbo);
    // Starts at 1 so that a read that writes nothing fails; the OR below is 0 only if all four
    // bytes are.
    uint8_t pixel[4] = {1, 1, 1, 1};
    g::gl.ReadPixels(100, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0] | pixel[1] | pixel[2] | pixel[3], 0);
    uint8_t stencil = 7;
    g::gl.ReadPixels(100, 100, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_EQ(stencil, 0);
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(gl_renderer_get_swap_interval(), 0);

    gl_renderer_shutdown();
    EXPECT_FALSE(g::s_gl_ready);
    EXPECT_FALSE(pf::gl_has_current_context());
    EXPECT_EQ(g::s_stage_buf, nullptr);
    EXPECT_EQ(g::s_hr_fbo, 0u);
    // -2 is the answer without a context, distinct from -1, which asks for adaptive vsync.
    EXPECT_EQ(gl_renderer_get_swap_interval(), -2);
    gl_renderer_shutdown(); // twice is harmless
}

TEST_F(GlRenderer, SurfaceThatFailsToAllocateRetriesOneScaleLowerDownTo1x) {
    g::request_internal_scale(4);
    // The surface is 1024 x 512 times the scale: 4096, 3072 and 2048 are wider than 1024 and fail,
    // while 1x is exactly 1024 and passes. That makes three retries.
    egl_test::fail_allocations_wider_than(1024);
    int ok = 0;
    const std::string out = init(&ok);
    ASSERT_EQ(ok, 1) << out;
    EXPECT_TRUE(has(out, "vavadadiz: GL hr surface 4096x2048 (4x) failed to allocate; retrying at 3x\n"
                         "vavadadiz: GL hr surface 3072x1536 (3x) failed to allocate; retrying at 2x\n"
                         "vavadadiz: GL hr surface 2048x1024 (2x) failed to allocate; retrying at 1x\n"))
        << out;
    EXPECT_TRUE(has(out, "(internal scale 1x, ")) << out;
    EXPECT_EQ(g::s_scale, 1);
    EXPECT_EQ(g::s_vram_scale, 1);
    EXPECT_EQ(g::s_surface_retries, 3);
    EXPECT_EQ(g::s_surface_scale_allocated, 1);
}

TEST_F(GlRenderer, ScaleThatFitsIsAllocatedAsChosen) {
    g::request_internal_scale(2);
    int ok = 0;
    const std::string out = init(&ok);
    ASSERT_EQ(ok, 1) << out;
    EXPECT_EQ(g::s_scale, 2);
    EXPECT_EQ(g::s_vram_scale, 2);
    EXPECT_EQ(g::s_scratch_w, 2048);
    EXPECT_EQ(g::s_scratch_h, 1024);
    GLint width = 0;
    g::gl.BindTexture(GL_TEXTURE_2D, g::s_hr_tex);
    // Asks the driver for the real width instead of trusting the renderer's own numbers. The query
    // reads the texture bound just above, so the bind has to come first.
    auto level_param = reinterpret_cast<PFNGLGETTEXLEVELPARAMETERIVPROC>(pf::gl_proc_address("glGetTexLevelParameteriv"));
    level_param(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 2048);
    EXPECT_FLOAT_EQ(g::s_shift_vram, 0.25f - 1.0f / 64.0f);
}

TEST_F(GlRenderer, ForcedHighResolutionWindowKeepsVramAt1x) {
    setenv("PSX_GL_HIRES_WINDOW", "1", 1);
    g::switches::kHiresWindow.reset();
    g::request_internal_scale(3);
    int ok = 0;
    const std::string out = init(&ok);
    ASSERT_EQ(ok, 1) << out;
    EXPECT_TRUE(has(out, "keeping VRAM at 1x and the displayed area at 3x (high-resolution window)\n")) << out;
    EXPECT_TRUE(has(out, "(internal scale 3x windowed, ")) << out;
    EXPECT_TRUE(g::s_hiw_mode);
    // The requested 3x applies to the displayed area only, so the two scales differ here, unlike
    // in an ordinary 2x start.
    EXPECT_EQ(g::s_vram_scale, 1);
    EXPECT_NE(g::s_hr_copy_scratch, 0u);
    EXPECT_EQ(g::s_hr_copy_scratch_w, 64);
}

TEST_F(GlRenderer, MaxDimSwitchLowersTheLimit) {
    // A 4x surface would need 4096 texels across. Over this limit the renderer keeps scale 4 and
    // changes to a window, whereas a failed allocation steps the scale down.
    setenv("PSX_GL_MAX_DIM", "2048", 1);
    g::switches::kMaxDim.reset();
    g::request_internal_scale(4);
    int ok = 0;
    const std::string out = init(&ok);
    ASSERT_EQ(ok, 1) << out;
    EXPECT_EQ(g::s_gpu_max_dim, 2048);
    // 2048 holds a 2x surface or a 4x window.
    EXPECT_TRUE(g::s_hiw_mode);
    EXPECT_EQ(g::s_scale, 4);
}

struct MissingEntry {
    const char* name;
    bool starts;
};

TEST_F(GlRenderer, MissingRequiredEntryPointFallsBackMissingOptionalOneDoesNot) {
    const MissingEntry cases[] = {{"glBlitFramebuffer", false}, {"glBindFragDataLocationIndexed", false},
                                  {"glTexImage2D", false},      {"glFenceSync", true},
                                  {"glGenQueries", true},       {"glDeleteProgram", true}};
    for (const MissingEntry& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the entry hidden by the previous pass, so exactly one is missing each time.
        egl_test::reset_faults();
        egl_test::hide_proc(c.name);
        int ok = 0;
        const std::string out = init(&ok);
        EXPECT_EQ(ok, c.starts ? 1 : 0) << out;
        EXPECT_EQ(has(out, kFallBack), !c.starts) << out;
        EXPECT_EQ(g::s_gl_ready, c.starts);
        EXPECT_EQ(pf::gl_has_current_context(), c.starts) << "a failed start leaves no context";
        gl_renderer_shutdown();
    }
}

TEST_F(GlRenderer, ContextAndMakeCurrentFailuresSayWhyBeforeAnyPipelineWork) {
    egl_test::fail_context_creation(true);
    // Starts at 1, so the 0 expected below must have been written by init.
    int ok = 1;
    std::string out = init(&ok);
    EXPECT_EQ(ok, 0);
    // Compares the whole output, which also proves that the fallback line isn't printed at this
    // stage.
    EXPECT_EQ(out, "vavadadiz: GL context creation failed (context creation refused)\n");
    // Without this, context creation would fail again and make-current would never be reached.
    egl_test::reset_faults();

    egl_test::fail_make_current(true);
    out = init(&ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out, "vavadadiz: MakeCurrent failed (make-current refused)\n");
    egl_test::reset_faults();
    EXPECT_EQ(gl_renderer_get_swap_interval(), -2);
    gl_renderer_shutdown();
}

TEST_F(GlRenderer, AdaptiveVsyncTheDriverRefusesBecomesVsync) {
    // Replaces the 0 from SetUp. The request is kept until init applies it, though the getter
    // still answers -2.
    gl_renderer_set_swap_interval(-1);
    EXPECT_EQ(gl_renderer_get_swap_interval(), -2) << "no context yet";
    int ok = 0;
    const std::string out = init(&ok);
    ASSERT_EQ(ok, 1) << out;
    EXPECT_EQ(gl_renderer_get_swap_interval(), 1);
    // Passing through 0 shows that the final 1 comes from a second refusal on the live context,
    // not from the value left by init.
    gl_renderer_set_swap_interval(0);
    EXPECT_EQ(gl_renderer_get_swap_interval(), 0);
    gl_renderer_set_swap_interval(-1);
    EXPECT_EQ(gl_renderer_get_swap_interval(), 1);
}

// Sets up only a context and the entry-point table, without starting the renderer, so a program
// can be built on its own.
class GlProgramBuild : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        context_ = pf::gl_context_create(egl_test::window());
        ASSERT_NE(context_, nullptr);
        const char* missing = nullptr;
        ASSERT_TRUE(g::gl_procs_load(&pf::gl_proc_address, &missing)) << missing;
    }
    void TearDown() override {
        // Undoes SetUp in reverse: table, context, then driver.
        g::gl_procs_clear();
        pf::gl_context_destroy(context_);
        egl_test::uninstall();
    }
    pf::GlContext* context_ = nullptr;
};

TEST_F(GlProgramBuild, BrokenShaderPrintsItsLogAndBuildsNothing) {
    // This shader is valid, so the failure can only come from the undeclared name in the fragment
    // shader.
    const char* vs = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* broken = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(undeclared_name); }\n";
    testing::internal::CaptureStdout();
    const GLuint program = g::build_program_ex(vs, broken, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(program, 0u);
    // Searching back from position 0 can match only there, so the output must begin with this
    // text.
    EXPECT_EQ(out.rfind("vavadadiz: GL shader compile failed: ", 0), 0u) << out;
    EXPECT_TRUE(has(out, "undeclared_name")) << "the compiler's log follows: " << out;
}

} // namespace
