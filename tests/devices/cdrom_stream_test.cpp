// The drive's data and audio streams driven through its ports: sector timing, the ring
// and data FIFO, DMA channel 3's word reads, XA-ADPCM from a disc our encoder wrote and
// CD-DA from a cue sheet's audio tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cdrom_port_harness.h"
#include "disc_fixtures.h"

namespace {

using namespace cd_test;
using disc_test::read_bytes;

// One sector time at single speed is the 33868800 Hz CPU clock divided by 75 sectors a second,
// which gives 451584 cycles; double speed halves it to 225792.
constexpr uint64_t kSector1x = 451584, kSector2x = 225792;
// Seek of a Setloc 16 sectors on from a pause right after mounting: 20000 plus leaving
// the pause (2475904 at single speed, 1237952 at double).
constexpr uint64_t kSeek16Single = 2495904, kSeek16Double = 1257952;

// Every block of frames the drive sends to the SPU.
struct AudioTap {
    // Static because the drive takes a plain function pointer and take has no object to write to.
    // Two taps alive at once would share this list.
    static inline std::vector<std::vector<int16_t>> blocks;
    // count is in stereo frames, so twice as many samples are copied: 2352 frames give a block of
    // 4704 values, left sample first.
    static void take(const int16_t* frames, int32_t count) { blocks.emplace_back(frames, frames + 2 * count); }
    // Empties the list before registering, so blocks collected by an earlier test are not counted
    // in this one.
    AudioTap() {
        blocks.clear();
        psx::cdrom_set_audio_tap(take);
    }
    // Unregisters the callback at the end of the test's scope, so that playback in later tests
    // adds nothing to the list.
    ~AudioTap() { psx::cdrom_set_audio_tap(nullptr); }
};

// Copies the bytes from at up to but not including at + n. There is no bounds check, so the range
// must lie inside b.
Bytes slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + (long)at, b.begin() + (long)(at + n)); }

// The image is built on the first call and its path kept in a function static, so further calls in
// the same process reuse the file.
std::string chd_image() {
    static const std::string p = disc_test::make_chd(disc_test::discs().cue, "streams.chd", "").string();
    return p;
}

class CdromStream : public ::testing::Test {
  protected:
    // The cycle constants above hold for speed divisor 1, so the divisor is put back after each
    // test.
    void TearDown() override { cdrom_set_speed(1); }
};

TEST_F(CdromStream, FirstSectorComesTwoSectorTimesAndTheSeekAfterReadN) {
    const Bytes iso = read_bytes(disc_test::discs().iso);
    // Setloc takes BCD, so 00:02:16 is absolute frame 2 * 75 + 16 = 166. Less the 150 frames
    // before LBA 0 that is LBA 16, where ISO 9660 keeps its primary volume descriptor.
    const Bytes pvd = slice(iso, 16 * 2048, 2048);
    struct Case {
        const char* name;
        std::string image;
        uint8_t mode;
        // Single speed expects 2 * 451584 + 2495904 = 3399072 cycles, double speed 2 * 225792 +
        // 1257952 = 1709536.
        uint64_t cycles;
    } cases[] = {
        {"iso, single speed", disc_test::discs().iso.string(), 0x00, 2 * kSector1x + kSeek16Single},
        {"iso, double speed", disc_test::discs().iso.string(), 0x80, 2 * kSector2x + kSeek16Double},
        {"cue/bin, double speed", disc_test::discs().cue.string(), 0x80, 2 * kSector2x + kSeek16Double},
        {"chd, single speed", chd_image(), 0x00, 2 * kSector1x + kSeek16Single},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mount(c.image);
        command(SetMode, {c.mode});
        command(Setloc, {0x00, 0x02, 0x16});
        EXPECT_EQ(command(ReadN), (Answer{3, {0x02}}));
        EXPECT_EQ(cycles_until_flag(1u << 30), c.cycles);
        // Status 0x22 is motor on (0x02) plus reading (0x20). The reading bit was still absent
        // from ReadN's own INT3.
        EXPECT_EQ(take_answer(), (Answer{1, {0x22}}));
        const Bytes got = read_data(2048);
        EXPECT_EQ(got[0], 0x01);
        EXPECT_EQ(std::string(got.begin() + 1, got.begin() + 6), "CD001");
        EXPECT_TRUE(got == pvd);
        EXPECT_EQ(cdrom_get_delivered_lba(), 16);
    }
}

