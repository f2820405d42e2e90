// Display description, VBlank, the renderer selection and the small GPU services.
#include <gtest/gtest.h>

#include "gpu/depth24.h"
#include "gpu/gpu_state.h"
#include "gpu/pst_writer.h"
#include "gpu/video_timing.h"
#include "gpu/vram_dirty.h"
#include "gpu_fixture.h"
#include "machine/interrupts/frame_clock.h"
#include "machine/interrupts/interrupt_controller.h"

using gpu_test::Call;
using gpu_test::g_rec;
using gpu_test::GpuTest;
using psx::gpu::g_gpu;

namespace {

using GpuDisplay = GpuTest;

// Asks for the description again on every call, so an expectation written after a register write
// sees that write's effect.
GpuDisplayInfo info() {
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    return d;
}

// The width is the horizontal range divided by the mode's clock divider, plus 2, cut down to a
// multiple of 4. With divider 10, 2560 / 10 + 2 = 258 becomes 256; with divider 4, 642 becomes
// 640.
TEST_F(GpuDisplay, WidthFromTheHorizontalRange) {
    struct Case {
        uint32_t mode, x1, x2, width;
    };
    const Case cases[] = {
        {1, 0x260, 0xC60, 320}, // 2560 / 8 + 2 = 322, down to a multiple of 4
        {0, 0x260, 0xC60, 256}, // divider 10
        {3, 0x260, 0xC60, 640}, // divider 4
        {0x40, 0, 0, 368},      // hres2 without a range
        {3, 0, 0xFFF, 640},     // 4095 / 4 + 2 = 1025, reported as 640
        {1, 0x260, 0x262, 4},   // 2 / 8 + 2 = 2, cut to 0, raised to 4
    };
    // Both registers are written for each row, so nothing carries over from the row before.
    for (const Case& c : cases) {
        gp1(0x08000000u | c.mode);
        gp1(0x06000000u | c.x1 | (c.x2 << 12));
        EXPECT_EQ(info().width, c.width) << c.mode << " " << c.x1 << "-" << c.x2;
    }
}

TEST_F(GpuDisplay, HeightAndCentreByStandard) {
    gp1(0x07000000u | 16u | (256u << 10));
    gp1(0x08000000u); // NTSC
    EXPECT_EQ(info().height, 240u);
    EXPECT_EQ(info().center_offset, 0);
    gp1(0x08000008u); // PAL: first line 20
    EXPECT_EQ(info().height, 236u);
    EXPECT_EQ(info().center_offset, -25);
    EXPECT_EQ(info().screen_height, 236u);
    gp1(0x08000004u); // NTSC 480 lines doubles everything
    EXPECT_EQ(info().height, 480u);
    // The end, 50, lies before the start, 100. The height falls back to 240 instead of going
    // negative.
    gp1(0x07000000u | 100u | (50u << 10)); // an empty range shows 240 lines
    gp1(0x08000000u);
    EXPECT_EQ(info().height, 240u);
}

TEST_F(GpuDisplay, Depth24CropToPicture) {
    // The picture covers 200 - 40 = 160 lines and starts 40 - 16 = 24 lines below the first NTSC
    // line. Without the crop it sits inside a 240-line screen; with it, the screen shrinks to the
    // picture and the top becomes 0.
    gp1(0x07000000u | 40u | (200u << 10));
    gp1(0x08000010u); // 24-bit NTSC
    EXPECT_EQ(info().height, 160u);
    EXPECT_EQ(info().screen_height, 240u);
    EXPECT_EQ(info().screen_top, 24u);
    gpu_set_depth24_crop_to_picture(1);
    EXPECT_EQ(info().screen_height, 160u);
    EXPECT_EQ(info().screen_top, 0u);
    // The crop is a global setting, so it is switched off again for the tests that follow.
    gpu_set_depth24_crop_to_picture(0);
}

// The VBlank callback is a plain function with no user argument, so its count has to live outside
// the test and be zeroed before use.
int g_frames = 0;
uint64_t count_frame(uint64_t v) {
    ++g_frames;
    return v;
}

TEST_F(GpuDisplay, VblankTogglesTheFieldRaisesTheInterruptAndPresents) {
    g_frames = 0;
    gpu_set_vblank_callback(count_frame);
    // Cleared first, so that bit 0, the VBlank interrupt, can only come from the tick below.
    i_stat = 0;
    const uint32_t before = gpu_read_gpustat() >> 31;
    gpu_vblank_tick();
    EXPECT_EQ(gpu_read_gpustat() >> 31, before ^ 1);
    EXPECT_EQ(i_stat & 1u, 1u);
    EXPECT_EQ(g_frames, 1);
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
    // An ordinary tick presents at once and leaves nothing pending. Arming first and then flushing
    // calls the callback a second time and clears the pending mark.
    gpu_vblank_arm_deferred_present();
    gpu_vblank_flush_present();
    EXPECT_EQ(g_frames, 2);
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
}

TEST_F(GpuDisplay, InterlacedFieldFollowsTheOddEvenFlag) {
    // In this mode the field is the inverse of the odd/even flag after each tick. Going back to a
    // mode without interlace sets it to 0 at once, with no tick in between.
    gp1(0x08000024u); // 480 lines, interlaced
    gpu_vblank_tick();
    EXPECT_EQ(g_gpu.interlace_field, g_gpu.lcf ^ 1);
    gp1(0x08000000u);
    EXPECT_EQ(g_gpu.interlace_field, 0u);
}

TEST_F(GpuDisplay, FillsSkipTheHiddenFieldRowByRow) {
    gp1(0x08000024u); // 480 lines, interlaced; drawing to the display off
    ASSERT_EQ(gpu_raster_skipped_row(), static_cast<int>(g_gpu.lcf & 1));
    const int skipped = gpu_raster_skipped_row();
    // The fill starts on a row of the skipped parity, so its five visible rows are drawn one at a
    // time. With row 0 skipped these are rows 1, 3, 5, 7 and 9.
    gp0({0x02000000u, static_cast<uint32_t>(skipped) << 16, 0x000A0010u}); // 10 rows from a skipped one
    const auto fills = g_rec.of("fill_rect");
    ASSERT_EQ(fills.size(), 5u);
    for (size_t i = 0; i < fills.size(); ++i)
        EXPECT_EQ(fills[i], (Call{"fill_rect", {0, skipped + 1 + 2 * static_cast<int>(i), 16, 1, 0}}));
    // Bit 10 of the drawing mode allows drawing to the displayed field, so no row is skipped and
    // the fill goes through as one rectangle.
    gp0({0xE1000400u}); // drawing to the display on: one fill again
    g_rec = {};
    gp0({0x02000000u, 0, 0x000A0010u});
    EXPECT_EQ(g_rec.of("fill_rect").size(), 1u);
}

// Both hardware renderers publish their tables: selecting one names it and makes it current.
TEST_F(GpuDisplay, OpenGlAndVulkanSelectTheirTables) {
    // Drops the current table, so that the selection itself has to install one.
    psx::gr_use_table_for_tests(nullptr, 0);
    testing::internal::CaptureStdout();
    gr_set_backend(GR_BACKEND_OPENGL);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "vavadadiz: renderer = opengl (opengl)\n");
    EXPECT_EQ(gr_backend(), GR_BACKEND_OPENGL);
    testing::internal::CaptureStdout();
    gr_set_backend(GR_BACKEND_VULKAN);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "vavadadiz: renderer = vulkan (vulkan)\n");
    EXPECT_EQ(gr_backend(), GR_BACKEND_VULKAN);
    testing::internal::CaptureStdout();
    // Choosing software prints nothing, and it also leaves the process on that renderer rather
    // than on a hardware one.
    gr_set_backend(GR_BACKEND_SOFTWARE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(gr_backend(), GR_BACKEND_SOFTWARE);
}

