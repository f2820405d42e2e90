// Images from our own CHD writer: proven on cdzl against chdman, then the
// zstd codecs this system's chdman cannot write.
#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>

#include "chd_writer.h"
#include "devices/chd/chd_file.h"
#include "devices/disc/iso_reader.h"
#include "disc_fixtures.h"
#include "support/child_process.h"

using namespace disc_test;
using namespace vdz::chd;
using PS1::ISOReader;

namespace {

// The frame counts must match the bin's layout. Track 2's pregap is stored in the bin, so it is
// added to the frames and marked with a leading V; track 3's is not, so only its length is
// recorded.
std::vector<ChdTrackSpec> pressed_tracks() {
    const DiscSet& d = discs();
    return {{"MODE2_RAW", d.data_sectors + d.pressed_form2_sectors, 0, "MODE1"},
            {"AUDIO", d.audio2_pregap + d.audio2_sectors, d.audio2_pregap, "VAUDIO"},
            {"AUDIO", d.audio3_sectors, d.audio3_pregap, "MODE1"}};
}

fs::path write_pressed(const std::string& name, ChdWriteOptions options) {
    const fs::path out = scratch_dir() / name;
    // The same list cuts the bin and fills the metadata, which keeps both in step.
    write_cd_chd(out, chd_frames_from_bin(read_bytes(discs().pressed_bin), pressed_tracks()), pressed_tracks(),
                 options);
    return out;
}

int run_status(const std::vector<std::string>& argv) { return vdz_test::run_child(argv).exit_status; }

// Metadata, map and hashes come from code shared by all codecs, so what chdman confirms here also
// backs the zstd tests. The extracted bin must equal the source, which also covers the audio byte
// swap and the padding frames.
TEST(ChdWriter, OurCdzlImagePassesChdmanVerifyAndExtractsToTheBin) {
    const fs::path chd = write_pressed("ours_cdzl.chd", {ChdCodec::Cdzl, 8, nullptr});
    // chdman verify exits 0 even when a check fails: read what it says.
    const vdz_test::ChildResult verify = vdz_test::run_child({"chdman", "verify", "-i", chd.string()});
    const std::string said = verify.out + verify.err;
    EXPECT_EQ(verify.exit_status, 0);
    EXPECT_NE(said.find("Raw SHA1 verification successful"), std::string::npos) << said;
    EXPECT_NE(said.find("Overall SHA1 verification successful"), std::string::npos) << said;
    EXPECT_EQ(said.find("Error"), std::string::npos) << said;
    const fs::path cue = scratch_dir() / "ours_cdzl_out.cue", bin = scratch_dir() / "ours_cdzl_out.bin";
    ASSERT_EQ(run_status({"chdman", "extractcd", "-i", chd.string(), "-o", cue.string(), "-ob", bin.string(), "-f"}),
              0);
    // EXPECT_TRUE keeps gtest from printing two whole images on a mismatch.
    EXPECT_TRUE(read_bytes(bin) == read_bytes(discs().pressed_bin));
}

// Uses two references: chdman's own CHD for the track table, the cue and bin for the sector data.
// A failed ASSERT leaves only this helper, so the calling test goes on.
void expect_matches_pressed_disc(const fs::path& chd_path) {
    const DiscSet& d = discs();
    ISOReader chd, ref, chdman;
    ASSERT_TRUE(chd.Open(chd_path.string()));
    ASSERT_TRUE(ref.Open(d.pressed_cue.string()));
    ASSERT_TRUE(chdman.Open(make_chd(d.pressed_cue, "pressed_cdlz_table.chd", "cdlz").string()));
    ASSERT_EQ(chd.TrackCount(), chdman.TrackCount());
    for (int t = 1; t <= chd.TrackCount(); ++t) {
        EXPECT_EQ(chd.TrackStartLBA(t), chdman.TrackStartLBA(t)) << t;
        EXPECT_EQ(chd.TrackPregapLBA(t), chdman.TrackPregapLBA(t)) << t;
        EXPECT_EQ(chd.TrackIsAudio(t), chdman.TrackIsAudio(t)) << t;
    }
    ASSERT_EQ(chd.GetSectorCount(), ref.GetSectorCount());
    Bytes a(2352), b(2352);
    for (uint32_t lba = 0; lba < ref.GetSectorCount(); ++lba) {
        ASSERT_TRUE(chd.ReadRawSector(lba, a.data())) << lba;
        ASSERT_TRUE(ref.ReadRawSector(lba, b.data())) << lba;
        ASSERT_EQ(a, b) << "raw sector " << lba;
    }
    EXPECT_EQ(chd.GetVolumeID(), "GALECREST");
}

chd_stats decode_all(const fs::path& p) {
    chd_file* f = nullptr;
    chd_stats st;
    // ASSERT needs a void function, so a failed open is reported with EXPECT and ended by the
    // check for null below.
    EXPECT_EQ(chd_open(p.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
    if (!f) return st;
    Bytes hunk(chd_get_header(f)->hunkbytes);
    for (uint32_t i = 0; i < chd_get_header(f)->totalhunks; ++i)
        EXPECT_EQ(chd_read(f, i, hunk.data()), CHDERR_NONE) << i;
    // The counters must be fetched before chd_close ends the handle.
    chd_get_stats(f, &st);
    chd_close(f);
    return st;
}

TEST(ChdZstd, CdzsImageReadsLikeTheBin) {
    const fs::path chd = write_pressed("ours_cdzs.chd", {ChdCodec::Cdzs, 8, nullptr});
    expect_matches_pressed_disc(chd);
    const chd_stats st = decode_all(chd);
    EXPECT_GT(st.hunks_cdzs, 0u);
    // One rebuild per data sector at least shows that the writer blanked sync and parity and the
    // reader restored them.
    EXPECT_GE(st.frames_ecc_rebuilt, discs().data_sectors);
}

TEST(ChdZstd, ZstdImageReadsLikeTheBin) {
    const fs::path chd = write_pressed("ours_zstd.chd", {ChdCodec::Zstd, 8, nullptr});
    expect_matches_pressed_disc(chd);
    EXPECT_GT(decode_all(chd).hunks_zstd, 0u);
}

TEST(ChdZstd, LargeHunksUseThreeLengthBytes) {
    // 40 * 2448 = 97920 bytes, past the 65536 limit where the writer turns to three bytes.
    const fs::path chd = write_pressed("ours_cdzs_big.chd", {ChdCodec::Cdzs, 40, nullptr});
    expect_matches_pressed_disc(chd);
}

// Damaged zstd data fails its own hunk with a decompression error; the next
// good hunk reads, and the damaged one keeps failing (nothing cached).
TEST(ChdZstd, DamagedFramesFailOnlyTheirHunk) {
    // The lambdas use these without a capture, which works only while they are const with constant
    // initializers. At 8 frames per hunk, hunk 3 holds sectors 24 to 31 and hunk 5 holds 40 to 47.
    // Hunk 3 must not repeat an earlier one, or tamper would never see it.
    const uint32_t bad_hunk = 3, good_hunk = 5;
    struct Case {
        const char* what;
        ChdCodec codec;
        std::function<void(uint32_t, Bytes&)> tamper;
    } cases[] = {
        {"flipped byte, zstd", ChdCodec::Zstd,
         [](uint32_t h, Bytes& b) {
             if (h == bad_hunk) b[b.size() / 2] ^= 0x10;
         }},
        {"flipped byte, cdzs", ChdCodec::Cdzs,
         [](uint32_t h, Bytes& b) {
             if (h == bad_hunk) b[b.size() / 2] ^= 0x10;
         }},
        {"frame one byte short", ChdCodec::Zstd,
         [](uint32_t h, Bytes& b) {
             if (h != bad_hunk) return;
             Bytes whole(2448 * 8);
             // Packs 19583 of the 19584 bytes again. The frame is valid zstd, so only a check of
             // the decoded size can find the damage.
             ASSERT_FALSE(ZSTD_isError(ZSTD_decompress(whole.data(), whole.size(), b.data(), b.size())));
             b.resize(ZSTD_compressBound(whole.size()));
             b.resize(ZSTD_compress(b.data(), b.size(), whole.data(), whole.size() - 1, 3));
         }},
        {"frame one byte long", ChdCodec::Zstd,
         [](uint32_t h, Bytes& b) {
             if (h != bad_hunk) return;
             // One spare zero byte behind the decoded hunk makes the new frame unpack to 19585
             // bytes, one more than the hunk holds.
             Bytes whole(2448 * 8 + 1);
             ASSERT_FALSE(ZSTD_isError(ZSTD_decompress(whole.data(), whole.size(), b.data(), b.size())));
             b.resize(ZSTD_compressBound(whole.size()));
             b.resize(ZSTD_compress(b.data(), b.size(), whole.data(), whole.size(), 3));
         }},
        {"truncated frame", ChdCodec::Zstd,
         [](uint32_t h, Bytes& b) {
             if (h == bad_hunk) b.resize(b.size() / 2);
         }},
        {"garbage", ChdCodec::Cdzs,
         [](uint32_t h, Bytes& b) {
             // Keeps the 1 bitmap byte and 2 length bytes, so the garbage starts exactly at the
             // sector stream.
             if (h == bad_hunk) std::fill(b.begin() + 3, b.end(), uint8_t(0xA5));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = write_pressed("damaged_zstd.chd", {c.codec, 8, c.tamper});
        chd_file* f = nullptr;
        // Opening must work: header and map are intact, as the map was built from the changed
        // lengths.
        ASSERT_EQ(chd_open(p.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
        Bytes hunk(2448 * 8);
        EXPECT_EQ(chd_read(f, bad_hunk, hunk.data()), CHDERR_DECOMPRESSION_ERROR);
        EXPECT_EQ(chd_read(f, good_hunk, hunk.data()), CHDERR_NONE);
        chd_close(f);

        ISOReader r, ref;
        ASSERT_TRUE(r.Open(p.string()));
        ASSERT_TRUE(ref.Open(discs().pressed_cue.string()));
        Bytes raw(2352), want(2352);
        EXPECT_FALSE(r.ReadRawSector(bad_hunk * 8 + 1, raw.data()));
        EXPECT_EQ(r.LastCHDError(), CHDERR_DECOMPRESSION_ERROR);
        ASSERT_TRUE(r.ReadRawSector(good_hunk * 8, raw.data()));
        ASSERT_TRUE(ref.ReadRawSector(good_hunk * 8, want.data()));
        EXPECT_EQ(raw, want);
        EXPECT_FALSE(r.ReadRawSector(bad_hunk * 8, raw.data()));
    }
}

} // namespace