TEST_F(CdromStream, WholeSectorModeStoresFromTheHeaderOn) {
    const disc_test::DiscSet& d = disc_test::discs();
    const Bytes bin = read_bytes(d.bin);
    const Bytes iso = read_bytes(d.iso);

    mount(d.cue.string());
    // 0xA0 is double speed (0x80) plus whole-sector delivery (0x20).
    command(SetMode, {0xA0});
    command(Setloc, {0x00, 0x02, 0x16});
    command(ReadN);
    ASSERT_NE(cycles_until_flag(1u << 30), kNoEvent);
    take_answer();
    // The 12 sync bytes are left out: 2352 - 12 = 2340, so the last byte read is also the last of
    // the raw sector.
    EXPECT_TRUE(read_data(2340) == slice(bin, 16 * 2352 + 12, 2340)) << "raw image: 2340 bytes from offset 12";
    EXPECT_EQ(get(0, 2), 0) << "past the count";
    // Status bit 0x40 tells that the data FIFO holds bytes. It has to drop once the sector is read
    // to its end.
    EXPECT_EQ(status_register() & 0x40, 0);

    mount(d.iso.string());
    command(SetMode, {0xA0});
    command(Setloc, {0x00, 0x02, 0x16});
    command(ReadN);
    ASSERT_NE(cycles_until_flag(1u << 30), kNoEvent);
    take_answer();
    // An .iso stores just 2048 bytes a sector, so the drive has to make up the rest: position
    // 00:02:16, mode 2, then eight zero subheader bytes. 12 + 2048 gives the 2060 bytes read
    // below.
    Bytes want = {0x00, 0x02, 0x16, 0x02, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes data = slice(iso, 16 * 2048, 2048);
    want.insert(want.end(), data.begin(), data.end());
    EXPECT_TRUE(read_data(2060) == want) << ".iso: rebuilt BCD header, zero subheader, data";
    EXPECT_EQ(status_register() & 0x40, 0);
}

TEST_F(CdromStream, SectorArrivingWhileTheLastIsPendingReplacesIt) {
    const Bytes iso = read_bytes(disc_test::discs().iso);
    mount(disc_test::discs().iso.string());
    command(SetMode, {0x80});
    command(Setloc, {0x00, 0x02, 0x16});
    issue(ReadN); // its INT3 stays unacknowledged
    // The test compares against this starting value because the counter may already hold losses
    // from earlier reads.
    const uint64_t lost_before = psx::cdrom_stream_counters().lost_sectors;
    // The first sector is due at 1709536 cycles and the second at 1935328; the 10 extra cycles
    // step just past the second.
    advance(2 * kSector2x + kSeek16Double + kSector2x + 10); // two sectors arrive
    // INT3 still occupies the flag, so neither sector could present its INT1. Sector 17 took the
    // place of waiting sector 16, which counts as one loss.
    EXPECT_EQ(flag(), 3);
    EXPECT_EQ(psx::cdrom_stream_counters().lost_sectors, lost_before + 1);
    EXPECT_EQ(take_answer(), (Answer{3, {0x02}}));
    EXPECT_EQ(cycles_until_flag(1u << 20), 500u) << "INT1 500 cycles after the acknowledgement";
    EXPECT_EQ(take_answer(), (Answer{1, {0x22}}));
    EXPECT_TRUE(read_data(2048) == slice(iso, 17 * 2048, 2048)) << "the second sector";
}

TEST_F(CdromStream, PartialWordsStayForThePaddedRead) {
    const Bytes iso = read_bytes(disc_test::discs().iso);
    mount(disc_test::discs().iso.string());
    command(Setloc, {0x00, 0x02, 0x16});
    command(ReadN);
    ASSERT_NE(cycles_until_flag(1u << 30), kNoEvent);
    take_answer();
    // Leaves two of the 2048 bytes in the FIFO, half a DMA word.
    read_data(2046);
    EXPECT_EQ(cdrom_dma_ready(), 0);
    EXPECT_EQ(cdrom_dma_read(), 0u) << "fewer than four bytes: nothing";
    // The padded read puts the two leftover bytes in the low half and zeros above. That they are
    // still there shows the refused cdrom_dma_read took nothing out.
    EXPECT_EQ(cdrom_dma_read_padded(), (uint32_t)iso[16 * 2048 + 2046] | (uint32_t)iso[16 * 2048 + 2047] << 8);
    EXPECT_EQ(cdrom_dma_read_padded(), 0u);
    EXPECT_EQ(get(0, 2), 0);
    EXPECT_EQ(status_register() & 0x40, 0);
}

TEST_F(CdromStream, DmaWordsAreTheSectorLittleEndian) {
    const Bytes iso = read_bytes(disc_test::discs().iso);
    mount(disc_test::discs().iso.string());
    command(Setloc, {0x00, 0x02, 0x16});
    command(ReadN);
    ASSERT_NE(cycles_until_flag(1u << 30), kNoEvent);
    take_answer();
    // Bit 0x80 of port 3 at index 0 requests the sector's data; the DMA reads below depend on it.
    put(0, 3, 0x80);
    EXPECT_EQ(cdrom_dma_sector_word_count(), 512u);
    for (int w = 0; w < 512; ++w) {
        ASSERT_EQ(cdrom_dma_ready(), 1) << w;
        const size_t at = 16 * 2048 + 4 * (size_t)w;
        // The byte at the lowest address lands in the low bits. Sector 16 begins 01 43 44 30, so
        // its first word is 0x30444301. The top byte is widened to unsigned before the shift,
        // which keeps it out of an int's sign bit.
        ASSERT_EQ(cdrom_dma_read(), iso[at] | iso[at + 1] << 8 | iso[at + 2] << 16 | (uint32_t)iso[at + 3] << 24);
    }
    EXPECT_EQ(cdrom_dma_ready(), 0);
}

// --- XA-ADPCM ---

// tools/xa_adpcm.py's disc: sectors alternate channel 0 (mono 441 Hz, amplitude 8000)
// and channel 1 (stereo: 630 Hz at 12000 left, 945 Hz at 6000 right), all 37800 Hz.
constexpr int kXaSectors = 24;

TEST_F(CdromStream, XaFilterPlaysOneChannelAndStoresNothing) {
    AudioTap tap;
    mount(VDZ_XA_DISC_CUE);
    // 0x48 is XA-ADPCM playback (0x40) plus the file and channel filter (0x08). SetFilter then
    // names file 1, channel 1.
    command(SetMode, {0x48});
    command(SetFilter, {0x01, 0x01});
    command(Setloc, {0x00, 0x02, 0x00});
    command(ReadN);
    // Up to the last sector: the disc's end then reads as data (zeros).
    for (int s = 0; s < kXaSectors + 8 && tap.blocks.size() < kXaSectors / 2; ++s) {
        // Going one sector time at a time lets the flag be checked between sectors, so an INT1 is
        // caught in the step that raised it. The loop ends after 12 blocks, or after 32 steps if
        // they never come.
        advance(kSector1x);
        ASSERT_NE(flag(), 1) << "an XA sector was handed over as data";
    }
    EXPECT_EQ(cdrom_xa_stream_active(), 1);
    ASSERT_EQ(tap.blocks.size(), (size_t)kXaSectors / 2) << "channel 1 only";

    // 2016 stereo frames at 37800 Hz make 2352 at 44100 Hz; the tone runs on unbroken.
    std::vector<int16_t> left, right;
    for (const auto& b : tap.blocks) {
        // A sector holds 18 groups of 8 units of 28 samples, 4032 in all or 2016 per side. Times
        // 44100/37800 that is 2352 frames, or 4704 interleaved values.
        ASSERT_EQ(b.size(), 2u * 2352);
        for (size_t i = 0; i < b.size(); i += 2) {
            left.push_back(b[i]);
            right.push_back(b[i + 1]);
        }
    }
    struct Tone {
        const char* side;
        const std::vector<int16_t>& got;
        double freq, amp;
    } tones[] = {{"left", left, 630, 12000}, {"right", right, 945, 6000}};
    for (const Tone& t : tones) {
        SCOPED_TRACE(t.side);
        double squares = 0, peak = 0;
        for (size_t m = 0; m < t.got.size(); ++m) {
            // The reference tone starts at phase zero on the first frame, so lost or delayed
            // samples show as error. A shift of a single frame at 630 Hz would already give an RMS
            // distance of about 6% of the amplitude, against the 1% allowed.
            const double want = t.amp * std::sin(2 * M_PI * t.freq * (double)m / 44100.0);
            squares += (t.got[m] - want) * (t.got[m] - want);
            peak = std::max(peak, std::fabs((double)t.got[m]));
        }
        EXPECT_LE(std::sqrt(squares / (double)t.got.size()), 0.01 * t.amp) << "RMS distance from the tone";
        EXPECT_NEAR(peak, t.amp, 0.01 * t.amp) << "amplitude";
        int crossings = 0;
        // Counts sign changes, two per period. 12 blocks last 28224 / 44100 = 0.64 s, so 630 Hz
        // should give about 806 crossings.
        for (size_t m = 1; m < t.got.size(); ++m) crossings += (t.got[m - 1] < 0) != (t.got[m] < 0);
        const double seconds = (double)t.got.size() / 44100.0;
        EXPECT_NEAR(crossings / (2 * seconds), t.freq, 0.01 * t.freq) << "frequency";
        // A sector boundary steps no further than one 37800 Hz input sample of the tone.
        const double slope = t.amp * 2 * M_PI * t.freq / 37800.0;
        // For the left tone the slope is 12000 * 2 * pi * 630 / 37800, about 1257, and with the 1%
        // margin a step of about 1377 is allowed. Decoder or resampler state lost between sectors
        // would show here as a click.
        for (size_t m = 2352; m < t.got.size(); m += 2352)
            EXPECT_LE(std::abs(t.got[m] - t.got[m - 1]), slope + 0.01 * t.amp) << "at frame " << m;
    }
}

TEST_F(CdromStream, XaUnitsOfRangeZeroFilterZeroNibblesSeven) {
    const auto bin = disc_test::scratch_dir() / "xa_const.bin";
    const auto cue = disc_test::scratch_dir() / "xa_const.cue";
    Bytes s(2352, 0);
    // The sync pattern is a zero byte, ten 0xFF bytes and another zero, the outer two coming from
    // the fill.
    for (int i = 1; i <= 10; ++i) s[i] = 0xFF;
    s[12] = 0x00, s[13] = 0x02, s[14] = 0x00, s[15] = 0x02;
    const uint8_t sub[4] = {0x01, 0x00, 0x64, 0x00}; // file 1, channel 0, real-time audio Form 2, mono 37800
    // A Mode 2 sector carries its four subheader bytes twice, at offsets 16 and 20.
    for (int i = 0; i < 4; ++i) s[16 + i] = s[20 + i] = sub[i];
    // The 18 sound groups of 128 bytes begin at offset 24. Their first 16 bytes stay zero, which
    // selects range 0 and filter 0; the other 112 hold two nibbles of 7 each.
    for (int g = 0; g < 18; ++g)
        for (int k = 16; k < 128; ++k) s[24 + 128 * g + k] = 0x77;
    disc_test::write_bytes(bin, s);
    disc_test::write_text(cue, "FILE \"xa_const.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");

    AudioTap tap;
    mount(cue.string());
    // The filter bit is off, so no SetFilter is needed for the sector to play.
    command(SetMode, {0x40});
    command(Setloc, {0x00, 0x02, 0x00});
    command(ReadN);
    for (int n = 0; n < 10 && tap.blocks.empty(); ++n) advance(kSector1x);
    ASSERT_FALSE(tap.blocks.empty());
    const auto& b = tap.blocks.front();
    EXPECT_EQ(b.size(), 2u * 4704) << "4032 mono frames at 37800 Hz";
    // With range 0 a nibble sits in the top four bits of the sample, 7 << 12 = 28672, and filter 0
    // adds no prediction. Resampling a constant must return it from the very first output sample,
    // on both sides.
    for (size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], 28672) << "sample " << i;
}

