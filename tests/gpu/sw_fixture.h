// A bound software renderer over a zeroed VRAM, reset around every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/sw/sw_renderer.h"

namespace psx::test {

constexpr int kW = 1024;
constexpr int kH = 512;

// 15-bit colour from 5-bit channels.
constexpr uint16_t rgb15(int r, int g, int b) { return static_cast<uint16_t>(r | (g << 5) | (b << 10)); }

// Texture page bits: page x (units of 64 columns), page y (0 or 1), depth (0 4-bit, 1 8-bit, 2 15-bit).
constexpr uint16_t tpage(int page_x, int page_y, int depth) {
    return static_cast<uint16_t>(page_x | (page_y << 4) | (depth << 7));
}

class SwRendererTest : public ::testing::Test {
  public:
    void SetUp() override;
    void TearDown() override;

    uint16_t& px(int x, int y) { return vram[static_cast<size_t>(y) * kW + x]; }
    // Pixel of the high-resolution copy (scale 2-4 only).
    uint16_t hires(int x, int y) const;
    int hires_width() const { return kW * sw_renderer_scale(); }
    // Number of VRAM pixels that differ from `value`.
    int count_not(uint16_t value) const;
    void fill_vram(uint16_t value);
    // Whole-VRAM transfer, which also rebuilds the high-resolution copy.
    void upload_vram() { sw_vram_transfer_in(0, 0, kW, kH, std::vector<uint16_t>(vram).data()); }

    std::vector<uint16_t> vram;
};

} // namespace psx::test
