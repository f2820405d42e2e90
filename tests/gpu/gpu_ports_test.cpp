// GP0 intake, GP1 commands, GPUSTAT and GPUREAD against the console's documented behaviour.
#include <gtest/gtest.h>

#include "enhance/widescreen.h"
#include "gpu/depth24.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_switches.h"
#include "gpu/source/source_timed_fifo.h"
#include "machine/clock/guest_clock.h"
#include "machine/interrupts/interrupt_controller.h"
#include "machine/memory/bus.h"
#include "gpu_fixture.h"
#include "support/fatal_trap.h"

using gpu_test::Call;
using gpu_test::g_rec;
using gpu_test::GpuTest;
using psx::gpu::g_gpu;

namespace {

using GpuPorts = GpuTest;

TEST_F(GpuPorts, PowerOnStatusAndVersionQuery) {
    gpu_init();
    EXPECT_EQ(gpu_read_gpustat(), 0x14800000u);
    const uint32_t before = gpu_read_gpuread();
    gp1(0x10000000u); // index 0 changes nothing
    EXPECT_EQ(gpu_read_gpuread(), before);
    gp1(0x10000007u);
    EXPECT_EQ(gpu_read_gpuread(), 2u);
    EXPECT_EQ(gpu_read_gpuread(), 2u);
    gp1(0x10000008u);
    EXPECT_EQ(gpu_read_gpuread(), 0u);
    gp1(0x10000007u);
    gp0({0xC0000000u, 0, 0x00010001u}); // a one-pixel readback replaces the latch while it runs
    px(0, 0) = 0x1234;
    EXPECT_EQ(gpu_read_gpuread() & 0xFFFFu, 0x1234u);
}

TEST_F(GpuPorts, InfoRepliesCarryTheEnvironment) {
    gp0({0xE2012345u, 0xE3000000u | (300u << 10) | 100u, 0xE4000000u | (400u << 10) | 200u, 0xE5000000u | 0x3FFFFFu});
    gp1(0x10000002u);
    EXPECT_EQ(gpu_read_gpuread(), 0x12345u);
    gp1(0x10000003u);
    EXPECT_EQ(gpu_read_gpuread(), 100u | (300u << 10));
    gp1(0x10000004u);
    EXPECT_EQ(gpu_read_gpuread(), 200u | (400u << 10));
    gp1(0x10000005u);
    EXPECT_EQ(gpu_read_gpuread(), 0x3FFFFFu);
}

TEST_F(GpuPorts, UnknownCommandsHalt) {
    struct Case {
        bool gp1;
        uint32_t word;
        const char* message;
    };
    const Case cases[] = {
        {false, 0xF0000000u, "GPU GP0 unknown command 0xF0 (word 0xF0000000)"},
        {false, 0xFE123456u, "GPU GP0 unknown command 0xFE (word 0xFE123456)"},
        {false, 0x1F000000u, "GPU GP0 unimplemented command 0x1F (word 0x1F000000)"},
    };
    for (const Case& c : cases) {
        gpu_reset_state(0);
        const std::string why =
            vdz_test::fatal_reason_of([&] { c.gp1 ? gpu_write_gp1(c.word) : gpu_write_gp0(c.word); });
        EXPECT_EQ(why, c.message);
    }
}

// The console ignores GP1 commands it does not know: the run goes on, nothing changes,
// and each command is reported once.
TEST_F(GpuPorts, UnknownGp1CommandsAreIgnoredAndReportedOnce) {
    gp1(0x03000000u); // display on
    gp0({0xE1000000u | 0x2Fu});
    const uint32_t status = gpu_read_gpustat();
    testing::internal::CaptureStderr();
    std::string why;
    for (uint32_t word : {0x0A000001u, 0x20000001u, 0x7F00FFFFu, 0x20000002u, 0x0F000000u, 0x0A000000u})
        why += vdz_test::fatal_reason_of([&] { gpu_write_gp1(word); });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(why, "") << "never fatal";
    EXPECT_EQ(gpu_read_gpustat(), status);
    EXPECT_EQ(log, "vavadadiz: GPU GP1 unknown command 0x0A (word 0x0A000001) ignored\n"
                   "vavadadiz: GPU GP1 unknown command 0x20 (word 0x20000001) ignored\n"
                   "vavadadiz: GPU GP1 unknown command 0x3F (word 0x7F00FFFF) ignored\n"
                   "vavadadiz: GPU GP1 unknown command 0x0F (word 0x0F000000) ignored\n");
}

// GP1(09h) bit 0 lets GP0(E1h) bit 11 disable texturing (GPUSTAT bit 15); without it the
// bit is ignored. With texturing disabled a textured rectangle (64h, colour 0x0000F8:
// 15-bit 0x001F) is filled with its colour.
TEST_F(GpuPorts, Gp1TextureDisableDecidesWhatE1Bit11Does) {
    struct Case {
        const char* name;
        std::vector<uint32_t> gp1_words;
        uint32_t status_bit15;
        const char* draw;
    } cases[] = {
        {"no GP1(09h)", {}, 0, "draw_textured_rect"},
        {"GP1(09h) 0", {0x09000000u}, 0, "draw_textured_rect"},
        {"GP1(09h) 1", {0x09000001u}, 1, "draw_flat_rect"},
        {"GP1(09h) 1, then 0", {0x09000001u, 0x09000000u}, 0, "draw_textured_rect"},
        {"GP1(09h) 1, then GP1 reset", {0x09000001u, 0x00000000u}, 0, "draw_textured_rect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpu_reset_state(0);
        g_rec = {};
        for (uint32_t w : c.gp1_words) gp1(w);
        gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u}); // the whole VRAM
        gp0({0xE1000000u | 0x800u});
        EXPECT_EQ((gpu_read_gpustat() >> 15) & 1, c.status_bit15);
        gp0({0x640000F8u, 0x00200010u, 0x00000000u, 0x00080008u});
        ASSERT_EQ(g_rec.of(c.draw).size(), 1u);
        if (std::string(c.draw) == "draw_flat_rect")
            EXPECT_EQ(g_rec.of(c.draw)[0], (Call{"draw_flat_rect", {16, 32, 8, 8, 0x001F}}));
        gp0({0xE1000000u}); // bit 11 clear: texturing back on
        EXPECT_EQ((gpu_read_gpustat() >> 15) & 1, 0u);
    }
}