// An XA end-of-file sector with auto-pause: the stream stops and INT4 follows.
TEST_F(CdromStream, XaEndOfFileWithAutoPauseEndsTheReadWithInt4) {
    const auto bin = disc_test::scratch_dir() / "xa_eof.bin";
    const auto cue = disc_test::scratch_dir() / "xa_eof.cue";
    Bytes disc;
    // The third sector is ordinary audio behind the end-of-file mark. A read that failed to stop
    // would play it as a third block.
    for (uint32_t lba = 0; lba < 3; ++lba) {
        Bytes s(2352, 0);
        for (int i = 1; i <= 10; ++i) s[i] = 0xFF;
        // The frame number is stored unconverted, which is valid BCD as long as lba stays below
        // 10.
        s[12] = 0x00, s[13] = 0x02, s[14] = (uint8_t)lba, s[15] = 0x02;
        // 0xE4 is the audio submode 0x64 with the end-of-file bit 0x80 added.
        const uint8_t submode = lba == 1 ? 0xE4 : 0x64; // the second sector ends the file
        const uint8_t sub[4] = {0x01, 0x00, submode, 0x00};
        for (int i = 0; i < 4; ++i) s[16 + i] = s[20 + i] = sub[i];
        disc.insert(disc.end(), s.begin(), s.end());
    }
    disc_test::write_bytes(bin, disc);
    disc_test::write_text(cue, "FILE \"xa_eof.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");

    AudioTap tap;
    mount(cue.string());
    // 0x42 is XA-ADPCM playback (0x40) plus auto-pause (0x02).
    command(SetMode, {0x42});
    command(Setloc, {0x00, 0x02, 0x00});
    command(ReadN);
    // Sectors played as XA raise no INT1, so the first flag to appear after ReadN has to be the
    // INT4.
    ASSERT_NE(cycles_until_flag(20 * kSector1x), kNoEvent);
    const Answer a = take_answer();
    EXPECT_EQ(a.irq, 4);
    EXPECT_EQ(tap.blocks.size(), 2u) << "both sectors played, the second ended the file";
    advance(10 * kSector1x);
    EXPECT_EQ(flag(), 0) << "the read stopped";
    EXPECT_EQ(tap.blocks.size(), 2u);
}