TEST(GpuVideoTiming, GenerationCountsActualChanges) {
    // Starts from a known standard; otherwise the first switch to PAL might not be a change.
    psx_video_timing_set_pal(0);
    const uint32_t g0 = psx_video_timing_generation();
    // Any non-zero value means PAL. Going from 0 to 2 is a change, but 1 after 2 is the same
    // standard, so it returns 0 and leaves the generation alone.
    EXPECT_EQ(psx_video_timing_set_pal(2), 1);
    EXPECT_EQ(psx_video_timing_set_pal(1), 0);
    EXPECT_EQ(psx_video_timing_generation(), g0 + 1);
    EXPECT_EQ(psx_video_timing_is_pal(), 1);
    // The CPU's 33868800 cycles per second give 677376 per frame at 50 Hz and 564480 at 60 Hz.
    // Divided by 314 lines, the PAL frame gives 2157 whole cycles per line.
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
    EXPECT_EQ(g_psx_hblank_cycles, 2157u);
    EXPECT_EQ(g_psx_lines_per_frame, 314u);
    // Other tests work with NTSC cycle counts, so the standard is set back.
    psx_video_timing_set_pal(0);
    EXPECT_EQ(g_psx_vblank_cycles, 564480u);
    EXPECT_EQ(g_psx_lines_per_frame, 263u);
}

TEST(GpuStateWriter, RefusesWhatDoesNotFitAndChangesNothing) {
    uint8_t buf[3] = {0xAA, 0xAA, 0xAA};
    // The cursor holds the write position, the end and the running total. A value goes in whole or
    // not at all: four bytes do not fit into three, so neither position nor total moves, and the
    // smaller writes can still follow.
    PstWriter w{buf, buf + 3, 0};
    EXPECT_EQ(pst_w_i32(&w, 0x11223344), 0);
    EXPECT_EQ(w.cur, buf);
    EXPECT_EQ(w.total, 0u);
    // Values are stored low byte first, so -2 becomes 0xFE, 0xFF. One byte is then left, too
    // little for a 16-bit value but enough for an 8-bit one.
    EXPECT_EQ(pst_w_i16(&w, -2), 1);
    EXPECT_EQ(buf[0], 0xFE);
    EXPECT_EQ(buf[1], 0xFF);
    EXPECT_EQ(w.total, 2u);
    EXPECT_EQ(pst_w_u16(&w, 1), 0);
    EXPECT_EQ(pst_w_u8(&w, 7), 1);
    EXPECT_EQ(buf[2], 7);
    EXPECT_EQ(pst_w_u8(&w, 7), 0);
    EXPECT_EQ(pst_w_i32(nullptr, 1), 0);
    // A position without an end is refused, unlike the cursor with both null, which only counts.
    PstWriter no_end{buf, nullptr, 0};
    EXPECT_EQ(pst_w_u8(&no_end, 1), 0);
}

