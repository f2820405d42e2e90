// HD textures drawn by the OpenGL renderer on Mesa's llvmpipe: a DuckStation-layout pack
// opened as the session, a 15-bit texture uploaded through GP0, and a textured rectangle
// over it drawn with the pack's solid magenta replacement instead of the native texels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_egl_driver.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu.h"
#include "gpu/renderer.h"
#include "hdassets/duck_texture_pack.h"
#include "hdassets/hd_textures.h"
#include "machine/cpu/cpu_state.h"
#include "platform/platform_gl.h"
#include "render_gl/draw/gl_backend.h"
#include "render_gl/draw/gl_batch.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/draw/hd_texture_cache.h"
#include "support/temp_dir.h"
#include "support/test_bios_backend.h"

#include <stb/stb_image_write.h>

namespace {

namespace g = psx::gl;

// Packs a pair the way GP0 takes positions and sizes, y in the upper half: yx(16, 16) is
// 0x00100010. The mask stops the sign bits of a negative x from spilling into y.
uint32_t yx(int x, int y) { return static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x & 0xFFFF); }

// Runs the emulated GPU from GP0 words down to the GL surface. A test makes the context, opens a
// pack written to dir_, uploads texels and draws through gp0(), then reads the result with
// surface_pixel(). The HD session and the chosen backend are global, so TearDown closes the one
// and returns the other to software.
class HdSessionGl : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        vdz_test::reset_machine(&ctx_);
    }
    void TearDown() override {
        gpu_hd_textures_configure(nullptr, 0, 0, nullptr, 0);
        // The software backend takes VRAM over before the GL renderer goes, so nothing is still
        // routed to a context that no longer exists.
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gr_init(gpu_get_vram());
        gl_renderer_shutdown();
        egl_test::uninstall();
    }
    void gp0(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) gpu_write_gp0(w);
    }
    void upload(int x, int y, int w, int h, const std::vector<uint16_t>& px) {
        // The copy from CPU to VRAM: command, destination, size, then the pixels, two to a word
        // with the first in the lower half.
        gp0({0xA0000000u, yx(x, y), yx(w, h)});
        // An odd number of pixels is filled up with a zero, because GP0 takes whole words.
        for (size_t i = 0; i < px.size(); i += 2)
            gpu_write_gp0(px[i] | static_cast<uint32_t>(i + 1 < px.size() ? px[i + 1] : 0) << 16);
    }
    std::vector<uint8_t> surface_pixel(int x, int y) {
        // Draws wait in batches; without both flushes the pixel would be read before the rectangle
        // reaches the surface.
        g::flush_flat_batch_impl();
        g::flush_tex_batch_impl();
        std::vector<uint8_t> p(4);
        const int v = g::s_vram_scale;
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, g::s_hr_fbo);
        // One VRAM pixel covers v x v surface pixels, and its first one is read. The row is not
        // flipped, as the surface keeps VRAM row 0 at GL row 0.
        g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        g::gl.ReadPixels(x * v, y * v, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        p.resize(3); // alpha holds the mask bit
        return p;
    }
    vdz_test::TempDir dir_;
    CPUState ctx_{};
};

TEST_F(HdSessionGl, ATexturedRectangleIsDrawnFromItsReplacement) {
    testing::internal::CaptureStdout();
    const int ok = gl_renderer_init_context(egl_test::window());
    gr_set_backend(GR_BACKEND_OPENGL);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << out;
    // Comes after the context and the backend choice, so that it is the OpenGL backend that gets
    // bound to the GPU's VRAM.
    gr_init(gpu_get_vram());

    // 16 x 16 words of a 15-bit texture at VRAM column 512, and a replacement named by them.
    std::vector<uint16_t> texels(16 * 16);
    // Multiplying 0x0421 puts the same value into all three 5-bit channels, so the native texture
    // is grey and cannot pass for magenta. Bit 15 keeps the black texels from being 0x0000, which
    // the console treats as transparent.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(0x0421 * (i % 31) | 0x8000);
    // A stand-alone copy laid out like VRAM, 1024 words a row, with the texels where the upload
    // will put them: the hash in the file name has to match the one found for the uploaded
    // texture.
    std::vector<uint16_t> image(1024 * 512, 0);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) image[r * 1024 + 512 + c] = texels[r * 16 + c];
    DuckTextureKey key{};
    key.source_kind = DUCK_TEXTURE_KIND_UPLOAD;
    key.format = DUCK_TEXTURE_C16;
    key.texture_hash = duck_texture_hash_rect(image.data(), image.size(), 512, 0, 16, 16);
    key.source_width = key.source_height = 16;
    key.region_width = key.region_height = 16;
    char name[192];
    ASSERT_EQ(duck_texture_format_name(&key, name, sizeof name), 1);
    const auto pack = dir_.path() / "pack";
    std::filesystem::create_directories(pack / "replacements");
    // Twice the texture's size in each direction, and one solid colour, so the expected pixels do
    // not depend on filtering or on which texel is sampled.
    std::vector<uint8_t> magenta(32 * 32 * 4);
    for (size_t i = 0; i < magenta.size(); i += 4) {
        magenta[i] = 255;
        magenta[i + 1] = 0;
        magenta[i + 2] = 255;
        magenta[i + 3] = 255;
    }
    ASSERT_TRUE(stbi_write_png((pack / "replacements" / (std::string(name) + ".png")).c_str(), 32, 32, 4,
                               magenta.data(), 32 * 4));
    char message[256] = "";
    testing::internal::CaptureStdout();
    const int opened = gpu_hd_textures_configure(pack.c_str(), 1, 0, message, sizeof message);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(opened, 1) << message;
    ASSERT_EQ(gpu_hd_textures_active(), 1);

    // Opens the drawing area from (0, 0) to (1023, 511), sets the drawing offset to zero and turns
    // the mask settings off, so that nothing clips or shifts the rectangle.
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u, 0xE6000000u});
    upload(512, 0, 16, 16, texels);
    gp0({0xE1000000u | 8u | 2u << 7}); // page at column 512, 15-bit
    // Command, position, texture coordinate and size. This form draws the texture without blending
    // in a colour, which lets the test expect exactly 255, 0, 255.
    gp0({0x65000000u, yx(100, 100), 0, yx(16, 16)});
    for (int y : {101, 108, 114})
        for (int x : {101, 108, 114})
            EXPECT_EQ(surface_pixel(x, y), (std::vector<uint8_t>{255, 0, 255})) << x << "," << y;
    GpuHdTextureDiag d;
    gpu_hd_textures_get_diag(&d);
    EXPECT_GE(d.applied_draws, 1u);
    EXPECT_GE(d.gl_uploads, 1u);
    // The same draw elsewhere finds the texture in the renderer's cache: no second upload.
    gp0({0x65000000u, yx(200, 100), 0, yx(16, 16)});
    EXPECT_EQ(surface_pixel(208, 108), (std::vector<uint8_t>{255, 0, 255}));
    gpu_hd_textures_get_diag(&d);
    // Still the single upload of the first draw, although the texture has been drawn twice.
    EXPECT_EQ(d.gl_uploads, 1u);
    // Without the session the native texels come back.
    gpu_hd_textures_configure(nullptr, 0, 0, nullptr, 0);
    gp0({0x65000000u, yx(300, 100), 0, yx(16, 16)});
    // The middle of the rectangle shows texel (8, 8): index 136, 136 % 31 = 12, a dark grey.
    EXPECT_NE(surface_pixel(308, 108), (std::vector<uint8_t>{255, 0, 255}));
}

} // namespace