// --- Resident reads ---

class CdromResident : public CdromStream {
  protected:
    // Leaves a double-speed read of LBA 16 under way with no sector delivered yet, the state both
    // resident calls start from.
    void SetUp() override {
        bin_ = read_bytes(disc_test::discs().bin);
        mount(disc_test::discs().cue.string());
        command(SetMode, {0x80});
        command(Setloc, {0x00, 0x02, 0x16});
        command(ReadN);
    }
    // User data starts 24 bytes into a raw sector, after 12 bytes of sync, 4 of header and 8 of
    // subheader. The result points into bin_ and is valid as long as bin_ is unchanged.
    const uint8_t* data(uint32_t lba) const { return bin_.data() + (size_t)lba * 2352 + 24; }
    // Returns the int that arg points to, so a test can switch between declining (0) and serving
    // (1) without a second callback.
    static int serve(void* arg) { return *(int*)arg; }
    Bytes bin_;
};

TEST_F(CdromResident, CompletedReadLeavesTheDriveAsIfTheGuestReadEverySector) {
    int answer = 0;
    // The bytes passed are those of the last sector in the range, 16 + 3 - 1 = 18. Everything
    // matches here except the callback's answer, and the read must go on untouched.
    EXPECT_EQ(cdrom_resident_complete_read(16, 3, data(18), serve, &answer), 0) << "the callback declined";
    EXPECT_EQ(command(GetStat).bytes, Bytes{0x42}) << "still seeking towards the read";
    answer = 1;
    EXPECT_EQ(cdrom_resident_complete_read(16, 3, data(17), serve, &answer), 0) << "other bytes";
    // The bytes of sector 19 are right for a range starting at 17, so the starting sector alone
    // causes this refusal.
    EXPECT_EQ(cdrom_resident_complete_read(17, 3, data(19), serve, &answer), 0) << "not where the read runs";
    ASSERT_EQ(cdrom_resident_complete_read(16, 3, data(18), serve, &answer), 1);
    EXPECT_EQ(cdrom_get_delivered_lba(), 18);
    EXPECT_EQ(command(GetStat).bytes, Bytes{0x02}) << "the read ended";
    // Ten sector times without an interrupt show that no sector event of the completed read was
    // left scheduled.
    advance(10 * kSector2x);
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(status_register() & 0x40, 0) << "the last sector is read to its end";
}

