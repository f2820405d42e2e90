// Catch-up in step with guest time, the output ring and its hooks, noise, the main
// volume and the reverb.
#include "spu_fixture.h"

namespace spu_test {
namespace {

using psx::spu::g_spu;

std::vector<int32_t> g_blocks;
uint32_t g_stamp = 0;
// Records block sizes and numbers every frame, so the ring's contents can be told apart.
void stamping_overlay(int16_t* frames, int32_t count) {
    g_blocks.push_back(count);
    for (int32_t i = 0; i < count; ++i) {
        frames[2 * i] = (int16_t)(g_stamp & 0x7FFF);
        frames[2 * i + 1] = (int16_t)(g_stamp >> 15);
        ++g_stamp;
    }
}
int g_gate = 0;
int gate() { return g_gate; }

class SpuMixTest : public SpuTest {
  protected:
    void SetUp() override {
        SpuTest::SetUp();
        g_blocks.clear();
        g_stamp = 0;
        g_gate = 0;
    }
};

TEST_F(SpuMixTest, FramesFollowGuestCyclesInBlocksOf2048) {
    spu_set_pcm_overlay(stamping_overlay);
    psx_cycle_count = 767;
    spu_catch_up();
    EXPECT_EQ(spu_output_available(), 0u);
    psx_cycle_count = 768;
    spu_catch_up();
    EXPECT_EQ(spu_output_available(), 1u);

    spu_output_flush();
    g_blocks.clear();
    psx_cycle_count = 768 + 3000 * 768 + 767;
    spu_catch_up();
    EXPECT_EQ(g_blocks, (std::vector<int32_t>{2048, 952}));
    EXPECT_EQ(spu_output_available(), 3000u);
    psx_cycle_count += 1;
    spu_catch_up();
    EXPECT_EQ(spu_output_available(), 3001u) << "the remainder carried over";
}

TEST_F(SpuMixTest, AClockSetBackReanchorsWithoutRendering) {
    psx_cycle_count = 100 * 768;
    spu_catch_up();
    ASSERT_EQ(spu_output_available(), 100u);
    psx_cycle_count = 10 * 768;
    spu_catch_up();
    EXPECT_EQ(spu_output_available(), 100u);
    psx_cycle_count += 767;
    spu_catch_up();
    EXPECT_EQ(spu_output_available(), 100u);
    psx_cycle_count += 1;
    spu_catch_up();
    EXPECT_EQ(spu_output_available(), 101u);
}

TEST_F(SpuMixTest, AFullRingKeepsTheNewestFrames) {
    spu_set_pcm_overlay(stamping_overlay);
    frames(16384);
    ASSERT_EQ(spu_output_available(), 16384u);
    EXPECT_EQ(spu_output_overflow_drops(), 0u);
    frames(10);
    EXPECT_EQ(spu_output_available(), 16384u);
    EXPECT_EQ(spu_output_overflow_drops(), 10u);
    std::vector<int16_t> out(2 * 16384);
    ASSERT_EQ(spu_output_pop(out.data(), 20000), 16384u);
    EXPECT_EQ(out[0], 10) << "frames 0..9 were pushed out";
    EXPECT_EQ(out[2 * 16383], (int16_t)(16393 & 0x7FFF));
    EXPECT_EQ(out[2 * 16383 + 1], 0);
    EXPECT_EQ(spu_output_available(), 0u);
}

TEST_F(SpuMixTest, RingOperations) {
    spu_set_pcm_overlay(stamping_overlay);
    frames(8);
    int16_t two[4];
    EXPECT_EQ(spu_output_pop(nullptr, 4), 0u);
    EXPECT_EQ(spu_output_pop(two, 0), 0u);
    spu_output_drop(3);
    ASSERT_EQ(spu_output_pop(two, 2), 2u);
    EXPECT_EQ(two[0], 3);
    EXPECT_EQ(two[2], 4);
    spu_output_drop(100);
    EXPECT_EQ(spu_output_available(), 0u);
    frames(2);
    spu_output_flush();
    EXPECT_EQ(spu_output_available(), 0u);
}

TEST_F(SpuMixTest, AClosedGateRendersButQueuesNothing) {
    w(0x1AA, kCtrlIrq);
    w(0x1A4, 0x0800 / 8); // voice 1's capture area, written every frame
    w(0x1A6, 0);
    g_gate = 1;
    spu_set_output_gate(gate);
    frames(300);
    EXPECT_EQ(spu_output_available(), 0u);
    SpuDebugInfo info;
    spu_debug_info(&info);
    EXPECT_EQ(info.render_frames, 300u);
    SpuGlobalState gs;
    spu_get_global_state(&gs);
    EXPECT_EQ(gs.capture_pos, 600u & 0x3FF);
    EXPECT_EQ(i_stat & (1u << 9), 1u << 9) << "the capture write still fires the interrupt";
    g_gate = 0;
    frames(5);
    EXPECT_EQ(spu_output_available(), 5u);
}

TEST_F(SpuMixTest, HooksSurviveInit) {
    spu_set_pcm_overlay(stamping_overlay);
    spu_init();
    frames(3);
    EXPECT_EQ(g_blocks.size(), 1u);
}

TEST_F(SpuMixTest, DisabledSpuIsSilentWhateverPlays) {
    upload(0x1000, block(0x00, 0x02, std::vector<uint8_t>(28, 7)));
    voice(0, 0x1000, 0x1000);
    w(0x180, 0x3FFF);
    w(0x182, 0x3FFF);
    key_on(1);
    frames(100);
    std::vector<int16_t> out(200);
    ASSERT_EQ(spu_output_pop(out.data(), 100), 100u);
    for (int16_t s : out) EXPECT_EQ(s, 0);
    SpuDebugInfo info;
    spu_debug_info(&info);
    EXPECT_EQ(info.nonzero_frames, 0u);
}

// The noise generator as the hardware documentation gives it: shift in
// 1 ^ bit15 ^ bit12 ^ bit11 ^ bit10. At the fastest rate (SPUCNT bits 8..13 all set) the
// timer loses 7 and gains 4 twice: one step a frame.
TEST_F(SpuMixTest, NoiseStepsItsShiftRegister) {
    w(0x1AA, 0xBF00);
    const uint16_t want[] = {0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F,
                             0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFE};
    for (uint16_t level : want) {
        frames(1);
        SpuGlobalState gs;
        spu_get_global_state(&gs);
        EXPECT_EQ(gs.noise_lfsr, level);
    }
}

// A voice playing a constant: the mix scales its output by the voice volume, then by
// the main volume, both as (a * b) >> 15.
TEST_F(SpuMixTest, MainAndVoiceVolumesScaleTheMix) {
    w(0x1AA, kCtrlOn);
    upload(0x1000, block(0x00, 0x07, std::vector<uint8_t>(28, 2))); // 8192, looping on itself
    voice(1, 0x1000, 0x1000, kAdsrFastLo, kAdsrHoldHi, 0x2000);     // 0x4000: half
    w(0x180, 0x3FFF);
    w(0x182, 0x1000);
    key_on(2);
    frames(40);
    const int32_t o = voice1_capture(40);
    // Steady state: (8192 * 32640) >> 15 = 8160 at full level 32759: 8157.
    EXPECT_EQ(o, 8157);
    std::vector<int16_t> out(80);
    ASSERT_EQ(spu_output_pop(out.data(), 40), 40u);
    const int32_t dry = (o * 0x4000) >> 15;
    EXPECT_EQ(out[78], (dry * 0x7FFE) >> 15);
    EXPECT_EQ(out[79], (dry * 0x2000) >> 15);
}

// Reverb at half rate with only the same-side reflection live (vIIR = vLIN = 0.5, every
// other volume 0, mLSAME one unit in): each step writes y = ((Lin - y') * vIIR >> 15) + y'
// one halfword further on, y' being the value the step before wrote.
TEST_F(SpuMixTest, ReverbSameSideReflectionAsWorkedByHand) {
    upload(0x1000, block(0x00, 0x07, std::vector<uint8_t>(28, 2)));
    voice(1, 0x1000, 0x1000);
    w(0x0010 + 2, 0); // right silent
    key_on(2);
    w(0x1AA, kCtrlOn);
    frames(40); // steady: voice 1 gives 8157, 8157 * 0x7FFE >> 15 = 8156 on the left
    ASSERT_EQ(voice1_capture(40), 8157);

    w(0x1DC4 - 0x1C00, 0x4000); // vIIR
    w(0x1DFC - 0x1C00, 0x4000); // vLIN
    w(0x1DD4 - 0x1C00, 0x0001); // mLSAME
    w(0x1A2, 0xE000);           // work area at 0x70000
    w(0x198, 0x0002);           // voice 1 into the reverb
    w(0x1AA, kCtrlOn | 0x80);
    frames(8); // frames 41..48: four reverb steps on the odd frames
    // Lin = 8156 * 0x4000 >> 15 = 4078; y1 = 2039, y2 = 2039 + 1019 = 3058,
    // y3 = 3058 + 510 = 3568, y4 = 3568 + 255 = 3823.
    EXPECT_EQ(ram16(0x70008), 2039);
    EXPECT_EQ(ram16(0x7000A), 3058);
    EXPECT_EQ(ram16(0x7000C), 3568);
    EXPECT_EQ(ram16(0x7000E), 3823);
    SpuGlobalState gs;
    spu_get_global_state(&gs);
    EXPECT_EQ(gs.reverb_cur, 0x70008u);

    // Without SPUCNT bit 7 the reverb reads but never writes.
    w(0x1AA, kCtrlOn);
    frames(8);
    EXPECT_EQ(ram16(0x70010), 0);
}

TEST_F(SpuMixTest, ReverbAddressWrapsInsideTheWorkArea) {
    w(0x1A2, 0xFFFE); // the last 16 bytes of sound RAM
    w(0x1AA, kCtrlOn | 0x80);
    w(0x1DD4 - 0x1C00, 0x0003);
    for (int i = 0; i < 64; ++i) {
        frames(1);
        EXPECT_GE(g_spu.reverb_cur, 0x7FFF0u);
        EXPECT_LT(g_spu.reverb_cur, 0x80000u);
    }
    for (uint32_t a = 0; a < 0x1000; a += 2) EXPECT_EQ(ram16(a), 0) << a;
}

} // namespace
} // namespace spu_test
