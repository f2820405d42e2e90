/*
 * Has chdman turn the fixture discs into CHD images and holds what is read back to the sheet or
 * .bin each image came from. Most tests follow one path: make_chd writes an image into the scratch
 * folder, one ISOReader opens it and another opens the source, and expect_same_disc walks both.
 * decode_all then opens the image afresh through the chd_ calls and counts hunks by kind, so a
 * pass also shows that the intended codec was in play. The damage tests load a good image as
 * bytes, find and patch fields with be and put_be, write a copy and open that.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devices/chd/chd_file.h"
#include "devices/disc/cd_sector.h"
#include "devices/disc/iso_reader.h"
#include "disc_fixtures.h"

using namespace disc_test;
using namespace vdz::chd;
using PS1::ISOReader;

namespace {

// CHD stores its numbers big-endian. Each step shifts what it has up one byte and adds the next,
// so the bytes 01 02 give 0x01 and then 0x0102. The caller keeps n to at most 8 and at + n inside
// the buffer, since the indexing is unchecked.
uint64_t be(const Bytes& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
    return v;
}
// Writes from the last byte to the first, taking the low byte of v each time: n = 4 and v = 4
// leave 00 00 00 04. Bits of v above n bytes are dropped, and the bytes around the field stay as
// they were.
void put_be(Bytes& b, size_t at, int n, uint64_t v) {
    for (int i = n - 1; i >= 0; --i, v >>= 8) b[at + i] = uint8_t(v);
}

// Decodes every hunk once and returns the counts by kind.
chd_stats decode_all(const fs::path& p) {
    chd_file* f = nullptr;
    // An EXPECT, because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns one. The null test below does the stopping instead.
    EXPECT_EQ(chd_open(p.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
    chd_stats st;
    if (!f) return st;
    const chd_header* h = chd_get_header(f);
    Bytes hunk(h->hunkbytes);
    for (uint32_t i = 0; i < h->totalhunks; ++i) EXPECT_EQ(chd_read(f, i, hunk.data()), CHDERR_NONE) << i;
    // The counts belong to the open file, so they are fetched before it is closed.
    chd_get_stats(f, &st);
    chd_close(f);
    return st;
}

// The ASSERTs here leave only this function; the calling test goes on after a mismatch and is
// still marked failed. compare_raw is switched off where the two sources do not hold the same raw
// bytes, as with an .iso that has user data alone.
void expect_same_disc(ISOReader& chd, ISOReader& ref, bool compare_raw) {
    ASSERT_EQ(chd.TrackCount(), ref.TrackCount());
    // Track numbers start at 1, as on a disc.
    for (int t = 1; t <= ref.TrackCount(); ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(chd.TrackStartLBA(t), ref.TrackStartLBA(t));
        EXPECT_EQ(chd.TrackPregapLBA(t), ref.TrackPregapLBA(t));
        EXPECT_EQ(chd.TrackIsAudio(t), ref.TrackIsAudio(t));
    }
    // Must hold before the loops below, which take their bounds and buffer sizes from ref alone.
    ASSERT_EQ(chd.GetSectorCount(), ref.GetSectorCount());
    Bytes a(2352), b(2352);
    for (uint32_t lba = 0; lba < ref.GetSectorCount(); ++lba) {
        if (compare_raw) {
            ASSERT_TRUE(chd.ReadRawSector(lba, a.data())) << lba;
            ASSERT_TRUE(ref.ReadRawSector(lba, b.data())) << lba;
            ASSERT_EQ(a, b) << "raw sector " << lba;
        }
        ASSERT_TRUE(chd.ReadSector(lba, a.data())) << lba;
        ASSERT_TRUE(ref.ReadSector(lba, b.data())) << lba;
        // ReadSector gives 2048 bytes of user data, so only that much is compared; the rest of
        // both buffers may be left from an earlier raw read.
        ASSERT_EQ(std::memcmp(a.data(), b.data(), 2048), 0) << "user data " << lba;
    }
    if (compare_raw) {
        // The image as one run from each reader, and a run that starts past the end.
        const uint32_t n = ref.GetSectorCount();
        // The two buffers start with different fill, so a sector that both readers counted but
        // neither wrote shows up as a difference instead of passing as equal.
        Bytes ra(size_t(n) * 2352, 0xEE), rb(size_t(n) * 2352, 0x11);
        ASSERT_EQ(chd.ReadRawSectors(0, n, ra.data()), n);
        ASSERT_EQ(ref.ReadRawSectors(0, n, rb.data()), n);
        ASSERT_TRUE(ra == rb) << "the image read as one run";
        // Sector n is the first past the end, so the run has nothing to deliver and must report
        // zero sectors.
        EXPECT_EQ(chd.ReadRawSectors(n, 1, ra.data()), 0u);
    }
    Bytes q1(12), q2(12);
    bool v = false;
    // A sample is enough here. 37 shares no factor with the 75 frames of a second, so the samples
    // do not keep landing on the same frame numbers: sectors 0, 37, 74 and 111 fall on frames 0,
    // 37, 74 and 36.
    for (uint32_t lba = 0; lba < ref.GetSectorCount(); lba += 37) {
        ASSERT_TRUE(chd.ReadSubChannelQ(lba, q1.data(), &v));
        ASSERT_TRUE(ref.ReadSubChannelQ(lba, q2.data(), &v));
        ASSERT_EQ(q1, q2) << lba;
    }
}

struct CodecCase {
    // Serves as the image's file name and as the gtest suffix, so it must be unique in the table
    // and hold only letters, digits and underscores.
    const char* name;
    // Handed to make_chd; an empty string keeps chdman's default set.
    const char* codec;
    bool multi_file;
    uint32_t hunk_bytes; // 0: chdman's default of 8 frames
};

// gtest finds this by argument-dependent lookup and uses it in failure messages; without it the
// parameter would be printed as raw bytes.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

// Empty on purpose: it ties the parameter type to the suite name that TEST_P and
// INSTANTIATE_TEST_SUITE_P share.
class ChdMatchesCue : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ChdMatchesCue, EverySectorAndTheTrackTableAgree) {
    const CodecCase& c = GetParam();
    const fs::path cue = c.multi_file ? discs().multi_cue : discs().cue;
    const fs::path chd_path = make_chd(cue, std::string(c.name) + ".chd", c.codec, c.hunk_bytes);
    ISOReader chd, ref;
    ASSERT_TRUE(chd.Open(chd_path.string()));
    ASSERT_TRUE(ref.Open(cue.string()));
    EXPECT_EQ(chd.GetBinPath(), chd_path.string());
    // A fixed expected value. Both readers are the same class, so comparing them with each other
    // would not show a mistake they share.
    EXPECT_EQ(chd.GetVolumeID(), "GALECREST");
    expect_same_disc(chd, ref, true);
    std::vector<uint8_t> cnf(4096);
    // The buffer is larger than the file, so the return value has to be the file's own length and
    // not the buffer's.
    ASSERT_EQ(chd.ReadFile("SYSTEM.CNF", cnf.data(), cnf.size()), discs().system_cnf.size());
    EXPECT_EQ(std::string(cnf.begin(), cnf.begin() + discs().system_cnf.size()), discs().system_cnf);

    // This is a separate open, so the counts cover one pass over the hunks and not the sector
    // reads above.
    const chd_stats st = decode_all(chd_path);
    const std::string codec = c.codec;
    if (codec == "none") {
        EXPECT_EQ(st.hunks_cdlz + st.hunks_cdzl + st.hunks_cdfl, 0u);
    } else if (codec == "cdfl") {
        EXPECT_GT(st.hunks_cdfl, 0u);
    } else if (codec == "cdzl") {
        EXPECT_GT(st.hunks_cdzl, 0u);
    } else if (codec == "cdlz") {
        EXPECT_GT(st.hunks_cdlz, 0u);
    } else {
        // Reached by the cases that keep the default set, whatever their hunk size or sheet.
        // Either LZMA or deflate may win a data hunk, so only their sum is asked for, while the
        // audio must give at least one FLAC hunk.
        EXPECT_GT(st.hunks_cdlz + st.hunks_cdzl, 0u);
        EXPECT_GT(st.hunks_cdfl, 0u);
    }
}

// Hunk sizes are multiples of 2448, the 2352 bytes of a sector plus 96 of subcode. 2448 * 40 =
// 97920 bytes therefore makes hunks of 40 frames, and 2448 makes hunks of a single frame.
INSTANTIATE_TEST_SUITE_P(Codecs, ChdMatchesCue,
                         ::testing::Values(CodecCase{"default", "", false, 0}, CodecCase{"none", "none", false, 0},
                                           CodecCase{"cdzl", "cdzl", false, 0}, CodecCase{"cdlz", "cdlz", false, 0},
                                           CodecCase{"cdfl", "cdfl", false, 0}, CodecCase{"multi", "", true, 0},
                                           CodecCase{"big_hunks", "", false, 2448 * 40},
                                           CodecCase{"big_hunks_flac", "cdfl", false, 2448 * 40},
                                           CodecCase{"one_frame_hunks", "", false, 2448}),
                         [](const auto& info) { return std::string(info.param.name); });

// A disc as pressed, with EDC and parity on every data sector: the CD codecs
// drop sync and parity of the Form 1 sectors and the reader rebuilds them;
// the codecs that take whole hunks keep every byte.
struct PressedCase {
    const char* name;
    const char* codec;
    uint64_t chd_stats::*counter; // must count hunks for this codec
    // Also decides the opposite check: where it is false, not one frame may have been rebuilt.
    // cdfl is false although it is a CD codec, because its frames keep their parity.
    bool strips_parity;
};

void PrintTo(const PressedCase& c, std::ostream* os) { *os << c.name; }

class ChdPressedDisc : public ::testing::TestWithParam<PressedCase> {};

TEST_P(ChdPressedDisc, EveryRawSectorEqualsTheBin) {
    const PressedCase& c = GetParam();
    const DiscSet& d = discs();
    const fs::path chd_path = make_chd(d.pressed_cue, std::string("pressed_") + c.name + ".chd", c.codec);
    ISOReader chd, ref;
    ASSERT_TRUE(chd.Open(chd_path.string()));
    ASSERT_TRUE(ref.Open(d.pressed_cue.string()));
    EXPECT_EQ(chd.GetVolumeID(), "GALECREST");
    expect_same_disc(chd, ref, true);
    // The reader's audio is little-endian, as in the .bin.
    const Bytes bin = read_bytes(d.pressed_bin);
    // Twenty sectors past the start of track 2's pregap, taken from the audio. The .bin holds the
    // disc from sector 0 at 2352 bytes each, so the LBA times 2352 is the offset in it. Checking
    // against the file catches a wrong byte order that both readers might share.
    const uint32_t audio_lba = chd.TrackPregapLBA(2) + 20;
    Bytes raw(2352);
    ASSERT_TRUE(chd.ReadRawSector(audio_lba, raw.data()));
    EXPECT_EQ(std::memcmp(raw.data(), &bin[size_t(audio_lba) * 2352], 2352), 0);

    const chd_stats st = decode_all(chd_path);
    // The default set has no single counter that must rise, so its pointer is null and must not be
    // applied to st.
    if (c.counter) {
        EXPECT_GT(st.*c.counter, 0u);
    }
    if (c.strips_parity) {
        EXPECT_GE(st.frames_ecc_rebuilt, d.data_sectors) << "chdman stores the Form 1 sectors without parity";
    } else {
        EXPECT_EQ(st.frames_ecc_rebuilt, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, ChdPressedDisc,
                         ::testing::Values(PressedCase{"default", "", nullptr, true},
                                           PressedCase{"cdlz", "cdlz", &chd_stats::hunks_cdlz, true},
                                           PressedCase{"cdzl", "cdzl", &chd_stats::hunks_cdzl, true},
                                           PressedCase{"cdfl", "cdfl", &chd_stats::hunks_cdfl, false},
                                           PressedCase{"none", "none", &chd_stats::hunks_uncompressed, false},
                                           PressedCase{"zlib", "zlib", &chd_stats::hunks_zlib, false},
                                           PressedCase{"lzma", "lzma", &chd_stats::hunks_lzma, false},
                                           PressedCase{"huff", "huff", &chd_stats::hunks_huff, false},
                                           PressedCase{"flac", "flac", &chd_stats::hunks_flac, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChdCopies, RepeatedHunksAreServedAsCopies) {
    const DiscSet& d = discs();
    // A silent track after the data: its hunks repeat, so the writer stores one
    // and points the rest at it.
    Bytes bin = read_bytes(d.bin);
    // Cuts the image back to its data track, then adds 400 sectors of zeros as the audio. At 8
    // frames to a hunk that is about 50 hunks of silence, so asking for more than 10 copies at the
    // end leaves room for hunks that straddle the track border.
    bin.resize(size_t(d.data_sectors) * 2352);
    bin.resize(bin.size() + 400 * 2352, 0);
    write_bytes(scratch_dir() / "silent.bin", bin);
    const fs::path cue = scratch_dir() / "silent.cue";
    // Track 2 begins at the time of sector data_sectors, exactly where the zeros start in the
    // .bin.
    write_text(cue,
               "FILE \"silent.bin\" BINARY\n TRACK 01 MODE2/2352\n INDEX 01 00:00:00\n"
               " TRACK 02 AUDIO\n INDEX 01 " +
                   msf(d.data_sectors) + "\n");
    const fs::path chd_path = make_chd(cue, "silent.chd", "");
    ISOReader chd, ref;
    ASSERT_TRUE(chd.Open(chd_path.string()));
    ASSERT_TRUE(ref.Open(cue.string()));
    expect_same_disc(chd, ref, true);
    EXPECT_GT(decode_all(chd_path).hunks_self, 10u);
}

// chdman's default set keeps, per hunk, whichever of its codecs packs smallest. User data
// that walks by small random steps packs smaller with LZMA (whose literals are coded in the
// context of the byte before) than with deflate, so the data hunks are CD LZMA ones.
TEST(ChdDefaultCodecs, DataThatLzmaPacksBestIsReadFromLzmaHunks) {
    constexpr uint32_t kSectors = 400;
    Bytes bin(size_t(kSectors) * 2352);
    uint8_t user[2048];
    // A fixed seed makes the same bytes on each run, so which codec packs them smallest does not
    // change between runs.
    uint32_t seed = 777;
    uint8_t level = 0;
    for (uint32_t s = 0; s < kSectors; ++s) {
        for (uint8_t& b : user) {
            // The top byte of the generator gives a step from 0 to 3, and level wraps at 256: 254
            // plus a step of 3 becomes 1. level is not reset between sectors, so the walk runs on
            // through the whole track.
            seed = seed * 1664525u + 1013904223u;
            level = uint8_t(level + ((seed >> 24) & 3));
            b = level;
        }
        PS1::cd::build_mode2_form1(s, user, &bin[size_t(s) * 2352]);
    }
    write_bytes(scratch_dir() / "walk.bin", bin);
    const fs::path cue = scratch_dir() / "walk.cue";
    write_text(cue, "FILE \"walk.bin\" BINARY\n TRACK 01 MODE2/2352\n INDEX 01 00:00:00\n");
    const fs::path chd_path = make_chd(cue, "walk_default.chd", "");
    ISOReader chd, ref;
    ASSERT_TRUE(chd.Open(chd_path.string()));
    ASSERT_TRUE(ref.Open(cue.string()));
    expect_same_disc(chd, ref, true);
    // And against the very bytes the .bin was written from, not only another reader.
    ASSERT_EQ(chd.GetSectorCount(), kSectors);
    Bytes raw(2352);
    for (uint32_t lba = 0; lba < kSectors; ++lba) {
        ASSERT_TRUE(chd.ReadRawSector(lba, raw.data())) << lba;
        ASSERT_EQ(std::memcmp(raw.data(), &bin[size_t(lba) * 2352], 2352), 0) << "raw sector " << lba;
        ASSERT_TRUE(chd.ReadSector(lba, raw.data())) << lba;
        // User data begins at byte 24 of a Mode 2 Form 1 sector, after 12 bytes of sync, 4 of
        // header and 8 of subheader.
        ASSERT_EQ(std::memcmp(raw.data(), &bin[size_t(lba) * 2352 + 24], 2048), 0) << "user data " << lba;
    }
    const chd_stats st = decode_all(chd_path);
    // The other two counts go into the message, so a failure shows which codec took the hunks
    // instead.
    EXPECT_GT(st.hunks_cdlz, 0u) << "cdzl " << st.hunks_cdzl << ", cdfl " << st.hunks_cdfl;
    EXPECT_GE(st.frames_ecc_rebuilt, kSectors) << "the Form 1 sectors are stored without parity";
}

TEST(ChdMode1, StrippedSyncAndParityAreRebuilt) {
    // Only the two codecs that strip parity are offered. cdfl, part of the default set, keeps it,
    // and hunks that went there would lower the rebuilt count checked at the end.
    const fs::path chd_path = make_chd(discs().mode1_cue, "mode1.chd", "cdlz,cdzl");
    ISOReader chd, ref;
    ASSERT_TRUE(chd.Open(chd_path.string()));
    ASSERT_TRUE(ref.Open(discs().mode1_cue.string()));
    expect_same_disc(chd, ref, true);
    // The writer only strips frames whose parity it verified, so rebuilt
    // frames also prove the fixture's parity right.
    EXPECT_GE(decode_all(chd_path).frames_ecc_rebuilt, discs().data_sectors);
}

// Track types that store less than the whole sector in each frame.
TEST(ChdCookedTypes, UserDataAndRebuiltRawSectors) {
    const DiscSet& d = discs();
    const Bytes bin = read_bytes(d.bin);
    Bytes stripped;
    // Leaves out the 12 sync and 4 header bytes at the front of each sector: 2352 - 16 = 2336
    // bytes, the sector size the MODE2/2336 sheet declares.
    for (uint32_t s = 0; s < d.data_sectors; ++s)
        stripped.insert(stripped.end(), bin.begin() + s * 2352 + 16, bin.begin() + (s + 1) * 2352);
    write_bytes(scratch_dir() / "m2336.bin", stripped);
    struct Case {
        const char* name;
        const char* cue;
        // The mode expected in byte 15 of a rebuilt raw sector, the last byte of its header.
        uint8_t mode_byte;
        bool raw_equals_bin; // the stored 2336 bytes plus sync and header give the source sector back
    } cases[] = {
        {"mode1_2048", "FILE \"game.iso\" BINARY\n TRACK 01 MODE1/2048\n INDEX 01 00:00:00\n", 1, false},
        {"mode2_2048", "FILE \"game.iso\" BINARY\n TRACK 01 MODE2/2048\n INDEX 01 00:00:00\n", 2, false},
        {"mode2_2336", "FILE \"m2336.bin\" BINARY\n TRACK 01 MODE2/2336\n INDEX 01 00:00:00\n", 2, true},
    };
    ISOReader iso;
    ASSERT_TRUE(iso.Open(d.iso.string()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path cue = scratch_dir() / (std::string(c.name) + ".cue");
        write_text(cue, c.cue);
        const fs::path chd_path = make_chd(cue, std::string(c.name) + ".chd", "");
        ISOReader chd;
        ASSERT_TRUE(chd.Open(chd_path.string()));
        EXPECT_EQ(chd.GetVolumeID(), "GALECREST");
        // Raw sectors are left out because the .iso has only user data; the loop below checks the
        // rebuilt sync and header by their own rules.
        expect_same_disc(chd, iso, false);
        Bytes raw(2352);
        // The first sector, the one with the volume descriptor, and the last.
        for (uint32_t lba : {0u, 16u, d.data_sectors - 1}) {
            ASSERT_TRUE(chd.ReadRawSector(lba, raw.data()));
            EXPECT_TRUE(PS1::cd::has_sync(raw.data()));
            EXPECT_EQ(raw[15], c.mode_byte);
            // Header addresses run 150 frames, or two seconds, ahead of the LBA. Sector 16 gives t
            // = 166: 166 / 4500 = 0 minutes, 166 / 75 = 2 seconds and 166 % 75 = 16 frames, stored
            // as 00 02 16.
            const uint32_t t = lba + 150;
            // Packs two decimal digits into one byte, tens in the high half, so 16 becomes 0x16.
            // It holds for values up to 99.
            auto bcd = [](uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); };
            EXPECT_EQ(raw[12], bcd(t / 4500));
            EXPECT_EQ(raw[13], bcd((t / 75) % 60));
            EXPECT_EQ(raw[14], bcd(t % 75));
            if (c.raw_equals_bin) {
                EXPECT_EQ(std::memcmp(raw.data(), &bin[size_t(lba) * 2352], 2352), 0) << lba;
            }
        }
    }
}

TEST(ChdFile, LowLevelCalls) {
    const fs::path p = make_chd(discs().cue, "lowlevel.chd", "");
    chd_file* f = nullptr;
    EXPECT_EQ(chd_open((scratch_dir() / "none.chd").c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_FILE_NOT_FOUND);
    // A cue sheet exists but is no CHD, so the error must differ from the one for a missing file.
    // Neither failure may leave a handle in f.
    EXPECT_EQ(chd_open(discs().cue.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_INVALID_FILE);
    EXPECT_EQ(f, nullptr);
    ASSERT_EQ(chd_open(p.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
    const chd_header* h = chd_get_header(f);
    EXPECT_EQ(h->version, 5u);
    EXPECT_EQ(h->hunkbytes % 2448, 0u);
    EXPECT_EQ(h->unitbytes, 2448u);
    char meta[16] = {};
    uint32_t len = 0, tag = 0;
    uint8_t flags = 0;
    // Entries count from 0, so index 2 is track 3. Only 15 of the 16 zeroed bytes are offered,
    // which keeps a terminator in place and cuts the text at "TRACK:3 TYPE:AU", while len must
    // still report the entry's full length.
    ASSERT_EQ(chd_get_metadata(f, CDROM_TRACK_METADATA2_TAG, 2, meta, 15, &len, &tag, &flags), CHDERR_NONE);
    EXPECT_EQ(std::string(meta), "TRACK:3 TYPE:AU");
    EXPECT_GT(len, 15u);
    EXPECT_EQ(tag, CDROM_TRACK_METADATA2_TAG);
    EXPECT_EQ(chd_get_metadata(f, CDROM_TRACK_METADATA2_TAG, 3, meta, 15, &len, nullptr, nullptr),
              CHDERR_METADATA_NOT_FOUND);
    EXPECT_EQ(chd_get_metadata(f, CDROM_TRACK_METADATA_TAG, 0, meta, 15, &len, nullptr, nullptr),
              CHDERR_METADATA_NOT_FOUND);
    Bytes hunk(h->hunkbytes);
    // Hunks run from 0 to totalhunks - 1, so this is the first index out of range.
    EXPECT_EQ(chd_read(f, h->totalhunks, hunk.data()), CHDERR_HUNK_OUT_OF_RANGE);
    EXPECT_EQ(chd_read(f, 0, nullptr), CHDERR_INVALID_PARAMETER);
    chd_close(f);
    // Closing a null handle must be harmless.
    chd_close(nullptr);
}

// Hunks come from the file whatever the order they are asked in: backwards, in
// strides, and runs in order after jumps give the bytes of a read in order.
TEST(ChdFile, HunksReadInAnyOrderMatchTheReadInOrder) {
    const fs::path p = make_chd(discs().cue, "order.chd", "");
    chd_file* f = nullptr;
    ASSERT_EQ(chd_open(p.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
    const uint32_t n = chd_get_header(f)->totalhunks;
    const uint32_t hunk_bytes = chd_get_header(f)->hunkbytes;
    // The jumps below start at n / 2 and n - 3, so the image needs enough hunks for those starts
    // to be apart and in range.
    ASSERT_GT(n, 8u);
    std::vector<Bytes> in_order(n, Bytes(hunk_bytes));
    for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(chd_read(f, i, in_order[i].data()), CHDERR_NONE) << i;
    chd_close(f);

    std::vector<uint32_t> order;
    for (uint32_t i = n; i-- > 0;) order.push_back(i);
    // Strides of 7 that wrap at n: with n = 20 the order begins 3, 10, 17, 4. The product is taken
    // in 64 bits so that it cannot overflow. When n is a multiple of 7 some hunks come up more
    // than once, which does no harm because each read is compared by its own index.
    for (uint32_t i = 0; i < n; ++i) order.push_back(uint32_t((uint64_t(i) * 7 + 3) % n));
    // Short runs of up to 5 hunks, each after a jump. The one from n - 3 stops after 3 hunks, at
    // the end of the image.
    for (uint32_t start : {n / 2, 0u, n - 3, 1u})
        for (uint32_t i = start; i < n && i < start + 5; ++i) order.push_back(i);
    // A new open, so nothing held by the first handle can answer these reads.
    ASSERT_EQ(chd_open(p.c_str(), CHD_OPEN_READ, nullptr, &f), CHDERR_NONE);
    Bytes hunk(hunk_bytes);
    for (uint32_t i : order) {
        ASSERT_EQ(chd_read(f, i, hunk.data()), CHDERR_NONE) << i;
        ASSERT_EQ(hunk, in_order[i]) << "hunk " << i;
    }
    chd_close(f);
}

// Damaged and lying images: open refused or reads failing, never a crash.
TEST(ChdDamage, LyingHeadersAndMetadataAreRefused) {
    const fs::path good = make_chd(discs().cue, "damage_src.chd", "");
    const Bytes src = read_bytes(good);
    // Bytes 48 to 55 of a version 5 header hold the offset of the first metadata entry.
    const uint64_t meta = be(src, 48, 8);
    struct Case {
        const char* what;
        // Plain function pointers suffice because the lambdas capture nothing. meta is where the
        // first metadata entry begins: a 4-byte tag, a flag byte with a 3-byte length, the 8-byte
        // offset of the next entry, then the text at 16. In "TRACK:1 TYPE:", position 6 is the
        // track digit and position 13 the first letter of the type.
        void (*mutate)(Bytes&, uint64_t meta);
    } cases[] = {
        {"short file", [](Bytes& b, uint64_t) { b.resize(100); }},
        {"bad tag", [](Bytes& b, uint64_t) { b[0] = 'X'; }},
        {"version 4", [](Bytes& b, uint64_t) { put_be(b, 12, 4, 4); }},
        {"huge hunks", [](Bytes& b, uint64_t) { put_be(b, 56, 4, 0xFFFFFFF0u); }},
        {"zero hunk size", [](Bytes& b, uint64_t) { put_be(b, 56, 4, 0); }},
        {"huge logical size", [](Bytes& b, uint64_t) { put_be(b, 32, 8, uint64_t(1) << 60); }},
        {"map past the end", [](Bytes& b, uint64_t) { put_be(b, 40, 8, b.size() + 10); }},
        {"map length past the end", [](Bytes& b, uint64_t) { put_be(b, be(b, 40, 8), 4, 0x7FFFFFFF); }},
        {"map bits damaged", [](Bytes& b, uint64_t) { b[be(b, 40, 8) + 20] ^= 0x5A; }},
        {"parent required", [](Bytes& b, uint64_t) { b[110] = 1; }},
        {"unknown codec", [](Bytes& b, uint64_t) { put_be(b, 16, 4, 0x71717171); }},
        {"metadata loop", [](Bytes& b, uint64_t m) { put_be(b, m + 8, 8, m); }},
        {"metadata past the end", [](Bytes& b, uint64_t m) { put_be(b, m + 4, 4, 0x01FFFFFF); }},
        {"track out of order", [](Bytes& b, uint64_t m) { b[m + 16 + 6] = '7'; }},
        {"unknown track type", [](Bytes& b, uint64_t m) { b[m + 16 + 13] = 'X'; }},
        {"truncated to half", [](Bytes& b, uint64_t) { b.resize(b.size() / 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the good bytes, so the refusal comes from that one change and not
        // from an earlier one.
        Bytes b = src;
        c.mutate(b, meta);
        const fs::path p = scratch_dir() / "damaged.chd";
        write_bytes(p, b);
        ISOReader r;
        EXPECT_FALSE(r.Open(p.string()));
        // A refused open must also leave the reader closed, not half set up.
        EXPECT_FALSE(r.IsOpen());
    }
}

TEST(ChdDamage, DamagedHunkFailsOnlyItsOwnSectors) {
    const fs::path good = make_chd(discs().cue, "hunk_src.chd", "");
    Bytes b = read_bytes(good);
    // Bytes 40 to 47 of the header give the offset of the hunk map.
    const uint64_t map = be(b, 40, 8);
    const uint64_t first = be(b, map + 4, 6); // where hunk 0's data begins
    // Flipping every bit guarantees that the byte changes, and 40 bytes in it lies within the
    // packed data of hunk 0. The map is untouched, so the image still opens.
    b[first + 40] ^= 0xFF;
    const fs::path p = scratch_dir() / "hunk_damaged.chd";
    write_bytes(p, b);
    ISOReader r, ref;
    ASSERT_TRUE(ref.Open(discs().cue.string()));
    ASSERT_TRUE(r.Open(p.string())); // the volume descriptor lies in another hunk
    Bytes raw(2352), want(2352);
    // With 8 frames to a hunk, sectors 0 and 1 both lie in hunk 0, so the raw and the user data
    // reads must both fail. Sector 100 lies in hunk 12 and must come back whole.
    EXPECT_FALSE(r.ReadRawSector(0, raw.data()));
    EXPECT_FALSE(r.ReadSector(1, raw.data()));
    ASSERT_TRUE(r.ReadRawSector(100, raw.data()));
    ASSERT_TRUE(ref.ReadRawSector(100, want.data()));
    EXPECT_EQ(raw, want);
    // Asked again after a good read: the hunk must still fail, and must not be answered from bytes
    // left by the other one.
    EXPECT_FALSE(r.ReadRawSector(0, raw.data()));
}

TEST(ChdDamage, TrackLongerThanTheImageFailsReadsPastItsData) {
    const fs::path good = make_chd(discs().cue, "frames_src.chd", "none");
    Bytes b = read_bytes(good);
    const std::string text(b.begin(), b.end());
    // The inner search finds track 3's entry and the outer one the first FRAMES: after it, so the
    // earlier tracks' lengths are passed over. If TRACK:3 is missing, the outer search starts from
    // npos and returns npos too, which the ASSERT catches.
    const size_t at = text.find("FRAMES:", text.find("TRACK:3"));
    ASSERT_NE(at, std::string::npos);
    // Starts past the 7 characters of "FRAMES:" and overwrites digit for digit, so 300 would
    // become 999. The text keeps its length, and no offset or size in the file has to change.
    for (size_t i = at + 7; std::isdigit(b[i]); ++i) b[i] = '9';
    const fs::path p = scratch_dir() / "frames.chd";
    write_bytes(p, b);
    ISOReader r;
    ASSERT_TRUE(r.Open(p.string()));
    Bytes raw(2352);
    EXPECT_TRUE(r.ReadRawSector(0, raw.data()));
    // The sector count follows the inflated track length, so the last sector lies beyond the
    // stored hunks. Its read must fail, while sector 0 still reads.
    EXPECT_FALSE(r.ReadRawSector(r.GetSectorCount() - 1, raw.data()));
}

} // namespace