TEST_F(CdromResident, FedSectorArrivesAtOnce) {
    // Bytes and sector number agree here, so the refusal comes from the position alone; the next
    // call has the position right and the bytes wrong.
    EXPECT_EQ(cdrom_resident_feed_sector(17, data(17)), 0) << "the head is at 16";
    EXPECT_EQ(cdrom_resident_feed_sector(16, data(17)), 0) << "other bytes";
    ASSERT_EQ(cdrom_resident_feed_sector(16, data(16)), 1);
    EXPECT_EQ(take_answer().irq, 1);
    EXPECT_TRUE(read_data(2048) == Bytes(data(16), data(16) + 2048));
    // Feeding a sector reschedules the stream: the wait for sector 17 counts from the feed, no
    // longer from the seek that ReadN began.
    EXPECT_EQ(cycles_until_flag(1u << 22), kSector2x) << "the next sector one sector time later";
}

// --- CD-DA ---

class CdromAudio : public CdromStream {
  protected:
    void SetUp() override {
        d_ = &disc_test::discs();
        bin_ = read_bytes(d_->bin);
        mount(d_->cue.string());
    }
    // Frames of the .bin at disc LBA lba.
    std::vector<int16_t> bin_frames(uint32_t lba) const {
        // A sector is 588 stereo frames of 16-bit samples, 588 * 4 = 2352 bytes. They are copied
        // unconverted, which relies on a little-endian host.
        std::vector<int16_t> f(2 * 588);
        std::memcpy(f.data(), bin_.data() + (size_t)lba * 2352, 2352);
        return f;
    }
    // INDEX 01 of track 2, past the data track and the pregap. It doubles as an index into bin_,
    // so the pregap's sectors have to be in the .bin.
    uint32_t track2_start() const { return d_->data_sectors + d_->audio2_pregap; }
    const disc_test::DiscSet* d_ = nullptr;
    Bytes bin_;
};

