// The GPU's diagnostic getters against transfers, commands and register states worked out
// by hand; the census export against rows formatted from the commands' own vertices.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "gpu/commands/gp0_execute.h"
#include "gpu/gpu_diagnostics.h"
#include "gpu/gpu_state.h"
#include "gpu_fixture.h"
#include "machine/memory/bus.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"
#include "support/temp_dir.h"

namespace {

using gpu_test::GpuTest;
using psx::gpu::g_gpu;

// Puts back the process-wide debug and census settings that these tests change, even when an
// assertion leaves a test early.
class GpuDiagnostics : public GpuTest {
  protected:
    // Clearing the pointer before the base class tears down keeps later uploads and readbacks from
    // recording this test's registers.
    void TearDown() override {
        debug_cpu_ptr = nullptr;
        g_debug_current_func_addr = 0;
        gpu_ws_census_set(0);
        GpuTest::TearDown();
    }
};

TEST_F(GpuDiagnostics, UploadHistoryKeepsTheFirst128WithTheirGuestContext) {
    // The upload history fills once per process and then stays as it is, so the number already
    // present decides whether the record contents can be checked at all.
    const int before = gpu_get_a0_count();
    // A stack 16 bytes below the end of 2 MiB of RAM: four words inside, six beyond.
    ctx.gpr[29] = 0x801FFFF0u;
    // By the MIPS register convention, 29 is sp, 31 is ra, 17 and 18 are s1 and s2, and 4 and 5
    // are a0 and a1. Each gets its own value, so a mix-up between two outputs shows.
    ctx.gpr[31] = 0x80012340u;
    ctx.gpr[17] = 0x11u;
    ctx.gpr[18] = 0x22u;
    ctx.gpr[4] = 0x44u;
    ctx.gpr[5] = 0x55u;
    // These are the last four words of RAM, 0x801FFFF0 to 0x801FFFFC. The ten-word stack capture
    // has to run past them.
    for (uint32_t k = 0; k < 4; ++k) psx_write_word(0x801FFFF0u + 4 * k, 0xCAFE0000u + k);
    debug_cpu_ptr = &ctx;
    g_debug_current_func_addr = 0x80045678u;
    s_frame_count = 321;

    // Each upload is one pixel at (i, 7) whose data word also carries i, so a record tells which
    // upload made it. The last two of the 130 find the history full.
    for (uint32_t i = 0; i < 130; ++i) gp0({0xA0000000u, i | (7u << 16), 1u | (1u << 16), 0xBEEF0000u | i});

    EXPECT_EQ(gpu_get_a0_count(), 128);
    uint16_t x = 0xAAAA;
    uint32_t words = 0xAAAAAAAAu;
    // The only valid indices are 0 to 127. The outputs hold a pattern beforehand, so a write on
    // the failing path would be noticed.
    EXPECT_EQ(gpu_get_a0_history(128, &x, nullptr, nullptr, nullptr, nullptr, nullptr, &words), 0);
    EXPECT_EQ(gpu_get_a0_history(-1, &x, nullptr, nullptr, nullptr, nullptr, nullptr, &words), 0);
    EXPECT_EQ(x, 0xAAAA) << "nothing written for an index outside the history";
    EXPECT_EQ(gpu_get_a0_extra(128, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(gpu_get_a0_src(128, nullptr, nullptr, nullptr, nullptr), 0);
    // Null outputs are skipped one by one, and the return value still reports that the record
    // exists.
    EXPECT_EQ(gpu_get_a0_history(127, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);

    // The limits above hold whoever filled the history, but record 5 is upload 5 only if this test
    // began with an empty one.
    if (before != 0) GTEST_SKIP() << "earlier uploads in this process own the history";
    const int i = 5;
    uint16_t y = 0, w = 0, h = 0;
    uint32_t first = 0, second = 0xAAAAAAAAu;
    ASSERT_EQ(gpu_get_a0_history(i, &x, &y, &w, &h, &first, &second, &words), 1);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(first, 0xBEEF0005u);
    EXPECT_EQ(second, 0u) << "a one-pixel upload takes one word";
    EXPECT_EQ(words, 1u);

    uint32_t func = 0, sp = 0, ra = 0, s1 = 0, stack[10];
    // The pattern makes sure that the six words beyond RAM are really written as zero and not just
    // left alone.
    std::memset(stack, 0xAA, sizeof stack);
    ASSERT_EQ(gpu_get_a0_extra(i, &func, &sp, &ra, &s1, stack), 1);
    EXPECT_EQ(func, 0x80045678u);
    EXPECT_EQ(sp, 0x801FFFF0u);
    EXPECT_EQ(ra, 0x80012340u);
    EXPECT_EQ(s1, 0x11u);
    const uint32_t expected_stack[10] = {0xCAFE0000u, 0xCAFE0001u, 0xCAFE0002u, 0xCAFE0003u, 0, 0, 0, 0, 0, 0};
    // Stack words 0 to 3 come from RAM; 4 to 9 would start at 0x80200000 and are reported as zero.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(stack[k], expected_stack[k]) << "stack word " << k;

    uint32_t s2 = 0, a0 = 0, a1 = 0, frame = 0;
    ASSERT_EQ(gpu_get_a0_src(i, &s2, &a0, &a1, &frame), 1);
    EXPECT_EQ(s2, 0x22u);
    EXPECT_EQ(a0, 0x44u);
    EXPECT_EQ(a1, 0x55u);
    EXPECT_EQ(frame, 321u);
}

TEST_F(GpuDiagnostics, ReadbackRingKeepsTheLast256OldestFirst) {
    // The total keeps counting after the ring is full, whereas the count below stops at 256, so
    // only the total is compared with its earlier value.
    const uint64_t before = gpu_get_c0_total();
    // Pixel k of row 100 holds 0x1000 + k. The loop includes k = 300 because the readback at x =
    // 299 also fetches its right-hand neighbour.
    for (int k = 0; k <= 300; ++k) px(k, 100) = static_cast<uint16_t>(0x1000 + k);
    ctx.gpr[29] = 0x801F0000u;
    ctx.gpr[17] = 0x77u;
    debug_cpu_ptr = &ctx;
    g_debug_current_func_addr = 0x80099990u;
    // Each round changes both x and the frame number, so either one identifies the readback. The
    // single GPUREAD takes the whole one-pixel transfer, which leaves the GPU ready for the next
    // command.
    for (uint32_t i = 0; i < 300; ++i) {
        s_frame_count = 5000 + i;
        gp0({0xC0000000u, i | (100u << 16), 1u | (1u << 16)});
        gpu_read_gpuread();
    }
    EXPECT_EQ(gpu_get_c0_total(), before + 300);
    EXPECT_EQ(gpu_get_c0_count(), 256);

    // i = 0 is the 45th readback: 300 - 256 = 44 older ones have been overwritten.
    uint16_t x = 0, y = 0, w = 0, h = 0;
    uint32_t func = 0, sp = 0, s1 = 0, first = 0, second = 0xAAAAAAAAu, words = 0;
    // Index 0 means the oldest record still kept, not ring slot 0. Here that is readback 44, so x
    // is 44, its pixel is 0x102C and the neighbour is 0x102D.
    ASSERT_EQ(gpu_get_c0_history(0, &x, &y, &w, &h, &func, &sp, &s1, &first, &second, &words), 1);
    EXPECT_EQ(x, 44);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(func, 0x80099990u);
    EXPECT_EQ(sp, 0x801F0000u);
    EXPECT_EQ(s1, 0x77u);
    // The low half is the pixel, the high half the pixel just right of the rectangle.
    EXPECT_EQ(first, 0x102D102Cu);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(words, 1u);
    // Readback 44 ran in frame 5000 + 44.
    EXPECT_EQ(gpu_get_c0_frame(0), 5044);

    // Index 255 is the newest record, i = 299, made in frame 5299. All outputs but x are null,
    // which the getter accepts.
    ASSERT_EQ(
        gpu_get_c0_history(255, &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        1);
    EXPECT_EQ(x, 299);
    EXPECT_EQ(gpu_get_c0_frame(255), 5299);
    EXPECT_EQ(
        gpu_get_c0_history(256, &x, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        0);
    EXPECT_EQ(gpu_get_c0_history(-1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr),
              0);
    // An index outside the ring gives 0, which a caller cannot tell from a record made in frame 0.
    EXPECT_EQ(gpu_get_c0_frame(256), 0);
    EXPECT_EQ(gpu_get_c0_frame(-1), 0);

    // Slots are handed out by the running total, so the fixed position below is right only when
    // this test made the first readback of the process.
    if (before != 0) return;
    uint64_t total = 0;
    const auto* ring = psx::gpu::readback_history(&total);
    EXPECT_EQ(ring[44].x, 44) << "the oldest kept sits at ring position 300 & 0xFF";
}

TEST_F(GpuDiagnostics, CountersAndDrawingArea) {
    uint64_t nop0, fill0, draw0, env0, transfer0;
    // These counters add up over the whole process, so the values taken here are subtracted from
    // the later ones.
    gpu_get_gp0_stats(&nop0, &fill0, &draw0, &env0, &transfer0);
    const uint64_t words0 = gpu_get_gp0_count();
    const int e3_0 = gpu_get_opcode_count(0xE3), fill_op0 = gpu_get_opcode_count(0x02);

    gp0({0x00000000u});                                        // nop
    gp0({0x02000000u, 0u, 0x00010010u});                       // fill
    gp0({0xE3000000u | 16u | (8u << 10)});                     // area top-left (16, 8)
    gp0({0xE4000000u | 300u | (200u << 10)});                  // area bottom-right (300, 200)
    gp0({0xE5000000u | 0x7FFu | (0x7FEu << 11)});              // offset (-1, -2)
    // The four commands from here upwards that carry parameters or set the environment add words
    // unevenly: all seven together are 1 + 3 + 1 + 1 + 1 + 4 + 4 = 15 words, of which three
    // commands are environment settings.
    gp0({0x20000000u, 0x00000000u, 0x00000010u, 0x00100000u}); // flat triangle
    gp0({0x80000000u, 0u, 0u, 0x00010001u});                   // VRAM copy

    uint64_t nop, fill, draw, env, transfer;
    gpu_get_gp0_stats(&nop, &fill, &draw, &env, &transfer);
    EXPECT_EQ(nop - nop0, 1u);
    EXPECT_EQ(fill - fill0, 1u);
    EXPECT_EQ(draw - draw0, 1u);
    EXPECT_EQ(env - env0, 3u);
    EXPECT_EQ(transfer - transfer0, 1u);
    EXPECT_EQ(gpu_get_gp0_count() - words0, 15u);
    EXPECT_EQ(gpu_get_opcode_count(0xE3) - e3_0, 1);
    EXPECT_EQ(gpu_get_opcode_count(0x02) - fill_op0, 1);
    // Every output may be null; the call must simply return.
    gpu_get_gp0_stats(nullptr, nullptr, nullptr, nullptr, nullptr);

    // The six values are left, top, right, bottom, then the x and y drawing offsets, with 0x7FF
    // and 0x7FE sign-extended from 11 bits to -1 and -2.
    int32_t area[6];
    gpu_get_draw_area(area);
    const int32_t expected[6] = {16, 8, 300, 200, -1, -2};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(area[k], expected[k]) << "value " << k;
    gpu_get_draw_area(nullptr);
}

// Once made, the census ring stays for the rest of the process, so this case can be tested only
// before any test has switched the census on.
TEST_F(GpuDiagnostics, CensusWithoutRingWritesNothing) {
    if (psx::gpu::census_records()) GTEST_SKIP() << "an earlier test in this process made the ring";
    vdz_test::TempDir tmp;
    const auto path = tmp / "census.csv";
    // Without a ring the export returns 0 before it creates a file, unlike an empty range on an
    // existing ring, which still produces a header.
    EXPECT_EQ(gpu_ws_census_dump(0, 0xFFFFFFFFu, path.c_str()), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(GpuDiagnostics, CensusExportWritesTheRowsOfTheFrameRange) {
    vdz_test::TempDir tmp;
    // The census reads its cam_x and cam_y columns as signed halfwords from these two addresses,
    // so the rows below must show -5 and 7.
    psx_write_half(0x1F800176u, static_cast<uint16_t>(-5));
    psx_write_half(0x1F800186u, 7);
    gp0({0xE3000000u | 16u}); // base x 16
    const uint64_t seq0 = gpu_ws_census_seq();
    gpu_ws_census_set(1);
    s_frame_count = 7001;
    // The row takes x and y from the first vertex, (10, 20), and xmin and xmax from all three, 5
    // and 30.
    gp0({0x20000000u, 0x0014000Au, 0x0028001Eu, 0x003C0005u}); // (10,20) (30,40) (5,60)
    s_frame_count = 7002;
    // 0x7FD is -3 in 11 bits. For a rectangle only the corner counts: xmin and xmax are both -3
    // although it is 4 pixels wide.
    gp0({0x60000000u, 0x000207FDu, 0x00040004u}); // rectangle at (-3, 2)
    s_frame_count = 7003;
    // Recorded in frame 7003, so it counts in the sequence but must be missing from the export of
    // 7001 to 7002.
    gp0({0x20000000u, 0x00000001u, 0x00000002u, 0x00000003u});
    gpu_ws_census_set(0);
    gp0({0x20000000u, 0x00000001u, 0x00000002u, 0x00000003u}); // not recorded
    EXPECT_EQ(gpu_ws_census_seq() - seq0, 3u);

    const auto path = tmp / "census.csv";
    // An existing file must be replaced completely; with appending, the comparison below would
    // find the old line.
    vdz_test::write_file(path, "an older dump\n");
    EXPECT_EQ(gpu_ws_census_dump(7001, 7002, path.c_str()), 2u);
    EXPECT_EQ(vdz_test::read_file(path),
              "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n"
              "7001,0xFFFFFFFF,-5,7,10,20,5,30,16,0x20,0\n"
              "7002,0xFFFFFFFF,-5,7,-3,2,-3,-3,16,0x60,0\n");

    // A range whose first frame is after its last matches nothing, but the file is still written
    // with its heading alone.
    const auto reversed = tmp / "reversed.csv";
    EXPECT_EQ(gpu_ws_census_dump(7003, 7001, reversed.c_str()), 0u);
    EXPECT_EQ(vdz_test::read_file(reversed), "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n");
}

TEST_F(GpuDiagnostics, CensusExportToAnUncreatablePathChangesNothing) {
    vdz_test::TempDir tmp;
    gpu_ws_census_set(1);
    s_frame_count = 7100;
    gp0({0x20000000u, 0x00000001u, 0x00000002u, 0x00000003u});
    const uint64_t seq = gpu_ws_census_seq();
    const auto path = tmp / "no-such-folder" / "census.csv";
    // Failure to open the file returns 0xFFFFFFFF, so it cannot be confused with an export of zero
    // rows.
    EXPECT_EQ(gpu_ws_census_dump(7100, 7100, path.c_str()), 0xFFFFFFFFu);
    EXPECT_FALSE(std::filesystem::exists(tmp / "no-such-folder"));
    // The folder must be empty: neither the missing parent nor some partial file may be left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), std::filesystem::directory_iterator{}), 0);
    EXPECT_EQ(gpu_ws_census_seq(), seq);
    // Recording was on during the failed export and has to continue, which the next triangle shows
    // by raising the sequence by one.
    gp0({0x20000000u, 0x00000001u, 0x00000002u, 0x00000003u});
    EXPECT_EQ(gpu_ws_census_seq(), seq + 1) << "the census still records";
    EXPECT_EQ(gpu_ws_census_dump(7100, 7100, nullptr), 0xFFFFFFFFu);
}

// Returns the full register dump. When the buffer is big enough, the reported length equals the
// length of the text, and that is checked on each use.
std::string dump_line() {
    char buf[4096];
    const int n = gpu_cosim_dump(buf, sizeof buf);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    return buf;
}

TEST_F(GpuDiagnostics, RegisterDumpPrintsTheBitPatterns) {
    gp0({0xE1000000u});          // texture page 0
    gp0({0xE5000000u | 0x7FFu}); // offset (-1, 0)
    const std::string line = dump_line();
    // rfind with start position 0 can match only at the beginning, so this tests the prefix.
    EXPECT_EQ(line.rfind(" texpage_x 0 texpage_y 0 semi_transparency 0 ", 0), 0u) << line;
    // Values are printed as unsigned hexadecimal, so an offset of -1 appears as ffffffff.
    EXPECT_NE(line.find(" draw_offset_x ffffffff draw_offset_y 0 hres1 "), std::string::npos) << line;
    // The last command is complete and the intake state is back at 0, but its word stays in the
    // buffer and is part of the dump.
    EXPECT_NE(line.find(" gp0_state 0 gp0_cmd_buf0 e50007ff gp0_cmd_buf1 "), std::string::npos) << line;
    EXPECT_NE(line.find(" gp0_cmd_buf15 "), std::string::npos) << line;
    const std::string tail = " vram_read_col 0 vram_read_row 0\n";
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

TEST_F(GpuDiagnostics, RegisterDumpIntoAShortBufferIsCutAndTerminated) {
    gp0({0xE1000000u});
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    // " texpage_x 0" is 12 characters: cut after 9, the item's end is reported.
    EXPECT_EQ(gpu_cosim_dump(buf, 10), 12);
    EXPECT_STREQ(buf, " texpage_");
    // Index 10 is the first byte outside the stated size and must keep its fill.
    EXPECT_EQ(buf[10], '#');
    // A buffer that just holds the first item: the second is the last one tried.
    EXPECT_EQ(gpu_cosim_dump(buf, 13), 24);
    EXPECT_STREQ(buf, " texpage_x 0");

    // A null buffer or a size of zero gives 0, and with size zero not even a terminator is
    // written.
    EXPECT_EQ(gpu_cosim_dump(nullptr, 100), 0);
    buf[0] = '#';
    EXPECT_EQ(gpu_cosim_dump(buf, 0), 0);
    EXPECT_EQ(buf[0], '#');
}

// Needs no fixture, because it sends no commands: the ring has no capacity here, and each query
// must still answer in a defined way.
TEST(GpuGp0Ring, ReportsAnEmptyRing) {
    EXPECT_EQ(gpu_gp0_ring_total(), 0u);
    EXPECT_EQ(gpu_gp0_ring_capacity(), 0u);
    EXPECT_EQ(gpu_gp0_ring_max_words(), 12u);
    gpu_gp0_ring_set_frozen(1);
    uint32_t out[64] = {};
    EXPECT_EQ(gpu_gp0_ring_dump_frame(1, out, 64), 0);
    // Starting from 9 shows that the span of an empty ring is written as 0 to 0 rather than left
    // unset.
    uint32_t first = 9, last = 9;
    gpu_gp0_ring_frame_span(&first, &last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
    gpu_gp0_ring_frame_span(nullptr, nullptr);
}

} // namespace
