// The voice pipeline against hand-worked ADPCM decodes, envelopes and pitch steps.
#include "spu_fixture.h"

namespace spu_test {
namespace {

using psx::spu::g_spu;

// Seven blocks, each worked by hand with sample = (nibble << 12 >> shift) + (f0*s1 + f1*s2 + 32) >> 6.
TEST_F(SpuTest, AdpcmBlocksDecodeAsWorkedByHand) {
    w(0x1AA, kCtrlOn);
    upload(0x1000, cat({
                       block(0x00, 0, {1, 2, 8, 0xF, 0, 7}), // shift 0, filter 0
                       block(0x14, 0, {7, 7, 0, 0}),         // filter 1 (60, 0), shift 4
                       block(0x00, 0, {}),                   // a block that ends in known history ...
                       block(0x2C, 0, {0, 0, 0xF}),          // ... for filter 2 (115, -52), shift 12
                       block(0x5C, 0, {7}),                  // header >= 0x50: filter 0
                       block(0x0D, 0, {7, 8}),               // shift 13 decodes as 12
                       block(0x10, 0, {7, 7, 8}),            // filter 1, shift 0: clamping
                   }));
    // Block 2 ends with samples 26 = 1 << 12 and 27 = -2 << 12.
    {
        std::vector<uint8_t> b = block(0x00, 0, {});
        b[15] = 0xE1;
        upload(0x1020, b);
    }
    // Block 5 ends with sample 27 = 7 (shift 12).
    {
        std::vector<uint8_t> b = block(0x0D, 0, {7, 8});
        b[15] = 0x70;
        upload(0x1050, b);
    }
    voice(0, 0x1000, 0x4000); // four samples a frame: a new block every seventh frame
    key_on(1);

    auto expect_block = [&](int k, std::vector<int16_t> want) {
        SCOPED_TRACE(k);
        frames(k == 0 ? 1 : 7);
        for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(g_spu.voice[0].block()[i], want[i]) << "sample " << i;
    };
    expect_block(0, {4096, 8192, -32768, -4096, 0, 28672, 0});
    // 1792; 1792 + (60*1792+32)>>6 = 3472; (60*3472+32)>>6 = 3255; (60*3255+32)>>6 = 3052.
    expect_block(1, {1792, 3472, 3255, 3052});
    expect_block(2, {0, 0, 0});
    // s1 = -8192, s2 = 4096: (115*-8192 - 52*4096 + 32)>>6 = -18048 (rounded down);
    // then -25774; then (115*-25774 - 52*-18048 + 32)>>6 = -31649, plus nibble -1: -31650.
    expect_block(3, {-18048, -25774, -31650});
    expect_block(4, {7, 0});
    expect_block(5, {7, -8});
    // 28672 + 7 = 28679; 28672 + 26886 clamps to 32767; -32768 + 30719 = -2049.
    expect_block(6, {28679, 32767, -2049});
}

TEST_F(SpuTest, SourceModelDecodesShiftsAbove12AsSignOnly) {
    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
    spu_init();
    w(0x1AA, kCtrlOn);
    upload(0x1000, cat({block(0x0D, 0, {8, 7, 8, 0}), block(0x0C, 0, {8, 7, 1, 0})}));
    voice(0, 0x1000, 0x1000);
    key_on(1);
    frames(2); // key on lands after the first frame; the second decodes four samples
    const auto& ring = g_spu.src[0].ring;
    EXPECT_EQ(ring[0], -128);
    EXPECT_EQ(ring[1], 0);
    EXPECT_EQ(ring[2], -128);
    EXPECT_EQ(ring[3], 0);
}

// The source model rounds each prediction term down on its own:
// sample = (nibble << (12 - shift)) + (s1 * f0 >> 6) + (s2 * f1 >> 6).
TEST_F(SpuTest, SourceModelPredictsTermByTerm) {
    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
    spu_init();
    w(0x1AA, kCtrlOn);
    upload(0x2000, block(0x2C, 0, {7, 7, 0xF, 0})); // filter 2 (115, -52), shift 12
    upload(0x3000, block(0x1D, 0, {8, 8, 0, 7}));   // filter 1 (60, 0), shift 13
    voice(1, 0x2000, 0x1000);
    voice(2, 0x3000, 0x1000);
    key_on(6);
    frames(2);
    // 7; 7 + (7*115 >> 6) = 19; -1 + (19*115 >> 6) + (7*-52 >> 6) = -1 + 34 - 6 = 27;
    // 0 + (27*115 >> 6) + (19*-52 >> 6) = 48 - 16 = 32.
    const int16_t want1[] = {7, 19, 27, 32};
    // -128; -128 + (-128*60 >> 6) = -248; 0 + (-248*60 >> 6) = -233; 0 + (-233*60 >> 6) = -219.
    const int16_t want2[] = {-128, -248, -233, -219};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g_spu.src[1].ring[k], want1[k]) << k;
        EXPECT_EQ(g_spu.src[2].ring[k], want2[k]) << k;
    }
}