TEST_F(CdromAudio, PlayPushesTheTracksSamples) {
    AudioTap tap;
    // Status 0x82 is motor on plus playing (0x80). Play adds no seek time, which is why four
    // sector times give exactly four blocks below.
    EXPECT_EQ(command(Play, {0x02}), (Answer{3, {0x82}}));
    advance(4 * kSector1x);
    ASSERT_EQ(tap.blocks.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_TRUE(tap.blocks[k] == bin_frames(track2_start() + k)) << "sector " << k;
}

TEST_F(CdromAudio, AutoPauseEndsTheTrackWithInt4) {
    AudioTap tap;
    command(SetMode, {0x02});
    command(Play, {0x02});
    ASSERT_NE(cycles_until_flag(400ull * kSector1x), kNoEvent);
    // The status in the INT4 no longer has the playing bit 0x80.
    EXPECT_EQ(take_answer(), (Answer{4, {0x02}}));
    EXPECT_EQ(tap.blocks.size(), d_->audio2_sectors) << "the whole track and no more";
    EXPECT_TRUE(tap.blocks.back() == bin_frames(track2_start() + d_->audio2_sectors - 1));
    advance(10 * kSector1x);
    EXPECT_EQ(tap.blocks.size(), d_->audio2_sectors);
}

TEST_F(CdromAudio, ReportModeGivesPositionAndPeakEveryTenthFrame) {
    command(SetMode, {0x04});
    command(Play, {0x02});
    ASSERT_NE(cycles_until_flag(40ull * kSector1x), kNoEvent);
    const Answer a = take_answer();
    // The first sector whose absolute frame is a multiple of ten.
    uint32_t lba = track2_start();
    while ((lba + 150) % 75 % 10) ++lba;
    // Absolute positions count from 150 frames before LBA 0, relative ones from the track's INDEX
    // 01.
    const uint32_t abs = lba + 150, rel = lba - track2_start();
    const auto frames = bin_frames(lba);
    int peak = 0;
    // The step of two takes the left samples only.
    for (size_t i = 0; i < frames.size(); i += 2) peak = std::max(peak, std::abs((int)frames[i]));
    // The magnitude of -32768 is 32768, which does not fit in 15 bits, so it is capped at 32767.
    peak = std::min(peak, 0x7FFF);
    auto bcd = [](uint32_t v) { return (uint8_t)((v / 10) << 4 | v % 10); };
    Bytes want = {0x82, 0x02, 0x01};
    // The tens digit of the absolute frame picks the form. Frames 10, 30, 50 and 70 report the
    // position within the track, marked by 0x80 on the seconds: 4575 frames in gives 01 81 00.
    // Frames 0, 20, 40 and 60 report the absolute position.
    if (abs % 75 / 10 % 2)
        want.insert(want.end(), {bcd(rel / 4500), (uint8_t)(bcd(rel / 75 % 60) | 0x80), bcd(rel % 75)});
    else
        want.insert(want.end(), {bcd(abs / 4500), bcd(abs / 75 % 60), bcd(abs % 75)});
    // The peak goes low byte first and brings the report to eight bytes.
    want.push_back((uint8_t)peak);
    want.push_back((uint8_t)(peak >> 8));
    EXPECT_EQ(a, (Answer{1, want}));
}

TEST_F(CdromAudio, PlayOnTheDataTrackIsSilent) {
    AudioTap tap;
    // Replaces the cue sheet mounted by SetUp with a disc that has only a data track. Play is
    // still accepted and reports playing, but no block may reach the tap.
    mount(d_->iso.string());
    EXPECT_EQ(command(Play), (Answer{3, {0x82}}));
    advance(10 * kSector1x);
    EXPECT_TRUE(tap.blocks.empty());
}

} // namespace
