// The cycle-timed model cold-started on a fresh machine: GP0 words through the GPU port,
// time through the device service, drawing through the dispatch sink into VRAM by the
// reference rules (pixels worked out by hand), texture costs taken off the model's budget.
#include <gtest/gtest.h>

#include <cstring>

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/gpu_state.h"
#include "gpu/source/source_dispatch_sink.h"
#include "gpu/source/source_gpu_runtime.h"
#include "gpu/source/source_timed_fifo.h"
#include "machine/clock/guest_clock.h"
#include "support/test_bios_backend.h"

namespace {

int32_t budget() {
    SourceCommandState c{};
    source_gpu_runtime_copy(nullptr, &c);
    return c.budget;
}

uint16_t px(int x, int y) { return vram[y * 1024 + x]; }

class SourceSink : public ::testing::Test {
  protected:
    CPUState ctx{};
    void SetUp() override {
        psx::source_gpu::reset_for_tests();
        vdz_test::reset_machine(&ctx); // the GPU's start-up installs the sink
        ASSERT_EQ(psx_get_cycle_count(), 0u);
        source_gpu_runtime_init();
    }
    void TearDown() override {
        psx::source_gpu::reset_for_tests();
        vdz_test::reset_machine(&ctx);
    }
    // Lets the GPU finish whatever it is busy with.
    static void pass_time() {
        psx_cycle_count += 5000;
        psx_devices_service_to_now();
    }
    static void send(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) gpu_write_gp0(w);
    }
    // Everything before the textured triangle; the budget right after it.
    static int32_t draw_stream() {
        send({0xE3000000u, 0xE4000000u | 1023u | (511u << 10), 0xE5000000u});
        send({0x020000FFu, 0x00000000u, 0x00040010u}); // red fill 16 x 4 at (0,0)
        pass_time();
        send({0x2000FF00u, 0x00000020u, 0x00000028u, 0x00080020u}); // green (32,0) (40,0) (32,8)
        pass_time();
        send({0x60FF0000u, 0x00000040u, 0x00020004u}); // blue 4 x 2 at (64,0)
        pass_time();
        send({0x80000000u, 0x00000000u, 0x00000064u, 0x00040010u}); // (0,0) -> (100,0), 16 x 4
        pass_time();
        send({0xA0000000u, 0x000A00C8u, 0x00010002u, 0x7FFF1234u}); // two pixels at (200,10)
        pass_time();
        send({0xA0000000u, 0x01000000u, 0x00010002u, 0x001F0000u}); // CLUT at (0,256): 0, red
        pass_time();
        send({0xA0000000u, 0x00000100u, 0x00010001u, 0x00001111u}); // texels 1,1,1,1 at (256,0)
        pass_time();
        // Raw 4-bit textured: page 4, CLUT (0,256); (300,100) (304,100) (300,104) with u,v
        // (0,0) (3,0) (0,3).
        send({0x25000000u, 0x0064012Cu, 0x40000000u, 0x00640130u, 0x00040003u, 0x0068012Cu, 0x00000300u});
        return budget();
    }
};

