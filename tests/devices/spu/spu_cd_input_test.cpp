// The CD audio ring between the drive and the mix, and its state section.
#include <cstring>

#include "devices/spu/audio_trace.h"
#include "spu_fixture.h"

namespace spu_test {
namespace {

// Capacity in stereo frames: eight seconds at 44100 frames per second.
constexpr uint32_t kRing = 352800;

// Frame k carries k in both channels (mod 32768), so positions can be told apart.
std::vector<int16_t> numbered(uint32_t n, uint32_t from = 0) {
    std::vector<int16_t> f(2 * (size_t)n);
    // The mask keeps the number positive in 16 bits: frame 352800 carries 25120.
    for (uint32_t k = 0; k < n; ++k) f[2 * k] = f[2 * k + 1] = (int16_t)((from + k) & 0x7FFF);
    return f;
}

SpuDebugInfo info() {
    SpuDebugInfo d;
    spu_debug_info(&d);
    return d;
}

// The ring's saved state: a 4-byte little-endian frame count, then 4 bytes per queued frame,
// oldest first. The tests use it to see the queue's contents without playing them.
std::vector<uint8_t> section() {
    std::vector<uint8_t> s(spu_cd_snapshot_bytes());
    spu_cd_snapshot_write(s.data());
    return s;
}

class SpuCdInputTest : public SpuTest {};

// The surplus is cut from the front of the input before it is queued. The push counter therefore
// shows kRing, while the lost frame counts as overflow.
TEST_F(SpuCdInputTest, APushLargerThanTheRingKeepsItsNewestFrames) {
    const std::vector<int16_t> in = numbered(kRing + 1, 1); // frames numbered 1 ..
    spu_cd_audio_push(in.data(), (int32_t)(kRing + 1));
    const SpuDebugInfo d = info();
    EXPECT_EQ(d.cd_frames, kRing);
    EXPECT_EQ(d.cd_overflow_frames, 1u);
    EXPECT_EQ(d.cd_push_frames, kRing);
    const std::vector<uint8_t> s = section();
    ASSERT_EQ(s.size(), 4 + 4 * (size_t)kRing);
    EXPECT_EQ(s[4] | s[5] << 8, 2) << "frame 1 was dropped";
}

TEST_F(SpuCdInputTest, APushIntoAFullRingDropsTheOldestQueuedFrames) {
    const std::vector<int16_t> a = numbered(kRing - 10);
    spu_cd_audio_push(a.data(), (int32_t)(kRing - 10));
    // Carries on the numbering of the first push, so the queue holds one unbroken run.
    const std::vector<int16_t> b = numbered(25, kRing - 10);
    spu_cd_audio_push(b.data(), 25);
    const SpuDebugInfo d = info();
    EXPECT_EQ(d.cd_frames, kRing);
    // kRing - 10 + 25 is 15 over the capacity. These frames had been queued before they were
    // dropped, so the push counter includes them, unlike the surplus of an oversized push.
    EXPECT_EQ(d.cd_overflow_frames, 15u);
    EXPECT_EQ(d.cd_push_frames, kRing + 15);
    const std::vector<uint8_t> s = section();
    EXPECT_EQ(s[4] | s[5] << 8, 15) << "frames 0..14 made room";
    // Byte offset of the newest frame. The 25 new frames end with number kRing - 10 + 24 = kRing +
    // 14.
    const size_t last = 4 + 4 * (size_t)(kRing - 1);
    EXPECT_EQ((int16_t)(s[last] | s[last + 1] << 8), (int16_t)((kRing + 14) & 0x7FFF));
}

// The push counter must stay at 0 too, because underruns are only counted once something has been
// pushed.
TEST_F(SpuCdInputTest, NullOrEmptyPushesChangeNothing) {
    const int16_t f[2] = {1, 1};
    spu_cd_audio_push(nullptr, 5);
    spu_cd_audio_push(f, 0);
    spu_cd_audio_push(f, -3);
    EXPECT_EQ(info().cd_push_frames, 0u);
    EXPECT_EQ(info().cd_frames, 0u);
}

// The mix takes one frame per output frame; CD volume 0x4000 halves it, main volume
// 0x3FFF (x2 = 0x7FFE) nearly keeps it: (1000 * 0x4000 >> 15) * 0x7FFE >> 15 = 499.
TEST_F(SpuCdInputTest, TheMixHearsCdAudioOnlyWithTheCdEnableBit) {
    w(0x180, 0x3FFF);
    w(0x182, 0x3FFF);
    w(0x1B0, 0x4000);
    w(0x1B2, 0x4000);
    std::vector<int16_t> in(2 * 8);
    for (int k = 0; k < 8; ++k) {
        in[2 * k] = 1000;
        in[2 * k + 1] = -2000;
    }
    w(0x1AA, kCtrlOn | 1);
    spu_cd_audio_push(in.data(), 4);
    frames(4);
    std::vector<int16_t> out(2 * 4);
    ASSERT_EQ(spu_output_pop(out.data(), 4), 4u);
    EXPECT_EQ(out[0], 499);
    // -2000 is halved to -1000, then scaled to -999.9; the right shift rounds down, which gives
    // -1000 again, while the positive left channel loses one.
    EXPECT_EQ(out[1], -1000);
    // Capture areas hold 2 bytes per frame, so this is the fourth frame. The value is still 1000
    // because it is taken before the volumes apply.
    EXPECT_EQ(ram16(0x000 + 2 * 3), 1000) << "left captured";
    EXPECT_EQ(ram16(0x400 + 2 * 3), -2000) << "right captured";

    // Bit 0 clear: consumed and captured, not heard.
    w(0x1AA, kCtrlOn);
    in[2 * 4] = 1234;
    spu_cd_audio_push(in.data() + 2 * 4, 4);
    frames(4);
    ASSERT_EQ(spu_output_pop(out.data(), 4), 4u);
    for (int16_t s : out) EXPECT_EQ(s, 0);
    // Capture positions run on across the two parts, so the first frame of the second push is at
    // index 4.
    EXPECT_EQ(ram16(0x000 + 2 * 4), 1234);
    EXPECT_EQ(info().cd_frames, 0u);
    EXPECT_EQ(info().cd_underflow_frames, 0u);
}

// Three frames for ten rendered leave seven short. The count needs both the CD enable bit and an
// earlier push, and the reset takes the second condition away again.
TEST_F(SpuCdInputTest, UnderrunsCountOnlyWithCdEnabledAfterAPush) {
    w(0x1AA, kCtrlOn | 1);
    frames(10);
    EXPECT_EQ(info().cd_underflow_frames, 0u) << "nothing was ever pushed";
    const std::vector<int16_t> in = numbered(3);
    spu_cd_audio_push(in.data(), 3);
    frames(10);
    EXPECT_EQ(info().cd_underflow_frames, 7u);
    w(0x1AA, kCtrlOn);
    frames(10);
    EXPECT_EQ(info().cd_underflow_frames, 7u) << "CD audio disabled";
    w(0x1AA, kCtrlOn | 1);
    spu_cd_audio_reset();
    frames(10);
    EXPECT_EQ(info().cd_underflow_frames, 0u) << "reset clears the counters and the pushed total";
}

// A disabled SPU takes nothing from the ring, unlike an enabled one with only the CD bit clear,
// which still uses its frames up.
TEST_F(SpuCdInputTest, SpuOffLeavesTheRingAlone) {
    const std::vector<int16_t> in = numbered(5);
    spu_cd_audio_push(in.data(), 5);
    frames(20); // SPUCNT 0
    EXPECT_EQ(info().cd_frames, 5u);
}

TEST_F(SpuCdInputTest, APushCatchesTheMixUpAndIsTraced) {
    audio_trace_init();
    w(0x1AA, kCtrlOn | 1);
    // Moves the clock without rendering, so ten frames are owed when the push arrives. Queued
    // before they were rendered, the six new frames would be eaten by time that had already
    // passed.
    psx_cycle_count += 10 * 768;
    const std::vector<int16_t> in = numbered(6, 300);
    spu_cd_audio_push(in.data(), 6);
    EXPECT_EQ(info().render_frames, 10u) << "frames before the push were rendered first";
    EXPECT_EQ(info().cd_frames, 6u);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_CD_IN), 6u);
    AudioTraceEvent ev[4];
    const uint32_t n = audio_trace_events_get(ev, 4);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(ev[n - 1].kind, AUDIO_TRACE_CD_PUSH);
    // The event carries the guest cycle of the push and its frame count.
    EXPECT_EQ(ev[n - 1].a, 10u * 768);
    EXPECT_EQ(ev[n - 1].b, 6u);
}

