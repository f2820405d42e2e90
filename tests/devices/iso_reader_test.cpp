/*
 * Checks the disc reader against files whose bytes are known: cooked and raw images, cue sheets
 * with gaps, and sheets spread over several files. Shared fixture discs cover layout, volume data
 * and subchannel Q, while smaller files written into a temporary folder cover refusals, shrinking
 * files and read-ahead. The later tests build the expected sectors from the files without the
 * reader, then read in many orders and run lengths, so bytes kept from an earlier read can't pass
 * for the right ones. Because one reader is often opened twice or kept open while its file
 * changes, state left over from before is tested too.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "devices/disc/cd_sector.h"
#include "devices/disc/iso_reader.h"
#include "disc_fixtures.h"
#include "support/temp_dir.h"

using namespace disc_test;
using PS1::ISOReader;

namespace {

// The 0xEE fill makes bytes the reader failed to write stand out. A failed read is recorded and
// the buffer still returned, since a fatal gtest assertion can't be used in a function that
// returns a value.
Bytes raw_at(ISOReader& r, uint32_t lba) {
    Bytes b(2352, 0xEE);
    EXPECT_TRUE(r.ReadRawSector(lba, b.data())) << "lba " << lba;
    return b;
}

// Returns the 12 bytes of Q for a sector and expects them to be flagged valid.
Bytes q_at(ISOReader& r, uint32_t lba) {
    Bytes q(12);
    bool valid = false;
    EXPECT_TRUE(r.ReadSubChannelQ(lba, q.data(), &valid));
    EXPECT_TRUE(valid);
    return q;
}

TEST(ISOReaderImage, CookedIsoHasOneDataTrackAndNoRawSectors) {
    const DiscSet& d = discs();
    // The same cooked bytes must open under any of these names, upper case and unknown extensions
    // included.
    for (const char* ext : {".iso", ".IMG", ".car", ".whatever"}) {
        SCOPED_TRACE(ext);
        const fs::path p = scratch_dir() / (std::string("copy") + ext);
        fs::copy_file(d.iso, p, fs::copy_options::overwrite_existing);
        ISOReader r;
        ASSERT_TRUE(r.Open(p.string()));
        EXPECT_EQ(r.TrackCount(), 1);
        EXPECT_EQ(r.TrackStartLBA(1), 0u);
        EXPECT_EQ(r.TrackPregapLBA(1), 0u);
        EXPECT_FALSE(r.TrackIsAudio(1));
        EXPECT_EQ(r.GetSectorCount(), d.data_sectors);
        EXPECT_EQ(r.GetVolumeID(), "GALECREST");
        EXPECT_EQ(r.GetBinPath(), p.string());
        Bytes raw(2352);
        // A cooked image stores just the 2048 user bytes, so there is no raw sector to give.
        EXPECT_FALSE(r.ReadRawSector(0, raw.data()));
        uint8_t pvd[2048];
        // Sector 16 holds the ISO 9660 primary volume descriptor: type 1, then the identifier
        // CD001.
        ASSERT_TRUE(r.ReadSector(16, pvd));
        EXPECT_EQ(pvd[0], 1);
        EXPECT_EQ(std::memcmp(pvd + 1, "CD001", 5), 0);
        EXPECT_NE(r.GetRootDirectory(), 0u);
        EXPECT_FALSE(r.ReadSector(d.data_sectors, pvd));
        // LBA 0 is data track 1, index 1, relative time zero. Its absolute time is 00:02:00, as
        // 150 frames at 75 a second are two seconds; the last two bytes are the CRC.
        const Bytes want = {0x41, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x28, 0x32};
        EXPECT_EQ(q_at(r, 0), want);
    }
}

TEST(ISOReaderImage, RawDetectionOfSingleFiles) {
    vdz_test::TempDir dir;
    Bytes sync_file(2352 * 3, 0);
    std::memcpy(sync_file.data(), PS1::cd::kSync, 12);
    struct Case {
        const char* name;
        Bytes bytes;
        // ok is expected of both FirstFileIsRaw and Open; raw is compared only where ok holds.
        // Five bytes are too few for the 12-byte sync, so that file counts as not raw, while an
        // empty one is refused.
        bool ok, raw;
    } cases[] = {
        {"sync.bin", sync_file, true, true},
        {"nosync.bin", Bytes(2352 * 3, 0), true, false},
        {"short.bin", Bytes(5, 1), true, false},
        {"empty.bin", Bytes(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(dir / c.name, c.bytes);
        // Starts as the opposite of the expected answer, so a call that returns true without
        // setting it fails the check.
        bool raw = !c.raw;
        EXPECT_EQ(ISOReader::FirstFileIsRaw((dir / c.name).string(), &raw), c.ok);
        if (c.ok) {
            EXPECT_EQ(raw, c.raw);
        }
        ISOReader r;
        EXPECT_EQ(r.Open((dir / c.name).string()), c.ok);
    }
    EXPECT_FALSE(ISOReader::FirstFileIsRaw((dir / "sync.bin").string(), nullptr));
    bool raw = false;
    // For a sheet, the answer is about the first file it names.
    EXPECT_TRUE(ISOReader::FirstFileIsRaw(discs().cue.string(), &raw));
    EXPECT_TRUE(raw);
}

// With n data sectors, track 2 has 150 sectors of INDEX 00 in the file and starts at n + 150. The
// 150 sectors from n + 450 are inserted silence, so track 3 starts at n + 600, and the image ends
// at n + 800 although the file has 150 sectors fewer.
TEST(ISOReaderCue, IndexZeroAndPregapGiveTheLaidOutLbas) {
    const DiscSet& d = discs();
    const uint32_t n = d.data_sectors;
    ISOReader r;
    ASSERT_TRUE(r.Open(d.cue.string()));
    ASSERT_EQ(r.TrackCount(), 3);
    struct Row {
        int track;
        bool audio;
        uint32_t start, pregap;
    } rows[] = {{1, false, 0, 0}, {2, true, n + 150, n}, {3, true, n + 600, n + 450}};
    for (const Row& row : rows) {
        EXPECT_EQ(r.TrackIsAudio(row.track), row.audio);
        EXPECT_EQ(r.TrackStartLBA(row.track), row.start);
        EXPECT_EQ(r.TrackPregapLBA(row.track), row.pregap);
    }
    EXPECT_EQ(r.GetSectorCount(), n + 800);
    EXPECT_EQ(r.GetVolumeID(), "GALECREST");
    EXPECT_EQ(r.GetBinPath(), d.bin.string());

    const Bytes bin = read_bytes(d.bin);
    // Takes a sector by its position in the file, which equals the LBA only up to the inserted
    // pregap.
    auto bin_sector = [&](uint32_t k) { return Bytes(bin.begin() + k * 2352, bin.begin() + (k + 1) * 2352); };
    EXPECT_EQ(raw_at(r, 0), bin_sector(0));
    EXPECT_EQ(raw_at(r, n), bin_sector(n)); // INDEX 00 audio comes from the file
    // The last sector before the inserted silence still maps straight to the file.
    EXPECT_EQ(raw_at(r, n + 449), bin_sector(n + 449));
    for (uint32_t lba : {n + 450, n + 520, n + 599}) EXPECT_EQ(raw_at(r, lba), Bytes(2352, 0));
    EXPECT_EQ(raw_at(r, n + 600), bin_sector(n + 450)); // the inserted pregap shifts the file
    // Beyond the silence the file position is the LBA less 150: n + 799 reads file sector n + 649.
    EXPECT_EQ(raw_at(r, n + 799), bin_sector(n + 649));
    Bytes b(2352);
    EXPECT_FALSE(r.ReadRawSector(n + 800, b.data()));

    // Q counts down through the inserted pregap and reaches index 1 at the start.
    struct QCase {
        uint32_t lba;
        // rm, rs and rf are the relative time in BCD. At n + 450 there are 150 frames left to
        // track 3, hence 00:02:00; at n + 599 one frame is left. At n + 675 the count has turned
        // upward and shows 75 frames, one second.
        uint8_t track, index, rm, rs, rf;
    } qs[] = {{n + 450, 3, 0, 0, 2, 0}, {n + 599, 3, 0, 0, 0, 1}, {n + 600, 3, 1, 0, 0, 0},
              {n + 675, 3, 1, 0, 1, 0}, {n, 2, 0, 0, 2, 0},       {0, 1, 1, 0, 0, 0}};
    for (const QCase& c : qs) {
        SCOPED_TRACE(c.lba);
        Bytes q = q_at(r, c.lba);
        EXPECT_EQ(q[0], c.track == 1 ? 0x41 : 0x01);
        EXPECT_EQ(q[1], c.track);
        EXPECT_EQ(q[2], c.index);
        EXPECT_EQ(q[3], c.rm);
        EXPECT_EQ(q[4], c.rs);
        if (c.track != 1) {
            EXPECT_EQ(q[5], c.rf);
        }
        uint8_t abs[3];
        // The absolute time keeps rising through the pregap, 150 frames ahead of the LBA, while
        // the relative time counts down.
        PS1::cd::frames_to_bcd_msf(c.lba + 150, abs);
        EXPECT_EQ(std::memcmp(q.data() + 7, abs, 3), 0);
    }
}

// Reads one disc in three forms. Cooked reads must agree between the iso and the raw sheet, and
// the sheet with several files must give the same layout and raw bytes as the one with a single
// file.
TEST(ISOReaderCue, DataSectorsMatchTheIsoAndFilesAgree) {
    const DiscSet& d = discs();
    ISOReader iso, cue, multi;
    ASSERT_TRUE(iso.Open(d.iso.string()));
    ASSERT_TRUE(cue.Open(d.cue.string()));
    ASSERT_TRUE(multi.Open(d.multi_cue.string()));
    uint8_t a[2048], b[2048];
    for (uint32_t lba = 0; lba < d.data_sectors; ++lba) {
        ASSERT_TRUE(iso.ReadSector(lba, a));
        ASSERT_TRUE(cue.ReadSector(lba, b));
        ASSERT_EQ(std::memcmp(a, b, 2048), 0) << lba;
    }
    ASSERT_EQ(multi.GetSectorCount(), cue.GetSectorCount());
    ASSERT_EQ(multi.TrackCount(), cue.TrackCount());
    for (int t = 1; t <= cue.TrackCount(); ++t) {
        EXPECT_EQ(multi.TrackStartLBA(t), cue.TrackStartLBA(t));
        EXPECT_EQ(multi.TrackPregapLBA(t), cue.TrackPregapLBA(t));
        EXPECT_EQ(multi.TrackIsAudio(t), cue.TrackIsAudio(t));
    }
    Bytes x(2352), y(2352);
    // Covers the whole image, so the file boundaries and the inserted silence are compared as
    // well.
    for (uint32_t lba = 0; lba < cue.GetSectorCount(); ++lba) {
        ASSERT_TRUE(cue.ReadRawSector(lba, x.data()));
        ASSERT_TRUE(multi.ReadRawSector(lba, y.data()));
        ASSERT_EQ(x, y) << lba;
    }
    // With several files, the path reported is that of the first.
    EXPECT_EQ(multi.GetBinPath(), (scratch_dir() / "multi1.bin").string());
}

TEST(ISOReaderCue, PostgapInsertsSilenceAfterTheTrack) {
    vdz_test::TempDir dir;
    Bytes file(10 * 2352);
    // Sector k is filled with k + 1, so no file sector is zero and silence can't be confused with
    // file data.
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(1 + i / 2352);
    write_bytes(dir / "p.bin", file);
    write_text(dir / "p.cue",
               "FILE \"p.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nPOSTGAP 00:00:05\n"
               "TRACK 02 AUDIO\nINDEX 01 00:00:06\n");
    ISOReader r;
    ASSERT_TRUE(r.Open((dir / "p.cue").string()));
    // Ten sectors in the file and five of postgap.
    EXPECT_EQ(r.GetSectorCount(), 15u);
    // INDEX 01 is at file sector 6, and the five gap sectors before it push the track to LBA 11.
    EXPECT_EQ(r.TrackStartLBA(2), 11u);
    EXPECT_EQ(r.TrackPregapLBA(2), 11u);
    const uint8_t want[15] = {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 7, 8, 9, 10};
    for (uint32_t lba = 0; lba < 15; ++lba) EXPECT_EQ(raw_at(r, lba)[100], want[lba]) << lba;
    // One run across the gap reads the same, every byte of a gap sector zero.
    Bytes run(16 * 2352, 0xEE);
    // Asks for one sector more than the image has; the return value counts the sectors delivered.
    ASSERT_EQ(r.ReadRawSectors(0, 16, run.data()), 15u);
    for (uint32_t lba = 0; lba < 15; ++lba)
        EXPECT_EQ(std::count(run.begin() + lba * 2352, run.begin() + (lba + 1) * 2352, want[lba]), 2352) << lba;
}

TEST(ISOReaderCue, BadSheetsAndFilesAreRefused) {
    vdz_test::TempDir dir;
    // Four whole sectors, so the index at 00:00:02 in the cases below lies inside the file and
    // isn't what gets the sheet refused.
    write_bytes(dir / "t.bin", Bytes(2352 * 4, 0));
    write_bytes(dir / "empty.bin", Bytes());
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"2336-byte sectors", "FILE \"t.bin\" BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n"},
        {"mixed sizes in one file",
         "FILE \"t.bin\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:02\n"},
        {"missing file", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"},
        {"wave file", "FILE \"t.bin\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"empty file", "FILE \"empty.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"},
        {"no file", "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"},
        {"a folder as file", "FILE \".\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"},
        {"pregap beyond the LBA range",
         "FILE \"t.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nPREGAP -1:00:00\n"
         "INDEX 01 00:00:02\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(dir / "bad.cue", c.text);
        ISOReader r;
        // A good image is opened first, so the failed open must also drop the earlier disc: the
        // reader ends up closed with a count of 0.
        ASSERT_TRUE(r.Open((dir / "t.bin").string()));
        EXPECT_FALSE(r.Open((dir / "bad.cue").string()));
        EXPECT_FALSE(r.IsOpen());
        EXPECT_EQ(r.GetSectorCount(), 0u);
    }
    // Pipes are refused without blocking on them.
    ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.chd").c_str(), 0600), 0);
    write_text(dir / "pipe.cue", "FILE \"pipe.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    // The pipe is met directly, under a disc image extension and through a sheet that names it.
    for (const char* name : {"pipe.bin", "pipe.chd", "pipe.cue"}) {
        SCOPED_TRACE(name);
        ISOReader r;
        EXPECT_FALSE(r.Open((dir / name).string()));
        bool raw = false;
        EXPECT_FALSE(ISOReader::FirstFileIsRaw((dir / name).string(), &raw));
    }
    ISOReader r;
    EXPECT_FALSE(r.Open((dir / "nothing.iso").string()));
    // A folder and an empty name must fail just as a missing file does.
    EXPECT_FALSE(r.Open(dir.path().string()));
    EXPECT_FALSE(r.Open(""));
}

TEST(ISOReaderCue, ShortFilesFailReadsInsteadOfReadingZeros) {
    vdz_test::TempDir dir;
    // The 1000 bytes after the third sector don't make a whole one, so the count stays at 3 and
    // sector 3 can't be read.
    Bytes file(2352 * 3 + 1000, 0x5A);
    std::memcpy(file.data(), PS1::cd::kSync, 12);
    write_bytes(dir / "t.bin", file);
    ISOReader r;
    ASSERT_TRUE(r.Open((dir / "t.bin").string()));
    EXPECT_EQ(r.GetSectorCount(), 3u);
    Bytes b(2352);
    EXPECT_TRUE(r.ReadRawSector(2, b.data()));
    EXPECT_FALSE(r.ReadRawSector(3, b.data()));
    // Two whole sectors and 100 bytes remain. Sector 2 was read successfully a moment ago, so its
    // old bytes must not be handed out again, nor the missing ones filled in.
    fs::resize_file(dir / "t.bin", 2352 * 2 + 100); // shrinks under an open reader
    EXPECT_FALSE(r.ReadRawSector(2, b.data()));
    EXPECT_FALSE(r.ReadSector(2, b.data()));
    // Sector 1 still lies wholly inside the file, so the failed reads must not have spoiled the
    // reader.
    EXPECT_TRUE(r.ReadRawSector(1, b.data()));
}

// The reader reads track files a run of sectors at a time. Whatever order the sectors are
// asked for in, each read gives the file's bytes, and a sector read again after the file
// changed gives the new bytes.
struct ReadOrderCase {
    const char* name;
    bool raw;
};

class ISOReaderReadOrder : public ::testing::TestWithParam<ReadOrderCase> {};

TEST_P(ISOReaderReadOrder, EveryOrderGivesTheFileAsItIsNow) {
    const bool raw = GetParam().raw;
    const uint32_t size = raw ? 2352 : 2048;
    // Three read-ahead runs and five sectors more, so reads cross run boundaries and the last run
    // is cut short by the end of the file.
    constexpr uint32_t kSectors = 3 * ISOReader::kReadAheadSectors + 5;
    vdz_test::TempDir dir;
    Bytes file(size_t(kSectors) * size);
    // The value depends on both the sector and the place in the file, so neighbouring sectors
    // differ and a shifted read doesn't match.
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t((i / size) * 31 + i % 251);
    if (raw)
        for (uint32_t s = 0; s < kSectors; ++s) {
            // The sync pattern is written over the fill, so that the file is taken for raw
            // sectors.
            std::memcpy(&file[size_t(s) * size], PS1::cd::kSync, 12);
            file[size_t(s) * size + 15] = 2; // Mode 2: user data at 24
        }
    const fs::path path = dir / (raw ? "t.bin" : "t.iso");
    write_bytes(path, file);
    ISOReader r;
    ASSERT_TRUE(r.Open(path.string()));
    ASSERT_EQ(r.GetSectorCount(), kSectors);
    const uint32_t user = raw ? 24 : 0;

    std::vector<std::vector<uint32_t>> orders(4);
    for (uint32_t s = 0; s < kSectors; ++s) orders[0].push_back(s);    // forward
    // The test comes before the decrement, so the loop ends after sector 0 and the unsigned index
    // never wraps inside the body.
    for (uint32_t s = kSectors; s-- > 0;) orders[1].push_back(s);      // backward
    for (uint32_t s = 0; s < kSectors; s += 5) orders[2].push_back(s); // forward in steps
    // A fixed scattered order: x runs 37, 56, 52 and so on, and is then reduced to a sector
    // number. As 101 is prime, x never sticks at 0. Sectors may repeat or be left out.
    for (uint32_t s = 0, x = 1; s < kSectors; ++s) orders[3].push_back((x = x * 37 % 101) % kSectors);
    Bytes b(2352);
    for (size_t o = 0; o < orders.size(); ++o) {
        for (uint32_t s : orders[o]) {
            SCOPED_TRACE(testing::Message() << "order " << o << ", sector " << s);
            if (raw) {
                ASSERT_TRUE(r.ReadRawSector(s, b.data()));
                ASSERT_EQ(std::memcmp(b.data(), &file[size_t(s) * size], size), 0);
            }
            ASSERT_TRUE(r.ReadSector(s, b.data()));
            ASSERT_EQ(std::memcmp(b.data(), &file[size_t(s) * size + user], 2048), 0);
        }
    }

    // Sector 10 is read, then changed in the file together with 11: both read anew.
    ASSERT_TRUE(r.ReadSector(10, b.data()));
    // In sector 10 the change starts at byte 32, past the sync and the mode byte; sector 11 is
    // changed whole. Sector 11 was not itself asked for just before, but may have been read ahead
    // with 10.
    for (size_t i = 10 * size + 32; i < 12 * size; ++i) file[i] ^= 0xFF;
    // The file is rewritten while r stays open, so bytes kept from the read above would show as a
    // mismatch.
    write_bytes(path, file);
    for (uint32_t s : {10u, 11u}) {
        ASSERT_TRUE(r.ReadSector(s, b.data()));
        EXPECT_EQ(std::memcmp(b.data(), &file[size_t(s) * size + user], 2048), 0) << s;
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ISOReaderReadOrder,
                         ::testing::Values(ReadOrderCase{"raw_bin", true}, ReadOrderCase{"cooked_iso", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// User data starts at byte 16 in a Mode 1 sector but at 24 in Mode 2, so a fixed offset of 24
// would give bytes shifted by eight against the iso.
TEST(ISOReaderCue, Mode1RawSectorsGiveTheirOwnUserData) {
    const DiscSet& d = discs();
    ISOReader iso, m1;
    ASSERT_TRUE(iso.Open(d.iso.string()));
    ASSERT_TRUE(m1.Open(d.mode1_cue.string()));
    uint8_t a[2048], b[2048];
    for (uint32_t lba : {0u, 16u, d.data_sectors - 1}) {
        ASSERT_TRUE(iso.ReadSector(lba, a));
        ASSERT_TRUE(m1.ReadSector(lba, b));
        EXPECT_EQ(std::memcmp(a, b, 2048), 0) << lba;
    }
    EXPECT_EQ(m1.GetVolumeID(), "GALECREST");
}

TEST(ISOReaderLifecycle, ClosedReaderRefusesEverything) {
    ISOReader r;
    uint8_t buf[2352];
    bool valid = false;
    // Run in three states that must look alike: never opened, closed after use, and after a failed
    // open.
    auto check_closed = [&] {
        EXPECT_FALSE(r.IsOpen());
        EXPECT_FALSE(r.ReadSector(0, buf));
        EXPECT_FALSE(r.ReadRawSector(0, buf));
        EXPECT_FALSE(r.ReadSubChannelQ(0, buf, &valid));
        EXPECT_FALSE(r.ReadSourceSubChannelQ(0, buf, &valid));
        EXPECT_EQ(r.GetSectorCount(), 0u);
        EXPECT_EQ(r.TrackCount(), 0);
        EXPECT_EQ(r.GetRootDirectory(), 0u);
        EXPECT_TRUE(r.GetVolumeID().empty());
        EXPECT_TRUE(r.ListFiles("").empty());
    };
    check_closed();
    ASSERT_TRUE(r.Open(discs().cue.string()));
    // Null outputs are refused on an open reader too, where the sector itself could be read.
    EXPECT_FALSE(r.ReadSector(0, nullptr));
    EXPECT_FALSE(r.ReadSubChannelQ(0, buf, nullptr));
    r.Close();
    check_closed();
    ASSERT_TRUE(r.Open(discs().cue.string()));
    // A failed open does not leave the earlier disc in place.
    EXPECT_FALSE(r.Open((scratch_dir() / "missing.cue").string()));
    check_closed();
}

} // namespace

namespace {

// The bytes of a file as std::ifstream reads them, independent of the reader.
Bytes file_bytes_by_stream(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One sheet and the files it needs. The four vectors run in parallel, one entry per file, and
// sectors must match what the sheet describes, because the expected image is built from them.
struct TrackFileCase {
    const char* name;
    const char* cue;
    std::vector<const char*> files;     // in FILE order
    std::vector<uint32_t> sector_bytes; // per file
    std::vector<uint32_t> sectors;      // whole sectors per file
    std::vector<uint32_t> data_sectors; // leading Mode 2 data sectors per file (raw files)
    uint32_t tail_bytes;                // a cut-off sector after the last file's sectors
};

// Found by gtest through the argument's namespace; a failure then shows the case name and not a
// dump of the struct's bytes.
void PrintTo(const TrackFileCase& c, std::ostream* os) { *os << c.name; }

class ISOReaderTrackFiles : public ::testing::TestWithParam<TrackFileCase> {};

// No inserted gaps in these sheets, so LBA n is sector n of the files laid end to end.
TEST_P(ISOReaderTrackFiles, RunsOfSectorsEqualTheFilesBytes) {
    const TrackFileCase& c = GetParam();
    vdz_test::TempDir dir;
    uint32_t seed = 99;
    for (size_t f = 0; f < c.files.size(); ++f) {
        // The tail goes to the last file alone, as a cut-off sector in an earlier one would sit at
        // a file boundary.
        Bytes b(size_t(c.sectors[f]) * c.sector_bytes[f] + (f + 1 == c.files.size() ? c.tail_bytes : 0));
        // A generator with a fixed seed: the same bytes come out on each run, and the seed carries
        // on from file to file, so two files don't start alike. Unsigned overflow simply wraps.
        for (uint8_t& x : b) x = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        // The step is fixed at 2352 bytes, so a cooked file must have 0 data sectors here.
        for (uint32_t s = 0; s < c.data_sectors[f]; ++s) {
            std::memcpy(&b[size_t(s) * 2352], PS1::cd::kSync, 12);
            b[size_t(s) * 2352 + 15] = 2;
        }
        write_bytes(dir / c.files[f], b);
    }
    write_text(dir / "t.cue", c.cue);

    // Every sector of the image, from the files as a stream reads them.
    struct Sector {
        Bytes bytes;
        bool raw, data;
    };
    // Indexed by LBA. The cut-off tail is left out, so the size is also the sector count the
    // reader must report. A sector counts as data if it leads a raw file or comes from a cooked
    // one.
    std::vector<Sector> want;
    for (size_t f = 0; f < c.files.size(); ++f) {
        const Bytes b = file_bytes_by_stream(dir / c.files[f]);
        for (uint32_t s = 0; s < c.sectors[f]; ++s)
            want.push_back(
                {Bytes(b.begin() + size_t(s) * c.sector_bytes[f], b.begin() + size_t(s + 1) * c.sector_bytes[f]),
                 c.sector_bytes[f] == 2352, s < c.data_sectors[f] || c.sector_bytes[f] == 2048});
    }

    ISOReader r;
    ASSERT_TRUE(r.Open((dir / "t.cue").string()));
    ASSERT_EQ(r.GetSectorCount(), want.size());
    const uint32_t n = uint32_t(want.size());
    // A fatal assertion in here leaves just the lambda, so the loops that call it carry on with
    // the next sector.
    auto check = [&](uint32_t lba) {
        SCOPED_TRACE(testing::Message() << "lba " << lba);
        Bytes b(2352, 0xEE);
        const Sector& w = want[lba];
        if (w.raw) {
            ASSERT_TRUE(r.ReadRawSector(lba, b.data()));
            ASSERT_EQ(Bytes(b.begin(), b.end()), w.bytes);
        } else {
            EXPECT_FALSE(r.ReadRawSector(lba, b.data())) << "a cooked sector has no raw form";
        }
        // User data reads are checked on data sectors alone; audio has no user data to compare.
        if (w.data) {
            ASSERT_TRUE(r.ReadSector(lba, b.data()));
            const size_t at = w.raw ? 24 : 0;
            ASSERT_EQ(std::memcmp(b.data(), w.bytes.data() + at, 2048), 0);
        }
    };
    // The whole image forward, then runs that start just before each file's end and
    // the image's end, so a run read ahead meets the boundary. A jump from a file's first sector to a sector a little
    // into the next file must not be served from the run of the first.
    for (uint32_t lba = 0; lba < n; ++lba) check(lba);
    uint32_t end = 0;
    for (size_t f = 0; f < c.files.size(); ++f) {
        const uint32_t start = end;
        end += c.sectors[f];
        // The guard keeps the unsigned subtraction from wrapping when a file ends before sector 3.
        // With an end at 45, sectors 42 to 47 are read.
        for (uint32_t lba = end >= 3 ? end - 3 : 0; lba < std::min(n, end + 3); ++lba) check(lba);
        // Back to the file's first sector, then to the third of the next file: with files of 45
        // and 40 sectors, from LBA 0 to 47.
        check(start);
        if (end + 2 < n) check(end + 2);
    }
    Bytes b(2352);
    EXPECT_FALSE(r.ReadRawSector(n, b.data())) << "past the last whole sector";
    EXPECT_FALSE(r.ReadSector(n, b.data()));

    // Runs read at once, from every start and of lengths that fit inside a file, cross a
    // file boundary and run past the image's end: they stop at the first sector that has
    // no raw form and give the files' bytes up to it.
    for (uint32_t len : {1u, 6u, 64u, n + 5}) {
        // Starts go up to n itself, where no sector is left and the count must be 0. Longer runs
        // step by 3 to save time.
        for (uint32_t lba = 0; lba <= n; lba += (len == 1 ? 1 : 3)) {
            SCOPED_TRACE(testing::Message() << "run of " << len << " from " << lba);
            uint32_t expect = 0;
            while (expect < len && lba + expect < n && want[lba + expect].raw) ++expect;
            // Sized for raw sectors, which also leaves room for the cooked run that reuses it with
            // 2048 bytes a sector.
            Bytes run(size_t(len) * 2352, 0xEE);
            ASSERT_EQ(r.ReadRawSectors(lba, len, run.data()), expect);
            for (uint32_t i = 0; i < expect; ++i)
                ASSERT_EQ(Bytes(run.begin() + size_t(i) * 2352, run.begin() + size_t(i + 1) * 2352),
                          want[lba + i].bytes)
                    << "sector " << lba + i;
            // Cooked runs the same way over sectors stored as user data only.
            expect = 0;
            while (expect < len && lba + expect < n && !want[lba + expect].raw) ++expect;
            // Sectors stored raw end a cooked run even when they hold data, so for the sheets with
            // raw files alone the count is 0 at every start.
            ASSERT_EQ(r.ReadCookedSectors(lba, len, run.data()), expect);
            for (uint32_t i = 0; i < expect; ++i)
                ASSERT_EQ(Bytes(run.begin() + size_t(i) * 2048, run.begin() + size_t(i + 1) * 2048),
                          want[lba + i].bytes)
                    << "sector " << lba + i;
        }
    }
}

// In the first sheet, 50 data sectors are followed by ten of INDEX 00 and 70 of audio, all in the
// file, so nothing shifts. The tail of 2351 bytes in the last sheet is one byte short of a sector
// and still must not count.
INSTANTIATE_TEST_SUITE_P(Sheets, ISOReaderTrackFiles,
                         ::testing::Values(
                             // Data, then audio with an INDEX 00 in the same file; a cut-off sector at the end.
                             TrackFileCase{"one_file_data_then_audio",
                                           "FILE \"t.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n    INDEX 00 00:00:50\n    INDEX 01 00:00:60\n",
                                           {"t.bin"},
                                           {2352},
                                           {50 + 10 + 70},
                                           {50},
                                           1000},
                             // A cooked data file and a raw audio file: the sector size changes at the file boundary.
                             TrackFileCase{"cooked_data_file_then_audio_file",
                                           "FILE \"d.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                           "FILE \"a.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
                                           {"d.iso", "a.bin"},
                                           {2048, 2352},
                                           {45, 40},
                                           {0, 0},
                                           0},
                             // Two raw files of data and audio, the first shorter than one read-ahead run.
                             TrackFileCase{"raw_data_file_then_audio_file",
                                           "FILE \"d.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                           "FILE \"a.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
                                           {"d.bin", "a.bin"},
                                           {2352, 2352},
                                           {7, 100},
                                           {7, 0},
                                           2351}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
