// Mod sample banks and the private voices that play from them.
#include <cstring>

#include "modrt/hooks/mod_spu.h"
#include "spu_fixture.h"

namespace spu_test {
namespace {

using psx::spu::g_spu;

// 8192 at every sample, looping on itself (the block the mix tests work by hand).
const std::vector<uint8_t> kLoud = block(0x00, 0x07, std::vector<uint8_t>(28, 2));

// The result is offset + 16 bytes long: silent zero blocks, then b as the last block. The offset
// has to be a multiple of 16, or registration refuses the length; 0x1000 gives 0x1010 bytes. b
// must hold at least 16 bytes.
std::vector<uint8_t> bank_with_block_at(uint32_t offset, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> data(offset + 16, 0);
    std::memcpy(data.data() + offset, b.data(), 16);
    return data;
}

// Volumes are register values that the mixer doubles, so 0x3FFF plays at 0x7FFE. Pitch 0x1000 is
// one sample a frame. start_unit is passed twice, and its default 0 starts the voice at the bank's
// first byte.
SpuPrivateVoiceParams params(uint16_t vol_l, uint16_t vol_r, uint16_t start_unit = 0, uint16_t adsr_hi = kAdsrHoldHi) {
    return SpuPrivateVoiceParams{vol_l, vol_r, 0x1000, start_unit, kAdsrFastLo, adsr_hi, 0, start_unit};
}

// These tests listen through voice 3's capture area, which shows that voice alone and ahead of the
// main volume, a register they leave unset. The area is 0x400 bytes with one halfword a frame:
// frame 40 sits at 0xC4E, and frame 513 would overwrite frame 1.
class SpuBankTest : public SpuTest {
  protected:
    // Voice 3's output of the k-th rendered frame (1-based) from its capture area.
    static int16_t voice3_capture(uint32_t k) { return ram16(0xC00 + ((2 * (k - 1)) & 0x3FF)); }
};

TEST_F(SpuBankTest, ABankIsNeverReplaced) {
    const std::vector<uint8_t> a = cat({kLoud, kLoud});
    std::vector<uint8_t> b = a;
    // The changed byte lies in the second block, so a comparison that stopped after the first 16
    // bytes would wrongly accept b as the same bank.
    b[20] ^= 1;
    EXPECT_EQ(spu_register_sample_bank(5, a.data(), 32), 1);
    EXPECT_EQ(spu_register_sample_bank(5, a.data(), 32), 1) << "the same bytes again";
    EXPECT_EQ(spu_register_sample_bank(5, b.data(), 32), 0) << "different bytes";
    EXPECT_EQ(spu_register_sample_bank(5, a.data(), 16), 0) << "a different length";
    ASSERT_EQ(g_spu.bank_len[5], 32u);
    EXPECT_EQ(std::memcmp(g_spu.bank_data[5], a.data(), 32), 0) << "bank 5 keeps the first data";
    // Because the SPU holds its own copy, a caller may free or reuse its buffer once registration
    // returns.
    EXPECT_NE((const void*)g_spu.bank_data[5], (const void*)a.data()) << "an owned copy";
}

// Lengths must be non-zero multiples of 16 up to 0x80000, and banks run from 1 to 31. The buffer
// really is 0x80010 bytes long, a multiple of 16, so the size limit alone refuses that case.
TEST_F(SpuBankTest, RefusedRegistrationsLeaveTheBankEmpty) {
    const std::vector<uint8_t> big(0x80010, 0);
    struct Case {
        const char* what;
        uint32_t bank;
        const void* data;
        uint32_t length;
    } cases[] = {
        {"length 0", 7, big.data(), 0}, {"length 17", 7, big.data(), 17}, {"past 512 KiB", 7, big.data(), 0x80010},
        {"bank 0", 0, big.data(), 16},  {"bank 32", 32, big.data(), 16},  {"null data", 7, nullptr, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spu_register_sample_bank(c.bank, c.data, c.length), 0);
        // Binding needs a registered bank, so a refused bind shows that the failed call left no
        // partial entry behind.
        EXPECT_EQ(spu_bind_next_voice_bank(0, 7), 0) << "bank 7 is still unregistered";
    }
    // The valid registration has to wait until after the loop: once bank 7 exists, the bind check
    // above would succeed.
    EXPECT_EQ(spu_register_sample_bank(7, big.data(), 0x80000), 1) << "all of 512 KiB";
    EXPECT_EQ(spu_register_sample_bank(31, big.data(), 16), 1);
}

// Hardware voices are 0 to 23. A refused bind leaves next_bank as it was, while bank 0 is accepted
// as a request to clear the binding.
TEST_F(SpuBankTest, BindingRefusals) {
    ASSERT_EQ(spu_register_sample_bank(2, kLoud.data(), 16), 1);
    EXPECT_EQ(spu_bind_next_voice_bank(24, 2), 0) << "private voices are not bound";
    EXPECT_EQ(spu_bind_next_voice_bank(3, 32), 0);
    EXPECT_EQ(spu_bind_next_voice_bank(3, 4), 0) << "unregistered";
    EXPECT_EQ(g_spu.voice[3].next_bank, 0u);
    EXPECT_EQ(spu_bind_next_voice_bank(3, 2), 1);
    EXPECT_EQ(spu_bind_next_voice_bank(3, 0), 1) << "back to sound RAM";
    EXPECT_EQ(g_spu.voice[3].next_bank, 0u);
}

// Steady state of the looping 8192 block at full volume: 8157 (see the mix tests).
TEST_F(SpuBankTest, ABindingServesOnlyTheNextKeyOn) {
    // The loud block sits at the address where sound RAM is silent, so voice 3's level tells which
    // memory it was fetched from.
    const std::vector<uint8_t> bank = bank_with_block_at(0x1000, kLoud);
    ASSERT_EQ(spu_register_sample_bank(2, bank.data(), (uint32_t)bank.size()), 1);
    w(0x1AA, kCtrlOn);
    voice(3, 0x1000, 0x1000); // sound RAM at 0x1000 is silent
    ASSERT_EQ(spu_bind_next_voice_bank(3, 2), 1);
    key_on(1u << 3);
    frames(40);
    EXPECT_EQ(voice3_capture(40), 8157) << "played from the bank";
    // The key on consumed the binding. The voice goes on playing from the bank although next_bank
    // is already 0.
    EXPECT_EQ(g_spu.voice[3].next_bank, 0u);

    key_on(1u << 3);
    frames(40);
    EXPECT_EQ(voice3_capture(80), 0) << "the next key on plays sound RAM";
}

TEST_F(SpuBankTest, TheSourceModelReadsBoundBanksToo) {
    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
    // The initialisation has to come before the registration, since it frees the registered banks.
    spu_init();
    const std::vector<uint8_t> bank = bank_with_block_at(0x1000, kLoud);
    ASSERT_EQ(spu_register_sample_bank(2, bank.data(), (uint32_t)bank.size()), 1);
    w(0x1AA, kCtrlOn);
    voice(3, 0x1000, 0x1000);
    ASSERT_EQ(spu_bind_next_voice_bank(3, 2), 1);
    key_on(1u << 3);
    frames(40);
    // The bound is looser than the exact 8157 of the default model; it only has to separate the
    // bank's block from silence.
    EXPECT_GT(voice3_capture(40), 8000) << "the bank's 8192s, not silent sound RAM";
    key_on(1u << 3);
    frames(40);
    EXPECT_EQ(voice3_capture(80), 0);
}

// The bank is 16 bytes long and the voice starts at byte 0x10, the first one outside it. Had the
// fetch fallen through to sound RAM, the capture would show the loud block.
TEST_F(SpuBankTest, ReadsPastTheBankEndAreASilentEnd) {
    ASSERT_EQ(spu_register_sample_bank(2, kLoud.data(), 16), 1);
    w(0x1AA, kCtrlOn);
    voice(3, 0x10, 0x1000); // one block past the bank
    upload(0x10, kLoud);    // sound RAM there is loud, and must not be read
    ASSERT_EQ(spu_bind_next_voice_bank(3, 2), 1);
    key_on(1u << 3);
    frames(40);
    EXPECT_EQ(voice3_capture(40), 0);
    EXPECT_EQ(g_spu.voice[3].active, 0u) << "loop end without repeat";
}

// The epoch tells a holder of bank numbers that its registrations are gone. It is never 0 here, so
// 0 can serve as "none seen yet".
TEST_F(SpuBankTest, InitFreesTheBanksAndAdvancesTheEpoch) {
    const uint32_t e = spu_sample_bank_epoch();
    EXPECT_NE(e, 0u);
    ASSERT_EQ(spu_register_sample_bank(5, kLoud.data(), 16), 1);
    spu_init();
    EXPECT_EQ(spu_sample_bank_epoch(), e + 1);
    EXPECT_EQ(spu_bind_next_voice_bank(0, 5), 0);
    // These bytes differ from bank 5's earlier contents and would have been refused before the
    // initialisation.
    const std::vector<uint8_t> other = block(0x00, 0x07, {1});
    EXPECT_EQ(spu_register_sample_bank(5, other.data(), 16), 1) << "new data after the epoch";
}

class SpuPrivateVoiceTest : public SpuTest {
  protected:
    void SetUp() override {
        SpuTest::SetUp();
        // Registration follows the base set-up because that runs spu_init, which would free the
        // bank again.
        ASSERT_EQ(spu_register_sample_bank(3, kLoud.data(), 16), 1);
        w(0x180, 0x3FFF);
        w(0x182, 0x3FFF);
    }
    // Pops up to n frames and returns the left sample of the last one received; with 40 frames
    // that is out[78]. An empty ring gives 0, the same as silence.
    static int16_t left_of_last(uint32_t n) {
        std::vector<int16_t> out(2 * (size_t)n);
        const uint32_t got = spu_output_pop(out.data(), n);
        return got ? out[2 * (got - 1)] : 0;
    }
};

// Each case spoils one argument of an otherwise valid call. Bits 0 and 1 of the mode are in use,
// so 4 is the first value with a foreign bit. A refusal must leave both the active mask and
// private_in_use at 0.
TEST_F(SpuPrivateVoiceTest, RefusedPlaysStartNothing) {
    const SpuPrivateVoiceParams p = params(0x3FFF, 0x3FFF);
    struct Case {
        const char* what;
        uint32_t slot, bank;
        const SpuPrivateVoiceParams* p;
        uint32_t mode;
    } cases[] = {
        {"slot 24", 24, 3, &p, 0},     {"bank 0", 0, 0, &p, 0}, {"bank 32", 0, 32, &p, 0},
        {"unregistered", 0, 9, &p, 0}, {"mode 4", 0, 3, &p, 4}, {"no block", 0, 3, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spu_private_voice_play(c.slot, c.bank, c.p, c.mode), 0);
        EXPECT_EQ(spu_private_voice_active(), 0u);
        EXPECT_EQ(g_spu.private_in_use, 0u);
    }
    EXPECT_EQ(spu_private_voice_volume(24, 0, 0), 0);
}

// The private voice mixes like voice 1 of the mix tests: 8157, through volume 0x7FFE
// (8156) and main volume 0x7FFE (8155); the right side is silent.
TEST_F(SpuPrivateVoiceTest, PlaysFromItsBankBesideTheHardwareVoices) {
    w(0x1AA, kCtrlOn);
    const SpuPrivateVoiceParams p = params(0x3FFF, 0);
    ASSERT_EQ(spu_private_voice_play(5, 3, &p, 0), 1);
    EXPECT_EQ(spu_private_voice_active(), 1u << 5);
    frames(40);
    std::vector<int16_t> out(80);
    ASSERT_EQ(spu_output_pop(out.data(), 40), 40u);
    EXPECT_EQ(out[78], 8155);
    EXPECT_EQ(out[79], 0);
    EXPECT_EQ(r(0x180), 0x3FFF) << "no guest register changed";
    // The bank's block carries the loop-end flag and is 28 samples long, so 40 frames run past its
    // end. A hardware voice would have set its ENDX bit by then.
    EXPECT_EQ(r(0x19C), 0) << "no ENDX bits";

    const std::vector<SpuEvent> ev = events();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.front().kind, SPU_EVENT_KEYON);
    // Private slot n is voice 24 + n in the event ring and in g_spu.voice, so slot 5 reports 29.
    EXPECT_EQ(ev.front().v, 29);
    EXPECT_EQ(ev.front().pitch, 0x1000);
    EXPECT_EQ(ev.front().vol_l, 0x3FFF);
}

TEST_F(SpuPrivateVoiceTest, PlaysInTheDefaultModelUnderTheSourceModel) {
    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
    spu_init();
    // The initialisation dropped what the fixture had set up, so the bank and the main volumes are
    // set again before the play.
    ASSERT_EQ(spu_register_sample_bank(3, kLoud.data(), 16), 1);
    w(0x180, 0x3FFF);
    w(0x182, 0x3FFF);
    w(0x1AA, kCtrlOn);
    const SpuPrivateVoiceParams p = params(0x3FFF, 0);
    ASSERT_EQ(spu_private_voice_play(0, 3, &p, 0), 1);
    frames(40);
    EXPECT_EQ(left_of_last(40), 8155);
}

// Release rate 0 takes 16384 a sample: 32759 -> 16375 -> 0.
TEST_F(SpuPrivateVoiceTest, AStoppedVoiceStaysActiveUntilItsReleaseEnds) {
    w(0x1AA, kCtrlOn);
    const SpuPrivateVoiceParams p = params(0x3FFF, 0x3FFF);
    ASSERT_EQ(spu_private_voice_play(2, 3, &p, 0), 1);
    ASSERT_EQ(spu_private_voice_play(7, 3, &p, 0), 1);
    frames(40);
    // The argument is a mask of slots, not a slot number. Slot 7 is left out and has to keep
    // sounding.
    spu_private_voice_stop((1u << 2) | (1u << 9)); // slot 9 is idle: nothing happens to it
    EXPECT_EQ(spu_private_voice_active(), (1u << 2) | (1u << 7));
    frames(1);
    EXPECT_EQ(spu_private_voice_active(), (1u << 2) | (1u << 7)) << "releasing";
    frames(1);
    EXPECT_EQ(spu_private_voice_active(), 1u << 7);
    // Just slot 2 logs a key off; the idle slot 9 leaves no event.
    EXPECT_EQ(count_kind(SPU_EVENT_KEYOFF), 1u);
}

TEST_F(SpuPrivateVoiceTest, VolumeChangesApplyToTheNextFrame) {
    w(0x1AA, kCtrlOn);
    const SpuPrivateVoiceParams p = params(0x3FFF, 0);
    ASSERT_EQ(spu_private_voice_play(0, 3, &p, 0), 1);
    frames(40);
    // Without the flush the pop below would return the oldest of the 40 queued frames, mixed at
    // the old volume.
    spu_output_flush();
    ASSERT_EQ(spu_private_voice_volume(0, 0x2000, 0x2000), 1);
    frames(1);
    // (8157 * 0x4000 >> 15) = 4078, * 0x7FFE >> 15 = 4077.
    int16_t out[2];
    ASSERT_EQ(spu_output_pop(out, 1), 1u);
    EXPECT_EQ(out[0], 4077);
    EXPECT_EQ(out[1], 4077);
}

// The worked reverb of the mix tests, fed by a private voice whose mode has bit 1.
TEST_F(SpuPrivateVoiceTest, ModeBit1SendsTheVoiceToTheReverb) {
    for (uint32_t mode : {0u, 2u}) {
        SCOPED_TRACE(mode);
        // Running the set-up again silences the private voice of the previous pass, so each mode
        // starts from an initialised SPU.
        SetUp();
        const SpuPrivateVoiceParams p = params(0x3FFF, 0);
        ASSERT_EQ(spu_private_voice_play(0, 3, &p, mode), 1);
        w(0x1AA, kCtrlOn);
        frames(40);
        w(0x1DC4 - 0x1C00, 0x4000); // vIIR
        w(0x1DFC - 0x1C00, 0x4000); // vLIN
        w(0x1DD4 - 0x1C00, 0x0001); // mLSAME
        w(0x1A2, 0xE000);           // work area at 0x70000
        w(0x1AA, kCtrlOn | 0x80);
        // Four reverb steps fall into these frames. mLSAME of one unit puts the first write 8
        // bytes into the work area, at 0x70008, and each step moves on by a halfword. A dry voice
        // stays audible but leaves the area at 0.
        frames(8);
        const bool wet = mode & 2;
        EXPECT_EQ(ram16(0x70008), wet ? 2039 : 0);
        EXPECT_EQ(ram16(0x7000A), wet ? 3058 : 0);
        EXPECT_EQ(ram16(0x7000C), wet ? 3568 : 0);
        EXPECT_EQ(ram16(0x7000E), wet ? 3823 : 0);
    }
}

TEST_F(SpuPrivateVoiceTest, ModeBit0PlaysTheNoiseLevel) {
    w(0x1AA, kCtrlOn | 0x3F00); // the fastest noise clock
    const SpuPrivateVoiceParams p = params(0x3FFF, 0);
    ASSERT_EQ(spu_private_voice_play(0, 3, &p, 1), 1);
    frames(40);
    std::vector<int16_t> out(80);
    ASSERT_EQ(spu_output_pop(out.data(), 40), 40u);
    int distinct = 0;
    // Compares the left samples of 19 neighbouring pairs late in the note. The looping constant
    // block would hold its level there, while the noise generator steps once a frame.
    for (int k = 21; k < 40; ++k) distinct += out[2 * k] != out[2 * k - 2];
    EXPECT_GT(distinct, 10) << "noise, not the steady block";
}

TEST_F(SpuPrivateVoiceTest, InitSilencesThePrivateVoices) {
    w(0x1AA, kCtrlOn);
    const SpuPrivateVoiceParams p = params(0x3FFF, 0x3FFF);
    ASSERT_EQ(spu_private_voice_play(0, 3, &p, 0), 1);
    spu_init();
    EXPECT_EQ(spu_private_voice_active(), 0u);
    // private_in_use is kept apart from the active mask, so both have to be reset.
    EXPECT_EQ(g_spu.private_in_use, 0u);
}

// Wrapper and direct calls must reach the same banks: a bank registered through the wrapper is
// refused new bytes, bound and played. Hardware voice 1 and private slot 1 are different voices,
// so binding one does not hinder playing on the other.
TEST_F(SpuPrivateVoiceTest, TheModRuntimeReachesBanksAndVoicesThroughItsWrappers) {
    const std::vector<uint8_t> b = block(0x00, 0x07, {1});
    EXPECT_EQ(psx_mod_spu_sample_bank(4, b.data(), 16), 1);
    EXPECT_EQ(psx_mod_spu_sample_bank(4, kLoud.data(), 16), 0);
    EXPECT_EQ(psx_mod_spu_sample_bank_epoch(), spu_sample_bank_epoch());
    EXPECT_EQ(psx_mod_spu_bind_voice_bank(1, 4), 1);
    const SpuPrivateVoiceParams p = params(0x3FFF, 0x3FFF);
    EXPECT_EQ(psx_mod_spu_private_voice_play(1, 4, &p, 0), 1);
    EXPECT_EQ(psx_mod_spu_private_voice_active(), 2u);
    EXPECT_EQ(psx_mod_spu_private_voice_volume(1, 0, 0), 1);
    // The mask 2 means slot 1, which is voice 25. It enters release at once, before another frame
    // is rendered.
    psx_mod_spu_private_voice_stop(2);
    EXPECT_EQ(g_spu.voice[25].phase, psx::spu::kRelease);
}

} // namespace
} // namespace spu_test