TEST(GpuStateWriter, CountingCursorMeasures) {
    // With both pointers null nothing is stored, but each write succeeds in adding its size: 1 + 2
    // + 4 + 8 + 5 = 20. The same writing code can thus measure a state before a buffer exists.
    PstWriter w{nullptr, nullptr, 0};
    pst_w_u8(&w, 1);
    pst_w_i16(&w, 1);
    pst_w_u32(&w, 1);
    pst_w_u64(&w, 1);
    pst_w_bytes(&w, nullptr, 5);
    EXPECT_EQ(w.total, 20u);
    uint8_t buf[8];
    PstWriter lw{buf, buf + 8, 0};
    EXPECT_EQ(pst_w_u64(&lw, 0x0807060504030201ull), 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], i + 1);
    uint8_t dirty[4] = {9, 9, 9, 9};
    PstWriter zw{dirty, dirty + 4, 0};
    // A null source stands for zero bytes: in a real buffer they are written, so the old 9s must
    // disappear.
    EXPECT_EQ(pst_w_bytes(&zw, nullptr, 4), 1);
    EXPECT_EQ(dirty[3], 0);
}

TEST(GpuDirtyRows, MarkingWrapsAtTheLastRow) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    EXPECT_EQ(gpu_vram_dirty_any(), 0);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 0);
    // Three rows from 510 are 510, 511 and, after the wrap, 0. Row r is bit r % 64 of word r / 64,
    // so the first two are bits 62 and 63 of word 7 and the last is bit 0 of word 0.
    gpu_vram_dirty_mark_rows(510, 3);
    const uint64_t* m = gpu_vram_dirty_mask();
    EXPECT_EQ(m[7], (uint64_t{1} << 62) | (uint64_t{1} << 63));
    EXPECT_EQ(m[0], 1u);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 3);
    gpu_vram_dirty_mark_rows(0, 512);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512);
    // Tracking is global and must not stay on for later tests.
    gpu_vram_dirty_set_tracking(0);
}

TEST_F(GpuDisplay, UploadsMarkDirtyRowsWhileTracking) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    // One pixel wide and two high from row 511, so the second pixel wraps to row 0. Both pixels
    // share the single data word.
    gp0({0xA0000000u, 5u | (511u << 16), 1u | (2u << 16), 0x00020001u});
    EXPECT_EQ(gpu_vram_dirty_row_count(), 2);
    EXPECT_EQ(gpu_vram_dirty_mask()[7] >> 63, 1u);
    EXPECT_EQ(gpu_vram_dirty_mask()[0] & 1u, 1u);
    gpu_vram_dirty_set_tracking(0);
}

TEST_F(GpuDisplay, Depth24UploadsRecordTheirSpan) {
    gp1(0x08000010u);
    // The upload runs from x 1000 for 48 halfwords and would end at 1048; the recorded span stops
    // at the VRAM width of 1024. Its 48 pixels need the 24 words sent next.
    gp0({0xA0000000u, 1000u, 48u | (1u << 16)});
    for (int i = 0; i < 24; ++i) gpu_write_gp0(0);
    EXPECT_EQ(psx::gpu::g_d24.upload_span, 1024u);
    gp1(0x08000000u); // leaving 24-bit forgets it
    EXPECT_EQ(psx::gpu::g_d24.upload_span, 0u);
}

} // namespace

namespace {

// In 480-line interlaced output bit 31 reads 0 while the beam is above the visible lines:
// NTSC with lines 16-256 shows 240 of 263, so the first 23 lines' worth of the frame
// (564480 * 23 / 263 = 49365.2 cycles) read 0.
TEST_F(GpuDisplay, InterlacedOddEvenBitWaitsForTheVisibleLines) {
    gp1(0x07000000u | 16u | (256u << 10));
    gp1(0x08000024u);
    // The tick flips the odd/even flag if needed. It has to be 1, since with 0 the bit would read
    // 0 throughout and show no wait.
    if (!g_gpu.lcf) gpu_vblank_tick();
    ASSERT_EQ(g_gpu.lcf, 1u);
    // The limit of 49365.2 falls between two whole cycle counts, so 49365 still reads 0 and 49366
    // is the first to read 1.
    interrupts_set_cycles_since_vblank(49365);
    EXPECT_EQ(gpu_read_gpustat() >> 31, 0u);
    interrupts_set_cycles_since_vblank(49366);
    EXPECT_EQ(gpu_read_gpustat() >> 31, 1u);
    gp1(0x08000020u); // 240 lines: no wait
    interrupts_set_cycles_since_vblank(0);
    EXPECT_EQ(gpu_read_gpustat() >> 31, 1u);
}

} // namespace
