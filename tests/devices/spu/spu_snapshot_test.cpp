// The SPU's state section: its four sizes, the tail, the source part's tag, the private
// part, the checks on every index the voices use, and the part digests.
#include <zlib.h>

#include <cstdlib>

#include "devices/spu/spu_snapshot.h"
#include "machine/interrupts/frame_clock.h"
#include "spu_fixture.h"

namespace spu_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The offsets used throughout count from the start of the section: 512 bytes, then 24 voice
// records of 114 bytes, so voice 5 begins at 512 + 570 = 1082. The globals fill 3248 to 3311, and
// a 20-byte tail closes the section at 3332. Optional parts go in at 3312, before the tail, so
// tail fields are addressed from the end.
constexpr uint32_t kVoices = 512;
constexpr uint32_t kVoiceBytes = 114;
constexpr uint32_t kCapturePos = 3296;

Bytes section() {
    Bytes b(spu_snapshot_bytes());
    spu_snapshot_write(b.data());
    return b;
}
// Writes the low byte first by shifting, so the patched bytes come out the same on a host of
// either byte order.
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
// The top byte is cast before its shift because a byte of 0x80 or more shifted by 24 does not fit
// the int it is promoted to.
uint32_t get32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// A looping tone block at 0x1000 and a bank holding the same.
const Bytes kTone = cat({block(0x00, 0x00, {1, 3, 5, 7, 7, 5, 3, 1, 0xF, 0xD, 0xB, 9, 9, 0xB, 0xD, 0xF}),
                         block(0x00, 0x03, {2, 4, 6, 2, 4, 6})});

class SpuSnapshot : public SpuTest {
  protected:
    // Brings the SPU to a state worth saving: voices 0 and 5 are keyed on (0x21 is bits 0 and 5)
    // and have run for 40 frames. At pitch 0x0800 voice 0 is 20 samples in, still in the first
    // 28-sample block, while voice 5 at 0x1234 is 45 in and has reached the second. The return
    // type stays void because ASSERT macros return from the function.
    void busy(bool with_private) {
        w(0x1AA, kCtrlOn);
        w(0x180, 0x3FFF);
        w(0x182, 0x3FFF);
        upload(0x1000, kTone);
        voice(0, 0x1000, 0x0800);
        voice(5, 0x1000, 0x1234);
        key_on(0x21);
        if (with_private) {
            ASSERT_EQ(spu_register_sample_bank(3, kTone.data(), (uint32_t)kTone.size()), 1);
            const SpuPrivateVoiceParams p{0x2000, 0x2000, 0x0900, 0, kAdsrFastLo, kAdsrHoldHi, 0, 0};
            ASSERT_EQ(spu_private_voice_play(2, 3, &p, 0), 1);
        }
        frames(40);
        psx_cycle_count += 300; // between frame boundaries
    }
};

// The private part adds 24 slots of 131 bytes = 3144 (3332 + 3144 = 6476), and the source model
// adds 2101 (3332 + 2101 = 5433). With both, 3332 + 3144 + 2101 = 8577.
TEST_F(SpuSnapshot, SizesFollowPrivateVoicesAndTheVoiceModel) {
    EXPECT_EQ(spu_snapshot_bytes(), 3332u);
    busy(true);
    EXPECT_EQ(spu_snapshot_bytes(), 6476u);
    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-quad", 1);
    spu_init();
    EXPECT_EQ(spu_snapshot_bytes(), 5433u);
    busy(true);
    EXPECT_EQ(spu_snapshot_bytes(), 8577u);
    // The accepted lengths depend on the current model: the two default-model sizes are refused
    // here, while both source-model sizes pass, with or without private voices.
    EXPECT_EQ(spu_snapshot_len_ok(5433), 1);
    EXPECT_EQ(spu_snapshot_len_ok(8577), 1);
    EXPECT_EQ(spu_snapshot_len_ok(3332), 0);
    EXPECT_EQ(spu_snapshot_len_ok(6476), 0);
    const Bytes b = section();
    // The source part comes after the private part and right before the tail, so its tag is 2101 +
    // 20 = 2121 bytes from the end in both sizes.
    EXPECT_EQ(get32(b, 8577 - 2121), SPU_SNAPSHOT_SOURCE_MAGIC);
}

