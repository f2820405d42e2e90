// The exported disc interface folding in a mod plan, against a stand-in mod
// runtime and span recorder defined here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "devices/disc/iso_interface.h"
#include "devices/disc/iso_reader.h"
#include "devices/seams/debug.h"
#include "devices/seams/mods.h"
#include "disc_fixtures.h"

using namespace disc_test;

namespace stub {
// A start of zero means there is no extent: the sector count then passes through unchanged and
// extent reads return 0.
uint32_t extent_start = 0, extent_count = 0;
// Compared for equality with the LBA at hand; no test here reads sector 0xFFFFFFFF, so this value
// leaves every sector unflipped.
uint32_t patch_lba = 0xFFFFFFFF;
int patch_calls = 0;
int cdda_count = 0;
std::vector<uint32_t> cdda; // [0] = view end, [n] = start of view track n (n >= 2)
uint32_t cdda_source_base = 0;
std::vector<std::pair<int, uint64_t>> spans;

// The stub state is global, so the fixture clears it before and after a test. cdda_source_base
// keeps its value, since it is read only once cdda has been filled again.
void reset() {
    extent_start = extent_count = 0;
    patch_lba = 0xFFFFFFFF;
    patch_calls = 0;
    cdda.clear();
    cdda_count = 0;
    spans.clear();
}
} // namespace stub

extern "C" {
uint32_t mod_runtime_disc_extent_start(void) { return stub::extent_start; }
uint32_t mod_runtime_disc_sector_count(uint32_t n) {
    // Taking the larger value keeps the count from dropping below the image: with a start of E and
    // 300 sectors, a count of E becomes E + 300.
    return stub::extent_start ? std::max(n, stub::extent_start + stub::extent_count) : n;
}
// Returns 1 with the buffer filled, or 0 outside the half-open range of the extent. Each user data
// byte is the low byte of the LBA, so a sector served from a wrong nearby address shows. The
// buffer must hold 2352 bytes for raw, 2048 otherwise.
int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buf, int len) {
    if (!stub::extent_start || lba < stub::extent_start || lba >= stub::extent_start + stub::extent_count) return 0;
    if (raw) {
        Bytes user(2048, uint8_t(lba));
        Bytes s = wrap_mode2(lba, user.data());
        std::memcpy(buf, s.data(), 2352);
    } else {
        std::memset(buf, uint8_t(lba), 2048);
    }
    return 1;
}
void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buf, int len) {
    // Counted before the LBA is compared, so the total tells how often the interface asked,
    // whether or not a byte changed.
    ++stub::patch_calls;
    // The first user data byte sits at 24 in a raw Mode 2 sector and at 0 in a cooked one. With
    // XOR a second patch undoes the first, so double patching can't pass for one.
    if (lba == stub::patch_lba) buf[raw ? 24 : 0] ^= 0xFF;
}
int mod_runtime_cdda_track_count(void) { return stub::cdda_count; }
uint32_t mod_runtime_cdda_track_start(int t) {
    if (stub::cdda_count == 0 || t < 0 || size_t(t) >= stub::cdda.size()) return 0;
    return t == 1 ? 0 : stub::cdda[size_t(t)];
}
// Returns 0 outside the mod tracks, 1 when buf holds the audio, and 2 when buf is untouched and
// *source names the disc sector to read instead.
int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buf, int len, uint32_t* source) {
    if (stub::cdda.size() < 3 || lba < stub::cdda[2] || lba >= stub::cdda[0]) return 0;
    if (lba < stub::cdda[2] + 10) { // the first track holds its audio in memory
        std::memset(buf, 0xA5, 2352);
        return 1;
    }
    *source = stub::cdda_source_base + (lba - stub::cdda[2]);
    return 2;
}
uint64_t host_span_begin(void) { return 0; }
// The begin value is dropped; a span is kept as its kind and the LBA passed with it, in call
// order.
void host_span_end(uint32_t kind, uint64_t, uint32_t value) { stub::spans.emplace_back(kind, value); }
}

namespace stub {
// The disc reader reaches the mod runtime and the span recorder through its seam tables.
void install() {
    psx::DevicesModsSeams& m = psx::devices_mods_seams;
    m.mod_runtime_disc_extent_start = mod_runtime_disc_extent_start;
    m.mod_runtime_disc_sector_count = mod_runtime_disc_sector_count;
    m.mod_runtime_read_disc_extent = mod_runtime_read_disc_extent;
    m.mod_runtime_patch_disc_sector = mod_runtime_patch_disc_sector;
    m.mod_runtime_cdda_track_count = mod_runtime_cdda_track_count;
    m.mod_runtime_cdda_track_start = mod_runtime_cdda_track_start;
    m.mod_runtime_read_cdda_sector = mod_runtime_read_cdda_sector;
    psx::devices_debug_seams.host_span_begin = host_span_begin;
    psx::devices_debug_seams.host_span_end = host_span_end;
}
} // namespace stub

