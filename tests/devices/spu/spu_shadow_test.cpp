// The shadow mix: its switch, the verifier on synthetic envelopes, block replacement and
// the fall back to the canonical mix.
#include <cmath>
#include <string>

#include "devices/spu/spu_shadow.h"
#include "devices/spu/spu_switches.h"
#include "spu_fixture.h"

namespace spu_test {
namespace {

// The verifier judges in windows of this many frames. The tests feed whole windows to stay aligned
// with it.
constexpr uint32_t kWindow = 65536;

// A slowly swelling tone: its envelope moves, so correlation has something to follow.
float signal(uint32_t k) {
    // The level moves between 0.1 and 0.5 with a period of 9000 frames, about seven swells a
    // window. The peak stays below full scale even at 1.3 times the level.
    const float env = 0.3f + 0.2f * std::sin((float)k * 2.0f * 3.14159265f / 9000.0f);
    return env * std::sin((float)k * 0.05f);
}

// Feeds frames [from, from + n) with shadow = scale x gain x canon; the verdicts seen.
std::vector<int> feed(ShadowVerifier& v, uint32_t from, uint32_t n, float scale, bool silent = false) {
    std::vector<int> verdicts;
    for (uint32_t k = from; k < from + n; ++k) {
        const float c = silent ? 0.0f : signal(k);
        // The gain is read again for each frame because the verifier may recalibrate in the middle
        // of a feed. Once it has settled at 1 / scale, the two mixes agree.
        const float s = scale * v.gain * c;
        const int r = shadow_verifier_judge(c, c, s, s, &v);
        if (r) verdicts.push_back(r);
    }
    return verdicts;
}

class ShadowVerifierTest : public ::testing::Test {
  protected:
    void SetUp() override { shadow_verifier_init(&v); }
    ShadowVerifier v;
};

// The verdict arrives with the last frame of the window, not before. A new verifier needs a single
// good window.
TEST_F(ShadowVerifierTest, EqualMixesProveAfterOneWindow) {
    EXPECT_TRUE(feed(v, 0, kWindow - 1, 1.0f).empty());
    EXPECT_FALSE(v.proven);
    EXPECT_EQ(feed(v, kWindow - 1, 1, 1.0f), std::vector<int>{SHADOW_GOOD_WINDOW});
    EXPECT_TRUE(v.proven);
    EXPECT_NEAR(v.correlation, 1.0f, 1e-3);
    EXPECT_NEAR(v.level_ratio, 1.0f, 1e-3);
}

// A shadow 1.3 times too loud lies inside the calibration range, so its first three windows set
// the gain to about 0.769 in place of counting as bad. The fourth is judged with that gain and is
// good.
TEST_F(ShadowVerifierTest, ALouderShadowCalibratesItsGainThenProves) {
    EXPECT_TRUE(feed(v, 0, 3 * kWindow, 1.3f).empty()) << "three calibration windows give no verdict";
    EXPECT_TRUE(v.calibrated);
    EXPECT_NEAR(v.gain, 1.0f / 1.3f, 0.01f);
    EXPECT_FALSE(v.proven);
    EXPECT_EQ(feed(v, 3 * kWindow, kWindow, 1.3f), std::vector<int>{SHADOW_GOOD_WINDOW});
    EXPECT_TRUE(v.proven);
}

// Silent windows carry nothing to compare. They neither prove an unproven shadow nor add a strike
// to a proven one.
TEST_F(ShadowVerifierTest, SilenceNeverChangesTheVerdict) {
    EXPECT_TRUE(feed(v, 0, 2 * kWindow, 1.0f, true).empty());
    EXPECT_FALSE(v.proven);
    feed(v, 0, kWindow, 1.0f);
    ASSERT_TRUE(v.proven);
    EXPECT_TRUE(feed(v, 0, 3 * kWindow, 1.0f, true).empty());
    EXPECT_TRUE(v.proven);
    EXPECT_EQ(v.strikes, 0u);
}

TEST_F(ShadowVerifierTest, ThreeBadWindowsRevertAndDoubleTheRequirement) {
    feed(v, 0, kWindow, 1.0f);
    ASSERT_TRUE(v.proven);
    // A tenth as loud: below the calibration range, a bad window.
    EXPECT_EQ(feed(v, kWindow, 2 * kWindow, 0.1f), (std::vector<int>{SHADOW_BAD_WINDOW, SHADOW_BAD_WINDOW}));
    EXPECT_TRUE(v.proven) << "two strikes";
    EXPECT_EQ(feed(v, 3 * kWindow, kWindow, 0.1f), std::vector<int>{SHADOW_BAD_WINDOW});
    EXPECT_FALSE(v.proven);
    EXPECT_EQ(v.reverts, 1u);
    EXPECT_EQ(v.required, 2u);
    // Scaling keeps the shape of the signal, so the correlation is still 1.00 and the level ratio
    // alone condemns the window.
    EXPECT_STREQ(v.message, "shadow/canon correlation 1.00, level ratio 0.10 (driver variant or unsupported feature)");

    // The requirement has gone from 1 to 2 good windows, so this one leaves the shadow unproven
    // and the next one proves it.
    feed(v, 4 * kWindow, kWindow, 1.0f);
    EXPECT_FALSE(v.proven) << "one good window is no longer enough";
    feed(v, 5 * kWindow, kWindow, 1.0f);
    EXPECT_TRUE(v.proven);
}

TEST_F(ShadowVerifierTest, AGoodWindowTakesBackAStrike) {
    feed(v, 0, kWindow, 1.0f);
    feed(v, kWindow, 2 * kWindow, 0.1f);
    EXPECT_EQ(v.strikes, 2u);
    feed(v, 3 * kWindow, kWindow, 1.0f);
    EXPECT_EQ(v.strikes, 1u);
    // This strike is the second again, because the good window took one back; a revert needs
    // three.
    feed(v, 4 * kWindow, kWindow, 0.1f);
    EXPECT_TRUE(v.proven);
}

// The six reverts take the requirement through 2, 4, 8, 16, 16 and 16. The inner loop feeds as
// many good windows as the current requirement asks for, and the three quiet windows that follow
// force the next revert.
TEST_F(ShadowVerifierTest, TheRequirementStopsAt16) {
    uint32_t at = 0;
    for (int round = 0; round < 6; ++round) {
        while (!v.proven) {
            feed(v, at, kWindow, 1.0f);
            at += kWindow;
        }
        feed(v, at, 3 * kWindow, 0.1f);
        at += 3 * kWindow;
    }
    EXPECT_EQ(v.required, 16u);
    EXPECT_EQ(v.reverts, 6u);
}

TEST(ShadowPcm, SamplesAreLimitedAndTruncatedTowardZero) {
    EXPECT_EQ(psx::spu::shadow_to_pcm(1.0f), 32767);
    EXPECT_EQ(psx::spu::shadow_to_pcm(-1.0f), -32768);
    EXPECT_EQ(psx::spu::shadow_to_pcm(0.5f), 16384);
    EXPECT_EQ(psx::spu::shadow_to_pcm(1.5f / 32768), 1);
    // Rounding down would give -2 here. The scale is 32768, so 1.0 would be one too many and is
    // limited to 32767.
    EXPECT_EQ(psx::spu::shadow_to_pcm(-1.5f / 32768), -1);
    EXPECT_EQ(psx::spu::shadow_to_pcm(-3.0f), -32768);
}

class ShadowSwitchTest : public ::testing::Test {
  protected:
    // The variable goes first: while it is set it beats the setting, and the 0 below would have no
    // effect.
    void TearDown() override {
        unsetenv("PSX_AUDIO_SHADOW");
        spu_shadow_set_enabled(0);
    }
};

TEST_F(ShadowSwitchTest, TheVariableDecidesByItsFirstCharacter) {
    // The first characters y, Y, o, t and 1 switch the shadow on, which is why "off" and
    // "tomorrow" are listed with 1.
    const struct {
        const char* value;
        int on;
    } cases[] = {{"yes", 1}, {"on", 1}, {"1", 1}, {"true", 1}, {"Yep", 1}, {"off", 1},  {"tomorrow", 1},
                 {"no", 0},  {"2", 0},  {"0", 0}, {"", 0},     {"n", 0},   {"false", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        setenv("PSX_AUDIO_SHADOW", c.value, 1);
        // The setting is the opposite of the expected result, so the answer can come from the
        // variable alone. Calling it also discards the decision cached in the previous pass.
        spu_shadow_set_enabled(c.on ? 0 : 1); // the variable beats the setting
        EXPECT_EQ(spu_shadow_enabled(), c.on);
    }
}

// A changed variable goes unnoticed until spu_shadow_set_enabled is called again, even if that
// call repeats the old setting.
TEST_F(ShadowSwitchTest, WithoutTheVariableTheSettingDecidesAndIsCached) {
    unsetenv("PSX_AUDIO_SHADOW");
    spu_shadow_set_enabled(1);
    EXPECT_EQ(spu_shadow_enabled(), 1);
    setenv("PSX_AUDIO_SHADOW", "no", 1);
    EXPECT_EQ(spu_shadow_enabled(), 1) << "decided once";
    spu_shadow_set_enabled(1);
    EXPECT_EQ(spu_shadow_enabled(), 0) << "a new setting decides again";
}

// Blocks handed to spu_shadow_process with taps the test writes itself: one voice whose
// cubic at t = 0 is its sample, at full envelope and volumes 0x4000 (halves of 0x7FFF..).
class ShadowProcessTest : public SpuTest {
  protected:
    void SetUp() override {
        unsetenv("PSX_AUDIO_SHADOW");
        spu_shadow_set_enabled(1);
        SpuTest::SetUp(); // spu_init resets the shadow with the switch on
    }
    // The last initialisation runs with the switch off, so no proven state or taps carry over to
    // other tests.
    void TearDown() override {
        SpuTest::TearDown();
        spu_shadow_set_enabled(0);
        spu_init();
    }
    // One block of n frames; canon is the signal, the shadow voice carries scale x it.
    // Returns the block as it leaves the shadow mix.
    std::vector<int16_t> block(uint32_t from, uint32_t n, float scale) {
        // Fills the tap buffer in place of the SPU's mixer. Both channels get the same signal, and
        // the frames not written here keep older contents.
        SpuShadowTapBuffer* tb = spu_shadow_tap_buffer();
        std::vector<int16_t> pcm(2 * n);
        for (uint32_t f = 0; f < n; ++f) {
            const int16_t c = (int16_t)(signal(from + f) * 32767.0f);
            pcm[2 * f] = pcm[2 * f + 1] = c;
            SpuShadowFrame& fr = tb->frame[f];
            fr = {};
            SpuShadowVoiceTap& t = fr.voice[0];
            const int16_t x = (int16_t)std::lround(c * scale);
            // With four equal points the interpolation returns x itself.
            t.x[0] = t.x[1] = t.x[2] = t.x[3] = x;
            t.env = 32767;
            t.vol_l = t.vol_r = 16384;
            t.valid = 1;
            fr.main_l = fr.main_r = 16384;
            fr.enabled = 1;
        }
        // The tap count has to match the frames of the block handed over next; the block is then
        // changed in place if the shadow is proven.
        tb->count = n;
        spu_shadow_process(pcm.data(), (int32_t)n);
        return pcm;
    }
    // Advances at by whole blocks of 2048, so frames should be a multiple of that: a window takes
    // 32 blocks.
    void blocks(uint32_t& at, uint32_t frames, float scale) {
        for (uint32_t end = at + frames; at < end; at += 2048) block(at, 2048, scale);
    }
    static SpuShadowInfo info() {
        SpuShadowInfo i;
        spu_shadow_get_info(&i);
        return i;
    }
};

// One good window hands the output to the shadow, and the half-level block makes the switch
// visible. The quiet blocks after it complete three bad windows, which return the output to the
// canonical mix.
TEST_F(ShadowProcessTest, AProvenShadowReplacesTheBlockAndADegradedOneHandsItBack) {
    uint32_t at = 0;
    blocks(at, kWindow, 1.0f);
    ASSERT_EQ(info().proven, 1u);
    EXPECT_EQ(info().enabled, 1u);
    // Now the shadow voice is half as loud; the block comes out of the shadow mix.
    std::vector<int16_t> out = block(at, 2048, 0.5f);
    at += 2048;
    // at has already moved on, so at - 1 is the last frame of the block, index 2047. The tolerance
    // of 2 covers rounding in both conversions.
    const int16_t canon = (int16_t)(signal(at - 1) * 32767.0f);
    EXPECT_NEAR(out[2 * 2047], canon / 2, 2);

    testing::internal::CaptureStderr();
    blocks(at, 3 * kWindow - 2048, 0.1f); // the rest of this window and two more
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[spu_shadow] DEGRADED: reverting to canon SPU mix \xE2\x80\x94 shadow/canon correlation 1.00, "
              "level ratio 0.10 (driver variant or unsupported feature)\n");
    const SpuShadowInfo i = info();
    EXPECT_EQ(i.proven, 0u);
    EXPECT_EQ(i.reverts, 1u);
    EXPECT_STREQ(i.reason, "shadow/canon correlation 1.00, level ratio 0.10 (driver variant or unsupported feature)");
    out = block(at, 16, 0.1f);
    EXPECT_EQ(out[30], (int16_t)(signal(at + 15) * 32767.0f)) << "canonical again";
}

// CD input does not wait for three bad windows: the proven state is dropped in the first block.
// The exact comparison of stderr also shows that three blocks log a single line.
TEST_F(ShadowProcessTest, CdInputFallsBackToTheCanonicalMixAtOnce) {
    uint32_t at = 0;
    blocks(at, kWindow, 1.0f);
    ASSERT_EQ(info().proven, 1u);
    // SPUCNT bit 0 lets the CD input into the mix.
    w(0x1AA, kCtrlOn | 1);
    std::vector<int16_t> cd(2 * 4000, 100);
    spu_cd_audio_push(cd.data(), 4000);
    testing::internal::CaptureStderr();
    std::vector<int16_t> out;
    for (int k = 0; k < 3; ++k, at += 1024) out = block(at, 1024, 0.5f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[spu_shadow] CD/XA input: canonical mix immediately\n");
    EXPECT_EQ(out[2 * 1023], (int16_t)(signal(at - 1) * 32767.0f)) << "the block stays canonical";
    const SpuShadowInfo i = info();
    EXPECT_EQ(i.proven, 0u);
    EXPECT_STREQ(i.reason, "CD/XA input uses the complete canonical mix");
    // The gain starts over at 1, so the shadow has to be judged afresh.
    EXPECT_EQ(i.gain, 1.0f);
}

// The real mix: one steady voice, rendered by the SPU with its taps recorded.
TEST_F(ShadowProcessTest, TheShadowOfARealVoiceFollowsTheCanonicalMix) {
    w(0x180, 0x3FFF);
    w(0x182, 0x3FFF);
    w(0x1AA, kCtrlOn);
    // A two-block loop at a non-integer pitch: a ramp up and down.
    std::vector<uint8_t> nib_up(28), nib_down(28);
    // The nibbles climb from 0 to 6 and fall from 7 to 1, four samples each. They stay below 8,
    // where a 4-bit sample turns negative.
    for (int k = 0; k < 28; ++k) {
        nib_up[k] = (uint8_t)((k / 4) & 7);
        nib_down[k] = (uint8_t)(7 - (k / 4));
    }
    upload(0x1000, cat({spu_test::block(0x04, 0x04, nib_up), spu_test::block(0x04, 0x03, nib_down)}));
    // Pitch 0x0C37 is about 0.76 samples a frame, so most frames fall between samples and the
    // interpolation is put to work.
    voice(0, 0x1000, 0x0C37);
    key_on(1);
    frames(2048);
    const SpuShadowTapBuffer* tb = spu_shadow_tap_buffer();
    ASSERT_EQ(spu_shadow_tap_count(), 2048u);
    EXPECT_EQ(tb->frame[100].voice[0].valid, 1);
    EXPECT_EQ(tb->frame[100].voice[0].vol_l, 0x3FFF);
    // The taps carry the main volume halved, 0x3FFF for a level of 0x7FFE.
    EXPECT_EQ(tb->frame[100].main_l, 0x3FFF);
    EXPECT_EQ(tb->frame[100].voice[1].valid, 0);
    // Together with the 2048 frames before, this completes two windows, more than the one a fresh
    // verifier needs.
    frames(2 * kWindow);
    const SpuShadowInfo i = info();
    EXPECT_EQ(i.proven, 1u);
    EXPECT_NEAR(i.level_ratio, 1.0f, 0.05f);
}

TEST_F(ShadowProcessTest, TheSourceModelRecordsNoVoicesAndNeverProves) {
    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
    spu_init();
    w(0x180, 0x3FFF);
    w(0x182, 0x3FFF);
    w(0x1AA, kCtrlOn);
    upload(0x1000, spu_test::block(0x00, 0x07, std::vector<uint8_t>(28, 2)));
    voice(0, 0x1000, 0x1000);
    key_on(1);
    frames(2 * kWindow);
    const SpuShadowTapBuffer* tb = spu_shadow_tap_buffer();
    // The taps hold the last block; no voice may be marked valid in it, or the shadow would mix
    // voices this model does not record.
    for (uint32_t f = 0; f < spu_shadow_tap_count(); ++f)
        for (const SpuShadowVoiceTap& t : tb->frame[f].voice) ASSERT_EQ(t.valid, 0);
    EXPECT_EQ(info().proven, 0u);
    SpuDebugInfo d;
    spu_debug_info(&d);
    // Rules out silence as the reason why nothing was proven.
    EXPECT_GT(d.nonzero_frames, 0u) << "the canonical mix played";
}

} // namespace
} // namespace spu_test