TEST_F(SpuTest, SourceModelSetsEndxWhenTheBlockAfterTheLoopEndStarts) {
    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
    spu_init();
    w(0x1AA, kCtrlOn);
    upload(0x1000, cat({block(0x00, 0x01, std::vector<uint8_t>(28, 1)), block(0x00, 0, {})}));
    voice(0, 0x1000, 0x1000);
    key_on(1);
    frames(5); // three decodes of the loop-end block, still inside it
    EXPECT_EQ(r(0x19C) & 1, 0);
    EXPECT_EQ(count_kind(SPU_EVENT_END_STOP), 0u);
    frames(40);
    EXPECT_EQ(r(0x19C) & 1, 1);
    EXPECT_EQ(count_kind(SPU_EVENT_END_STOP), 1u);
}

TEST_F(SpuTest, PitchStepsAreLimitedPerModel) {
    w(0x1AA, kCtrlOn);
    for (uint16_t pitch : {0x4000, 0x7FFF, 0xFFFF}) {
        SCOPED_TRACE(pitch);
        spu_init();
        w(0x1AA, kCtrlOn);
        voice(0, 0x1000, pitch);
        key_on(1);
        frames(1);
        SpuVoiceState st;
        spu_get_voice_state(0, &st);
        EXPECT_EQ(st.sample_idx, 4);
        EXPECT_EQ(st.phase, 0);
        frames(1);
        spu_get_voice_state(0, &st);
        EXPECT_EQ(st.sample_idx, 8);
    }

    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-linked-list", 1);
    spu_init();
    w(0x1AA, kCtrlOn);
    voice(0, 0x1000, 0x4000);
    key_on(1);
    frames(1 + 4); // key on after the first frame, then the four-sample start delay
    EXPECT_EQ(g_spu.voice[0].counter, 0u);
    frames(3);
    // Three steps of 0x3FFF: 0xBFFD = 11 whole samples and 0xFFD.
    EXPECT_EQ(g_spu.voice[0].counter, 0xFFDu);
    EXPECT_EQ(g_spu.src[0].rd, 11);
}

TEST_F(SpuTest, AttackRateAndReleaseShiftAtTheirLimitsNeverAdvance) {
    w(0x1AA, kCtrlOn);
    voice(0, 0x1000, 0x1000, 0x7F00, kAdsrHoldHi); // attack rate 0x7F
    voice(1, 0x1000, 0x1000, kAdsrFastLo, 0x001F); // sustain rising to 0x7FFF, release shift 31
    key_on(3);
    frames(30);
    key_off(2);
    frames(70000);
    EXPECT_EQ(r(0x0C), 0) << "attack 0x7F stays at 0";
    EXPECT_EQ(r(0x1C), 32767) << "release shift 31 keeps the sustained level";
}

TEST_F(SpuTest, EnvelopeFollowsTheDocumentedRates) {
    w(0x1AA, kCtrlOn);
    // Attack rate 0: +7 << 11 every sample; decay shift 15: -8 every 16 samples.
    voice(0, 0x1000, 0x1000);
    key_on(1);
    const uint16_t want[] = {14336, 28672, 32767};
    for (uint16_t level : want) {
        frames(1);
        EXPECT_EQ(r(0x0C), level);
    }
    frames(15);
    EXPECT_EQ(r(0x0C), 32767);
    frames(1);
    EXPECT_EQ(r(0x0C), 32759) << "first decay step, now below the sustain level";
    SpuVoiceState st;
    spu_get_voice_state(0, &st);
    EXPECT_EQ(st.env_phase, psx::spu::kSustain);

    // Linear release, shift 0: -8 << 11 = -16384 a sample; inactive at 0.
    w(0x0A, kAdsrHoldHi & ~0x1F);
    key_off(1);
    frames(1);
    EXPECT_EQ(r(0x0C), 16375);
    frames(1);
    EXPECT_EQ(r(0x0C), 0);
    spu_get_voice_state(0, &st);
    EXPECT_EQ(st.active, 0u);
}

TEST_F(SpuTest, FixedVolumesHoldHalfTheLevel) {
    struct Case {
        uint16_t reg;
        int16_t level;
    };
    for (Case c : {Case{0x3FFF, 0x7FFE}, Case{0x4000, -32768}, Case{0x7FFF, -2}, Case{0x0001, 2}}) {
        SCOPED_TRACE(c.reg);
        w(0x00, c.reg);
        SpuVoiceState st;
        spu_get_voice_state(0, &st);
        EXPECT_EQ(st.vol_cur_l, c.level);
        EXPECT_EQ(spu_read(0x1F801E00u), (uint16_t)((c.reg & 0x7FFF) * 2));
    }
}

