// A CD has at most 99 tracks, numbered 01 to 99: subchannel Q carries the
// number as two BCD digits. A sheet past that is refused, not mounted.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "devices/disc/cue_sheet.h"
#include "devices/disc/disc_path.h"
#include "devices/disc/iso_reader.h"
#include "disc_fixtures.h"
#include "support/temp_dir.h"

namespace {

using disc_test::msf;
using disc_test::write_bytes;
using disc_test::write_text;

// One raw file, one sector per track: a data track, then audio tracks.
std::string sheet_of(int tracks, int first_number = 1) {
    std::string s = "FILE \"disc.bin\" BINARY\n";
    for (int i = 0; i < tracks; ++i) {
        const int n = first_number + i;
        s += "  TRACK " + std::string(n < 10 ? "0" : "") + std::to_string(n) + (i == 0 ? " MODE2/2352\n" : " AUDIO\n");
        s += "    INDEX 01 " + msf(static_cast<uint32_t>(i)) + "\n";
    }
    return s;
}

struct Disc {
    vdz_test::TempDir dir;
    std::filesystem::path cue;
    Disc(int tracks, int first_number = 1) {
        write_bytes(dir / "disc.bin", disc_test::Bytes(2352u * static_cast<unsigned>(tracks), 0));
        cue = dir / "disc.cue";
        write_text(cue, sheet_of(tracks, first_number));
    }
};

TEST(CueSheetTrackLimit, NinetyNineTracksMount) {
    Disc d(99);
    const VAVAdadizV4::CueSheet sheet = VAVAdadizV4::parse_cue_sheet(d.cue);
    EXPECT_TRUE(sheet.error.empty()) << sheet.error;
    EXPECT_TRUE(sheet.usable());
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(d.cue.string()));
    ASSERT_EQ(r.TrackCount(), 99);
    uint8_t q[12];
    bool valid = false;
    ASSERT_TRUE(r.ReadSubChannelQ(r.TrackStartLBA(99), q, &valid));
    EXPECT_EQ(q[0], 0x01); // audio
    EXPECT_EQ(q[1], 0x99); // track 99 in BCD
}

TEST(CueSheetTrackLimit, MoreThanNinetyNineTracksAreRefused) {
    struct Row {
        const char* name;
        int tracks, first_number;
        const char* error_part;
    };
    for (const Row& row : {Row{"hundred_tracks", 100, 1, "lists 100 tracks; a CD holds at most 99"},
                           Row{"track_number_100", 2, 99, "track 100 is numbered past 99"}}) {
        SCOPED_TRACE(row.name);
        Disc d(row.tracks, row.first_number);
        const VAVAdadizV4::CueSheet sheet = VAVAdadizV4::parse_cue_sheet(d.cue);
        EXPECT_NE(sheet.error.find(row.error_part), std::string::npos) << sheet.error;
        EXPECT_FALSE(sheet.usable());

        PS1::ISOReader r;
        EXPECT_FALSE(r.Open(d.cue.string()));

        // The player is told why, and no track file of the sheet is mounted in its place.
        const VAVAdadizV4::DiscPathResolution res = VAVAdadizV4::resolve_disc_path(d.cue);
        EXPECT_EQ(res.mount, d.cue);
        EXPECT_FALSE(res.fell_back);
        EXPECT_NE(res.message.find("cannot be mounted: "), std::string::npos) << res.message;
        EXPECT_NE(res.message.find(row.error_part), std::string::npos) << res.message;
    }
}

} // namespace