// Saves a queue whose start and end have both moved: the read index is at 1000, and the 500 new
// frames run past the end of the ring to index 497.
TEST_F(SpuCdInputTest, TheSectionRestoresTheQueuedFrames) {
    const std::vector<int16_t> a = numbered(kRing - 3);
    spu_cd_audio_push(a.data(), (int32_t)(kRing - 3));
    w(0x1AA, kCtrlOn | 1);
    frames(1000); // the read index moves on
    const std::vector<int16_t> b = numbered(500, 70000);
    spu_cd_audio_push(b.data(), 500); // wraps the write index
    const std::vector<uint8_t> saved = section();
    ASSERT_EQ(saved.size(), 4 + 4 * (size_t)(kRing - 3 - 1000 + 500));
    const SpuDebugInfo before = info();

    spu_cd_audio_reset();
    ASSERT_EQ(info().cd_frames, 0u);
    ASSERT_EQ(spu_cd_snapshot_validate(saved.data(), (uint32_t)saved.size()), 1);
    ASSERT_EQ(spu_cd_snapshot_read(saved.data(), (uint32_t)saved.size()), 1);
    EXPECT_EQ(info().cd_frames, before.cd_frames);
    // Compares the queue's contents in order, so it holds wherever the restored frames lie in the
    // ring.
    EXPECT_EQ(section(), saved);
    EXPECT_EQ(info().cd_push_frames, 0u) << "the counters keep their values";

    // The mix plays on from the oldest restored frame.
    w(0x1B0, 0x7FFF);
    w(0x180, 0x3FFF);
    // Throws away the output of the 1000 frames rendered earlier, so the next pop returns the
    // frame rendered after the restore.
    spu_output_flush();
    frames(1);
    int16_t out[2];
    ASSERT_EQ(spu_output_pop(out, 1), 1u);
    // The oldest saved frame is number 1000: the CD volume makes it 999 and the main volume 998.
    EXPECT_EQ(out[0], (((1000 * 0x7FFF) >> 15) * 0x7FFE) >> 15);
}

