// The present probe (PSX_GL_PRESENT_PROBE=1, set for this program before its first present):
// every record carries the window's centre pixel and, for VRAM presents, the source's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "present_fixture.h"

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

} // namespace
