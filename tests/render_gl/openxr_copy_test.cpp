// The OpenXR copy callbacks on test textures: no layer calls them in this build.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gl_renderer_fixture.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/xr/openxr_layer.h"

using psx::gl::gl;

namespace {

class OpenXrCopy : public GlRendererTest {
  protected:
    // A w x h RGBA8 texture of the given pixels, uploaded first row first.
    GLuint texture(int w, int h, const std::vector<uint8_t>& rgba) {
        GLuint t = 0;
        gl.GenTextures(1, &t);
        gl.BindTexture(GL_TEXTURE_2D, t);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.empty() ? nullptr : rgba.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        textures_.push_back(t);
        return t;
    }
    GLuint framebuffer(GLuint tex) {
        GLuint f = 0;
        gl.GenFramebuffers(1, &f);
        gl.BindFramebuffer(GL_FRAMEBUFFER, f);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        fbos_.push_back(f);
        return f;
    }
    // Rows as GL stores them: bottom row first.
    std::vector<uint8_t> read(GLuint fbo, int w, int h) {
        std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    void TearDown() override {
        for (GLuint f : fbos_) gl.DeleteFramebuffers(1, &f);
        for (GLuint t : textures_) gl.DeleteTextures(1, &t);
        GlRendererTest::TearDown();
    }
    std::vector<GLuint> textures_, fbos_;
};

// One column, two rows: first row red-ish, second blue-ish.
const std::vector<uint8_t> kTwoRows = {200, 10, 10, 255, 10, 10, 200, 255};

TEST_F(OpenXrCopy, ColorDrawFlipsRowsOnlyWhenAsked) {
    const GLuint src = texture(1, 2, kTwoRows);
    const GLuint dst = texture(1, 2, {});
    const GLuint fbo = framebuffer(dst);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    // Flip: the first (top) row lands at the top of the GL target, i.e. GL row 1.
    ASSERT_EQ(openxr_color_draw(src, 1, 2, 1, 0, 1.0f), 1);
    std::vector<uint8_t> px = read(fbo, 1, 2);
    EXPECT_EQ(px[0], 10);  // GL row 0 (bottom): the second row
    EXPECT_EQ(px[2], 200);
    EXPECT_EQ(px[4], 200); // GL row 1 (top): the first row
    // No flip: rows kept, texture row 0 stays GL row 0.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    ASSERT_EQ(openxr_color_draw(src, 1, 2, 0, 0, 1.0f), 1);
    px = read(fbo, 1, 2);
    EXPECT_EQ(px[0], 200);
    EXPECT_EQ(px[6], 200);
}

TEST_F(OpenXrCopy, ColorDrawConvertsToLinearLightAndAppliesGamma) {
    // 128/255 in sRGB is ((0.50196 + 0.055) / 1.055)^2.4 = 0.21586 linear → 55; 10/255 sits on
    // the straight segment: 0.039216 / 12.92 → 0.77 → 1. Gamma 2 alone: sqrt(0.50196) → 181.
    const GLuint src = texture(1, 1, {128, 10, 255, 255});
    const GLuint dst = texture(1, 1, {});
    const GLuint fbo = framebuffer(dst);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    ASSERT_EQ(openxr_color_draw(src, 1, 1, 0, 1, 1.0f), 1);
    std::vector<uint8_t> px = read(fbo, 1, 1);
    EXPECT_NEAR(px[0], 55, 1);
    EXPECT_NEAR(px[1], 1, 1);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[3], 255);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    ASSERT_EQ(openxr_color_draw(src, 1, 1, 0, 0, 2.0f), 1);
    px = read(fbo, 1, 1);
    EXPECT_NEAR(px[0], 181, 1);
    EXPECT_NEAR(px[1], 51, 1); // sqrt(0.039216) = 0.19803 → 50.5
}

TEST_F(OpenXrCopy, StateIsRestoredAndBadArgumentsRefused) {
    const GLuint src = texture(1, 2, kTwoRows);
    const GLuint dst = texture(4, 4, {});
    const GLuint fbo = framebuffer(dst);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    gl.Viewport(1, 1, 2, 2);
    gl.Enable(GL_BLEND);
    gl.Enable(GL_SCISSOR_TEST);
    gl.BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ZERO, GL_ONE);
    gl.BindTexture(GL_TEXTURE_2D, dst);
    ASSERT_EQ(openxr_color_draw(src, 4, 4, 1, 0, 1.0f), 1);
    GLint vp[4], fb = 0, tex = 0, src_rgb = 0;
    gl.GetIntegerv(GL_VIEWPORT, vp);
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
    gl.GetIntegerv(GL_BLEND_SRC_RGB, &src_rgb);
    EXPECT_EQ(vp[0], 1);
    EXPECT_EQ(vp[2], 2);
    EXPECT_EQ(static_cast<GLuint>(fb), fbo);
    EXPECT_EQ(static_cast<GLuint>(tex), dst);
    EXPECT_EQ(src_rgb, GL_ONE);
    EXPECT_TRUE(gl.IsEnabled(GL_BLEND));
    EXPECT_TRUE(gl.IsEnabled(GL_SCISSOR_TEST));
    gl.Disable(GL_BLEND);
    gl.Disable(GL_SCISSOR_TEST);

    EXPECT_EQ(openxr_color_draw(0, 4, 4, 1, 0, 1.0f), 0);
    EXPECT_EQ(openxr_color_draw(src, 0, 4, 1, 0, 1.0f), 0);
    // No stereo pair has been published: nothing to copy.
    EXPECT_EQ(openxr_copy_eye(0, dst, 4, 4), 0);
    EXPECT_EQ(openxr_copy_eye(2, dst, 4, 4), 0);
    EXPECT_EQ(openxr_copy_native(0, 0, 4, 4), 0);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