namespace {

// Opens one sheet twice: h_ goes through the exported interface with the stub behind it, while
// reader_ gives the plain image to compare with.
class IsoInterfaceMods : public ::testing::Test {
  protected:
    void SetUp() override {
        stub::reset();
        // The tables are filled before iso_open, so a seam call made from there on lands in the
        // stub.
        stub::install();
        const DiscSet& d = discs();
        // Two tracks: the data track and one audio track running to the file's end.
        cue_ = scratch_dir() / "two.cue";
        // Track 2 has no INDEX 00 and no PREGAP, so it starts at LBA data_sectors and LBAs equal
        // sector positions in the file.
        write_text(cue_, "FILE \"" + d.bin.filename().string() +
                             "\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                             "TRACK 02 AUDIO\nINDEX 01 " +
                             msf(d.data_sectors) + "\n");
        h_ = iso_open(cue_.c_str());
        ASSERT_NE(h_, nullptr);
        ASSERT_TRUE(reader_.Open(cue_.string()));
    }
    void TearDown() override {
        iso_close(h_);
        stub::reset();
        // The environment belongs to the whole process; a value left here would reach later tests.
        unsetenv("PSX_CD_SOURCE_CLOCK_TAPE");
    }
    fs::path cue_;
    iso_handle* h_ = nullptr;
    PS1::ISOReader reader_;
};

TEST_F(IsoInterfaceMods, AppendedExtentShowsAsOneMoreDataTrack) {
    // E is the first LBA past the image, so the extent joins on without a gap.
    const uint32_t E = reader_.GetSectorCount();
    stub::extent_start = E;
    stub::extent_count = 300;
    EXPECT_EQ(iso_track_count(h_), 3);
    EXPECT_EQ(iso_track_start_lba(h_, 3), E);
    EXPECT_EQ(iso_track_pregap_lba(h_, 3), E);
    EXPECT_EQ(iso_track_is_audio(h_, 3), 0);
    EXPECT_EQ(iso_track_is_audio(h_, 2), 1);
    EXPECT_EQ(iso_sector_count(h_), E + 300);
    EXPECT_EQ(iso_cdda_track_count(h_), 3);

    uint8_t abs[3];
    auto bcd = [](uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); };
    // The Q read below is at E + 75; absolute disc time runs 150 frames ahead of the LBA, which
    // gives E + 225.
    const uint32_t t = E + 225;
    abs[0] = bcd(t / 4500);
    abs[1] = bcd((t / 75) % 60);
    abs[2] = bcd(t % 75);
    for (auto* fn : {&iso_read_subq, &iso_read_cdda_subq}) {
        for (const char* tape : {"", "tape.bin"}) {
            setenv("PSX_CD_SOURCE_CLOCK_TAPE", tape, 1);
            uint8_t q[12] = {};
            int valid = 0;
            ASSERT_EQ(fn(h_, E + 75, q, 12, &valid), 1);
            EXPECT_EQ(valid, 1);
            // Control 0x41 marks data, then come track 3 and index 1. Sector E + 75 is 75 frames
            // into the track, so the relative time is 00:01:00.
            const uint8_t head[] = {0x41, 0x03, 0x01, 0x00, 0x01, 0x00, 0x00};
            EXPECT_EQ(std::memcmp(q, head, 7), 0);
            EXPECT_EQ(std::memcmp(q + 7, abs, 3), 0);
            uint8_t again[12];
            // Comparing all 12 bytes also covers the last two, which the checks above leave out.
            psx_source_subq(E + 75, E, 3, 0, again);
            EXPECT_EQ(std::memcmp(q, again, 12), 0);
        }
    }
}