TEST_F(SpuTest, LoopFlagsEndOrRepeatTheVoice) {
    w(0x1AA, kCtrlOn);
    // Voice 1 plays one block with loop end and no repeat.
    upload(0x2000, block(0x00, 0x01, std::vector<uint8_t>(28, 1)));
    // Voice 0: loop start, then a block with loop end and repeat.
    upload(0x3000, cat({block(0x00, 0x04, {}), block(0x00, 0x03, {})}));
    voice(1, 0x2000, 0x1000);
    voice(0, 0x3000, 0x4000);
    key_on(3);
    EXPECT_EQ(r(0x19C) & 3, 0);
    frames(1);
    EXPECT_EQ(r(0x19C) & 2, 2) << "ENDX sets when the loop-end block is decoded";
    EXPECT_EQ(r(0x0E), 0x3000 / 8) << "the loop-start flag sets the readable repeat register";

    frames(27);
    EXPECT_NE(voice1_capture(28), 0);
    frames(2);
    EXPECT_EQ(voice1_capture(29), 0) << "silent from the sample after the last one";
    EXPECT_EQ(voice1_capture(30), 0);
    EXPECT_EQ(count_kind(SPU_EVENT_END_STOP), 1u);
    SpuVoiceState st;
    spu_get_voice_state(1, &st);
    EXPECT_EQ(st.active, 0u);

    // Voice 0 reached its loop end on frame 15 and went back to 0x3000.
    EXPECT_GE(count_kind(SPU_EVENT_END_LOOP), 1u);
    for (const SpuEvent& e : events())
        if (e.kind == SPU_EVENT_END_LOOP) {
            EXPECT_EQ(e.addr, 0x3000u);
        }
    key_on(1);
    EXPECT_EQ(r(0x19C) & 1, 0) << "key on clears the voice's ENDX bit";
}

TEST_F(SpuTest, PitchModulationScalesByThePreviousVoice) {
    w(0x1AA, kCtrlOn);
    w(0x190, 0x0002);                                            // voice 1 modulated by voice 0
    upload(0x1000, block(0x00, 0, std::vector<uint8_t>(28, 8))); // -32768 throughout
    voice(0, 0x1000, 0x1000);
    voice(1, 0x2000, 0x4000);
    key_on(3);
    frames(3);
    auto position = [] { return g_spu.voice[1].sample_idx * 4096 + (int32_t)g_spu.voice[1].counter; };
    const int32_t before = position();
    frames(1);
    // Frame 4: voice 0 at full level on four samples of -32768 at phase 0 gives
    // (-32768 * 32640) >> 15 = -32640, then (32767 * -32640) >> 15 = -32640; voice 1 steps
    // ((-32640 + 0x8000) * 0x4000) >> 15 = 64.
    EXPECT_EQ(position() - before, 64);
}

// A voice that is not playing still runs while another one plays: its volume sweeps, its
// pitch moves it through sound RAM, and the voice it modulates reads its silence.
TEST_F(SpuTest, SilentVoicesStillSweepStepAndModulateAsSilence) {
    w(0x1AA, kCtrlOn);
    upload(0x1000, block(0x00, 0, std::vector<uint8_t>(28, 8))); // -32768 throughout
    voice(0, 0x1000, 0x1000);
    key_on(1);
    frames(3); // voice 0 at full level from here

    w(16 * 5 + 0, 0x8000); // voice 5: left volume sweeps up, linear, rate 0: +7 << 11 a sample
    voice(6, 0x3000, 0x1000);
    w(0x190, 0x0004);         // voice 2 modulated by voice 1, which never plays
    voice(2, 0x2000, 0x2000); // neither is keyed on
    auto position = [](int v) { return g_spu.voice[v].sample_idx * 4096 + (int32_t)g_spu.voice[v].counter; };
    const int32_t six = position(6), two = position(2);
    frames(2);

    SpuVoiceState st;
    spu_get_voice_state(5, &st);
    EXPECT_EQ(st.active, 0u);
    EXPECT_EQ(st.vol_cur_l, 28672) << "two sweep steps from 0";
    EXPECT_EQ(position(6) - six, 2 * 0x1000) << "one sample a frame at pitch 0x1000";
    // Voice 1's silence: ((0 + 0x8000) * 0x2000) >> 15 = 0x2000 a frame. Voice 0's -32640
    // would give 32.
    EXPECT_EQ(position(2) - two, 2 * 0x2000);
}

} // namespace
} // namespace spu_test

namespace spu_test {
namespace {

// The documented table: 16 entries of -1, rising to 0x59B3, and at every position the
// four weights taken together come to just under 1.0 (0x7F7F..0x7F81).
TEST(SpuGaussTable, MatchesTheDocumentedShape) {
    const int16_t* g = psx::spu::kGaussTable;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g[i], -1);
    EXPECT_EQ(g[0x1FF], 0x59B3);
    EXPECT_EQ(g[0x100], 0x1307);
    for (int i = 0; i < 511; ++i) EXPECT_LE(g[i], g[i + 1]) << i;
    for (int p = 0; p < 256; ++p) {
        const int sum = g[p] + g[0x100 + p] + g[0xFF - p] + g[0x1FF - p];
        EXPECT_GE(sum, 0x7F7F) << p;
        EXPECT_LE(sum, 0x7F81) << p;
    }
}

} // namespace
} // namespace spu_test