// The three timed model names select models 1-3 when a route file is given; any other
// name, or a model without a route, stops the run.
TEST_F(GpuPorts, TimedModelSelection) {
    struct Case {
        const char* model;
        bool route;
        const char* halt;
        uint32_t fifo_model;
    };
    const Case cases[] = {
        {"octoshock-2.2.2-vram-upload", true, "", 1},
        {"octoshock-2.2.2-bounded-linked-list", true, "", 2},
        {"octoshock-2.2.2-bounded-quad", true, "", 3},
        {"octoshock-2.2.2-vram-upload", false, "invalid source GPU configuration", 0},
        {"octoshock-2.2.2-bounded-quad", false, "invalid source GPU configuration", 0},
        {"anything", true, "invalid source GPU configuration", 0},
        {"octoshock-2.2.2", true, "invalid source GPU configuration", 0},
        {"", false, "", 0},
        {"", true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.route ? " with a route" : " without a route"));
        setenv("PSX_GPU_DMA_MODEL", c.model, 1);
        if (c.route)
            setenv("PSX_INPUT_ROUTE_FILE", "route.bin", 1);
        else
            unsetenv("PSX_INPUT_ROUTE_FILE");
        EXPECT_EQ(vdz_test::fatal_reason_of([] { gpu_init(); }), c.halt);
        if (*c.halt) continue;
        EXPECT_EQ(g_gpu.fifo_enabled, c.fifo_model != 0 ? 1u : 0u);
        EXPECT_EQ(g_gpu.fifo_model, c.fifo_model);
        // A GP1 reset keeps the selection for the rest of the run.
        gp1(0x00000000u);
        EXPECT_EQ(g_gpu.fifo_model, c.fifo_model);
    }
    unsetenv("PSX_GPU_DMA_MODEL");
    unsetenv("PSX_INPUT_ROUTE_FILE");
    gpu_init();
}

