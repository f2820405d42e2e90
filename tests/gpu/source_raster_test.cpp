// The cycle-timed model's NTSC raster against the console's documented video timing: one CPU
// cycle is 103896/65536 GPU ticks (1.585 ticks), a line is 3412.5 ticks on average
// (active segments of 3212/3213 ticks alternating, 200 ticks of blanking), 263 lines a frame,
// or 263 and 262 alternately with interlace.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gpu/source/source_raster.h"

namespace {

using psx::source_gpu::initial_raster;
using psx::source_gpu::RasterStep;

uint64_t ticks_at(uint64_t cycle) { return (cycle * 103896u) >> 16; }

TEST(SourceRaster, TheFirstActiveSegmentEndsAfter3212Ticks) {
    SourceRaster r = initial_raster();
    input_route_raster_advance(&r, 2026); // 2026 cycles = 3211.9 ticks
    EXPECT_EQ(r.line, 0u);
    EXPECT_EQ(r.in_hblank, 0u);
    EXPECT_EQ(r.ticks_left, 1u);
    input_route_raster_advance(&r, 1); // 3213.4 ticks: one tick into blanking
    EXPECT_EQ(r.in_hblank, 1u);
    EXPECT_EQ(r.ticks_left, 199u);
    EXPECT_EQ(r.line, 0u);
}

// Ticks at which each line begins, found by stepping one cycle at a time: at the first
// cycle of a new line the beam is (active length - ticks_left) ticks into it.
std::vector<uint64_t> line_starts(SourceRaster r, int lines) {
    std::vector<uint64_t> starts{0};
    uint32_t line = r.line;
    while (static_cast<int>(starts.size()) <= lines) {
        input_route_raster_advance(&r, 1);
        if (r.line != line) {
            line = r.line;
            const uint64_t into = (3213u - r.line_toggle) - r.ticks_left;
            starts.push_back(ticks_at(r.cycle) - into);
        }
    }
    return starts;
}

TEST(SourceRaster, ConsecutiveLinesTake3412And3413TicksInTurn) {
    const auto starts = line_starts(initial_raster(), 600);
    EXPECT_EQ(starts[1], 3412u); // line 0: 3212 + 200
    for (size_t i = 2; i + 1 < starts.size(); ++i) {
        const uint64_t a = starts[i] - starts[i - 1], b = starts[i + 1] - starts[i];
        ASSERT_TRUE((a == 3412 && b == 3413) || (a == 3413 && b == 3412)) << "line " << i << ": " << a << ", " << b;
    }
}

TEST(SourceRaster, TickFractionFollowsTheCycleAfterAnyAdvances) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> small(0, 300), large(0, 2000000);
    SourceRaster r = initial_raster();
    r.display_mode = 0x24;
    for (int i = 0; i < 20000; ++i) {
        input_route_raster_advance(&r, (i % 7 == 0) ? large(rng) : small(rng));
        ASSERT_EQ(r.tick_frac, (r.cycle * 38360u) % 65536u) << "after " << r.cycle;
        ASSERT_TRUE(psx::source_gpu::raster_valid(r)) << "after " << r.cycle;
    }
}

// Walks whole frames one cycle at a time and records each frame's line count and the field
// seen on its last line.
struct FrameWalk {
    std::vector<uint32_t> lines;
    std::vector<uint32_t> field_on_last_line;
    std::vector<uint32_t> field_before_last_line;
};
FrameWalk walk_frames(uint32_t display_mode, int frames) {
    SourceRaster r = initial_raster();
    r.display_mode = display_mode;
    FrameWalk w;
    uint32_t count = 1, line = 0, previous_field = r.field;
    while (static_cast<int>(w.lines.size()) < frames) {
        const uint32_t field = r.field;
        input_route_raster_advance(&r, 1);
        if (r.line == line) continue;
        if (r.line == 0) {
            w.lines.push_back(count);
            count = 1;
        } else {
            ++count;
        }
        if (r.line + 1 == r.lines_per_frame) {
            w.field_before_last_line.push_back(field);
            w.field_on_last_line.push_back(r.field);
        }
        line = r.line;
        previous_field = field;
    }
    (void)previous_field;
    return w;
}

TEST(SourceRaster, ProgressiveFramesKeep263LinesAndFieldZero) {
    const FrameWalk w = walk_frames(0x00, 4);
    for (uint32_t n : w.lines) EXPECT_EQ(n, 263u);
    for (uint32_t f : w.field_on_last_line) EXPECT_EQ(f, 0u);
}

