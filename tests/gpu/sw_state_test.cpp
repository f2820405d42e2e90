// Setters, getters, scale and the backend table of the software renderer.
#include <cstring>

#include "sw_fixture.h"

namespace psx::test {
namespace {

using SwState = SwRendererTest;

TEST_F(SwState, DrawAreaIsClampedToVram) {
    sw_set_draw_area(-3, -3, 5000, 5000);
    int x1, y1, x2, y2;
    sw_get_draw_area(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 0);
    EXPECT_EQ(x2, 1023);
    EXPECT_EQ(y2, 511);
}

TEST_F(SwState, InitResetsDrawingStateButKeepsScale) {
    sw_renderer_set_scale(2);
    sw_set_draw_area(10, 10, 20, 20);
    sw_set_texture_filter(1);
    // A second init on the same VRAM returns the area to full size and the filter to 0. The scale
    // survives, which is why the fixture resets it separately.
    sw_renderer_init(vram.data());
    int x1, y1, x2, y2;
    sw_get_draw_area(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x2, 1023);
    EXPECT_EQ(y2, 511);
    EXPECT_EQ(sw_texture_filter(), 0);
    EXPECT_EQ(sw_renderer_scale(), 2);
}

TEST_F(SwState, ScaleRequestsAreClamped) {
    struct Case {
        int request, scale;
    } cases[] = {{7, 4}, {0, 1}, {-5, 1}, {3, 3}, {2, 2}, {1, 1}};
    for (const Case& c : cases) {
        sw_renderer_set_scale(c.request);
        EXPECT_EQ(sw_renderer_scale(), c.scale) << c.request;
        // The copy exists just for scales above 1; at scale 1 the pointer is null and hires() must
        // not be called.
        EXPECT_EQ(psx::sw_hires_pixels() != nullptr, c.scale > 1) << c.request;
    }
}

TEST_F(SwState, ScaleSevenGivesA4096By2048Copy) {
    sw_renderer_set_scale(7);
    // An assertion that stops the test is needed here: at a smaller scale the indices below would
    // run past the end of the copy.
    ASSERT_EQ(sw_renderer_scale(), 4);
    // The copy's last pixel is reachable and written by a fill of the last VRAM pixel.
    sw_fill_rect(1023, 511, 1, 1, 0x1234);
    EXPECT_EQ(hires(4095, 2047), 0x1234);
    // The block of VRAM pixel (1023, 511) starts at (1023 * 4, 511 * 4) = (4092, 2044); column
    // 4091 belongs to the pixel on its left.
    EXPECT_EQ(hires(4092, 2044), 0x1234);
    EXPECT_EQ(hires(4091, 2047), 0);
    std::vector<uint32_t> out(16 * 16);
    // The 4 x 4 VRAM area grows to 16 x 16 = 256 output pixels, exactly the size of out. The
    // second argument is the length of an output row in bytes, 16 pixels of 4 bytes.
    EXPECT_EQ(sw_render_display_hires(out.data(), 16 * 4, 1020, 508, 4, 4), 4 * 4 * 16);
}

void* failing_alloc(size_t, size_t) { return nullptr; }

TEST_F(SwState, FailedHiresAllocationStaysNative) {
    // The allocator must be in place before the scale is requested, because that request allocates
    // the copy. On failure the scale falls back to 1, not to a smaller copy.
    psx::sw_set_buffer_allocator(failing_alloc);
    sw_renderer_set_scale(3);
    EXPECT_EQ(sw_renderer_scale(), 1);
    EXPECT_EQ(psx::sw_hires_pixels(), nullptr);
    // Drawing still works at native resolution.
    sw_draw_flat_rect(0, 0, 2, 2, 0x7FFF);
    EXPECT_EQ(px(1, 1), 0x7FFF);
}

TEST_F(SwState, ScaleChangeStartsFromAnEmptyCopy) {
    sw_renderer_set_scale(2);
    sw_draw_flat_rect(0, 0, 4, 4, 0x7FFF);
    EXPECT_EQ(hires(7, 7), 0x7FFF);
    sw_renderer_set_scale(3);
    // At scale 3 this pixel belongs to VRAM pixel (2, 2), which is still 0x7FFF. The 0 shows that
    // a scale change does not rebuild the copy from VRAM; upload_vram does that.
    EXPECT_EQ(hires(7, 7), 0);
    EXPECT_EQ(px(3, 3), 0x7FFF);
}

TEST_F(SwState, PerspectiveNeedsThreePositiveWeights) {
    // The counter is compared with its starting value, so the test does not depend on what was
    // counted before it.
    const uint32_t before = sw_perspective_triangle_count();
    sw_set_perspective_triangle(1, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(sw_perspective_triangle_count(), before);
    sw_set_perspective_triangle(0, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(sw_perspective_triangle_count(), before);
    sw_set_perspective_triangle(1, 1.0f, 2.0f, 0.5f);
    EXPECT_EQ(sw_perspective_triangle_count(), before + 1);
    // Faithful authority turns the effect off but the triangle still counts.
    sw_set_faithful_authority(1);
    sw_set_perspective_triangle(1, 1.0f, 2.0f, 0.5f);
    EXPECT_EQ(sw_perspective_triangle_count(), before + 2);
}

TEST_F(SwState, FaithfulAuthorityRemembersTheFilterRequest) {
    sw_set_texture_filter(1);
    EXPECT_EQ(sw_texture_filter(), 1);
    sw_set_faithful_authority(1);
    EXPECT_EQ(sw_faithful_authority(), 1);
    EXPECT_EQ(sw_texture_filter(), 0);
    // A request made under faithful authority is stored while the getter goes on reporting 0; it
    // takes effect when the authority is switched off.
    sw_set_texture_filter(1);
    EXPECT_EQ(sw_texture_filter(), 0);
    sw_set_faithful_authority(0);
    EXPECT_EQ(sw_texture_filter(), 1);
    sw_set_texture_filter(0);
    EXPECT_EQ(sw_texture_filter(), 0);
}

TEST_F(SwState, FaithfulAuthorityDropsPreciseAndPerspectiveInputs) {
    sw_renderer_set_scale(2);
    // Precise positions set before faithful authority are dropped when it is switched on...
    sw_set_precise_triangle(1, 500 << 16, 200 << 16, 516 << 16, 200 << 16, 500 << 16, 216 << 16);
    sw_set_faithful_authority(1);
    sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x7FFF);
    // ... and ignored while it is on: the copy keeps twice the integer positions.
    sw_set_precise_triangle(1, 500 << 16, 200 << 16, 516 << 16, 200 << 16, 500 << 16, 216 << 16);
    sw_draw_flat_triangle(0, 10, 4, 10, 0, 14, 0x7FFF);
    EXPECT_EQ(hires(0, 0), 0x7FFF);
    EXPECT_EQ(hires(0, 20), 0x7FFF);
    // (1000, 400) is twice (500, 200), where the precise triangle would have landed in the copy.
    EXPECT_EQ(hires(1000, 400), 0);
}

TEST_F(SwState, SemiTransparencyModeIsMasked) {
    // Mode 6 acts as mode 2 (subtract): 20 - 5 = 15 per channel.
    fill_vram(rgb15(20, 20, 20));
    sw_set_semi_transparency(1, 6);
    sw_draw_flat_rect(0, 0, 1, 1, rgb15(5, 5, 5));
    // 6 & 3 = 2. Had the mode been clamped to 3 instead, a quarter of 5 would have been added and
    // the result would be 21.
    EXPECT_EQ(px(0, 0), rgb15(15, 15, 15));
}

TEST_F(SwState, ModulationTakesTheTopFiveBitsOfEachChannel) {
    // 15-bit texel (10, 10, 10) at page 4, row 0, column 256.
    px(256, 0) = rgb15(10, 10, 10);
    sw_set_color_modulation(0x1FF, 8, 0x80, 0); // r masked to 0xFF -> 31, g 8 -> 1, b 0x80 -> 16
    sw_draw_textured_rect(0, 100, 1, 1, 0, 0, 0, 0, tpage(4, 0, 2));
    EXPECT_EQ(px(0, 100), rgb15(19, 0, 10)); // 10*31/16 = 19.4, 10*1/16 = 0.6, 10*16/16
}

TEST_F(SwState, BackendTableHasTheSoftwareSlots) {
    GpuRendererBackend ops;
    // Filling the table with a non-zero pattern first means that a null slot below was set by
    // sw_backend_fill_ops and is not left over.
    std::memset(&ops, 0xA5, sizeof ops);
    sw_backend_fill_ops(&ops);
    EXPECT_STREQ(ops.name, "software");
    EXPECT_EQ(ops.init, &sw_renderer_init);
    EXPECT_EQ(ops.draw_textured_triangle, &sw_draw_textured_triangle);
    EXPECT_EQ(ops.draw_shaded_textured_triangle, &sw_draw_shaded_textured_triangle);
    EXPECT_EQ(ops.draw_textured_rect_scaled, &sw_draw_textured_rect_scaled);
    EXPECT_EQ(ops.render_display_hires, &sw_render_display_hires);
    EXPECT_EQ(ops.set_draw_offset, &sw_set_draw_offset);
    EXPECT_EQ(ops.set_dither, nullptr);
    EXPECT_EQ(ops.set_depth_triangle, nullptr);
    EXPECT_EQ(ops.hd_texture_note, nullptr);
    EXPECT_EQ(ops.vram_upload_open, nullptr);
    EXPECT_EQ(ops.display_mode_changed, nullptr);
    // Every slot from init to set_draw_offset is filled.
    void* slots[46];
    // Reads the table as an array of pointers in which init has index 1, so the struct must be at
    // least 46 pointers long. Adding or moving a member before set_draw_offset shifts these
    // indices, including the skipped 12.
    std::memcpy(slots, &ops, sizeof slots);
    for (int i = 1; i <= 32; ++i) {
        if (i == 12) continue;
        EXPECT_NE(slots[i], nullptr) << "slot " << i;
    }
}

TEST_F(SwState, DrawOffsetIsLeftToTheCommandLayer) {
    // The rectangle stays at (0, 0): drawing calls do not add the offset, so callers must pass
    // coordinates that already include it.
    sw_set_draw_offset(100, 100);
    sw_draw_flat_rect(0, 0, 1, 1, 0x7FFF);
    EXPECT_EQ(px(0, 0), 0x7FFF);
    EXPECT_EQ(px(100, 100), 0);
}

} // namespace
} // namespace psx::test
