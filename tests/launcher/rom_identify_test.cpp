// Identifying a chosen cartridge ROM: which bytes are hashed (checked against zlib and
// OpenSSL over the bytes the test picks), the verdicts with their headlines and sentences,
// the requirement text and the report's bounded appends.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

// Each byte becomes two digits, so 0x0A gives "0A" or "0a". The three-byte buffer holds the pair
// and its terminator. Zero bytes give an empty string.
std::string hex(const uint8_t* p, size_t n, bool upper) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, upper ? "%02X" : "%02x", p[i]);
        s += b;
    }
    return s;
}

// The digest comes straight from OpenSSL, so the expected value doesn't depend on the launcher's
// own hashing. The case is selectable because wanted digests are tried in both spellings, while
// the model reports lowercase.
std::string sha1_hex(const std::string& data, bool upper) {
    uint8_t d[20];
    SHA1(reinterpret_cast<const uint8_t*>(data.data()), data.size(), d);
    return hex(d, 20, upper);
}

// The result is always eight uppercase digits with leading zeros kept, the form the model's CRC
// text is compared with. The nine-byte buffer has room for exactly that and the terminator.
std::string crc_hex(const std::string& data) {
    char b[9];
    std::snprintf(b, sizeof b, "%08X",
                  (unsigned)crc32(0, reinterpret_cast<const Bytef*>(data.data()), (uInt)data.size()));
    return b;
}

// Repeatable filler that depends only on size and seed. Without the i >> 9 term the bytes would
// repeat every 256; with it each 512-byte block is shifted. With seed 3, byte 0 is 3 and byte 512
// is 4, so a copier header differs from the data right after it.
std::string patterned(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = (char)((i * 131u + seed + (i >> 9)) & 0xFF);
    return s;
}

// Shared helpers for the tests below. GoogleTest builds a new fixture for each test, so each one
// starts with its own temporary folder and a file name used in one test can't be found by another.
class RomIdentify : public ::testing::Test {
  protected:
    std::string put(const char* name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        vdz_test::write_file(p, bytes);
        return p.string();
    }
    // The game info has to be in the model before the ROM is set, because the verdict is checked
    // against it. Callers declare g, and the strings and tables it points to, before the returned
    // model, so all of them outlive it.
    std::unique_ptr<LauncherModel> load(const GameInfo& g, const std::string& path) {
        auto m = new_model();
        launcher_model_init(m.get(), nullptr, g.get(), nullptr);
        launcher_model_set_rom(m.get(), path.c_str());
        return m;
    }
    // Returning a std::string makes the EXPECT_EQ calls compare text; two char pointers would be
    // compared by address.
    std::string headline(const LauncherModel* m) {
        char buf[128];
        launcher_model_rom_headline(m, buf, sizeof buf);
        return buf;
    }
    vdz_test::TempDir dir_;
};

// Shows that the digests, and the match based on them, cover only the bytes after a recognised
// header. 1049088 is 1048576 + 512, so 512 bytes are dropped; the plain 1048576-byte file loses
// nothing. The iNES file drops 16 of its 40 bytes. The last case is 16 bytes long with nothing
// after its header, so it is hashed whole.
TEST_F(RomIdentify, ACopierHeaderIsLeftOutOfTheDigests) {
    struct Case {
        const char* name;
        std::string file;
        size_t skipped;
    };
    std::string nes = "NES\x1A" + std::string(12, '\x07') + patterned(24, 5);
    ASSERT_EQ(nes.size(), 40u);
    const Case cases[] = {
        {"copier header", patterned(1049088, 3), 512},
        {"iNES header", nes, 16},
        {"no header", patterned(1048576, 9), 0},
        {"NES without a body", std::string("NES\x1A", 4) + std::string(12, 'x'), 0},
    };
    for (const Case& c : cases) {
        // Both spellings of the wanted digest must match, so the comparison has to ignore case.
        for (bool upper : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (upper ? " upper" : " lower"));
            const std::string rest = c.file.substr(c.skipped);
            const std::string wanted_sha1 = sha1_hex(rest, upper);
            // The matching digest is second, so a check that looked only at the first entry would
            // fail.
            const char* const sha1_list[] = {"0000000000000000000000000000000000000000", wanted_sha1.c_str()};
            GameInfo g;
            g.d.system_name = "SUPER NINTENDO";
            g.d.rom_sha1_list = sha1_list;
            g.d.rom_sha1_count = 2;
            auto m = load(g, put("game.sfc", c.file));
            EXPECT_EQ(m->rom_crc32_hex, crc_hex(rest));
            // Lowercase is expected even in the pass where the wanted digest is uppercase: the
            // model shows its own spelling, not the list's.
            EXPECT_EQ(m->rom_sha1_hex, sha1_hex(rest, false));
            EXPECT_TRUE(m->rom_sha1_match);
            EXPECT_EQ(m->rom_verdict, 1);
            EXPECT_TRUE(launcher_model_rom_verified(m.get()));
            EXPECT_EQ(headline(m.get()), "ROM verified");
        }
    }
}