// After start-up under a timed model, a command behind a fill waits in the FIFO until the
// fill's time is paid: 64 x 16 costs 16 * ((((64 + 15) >> 3) & 0xFE) + 9) + 48 = 320 cycles.
TEST_F(GpuPorts, TimedModelPacesCommandsFromStartUp) {
    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-linked-list", 1);
    setenv("PSX_INPUT_ROUTE_FILE", "route.bin", 1);
    psx_cycle_count = 0;
    gpu_init();
    unsetenv("PSX_GPU_DMA_MODEL");
    unsetenv("PSX_INPUT_ROUTE_FILE");
    gp0({0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u});
    gp0({0x02000000u, 0x00000000u, 0x00100040u});
    gp0({0xE1000005u});
    EXPECT_EQ(g_gpu.fifo_count, 1u);
    EXPECT_EQ(gpu_read_gpustat() & (1u << 26), 0u);
    psx_cycle_count = 160;
    gpu_queue_service();
    EXPECT_EQ(g_gpu.fifo_count, 0u);
    EXPECT_EQ(g_gpu.texpage_x, 5u);
    gpu_init();
}

TEST_F(GpuPorts, CommandWordCounts) {
    const std::pair<uint8_t, int> cases[] = {
        {0x00, 1},  {0x02, 3}, {0x1F, 1},  {0x20, 4}, {0x24, 7},  {0x2C, 9}, {0x30, 6}, {0x34, 9}, {0x38, 8},
        {0x3C, 12}, {0x40, 3}, {0x48, -1}, {0x50, 4}, {0x58, -1}, {0x64, 4}, {0x68, 2}, {0x6C, 3}, {0x74, 3},
        {0x78, 2},  {0x80, 4}, {0xA0, 3},  {0xC0, 3}, {0xE6, 1},  {0xF0, 0}, {0xFE, 0}, {0xFF, 1}};
    for (auto [c, n] : cases) EXPECT_EQ(gpu_gp0_command_word_count(c), n) << int(c);
}

// Uploads write VRAM word by word, low half first, and reach the backend once at the end.
TEST_F(GpuPorts, UploadWrapsAtTheRightEdgeAndCommitsOnce) {
    gp0({0xA0000000u, 1000u | (5u << 16), 48u | (2u << 16)});
    EXPECT_EQ(gpu_dma_vram_upload_words(), 48u);
    for (uint32_t i = 0; i < 48; ++i) gpu_write_gp0(((2 * i + 1) << 16) | (2 * i));
    EXPECT_EQ(g_gpu.gp0_state, psx::gpu::kIdle);
    ASSERT_EQ(g_rec.of("vram_transfer_in").size(), 1u);
    EXPECT_EQ(g_rec.of("vram_transfer_in")[0], (Call{"vram_transfer_in", {1000, 5, 48, 2}}));
    const auto& staged = g_rec.transfers[0];
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 48; ++col) {
            const int vx = col < 24 ? 1000 + col : col - 24;
            EXPECT_EQ(staged[row * 48 + col], row * 48 + col);
            EXPECT_EQ(px(vx, 5 + row), row * 48 + col) << vx;
        }
    EXPECT_EQ(g_rec.of("vram_upload_open"), (std::vector<Call>{{"vram_upload_open", {1}}, {"vram_upload_open", {0}}}));
}

TEST_F(GpuPorts, OddUploadEndsOnTheLowHalf) {
    px(2, 0) = 0x7777;
    gp0({0xA0000000u, 0, 3u | (1u << 16), 0x00020001u, 0x00040003u});
    EXPECT_EQ(px(0, 0), 1);
    EXPECT_EQ(px(1, 0), 2);
    EXPECT_EQ(px(2, 0), 3);
    EXPECT_EQ(px(3, 0), 0); // the pad half goes nowhere
    EXPECT_EQ(g_gpu.gp0_state, psx::gpu::kIdle);
    EXPECT_EQ(g_gpu.vram_write_remaining, 0u);
    gp0({0xE5000000u | 5u}); // the next word is a command again
    EXPECT_EQ(g_gpu.draw_offset_x, 5);
}

TEST_F(GpuPorts, UploadMaskBits) {
    px(1, 0) = 0x8001;
    gp0({0xE6000003u, 0xA0000000u, 0, 2u | (1u << 16), 0x00220011u});
    EXPECT_EQ(px(0, 0), 0x8011); // set-mask forces bit 15
    EXPECT_EQ(px(1, 0), 0x8001); // check-mask keeps the protected pixel
}

