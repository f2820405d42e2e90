// Files that are not UTF-8: every TOML reader refuses them with its own error
// for a file it cannot parse, before toml11 sees a byte (its lexer reads past
// the buffer on such bytes, and a big enough file crashes outright).
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/bios_config.h"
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
using VAVAdadizV4::find_invalid_utf8;

// find_invalid_utf8 returns npos when it finds nothing wrong.
constexpr std::size_t kValid = std::string::npos;

// Well-formed byte sequences after the Unicode standard's table of them
// (chapter 3, "Well-Formed UTF-8 Byte Sequences").
TEST(TomlUtf8, WellFormedSequencesOnly) {
    struct Row {
        const char* name;
        std::string bytes;
        // Offset of the first byte of the bad sequence, not of the byte that breaks it:
        // "\xE2\x82(" gives 0 although the third byte is at fault, and "ab\xE2\x82" gives 2.
        std::size_t first_bad;
    };
    // Accepted and refused rows meet at the borders: E0 A0 80 is U+0800, the lowest three-byte
    // character, and E0 9F BF just below it is overlong. In the last row two and four good bytes
    // precede the stray 80, hence 6. The NUL row passes its length, since a plain literal would
    // end at the NUL.
    const std::vector<Row> rows = {
        {"empty", "", kValid},
        {"ascii_and_nul", std::string("a\0b", 3), kValid},
        {"U+0080", "\xC2\x80", kValid},
        {"U+07FF", "\xDF\xBF", kValid},
        {"U+0800", "\xE0\xA0\x80", kValid},
        {"U+D7FF", "\xED\x9F\xBF", kValid},
        {"U+E000", "\xEE\x80\x80", kValid},
        {"U+FFFF", "\xEF\xBF\xBF", kValid},
        {"U+10000", "\xF0\x90\x80\x80", kValid},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", kValid},
        {"lone_continuation", "ab\x84", 2},
        {"overlong_two_byte_C0", "\xC0\xAF", 0},
        {"overlong_two_byte_C1", "x\xC1\xBF", 1},
        {"overlong_three_byte", "\xE0\x9F\xBF", 0},
        {"overlong_four_byte", "\xF0\x8F\xBF\xBF", 0},
        {"surrogate_D800", "\xED\xA0\x80", 0},
        {"surrogate_DFFF", "ok\xED\xBF\xBF", 2},
        {"above_10FFFF", "\xF4\x90\x80\x80", 0},
        {"lead_F5", "\xF5\x80\x80\x80", 0},
        {"byte_FF", "\xFF", 0},
        {"cut_off_at_end", "ab\xE2\x82", 2},
        {"cut_off_by_ascii", "\xC3(", 0},
        {"bad_third_byte", "\xE2\x82(", 0},
        {"bad_fourth_byte", "\xF0\x9F\x98", 0},
        {"valid_then_bad", "\xC3\xA9\xF0\x9D\x84\x9E\x80", 6},
    };
    for (const Row& r : rows) EXPECT_EQ(find_invalid_utf8(r.bytes), r.first_bad) << r.name;
}

// The literal string that trips toml11, a bare and a quoted key, the other
// string forms, and files big enough to crash an unchecked reader.
struct BadText {
    const char* name;
    std::string text;
};

// Each text is appended to valid lines or used alone, so every entry has to be refused by itself.
std::vector<BadText> bad_texts() {
    std::string many_lines;
    // One bad byte per line, 20,000 times over, as the counterpart to the single 200 KiB value
    // below.
    for (int i = 0; i < 20000; ++i) many_lines += "k" + std::to_string(i) + " = '\x84'\n";
    return {
        {"literal_string", "a = '\x84'\n"},
        {"bare_key", "\x84 = 1\n"},
        {"quoted_key", "[t]\n\"k\xC3\" = 2\n"},
        {"basic_string_surrogate", "s = \"\xED\xA0\x80\"\n"},
        {"multiline_literal_overlong", "s = '''\n\xC0\xAF\n'''\n"},
        {"comment", "# \xFF\n"},
        {"big_literal_string", "a = '" + std::string(200 * 1024, '\x84') + "'\n"},
        {"big_many_lines", many_lines},
    };
}