TEST_F(SourceSink, AStreamDrawsByTheReferenceRules) {
    const uint64_t fills = psx::gpu::g_gpu.fill_count;
    const uint32_t textured = psx::gpu::g_gpu.opcode_counts[0x25];
    draw_stream();
    pass_time();
    // Fill: whole rows of 16, colour reduced to 15 bits.
    EXPECT_EQ(px(0, 0), 0x001F);
    EXPECT_EQ(px(15, 3), 0x001F);
    EXPECT_EQ(px(16, 0), 0x0000);
    EXPECT_EQ(px(0, 4), 0x0000);
    // Triangle: row y spans [32, 40 - y), the bottom row left out.
    EXPECT_EQ(px(32, 0), 0x03E0);
    EXPECT_EQ(px(39, 0), 0x03E0);
    EXPECT_EQ(px(40, 0), 0x0000);
    EXPECT_EQ(px(32, 7), 0x03E0);
    EXPECT_EQ(px(33, 7), 0x0000);
    EXPECT_EQ(px(32, 8), 0x0000);
    // Rectangle.
    EXPECT_EQ(px(64, 0), 0x7C00);
    EXPECT_EQ(px(67, 1), 0x7C00);
    EXPECT_EQ(px(68, 0), 0x0000);
    EXPECT_EQ(px(64, 2), 0x0000);
    // Copy of the fill.
    EXPECT_EQ(px(100, 0), 0x001F);
    EXPECT_EQ(px(115, 3), 0x001F);
    EXPECT_EQ(px(116, 0), 0x0000);
    // Upload.
    EXPECT_EQ(px(200, 10), 0x1234);
    EXPECT_EQ(px(201, 10), 0x7FFF);
    // Textured: only row 100 reads texel row 0 (index 1, red); the rows below read index 0,
    // which is transparent.
    for (int x = 300; x < 304; ++x) EXPECT_EQ(px(x, 100), 0x001F) << x;
    EXPECT_EQ(px(304, 100), 0x0000);
    EXPECT_EQ(px(300, 101), 0x0000);

    EXPECT_EQ(psx::gpu::g_gpu.fill_count - fills, 1u);
    EXPECT_EQ(psx::gpu::g_gpu.opcode_counts[0x25] - textured, 1u);
}

int32_t without_texture_cost(const SourceDispatchRecord* r) {
    gpu_source_dispatch(r);
    return 0;
}

TEST_F(SourceSink, TextureCostsComeOffTheBudget) {
    const int32_t with = draw_stream();
    TearDown();
    SetUp();
    source_gpu_runtime_set_dispatch_sink(without_texture_cost);
    const int32_t without = draw_stream();
    // The CLUT's 16 entries, and one cache line for each texel row read: v = 0, 1, 2 (rows
    // 100, 101, 102; row 103 reads v = 2 again).
    EXPECT_EQ(without - with, 16 + 3 * 4);
}

TEST_F(SourceSink, TheStateSectionCarriesTheModelBehindTheFifoBlock) {
    psx::gpu::timed_fifo_select_for_tests(3);
    draw_stream();
    const uint32_t size = gpu_snapshot_bytes();
    // Register block, "GSQ1" block, "SGR1" snapshot, texture and CLUT caches.
    ASSERT_EQ(size, 296u + 236u + 552u + 4624u);
    std::vector<uint8_t> saved(size);
    gpu_snapshot_write(saved.data());
    EXPECT_EQ(saved[296 + 4], 3 + 0x20); // the model word marks the running model
    EXPECT_EQ(std::string(saved.begin() + 532, saved.begin() + 536), "SGR1");
    SourceCommandState before{};
    source_gpu_runtime_copy(nullptr, &before);

    pass_time();
    send({0x02000000u, 0x00000000u, 0x00100010u});
    ASSERT_EQ(gpu_snapshot_read(saved.data(), size), 1);
    SourceCommandState after{};
    source_gpu_runtime_copy(nullptr, &after);
    EXPECT_EQ(after.budget, before.budget);
    EXPECT_EQ(after.last_service_cycle, before.last_service_cycle);
    EXPECT_EQ(after.polygons_started, before.polygons_started);

    // A cache line marked valid with 2 spoils the whole section.
    std::vector<uint8_t> bad = saved;
    bad[296 + 236 + 552 + 12] = 2;
    EXPECT_EQ(gpu_snapshot_validate(bad.data(), size), 0);
    // With a tail every field is range-checked: a draw offset x of -1025 spoils it.
    bad = saved;
    const uint32_t below = static_cast<uint32_t>(-1025);
    std::memcpy(bad.data() + 64, &below, 4);
    EXPECT_EQ(gpu_snapshot_validate(bad.data(), size), 0);
    psx::gpu::timed_fifo_select_for_tests(0);
}

} // namespace