TEST_F(RomIdentify, TheSizeTextAndFileName) {
    GameInfo g;
    g.d.system_name = "SUPER NINTENDO";
    // 3 * 1048576 + 262144 is 3407872 bytes, which is 3.25 MB, and 3.25 * 8 is 26 Mbit. The space
    // in the name must survive into the displayed file name.
    auto m = load(g, put("Big Game.sfc", std::string(3 * 1048576 + 262144, 'a')));
    EXPECT_STREQ(m->rom_size_text, "3.25 MB (26 Mbit)");
    EXPECT_STREQ(m->rom_file_name, "Big Game.sfc");
    // An empty path on the same model must clear the earlier choice, leaving no size, name or
    // verdict behind.
    launcher_model_set_rom(m.get(), "");
    EXPECT_STREQ(m->rom_size_text, "--");
    EXPECT_STREQ(m->rom_file_name, "(none)");
    EXPECT_EQ(headline(m.get()), "No ROM loaded");
}

// One row of the verdict table. The codes used here are 3 for a known but unsupported dump, 4 for
// no match, 5 for an archive and 6 for a file that can't be used.
struct VerdictCase {
    const char* name;
    std::string bytes; // empty: see file
    const char* file;  // null: write bytes; "missing"/"folder"/"empty": those
    int verdict;
    const char* headline;
    std::string detail;
};

