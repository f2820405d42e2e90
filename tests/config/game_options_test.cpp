// game_options.toml: one row per rule, plus the file-level cases.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/game_options.h"
#include "config_test_util.h"

namespace {

using config_test::TempDir;
using config_test::write_file;
using VAVAdadizV4::GameOptions;
using VAVAdadizV4::load_game_options;

// A row is either accepted or refused, and error alone decides which. An accepted row must supply
// check, since the test calls it without looking; refused rows pass nullptr because theirs is
// never reached.
struct OptionRow {
    std::string name;
    std::string toml;
    std::string error; // exact message, or "~part" for a part of a TOML reader error; empty: accepted
    std::function<void(const GameOptions&)> check;
};

// Found by googletest through the namespace of OptionRow, so it has to stay beside the type.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const OptionRow& r, std::ostream* os) { *os << r.name; }

// Leaves out size on purpose, so each row states it and opt("") tests its absence. Every call
// opens a new [[option]] entry, so two calls joined give two options.
std::string opt(const std::string& keys) { return "[[option]]\nname = \"volume\"\naddr = \"800A0000\"\n" + keys; }

std::vector<OptionRow> rows() {
    return {
        {"no_option_array", "[other]\nx = 1\n", "", [](const GameOptions& o) { EXPECT_TRUE(o.options.empty()); }},
        {"full_option", opt("size = 2\ninit_store_pc = \"0x80012340\"\nmin = -4\nmax = 10\nextra = true\n"), "",
         [](const GameOptions& o) {
             ASSERT_EQ(o.options.size(), 1u);
             const auto& g = o.options[0];
             EXPECT_EQ(g.name, "volume");
             EXPECT_EQ(g.addr, 0x800A0000u);
             EXPECT_EQ(g.size, 2u);
             EXPECT_EQ(g.init_store_pc, 0x80012340u);
             // It is max that turns the range on. With max alone the lower bound is 0; with min
             // alone there is no range.
             EXPECT_TRUE(g.has_range);
             EXPECT_EQ(g.min, -4);
             EXPECT_EQ(g.max, 10);
         }},
        {"max_without_min", opt("size = 1\nmax = 10\n"), "",
         [](const GameOptions& o) {
             // at(0) throws on an empty list, so the plain index on the next line is reached only
             // when an entry exists.
             EXPECT_TRUE(o.options.at(0).has_range);
             EXPECT_EQ(o.options[0].min, 0);
         }},
        {"min_without_max_ignored", opt("size = 1\nmin = 3\n"), "",
         [](const GameOptions& o) {
             EXPECT_FALSE(o.options.at(0).has_range);
             // The file says min = 3, but without max the value is dropped, not stored.
             EXPECT_EQ(o.options[0].min, 0);
         }},
        {"same_name_twice_kept", opt("size = 1\n") + opt("size = 2\n"), "",
         [](const GameOptions& o) {
             // Options sharing a name are neither merged nor refused; both stay in file order.
             ASSERT_EQ(o.options.size(), 2u);
             EXPECT_EQ(o.options[1].size, 2u);
         }},
        {"size_4", opt("size = 4\n"), "game_options [[option]] 'volume' size must be 1 or 2: 4", nullptr},
        {"size_0", opt("size = 0\n"), "game_options [[option]] 'volume' size must be 1 or 2: 0", nullptr},
        // Only the low 32 bits of this are 1; it is still not a size of 1.
        {"size_wider_than_32_bits", opt("size = 4294967297\n"),
         "game_options [[option]] 'volume' size must be 1 or 2: 4294967297", nullptr},
        {"max_below_min", opt("size = 1\nmin = 5\nmax = 3\n"), "game_options 'volume' max (3) < min (5)", nullptr},
        {"addr_not_hex", "[[option]]\nname = \"v\"\naddr = \"g1\"\nsize = 1\n",
         "config field 'game_options [[option]] 'v' addr': expected hex string, got 'g1' (no hexadecimal digits)",
         nullptr},
        {"init_store_pc_not_hex", opt("size = 1\ninit_store_pc = \"\"\n"),
         "config field 'game_options 'volume' init_store_pc': expected hex string, got '' (no hexadecimal digits)",
         nullptr},
        {"addr_as_integer", "[[option]]\nname = \"v\"\naddr = 0x800A0000\nsize = 1\n", "~bad_cast to string", nullptr},
        {"size_missing", opt(""), "~key \"size\" not found", nullptr},
        {"syntax_error", "[[option]\n", "~[error]", nullptr},
    };
}

class GameOptionRow : public ::testing::TestWithParam<OptionRow> {};

TEST_P(GameOptionRow, ReadsOrRefuses) {
    const OptionRow& row = GetParam();
    TempDir dir;
    write_file(dir / "game_options.toml", row.toml);
    if (row.error.empty()) {
        GameOptions got;
        // ASSERT ends the test on a throw, so check never runs on a default-built result.
        ASSERT_NO_THROW(got = load_game_options(dir / "game_options.toml"));
        row.check(got);
        return;
    }
    try {
        load_game_options(dir / "game_options.toml");
        // FAIL returns from the test without throwing, so the handler below doesn't see it.
        FAIL() << "accepted";
    } catch (const std::exception& e) {
        // The text is known to be non-empty here, so reading its first character is valid. The
        // marker is cut off before the search: "~[error]" looks for "[error]" anywhere in the
        // message.
        if (row.error[0] == '~') {
            EXPECT_NE(std::string(e.what()).find(row.error.substr(1)), std::string::npos) << e.what();
        } else {
            EXPECT_EQ(std::string(e.what()), row.error);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, GameOptionRow, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

TEST(GameOptionsFile, MissingOrEmptyPathIsNoOptions) {
    TempDir dir;
    // An empty path and a path to no file both mean that there are no options, not a failure.
    EXPECT_TRUE(load_game_options("").options.empty());
    EXPECT_TRUE(load_game_options(dir / "absent.toml").options.empty());
}

// A file that exists but cannot even be looked at must not pass for "no
// options": the session would then run without the player's saved values.
TEST(GameOptionsFile, UnsearchableFolderIsAnError) {
    // For root the lookup would succeed despite mode 0, and the expected throw would not come.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    TempDir dir;
    write_file(dir / "locked/game_options.toml", opt("size = 1\n"));
    ::chmod((dir / "locked").c_str(), 0);
    // Mode 0 takes away search permission on the folder, so the lookup fails for a reason other
    // than absence. EXPECT lets the test go on after a failure to the line that restores the mode,
    // which ordinary users need to be able to empty the folder again.
    EXPECT_THROW(load_game_options(dir / "locked/game_options.toml"), std::runtime_error);
    ::chmod((dir / "locked").c_str(), 0700);
}

} // namespace