TEST(SourceRaster, InterlacedFramesAlternate263And262LinesAndFlipTheFieldOnTheLastLine) {
    const FrameWalk w = walk_frames(0x20, 5);
    ASSERT_EQ(w.lines.size(), 5u);
    EXPECT_EQ(w.lines[0], 263u);
    for (size_t i = 1; i < w.lines.size(); ++i) EXPECT_EQ(w.lines[i - 1] + w.lines[i], 525u) << i;
    for (size_t i = 0; i < w.field_on_last_line.size(); ++i)
        EXPECT_NE(w.field_on_last_line[i], w.field_before_last_line[i]) << "frame " << i;
}

TEST(SourceRaster, VerticalBlankRunsFromLine256ToLine16AndNotesItsFirstWholeCycle) {
    SourceRaster r = initial_raster();
    // Line 256 begins after 256 lines: 3412 for line 0, then 255 lines alternating from 3412.
    uint64_t start = 3412;
    for (int line = 1; line < 256; ++line) start += (line % 2) ? 3412 : 3413;
    const uint64_t first_cycle = (start * 65536 + 103895) / 103896;
    uint32_t rises = 0, falls = 0;
    uint32_t in_vblank = r.in_vblank;
    while (r.vblank_count == 0 || r.line != 20) {
        input_route_raster_advance(&r, 1);
        if (r.in_vblank != in_vblank) {
            (r.in_vblank ? rises : falls) = r.line;
            in_vblank = r.in_vblank;
        }
    }
    EXPECT_EQ(falls, 16u);
    EXPECT_EQ(rises, 256u);
    EXPECT_EQ(r.vblank_cycle, first_cycle);
    EXPECT_EQ(r.vblank_count, 1u);
}

TEST(SourceRaster, InterlacedScanOutStepsTwoRowsFromTheStartRow) {
    SourceRaster r = initial_raster();
    r.display_mode = 0x24;
    r.display_start_y = 100;
    // Run into the second frame's display area and watch consecutive displayed lines.
    std::vector<uint32_t> rows;
    uint32_t line = r.line;
    while (rows.size() < 8) {
        input_route_raster_advance(&r, 1);
        if (r.line == line) continue;
        line = r.line;
        if (r.vblank_count >= 1 && r.in_vblank == 0) rows.push_back(r.scanout_y);
    }
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], rows[i - 1] + 2);
    EXPECT_TRUE(rows[0] == 100 || rows[0] == 101);
}

TEST(SourceRaster, CyclesToTheNextEdgeRoundUp) {
    SourceRaster r = initial_raster();
    // 3212 ticks = 2026.4 cycles: the edge lies in the 2027th cycle.
    EXPECT_EQ(psx::source_gpu::cycles_to_edge(r), 2027u);
    input_route_raster_advance(&r, 2026);
    EXPECT_EQ(psx::source_gpu::cycles_to_edge(r), 1u);
}

TEST(SourceRaster, RecordsThatCannotComeFromTheClockAreNotValid) {
    SourceRaster good = initial_raster();
    input_route_raster_advance(&good, 12345);
    ASSERT_TRUE(psx::source_gpu::raster_valid(good));
    struct Case {
        const char* what;
        void (*spoil)(SourceRaster&);
    } cases[] = {
        {"tick fraction", [](SourceRaster& r) { r.tick_frac ^= 1; }},
        {"no ticks left", [](SourceRaster& r) { r.ticks_left = 0; }},
        {"long blanking", [](SourceRaster& r) { r.in_hblank = 1, r.ticks_left = 201; }},
        {"line past frame", [](SourceRaster& r) { r.line = r.lines_per_frame; }},
        {"frame length", [](SourceRaster& r) { r.lines_per_frame = 264; }},
        {"PAL bit", [](SourceRaster& r) { r.display_mode = 0x08; }},
        {"scan-out row", [](SourceRaster& r) { r.scanout_y = 512; }},
        {"future vblank", [](SourceRaster& r) { r.vblank_cycle = r.cycle + 1; }},
    };
    for (const Case& c : cases) {
        SourceRaster r = good;
        c.spoil(r);
        EXPECT_FALSE(psx::source_gpu::raster_valid(r)) << c.what;
    }
}

TEST(SourceRaster, ReturnPointsComeAtLine256AtLateBlankingOrOnTheLastLine) {
    struct Case {
        RasterStep step;
        bool expected;
    } cases[] = {
        {{255, 0, 256, 1, 263}, true},  // line 256
        {{240, 0, 241, 1, 263}, true},  // blanking began late
        {{200, 0, 201, 1, 263}, false}, // blanking began early
        {{261, 1, 262, 1, 263}, true},  // last line
        {{260, 1, 261, 1, 262}, true},  // last line of a short frame
        {{100, 0, 100, 0, 263}, false}, // no new line
        {{262, 1, 0, 1, 263}, false},   // the wrap to line 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(psx::source_gpu::reached_return_point(c.step), c.expected) << c.step.line_after;
}

} // namespace