// Checks the exact headline and sentence for each way a chosen file can fail. No row ends in a
// verified ROM, so launching must stay refused throughout.
TEST_F(RomIdentify, VerdictsOnASnesTitle) {
    const std::string wrong = patterned(4096, 77);
    const std::string wrong_crc = crc_hex(wrong);
    // The table holds the CRC in lowercase while crc_hex gives uppercase, so the "Wrong ROM" row
    // passes only if known-dump digests are compared without regard to case.
    std::string wrong_crc_lower = wrong_crc;
    for (char& c : wrong_crc_lower) c = (char)std::tolower((unsigned char)c);
    const std::string good_sha1 = std::string(40, 'a');
    // The first row is a dump the game doesn't support, matched by CRC and carrying a note that
    // ends the message. The second is supported, matched by SHA-1. The rows hold raw pointers into
    // the strings above, which must stay alive and unchanged while the table is in use.
    const LauncherKnownDump dumps[] = {
        {"Quest (Japan)", nullptr, nullptr, wrong_crc_lower.c_str(), 0, "It is the Japanese release."},
        {"Quest (USA)", nullptr, good_sha1.c_str(), nullptr, 1, nullptr},
    };
    // Only the supported row appears in the requirement; the Japanese one is recognised but never
    // asked for.
    const std::string requirement = "Quest (USA) (SHA-1 " + good_sha1 + ")";
    const std::string zip_detail =
        "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside.";
    auto archive = [](const char* kind) {
        return std::string("This is a ") + kind +
               " archive, not a ROM. Extract it first, then select the ROM file that was inside.";
    };
    const std::string no_dump = "This file matches no known dump: it may be another revision or region, a hack, a "
                                "translation or a bad dump. Quest needs " +
                                requirement + ".";
    // Signatures with binary bytes are built with explicit lengths; the RAR one ends in a zero
    // byte that a plain C string would lose. The four-byte ZIP and three-byte gzip rows are
    // nothing but a signature, so detection can't demand more data. "PK" followed by other bytes
    // isn't an archive and falls through to the digest check.
    const VerdictCase cases[] = {
        {"zip", std::string("PK\x03\x04", 4) + patterned(100, 1), nullptr, 5, "Archive, not a ROM", zip_detail},
        {"empty zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'), nullptr, 5, "Archive, not a ROM",
         zip_detail},
        {"spanned zip, 4 bytes", std::string("PK\x07\x08", 4), nullptr, 5, "Archive, not a ROM", zip_detail},
        {"7-Zip", std::string("7z\xBC\xAF\x27\x1C", 6) + patterned(50, 2), nullptr, 5, "Archive, not a ROM",
         archive("7-Zip")},
        {"RAR", std::string("Rar!\x1A\x07\x00", 7) + patterned(50, 3), nullptr, 5, "Archive, not a ROM",
         archive("RAR")},
        {"gzip", std::string("\x1F\x8B\x08", 3) + patterned(50, 4), nullptr, 5, "Archive, not a ROM",
         archive("gzip")},
        {"3-byte gzip", std::string("\x1F\x8B\x08", 3), nullptr, 5, "Archive, not a ROM", archive("gzip")},
        {"5 bytes of PK and junk", std::string("PK\x01\x02\x03", 5), nullptr, 4, "ROM not recognized", no_dump},
        {"unsupported known dump", wrong, nullptr, 3, "Wrong ROM",
         "This is Quest (Japan). Quest needs " + requirement + ". It is the Japanese release."},
        {"unknown", patterned(2048, 8), nullptr, 4, "ROM not recognized", no_dump},
        {"empty", "", "empty", 6, "ROM unreadable", "This file is empty."},
        {"missing", "", "missing", 6, "ROM unreadable",
         "This file could not be opened. It may have been moved or deleted."},
        {"a folder", "", "folder", 6, "ROM unreadable",
         "This file could not be opened. It may have been moved or deleted."},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameInfo g;
        g.d.system_name = "SUPER NINTENDO";
        g.d.title = "Quest";
        g.d.known_dumps = dumps;
        g.d.known_dump_count = 2;
        std::string path;
        // The null test must come first, since building a std::string from a null pointer is
        // undefined.
        if (!c.file) {
            path = put("rom.sfc", c.bytes);
        } else if (std::string(c.file) == "empty") {
            path = put("empty.sfc", "");
        } else if (std::string(c.file) == "folder") {
            path = (dir_ / "sub").string();
            // The path exists but is a directory, and it must give the same answer as a path that
            // doesn't exist.
            fs::create_directories(path);
        } else {
            path = (dir_ / "gone.sfc").string();
        }
        auto m = load(g, path);
        EXPECT_EQ(m->rom_verdict, c.verdict);
        EXPECT_EQ(headline(m.get()), c.headline);
        EXPECT_EQ(m->rom_detail, c.detail);
        EXPECT_TRUE(m->rom_loaded) << "a bad file still counts as chosen";
        EXPECT_EQ(m->exit_code, 0) << "bad input never ends the launcher";
        EXPECT_FALSE(launcher_model_can_launch(m.get()));
    }
}

