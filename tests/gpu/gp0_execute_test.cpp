// GP0 execution: fills, copies, transfers and the drawing environment as the console
// documents them, over the recording backend.
#include <gtest/gtest.h>

#include "enhance/widescreen.h"
#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_state.h"
#include "gpu_fixture.h"
#include "machine/memory/bus.h"
#include "support/fatal_trap.h"

using gpu_test::Call;
using gpu_test::g_rec;
using gpu_test::GpuTest;
using psx::gpu::g_gpu;

namespace {

using Gp0Execute = GpuTest;

// One row of the table below: the raw GP0 words to send and the call that must be the last one
// recorded under that operation's name.
struct BackendCase {
    const char* what;
    std::vector<uint32_t> words;
    Call expected;
};

// Runs each row from a freshly reset GPU and compares the newest recorded call of the expected
// kind, so other calls that the same words cause do not disturb the result.
TEST_F(Gp0Execute, CommandsReachTheBackendWithTheirDocumentedArguments) {
    // The fill rows show the rounding: x 0x1F loses its low four bits and becomes 16, while a
    // width is raised to the next multiple of 16, so 1 gives 16, 0x3FF gives 1024 and 0 stays 0. A
    // colour channel of 0xF8 keeps its upper five bits, 31, and three of them make 0x7FFF.
    const BackendCase cases[] = {
        {"fill aligns x down and width up to 16",
         {0x02000000u, 0x0001001Fu, 0x00010001u},
         {"fill_rect", {16, 1, 16, 1, 0}}},
        {"fill colour is 15-bit", {0x02F8F8F8u, 0, 0x00010010u}, {"fill_rect", {0, 0, 16, 1, 0x7FFF}}},
        {"fill width 0 stays 0", {0x02000000u, 0, 0x00050000u}, {"fill_rect", {0, 0, 0, 5, 0}}},
        {"fill width 0x3FF is 1024", {0x02000000u, 0, 0x000103FFu}, {"fill_rect", {0, 0, 1024, 1, 0}}},
        {"copy of size 0 is all of VRAM",
         {0x80000000u, 0x00020001u, 0x00040003u, 0},
         {"copy_rect", {1, 2, 3, 4, 1024, 512}}},
        {"copy size takes 10 and 9 bits", {0x80000000u, 0, 0, 0x01FF03FFu}, {"copy_rect", {0, 0, 0, 0, 1023, 511}}},
        {"draw area top left", {0xE3000000u | (300u << 10) | 100u}, {"set_draw_area", {100, 300, 0, 0}}},
        {"draw offset of all ones", {0xE53FFFFFu}, {"set_draw_offset", {-1, -1}}},
        {"texture window", {0xE2FFFFFFu}, {"set_texture_window", {0xFFFFF}}},
        {"mask bits", {0xE6000002u}, {"set_mask_bits", {0, 1}}},
        {"dither", {0xE1000200u}, {"set_dither", {1}}},
    };
    for (const BackendCase& c : cases) {
        // The reset puts the fields a command leaves alone back to zero, which is why the draw
        // area row can expect 0, 0 for its bottom right corner. The recording is emptied
        // afterwards, so calls made by the reset itself cannot satisfy a row.
        gpu_reset_state(0);
        g_rec = {};
        for (uint32_t w : c.words) gpu_write_gp0(w);
        // This has to be an assertion that stops the test, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(g_rec.of(c.expected.op).empty()) << c.what;
        EXPECT_EQ(g_rec.of(c.expected.op).back(), c.expected) << c.what;
    }
}

TEST_F(Gp0Execute, EnvironmentFields) {
    gp0({0xE3000000u | (300u << 10) | 100u});
    EXPECT_EQ(g_gpu.draw_area_left, 100u);
    EXPECT_EQ(g_gpu.draw_area_top, 300u);
    gp0({0xE53FFFFFu});
    EXPECT_EQ(g_gpu.draw_offset_x, -1);
    EXPECT_EQ(g_gpu.draw_offset_y, -1);
    // Set by hand first, so that the zero read afterwards must have been written by the 0xE1
    // command.
    g_gpu.texture_disable = 1;
    gp0({0xE1000800u}); // bit 11 is not the texture-disable bit here
    EXPECT_EQ(g_gpu.texture_disable, 0u);
}

TEST_F(Gp0Execute, DrawOffsetStatisticsOfTheFrame) {
    // The tick moves the running figures into the "last" set and restarts the count, so offsets
    // sent during earlier setup do not count here.
    gpu_vblank_tick(); // a frame of its own
    // The vertical offset is an 11-bit signed field starting at bit 11, so 0x7FE reads as -2. The
    // three commands therefore give minimum -2, maximum 9 and count 3.
    gp0({0xE5000000u | (5u << 11), 0xE5000000u | (0x7FEu << 11), 0xE5000000u | (9u << 11)});
    EXPECT_EQ(g_doff_min_this, -2);
    EXPECT_EQ(g_doff_max_this, 9);
    EXPECT_EQ(g_doff_cnt_this, 3);
    gpu_vblank_tick();
    EXPECT_EQ(g_doff_cnt_last, 3);
    EXPECT_EQ(g_doff_min_last, -2);
    EXPECT_EQ(g_doff_cnt_this, 0);
    gpu_vblank_tick(); // a frame without offsets keeps the last one that had some
    EXPECT_EQ(g_doff_cnt_last, 3);
}

TEST_F(Gp0Execute, CountersByKind) {
    // The counters run on from whatever came before, so the test keeps a copy of the state and
    // checks differences.
    const auto before = g_gpu;
    // Nine words here and four in the copy make the 13 words expected below. Parameter words count
    // as words but not as opcodes, and although three commands start with 0xE, the environment
    // counter rises by only two.
    gp0({0x00000000u, 0x01000000u, 0x02000000u, 0, 0, 0xE1000000u, 0xE6000000u, 0xE0000000u, 0x03000000u});
    gp0({0x80000000u, 0, 0, 0x00010001u});
    EXPECT_EQ(g_gpu.nop_count - before.nop_count, 2u);
    EXPECT_EQ(g_gpu.fill_count - before.fill_count, 1u);
    EXPECT_EQ(g_gpu.env_count - before.env_count, 2u);
    EXPECT_EQ(g_gpu.transfer_count - before.transfer_count, 1u);
    EXPECT_EQ(g_gpu.opcode_counts[0x03] - before.opcode_counts[0x03], 1u);
    EXPECT_EQ(g_gpu.gp0_word_count - before.gp0_word_count, 13u);
}

TEST_F(Gp0Execute, PolylineCommandsHaltWhenTheyReachExecution) {
    // Intake runs polylines itself; collected as a command they are refused.
    g_gpu.gp0_cmd_buf[0] = 0x48000000u;
    // Filling the buffer and the word count by hand goes round intake, which is the only way here
    // to hand a polyline opcode to gp0_execute_command.
    g_gpu.gp0_words_collected = 1;
    // The helper returns the reason text of the fatal stop, which must name both the opcode and
    // the complete command word.
    EXPECT_EQ(vdz_test::fatal_reason_of([] { gp0_execute_command(); }),
              "GPU GP0 unimplemented command 0x48 (word 0x48000000)");
}

// A fill and a drawing mode command both run, yet neither may send a wide view to the backend
// while no widescreen arena is registered.
TEST_F(Gp0Execute, NoViewWithoutAnchorOrArena) {
    gp0({0x02000000u, 0, 0x00010010u, 0xE1000000u});
    EXPECT_TRUE(g_rec.of("wide_set_view").empty());
}

TEST_F(Gp0Execute, UploadAndReadbackHistory) {
    // The upload history belongs to the process, not to the test, so its earlier length decides
    // which record is ours.
    uint32_t count_before = 0;
    psx::gpu::upload_history(&count_before);
    // Two by two pixels at (3, 4): four 16-bit pixels fill two data words.
    gp0({0xA0000000u, 3u | (4u << 16), 2u | (2u << 16), 0x11111111u, 0x22222222u});
    uint32_t count = 0;
    const auto* up = psx::gpu::upload_history(&count);
    // The history stops growing at kUploadRecords. If earlier tests have filled it, this upload
    // leaves no record and there is nothing to compare.
    if (count_before < psx::gpu::kUploadRecords) {
        ASSERT_EQ(count, count_before + 1);
        const auto& r = up[count - 1];
        EXPECT_EQ(r.x, 3);
        EXPECT_EQ(r.y, 4);
        EXPECT_EQ(r.words, 2u);
        EXPECT_EQ(r.first_words[1], 0x22222222u);
    }
    uint64_t total_before = 0;
    psx::gpu::readback_history(&total_before);
    // Three pixels of one row need two words, because the odd pixel still takes a whole word. The
    // third read therefore lies past the end of the transfer.
    gp0({0xC0000000u, 0, 0x00010003u});
    gpu_read_gpuread();
    gpu_read_gpuread();
    gpu_read_gpuread(); // after the end: the latch, not recorded
    uint64_t total = 0;
    const auto* rb = psx::gpu::readback_history(&total);
    ASSERT_EQ(total, total_before + 1);
    // The readback history is a ring of 256 whose running total never wraps with it, so the total
    // before the transfer, masked with 0xFF, is the slot that the transfer used.
    EXPECT_EQ(rb[total_before & 0xFF].w, 3);
    EXPECT_EQ(rb[total_before & 0xFF].words, 2u);
}

// The widescreen background arena's records take 16-bit x coordinates.
TEST_F(Gp0Execute, VertexXRuleOfTheBackgroundArena) {
    int32_t x = 0, y = 0;
    // This address lies 0x24 bytes into the arena registered further down. Until that happens, x
    // follows the usual 11-bit rule: 0xFC00 and 0x0400 have the same low 11 bits and both give
    // -1024.
    g_gpu.gp0_cmd_source_addr = 0x80010024u;
    parse_vertex(0x0000FC00u, &x, &y);
    EXPECT_EQ(x, -1024);
    parse_vertex(0x00000400u, &x, &y);
    EXPECT_EQ(x, -1024);

    gpu_ws_bg2d_set_host_arena(0x80010000u, 0x1000);
    // The wide rule needs more than an address inside the arena: this marker word must stand 24
    // bytes after the command's source. With it, 0x0400 keeps all 16 bits and reads as 1024.
    psx_write_word(0x80010024u + 24, 0x58364247u);
    parse_vertex(0x0000FC00u, &x, &y);
    EXPECT_EQ(x, -1024);
    parse_vertex(0x00000400u, &x, &y);
    EXPECT_EQ(x, 1024);
    // Only x is widened. The y half 0x7FF0 is still cut to 11 bits, 0x7F0, which is 2032 - 2048 =
    // -16.
    parse_vertex(0x7FF00400u, &x, &y);
    EXPECT_EQ(y, -16);

    // Four bytes further on, the word at source + 24 is no longer the marker, so the same vertex
    // falls back to -1024 although the address is still in the arena.
    g_gpu.gp0_cmd_source_addr = 0x80010028u; // not at a record start
    parse_vertex(0x00000400u, &x, &y);
    EXPECT_EQ(x, -1024);
    // The arena is global state; left registered, it would reach into later tests.
    gpu_ws_bg2d_set_host_arena(0, 0);
}

TEST_F(Gp0Execute, SplitHalvesAreNotedFromDrawingAreas) {
    gp1(0x03000000u);                           // display on
    // The range covers 0xC60 - 0x260 = 2560 video clocks, and the mode set next divides by 8,
    // giving 320 pixels. The two drawing areas, 0-159 and 160-319, are exactly its halves.
    gp1(0x06000000u | 0x260u | (0xC60u << 12)); // 320 wide
    gp1(0x08000001u);
    gp0({0xE3000000u, 0xE4000000u | (239u << 10) | 159u});        // left half
    gp0({0xE3000000u | 160u, 0xE4000000u | (239u << 10) | 319u}); // right half
    // The tick evaluates the halves seen during the frame and clears both flags, so left and right
    // read 0 while the verdict is 1.
    gpu_vblank_tick();
    int split = 0, left = 0, right = 0;
    gpu_vertical_split_debug(&split, &left, &right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(split, 1);
    // The verdict outlives frames without halves for eight ticks, so a short pause in drawing does
    // not end the split.
    for (int i = 0; i < 8; ++i) gpu_vblank_tick();
    EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 1);
    gpu_vblank_tick(); // the ninth VBlank without either half
    EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 0);
}

} // namespace
