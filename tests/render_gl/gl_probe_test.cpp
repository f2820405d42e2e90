// What the renderer needs of the context the tests (and a player without a GPU) get from
// Mesa's software rasteriser.
#include <gtest/gtest.h>

#include <utility>

#include "gl_fixture.h"
#include "render_gl/context/gl_objects.h"

namespace {

using psx::gl::gl;

// These tests try out, on a live context, the abilities the renderer relies on: dual-source
// blending, timer queries, fences, shared textures, a readable window buffer and renderable
// formats. They work through the global gl function table on the fixture's context. That state is
// shared, so a test that binds another context, window size or framebuffer puts the usual one back
// at its end.
class GlProbe : public GlContextTest {};

TEST_F(GlProbe, ContextIsCoreWithDualSourceBlendingQueriesAndFences) {
    int major = 0, minor = 0;
    ASSERT_TRUE(psx::platform::gl_context_version(&major, &minor));
    // Folds the version into one number: 3.3 gives 33 and 4.0 gives 40, so a higher major version
    // passes whatever its minor.
    EXPECT_GE(major * 10 + minor, 33);
    GLint dual = 0;
    gl.GetIntegerv(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS, &dual);
    EXPECT_GE(dual, 1);

    // Surfaceless: no default framebuffer, so the timed work clears a texture.
    GLuint target = psx::gl::make_tex(GL_RGBA8, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE);
    GLuint fbo = 0;
    ASSERT_EQ(psx::gl::make_fbo(&fbo, target, 0), 1);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    // The entries are function pointers, so a null one has to end the test here, before the call
    // through it.
    ASSERT_NE(gl.GenQueries, nullptr);
    GLuint query = 0;
    gl.GenQueries(1, &query);
    gl.BeginQuery(GL_TIME_ELAPSED, query);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.EndQuery(GL_TIME_ELAPSED);
    // All bits set marks "not written". Zero would not do, since a very short clear may really
    // measure as zero nanoseconds.
    GLuint64 elapsed = ~GLuint64{0};
    gl.GetQueryObjectui64v(query, GL_QUERY_RESULT, &elapsed);
    EXPECT_NE(elapsed, ~GLuint64{0});
    gl.DeleteQueries(1, &query);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteTextures(1, &target);

    ASSERT_NE(gl.FenceSync, nullptr);
    GLsync fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ASSERT_NE(fence, nullptr);
    // The flush bit submits the fence, without which the wait might never see it signalled. The
    // limit is in nanoseconds, so one second; only an error return fails the check, not a timeout.
    EXPECT_NE(gl.ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull), GLenum{GL_WAIT_FAILED});
    gl.DeleteSync(fence);
    EXPECT_EQ(gl.GetError(), GLenum{GL_NO_ERROR});
}

TEST_F(GlProbe, SharedContextSeesTheFirstContextsTextures) {
    GLuint texture = psx::gl::make_tex(GL_RGBA8, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE);
    ASSERT_NE(texture, 0u);
    // Another context may rely on a shared object's contents only once the commands that made them
    // have completed.
    gl.Finish();
    psx::platform::GlContext* shared = psx::platform::gl_context_create_shared(egl_test::window());
    ASSERT_NE(shared, nullptr) << psx::platform::gl_last_error();
    ASSERT_TRUE(psx::platform::gl_make_current(egl_test::window(), shared));
    auto is_texture = reinterpret_cast<GLboolean (*)(GLuint)>(psx::platform::gl_proc_address("glIsTexture"));
    ASSERT_NE(is_texture, nullptr);
    EXPECT_EQ(is_texture(texture), GL_TRUE);
    // Moves back to the first context before the shared one is destroyed, so the one being
    // destroyed is not current.
    ASSERT_TRUE(psx::platform::gl_make_current(egl_test::window(), context_));
    psx::platform::gl_context_destroy(shared);
}

// Presents draw into framebuffer 0 and shots read it back: the test window's back buffer
// must hold what was cleared into it, at the window's size, also after a resize.
TEST_F(GlProbe, WindowBackBufferHoldsWhatIsDrawnAtTheWindowsSize) {
    if (!egl_test::has_back_buffer()) GTEST_SKIP() << "no pbuffer configuration";
    // The second size is wider but shorter: a buffer left at 64x48 has no pixel at (199, 29).
    for (const auto& [w, h] : {std::pair{64, 48}, std::pair{200, 30}}) {
        psx::platform::Window* window = egl_test::window(w, h);
        ASSERT_TRUE(psx::platform::gl_make_current(window, context_));
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, w, h);
        gl.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Enable(GL_SCISSOR_TEST);
        // A clear ignores the viewport but obeys the scissor, so only the top right pixel turns
        // blue, (63, 47) at the first size, and the origin stays red.
        gl.Scissor(w - 1, h - 1, 1, 1);
        gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Disable(GL_SCISSOR_TEST);
        uint8_t corner[4] = {}, origin[4] = {};
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(w - 1, h - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, origin);
        EXPECT_EQ(corner[2], 255) << w << "x" << h;
        EXPECT_EQ(origin[0], 255) << w << "x" << h;
        gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    egl_test::window();
    ASSERT_TRUE(psx::platform::gl_make_current(egl_test::window(), context_));
}

// The three values must agree: an integer internal format such as GL_R16UI takes only an _INTEGER
// pixel format.
struct TargetFormat {
    const char* name;
    GLenum internal, format, type;
};

TEST_F(GlProbe, RenderTargetsOfEveryFormatTheRendererDrawsInto) {
    const TargetFormat formats[] = {
        {"R16UI", GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT}, {"RGBA16F", GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
        {"R8", GL_R8, GL_RED, GL_UNSIGNED_BYTE},                {"R32F", GL_R32F, GL_RED, GL_FLOAT},
        {"RGBA32F", GL_RGBA32F, GL_RGBA, GL_FLOAT},             {"RGBA8", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    };
    for (const TargetFormat& f : formats) {
        GLuint texture = psx::gl::make_tex(f.internal, 64, 32, f.format, f.type);
        ASSERT_NE(texture, 0u) << f.name;
        GLuint fbo = 0;
        EXPECT_EQ(psx::gl::make_fbo(&fbo, texture, 0), 1) << f.name;
        EXPECT_NE(fbo, 0u) << f.name;
        gl.DeleteFramebuffers(1, &fbo);
        gl.DeleteTextures(1, &texture);
    }
    GLuint rb = 0;
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 64, 32);
    GLuint colour = psx::gl::make_tex(GL_RGBA8, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE);
    GLuint fbo = 0;
    EXPECT_EQ(psx::gl::make_fbo(&fbo, colour, rb), 1) << "RGBA8 with DEPTH24_STENCIL8";
    GLint stencil_bits = 0;
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    auto attachment_param = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
        psx::platform::gl_proc_address("glGetFramebufferAttachmentParameteriv"));
    // Queries the framebuffer bound just above; completeness alone would not prove that the
    // stencil half is attached.
    attachment_param(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil_bits);
    EXPECT_EQ(stencil_bits, 8);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &fbo);
    gl.DeleteRenderbuffers(1, &rb);
    gl.DeleteTextures(1, &colour);
}

} // namespace
