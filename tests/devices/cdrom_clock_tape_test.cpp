// Reference clock tape files: what the loader accepts, and the identity that ties an
// extension to the tape it extends (checked against OpenSSL's SHA-256).
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_clock_tape.h"
#include "disc_fixtures.h"

namespace {

using psx::cdrom::CdClockTape;
using Bytes = std::vector<uint8_t>;

// Appends the low byte first, so 0x12345678 goes in as 78 56 34 12.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

// The file layout: magic with its zero byte, four zero bytes, the count, the words.
Bytes tape_file(uint32_t count, const std::vector<uint32_t>& words) {
    // The offsets matter to the cases that damage a file by index: the magic's last character is
    // byte 10, its zero is byte 11, the padding is bytes 12 to 15, the count starts at 16 and the
    // words at 20.
    Bytes b = {'P', 'S', 'X', '-', 'C', 'D', '-', 'R', 'N', 'G', '1', 0, 0, 0, 0, 0};
    // The count is written as given, not taken from the list, so a case can promise more words
    // than the file holds.
    put32(b, count);
    for (uint32_t w : words) put32(b, w);
    return b;
}

std::string write_tape(const char* name, const Bytes& bytes) {
    const auto p = disc_test::scratch_dir() / name;
    disc_test::write_bytes(p, bytes);
    return p.string();
}

TEST(CdClockTape, LoadsAWellFormedFileAndRejectsTheRest) {
    const std::vector<uint32_t> words = {0x12345678, 0xFFFFFFFF, 0, 42};
    Bytes extra = tape_file(4, words);
    extra.push_back(0);
    Bytes bad_magic = tape_file(4, words);
    bad_magic[10] = '2';
    Bytes nonzero_pad = tape_file(4, words);
    nonzero_pad[13] = 1;
    const Bytes header_only(nonzero_pad.begin(), nonzero_pad.begin() + 12);
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
    } cases[] = {
        {"well formed", tape_file(4, words), true},
        {"zero words", tape_file(0, {}), false},
        {"one byte after the last word", extra, false},
        {"short", tape_file(5, words), false},
        {"wrong magic", bad_magic, false},
        {"nonzero padding", nonzero_pad, false},
        {"more words than allowed", tape_file(1048577, {1}), false},
        {"magic only", header_only, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdClockTape tape;
        // Seven is in none of the files, so a loader that cleared or filled the tape before
        // accepting the file would fail the last check.
        tape.words = {7};
        EXPECT_EQ(psx::cdrom::cd_tape_load(&tape, write_tape("tape.bin", c.bytes).c_str()), c.ok);
        if (c.ok)
            EXPECT_EQ(tape.words, words);
        else
            EXPECT_EQ(tape.words, std::vector<uint32_t>{7}) << "a rejected file leaves the tape alone";
    }
    CdClockTape tape;
    EXPECT_FALSE(psx::cdrom::cd_tape_load(&tape, (disc_test::scratch_dir() / "missing.tape").c_str()));
}

TEST(CdClockTape, IdentityIsTheSha256OfHeaderAndWords) {
    const std::vector<uint32_t> words = {1, 2, 3, 4, 5, 6};
    const Bytes file = tape_file(6, words);
    CdClockTape tape;
    ASSERT_TRUE(psx::cdrom::cd_tape_load(&tape, write_tape("id.tape", file).c_str()));
    uint8_t want[32];
    // The hash runs over all 44 bytes: 20 of header, then six words of 4. The count is among them,
    // so the identity of a shorter tape is not a hash of this file's first bytes; the four-word
    // prefix has to be built with its own count of 4.
    SHA256(file.data(), file.size(), want);
    EXPECT_EQ(std::memcmp(tape.identity, want, 32), 0);

    // An extension matches over the first n words, whatever follows them.
    const Bytes prefix = tape_file(4, {1, 2, 3, 4});
    uint8_t prefix_id[32];
    SHA256(prefix.data(), prefix.size(), prefix_id);
    // The last two arguments are the prefix length in words and the cursor. The cursor may equal
    // the length: 4 of 4 passes, 5 of 4 does not.
    EXPECT_TRUE(psx::cdrom::cd_tape_identity_matches(tape, prefix_id, 4, 4));
    EXPECT_TRUE(psx::cdrom::cd_tape_identity_matches(tape, prefix_id, 4, 0));
    EXPECT_FALSE(psx::cdrom::cd_tape_identity_matches(tape, prefix_id, 4, 5)) << "cursor past the prefix";
    EXPECT_FALSE(psx::cdrom::cd_tape_identity_matches(tape, prefix_id, 5, 0)) << "wrong length";
    EXPECT_FALSE(psx::cdrom::cd_tape_identity_matches(tape, prefix_id, 0, 0));
    EXPECT_FALSE(psx::cdrom::cd_tape_identity_matches(tape, prefix_id, 7, 0)) << "longer than the candidate";
    EXPECT_TRUE(psx::cdrom::cd_tape_identity_matches(tape, want, 6, 3)) << "its own identity";
    // Differs from the tape in the fourth word only, so length and cursor are acceptable and the
    // hash alone must refuse it.
    const Bytes other = tape_file(4, {1, 2, 3, 9});
    uint8_t other_id[32];
    SHA256(other.data(), other.size(), other_id);
    EXPECT_FALSE(psx::cdrom::cd_tape_identity_matches(tape, other_id, 4, 0));
}

// The tape turns the reference clock on only beside the models it was recorded with, and
// an extension must begin with the whole tape.
TEST(CdClockTapeDeathTest, TapeVariablesAreCheckedAtReset) {
    // In this style the child process runs the test again from the top, so the files below are
    // written there too before it reaches its statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string tape = write_tape("reset.tape", tape_file(3, {10, 20, 30}));
    const std::string longer = write_tape("longer.tape", tape_file(5, {10, 20, 30, 40, 50}));
    // Long enough to be an extension, but its second word is 21 where the tape has 20. The next
    // file has the right words and fails on length alone.
    const std::string changed = write_tape("changed.tape", tape_file(5, {10, 21, 30, 40, 50}));
    const std::string same = write_tape("same.tape", tape_file(3, {10, 20, 30}));
    const std::vector<std::pair<const char*, const char*>> models = {
        {"PSX_CD_TOC_SEEK_MODEL", "octoshock-2.2.2"},
        {"PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2"},
        {"PSX_CD_READ_START_MODEL", "octoshock-2.2.2-pipeline"}};
    const char* needs = "\\[CDROM\\] Source clock needs a valid tape, source seek models and source pipeline";
    const char* prefix = "\\[CDROM\\] Source clock extension must preserve the entire original tape prefix";
    struct Case {
        const char* name;
        bool with_models;
        std::string extension;
        const char* message; // null: the reset runs the reference clock
    } cases[] = {
        {"tape without the models", false, "", needs},
        {"tape with the models", true, "", nullptr},
        {"extension with other words", true, changed, prefix},
        {"extension no longer than the tape", true, same, prefix},
        {"extension", true, longer, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own child, so variables set for one are absent from the next. They
        // must be set before cdrom_init, which exits with 2 when it refuses them; reaching the
        // explicit exit with 0 means the reset accepted them.
        EXPECT_EXIT(
            {
                setenv("PSX_CD_SOURCE_CLOCK_TAPE", tape.c_str(), 1);
                if (c.with_models)
                    for (const auto& [name, value] : models) setenv(name, value, 1);
                if (!c.extension.empty()) setenv("PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION", c.extension.c_str(), 1);
                cdrom_init(nullptr);
                std::exit(0);
            },
            testing::ExitedWithCode(c.message ? 2 : 0), c.message ? c.message : "");
    }
}

} // namespace