TEST(TomlUtf8, SettingsFileFailsToParseAndKeepsDefaults) {
    for (const BadText& b : bad_texts()) {
        SCOPED_TRACE(b.name);
        TempDir dir;
        // The valid window_width comes first on purpose: if it reached the record, the reader
        // would have taken keys before checking the whole text.
        write_file(dir / "settings.toml", "[video]\nwindow_width = 800\n" + b.text);
        const VAVAdadizV4::UserSettings s = VAVAdadizV4::load_user_settings(dir / "settings.toml");
        EXPECT_TRUE(s.parse_failed);
        EXPECT_FALSE(s.has_window_width);
    }
}

// game.toml and BIOS profiles report it as the syntax error of that file.
TEST(TomlUtf8, GameTomlAndBiosProfileReportASyntaxError) {
    // These two wrap the error in a std::runtime_error that starts with the file's path.
    // load_game_options lets toml::syntax_error through and has a test of its own.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> readers = {
        {"game.toml", [](const fs::path& p) { VAVAdadizV4::load_game_config(p); }},
        {"bios.toml", [](const fs::path& p) { VAVAdadizV4::load_bios_config(p); }},
    };
    for (const auto& [file, read] : readers) {
        for (const BadText& b : bad_texts()) {
            SCOPED_TRACE(std::string(file) + " " + b.name);
            TempDir dir;
            const fs::path path = dir / file;
            write_file(path, b.text);
            try {
                read(path);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                const std::string what = e.what();
                // rfind with position 0 matches at the very start or not at all, so the prefix
                // cannot turn up later in the message.
                EXPECT_EQ(what.rfind("TOML syntax error in " + path.string() + ": ", 0), 0u) << what;
                EXPECT_NE(what.find("UTF-8"), std::string::npos) << what;
            }
        }
    }
}

TEST(TomlUtf8, GameOptionsFileIsRefused) {
    for (const BadText& b : bad_texts()) {
        SCOPED_TRACE(b.name);
        TempDir dir;
        // The option entry ahead of the bad bytes is complete, which leaves the bytes as the
        // reason for the refusal; the message check confirms it.
        write_file(dir / "game_options.toml", "[[option]]\nname = \"x\"\naddr = \"80010000\"\nsize = 1\n" + b.text);
        try {
            VAVAdadizV4::load_game_options(dir / "game_options.toml");
            ADD_FAILURE() << "accepted";
        } catch (const toml::syntax_error& e) {
            EXPECT_NE(std::string(e.what()).find("UTF-8"), std::string::npos) << e.what();
        }
    }
}

// Line and column count from 1; the column counts bytes.
TEST(TomlUtf8, MessageNamesWhereTheBadByteIs) {
    // The first line ends at the newline after 1, and "b = '" takes five bytes of the second, so
    // the bad sequence starts at 2:6. F4 is a legal lead byte; 90 after it would pass U+10FFFF,
    // yet the message names the lead byte.
    try {
        (void)VAVAdadizV4::parse_toml_text("x = 1\nb = '\xF4\x90\x80\x80'\n", "f.toml");
        FAIL() << "accepted";
    } catch (const toml::syntax_error& e) {
        EXPECT_NE(std::string(e.what()).find("f.toml:2:6: byte 0xF4 "), std::string::npos) << e.what();
    }
}

TEST(TomlUtf8, WellFormedTextStillReads) {
    TempDir dir;
    // Two-byte, four-byte and three-byte characters in one value. The last is U+FFFF, a
    // noncharacter that is still well-formed UTF-8 and must be kept.
    write_file(dir / "settings.toml", "[netplay]\nplayer_name = 'J\xC3\xB6rg \xF0\x9D\x84\x9E \xEF\xBF\xBF'\n");
    const VAVAdadizV4::UserSettings s = VAVAdadizV4::load_user_settings(dir / "settings.toml");
    EXPECT_FALSE(s.parse_failed);
    EXPECT_EQ(s.player_name, "J\xC3\xB6rg \xF0\x9D\x84\x9E \xEF\xBF\xBF");
}

TEST(TomlUtf8, ControllerUpsertLeavesSuchAFileAlone) {
    TempDir dir;
    const fs::path path = dir / "game.toml";
    // The file holds the very key the call would change, so an edit made before the check would
    // show up in the comparison with the old text.
    const std::string text = "[game]\nname = '\x84'\n[controller]\nmultitap_analog = false\n";
    write_file(path, text);
    std::string error;
    EXPECT_FALSE(VAVAdadizV4::upsert_game_toml_controller_bool(path, "multitap_analog", true, &error));
    EXPECT_NE(error.find("not UTF-8"), std::string::npos) << error;
    EXPECT_EQ(read_file(path), text);
}

} // namespace