TEST_F(SpuSnapshot, TailCarriesTheSampleEventsAndTheCyclesSinceTheFrameBoundary) {
    busy(false);
    // A value wider than 32 bits, so that the low and high words are both seen in the tail.
    spu_sample_last_cycle = 0x123456789ull;
    spu_sample_cycle_carry = 17;
    const Bytes b = section();
    const size_t n = b.size();
    EXPECT_EQ(get32(b, n - 20), 0x23456789u);
    EXPECT_EQ(get32(b, n - 16), 0x1u);
    EXPECT_EQ(get32(b, n - 12), 17u);
    EXPECT_EQ(get32(b, n - 4), 300u); // 40 frames rendered, 300 cycles into the next

    spu_init();
    // The clock moves on before the load. For the section to come out equal again, with 300 cycles
    // still elapsed, the load has to place the frame boundary relative to the current clock rather
    // than restore an absolute one.
    psx_cycle_count += 5000;
    ASSERT_EQ(spu_snapshot_read(b.data(), (uint32_t)n), 1);
    EXPECT_EQ(spu_sample_last_cycle, 0x123456789ull);
    EXPECT_EQ(spu_sample_cycle_carry, 17u);
    EXPECT_EQ(section(), b);
}

TEST_F(SpuSnapshot, RefusedSectionsLeaveTheSpuUnchanged) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int bytes;
    };
    const size_t v0 = kVoices, v5 = kVoices + 5 * kVoiceBytes;
    // Each value is the first one outside its range: a frame is 768 cycles, a pitch counter keeps
    // 12 fraction bits, and banks and sample indices stop at 31. The negative index shows that the
    // lower bound is checked as well.
    const Case cases[] = {
        {"elapsed cycles 768", 3332 - 4, 768, 4},
        {"cycle carry 768", 3332 - 12, 768, 4},
        {"sample index 32", v0 + 82, 32, 4},
        {"sample index negative", v5 + 82, 0xFFFFFFFFu, 4},
        {"pitch counter 0x1000", v5 + 86, 0x1000, 4},
        {"capture position 0x400", kCapturePos, 0x400, 4},
        {"bank 32", v0 + 12, 32, 4},
        {"next bank 32", v5 + 16, 32, 4},
    };
    busy(false);
    const Bytes good = section();
    ASSERT_EQ(good.size(), 3332u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the good section again, so just one field is wrong and no other check can
        // cause the refusal.
        Bytes bad = good;
        put32(bad, c.at, c.value);
        EXPECT_EQ(spu_snapshot_validate(bad.data(), 3332), 0);
        EXPECT_EQ(spu_snapshot_read(bad.data(), 3332), 0);
        // A refusal has to come before anything is stored; a load that failed halfway would show
        // up as a difference here.
        EXPECT_EQ(section(), good);
    }
    // The largest values a running SPU reaches load.
    Bytes edge = good;
    put32(edge, v0 + 82, 31);
    put32(edge, v0 + 86, 0xFFF);
    put32(edge, kCapturePos, 0x3FE);
    put32(edge, 3332 - 4, 767);
    EXPECT_EQ(spu_snapshot_validate(edge.data(), 3332), 1);
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(spu_snapshot_read(good.data(), 3331), 0);
    EXPECT_EQ(spu_snapshot_read(longer.data(), 3333), 0);
    EXPECT_EQ(spu_snapshot_read(nullptr, 3332), 0);
}

