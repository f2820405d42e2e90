// The present probe (PSX_GL_PRESENT_PROBE=1, set for this program before its first present):
// every record carries the window's centre pixel and, for VRAM presents, the source's.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "frontend/present/present_records.h"
#include "present_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace present_test;

// Before main: the switch is read once, at the first present.
const bool kProbeOn = ::setenv("PSX_GL_PRESENT_PROBE", "1", 1) == 0;

class PresentProbe : public PresentFixture {};

TEST_F(PresentProbe, TheRecordHoldsTheCentrePixelOfACpuFrame) {
    ASSERT_TRUE(kProbeOn);
    // BGRA 0xAARRGGBB: red 0x40, green 0xC0, blue 0xE0.
    std::vector<uint32_t> frame(320 * 240, 0xFF40C0E0u);
    gl_renderer_present(frame.data(), 320, 240, 0, 0, 0, nullptr);
    GlPresentRecord r{};
    ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &r), 1);
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.centre_rgb[0], 0x40);
    EXPECT_EQ(r.centre_rgb[1], 0xC0);
    EXPECT_EQ(r.centre_rgb[2], 0xE0);
    EXPECT_EQ(r.gl_error, 0);
    EXPECT_EQ(r.source_sampled, 0);
}

TEST_F(PresentProbe, AVramPresentSamplesItsSourceToo) {
    fill_vram(kVramBlue);
    // A 2 x 2 red block round the source's centre (16 + 160, 32 + 120).
    for (int y = 151; y <= 152; ++y)
        for (int x = 175; x <= 176; ++x) vram_[y * 1024 + x] = kVramRed;
    g::up_add(0, 0, 1023, 511);
    g::flush_cpu_upload();
    gl_renderer_present_vram(16, 32, 320, 240, 0, 0);
    GlPresentRecord r{};
    ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &r), 1);
    EXPECT_EQ(r.kind, 0);
    ASSERT_EQ(r.source_sampled, 1);
    EXPECT_TRUE((Rgb{r.source_rgb[0], r.source_rgb[1], r.source_rgb[2]}.near({255, 0, 0}, 8)));
    // The window's centre (320, 240) at two window pixels a VRAM pixel lies on the block.
    EXPECT_TRUE((Rgb{r.centre_rgb[0], r.centre_rgb[1], r.centre_rgb[2]}.near({255, 0, 0}, 8)));
}

// A shot is what the window showed: with no overlays its centre pixel is the one the
// probe put into the present's record.
TEST_F(PresentProbe, AShotsCentrePixelIsTheRecordsCentrePixel) {
    vdz_test::TempDir dir;
    const std::filesystem::path file = dir / "shot.png";
    // A 4-colour picture, so a shot of the wrong place or rows would not match.
    std::vector<uint32_t> frame(320 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            frame[y * 320 + x] = y < 120 ? (x < 160 ? 0xFF102030u : 0xFF405060u) : (x < 160 ? 0xFF708090u : 0xFFA0B0C0u);
    ASSERT_EQ(present_shot_request(file.c_str()), 1);
    const uint32_t seq = present_shot_seq();
    gl_renderer_present(frame.data(), 320, 240, 0, 0, 0, nullptr);
    ASSERT_EQ(present_shot_seq(), seq + 1);
    ASSERT_EQ(present_shot_ok(), 1);
    GlPresentRecord r{};
    ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &r), 1);

    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load(file.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    // The record's centre is (vx + vw/2, vy + vh/2) counted from the bottom row; the shot's
    // rows run from the top.
    const int cx = r.view_x + r.view_w / 2, cy = h - 1 - (r.view_y + r.view_h / 2);
    const stbi_uc* c = px + (static_cast<size_t>(cy) * w + cx) * 3;
    EXPECT_EQ(c[0], r.centre_rgb[0]);
    EXPECT_EQ(c[1], r.centre_rgb[1]);
    EXPECT_EQ(c[2], r.centre_rgb[2]);
    // That pixel, (320, 240) up from the bottom of 480 rows, is row 239 from the top: the
    // last row of the picture's top half, in its right half.
    EXPECT_EQ(c[0], 0x40);
    EXPECT_EQ(c[1], 0x50);
    EXPECT_EQ(c[2], 0x60);
    stbi_image_free(px);
}

} // namespace