TEST_F(RomIdentify, APipeOrAnOversizedFileIsNeverReadWhole) {
    GameInfo g;
    g.d.system_name = "SUPER NINTENDO";
    const fs::path pipe = dir_ / "pipe.sfc";
    // This has to be an ASSERT: without the pipe, the path would simply be missing, which gives
    // the same verdict and sentence, and the test would pass without trying a pipe.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto m = load(g, pipe.string()); // a pipe without a writer would hold a blocking open forever
    EXPECT_EQ(m->rom_verdict, 6);
    EXPECT_STREQ(m->rom_detail, "This file could not be opened. It may have been moved or deleted.");
    EXPECT_STREQ(m->rom_size_text, "--");

    const fs::path big = dir_ / "huge.sfc";
    // resize_file works only on an existing file, so an empty one is created first.
    vdz_test::write_file(big, "");
    // The size is 1024 bytes over 512 MB. That excess vanishes in rounding, hence the "512.00 MB
    // (4096 Mbit)" below.
    fs::resize_file(big, (uintmax_t(512) << 20) + 1024); // sparse: no disk is used
    launcher_model_set_rom(m.get(), big.c_str());
    EXPECT_EQ(m->rom_verdict, 6);
    // The sentence differs from the pipe's: the file is found and its size shown, but its contents
    // are refused.
    EXPECT_STREQ(m->rom_detail, "This file could not be read.");
    EXPECT_STREQ(m->rom_size_text, "512.00 MB (4096 Mbit)");
    EXPECT_EQ(m->exit_code, 0);
}