TEST_F(IsoInterfaceMods, ExtentAndImageSectorsAreBothPatched) {
    const uint32_t E = reader_.GetSectorCount();
    stub::extent_start = E;
    stub::extent_count = 10;
    uint8_t raw[2352], want[2352];
    stub::patch_lba = E + 2;
    ASSERT_EQ(iso_read_raw_sector(h_, E + 2, raw, 2352), 1);
    // Rebuilds what the stub served for this LBA, then applies the flip once.
    Bytes user(2048, uint8_t(E + 2));
    Bytes s = wrap_mode2(E + 2, user.data());
    s[24] ^= 0xFF;
    EXPECT_EQ(std::memcmp(raw, s.data(), 2352), 0);
    EXPECT_EQ(raw[15], 2);

    // Sector 16 lies in the image itself, and the cooked read moves the flipped byte to offset 0.
    stub::patch_lba = 16;
    ASSERT_EQ(iso_read_sector(h_, 16, raw, 2048), 1);
    ASSERT_TRUE(reader_.ReadSector(16, want));
    EXPECT_EQ(raw[0], uint8_t(want[0] ^ 0xFF));
    EXPECT_EQ(std::memcmp(raw + 1, want + 1, 2047), 0);
    EXPECT_EQ(stub::patch_calls, 2);

    // A failed read is neither patched nor successful, but it is still timed.
    ASSERT_EQ(iso_read_raw_sector(h_, E + 10, raw, 2352), 0);
    EXPECT_EQ(stub::patch_calls, 2);
    ASSERT_EQ(stub::spans.size(), 3u);
    for (const auto& sp : stub::spans) EXPECT_EQ(sp.first, 16);
    EXPECT_EQ(stub::spans[0].second, E + 2);
    EXPECT_EQ(stub::spans[2].second, E + 10);
}

TEST_F(IsoInterfaceMods, CddaViewComesFromTheModTracks) {
    // The view starts 100 sectors past the image, so its LBAs can't be mistaken for image sectors.
    const uint32_t base = reader_.GetSectorCount() + 100;
    stub::cdda_count = 4; // the data track and three mod audio tracks
    stub::cdda = {base + 300, 0, base, base + 100, base + 200};
    // Sectors not held in memory are sent to the disc's own audio track: view sector base + 20
    // becomes track 2's start + 20.
    stub::cdda_source_base = reader_.TrackStartLBA(2);
    EXPECT_EQ(iso_cdda_track_count(h_), 4);
    // The mod audio tracks show in the cdda calls alone; the plain track list keeps the sheet's
    // two.
    EXPECT_EQ(iso_track_count(h_), 2);
    EXPECT_EQ(iso_cdda_track_is_audio(h_, 1), 0);
    for (int t = 2; t <= 4; ++t) EXPECT_EQ(iso_cdda_track_is_audio(h_, t), 1);
    EXPECT_EQ(iso_cdda_track_is_audio(h_, 5), 0);
    EXPECT_EQ(iso_cdda_track_start_lba(h_, 1), 0u);
    EXPECT_EQ(iso_cdda_track_start_lba(h_, 3), base + 100);
    EXPECT_EQ(iso_cdda_track_pregap_lba(h_, 3), base + 100);
    EXPECT_EQ(iso_cdda_sector_count(h_), base + 300);
    EXPECT_EQ(iso_cdda_track_count(nullptr), 4); // answered by the mod runtime alone

    uint8_t buf[2352], want[2352];
    ASSERT_EQ(iso_read_cdda_sector(h_, base + 1, buf, 2352), 1);
    EXPECT_EQ(buf[100], 0xA5);
    ASSERT_EQ(iso_read_cdda_sector(h_, base + 20, buf, 2352), 1);
    ASSERT_TRUE(reader_.ReadRawSector(reader_.TrackStartLBA(2) + 20, want));
    EXPECT_EQ(std::memcmp(buf, want, 2352), 0);
    // The image does hold sector 5, but it lies before the first mod audio track, so the read
    // fails and does not fall back to the image.
    EXPECT_EQ(iso_read_cdda_sector(h_, 5, buf, 2352), 0);
    // Audio reads leave no span, unlike the sector reads of the patch test.
    EXPECT_TRUE(stub::spans.empty());

    uint8_t q[12];
    int valid = 0;
    ASSERT_EQ(iso_read_cdda_subq(h_, base + 150, q, 12, &valid), 1);
    EXPECT_EQ(q[0], 0x01);
    EXPECT_EQ(q[1], 0x03);
    EXPECT_EQ(q[4], 0x00);
    EXPECT_EQ(q[5], 0x50); // 50 frames into track 3
    // Q is still answered in the data track's range, where the audio read above failed.
    ASSERT_EQ(iso_read_cdda_subq(h_, 10, q, 12, &valid), 1);
    EXPECT_EQ(q[0], 0x41);
    EXPECT_EQ(q[1], 0x01);
}

} // namespace
