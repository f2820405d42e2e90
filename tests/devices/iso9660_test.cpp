/*
 * Checks name lookup, directory listing and file reads of ISOReader. The first group runs the same
 * expectations on the shared fixture disc, opened once as an ISO and once through its cue sheet.
 * The second builds small 2048-byte-sector images by hand, with records and extents that a normal
 * disc would not have, saves them and opens them through the same reader. Two tests go deeper: one
 * calls the record parser directly on a byte buffer, the other opens an image with no volume
 * descriptor.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "devices/disc/iso_reader.h"
#include "disc_fixtures.h"
#include "support/temp_dir.h"

using namespace disc_test;
using PS1::ISOFileEntry;
using PS1::ISOReader;

namespace {

// The parameter selects the image form, so a difference between the two ways of reading sectors
// shows up as a failure in one of them only.
class ISO9660Lookup : public ::testing::TestWithParam<const char*> {
  protected:
    fs::path image() const {
        // Copied into a std::string because == on two char pointers would compare addresses, not
        // text.
        const std::string kind = GetParam();
        return kind == "iso" ? discs().iso : discs().cue;
    }
};

TEST_P(ISO9660Lookup, FindsRootAndFirstLevelFilesByName) {
    ISOReader r;
    ASSERT_TRUE(r.Open(image().string()));
    // Expected rules: case does not matter, both slashes separate folders and a leading one is
    // ignored. A version suffix in the request is not matched, and neither is a path two folders
    // deep or an empty one.
    struct Case {
        const char* request;
        const char* found; // null: nothing
        bool directory;
    } cases[] = {
        {"system.cnf", "SYSTEM.CNF", false},
        {"SYSTEM.CNF", "SYSTEM.CNF", false},
        {"/SYSTEM.CNF", "SYSTEM.CNF", false},
        {"SYSTEM.CNF;1", nullptr, false},
        {"MOVIE\\INTRO.STR", "INTRO.STR", false},
        {"movie/intro.str", "INTRO.STR", false},
        {"A/B/C.DAT", nullptr, false},
        {"a/top.dat", "TOP.DAT", false},
        {"MOVIE", "MOVIE", true},
        {"NOPE.BIN", nullptr, false},
        {"", nullptr, false},
        {"NOPE/INTRO.STR", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        ISOFileEntry e;
        ASSERT_EQ(r.FindFile(c.request, &e), c.found != nullptr);
        // The entry is only looked at after a successful lookup; for the other rows the return
        // value is the whole check.
        if (!c.found) continue;
        EXPECT_EQ(e.name, c.found);
        EXPECT_EQ(e.directory, c.directory);
    }
}

TEST_P(ISO9660Lookup, ReadsWholeFilesAndPrefixes) {
    const DiscSet& d = discs();
    ISOReader r;
    ASSERT_TRUE(r.Open(image().string()));
    struct Case {
        const char* path;
        const std::string* content;
    } cases[] = {{"SYSTEM.CNF", &d.system_cnf}, {"SLUS_000.01", &d.exe}, {"MOVIE/INTRO.STR", &d.intro}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(r.GetFileSize(c.path), c.content->size());
        // Larger than the file and filled with a marker, so that the reader has to stop by itself
        // at the end of the file.
        std::vector<uint8_t> buf(c.content->size() + 5000, 0xCC);
        ASSERT_EQ(r.ReadFile(c.path, buf.data(), buf.size()), c.content->size());
        EXPECT_EQ(std::memcmp(buf.data(), c.content->data(), c.content->size()), 0);
        // The first byte after the content must keep the marker. Copying the rest of the last
        // sector would overwrite it.
        EXPECT_EQ(buf[c.content->size()], 0xCC);
        // 3000 is one sector of 2048 bytes plus 952, so the prefix ends in the middle of the
        // second sector.
        ASSERT_EQ(r.ReadFile(c.path, buf.data(), 3000), std::min<size_t>(3000, c.content->size()));
    }
    EXPECT_EQ(r.ReadFile("SYSTEM.CNF", nullptr, 10), 0u);
    EXPECT_EQ(r.GetFileSize("missing"), 0u);
    std::vector<std::string> names;
    for (const ISOFileEntry& e : r.ListFiles("")) names.push_back(e.name);
    // The listing gives folders and files together and leaves out the entries for the directory
    // itself and its parent.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "MOVIE", "SLUS_000.01", "SYSTEM.CNF"}));
}

INSTANTIATE_TEST_SUITE_P(Images, ISO9660Lookup, ::testing::Values("iso", "cue"));

// Hand-made 2048-byte images for the directory walk's edge cases.
class SyntheticVolume {
  public:
    // 40 sectors, LBA 0 to 39, all zero, so a sector that is not written to reads as an empty
    // directory.
    SyntheticVolume() : img_(40 * 2048, 0) {}
    // Does no range check: lba must be below 40. Sector 39 starts at byte 79872 and ends with the
    // image.
    uint8_t* sector(uint32_t lba) { return &img_[size_t(lba) * 2048]; }
    void pvd(uint32_t root_lba, uint32_t root_size) {
        // ISO 9660 starts its volume descriptors at sector 16.
        uint8_t* p = sector(16);
        p[0] = 1;
        std::memcpy(p + 1, "CD001", 5);
        p[6] = 1;
        std::memcpy(p + 40, "SYNTH", 5);
        // The root's directory record is embedded at byte 156, with its extent at +2 and its size
        // at +10, hence 158 and 166.
        put32(p + 158, root_lba);
        put32(p + 166, root_size);
    }
    // Appends a record at *off within sector lba.
    void record(uint32_t lba, size_t* off, const std::string& id, uint32_t ext, uint32_t size, bool dir,
                int len_override = -1, int idlen_override = -1) {
        uint8_t rec[256] = {};
        // The fixed part takes 33 bytes, and the sum is rounded to an even length: "FILE.TXT;1"
        // gives 33 + 10 + 1 = 44, "ONE.DAT" gives 41 and so 40. An override of 0 or more replaces
        // this to make a record that lies about its length.
        const size_t len = len_override >= 0 ? size_t(len_override) : (33 + id.size() + 1) & ~size_t(1);
        rec[0] = uint8_t(len);
        put32(rec + 2, ext);
        put32(rec + 10, size);
        // Bit 1 of the flags marks a directory.
        rec[25] = dir ? 2 : 0;
        rec[32] = uint8_t(idlen_override >= 0 ? idlen_override : int(id.size()));
        std::memcpy(rec + 33, id.data(), std::min<size_t>(id.size(), sizeof rec - 33));
        // Only the record's own bytes land in the sector.
        std::memcpy(sector(lba) + *off, rec, std::min(len, 2048 - *off));
        *off += len;
    }
    fs::path save(const vdz_test::TempDir& dir) {
        write_bytes(dir / "synth.iso", img_);
        return dir / "synth.iso";
    }

  private:
    // Little-endian. ISO 9660 stores these numbers in both byte orders, and the big-endian copy is
    // left at zero, so the tests rely on the reader taking the first half.
    static void put32(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
    Bytes img_;
};

std::vector<std::string> names_of(const std::vector<ISOFileEntry>& v) {
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(e.name);
    return out;
}

TEST(ISO9660Synthetic, DirectoryWalkEdgeCases) {
    vdz_test::TempDir dir;
    SyntheticVolume v;
    v.pvd(20, 2 * 2048);
    size_t off = 0;
    // The one-byte names 0 and 1 stand for the directory itself and its parent; neither may appear
    // in the listing.
    v.record(20, &off, std::string(1, '\0'), 20, 4096, true);
    v.record(20, &off, std::string(1, '\1'), 20, 4096, true);
    v.record(20, &off, "ZERO", 24, 0, true);    // recorded size 0: listed as one sector
    v.record(20, &off, "STOP", 26, 4096, true); // first sector starts with a zero length
    v.record(20, &off, "FILE.TXT;1", 30, 5, false);
    // 33 + 200 is far more than the 40 bytes of the record. It is dropped alone: the walk still
    // moves on by 40 and finds TRAIL.
    v.record(20, &off, "BADID", 31, 1, false, 40, 200); // identifier runs past its record
    v.record(20, &off, "TRAIL.", 32, 7, false);
    off = 0;
    v.record(21, &off, "SECOND.DAT;1", 33, 9, false); // records continue in the second sector
    off = 0;
    v.record(24, &off, "INZERO.DAT;1", 34, 1, false);
    off = 0;
    // In the second sector of STOP. It must stay unlisted, because a zero length at the very start
    // of sector 26 ends that directory, whereas in the root a zero length after some records only
    // leads on to sector 21.
    v.record(27, &off, "HIDDEN.DAT;1", 35, 1, false);
    ISOReader r;
    ASSERT_TRUE(r.Open(v.save(dir).string()));
    EXPECT_EQ(r.GetVolumeID(), "SYNTH");
    EXPECT_EQ(names_of(r.ListFiles("")),
              (std::vector<std::string>{"ZERO", "STOP", "FILE.TXT", "TRAIL.", "SECOND.DAT"}));
    EXPECT_EQ(names_of(r.ListFiles("zero")), (std::vector<std::string>{"INZERO.DAT"}));
    // Asked by LBA with size 0 the listing is empty, although the same directory listed by name
    // above yields one sector.
    EXPECT_TRUE(r.ListFilesByLBA(24, 0).empty());
    EXPECT_TRUE(r.ListFiles("STOP").empty());
    EXPECT_TRUE(r.ListFiles("FILE.TXT").empty()); // not a directory
    ISOFileEntry e;
    EXPECT_TRUE(r.FindFile("ZERO/INZERO.DAT", &e));
    EXPECT_EQ(e.lba, 34u);
}

// Every row must come back with an answer. The huge root claims 2097152 sectors in an image of 40,
// and one step on from LBA 0xFFFFFFFF wraps to 0 in 32 bits.
TEST(ISO9660Synthetic, LyingExtentsStayBounded) {
    vdz_test::TempDir dir;
    struct Case {
        const char* what;
        uint32_t root_lba, root_size;
    } cases[] = {{"huge root", 20, 0xFFFFFFFFu},
                 {"root past the end", 39, 4096},
                 {"root at the last LBA", 0xFFFFFFFFu, 4096},
                 {"no root", 0, 0},
                 {"sane root", 20, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyntheticVolume v;
        v.pvd(c.root_lba, c.root_size);
        size_t off = 0;
        // Written to sector 20 in every row, but only the huge and the sane root point there. In
        // the others ReadFile() has no such file to find, and 0 is the right answer either way.
        v.record(20, &off, "FILE.TXT;1", 0xFFFFFFFFu, 0xFFFFFFFFu, false);
        ISOReader r;
        ASSERT_TRUE(r.Open(v.save(dir).string()));
        ISOFileEntry e;
        EXPECT_FALSE(r.FindFile("MISSING", &e));
        std::vector<uint8_t> buf(4096);
        EXPECT_EQ(r.ReadFile("FILE.TXT", buf.data(), buf.size()), 0u); // extent beyond every sector
    }
}

TEST(ISO9660Synthetic, RecordRunningPastTheBufferEndsTheListing) {
    vdz_test::TempDir dir;
    SyntheticVolume v;
    v.pvd(20, 2048);
    size_t off = 0;
    v.record(20, &off, "ONE.DAT", 30, 1, false);
    off = 2048 - 40;
    v.record(20, &off, "TAIL.DAT", 30, 1, false, 200);
    ISOReader r;
    ASSERT_TRUE(r.Open(v.save(dir).string()));
    EXPECT_EQ(names_of(r.ListFiles("")), (std::vector<std::string>{"ONE.DAT"}));
}

TEST(ISO9660Synthetic, ShortRecordAtTheEndIsSkippedWithoutReadingPastIt) {
    vdz_test::TempDir dir;
    SyntheticVolume v;
    v.pvd(39, 2048); // the last sector of the image
    size_t off = 0;
    std::vector<std::string> want;
    for (int i = 0; i < 8; ++i) { // long records fill the sector up to its last 20 bytes
        want.push_back("F" + std::to_string(i) + ".DAT");
        // 7 * 254 + 250 = 2028, which leaves exactly 20 bytes of the sector.
        v.record(39, &off, want.back(), 30, 1, false, i < 7 ? 254 : 250);
    }
    ASSERT_EQ(off, 2048u - 20);
    // With 20 bytes the record is shorter than the fixed part. Its name length would be at 2028 +
    // 32 = 2060, beyond the 2048 bytes of the sector, so the length has to be checked before that
    // field is read.
    v.record(39, &off, "", 0, 0, false, 20, 0);
    ISOReader r;
    ASSERT_TRUE(r.Open(v.save(dir).string()));
    EXPECT_EQ(names_of(r.ListFiles("")), want);
}

// The parser itself returns the two dot entries under readable names; leaving them out is the job
// of the listing.
TEST(ISO9660Synthetic, ParseDirectoryRecordKeepsDotEntriesAndReads733) {
    uint8_t rec[48] = {};
    rec[0] = 34;
    // Bytes 78 56 34 12 read in little-endian order give 0x12345678.
    rec[2] = 0x78;
    rec[3] = 0x56;
    rec[4] = 0x34;
    rec[5] = 0x12;
    rec[25] = 2;
    rec[32] = 1;
    ISOFileEntry e;
    for (uint8_t id : {0, 1}) {
        rec[33] = id;
        ASSERT_TRUE(ISOReader::ParseDirectoryRecord(rec, &e));
        EXPECT_EQ(e.name, id ? ".." : ".");
        EXPECT_EQ(e.lba, 0x12345678u);
        EXPECT_TRUE(e.directory);
    }
    // One byte less than the fixed part of 33, so there is no room for a complete record.
    rec[0] = 32;
    EXPECT_FALSE(ISOReader::ParseDirectoryRecord(rec, &e));
    rec[0] = 34;
    // The length is valid again, so this refusal is due to the empty name alone.
    rec[32] = 0;
    EXPECT_FALSE(ISOReader::ParseDirectoryRecord(rec, &e));
    EXPECT_EQ(ISOReader::Read733(rec + 2), 0x12345678u);
}

TEST(ISO9660Synthetic, ImageWithoutVolumeDescriptorOpensWithoutLookups) {
    vdz_test::TempDir dir;
    // 20 sectors include sector 16, so the descriptor is missing because of its content and not
    // because the image is too short.
    write_bytes(dir / "blank.iso", Bytes(20 * 2048, 0));
    ISOReader r;
    ASSERT_TRUE(r.Open((dir / "blank.iso").string()));
    // 0 stands for "no root directory", and lookups then fail without an error from Open().
    EXPECT_EQ(r.GetRootDirectory(), 0u);
    EXPECT_TRUE(r.GetVolumeID().empty());
    EXPECT_FALSE(r.ParseVolumeDescriptor());
    ISOFileEntry e;
    EXPECT_FALSE(r.FindFile("SYSTEM.CNF", &e));
}

} // namespace
