// The native-wide view window sampled from the game's camera, the present width, and the
// background switches the renderers read. Native wide at 16:9 on a 320-pixel display gives
// E = (12 x 320 + 36) / 72 = 53 extra pixels per side.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "enhance/role_tags.h"
#include "enhance/view_window.h"
#include "enhance/widescreen.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "ws_fixture.h"

namespace {

// Checks how the camera's room inside the level divides the 106 extra columns of native wide, and
// how the answers given to the renderers follow mode, aspect, tags and frame count. The view tests
// write a camera, bounds and an enable byte to guest memory, call ws_view_sample_take and read the
// global ws_view_sample. The fixture must put the machine in native wide before it sets the
// anchor, because the base fixture starts in projection mode. Time is the global s_frame_count,
// which tests move by hand to let tags and notes expire.
constexpr uint32_t kCamera = 0x800E0000u, kMin = 0x800E0002u, kMax = 0x800E0004u, kEnable = 0x800E0006u;
constexpr int32_t kE = 53;

class ViewWindow : public ws_test::WsMachine {
  protected:
    // The base SetUp resets the widescreen state and selects projection, so it has to run before
    // the native-wide setup here. Frame 700 is the stamp the samples are later checked against.
    void SetUp() override {
        WsMachine::SetUp();
        saved_frame_ = s_frame_count;
        s_frame_count = 700;
        gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
        ASSERT_EQ(ws_nw_configured_offset(), kE);
        gpu_ws_set_view_anchor(kCamera, kMin, kMax, kEnable);
    }
    // The frame counter is a global that outlives the fixture, so its old value goes back before
    // the next test runs.
    void TearDown() override {
        s_frame_count = saved_frame_;
        WsMachine::TearDown();
    }
    // Writes the inputs of one sample: three halfwords and the enable byte. The casts keep the
    // two's-complement bits, so a camera at -900 is stored as 0xFC7C.
    static void level(int16_t camera, int16_t lo, int16_t hi, uint8_t enable = 1) {
        psx_write_half(kCamera, static_cast<uint16_t>(camera));
        psx_write_half(kMin, static_cast<uint16_t>(lo));
        psx_write_half(kMax, static_cast<uint16_t>(hi));
        psx_write_byte(kEnable, enable);
    }
    static std::array<int32_t, 5> view() {
        return {ws_view_sample.values[0], ws_view_sample.values[1], ws_view_sample.values[2],
                ws_view_sample.values[3], ws_view_sample.values[4]};
    }
    uint64_t saved_frame_ = 0;
};

using View = std::array<int32_t, 5>; // left, right, shift, left padding, right padding

// Worked by hand from the camera's room on each side of the level.
TEST_F(ViewWindow, TheCameraSplitsTheExtraColumns) {
    // In each row left + right + both paddings is 106, and shift is left + left padding - 53.
    // Twenty pixels from the left edge gives left 20, right 106 - 20 = 86 and shift 20 - 53 = -33.
    // A level 41 wide leaves 106 - 41 = 65 columns to pad, and the odd one goes to the right: 32
    // and 33. With the camera outside the level or the enable byte 0, the split is an even 53 and
    // 53.
    const struct {
        const char* name;
        int16_t camera, lo, hi;
        uint8_t enable;
        View want;
    } cases[] = {
        {"at the left edge", 0, 0, 2000, 1, {0, 106, -53, 0, 0}},
        {"centre of a wide level", 1000, 0, 2000, 1, {53, 53, 0, 0, 0}},
        {"20 from the left edge", 20, 0, 2000, 1, {20, 86, -33, 0, 0}},
        {"at the right edge", 2000, 0, 2000, 1, {106, 0, 53, 0, 0}},
        {"a level 40 wide", 10, 0, 40, 1, {10, 30, -10, 33, 33}},
        {"a level 41 wide", 10, 0, 41, 1, {10, 31, -11, 32, 33}},
        {"camera outside the level", -5, 0, 2000, 1, {53, 53, 0, 0, 0}},
        {"enable byte 0", 0, 0, 2000, 0, {53, 53, 0, 0, 0}},
        {"negative coordinates", -900, -1000, 1000, 1, {53, 53, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        level(c.camera, c.lo, c.hi, c.enable);
        ws_view_sample_take();
        EXPECT_EQ(view(), c.want) << c.name;
        EXPECT_EQ(ws_view_sample.frame, 700) << c.name;
    }
}

TEST_F(ViewWindow, TheBoundsOverrideReplacesTheGuestBoundsUnlessReversed) {
    level(100, 0, 2000);
    gpu_ws_set_view_bounds_override(1, 100, 500);
    ws_view_sample_take();
    EXPECT_EQ(view(), (View{0, 106, -53, 0, 0})) << "the override's minimum is the camera";
    // The expected view is still the one for 100 to 500, so a reversed pair leaves the earlier
    // override in force. The guest bounds 0 to 2000 would give 53 and 53 here.
    gpu_ws_set_view_bounds_override(1, 900, 200); // minimum above maximum: ignored
    ws_view_sample_take();
    EXPECT_EQ(view(), (View{0, 106, -53, 0, 0}));
    // With the override off, the guest bounds count again: the camera at 100 has more than 53
    // columns of room on both sides.
    gpu_ws_set_view_bounds_override(0, 0, 0);
    ws_view_sample_take();
    EXPECT_EQ(view(), (View{53, 53, 0, 0, 0}));
    // Bounds at the ends of 32 bits: the camera's room is worked without overflow.
    gpu_ws_set_view_bounds_override(1, INT32_MIN, INT32_MAX);
    ws_view_sample_take();
    EXPECT_EQ(view(), (View{53, 53, 0, 0, 0}));
    // A new anchor forgets the override.
    gpu_ws_set_view_bounds_override(1, 100, 500);
    // Had the override of 100 to 500 survived, the view would be 0 and 106 again, so 53 and 53
    // shows that it is gone.
    gpu_ws_set_view_anchor(kCamera, kMin, kMax, kEnable);
    ws_view_sample_take();
    EXPECT_EQ(view(), (View{53, 53, 0, 0, 0}));
}

TEST_F(ViewWindow, NoSampleWithoutTheWindow) {
    // The camera sits at the left edge, so a sample taken by mistake would give 0 and 106, unlike
    // any value expected below.
    level(0, 0, 2000);
    const struct {
        const char* name;
        uint32_t gp1;
    } widths[] = {{"512 wide", 0x08000002u}, {"640 wide", 0x08000003u}};
    for (const auto& w : widths) {
        psx_write_word(0x1F801814u, w.gp1);
        EXPECT_EQ(ws_view_enabled(), 0) << w.name;
        // Marker values no real sample produces here: frame 9 would become 700 if the sample were
        // taken.
        ws_view_sample = WsViewSample{{1, 2, 3, 4, 5}, 9};
        ws_view_sample_take();
        EXPECT_EQ(ws_view_sample.frame, 9) << w.name << ": left alone";
    }
    // Back to 320 pixels, since the display width stays as last written and would keep the window
    // off for the checks that follow.
    psx_write_word(0x1F801814u, 0x08000001u);
    EXPECT_EQ(ws_view_enabled(), 1);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    EXPECT_EQ(ws_view_enabled(), 0) << "projection mode";
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
    // A manual shift of 10 moves columns from right to left: 53 + 10 = 63 and 53 - 10 = 43.
    gpu_ws_set_manual_view_anchor(1, 10);
    ws_view_sample_take();
    EXPECT_EQ(view(), (View{63, 43, 10, 0, 0})) << "the manual anchor is not resampled";
}

// The fixture is already in native wide, so the first check expects 320 + 106 = 426; the other two
// modes present the plain display width.
TEST_F(ViewWindow, PresentWidthAddsBothMarginsOnlyInNativeWide) {
    EXPECT_EQ(ws_nw_present_width(), 320 + 2 * kE);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_PROJECTION);
    EXPECT_EQ(ws_nw_present_width(), 320);
    gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_OFF);
    EXPECT_EQ(ws_nw_present_width(), 320);
}

TEST_F(ViewWindow, FullCompositeNeedsABackgroundTagOrABackdropSwitchWiderThanFourThirds) {
    constexpr uint32_t kNode = 0x80010000u;
    const uint32_t rect[] = {0x64808080u, 0x00100020u, 0x00000000u, 0x00100010u};
    // A textured rectangle, 16x16 at 32,16. Its words start 4 bytes after the node address that
    // the tag call receives.
    for (int i = 0; i < 4; ++i) psx_write_word(kNode + 4 + 4 * i, rect[i]);
    const struct {
        const char* name;
        int aw, ah;
        bool tag, flat, phase;
        int want;
    } cases[] = {
        {"nothing", 16, 9, false, false, false, 0}, {"background tag", 16, 9, true, false, false, 1},
        {"flat backdrop", 16, 9, false, true, false, 1}, {"phase backdrop", 16, 9, false, false, true, 1},
        {"4:3 with all", 4, 3, true, true, true, 0},
    };
    for (const auto& c : cases) {
        // Without the reset, the tag of the second row would carry over and the two backdrop rows
        // would pass even if their switches did nothing.
        psx::ws::reset_for_tests();
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
        // The tag is set while the aspect is still 16:9, so in the last row the answer 0 comes
        // from the 4:3 configured afterwards.
        if (c.tag) gpu_ws_tag_background_prim(kNode, 0);
        gpu_ws_configure(c.aw, c.ah, 0, 0, GPU_WS_MODE_NATIVE_WIDE);
        gpu_ws_set_nw_flat_backdrop(c.flat);
        gpu_ws_set_nw_phase_backdrop(c.phase);
        EXPECT_EQ(gpu_ws_background_requires_full_composite(), c.want) << c.name;
    }
}

TEST_F(ViewWindow, BackgroundStretchEndsThreeFramesAfterTheLastBackgroundTag) {
    constexpr uint32_t kNode = 0x80010000u;
    const uint32_t rect[] = {0x64808080u, 0x00100020u, 0x00000000u, 0x00100010u};
    for (int i = 0; i < 4; ++i) psx_write_word(kNode + 4 + 4 * i, rect[i]);
    EXPECT_EQ(gpu_ws_background_stretch_active(), 0);
    gpu_ws_tag_background_prim(kNode, 0);
    // Tagged in frame 700, the stretch is active in 700, 701 and 702 and ends in 703.
    for (int age = 0; age <= 3; ++age) {
        s_frame_count = 700 + age;
        EXPECT_EQ(gpu_ws_background_stretch_active(), age < 3 ? 1 : 0) << age;
    }
    // Still tagged: the full composite stays until a GPU reset.
    EXPECT_EQ(gpu_ws_background_requires_full_composite(), 1);
    gpu_ws_forget_background_tags();
    EXPECT_EQ(gpu_ws_background_requires_full_composite(), 0);
}

// 0x3F sets the note and 0x20 does not, while a later 0x40 leaves it set. No call clears it:
// raising s_frame_count is enough, so the note belongs to the frame it was made in.
TEST_F(ViewWindow, PhaseThreeIsNotedPerFrame) {
    EXPECT_FALSE(psx::ws::phase3_noted_this_frame());
    ws_bg_phase_note(0x20);
    EXPECT_FALSE(psx::ws::phase3_noted_this_frame());
    ws_bg_phase_note(0x3F);
    EXPECT_TRUE(psx::ws::phase3_noted_this_frame());
    ws_bg_phase_note(0x40);
    EXPECT_TRUE(psx::ws::phase3_noted_this_frame()) << "kept for the rest of the frame";
    ++s_frame_count;
    EXPECT_FALSE(psx::ws::phase3_noted_this_frame());
}

// 250 is read back unchanged, so it is not capped at 100, and 5 shows that a switch value other
// than 1 also counts as on.
TEST_F(ViewWindow, TexturedEdgesAndInPlaceAreStored) {
    gpu_ws_set_nw_textured_edges(1, 250);
    EXPECT_TRUE(psx::ws::nw_textured_edges());
    EXPECT_EQ(g_ws_tex_edge_pct, 250);
    gpu_ws_set_nw_textured_edges(0, 0);
    EXPECT_FALSE(psx::ws::nw_textured_edges());
    gpu_ws_set_auto_ui_in_place(5);
    EXPECT_TRUE(psx::ws::auto_ui_in_place());
}

} // namespace
