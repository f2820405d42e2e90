// Documents nested too deep: every TOML reader refuses them as a file it cannot
// parse, before toml11 sees them (it parses each nested array or inline table
// with a recursive call, and 6,000 brackets are enough to end the program).
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/game_config.h"
#include "config/game_options.h"
#include "config/pad_mode.h"
#include "config/toml_text.h"
#include "config/user_settings.h"
#include "config_test_util.h"

namespace {

namespace fs = std::filesystem;
using config_test::read_file;
using config_test::TempDir;
using config_test::write_file;
using VAVAdadizV4::find_excess_nesting;

constexpr std::size_t kFits = std::string::npos;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string arrays(int n) { return "a = " + repeat("[", n) + repeat("]", n) + "\n"; }
std::string inline_tables(int n) { return "a = " + repeat("{b = ", n) + "1" + repeat("}", n) + "\n"; }
std::string dotted(int parts) { return "a" + repeat(".a", parts - 1); }

// Depth counted by hand: each table of a header or dotted key, each array and each
// inline table is one level; the 65th is refused where it opens.
TEST(TomlNesting, DepthCountedByHand) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t first_bad;
    };
    const std::vector<Row> rows = {
        {"64_arrays", arrays(64), kFits},
        {"65_arrays", arrays(65), 4 + 64},
        {"64_inline_tables", inline_tables(64), kFits},
        {"65_inline_tables", inline_tables(65), 4 + 64 * 5},
        // [a...] of 62 tables, a 2-part key inside: 63 tables, then an array.
        {"header_key_and_array", "[" + dotted(62) + "]\nx.y = [1]\n", kFits},
        {"header_key_and_two_arrays", "[" + dotted(62) + "]\nx.y = [[1]]\n", 62 * 2 + 2 + 7},
        {"65_part_header", "[" + dotted(65) + "]\n", 0},
        {"64_part_array_of_tables", "[[" + dotted(64) + "]]\n", 0},
        {"65_part_key", dotted(65) + " = 1\n", kFits}, // 64 tables, then the value
        {"66_part_key", dotted(66) + " = 1\n", 0},
        // Brackets and braces inside strings and comments are text.
        {"strings_and_comments",
         "a = \"" + repeat("[", 200) + "\"\nb = '" + repeat("{", 200) + "'\n# " + repeat("[", 200) + "\nc = \"\"\"\n" +
             repeat("[", 200) + "\n\"\"\"\nd = '''" + repeat("{", 200) + "'''\ne = [\"]\\\"]\", ']']\n",
         kFits},
        // Siblings do not add up.
        {"wide_not_deep", "a = [" + repeat("[[[1]]], ", 2000) + "]\n", kFits},
        {"inline_siblings", "a = {" + repeat("b = {c = [1]}, ", 500) + "z = 1}\n", kFits},
        // A file that never closes its brackets is refused all the same.
        {"unclosed", "a = " + repeat("[", 6000), 4 + 64},
        {"unclosed_string_then_deep", "a = \"x\nb = " + repeat("[", 100), 11 + 64},
        {"after_junk_line", "?? junk\na = " + repeat("[", 100) + "\n", 12 + 64},
    };
    for (const Row& r : rows) EXPECT_EQ(find_excess_nesting(r.text), r.first_bad) << r.name;
}

TEST(TomlNesting, FilesWithinTheLimitStillRead) {
    EXPECT_NO_THROW((void)VAVAdadizV4::parse_toml_text(arrays(64), "f.toml"));
    EXPECT_NO_THROW((void)VAVAdadizV4::parse_toml_text(inline_tables(64), "f.toml"));
}

// The shapes that crashed every reader: 6,000 arrays (12 KB), 20,000 nested inline
// tables, and a 64 KB file of brackets.
struct DeepText {
    const char* name;
    std::string text;
};

std::vector<DeepText> deep_texts() {
    return {
        {"arrays_6000", arrays(6000)},
        {"inline_tables_20000", inline_tables(20000)},
        {"brackets_64k", "a = " + repeat("[", 64 * 1024) + "\n"},
        {"arrays_of_inline_tables", "a = " + repeat("[{b = ", 3000) + "1" + repeat("}]", 3000) + "\n"},
    };
}

TEST(TomlNesting, MessageNamesWhereTheNestingGoesTooDeep) {
    try {
        (void)VAVAdadizV4::parse_toml_text("x = 1\n" + arrays(100), "f.toml");
        FAIL() << "accepted";
    } catch (const toml::syntax_error& e) {
        EXPECT_NE(std::string(e.what()).find("f.toml:2:69: tables and arrays are nested more than 64 deep"),
                  std::string::npos)
            << e.what();
    }
}

TEST(TomlNesting, SettingsFileFailsToParseAndKeepsDefaults) {
    for (const DeepText& d : deep_texts()) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        write_file(dir / "settings.toml", "[video]\nwindow_width = 800\n" + d.text);
        const VAVAdadizV4::UserSettings s = VAVAdadizV4::load_user_settings(dir / "settings.toml");
        EXPECT_TRUE(s.parse_failed);
        EXPECT_FALSE(s.read_failed) << "a file that reads is a broken file, not an unreadable one";
        EXPECT_FALSE(s.has_window_width);
    }
}

TEST(TomlNesting, GameTomlReportsASyntaxError) {
    for (const DeepText& d : deep_texts()) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        const fs::path path = dir / "game.toml";
        write_file(path, "[game]\nname = \"x\"\n" + d.text);
        try {
            VAVAdadizV4::load_game_config(path);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("TOML syntax error in " + path.string() + ": ", 0), 0u) << what.substr(0, 300);
            EXPECT_NE(what.find("nested more than 64 deep"), std::string::npos) << what.substr(0, 300);
        }
    }
}

TEST(TomlNesting, GameOptionsFileIsRefused) {
    for (const DeepText& d : deep_texts()) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        write_file(dir / "game_options.toml", "[[option]]\nname = \"x\"\naddr = \"80010000\"\nsize = 1\n" + d.text);
        try {
            VAVAdadizV4::load_game_options(dir / "game_options.toml");
            ADD_FAILURE() << "accepted";
        } catch (const toml::syntax_error& e) {
            EXPECT_NE(std::string(e.what()).find("nested more than 64 deep"), std::string::npos);
        }
    }
}

TEST(TomlNesting, ControllerUpsertLeavesSuchAFileAlone) {
    for (const DeepText& d : deep_texts()) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        const fs::path path = dir / "game.toml";
        const std::string text = "[game]\nname = 'x'\n" + d.text + "[controller]\nmultitap_analog = false\n";
        write_file(path, text);
        std::string error;
        EXPECT_FALSE(VAVAdadizV4::upsert_game_toml_controller_bool(path, "multitap_analog", true, &error));
        EXPECT_NE(error.find("nested more than 64 deep"), std::string::npos) << error.substr(0, 300);
        EXPECT_EQ(read_file(path), text);
    }
}

} // namespace