TEST_F(GpuPorts, UploadSizeZeroMeansAllOfVram) {
    gp0({0xA0000000u, 0, 0});
    EXPECT_EQ(gpu_dma_vram_upload_words(), 262144u);
    EXPECT_EQ(g_gpu.vram_write_w, 1024);
    EXPECT_EQ(g_gpu.vram_write_h, 512);
}

TEST_F(GpuPorts, ResetDropsTheUploadAndTellsTheBackend) {
    gp0({0xA0000000u, 0, 4u | (1u << 16), 0x00010001u});
    gp1(0x01000000u);
    EXPECT_EQ(g_gpu.gp0_state, psx::gpu::kIdle);
    EXPECT_EQ(gpu_dma_vram_upload_words(), 0u);
    EXPECT_EQ(g_rec.of("vram_upload_open").back(), (Call{"vram_upload_open", {0}}));
    EXPECT_TRUE(g_rec.of("vram_transfer_in").empty());
}

TEST_F(GpuPorts, ReadbackDeliversLowHalfFirstAndStopsAfterTheLast) {
    for (int i = 0; i < 3; ++i) px(10 + i, 20) = static_cast<uint16_t>(0x100 + i);
    px(13, 20) = 0x5555; // just right of the rectangle
    gp0({0xC0000000u, 10u | (20u << 16), 3u | (1u << 16)});
    EXPECT_NE(gpu_read_gpustat() & (1u << 27), 0u);
    EXPECT_EQ(gpu_read_gpuread(), 0x01010100u);
    EXPECT_EQ(gpu_read_gpuread(), 0x55550102u);
    EXPECT_EQ(gpu_read_gpustat() & (1u << 27), 0u);
    EXPECT_EQ(gpu_read_gpuread(), 0u); // the info latch again, untouched by the readback
}

TEST_F(GpuPorts, ReadbackWrapsRows) {
    px(1023, 511) = 1;
    px(0, 511) = 2;
    px(1023, 0) = 3;
    px(0, 0) = 4;
    gp0({0xC0000000u, 1023u | (511u << 16), 2u | (2u << 16)});
    EXPECT_EQ(gpu_read_gpuread(), 0x00020001u);
    EXPECT_EQ(gpu_read_gpuread(), 0x00040003u);
    EXPECT_EQ(g_gpu.vram_read_active, 0);
}

TEST_F(GpuPorts, FlatPolylineTerminatorOnlyAfterTwoVertices) {
    const uint64_t draws_before = g_gpu.draw_count; // counters survive a GPU reset
    gp0({0x48000000u | 0x0000F8u, 0x50005000u, 0x00100010u, 0x55555555u});
    const auto lines = g_rec.of("draw_line");
    ASSERT_EQ(lines.size(), 1u);
    // As the second word 0x50005000 is the vertex (0, 0): bits 0-10 and 16-26 are all clear.
    EXPECT_EQ(lines[0], (Call{"draw_line", {0, 0, 16, 16, 0x1F}}));
    EXPECT_EQ(g_gpu.gp0_state, psx::gpu::kIdle);
    EXPECT_EQ(g_gpu.draw_count - draws_before, 1u);
}

// The console's rule: from the second vertex on a word matching 5xxx5xxxh ends a flat
// polyline; as the first vertex it is the vertex (0, 0).
TEST_F(GpuPorts, FlatPolylineEndsAtATerminatorFromTheSecondVertexOn) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words; // after the command word 48000000h
        std::vector<Call> lines;
    } cases[] = {
        {"terminator as the second vertex", {0x00100010u, 0x50005000u}, {}},
        {"terminator as the third vertex",
         {0x00100010u, 0x00200030u, 0x5FFF5FFFu},
         {{"draw_line", {16, 16, 48, 32, 0}}}},
        {"terminator as the first vertex is a vertex",
         {0x50005000u, 0x00100010u, 0x55555555u},
         {{"draw_line", {0, 0, 16, 16, 0}}}},
        {"5xxx5xxxh with other low bits", {0x00100010u, 0x5ABC5DEFu}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpu_reset_state(0);
        g_rec = {};
        gpu_write_gp0(0x48000000u);
        for (uint32_t w : c.words) gpu_write_gp0(w);
        EXPECT_EQ(g_gpu.gp0_state, psx::gpu::kIdle);
        EXPECT_EQ(g_rec.of("draw_line"), c.lines);
        gp0({0x02000000u, 0x00000000u, 0x00010001u}); // the next word is a command again
        EXPECT_EQ(g_rec.of("fill_rect").size(), 1u);
    }
}

