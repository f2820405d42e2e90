// The netplay split-screen layout: one half of the display widened to the aspect on its own,
// while the GPU sees both halves drawn.
#include <gtest/gtest.h>

#include "enhance/native_hold.h"
#include "enhance/widescreen.h"
#include "gpu/display_state.h"
#include "machine/memory/bus.h"
#include "machine/seams/devices.h"
#include "ws_fixture.h"

namespace {

constexpr uint32_t kGp1 = 0x1F801814u;
constexpr uint32_t kViewWord = 0x80020000u;

GpuDisplayInfo display(uint32_t x, uint32_t width, uint32_t height, uint32_t depth24, uint32_t disabled) {
    GpuDisplayInfo d{};
    d.vram_x = x;
    d.width = width;
    d.height = height;
    d.depth24 = depth24;
    d.disabled = disabled;
    return d;
}

// 16:9 on 320: half 160, wide (320 x 48 + 18) / 36 = 427, extra 267, padding 133, present
// 160 + 266 = 426. 256 at 16:9: half 128, wide (256 x 48 + 18) / 36 = 341, extra 213,
// padding 106, present 340. 21:9 on 320 (aspect 7:3): wide (320 x 21 + 6) / 12 = 560,
// extra 400, padding 200, present 560. 5:4 on 320: wide (320 x 15 + 8) / 16 = 300, extra
// 140. 1:1 on 4 pixels: half 2, wide (12 + 2) / 4 = 3, extra 1: nothing to show.
TEST(SplitLayoutOf, HalvesWidenedToTheAspect) {
    const struct {
        const char* what;
        GpuDisplayInfo d;
        int32_t aw, ah;
        bool right;
        psx::ws::SplitLayout want;
    } cases[] = {
        {"16:9 left", display(0, 320, 240, 0, 0), 16, 9, false, {true, 0, 160, 426, 133}},
        {"16:9 right", display(0, 320, 240, 0, 0), 16, 9, true, {true, 160, 160, 426, 133}},
        {"16:9 right at x 512", display(512, 320, 240, 0, 0), 16, 9, true, {true, 672, 160, 426, 133}},
        {"256 pixels", display(0, 256, 240, 0, 0), 16, 9, false, {true, 0, 128, 340, 106}},
        {"21:9", display(0, 320, 240, 0, 0), 7, 3, false, {true, 0, 160, 560, 200}},
        {"5:4", display(0, 320, 240, 0, 0), 5, 4, false, {true, 0, 160, 300, 70}},
        {"extra of one pixel", display(0, 4, 240, 0, 0), 1, 1, false, {}},
        {"odd width", display(0, 321, 240, 0, 0), 16, 9, false, {}},
        {"one pixel", display(0, 1, 240, 0, 0), 16, 9, false, {}},
        {"24-bit", display(0, 320, 240, 1, 0), 16, 9, false, {}},
        {"display off", display(0, 320, 240, 0, 1), 16, 9, false, {}},
        {"no lines", display(0, 320, 0, 0, 0), 16, 9, false, {}},
    };
    for (const auto& c : cases) {
        const psx::ws::SplitLayout l = psx::ws::split_layout_of(c.d, c.aw, c.ah, c.right);
        EXPECT_EQ(l.active, c.want.active) << c.what;
        EXPECT_EQ(l.base_x, c.want.base_x) << c.what;
        EXPECT_EQ(l.local_w, c.want.local_w) << c.what;
        EXPECT_EQ(l.present_w, c.want.present_w) << c.what;
        EXPECT_EQ(l.padding, c.want.padding) << c.what;
    }
}

class SplitLayout : public ws_test::WsMachine {
  protected:
    void SetUp() override {
        WsMachine::SetUp();
        psx_write_word(kGp1, 0x03000000u);                      // display on
        psx_write_word(kGp1, 0x07000000u | 16u | (256u << 10)); // 240 lines
        psx_write_word(kGp1, 0x05000000u | 64u);                // display x 64
        gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
        gpu_ws_set_netplay_local_viewport(1, 0);
        gpu_ws_set_full_2d(0);
        both_halves();
    }
    void TearDown() override {
        gpu_ws_set_local_viewport_state_gate(0, nullptr, 0);
        psx::gpu::split_reset();
        WsMachine::TearDown();
    }
    static void both_halves() {
        psx::gpu::split_note(320, 240, true, true);
        gpu_vblank_tick();
    }
};

TEST_F(SplitLayout, BothHalvesSeenMakeTheLayout) {
    int32_t x = -1, w = -1, present = -1, pad = -1;
    ASSERT_EQ(ws_local_viewport_layout(&x, &w, &present, &pad), 1);
    EXPECT_EQ(x, 64);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(present, 426);
    EXPECT_EQ(pad, 133);
    EXPECT_EQ(ws_vertical_split_active(), 1);
    EXPECT_EQ(gpu_ws_netplay_local_viewport_base_x(), 64);
    EXPECT_EQ(gpu_ws_netplay_local_viewport_width(), 426);
    EXPECT_EQ(gpu_ws_display_width(), 160);
    EXPECT_EQ(ws_disp_x(), 64);
    EXPECT_EQ(ws_nw_configured_offset(), 133);
    EXPECT_EQ(gpu_ws_configured_x_reveal(), 133);
    gpu_ws_set_netplay_local_viewport(1, 1);
    EXPECT_EQ(gpu_ws_netplay_local_viewport_base_x(), 64 + 160);
}

// The margin on a 320-pixel basis sees the local width: M = 133 on 160 pixels is
// (133 x 160 + 40) / 80 = 266.
TEST_F(SplitLayout, MarginOn320PixelsSeesTheLocalWidth) {
    EXPECT_EQ(psx_ws_x_margin(), 133);
    EXPECT_EQ(psx_ws_x_margin_320(), 266);
}

// The layout goes with either half unseen for 9 frames, with a gate whose word is not among
// its values, and with a display that cannot be split.
TEST_F(SplitLayout, InactiveCases) {
    const uint32_t views[] = {2, 3};
    const struct {
        const char* what;
        void (*make)();
    } cases[] = {
        {"right half unseen for 9 frames",
         [] {
             for (int i = 0; i < 9; ++i) {
                 psx::gpu::split_note(320, 240, true, false);
                 gpu_vblank_tick();
             }
         }},
        {"gate word not among its values",
         [] {
             const uint32_t v[] = {2, 3};
             psx_write_word(kViewWord, 4);
             gpu_ws_set_local_viewport_state_gate(kViewWord, v, 2);
         }},
        {"24-bit display", [] { psx_write_word(kGp1, 0x08000011u); }},
        {"display off", [] { psx_write_word(kGp1, 0x03000001u); }},
        {"4:3 aspect", [] { gpu_ws_configure(4, 3, 0, 0, GPU_WS_MODE_NATIVE_WIDE); }},
        {"projection mode", [] { gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION); }},
        {"netplay viewport off", [] { gpu_ws_set_netplay_local_viewport(0, 0); }},
    };
    for (const auto& c : cases) {
        SetUp();
        ASSERT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 1) << c.what;
        c.make();
        EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 0) << c.what;
        EXPECT_EQ(gpu_ws_netplay_local_viewport_width(), 0) << c.what;
        EXPECT_EQ(gpu_ws_netplay_local_viewport_base_x(), 0) << c.what;
        TearDown();
    }
    SetUp();
    psx_write_word(kViewWord, 3);
    gpu_ws_set_local_viewport_state_gate(kViewWord, views, 2);
    EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 1) << "word among the values";
}

// The split route counts as gameplay when the split view is rendered native wide, and
// lifts the hold; without native wide for the split view it does not.
TEST_F(SplitLayout, NativeWideSplitViewCountsAsGameplay) {
    EXPECT_EQ(ws_game_mode(), 0);
    EXPECT_EQ(gpu_ws_present_native_43(), 1);
    gpu_ws_set_local_viewport_native_wide(1);
    EXPECT_EQ(ws_game_mode(), 1);
    EXPECT_EQ(gpu_ws_present_native_43(), 0);
    EXPECT_EQ(ws_nw_extra(), 266);
    const uint32_t v = 5;
    psx_write_word(kViewWord, 6);
    gpu_ws_set_local_viewport_state_gate(kViewWord, &v, 1);
    EXPECT_EQ(ws_game_mode(), 0);
    EXPECT_EQ(ws_nw_extra(), 0);
    gpu_ws_set_local_viewport_native_wide(0);
}

} // namespace