TEST_F(SpuSnapshot, SourcePartTagAndLimitsAreChecked) {
    setenv("PSX_GPU_DMA_MODEL", "octoshock-2.2.2-bounded-linked-list", 1);
    spu_init();
    busy(false);
    const Bytes good = section();
    ASSERT_EQ(good.size(), 5433u);
    const size_t src = 5433 - 2121;
    // One bit is flipped in one tag byte at a time, so a comparison that skipped a byte would let
    // one of the four through.
    for (int i = 0; i < 4; ++i) {
        Bytes bad = good;
        bad[src + i] ^= 0x20;
        EXPECT_EQ(spu_snapshot_validate(bad.data(), 5433), 0) << i;
    }
    Bytes bad = good;
    put32(bad, src + 4, 1u << 24); // pending key-on past voice 23
    EXPECT_EQ(spu_snapshot_validate(bad.data(), 5433), 0);
    bad = good;
    // The start delays are one byte per voice from offset 12, and 12 + 24 = 36 is where the
    // decoders begin.
    bad[src + 12] = 5; // start delay
    EXPECT_EQ(spu_snapshot_validate(bad.data(), 5433), 0);
    bad = good;
    // The read position follows the decoder's ring of 32 samples at two bytes each, hence + 64,
    // and 31 is the last valid index.
    bad[src + 36 + 64] = 32; // decoder 0 read position
    EXPECT_EQ(spu_snapshot_validate(bad.data(), 5433), 0);
    bad = good;
    // The last byte of the source part, just ahead of the 20-byte tail.
    bad[5433 - 21] = 64; // resampler position
    EXPECT_EQ(spu_snapshot_validate(bad.data(), 5433), 0);
    EXPECT_EQ(spu_snapshot_validate(good.data(), 5433), 1);
    // A default-model section does not fit the source model.
    EXPECT_EQ(spu_snapshot_validate(good.data(), 3332), 0);
}

TEST_F(SpuSnapshot, ASectionWithoutThePrivatePartStopsPrivateVoices) {
    busy(false);
    const Bytes plain = section();
    spu_init();
    busy(true);
    // Makes sure a private voice really is playing, since otherwise the zero after the load would
    // prove nothing.
    ASSERT_NE(spu_private_voice_active(), 0u);
    ASSERT_EQ(spu_snapshot_bytes(), 6476u);
    ASSERT_EQ(spu_snapshot_read(plain.data(), (uint32_t)plain.size()), 1);
    EXPECT_EQ(spu_private_voice_active(), 0u);
    EXPECT_EQ(spu_snapshot_bytes(), 3332u);
    EXPECT_EQ(section(), plain);
}

TEST_F(SpuSnapshot, PrivatePartRoundTripsAndChecksItsModes) {
    busy(true);
    const Bytes b = section();
    ASSERT_EQ(b.size(), 6476u);
    spu_init();
    // Bank 3 is registered again after the init, so the restored voice's bank number has samples
    // behind it.
    ASSERT_EQ(spu_register_sample_bank(3, kTone.data(), (uint32_t)kTone.size()), 1);
    ASSERT_EQ(spu_snapshot_read(b.data(), (uint32_t)b.size()), 1);
    EXPECT_EQ(spu_private_voice_active(), 1u << 2);
    EXPECT_EQ(section(), b);
    Bytes bad = b;
    // Slot 2 is the one busy() plays, and its record starts at 3312 + 262 = 3574.
    bad[3312 + 2 * 131 + 16] = 4; // slot 2's mode
    EXPECT_EQ(spu_snapshot_validate(bad.data(), 6476), 0);
}

TEST_F(SpuSnapshot, PartDigestsAreCrc32OfTheThreeParts) {
    busy(false);
    const Bytes b = section();
    uint32_t d[3] = {};
    spu_snapshot_part_digests(d);
    EXPECT_EQ(d[0], crc32(0, b.data(), 512));
    EXPECT_EQ(d[1], crc32(0, b.data() + 512, 2736));
    // The third digest runs to the end of the section, so it covers the globals, the tail and
    // whatever optional parts are present.
    EXPECT_EQ(d[2], crc32(0, b.data() + 3248, (uInt)(b.size() - 3248)));
    // A null output has to be accepted; reaching the end of the test is the check.
    spu_snapshot_part_digests(nullptr);
}