TEST_F(GpuPorts, PolylineSkipsTooLongSegmentsButGoesOnFromTheirEnd) {
    gp0({0xE5000000u | 4u | (2u << 11)}); // offset (4, 2)
    gp0({0x48000000u, 0x00000000u | 0x200u, 0x00000000u | 0x600u, 0x00010600u, 0x50005000u});
    // x 512 to x -512 is 1024 apart: not drawn; then -512 to -512 on the next row is drawn.
    const auto lines = g_rec.of("draw_line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (Call{"draw_line", {-508, 2, -508, 3, 0}}));
}

TEST_F(GpuPorts, ShadedPolylineTakesColoursBetweenVertices) {
    gp0({0x58000000u | 0xF8u, 0x00000000u, 0x0000F800u, 0x00000010u, 0x00F80000u, 0x00100010u, 0x55555555u});
    const auto lines = g_rec.of("draw_shaded_line");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (Call{"draw_shaded_line", {0, 0, 0x1F, 16, 0, 0x3E0}}));
    EXPECT_EQ(lines[1], (Call{"draw_shaded_line", {16, 0, 0x3E0, 16, 16, 0x7C00}}));
    EXPECT_EQ(g_gpu.gp0_state, psx::gpu::kIdle);
}

TEST_F(GpuPorts, ShadedPolylineTerminatorIsAColourBeforeTheSecondVertex) {
    // Where the second vertex's colour is expected, the terminator pattern is just a colour.
    gp0({0x58000000u, 0x00000000u, 0x55555555u});
    EXPECT_EQ(g_gpu.gp0_state, psx::gpu::kShadedPolyline);
}

TEST_F(GpuPorts, DisplayStartListKeepsTheLastFourDistinct) {
    for (uint32_t x : {0u, 320u, 0u, 640u, 100u, 200u}) gp1(0x05000000u | x);
    ASSERT_EQ(g_gpu.start_list_count, 4u);
    EXPECT_EQ(g_gpu.start_list[0], 320u);
    EXPECT_EQ(g_gpu.start_list[1], 640u);
    EXPECT_EQ(g_gpu.start_list[2], 100u);
    EXPECT_EQ(g_gpu.start_list[3], 200u);
}

TEST_F(GpuPorts, StatusBitsFollowTheRegisters) {
    gp1(0x08000000u | 0x7Fu);    // hres 3, vres, PAL, 24-bit, interlace, hres2
    gp1(0x04000002u);            // DMA direction 2
    gp1(0x03000000u);            // display on
    gp0({0xE1000000u | 0x7FFu}); // page, semi, depth, dither, draw-to-display
    gp0({0xE6000003u});          // mask bits
    const uint32_t s = gpu_read_gpustat();
    EXPECT_EQ(s & 0x7FF, 0x7FFu);
    EXPECT_EQ((s >> 11) & 3, 3u);
    EXPECT_EQ((s >> 16) & 0x7F, 0x7Fu);
    EXPECT_EQ((s >> 23) & 1, 0u);
    EXPECT_EQ((s >> 25) & 1, 1u);
    EXPECT_EQ((s >> 29) & 3, 2u);
    gp1(0x00000000u); // a GP1 reset returns to NTSC and display off
    EXPECT_EQ(gpu_read_gpustat(), 0x14800000u);
}

TEST_F(GpuPorts, LinkedListRankCountsEmptyNodes) {
    gpu_ws_begin_linked_list();
    EXPECT_EQ(g_gpu.list_node_rank, -1);
    gpu_set_gp0_linked_list_node(0x1000, 0);
    gpu_set_gp0_linked_list_node(0x1010, 3);
    gpu_set_gp0_linked_list_node(0x1020, 0);
    EXPECT_EQ(g_gpu.list_node_rank, 1);
    gpu_ws_end_linked_list();
    EXPECT_EQ(g_gpu.list_node_rank, -1);
}

