/*
 * Checks how a disc image is identified: its serial, region, volume name, track table, CRC-32 and
 * netplay verdict. Small images are built once per process, or per test when they have to be
 * damaged, and passed to identify_disc; the fields of the DiscIdentity it returns are then
 * compared with values worked out separately here, such as a zlib sum of the source bytes or a
 * hash of hand-written track table text. The serial and region helpers and the netplay check are
 * also called directly. The shared images depend on each other: the CHD is made from the two-track
 * sheet, which is made from the raw form of the bootable ISO. Tests that alter an image therefore
 * work on a copy in their own temporary folder.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "devices/disc/disc_identity.h"
#include "devices/disc/iso_reader.h"
#include "disc_fixtures.h"
#include "machine/core/checksums.h"
#include "support/temp_dir.h"

using namespace disc_test;
using VAVAdadizV4::DiscIdentity;
using VAVAdadizV4::identify_disc;
using VAVAdadizV4::NetplayDiscExpect;

namespace {

// The prefix ABCD belongs to no region that region_from_serial knows, so a disc booting this file
// has a serial but an empty region. That lets the tests tell a region taken from the disc from one
// taken from the expected serial.
const std::string kBootCnf = "BOOT = cdrom:\\ABCD_123.45;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
// These messages are compared as whole strings, so any change of wording in the netplay check has
// to be repeated here.
const std::string kFullCue =
    "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump.";
const std::string kTocGone = "Disc TOC could not be opened for netplay.";

// The length is narrowed to zlib's uInt, so the buffer has to stay below 4 GiB; the images made
// here are far smaller.
uint32_t zlib_crc(const Bytes& b) { return uint32_t(::crc32(0, b.data(), uInt(b.size()))); }

// The test's own discs, made once per process.
struct IdentDiscs {
    // Owns the folder that the paths below point into. The one instance is a function-local
    // static, so the files last until the process ends.
    vdz_test::TempDir tmp;
    fs::path boot_bin;         // raw, bare: SYSTEM.CNF boots ABCD_123.45
    fs::path boot_iso;         // the same volume, 2048-byte sectors
    fs::path nocnf_iso;        // no SYSTEM.CNF; a data file mentions cdrom: twice
    fs::path plain_iso;        // no SYSTEM.CNF, no cdrom:, but SCES_123.45 in a file
    fs::path two_bin, two_cue; // one file: data, then audio with INDEX 00 inside the file
    uint32_t data_sectors = 0;
    Bytes boot_raw, two_raw;

    // The order matters: the raw image is wrapped from the ISO's bytes, and the two-track image
    // starts as a copy of that raw image.
    IdentDiscs() {
        const fs::path d = tmp.path();
        boot_iso =
            make_iso(d / "boot.iso", {{"SYSTEM.CNF", kBootCnf}, {"ABCD_123.45", "PS-X EXE" + std::string(9000, 'x')}},
                     "GALE CREST");
        const Bytes iso = read_bytes(boot_iso);
        // Wrapping turns each 2048-byte sector into one raw sector, so this count holds for both
        // the ISO and the .bin, and it is also the LBA where the audio starts in the two-track
        // image.
        data_sectors = uint32_t(iso.size() / 2048);
        boot_raw = raw_from_iso(iso);
        // The image gets a folder of its own with no cue sheet in it. A .bin lying beside a sheet
        // that names it can be redirected to that sheet, as a later test shows, and this one must
        // stay a bare file.
        boot_bin = d / "bare" / "boot.bin";
        fs::create_directories(boot_bin.parent_path());
        write_bytes(boot_bin, boot_raw);

        // The first reference names a file that is not a serial, and the second has its serial
        // inside a folder. The scan has to pass over MAIN.EXE and go on to SLPM_861.23.
        nocnf_iso = make_iso(d / "nocnf.iso",
                             {{"LOADER.DAT", "head cdrom:\\MAIN.EXE;1 mid cdrom:\\\\DATA\\SLPM_861.23;1 tail"}});
        // The serial stands in the data without a cdrom: tag before it, so it yields no boot
        // serial but can still be found when it is the expected one.
        plain_iso = make_iso(d / "plain.iso", {{"NOTES.TXT", "serial SCES_123.45 inside"}});

        two_raw = boot_raw;
        // 150 sectors of pregap and 300 of track, made as one run because both lie inside the
        // file.
        const Bytes a = audio(150 + 300, 5);
        two_raw.insert(two_raw.end(), a.begin(), a.end());
        two_bin = d / "two" / "two.bin";
        fs::create_directories(two_bin.parent_path());
        write_bytes(two_bin, two_raw);
        two_cue = d / "two" / "two.cue";
        // INDEX 00 sits at the end of the data and INDEX 01 150 sectors later, so the pregap is
        // read from the .bin. The whole disc is data_sectors + 450 sectors long.
        write_text(two_cue,
                   "FILE \"two.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    INDEX 00 " +
                       msf(data_sectors) + "\n    INDEX 01 " + msf(data_sectors + 150) + "\n");
    }
};

// Built on the first call and then shared, so tests must not write to these files.
const IdentDiscs& ident() {
    static const IdentDiscs d;
    return d;
}

fs::path two_chd() {
    // The name must be unique among the CHDs the tests make, since make_chd is given just a name
    // and no folder.
    static const fs::path p = make_chd(ident().two_cue, "ident_two.chd", "");
    return p;
}

// Identity without a CRC-32 or a netplay check. The arguments after the path are the expected
// serial, the expected CRC-32, whether to compare that CRC, whether to compute one at all, and the
// netplay expectation, which may be null.
DiscIdentity plain(const fs::path& p, const std::string& serial = "") {
    return identify_disc(p, serial, 0, false, false, nullptr);
}

// ---- serial keys, boot serial scan, regions ----

struct TextCase {
    // The name becomes part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its suite.
    std::string name, in, out;
};

class SerialKeyRow : public ::testing::TestWithParam<TextCase> {};
TEST_P(SerialKeyRow, Key) { EXPECT_EQ(VAVAdadizV4::disc_roster_serial_key(GetParam().in), GetParam().out); }
// Four letters and five digits become the dashed form once separators are gone: SLUS_000.01 gives
// SLUS-00001. A fifth letter before the digits is dropped. Text of another shape, with three or
// six letters or four digits, is just upper-cased and keeps its separators.
INSTANTIATE_TEST_SUITE_P(DiscIdentity, SerialKeyRow,
                         ::testing::Values(TextCase{"boot_file_form", "SLUS_000.01", "SLUS-00001"},
                                           TextCase{"lower_with_dash", "slus-00001", "SLUS-00001"},
                                           TextCase{"fifth_letter_dropped", "SCESX12345", "SCES-12345"},
                                           TextCase{"no_separators", "SLPM86123", "SLPM-86123"},
                                           TextCase{"three_letters", "abc_123.45", "ABC_123.45"},
                                           TextCase{"six_letters", "ABCDEF12345", "ABCDEF12345"},
                                           TextCase{"four_digits", "SLUS_000.1", "SLUS_000.1"},
                                           TextCase{"executable_name", "main.exe", "MAIN.EXE"},
                                           TextCase{"empty", "", ""}),
                         [](const auto& i) { return i.param.name; });

class BootSerialRow : public ::testing::TestWithParam<TextCase> {};
TEST_P(BootSerialRow, Scan) {
    // The scan takes bytes rather than a C string, so a NUL in the middle of a row reaches it.
    const std::string& s = GetParam().in;
    EXPECT_EQ(VAVAdadizV4::scan_boot_serial(Bytes(s.begin(), s.end())), GetParam().out);
}
// In nul_ends_name the length 24 is given because a plain literal would stop at the embedded NUL;
// it counts that NUL, "junk" and the literal's own terminator. In long_name_cut 27 bytes lie
// between the tag and the serial, so the 11-character serial would need 38 bytes counted from the
// tag. A prefix of five letters loses the fifth, while one of three gives no serial.
INSTANTIATE_TEST_SUITE_P(
    DiscIdentity, BootSerialRow,
    ::testing::Values(TextCase{"system_cnf", "BOOT = cdrom:\\ABCD_123.45;1\r\n", "ABCD-12345"},
                      TextCase{"upper_tag_slash_lower_name", "BOOT=CDROM:/slus_000.01 ", "SLUS-00001"},
                      TextCase{"in_a_folder", "cdrom:\\\\DATA\\SCES_123.45;1", "SCES-12345"},
                      TextCase{"first_usable_reference", "cdrom:\\MAIN.EXE;1\ncdrom:\\SLPM_861.23;1", "SLPM-86123"},
                      TextCase{"nul_ends_name", std::string("cdrom:\\SCUS_944.55\0junk", 24), "SCUS-94455"},
                      TextCase{"tab_ends_name", "cdrom:SLES_012.34\tx", "SLES-01234"},
                      TextCase{"five_letter_prefix", "cdrom:SLUSP_123.45;1", "SLUS-12345"},
                      TextCase{"three_letter_prefix", "cdrom:ABC_123.45;1", ""},
                      // Only 33 bytes are collected, which cuts the serial short.
                      TextCase{"long_name_cut", "cdrom:\\" + std::string(25, 'X') + "/ABCD_123.45;1", ""},
                      TextCase{"too_short", "cdrom:", ""}, TextCase{"tag_too_late", "xcdrom:", ""},
                      TextCase{"no_tag", "BOOT = SLUS_000.01", ""}),
    [](const auto& i) { return i.param.name; });

class RegionRow : public ::testing::TestWithParam<TextCase> {};
TEST_P(RegionRow, Region) { EXPECT_EQ(VAVAdadizV4::region_from_serial(GetParam().in), GetParam().out); }
// The first four characters decide the region, in either case: LSP90001 is matched as LSP9, with a
// digit in the prefix. Fewer than four characters, or an unknown prefix, give an empty string
// rather than a default region.
INSTANTIATE_TEST_SUITE_P(
    DiscIdentity, RegionRow,
    ::testing::Values(TextCase{"SLUS", "SLUS-00001", "NTSC-U"}, TextCase{"SCUS", "SCUS-94455", "NTSC-U"},
                      TextCase{"LSP9", "LSP90001", "NTSC-U"}, TextCase{"SCES", "SCES-12345", "PAL"},
                      TextCase{"SLES", "SLES-01234", "PAL"}, TextCase{"SCED", "SCED-00001", "PAL"},
                      TextCase{"SLED", "SLED-00001", "PAL"}, TextCase{"SLPM", "SLPM-86123", "NTSC-J"},
                      TextCase{"SCPS", "SCPS-10001", "NTSC-J"}, TextCase{"SLPS", "SLPS-00001", "NTSC-J"},
                      TextCase{"SCPM", "SCPM-00001", "NTSC-J"}, TextCase{"ESPM", "ESPM-00001", "NTSC-J"},
                      TextCase{"lower_case", "slus-00001", "NTSC-U"}, TextCase{"unknown", "ABCD-12345", ""},
                      TextCase{"short", "SLU", ""}, TextCase{"empty", "", ""}),
    [](const auto& i) { return i.param.name; });

// ---- identity of images ----

TEST(DiscIdentity, BootSerialFromSystemCnf) {
    // The raw and the 2048-byte image hold the same volume, so every field checked here must come
    // out the same for both.
    for (const fs::path& p : {ident().boot_bin, ident().boot_iso}) {
        SCOPED_TRACE(p.string());
        const DiscIdentity id = plain(p);
        EXPECT_TRUE(id.toc_mounted);
        EXPECT_TRUE(id.readable);
        EXPECT_TRUE(id.has_iso9660);
        EXPECT_EQ(id.volume_id, "GALE CREST");
        EXPECT_EQ(id.boot_serial, "ABCD-12345");
        // Empty because the prefix ABCD is unknown, although a boot serial was found.
        EXPECT_EQ(id.region, "");
        EXPECT_EQ(id.track_count, 1u);
        // Counted in sectors, not bytes, so the larger raw sectors make no difference.
        EXPECT_EQ(id.sector_count, ident().data_sectors);
        EXPECT_FALSE(id.is_cue);
        EXPECT_FALSE(id.is_chd);
        EXPECT_EQ(id.error, "");
    }
}

TEST(DiscIdentity, BootSerialFromFirstCdromReference) {
    // With no SYSTEM.CNF to read, the serial has to come from the cdrom: references in the data
    // file.
    const DiscIdentity id = plain(ident().nocnf_iso);
    EXPECT_TRUE(id.has_iso9660);
    EXPECT_EQ(id.boot_serial, "SLPM-86123");
    EXPECT_EQ(id.region, "NTSC-J");
}

TEST(DiscIdentity, FixtureDiscRegion) {
    const DiscIdentity id = plain(discs().cue);
    EXPECT_EQ(id.boot_serial, "SLUS-00001");
    EXPECT_EQ(id.region, "NTSC-U");
    EXPECT_EQ(id.volume_id, "GALE CREST");
    EXPECT_TRUE(id.is_cue);
    EXPECT_EQ(id.track_count, 3u);
}

// The volume sits one sector early in the file and a one-sector PREGAP puts it
// back at LBA 16: the track list finds SYSTEM.CNF, the plain-file probes do not.
TEST(DiscIdentity, RegionFollowsTheBootSerialWhenTheProbesMiss) {
    vdz_test::TempDir dir;
    const Bytes iso = read_bytes(discs().iso);
    // Dropping the first 2048 bytes moves the volume descriptor from sector 16 of the ISO to
    // sector 15 of the .bin. The PREGAP adds one sector that no file holds, so through the track
    // list it is at LBA 15 + 1 = 16 again.
    write_bytes(dir.path() / "shifted.bin", raw_from_iso(Bytes(iso.begin() + 2048, iso.end())));
    write_text(dir.path() / "shifted.cue",
               "FILE \"shifted.bin\" BINARY\n  TRACK 01 MODE2/2352\n    PREGAP 00:00:01\n    INDEX 01 00:00:00\n");
    // The expected serial is a PAL one on purpose: an NTSC-U result shows that the region came
    // from the serial found on the disc.
    const DiscIdentity id = plain(dir.path() / "shifted.cue", "SCES-12345");
    EXPECT_TRUE(id.toc_mounted);
    EXPECT_FALSE(id.has_iso9660);
    EXPECT_EQ(id.error, "No ISO9660 CD001 header was found at the standard PS1 disc locations.");
    EXPECT_EQ(id.boot_serial, "SLUS-00001");
    EXPECT_EQ(id.region, "NTSC-U");
}

// One expected serial tried against one disc, with the match and the region that must follow.
struct MatchCase {
    std::string name;
    bool plain_disc; // else the disc that boots ABCD_123.45
    std::string expected;
    bool matches;
    std::string region;
};

class SerialMatchRow : public ::testing::TestWithParam<MatchCase> {};
TEST_P(SerialMatchRow, Matches) {
    const MatchCase& c = GetParam();
    const DiscIdentity id = plain(c.plain_disc ? ident().plain_iso : ident().boot_bin, c.expected);
    // An empty expected serial counts as none given, and then serial_matches stays false as well.
    EXPECT_EQ(id.expected_serial_given, !c.expected.empty());
    EXPECT_EQ(id.serial_matches, c.matches);
    EXPECT_EQ(id.region, c.region);
}
// The plain disc has no boot serial, so its region comes from the expected one even when that is
// not on the disc: SCES-12346 fails to match but still gives PAL. The boot disc has its own
// serial, so expecting SLUS-00001 there does not lend it NTSC-U. Both the dashed form and the form
// with underscore and dot are found in the data.
INSTANTIATE_TEST_SUITE_P(DiscIdentity, SerialMatchRow,
                         ::testing::Values(MatchCase{"boot_file_form_found", true, "sces-12345", true, "PAL"},
                                           MatchCase{"written_form_found", true, "SCES_123.45", true, "PAL"},
                                           MatchCase{"other_serial", true, "SCES-12346", false, "PAL"},
                                           MatchCase{"none_given", true, "", false, ""},
                                           MatchCase{"high_bytes_never_match", true, "SCES_123.45\xC3\xA9", false,
                                                     "PAL"},
                                           MatchCase{"boot_disc_lower_case", false, "abcd-12345", true, ""},
                                           MatchCase{"boot_disc_other", false, "SLUS-00001", false, ""}),
                         [](const auto& i) { return i.param.name; });

// A cooked image of exactly 34816 bytes, or a raw-sized one, with descriptors
// placed where the probes look.
struct ProbeCase {
    std::string name;
    size_t size;
    // The raw place is byte 37656 = 16 * 2352 + 24, sector 16 past the 24 bytes that precede the
    // user data in a Mode 2 Form 1 sector. The cooked place is 32768 = 16 * 2048.
    bool at_raw, at_cooked;
    uint8_t version;
    std::string volume; // empty: no header expected
};

// Writes just the fields of an ISO 9660 primary volume descriptor that these tests need: type 1,
// the CD001 mark, the version and the 32-byte volume name padded with spaces. Nothing is
// bounds-checked: at + 72 must lie within b, and vol must be at most 32 bytes.
void put_pvd(Bytes& b, size_t at, const std::string& vol, uint8_t version) {
    b[at] = 1;
    std::memcpy(&b[at + 1], "CD001", 5);
    b[at + 6] = version;
    std::memset(&b[at + 40], ' ', 32);
    std::memcpy(&b[at + 40], vol.data(), vol.size());
}

class ProbeRow : public ::testing::TestWithParam<ProbeCase> {};
TEST_P(ProbeRow, Probe) {
    const ProbeCase& c = GetParam();
    vdz_test::TempDir dir;
    Bytes b(c.size, 0);
    // The name ends in a tab and a space, and the rows expect "RAW VOL", so trailing white space
    // of both kinds has to be trimmed.
    if (c.at_raw) put_pvd(b, 37656, "RAW VOL\t ", c.version);
    if (c.at_cooked) put_pvd(b, 32768, "COOKED", c.version);
    write_bytes(dir.path() / "probe.img", b);
    // A CRC-32 is asked for but not compared, so the checks below see whether it was computed and
    // what it is.
    const DiscIdentity id = identify_disc(dir.path() / "probe.img", "SLUS-00001", 0, false, true, nullptr);
    EXPECT_TRUE(id.readable);
    EXPECT_EQ(id.has_iso9660, !c.volume.empty());
    EXPECT_EQ(id.volume_id, c.volume);
    if (c.volume.empty()) {
        EXPECT_EQ(id.error, "No ISO9660 CD001 header was found at the standard PS1 disc locations.");
        EXPECT_EQ(id.region, "NTSC-U"); // from the expected serial
    } else {
        EXPECT_EQ(id.error, "");
    }
    // Only an image with a volume is summed; without one identity stops there.
    EXPECT_EQ(id.crc_computed, !c.volume.empty());
    if (!c.volume.empty()) EXPECT_EQ(id.content_crc32, zlib_crc(b));
}
// The whole 2048-byte descriptor sector has to fit: 32768 + 2048 = 34816 passes and one byte less
// fails, and likewise 37656 + 2048 = 39704 for the raw place. When both places hold a header the
// raw one wins; when the raw place is empty the cooked one is still tried. A descriptor with
// version 2 does not count as a header.
INSTANTIATE_TEST_SUITE_P(DiscIdentity, ProbeRow,
                         ::testing::Values(ProbeCase{"cooked_exact", 34816, false, true, 1, "COOKED"},
                                           ProbeCase{"cooked_one_short", 34815, false, true, 1, ""},
                                           ProbeCase{"raw_first", 39704, true, true, 1, "RAW VOL"},
                                           ProbeCase{"raw_size_cooked_header", 39704, false, true, 1, "COOKED"},
                                           ProbeCase{"raw_header_in_short_file", 39703, true, false, 1, ""},
                                           ProbeCase{"version_two_ignored", 39704, true, true, 2, ""}),
                         [](const auto& i) { return i.param.name; });

// ---- track table fingerprint ----

std::string independent_sha256(const std::string& text) {
    // Hashes the text through a file with a separate helper instead of asking the identity code. A
    // failure to hash gives an empty string, which can be told from a digest by its length.
    vdz_test::TempDir dir;
    write_text(dir.path() / "t.txt", text);
    return psx::sha256_file_hex(dir.path() / "t.txt").value_or("");
}

TEST(DiscIdentity, FingerprintOfThreeTrackCue) {
    // The data takes n sectors, then come 150 + 300 and 150 + 200 sectors of audio, so the
    // lead-out is n + 800. Track 2 starts at n + 150 and track 3 at n + 450 + 150 = n + 600.
    const uint32_t n = discs().data_sectors;
    // The pregap field holds the LBA where the pregap begins, not its length: n for track 2 and n
    // + 450 for track 3. The a field is 1 for audio. Any change in this text, even in a line
    // break, changes the fingerprint.
    const std::string text = "vavadadiz-toc-v1\ntracks=3\nleadout=" + std::to_string(n + 800) +
                             "\nt=1,a=0,start=0,pregap=0\nt=2,a=1,start=" + std::to_string(n + 150) +
                             ",pregap=" + std::to_string(n) + "\nt=3,a=1,start=" + std::to_string(n + 600) +
                             ",pregap=" + std::to_string(n + 450) + "\n";
    const std::string want = independent_sha256(text);
    // Catches a failed hash here, before an empty string is compared with the fingerprints.
    ASSERT_EQ(want.size(), 64u);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(discs().cue.string()));
    // The text is compared before its hash, so a wrong table shows the differing line and not just
    // two unlike digests.
    EXPECT_EQ(VAVAdadizV4::disc_toc_text(r), text);
    // How the tracks are spread over files must not matter: one .bin with all tracks and one file
    // per track describe the same table.
    for (const fs::path& p : {discs().cue, discs().multi_cue}) {
        const DiscIdentity id = plain(p);
        EXPECT_EQ(id.toc_fingerprint, want) << p;
        EXPECT_EQ(id.sector_count, n + 800);
    }
}

TEST(DiscIdentity, FingerprintOfSingleImage) {
    // The table holds track types and LBAs but no sector size, so the ISO and its raw form share
    // one fingerprint.
    const uint32_t n = ident().data_sectors;
    const std::string want =
        independent_sha256("vavadadiz-toc-v1\ntracks=1\nleadout=" + std::to_string(n) + "\nt=1,a=0,start=0,pregap=0\n");
    EXPECT_EQ(plain(ident().boot_iso).toc_fingerprint, want);
    EXPECT_EQ(plain(ident().boot_bin).toc_fingerprint, want);
}

// ---- content CRC-32 ----

TEST(DiscIdentity, CrcOfBareImage) {
    const uint32_t want = zlib_crc(ident().boot_raw);
    DiscIdentity id = identify_disc(ident().boot_bin, "", want, true, true, nullptr);
    EXPECT_TRUE(id.crc_computed);
    EXPECT_TRUE(id.crc_check_requested);
    EXPECT_EQ(id.content_crc32, want);
    EXPECT_TRUE(id.crc_matches);

    // One flipped bit in the expected value must turn the match off, while the sum is still
    // computed.
    id = identify_disc(ident().boot_bin, "", want ^ 1, true, true, nullptr);
    EXPECT_TRUE(id.crc_computed);
    EXPECT_FALSE(id.crc_matches);

    // The expected value is right but no comparison was asked for, so the match stays false.
    id = identify_disc(ident().boot_bin, "", want, false, true, nullptr);
    EXPECT_FALSE(id.crc_check_requested);
    EXPECT_FALSE(id.crc_matches);

    // Asking for a comparison does not by itself cause a sum: with computing off there is nothing
    // to match.
    id = identify_disc(ident().boot_bin, "", want, true, false, nullptr);
    EXPECT_FALSE(id.crc_computed);
    EXPECT_FALSE(id.crc_matches);
}

TEST(DiscIdentity, RedirectedBinScansAndSumsTheBinAlone) {
    // The path names the first track's .bin, which lies beside the sheet that lists it. Identity
    // goes over to the sheet and sees three tracks, yet the sum must still cover just the file
    // that was named.
    const fs::path bin = discs().multi_cue.parent_path() / "multi1.bin";
    const DiscIdentity id = identify_disc(bin, "slus-00001", 0, false, true, nullptr);
    EXPECT_TRUE(id.is_cue);
    EXPECT_TRUE(id.cue_redirected);
    EXPECT_FALSE(id.cue_fell_back);
    EXPECT_EQ(id.track_count, 3u);
    EXPECT_TRUE(id.serial_matches);
    EXPECT_EQ(id.content_crc32, zlib_crc(read_bytes(bin)));
}

TEST(DiscIdentity, ChdCrcEqualsItsSourceBin) {
    // The expected sum runs over both tracks, so the audio has to come back from the CHD byte for
    // byte as in the .bin, including the byte order of its samples.
    const uint32_t want = zlib_crc(ident().two_raw);
    const DiscIdentity chd = identify_disc(two_chd(), "ABCD-12345", want, true, true, nullptr);
    EXPECT_TRUE(chd.is_chd);
    EXPECT_TRUE(chd.readable);
    EXPECT_TRUE(chd.has_iso9660);
    EXPECT_EQ(chd.volume_id, "GALE CREST");
    EXPECT_EQ(chd.boot_serial, "ABCD-12345");
    EXPECT_TRUE(chd.serial_matches);
    EXPECT_EQ(chd.error, "");
    EXPECT_TRUE(chd.crc_computed);
    EXPECT_EQ(chd.content_crc32, want);
    EXPECT_TRUE(chd.crc_matches);

    // The same disc through its cue sheet gives a second way to the sum, and the values the CHD's
    // track table is held against.
    const DiscIdentity cue = identify_disc(ident().two_cue, "", want, true, true, nullptr);
    EXPECT_TRUE(cue.is_cue);
    EXPECT_EQ(cue.content_crc32, want);
    EXPECT_EQ(cue.track_count, 2u);
    EXPECT_EQ(chd.track_count, 2u);
    EXPECT_EQ(chd.sector_count, cue.sector_count);
    // chdman keeps the in-file INDEX 00 pregap inside the track: same table.
    EXPECT_EQ(chd.toc_fingerprint, cue.toc_fingerprint);
}

// A CHD whose data track holds no volume (480 Mode 2 sectors of noise) says so and stops:
// no serial scan and no CRC-32.
TEST(DiscIdentity, ChdWithoutAVolumeStopsWithoutACrc) {
    Bytes user(480 * 2048);
    uint32_t lcg = 12345;
    // A fixed seed makes the same noise on each run. The arithmetic wraps modulo 2^32, and each
    // byte is taken from bits 16 to 23 of the state. 480 sectors put sector 16 well inside the
    // track, so it can be read but holds no descriptor.
    for (uint8_t& b : user) b = uint8_t((lcg = lcg * 1103515245u + 12345u) >> 16);
    const Bytes raw = raw_from_iso(user);
    const fs::path bin = disc_test::scratch_dir() / "no_volume.bin";
    write_bytes(bin, raw);
    write_text(disc_test::scratch_dir() / "no_volume.cue",
               "FILE \"no_volume.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    const fs::path chd = disc_test::make_chd(disc_test::scratch_dir() / "no_volume.cue", "no_volume.chd", "");
    // The right sum is passed and a comparison requested, so the false results below come from
    // stopping early and not from a mismatch.
    const uint32_t want = zlib_crc(raw);
    const DiscIdentity id = identify_disc(chd, "SLES-00001", want, true, true, nullptr);
    EXPECT_TRUE(id.is_chd);
    EXPECT_TRUE(id.readable);
    EXPECT_FALSE(id.has_iso9660);
    EXPECT_EQ(id.error, "No ISO9660 CD001 header was found in the CHD data track.");
    // With no serial from the disc, the region falls back to the expected serial, here SLES.
    EXPECT_EQ(id.region, "PAL");
    EXPECT_FALSE(id.crc_computed);
    EXPECT_FALSE(id.crc_matches);
}

// chdman records the SHA-1 of the image's data in the header; identity checks the data
// against it. The image as chdman made it passes; the same image with that digest changed
// (the data no longer what was recorded) is noticed, and still identified.
TEST(DiscIdentity, ChdDataIsCheckedAgainstTheHeadersSha1) {
    const DiscIdentity good = identify_disc(two_chd(), "ABCD-12345", 0, false, false, nullptr);
    EXPECT_EQ(good.notice, "");
    EXPECT_TRUE(good.serial_matches);

    vdz_test::TempDir dir;
    const fs::path changed = dir / "changed.chd";
    // Works on a copy, since the CHD from two_chd() is shared with other tests.
    fs::copy_file(two_chd(), changed);
    std::vector<uint8_t> bytes = vdz_test::read_bytes(changed);
    // Makes sure that a full 124-byte v5 header is there before a byte inside it is changed.
    ASSERT_GT(bytes.size(), 124u);
    bytes[64] ^= 0x01; // the first byte of the header's raw-data SHA-1 (CHD v5 header)
    vdz_test::write_bytes(changed, bytes);
    const DiscIdentity bad = identify_disc(changed, "ABCD-12345", 0, false, false, nullptr);
    EXPECT_NE(bad.notice.find("does not match the SHA-1 its header records"), std::string::npos) << bad.notice;
    // A digest mismatch is a notice and not a failure: the compressed data itself is untouched, so
    // it still decodes and the serial is still found.
    EXPECT_TRUE(bad.readable);
    EXPECT_TRUE(bad.serial_matches);
}

// ---- failures stay in fields ----

struct FailCase {
    std::string name;
    std::string build; // what to put down (see make)
    // The two flags are separate because an empty file can be opened, and so is readable, but
    // gives no track table.
    bool toc_mounted, readable;
    std::string error;
};

// Puts one kind of unusable image into dir and returns the path to identify. An unknown kind gives
// an empty path.
fs::path make_failure(const fs::path& dir, const std::string& kind) {
    if (kind == "nothing") return dir / "absent.bin";
    if (kind == "folder") {
        // A folder with an image's extension, so the name alone cannot show that it is no file.
        fs::create_directories(dir / "folder.iso");
        return dir / "folder.iso";
    }
    if (kind == "cue_missing") {
        write_text(dir / "game.cue", "FILE \"missing.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        return dir / "game.cue";
    }
    if (kind == "garbage_chd") {
        write_text(dir / "bad.chd", std::string(4096, 'z'));
        return dir / "bad.chd";
    }
    if (kind == "short_bin") {
        // Ten raw sectors are enough to mount as a track but end before sector 16, where the
        // volume descriptor would be.
        write_bytes(dir / "short.bin", Bytes(ident().boot_raw.begin(), ident().boot_raw.begin() + 10 * 2352));
        return dir / "short.bin";
    }
    if (kind == "empty_bin") {
        write_text(dir / "empty.bin", "");
        return dir / "empty.bin";
    }
    return {};
}

class FailRow : public ::testing::TestWithParam<FailCase> {};
TEST_P(FailRow, Fails) {
    const FailCase& c = GetParam();
    vdz_test::TempDir dir;
    const fs::path p = make_failure(dir.path(), c.build);
    // A default expectation sets no demands beyond a mounted table, so netplay_ok follows
    // toc_mounted.
    NetplayDiscExpect none;
    // An expected serial, an expected CRC-32 and the netplay check are all asked for, to show that
    // none of them reports a match on a broken image.
    const DiscIdentity id = identify_disc(p, "SCES-12345", 1, true, true, &none);
    EXPECT_EQ(id.toc_mounted, c.toc_mounted);
    EXPECT_EQ(id.readable, c.readable);
    EXPECT_EQ(id.error, c.error);
    // None of them holds a volume, so none is summed.
    EXPECT_FALSE(id.crc_computed);
    EXPECT_FALSE(id.crc_matches);
    EXPECT_FALSE(id.serial_matches);
    EXPECT_EQ(id.netplay_ok, c.toc_mounted);
    if (!c.toc_mounted) {
        EXPECT_EQ(id.netplay_message, kTocGone);
    }
}
INSTANTIATE_TEST_SUITE_P(
    DiscIdentity, FailRow,
    ::testing::Values(
        FailCase{"missing_file", "nothing", false, false,
                 "Could not open the disc image or its CUE-referenced BIN file."},
        FailCase{"folder", "folder", false, false, "Could not open the disc image or its CUE-referenced BIN file."},
        FailCase{"cue_missing_track", "cue_missing", false, false,
                 "The cue sheet \"game.cue\" references files that are not next to it: \"missing.bin\"."},
        FailCase{"garbage_chd", "garbage_chd", false, false, "Could not open or decode the CHD disc image."},
        FailCase{"too_short_for_header", "short_bin", true, true,
                 "No ISO9660 CD001 header was found at the standard PS1 disc locations."},
        FailCase{"empty_file", "empty_bin", false, true,
                 "No ISO9660 CD001 header was found at the standard PS1 disc locations."}),
    [](const auto& i) { return i.param.name; });

TEST(DiscIdentity, CutChdNeverCrashes) {
    vdz_test::TempDir dir;
    const Bytes whole = read_bytes(two_chd());
    // The cuts leave nothing, part of the header, exactly the 124-byte header, some of the
    // contents, and all but the last byte.
    for (size_t keep : {size_t(0), size_t(16), size_t(124), whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(keep);
        write_bytes(dir.path() / "cut.chd", Bytes(whole.begin(), whole.begin() + keep));
        const DiscIdentity id = identify_disc(dir.path() / "cut.chd", "", 0, true, true, nullptr);
        EXPECT_TRUE(id.is_chd);
        // Where a cut still allows a sum, nothing more is asked; where no sum was made, the error
        // must say something.
        if (!id.crc_computed) {
            EXPECT_NE(id.error, "");
        }
    }
}

// A disc with EDC and parity as pressed, compressed with chdman's defaults:
// its Form 1 sectors come back rebuilt and the whole image checks out.
TEST(DiscIdentity, PressedDiscChdIdentifiesWithTheBinCrc) {
    const DiscSet& d = discs();
    const fs::path chd = make_chd(d.pressed_cue, "ident_pressed.chd", "");
    // The disc as the reader serves it: the .bin with track 3's PREGAP, which
    // no file holds, as zeros.
    Bytes disc = read_bytes(d.pressed_bin);
    // Track 3 begins in the .bin after the ISO's sectors, the Form 2 sectors and all of track 2
    // with its in-file pregap. The cast to size_t comes before the multiplication by 2352, so the
    // byte offset is not worked out in 32 bits.
    const size_t track3 = size_t(d.data_sectors + d.pressed_form2_sectors + d.audio2_pregap + d.audio2_sectors) * 2352;
    // Adds 150 * 2352 = 352800 zero bytes at that place. Without them the sum would be that of the
    // .bin and not of the disc as it is read.
    disc.insert(disc.begin() + track3, size_t(d.audio3_pregap) * 2352, 0);
    const uint32_t want = uint32_t(crc32(0, disc.data(), uInt(disc.size())));
    const DiscIdentity id = identify_disc(chd, "SLUS-00001", want, true, true, nullptr);
    EXPECT_EQ(id.error, "");
    EXPECT_TRUE(id.has_iso9660);
    EXPECT_EQ(id.boot_serial, "SLUS-00001");
    EXPECT_TRUE(id.serial_matches);
    EXPECT_TRUE(id.crc_computed);
    EXPECT_EQ(id.content_crc32, want);
}

TEST(DiscIdentity, ChdFailuresNameTheirCause) {
    const DiscSet& d = discs();
    // One hunk of 20 frames holds LBA 16; damage it.
    const fs::path whole = make_chd(d.pressed_cue, "ident_big_hunks.chd", "", 2448 * 20);
    Bytes b = read_bytes(whole);
    uint64_t map = 0, first = 0;
    // The v5 header keeps the offset of the hunk map as eight big-endian bytes at 40. Bytes 4 to 9
    // of the map give, also big-endian, where the first compressed hunk lies.
    for (int i = 0; i < 8; ++i) map = (map << 8) | b[40 + i];
    for (int i = 0; i < 6; ++i) first = (first << 8) | b[map + 4 + i];
    // Alters a byte 40 bytes into that hunk's compressed data. The header and the map stay whole,
    // so the image opens and the failure comes when the hunk is decoded.
    b[first + 40] ^= 0xFF;
    vdz_test::TempDir dir;
    write_bytes(dir.path() / "damaged.chd", b);
    DiscIdentity id = identify_disc(dir.path() / "damaged.chd", "", 0, false, true, nullptr);
    EXPECT_TRUE(id.readable);
    EXPECT_EQ(id.error,
              "No ISO9660 CD001 header was found in the CHD data track. Its sector 16 could not be decoded. The CHD "
              "reader reported: decompression error.");
    // The damage is reported twice: the error says why no volume was found, and the notice says
    // what it means for a running game.
    EXPECT_EQ(id.notice, "The CHD image is damaged: hunk 0 does not decode. The game's reads of the sectors in it "
                         "will fail with a drive read error, and the game may stop where it needs them.");
    EXPECT_FALSE(id.crc_computed);

    // The child stores its differences from the parent, so it cannot be opened alone; the error
    // has to say so instead of calling the image corrupt.
    const fs::path child = make_child_chd(d.cue, "ident_child.chd", make_chd(d.pressed_cue, "ident_parent.chd", ""));
    id = identify_disc(child, "", 0, false, true, nullptr);
    EXPECT_FALSE(id.readable);
    EXPECT_EQ(id.error,
              "Could not open or decode the CHD disc image. The image is a delta CHD that needs its "
              "parent; only stand-alone CHD images open.");
}

// Rewrites track 2's metadata line in place (same length) so that the CHD
// claims an unstored pregap of the given length.
fs::path chd_with_pregap(const fs::path& dir, uint32_t pregap) {
    // Works on the shared CHD's bytes in memory and writes the result to a new file. The result is
    // an empty path when the track line is not found or the new line would not fit.
    Bytes b = read_bytes(two_chd());
    const std::string key = "TRACK:2 TYPE:AUDIO";
    auto at = std::search(b.begin(), b.end(), key.begin(), key.end());
    if (at == b.end()) return {};
    // The metadata text ends with a NUL, so this bounds the old line and with it the room for the
    // new one.
    const auto end = std::find(at, b.end(), uint8_t(0));
    const std::string old(at, end);
    const size_t f = old.find("FRAMES:");
    // Takes the digits after the seven characters of "FRAMES:" up to the next space, so that
    // FRAMES:450 gives 450. The track's stored length has to stay as it was, or it would no longer
    // agree with the data in the image.
    const std::string frames = old.substr(f + 7, old.find(' ', f) - f - 7);
    std::string line = "TRACK:2 TYPE:AUDIO SUBTYPE:N FRAMES:" + frames + " PREGAP:" + std::to_string(pregap) +
                       " PGTYPE:AUDIO PGSUB:N POSTGAP:0";
    // The line is overwritten where it stands, so a longer one would run into whatever follows it.
    if (line.size() > old.size()) return {};
    // Padding with spaces keeps the metadata's length, so nothing after it moves and the offsets
    // in the file stay right.
    line.resize(old.size(), ' ');
    std::copy(line.begin(), line.end(), at);
    write_bytes(dir / "gap.chd", b);
    return dir / "gap.chd";
}

TEST(DiscIdentity, ChdLongerThanAnyCdIsNotSummed) {
    vdz_test::TempDir dir;
    // 449999 sectors of pregap together with the sectors the disc already has pass the limit of
    // 450000.
    const fs::path p = chd_with_pregap(dir.path(), 449999);
    ASSERT_FALSE(p.empty());
    const DiscIdentity id = identify_disc(p, "", 0, true, true, nullptr);
    EXPECT_TRUE(id.toc_mounted);
    EXPECT_GT(id.sector_count, 450000u);
    // The length stops just the sum; the volume and the boot serial are still read.
    EXPECT_TRUE(id.readable);
    EXPECT_TRUE(id.has_iso9660);
    EXPECT_EQ(id.boot_serial, "ABCD-12345");
    EXPECT_FALSE(id.crc_computed);
    EXPECT_EQ(id.error, "The CHD describes more sectors than a CD can hold; its CRC-32 was not computed.");

    // A plausible unstored pregap is summed as zeros.
    const fs::path q = chd_with_pregap(dir.path(), 150);
    const DiscIdentity ok = identify_disc(q, "", 0, false, true, nullptr);
    EXPECT_TRUE(ok.crc_computed);
    EXPECT_EQ(ok.error, "");
    // The pregap adds its 150 sectors to the disc although the CHD stores no data for them.
    EXPECT_EQ(ok.sector_count, plain(two_chd()).sector_count + 150);
}

// ---- netplay expectation ----

struct NetCase {
    std::string name;
    std::string disc; // bare, cue, chd, fellback, missing
    // An expectation and the exact refusal it must produce on the disc named above.
    NetplayDiscExpect expect;
    std::string message; // empty: accepted
};

// Returns the path for a kind of disc. A kind that is not listed falls through to the last one,
// the sheet with the missing track.
fs::path net_disc(const std::string& kind, const fs::path& dir) {
    if (kind == "bare") return ident().boot_bin;
    if (kind == "cue") return ident().two_cue;
    if (kind == "chd") return two_chd();
    if (kind == "missing") return dir / "none.cue";
    // A cue whose track file is gone, with a payload beside it to fall back to.
    write_bytes(dir / "fb.bin", ident().boot_raw);
    // The sheet names gone.bin, but fb.bin beside it has the sheet's own base name. The
    // missing-track failure case has no such neighbour and ends in an error instead.
    write_text(dir / "fb.cue", "FILE \"gone.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    return dir / "fb.cue";
}

// A track count of 0 and an empty fingerprint mean that no such demand is made. The lead-out has a
// flag of its own, so every LBA value, 0 included, can be demanded.
NetplayDiscExpect expect(bool cue, int tracks, bool lead, uint32_t lba, std::string fp) {
    NetplayDiscExpect x;
    x.require_full_cue = cue;
    x.track_count = tracks;
    x.require_leadout = lead;
    x.leadout_lba = lba;
    x.toc_fingerprint = std::move(fp);
    return x;
}

std::vector<NetCase> net_cases() {
    // The lead-out rows need the real sector count, so the shared discs are already made when the
    // rows are listed, before any test body runs. The 0xFFFFFFFF row checks that the demanded LBA
    // prints as unsigned, and that a track count of 0 does not skip the lead-out check. The false
    // fingerprint has the right length, so its content has to decide.
    return {
        {"bare_bin_refused", "bare", expect(true, 0, false, 0, ""), kFullCue},
        {"bare_bin_without_requirement", "bare", expect(false, 0, false, 0, ""), ""},
        {"fell_back_cue_refused", "fellback", expect(true, 0, false, 0, ""), kFullCue},
        {"full_cue_accepted", "cue", expect(true, 2, false, 0, ""), ""},
        {"chd_counts_as_full", "chd", expect(true, 2, false, 0, ""), ""},
        {"missing_disc", "missing", expect(false, 0, false, 0, ""), kTocGone},
        {"track_count", "bare", expect(false, 3, false, 0, ""),
         "Disc has 1 track(s); netplay requires 3 (use the supported multi-track .cue dump)."},
        {"lead_out_after_zero_tracks", "bare", expect(false, 0, true, 0xFFFFFFFFu, ""),
         "Disc lead-out LBA " + std::to_string(ident().data_sectors) + " != required 4294967295."},
        {"lead_out_match", "bare", expect(false, 1, true, ident().data_sectors, ""), ""},
        {"fingerprint_mismatch", "cue", expect(true, 2, false, 0, std::string(64, '0')),
         "Disc TOC fingerprint does not match this build's required dump."},
    };
}

class NetplayRow : public ::testing::TestWithParam<NetCase> {};
TEST_P(NetplayRow, Verdict) {
    const NetCase& c = GetParam();
    vdz_test::TempDir dir;
    // The expectation goes through identify_disc here, which covers the check as part of a full
    // identity.
    const DiscIdentity id = identify_disc(net_disc(c.disc, dir.path()), "", 0, false, false, &c.expect);
    EXPECT_EQ(id.netplay_ok, c.message.empty());
    EXPECT_EQ(id.netplay_message, c.message);
}
INSTANTIATE_TEST_SUITE_P(DiscIdentity, NetplayRow, ::testing::ValuesIn(net_cases()),
                         [](const auto& i) { return i.param.name; });

TEST(DiscIdentity, NetplayFingerprintMatchAndReset) {
    DiscIdentity id = plain(ident().two_cue);
    // The demands are taken from the disc's own identity, so each of the four is set and met.
    NetplayDiscExpect x = expect(true, 2, true, id.sector_count, id.toc_fingerprint);
    VAVAdadizV4::apply_netplay_disc_expect(id, x);
    EXPECT_TRUE(id.netplay_ok);
    // Fingerprints compare exactly: upper-case hex is another dump.
    std::string up = id.toc_fingerprint;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& ch : up) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    x.toc_fingerprint = up;
    VAVAdadizV4::apply_netplay_disc_expect(id, x);
    EXPECT_FALSE(id.netplay_ok);
    // A later pass starts over.
    VAVAdadizV4::apply_netplay_disc_expect(id, NetplayDiscExpect{});
    // The default expectation demands nothing more, so a verdict or message left from the refusal
    // before would show here.
    EXPECT_TRUE(id.netplay_ok);
    EXPECT_EQ(id.netplay_message, "");
}

TEST(DiscIdentity, TrackCountMessageIsBounded) {
    // Filled in by hand, since no real image could reach such a count. toc_mounted has to be true,
    // or the check would stop at the missing track table.
    DiscIdentity id;
    id.toc_mounted = true;
    id.track_count = 4000000000u;
    // The largest int on one side and a ten-digit count on the other give about the longest
    // numbers this message can hold; it must still stay within 159 characters.
    VAVAdadizV4::apply_netplay_disc_expect(id, expect(false, 2147483647, false, 0, ""));
    EXPECT_FALSE(id.netplay_ok);
    EXPECT_LE(id.netplay_message.size(), 159u);
}

} // namespace
