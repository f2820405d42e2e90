// The exported disc interface as the runtime links it (no mod plan active).
#include <gtest/gtest.h>

#include <cstring>

#include "devices/disc/iso_interface.h"
#include "devices/disc/iso_reader.h"
#include "disc_fixtures.h"

using namespace disc_test;

namespace {

// A null handle reports one track but no sectors, and its reads return 0. Callers can therefore
// use the answers of a failed iso_open without a check of their own.
TEST(IsoInterface, NullHandleAnswers) {
    uint8_t buf[2352];
    char path[16];
    int valid = 0;
    EXPECT_EQ(iso_track_count(nullptr), 1);
    EXPECT_EQ(iso_sector_count(nullptr), 0u);
    EXPECT_EQ(iso_cdda_track_count(nullptr), 1);
    EXPECT_EQ(iso_cdda_sector_count(nullptr), 0u);
    EXPECT_EQ(iso_track_start_lba(nullptr, 1), 0u);
    EXPECT_EQ(iso_track_pregap_lba(nullptr, 1), 0u);
    EXPECT_EQ(iso_track_is_audio(nullptr, 1), 0);
    EXPECT_EQ(iso_read_sector(nullptr, 0, buf, 2048), 0);
    EXPECT_EQ(iso_read_raw_sector(nullptr, 0, buf, 2352), 0);
    EXPECT_EQ(iso_read_cdda_sector(nullptr, 0, buf, 2352), 0);
    EXPECT_EQ(iso_read_subq(nullptr, 0, buf, 12, &valid), 0);
    EXPECT_EQ(iso_read_cdda_subq(nullptr, 0, buf, 12, &valid), 0);
    EXPECT_EQ(iso_source_bin_path(nullptr, path, sizeof path), 0);
    // Closing null must simply return, as cleanup code may run after an open that failed.
    iso_close(nullptr);
    EXPECT_EQ(iso_open(nullptr), nullptr);
    EXPECT_EQ(iso_open((scratch_dir() / "missing.cue").c_str()), nullptr);
}

// Opens the same sheet through the interface and directly, and demands equal answers, so what the
// values should be is left to the reader's own tests.
TEST(IsoInterface, MatchesTheReaderWithoutMods) {
    const DiscSet& d = discs();
    iso_handle* h = iso_open(d.cue.c_str());
    ASSERT_NE(h, nullptr);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(d.cue.string()));
    EXPECT_EQ(iso_track_count(h), r.TrackCount());
    EXPECT_EQ(iso_cdda_track_count(h), r.TrackCount());
    EXPECT_EQ(iso_sector_count(h), r.GetSectorCount());
    EXPECT_EQ(iso_cdda_sector_count(h), r.GetSectorCount());
    // Tracks 0 and 4 lie outside the sheet's three, so out-of-range answers must agree as well.
    for (int t = 0; t <= 4; ++t) {
        EXPECT_EQ(iso_track_start_lba(h, t), r.TrackStartLBA(t));
        EXPECT_EQ(iso_cdda_track_start_lba(h, t), r.TrackStartLBA(t));
        EXPECT_EQ(iso_track_pregap_lba(h, t), r.TrackPregapLBA(t));
        EXPECT_EQ(iso_cdda_track_pregap_lba(h, t), r.TrackPregapLBA(t));
        EXPECT_EQ(iso_track_is_audio(h, t), r.TrackIsAudio(t) ? 1 : 0);
        EXPECT_EQ(iso_cdda_track_is_audio(h, t), r.TrackIsAudio(t) ? 1 : 0);
    }
    uint8_t a[2352], b[2352];
    bool rv = false;
    int valid = 0;
    // Two data sectors, one in track 2's audio and one in the silence inserted before track 3. The
    // last has no bytes in the file: it falls between data_sectors + 450 and + 599.
    for (uint32_t lba : {0u, 16u, d.data_sectors + 200, d.data_sectors + 500}) {
        ASSERT_EQ(iso_read_raw_sector(h, lba, a, 2352), 1);
        ASSERT_TRUE(r.ReadRawSector(lba, b));
        EXPECT_EQ(std::memcmp(a, b, 2352), 0);
        // Without mod tracks the audio read serves any image sector raw, data sectors included.
        ASSERT_EQ(iso_read_cdda_sector(h, lba, a, 2352), 1);
        EXPECT_EQ(std::memcmp(a, b, 2352), 0);
        ASSERT_EQ(iso_read_sector(h, lba, a, 2048), 1);
        ASSERT_TRUE(r.ReadSector(lba, b));
        EXPECT_EQ(std::memcmp(a, b, 2048), 0);
        ASSERT_EQ(iso_read_subq(h, lba, a, 12, &valid), 1);
        EXPECT_EQ(valid, 1);
        // The second Q goes to a + 12, so both answers survive until they are compared with the
        // reader's one.
        ASSERT_EQ(iso_read_cdda_subq(h, lba, a + 12, 12, &valid), 1);
        ASSERT_TRUE(r.ReadSubChannelQ(lba, b, &rv));
        EXPECT_EQ(std::memcmp(a, b, 12), 0);
        EXPECT_EQ(std::memcmp(a + 12, b, 12), 0);
    }
    // Short buffers and reads past the end fail.
    EXPECT_EQ(iso_read_sector(h, 0, a, 2047), 0);
    EXPECT_EQ(iso_read_raw_sector(h, 0, a, 2351), 0);
    EXPECT_EQ(iso_read_cdda_sector(h, 0, a, 2351), 0);
    EXPECT_EQ(iso_read_subq(h, 0, a, 11, &valid), 0);
    EXPECT_EQ(iso_read_subq(h, 0, a, 12, nullptr), 0);
    // The count is also the first LBA past the end.
    EXPECT_EQ(iso_read_raw_sector(h, r.GetSectorCount(), a, 2352), 0);
    iso_close(h);
}

TEST(IsoInterface, SourceBinPathNeedsRoomForTheTerminator) {
    const DiscSet& d = discs();
    iso_handle* h = iso_open(d.cue.c_str());
    ASSERT_NE(h, nullptr);
    const std::string want = d.bin.string();
    // One char longer than the path, for the terminator; the 'x' fill shows whether a refused call
    // wrote to the buffer.
    std::vector<char> buf(want.size() + 1, 'x');
    // A size equal to the path's length leaves no room for the terminator, so the call must fail
    // whole and not cut the path short.
    EXPECT_EQ(iso_source_bin_path(h, buf.data(), uint32_t(want.size())), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(iso_source_bin_path(h, buf.data(), 0), 0);
    // Exactly length + 1 is enough.
    EXPECT_EQ(iso_source_bin_path(h, buf.data(), uint32_t(want.size() + 1)), 1);
    EXPECT_EQ(std::string(buf.data()), want);
    iso_close(h);
}

} // namespace