TEST_F(GpuPorts, WalkReadinessWaitsForACollectingCommand) {
    EXPECT_EQ(gpu_dma_walk_ready(), 1);
    gpu_write_gp0(0x02000000u);
    EXPECT_EQ(gpu_dma_walk_ready(), 0);
    gp0({0, 0});
    gp0({0xA0000000u, 0, 0x00010002u});
    EXPECT_EQ(gpu_dma_walk_ready(), 1); // uploads take words as they come
}

TEST_F(GpuPorts, PortWritesCarryTheirSource) {
    psx_write_word(0x1F801810u, 0xE1000000u);
    EXPECT_EQ(g_gpu.gp0_cmd_source_addr, 0x1F801810u);
    EXPECT_EQ(psx_read_word(0x1F801814u), gpu_read_gpustat() & ~0u);
}

} // namespace

namespace {

using gpu_test::GpuTest;
using psx::gpu::g_gpu;

class GpuPollAid : public GpuTest {
  protected:
    void TearDown() override {
        unsetenv("PSX_POLLHACK_VBLANK");
        psx::switches::kPollhackVblank.reset();
        GpuTest::TearDown();
    }
};

TEST_F(GpuPollAid, ThousandthStatusReadRaisesAVblank) {
    setenv("PSX_POLLHACK_VBLANK", "1yes", 1);
    psx::switches::kPollhackVblank.reset();
    gpu_vblank_tick(); // restart the count
    i_stat = 0;
    const uint64_t before = g_pollhack_vblank_count;
    const uint32_t lcf = g_gpu.lcf;
    for (int i = 0; i < 999; ++i) gpu_read_gpustat();
    EXPECT_EQ(i_stat & 1u, 0u);
    gpu_read_gpustat();
    EXPECT_EQ(i_stat & 1u, 1u);
    EXPECT_EQ(g_gpu.lcf, lcf ^ 1);
    EXPECT_EQ(g_pollhack_vblank_count, before + 1);
}

TEST_F(GpuPollAid, OffUnlessTheFirstCharacterIsOne) {
    setenv("PSX_POLLHACK_VBLANK", "0", 1);
    psx::switches::kPollhackVblank.reset();
    gpu_vblank_tick();
    i_stat = 0;
    for (int i = 0; i < 2000; ++i) gpu_read_gpustat();
    EXPECT_EQ(i_stat & 1u, 0u);
}

// A polyline that comes from a record of the background arena takes 16-bit x coordinates,
// tested on its own packet address rather than the previous command's.
TEST_F(GpuTest, PolylineOfAnArenaRecordTakesWideX) {
    gpu_ws_bg2d_set_host_arena(0x80010000u, 0x1000);
    psx_write_word(0x80010024u + 24, 0x58364248u);
    gpu_set_gp0_source(0x1F801810u);
    gp0({0xE1000000u});
    gpu_set_gp0_source(0x80010024u);
    gp0({0x48000000u, 0x00000400u, 0x00000500u, 0x55555555u});
    gpu_ws_bg2d_set_host_arena(0, 0);
    const auto lines = gpu_test::g_rec.of("draw_line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (gpu_test::Call{"draw_line", {1024, 0, 1280, 0, 0}}));
}

TEST_F(GpuTest, VerticalSpanChangeHoldsTheDepth24Present) {
    gp1(0x08000010u);
    gp1(0x07000000u | 16u | (256u << 10));
    psx::gpu::g_d24.upload_span = 640;
    gp1(0x07000000u | 16u | (256u << 10)); // the same span changes nothing
    EXPECT_EQ(psx::gpu::g_d24.hold, 0);
    gp1(0x07000000u | 20u | (200u << 10));
    EXPECT_EQ(psx::gpu::g_d24.upload_span, 0u);
    EXPECT_EQ(psx::gpu::g_d24.hold, 3);
    gpu_vblank_tick();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 1);
    EXPECT_EQ(psx::gpu::g_d24.hold, 2);
}

} // namespace
