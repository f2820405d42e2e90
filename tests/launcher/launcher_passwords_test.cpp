// The password record written into a save file and read back, and the plain password file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/media/launcher_passwords.h"
#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

// The record as the title's reader expects it, built here byte by byte.
std::string record(const int digits[12], int version = 1) {
    // The layout is an eight-byte tag ("KTRPASS" plus a zero), the version at offset 8, twelve
    // digits at 9 to 20 stored as plain values rather than characters, and the check byte at 21,
    // so 22 bytes in all. The tests below patch bytes by these offsets.
    std::string r("KTRPASS", 7);
    r += '\0';
    r += (char)version;
    unsigned h = kPasswordCheckStart;
    for (int i = 0; i < 12; ++i) r += (char)digits[i];
    // Each of the first eleven digits is xored in and then multiplied, keeping the low eight bits;
    // the twelfth is only xored in, after the loop.
    for (int i = 0; i < 11; ++i) h = ((h ^ (unsigned)digits[i]) * kPasswordCheckMultiplier) & 0xFF;
    r += (char)((h ^ (unsigned)digits[11]) & 0xFF);
    return r;
}

class Passwords : public ::testing::Test {
  protected:
    // Each call replaces the previous model, so a pointer returned earlier is dead after the next
    // one. The path given to the model points into save_path_, which must not change meanwhile.
    LauncherModel* model(int offset, int min_size = 0) {
        g_.d.password_record_path = save_path_.c_str();
        g_.d.password_record_offset = offset;
        g_.d.password_min_size = min_size;
        m_ = new_model();
        launcher_model_init(m_.get(), nullptr, g_.get(), "");
        return m_.get();
    }
    vdz_test::TempDir dir_;
    std::string save_path_ = (dir_ / "game.sav").string();
    GameInfo g_;
    std::unique_ptr<LauncherModel> m_;
};

// The old 100 bytes stay, the record fills 100 to 121, and zeros pad the file up to 2048 bytes,
// even with a minimum size of 0.
TEST_F(Passwords, ACommittedRecordGrowsTheSaveAroundIt) {
    const std::string old(100, '\x11');
    vdz_test::write_file(save_path_, old);
    LauncherModel* m = model(100);
    EXPECT_STREQ(m->password_text, "") << "no record yet";
    EXPECT_TRUE(launcher_model_password_commit(m, "1234-5678-1234"));
    const int digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
    std::string expected = old + record(digits);
    expected.resize(2048, '\0');
    EXPECT_EQ(vdz_test::read_file(save_path_), expected);
    EXPECT_STREQ(m->password_text, "1234-5678-1234");
    launcher_model_password_reload(m);
    EXPECT_STREQ(m->password_text, "1234-5678-1234");
}

TEST_F(Passwords, TextsThatBreakTheRuleWriteNothing) {
    // In turn: a 9, where digits run from 1 to 8; eleven digits; thirteen digits; an underscore,
    // which is no separator; and no digits.
    const char* texts[] = {"1234-5678-1239", "1234-5678-123", "1234-5678-12345", "1234_5678_1234", ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Written anew in each round, so one text that did get through cannot spoil the check of
        // the next.
        vdz_test::write_file(save_path_, "old save");
        LauncherModel* m = model(0);
        EXPECT_FALSE(launcher_model_password_commit(m, text));
        EXPECT_EQ(vdz_test::read_file(save_path_), "old save");
    }
    // Blanks, tabs and line ends may stand between the digits.
    LauncherModel* m = model(0);
    EXPECT_TRUE(launcher_model_password_commit(m, " 8888 7777\t6666\r\n"));
    EXPECT_STREQ(m->password_text, "8888-7777-6666");
}

TEST_F(Passwords, ASaveThatCannotBeReadIsNeverReplaced) {
    // A folder at the save's path exists but cannot be read as a file, which differs from a save
    // that is simply missing. The file inside shows that the folder was left alone.
    std::filesystem::create_directory(save_path_);
    vdz_test::write_file(std::filesystem::path(save_path_) / "inside", "kept");
    LauncherModel* m = model(0);
    EXPECT_FALSE(launcher_model_password_commit(m, "1234-5678-1234"));
    EXPECT_EQ(vdz_test::read_file(std::filesystem::path(save_path_) / "inside"), "kept");
    EXPECT_STREQ(m->password_text, "");
}

TEST_F(Passwords, RecordsThatDoNotReadAsAPassword) {
    const int digits[12] = {8, 7, 6, 5, 4, 3, 2, 1, 8, 7, 6, 5};
    std::string bad_check = record(digits);
    // Offset 21 is the check byte, and flipping one bit is sure to make it differ.
    bad_check[21] ^= 1;
    std::string bad_digit = record(digits);
    // Offset 9 holds the first digit.
    bad_digit[9] = 9;
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"a good record", record(digits), "8765-4321-8765"},
        {"version 2", record(digits, 2), ""},
        {"a wrong check byte", bad_check, ""},
        {"a digit 9", bad_digit, ""},
        {"cut short", record(digits).substr(0, 21), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sixteen zero bytes come first, to match the record offset passed to model(16). In the
        // short case the file ends after 37 bytes, just before the check byte.
        vdz_test::write_file(save_path_, std::string(16, '\0') + c.bytes);
        LauncherModel* m = model(16);
        EXPECT_STREQ(m->password_text, c.text);
    }
}

// Only the first line counts, without its line end. A commit replaces the whole file, so the
// second line goes too, and ends the text with a single newline. The model is built here directly
// because model() would set the record path as well.
TEST_F(Passwords, APlainPasswordFile) {
    const std::string path = (dir_ / "password.txt").string();
    vdz_test::write_file(path, "FIRST LINE\r\nsecond\n");
    g_.d.password_text_path = path.c_str();
    auto m = new_model();
    launcher_model_init(m.get(), nullptr, g_.get(), "");
    EXPECT_STREQ(m->password_text, "FIRST LINE");
    EXPECT_TRUE(launcher_model_password_commit(m.get(), "NEW WORDS"));
    EXPECT_EQ(vdz_test::read_file(path), "NEW WORDS\n");
    EXPECT_STREQ(m->password_text, "NEW WORDS");
}

} // namespace
