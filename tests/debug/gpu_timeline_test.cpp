// The GPU timeline: its numbering across a freeze, what it holds, and the records the GPU
// leaves for a whole frame drawn by a guest program and for port writes worked by hand.
#include <gtest/gtest.h>

#include <vector>

#include "debug/rings/gpu_timeline.h"
#include "machine/cpu/cpu_state.h"
#include "machine/memory/bus.h"
#include "machine/seams/frontend.h"
#include "support/test_bios_backend.h"
#include "tests/guest/gpu_frame.h"
#include "tools/guest/guest_abi.h"

namespace {

// Records reach the timeline in two ways: direct notes, and GPU port writes made by the test or by
// a guest program. They are read back by sequence number. A record's number is the total as it
// stood before the note, so a test saves the total first and looks only from there on. That
// matters because the tests don't empty the ring, and records of earlier tests may still be in it.
constexpr uint32_t kGp0 = 0x1F801810u, kGp1 = 0x1F801814u;

// Walks the numbers from first up to the total and keeps the matches in order. A number whose
// record is no longer held fails the get and is skipped.
std::vector<PsxGpuTimelineRecord> since(uint64_t first, uint32_t kind) {
    std::vector<PsxGpuTimelineRecord> out;
    PsxGpuTimelineRecord r{};
    for (uint64_t s = first; s < gpu_timeline_total(); ++s)
        if (gpu_timeline_get(s, &r) && r.kind == kind) out.push_back(r);
    return out;
}

TEST(GpuTimeline, AFrozenTimelineKeepsItsTotalAndResumesTheNumbering) {
    s_frame_count = 12;
    // The second value packs a size, width in the low half and height in the high half: 320 x 240.
    gpu_timeline_note(6, 3, 320 | (240 << 16));
    const uint64_t total = gpu_timeline_total();
    gpu_timeline_set_frozen(1);
    EXPECT_TRUE(gpu_timeline_frozen());
    for (int i = 0; i < 10; ++i) gpu_timeline_note(1, 1, 0);
    EXPECT_EQ(gpu_timeline_total(), total);
    gpu_timeline_set_frozen(0);
    gpu_timeline_note(9, 0xAB, 0xCD);
    EXPECT_EQ(gpu_timeline_total(), total + 1);
    PsxGpuTimelineRecord r{};
    // The ten frozen notes used no numbers, so the first note after the thaw sits at the old
    // total, right behind the kind 6 record.
    ASSERT_EQ(gpu_timeline_get(total, &r), 1);
    EXPECT_EQ(r.kind, 9u);
    EXPECT_EQ(r.value1, 0xABu);
    EXPECT_EQ(r.value2, 0xCDu);
    ASSERT_EQ(gpu_timeline_get(total - 1, &r), 1);
    EXPECT_EQ(r.kind, 6u);
    EXPECT_EQ(r.frame, 12u);
}

TEST(GpuTimeline, HoldsTheNewest32768) {
    // Five more than the ring holds, so whatever was there before is pushed out and the oldest
    // record left is the one with i = 5.
    for (uint32_t i = 0; i < PSX_GPU_TIMELINE_RING + 5; ++i) gpu_timeline_note(4, i, 0);
    const uint64_t total = gpu_timeline_total();
    PsxGpuTimelineRecord r{};
    r.value1 = 0x5A5A5A5Au;
    EXPECT_EQ(gpu_timeline_get(total, &r), 0);
    EXPECT_EQ(gpu_timeline_get(total - PSX_GPU_TIMELINE_RING - 1, &r), 0);
    EXPECT_EQ(r.value1, 0x5A5A5A5Au) << "nothing written for a record not held";
    ASSERT_EQ(gpu_timeline_get(total - PSX_GPU_TIMELINE_RING, &r), 1);
    EXPECT_EQ(r.value1, 5u);
    EXPECT_EQ(gpu_timeline_get(0, nullptr), 0);
}

TEST(GpuTimeline, KindNames) {
    const char* const names[] = {"?",       "vblank",       "disp_start",   "draw_area", "ll_start", "ll_end",
                                 "present", "present_skip", "disp_capture", "fill",      "?"};
    // Kinds 0 and 10 lie just outside the named range of 1 to 9, and both answer "?".
    for (uint32_t k = 0; k < 11; ++k) EXPECT_STREQ(gpu_timeline_kind_name(k), names[k]) << k;
}

TEST(GpuTimeline, TheGuestFrameLeavesItsDisplayStartAndFill) {
    CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    vdz_test::LoadedExe exe;
    ASSERT_EQ(vdz_test::load_psx_exe(VDZ_GUEST_DIR "/gpu_frame.exe", &exe), "");
    // Taken after the reset and the load, so that only records made by the run are counted.
    const uint64_t first = gpu_timeline_total();
    vdz_test::run_guest(&ctx, exe.entry);
    ASSERT_EQ(psx_read_word(GUEST_MAGIC_ADDR), GUEST_DONE_MAGIC);

    // GP1(05h) with 0: display start (0, 0).
    const auto starts = since(first, 2);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].value1, 0u);
    EXPECT_EQ(starts[0].value2, 0u);
    // The background fill: (0, 0), 240 rows of 320 columns (already a multiple of 16).
    const auto fills = since(first, 9);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].value1, 0u);
    EXPECT_EQ(fills[0].value2, (240u << 16) | 320u);
    EXPECT_GE(since(first, 4).size(), 1u) << "the ordering table went by linked-list DMA";
    EXPECT_GE(since(first, 5).size(), 1u);
    EXPECT_GE(since(first, 1).size(), 1u) << "the program waited for a VBlank";
}

TEST(GpuTimeline, PortWritesWorkedByHand) {
    CPUState ctx{};
    vdz_test::reset_machine(&ctx);
    const uint64_t first = gpu_timeline_total();
    // X goes in from bit 0 and Y from bit 10, and the record keeps them apart as value1 and
    // value2.
    psx_write_word(kGp1, 0x05000000u | 100u | (200u << 10));
    // Fill at (37, 48), 33 x 20: X keeps its multiple of 16 (32), the width rounds up to 48.
    psx_write_word(kGp0, 0x02000000u | FRAME_FILL_COLOUR);
    // The position and size words carry Y and height in their high halves, and the fill record
    // packs its two values the same way.
    psx_write_word(kGp0, (48u << 16) | 37u);
    psx_write_word(kGp0, (20u << 16) | 33u);
    const auto starts = since(first, 2);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].value1, 100u);
    EXPECT_EQ(starts[0].value2, 200u);
    const auto fills = since(first, 9);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].value1, (48u << 16) | 32u);
    EXPECT_EQ(fills[0].value2, (20u << 16) | 48u);
}

} // namespace