TEST_F(SpuCdInputTest, SectionsOfTheWrongShapeAreRefusedBeforeTheRingIsTouched) {
    std::vector<uint8_t> full(4 + 4 * (size_t)kRing, 0);
    // 352800 is 0x56220, stored as 20 62 05 00.
    full[0] = (uint8_t)kRing;
    full[1] = (uint8_t)(kRing >> 8);
    full[2] = (uint8_t)(kRing >> 16);
    EXPECT_EQ(spu_cd_snapshot_validate(full.data(), (uint32_t)full.size()), 1) << "a count of 352800 fits";

    const std::vector<int16_t> in = numbered(7, 1);
    // Gives the ring contents that a refused section could damage.
    spu_cd_audio_push(in.data(), 7);
    const std::vector<uint8_t> kept = section();

    // A correct section of two frames: 4 bytes of count and 2 * 4 of samples, 12 in all.
    std::vector<uint8_t> two = {2, 0, 0, 0, 1, 0, 1, 0, 2, 0, 2, 0};
    std::vector<uint8_t> longer = two;
    longer.push_back(0);
    // Its size matches its count, so only the ring's capacity can be the ground for refusing it.
    std::vector<uint8_t> too_many(4 + 4 * (size_t)(kRing + 1), 0);
    const uint32_t over = kRing + 1;
    std::memcpy(too_many.data(), &over, 4);
    struct Case {
        const char* what;
        const uint8_t* data;
        uint32_t size;
    } cases[] = {
        {"null", nullptr, 12},
        {"shorter than the count", two.data(), 3},
        {"one byte short", two.data(), 11},
        {"one byte long", longer.data(), 13},
        {"count above the ring", too_many.data(), (uint32_t)too_many.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spu_cd_snapshot_validate(c.data, c.size), 0);
        EXPECT_EQ(spu_cd_snapshot_read(c.data, c.size), 0);
        // Checked after every case, since a read that refused late could already have changed the
        // queue.
        EXPECT_EQ(section(), kept);
    }
    // The same bytes with the right size are accepted and replace the seven queued frames instead
    // of being added to them.
    EXPECT_EQ(spu_cd_snapshot_read(two.data(), 12), 1);
    EXPECT_EQ(section(), two);
}

TEST_F(SpuCdInputTest, InitEmptiesTheRingAndItsCounters) {
    const std::vector<int16_t> in = numbered(kRing + 4);
    spu_cd_audio_push(in.data(), (int32_t)(kRing + 4));
    spu_init();
    const SpuDebugInfo d = info();
    EXPECT_EQ(d.cd_frames, 0u);
    EXPECT_EQ(d.cd_push_frames, 0u);
    EXPECT_EQ(d.cd_overflow_frames, 0u);
    // An empty ring still saves its count, which is 4 bytes.
    EXPECT_EQ(spu_cd_snapshot_bytes(), 4u);
}

} // namespace
} // namespace spu_test