// The globals after the 24 voice records (512 + 24 * 114 = 3248), in their wire order; each
// lands at its worked-out offset and comes back from the section alone.
TEST_F(SpuSnapshot, GlobalsSitAtTheirOffsetsAndRoundTrip) {
    struct Field {
        const char* what;
        size_t at;
        int bytes;
        uint32_t value;
        uint32_t (*get)();
        void (*set)(uint32_t);
    };
    using psx::spu::g_spu;
    // Fields are packed without padding: the one-byte irq flag at 3268 puts the noise level at
    // 3269 and its timer at 3271. The values are nonzero, and the capture position stays within
    // the range a load accepts.
    const Field fields[] = {
        {"transfer address", 3248, 4, 0x0007F008u, [] { return g_spu.transfer_addr; },
         [](uint32_t v) { g_spu.transfer_addr = v; }},
        {"key-on count", 3252, 4, 0x01020304u, [] { return g_spu.key_on_count; },
         [](uint32_t v) { g_spu.key_on_count = v; }},
        {"koff copy", 3264, 4, 0x00A00005u, [] { return g_spu.koff_copy; }, [](uint32_t v) { g_spu.koff_copy = v; }},
        {"irq flag", 3268, 1, 1u, [] { return (uint32_t)g_spu.irq_flag; },
         [](uint32_t v) { g_spu.irq_flag = (uint8_t)v; }},
        {"noise", 3269, 2, 0xBEEFu, [] { return (uint32_t)g_spu.noise; },
         [](uint32_t v) { g_spu.noise = (uint16_t)v; }},
        {"noise timer", 3271, 4, 0xFFFFFFF6u, [] { return (uint32_t)g_spu.noise_timer; },
         [](uint32_t v) { g_spu.noise_timer = (int32_t)v; }},
        {"reverb toggle", 3279, 1, 1u, [] { return (uint32_t)g_spu.reverb_toggle; },
         [](uint32_t v) { g_spu.reverb_toggle = (uint8_t)v; }},
        {"reverb out right", 3292, 4, 0xFFFF8001u, [] { return (uint32_t)g_spu.reverb_out[1]; },
         [](uint32_t v) { g_spu.reverb_out[1] = (int32_t)v; }},
        {"capture position", kCapturePos, 4, 0x1F0u, [] { return g_spu.capture_pos; },
         [](uint32_t v) { g_spu.capture_pos = v; }},
        {"main sweep right counter", 3308, 4, 0x00012345u, [] { return g_spu.main_sweep[1].counter; },
         [](uint32_t v) { g_spu.main_sweep[1].counter = v; }},
    };
    for (const Field& f : fields) f.set(f.value);
    const Bytes b = section();
    ASSERT_EQ(b.size(), 3332u);
    for (const Field& f : fields) {
        SCOPED_TRACE(f.what);
        uint32_t got = 0;
        for (int i = 0; i < f.bytes; ++i) got |= (uint32_t)b[f.at + i] << (8 * i);
        // Four-byte fields skip the mask because shifting 1u by 32 is undefined.
        EXPECT_EQ(got, f.bytes == 4 ? f.value : f.value & ((1u << (8 * f.bytes)) - 1));
        // Clears the live field once its bytes are checked, so the values found after the load can
        // only have come from the section.
        f.set(0);
    }
    ASSERT_EQ(spu_snapshot_read(b.data(), (uint32_t)b.size()), 1);
    for (const Field& f : fields) EXPECT_EQ(f.get(), f.value) << f.what;
    EXPECT_EQ(section(), b);
}

} // namespace
} // namespace spu_test