// Here the game info names no digests, so the known-dump table alone decides. With no supported
// row there is nothing to verify against and the verdict is 2, even if an unsupported row supplies
// a name. Once a supported row exists, the file must match one for verdict 1, or it gets 4.
TEST_F(RomIdentify, KnownDumpsWithoutWantedDigests) {
    const std::string data = patterned(8192, 11);
    const std::string sha1 = sha1_hex(data, true);
    const std::string crc = crc_hex(data);
    const std::string wrong_sha1(40, 'b');
    struct Case {
        const char* name;
        std::vector<LauncherKnownDump> rows;
        int verdict;
        const char* identified;
    };
    // Every digest a row gives must match: "Half" has the right CRC but a wrong SHA-1 and is
    // rejected. A row without digests matches nothing, yet being supported it still turns the
    // verdict from 2 into 4. A supported match also beats an earlier unsupported one, for both
    // verdict and name.
    const Case cases[] = {
        {"no table", {}, 2, ""},
        {"only unsupported rows, one matching", {{"Other", nullptr, nullptr, crc.c_str(), 0, nullptr}}, 2, "Other"},
        {"a supported row matching", {{"Good", nullptr, sha1.c_str(), crc.c_str(), 1, nullptr}}, 1, "Good"},
        {"a later supported row wins",
         {{"First", nullptr, nullptr, crc.c_str(), 0, nullptr}, {"Later", nullptr, sha1.c_str(), nullptr, 1, nullptr}},
         1,
         "Later"},
        {"a row with one digest wrong does not count",
         {{"Half", nullptr, wrong_sha1.c_str(), crc.c_str(), 1, nullptr}},
         4,
         ""},
        {"a row with no digest does not count", {{"Nothing", nullptr, nullptr, nullptr, 1, nullptr}}, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameInfo g;
        g.d.system_name = "SUPER NINTENDO";
        g.d.known_dumps = c.rows.empty() ? nullptr : c.rows.data();
        g.d.known_dump_count = (int32_t)c.rows.size();
        auto m = load(g, put("rom.sfc", data));
        EXPECT_EQ(m->rom_verdict, c.verdict);
        EXPECT_STREQ(m->rom_identified_as, c.identified);
    }
}

// Stand-alone describer callback. It records the size it was given through user, then returns 1
// with a sentence in name, or 0 to leave the standard wording. Size is tested before data[0] so
// empty data is never read.
int name_the_rom(void* user, const uint8_t* data, size_t size, char* name, int name_size) {
    *static_cast<size_t*>(user) = size;
    if (size == 0 || data[0] != 'Z') return 0;
    std::snprintf(name, (size_t)name_size, "It looks like Zelda.");
    return 1;
}

TEST_F(RomIdentify, RequirementsDescriptionAndHint) {
    uint8_t wanted[32];
    for (int i = 0; i < 32; ++i) wanted[i] = (uint8_t)(0xA0 + i);
    // The list is a pointer to 32-byte arrays, so the address of a single array serves as a list
    // of one.
    const uint8_t(*list)[32] = &wanted;
    std::string wanted_hex;
    for (int i = 0; i < 32; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", wanted[i]);
        wanted_hex += b;
    }
    size_t described = 0;
    GameInfo g;
    g.d.system_name = "SUPER NINTENDO";
    g.d.title = "";
    g.d.rom_sha256_list = list;
    g.d.rom_sha256_count = 1;
    g.d.rom_hint = "Use the cartridge dump.";
    g.d.describe_rom = name_the_rom;
    g.d.describe_rom_user = &described;
    const std::string requirement = "the ROM it was built from (SHA-256 " + wanted_hex + ")";

    // The file is 512 + 1 + 1023 = 1536 bytes. Dropping the 512-byte header leaves 1024 that start
    // with 'Z', which the describer accepts; had the header been passed along, it would have seen
    // 'h' and returned 0.
    auto m = load(g, put("z.sfc", std::string(512, 'h') + "Z" + patterned(1023, 1)));
    char req[640];
    lm_rom_requirement(m.get(), req, sizeof req);
    EXPECT_EQ(req, requirement);
    EXPECT_EQ(m->rom_verdict, 4);
    EXPECT_EQ(described, 1024u) << "the describer sees the data after the copier header";
    EXPECT_EQ(m->rom_detail, "This file matches no known dump. It looks like Zelda. This game needs " + requirement +
                                 ". Use the cartridge dump.")
        << "an empty title reads as this game";

    // Reset so that the 1024 from the first load can't be mistaken for a new call. This file
    // starts with 'Q', the describer returns 0, and the general explanation comes back.
    described = 0;
    launcher_model_set_rom(m.get(), put("q.sfc", "Q" + patterned(99, 2)).c_str());
    EXPECT_EQ(described, 100u);
    EXPECT_EQ(m->rom_detail, "This file matches no known dump: it may be another revision or region, a hack, a "
                             "translation or a bad dump. This game needs " +
                                 requirement + ". Use the cartridge dump.");

    // Requirement text for other digest kinds. The CRC has its own presence flag, so a zero value
    // isn't what marks it absent. It prints with leading zeros, and the SHA-1 keeps the case it
    // was given in.
    struct Req {
        const char* name;
        uint32_t crc;
        bool crc_present;
        const char* sha1;
        std::string expected;
    } reqs[] = {
        {"SHA-1 alone", 0, false, "ABCDEF0123456789ABCDEF0123456789ABCDEF01",
         "the ROM it was built from (SHA-1 ABCDEF0123456789ABCDEF0123456789ABCDEF01)"},
        {"CRC-32 alone", 0x0012ABCD, true, nullptr, "the ROM it was built from (CRC32 0012ABCD)"},
        {"nothing", 0, false, nullptr, ""},
    };
    for (const Req& r : reqs) {
        SCOPED_TRACE(r.name);
        const char* const sha1s[] = {r.sha1};
        GameInfo h;
        h.d.system_name = "SUPER NINTENDO";
        h.d.rom_crc32 = r.crc;
        h.d.rom_crc32_present = r.crc_present;
        h.d.rom_sha1_list = r.sha1 ? sha1s : nullptr;
        h.d.rom_sha1_count = r.sha1 ? 1 : 0;
        auto n = new_model();
        // No ROM is set here: the requirement depends on the game info alone.
        launcher_model_init(n.get(), nullptr, h.get(), nullptr);
        lm_rom_requirement(n.get(), req, sizeof req);
        EXPECT_EQ(req, r.expected);
        // The fingerprint query must agree with the text: it is true exactly when there is
        // something to require.
        EXPECT_EQ(launcher_model_rom_has_fingerprint(n.get()), !r.expected.empty());
    }
}

// When both a CRC-32 and a SHA-256 are wanted, one right digest can't make up for a wrong one.
// Flipping the lowest bit with crc ^ 1 guarantees a CRC that differs from the file's.
TEST_F(RomIdentify, WantedDigestsMustAllMatch) {
    const std::string data = patterned(4096, 21);
    uint32_t crc = (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(data.data()), (uInt)data.size());
    uint8_t sha256[32];
    SHA256(reinterpret_cast<const uint8_t*>(data.data()), data.size(), sha256);
    uint8_t other[32] = {};
    const uint8_t(*good)[32] = &sha256;
    const uint8_t(*bad)[32] = &other;
    struct Case {
        const char* name;
        bool crc_present;
        uint32_t crc;
        const uint8_t (*sha256)[32];
        int verdict;
    } cases[] = {
        {"CRC-32 and SHA-256 right", true, crc, good, 1},
        {"CRC-32 right, SHA-256 wrong", true, crc, bad, 4},
        {"CRC-32 wrong, SHA-256 right", true, crc ^ 1, good, 4},
        {"SHA-256 alone", false, 0, good, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameInfo g;
        g.d.system_name = "SUPER NINTENDO";
        g.d.rom_crc32_present = c.crc_present;
        g.d.rom_crc32 = c.crc;
        g.d.rom_sha256_list = c.sha256;
        g.d.rom_sha256_count = 1;
        auto m = load(g, put("rom.sfc", data));
        EXPECT_EQ(m->rom_verdict, c.verdict);
        EXPECT_EQ(launcher_model_can_launch(m.get()), c.verdict == 1);
    }
}

// The report must match byte for byte, then be cut cleanly at small buffer sizes. Its digests mix
// cases as the model does: SHA in lowercase, CRC in uppercase.
TEST_F(RomIdentify, TheReportAndItsBoundedAppends) {
    const std::string data = patterned(1024, 3);
    const std::string sha1 = sha1_hex(data, false);
    const LauncherKnownDump dumps[] = {{"Hero (USA)", nullptr, sha1.c_str(), nullptr, 1, nullptr}};
    GameInfo g;
    g.d.system_name = "SUPER NINTENDO";
    g.d.title = "Hero";
    g.d.known_dumps = dumps;
    g.d.known_dump_count = 1;
    const std::string path = put("hero.sfc", data);
    auto m = load(g, path);
    uint8_t sha256[32];
    SHA256(reinterpret_cast<const uint8_t*>(data.data()), data.size(), sha256);
    const std::string full = "Hero: ROM verified\nFile: " + path + "\nSHA-256: " + hex(sha256, 32, false) +
                             "\nSHA-1: " + sha1 + "\nCRC32: " + crc_hex(data) + "\nIdentified as: Hero (USA)\n" +
                             "Required: Hero (USA) (SHA-1 " + sha1 + ")\n";
    char buf[2048];
    // The returned length leaves out the terminator.
    EXPECT_EQ(launcher_model_rom_report(m.get(), buf, sizeof buf), full.size());
    EXPECT_EQ(buf, full);

    // Size 1 has room only for the terminator. Size 20 holds 19 characters, exactly "Hero: ROM
    // verified" and its newline, so the following appends meet a full buffer. Size 100 cuts
    // further into the text.
    for (size_t size : {1u, 2u, 20u, 100u}) {
        SCOPED_TRACE(size);
        // Eight guard bytes follow the size passed in; any that stops being '#' reveals a write
        // past the limit.
        std::vector<char> small(size + 8, '#');
        const size_t n = launcher_model_rom_report(m.get(), small.data(), size);
        // The result is the length actually stored, unlike snprintf, which returns the length the
        // full text would have needed.
        EXPECT_EQ(n, size - 1);
        EXPECT_EQ(std::string(small.data()), full.substr(0, size - 1));
        for (size_t i = size; i < small.size(); ++i) EXPECT_EQ(small[i], '#') << "written past the buffer at " << i;
    }
    // Seven characters and the terminator fill all eight bytes, so the append has no room for even
    // one more character.
    char full_buf[8] = "1234567";
    lm_appendf(full_buf, sizeof full_buf, "%s", "more");
    EXPECT_STREQ(full_buf, "1234567") << "nothing is appended to a full buffer";
}

} // namespace
