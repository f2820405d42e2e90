// Files larger than any real settings file: every TOML reader refuses them unread, as a
// syntax error, in the time a small file takes (toml11 needs about a second per MiB, so a
// 64 MiB line used to hold start-up for over a minute).
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/bios_config.h"
#include "config/game_config.h"
#include "config/game_options.h"
#include "config/toml_text.h"
#include "config/user_settings.h"
#include "config_test_util.h"

namespace {

namespace fs = std::filesystem;
using config_test::TempDir;
using config_test::write_file;

// One string value a byte past 4 MiB, the whole file well-formed TOML.
std::string over_the_bound() {
    // The two literals are 25 and 2 bytes long, so the filler is 4194305 - 27 = 4194278 bytes.
    // Taking it from their sizes keeps the total one byte past the bound if either literal is
    // edited.
    const std::string head = "[netplay]\nplayer_name = \"";
    const std::string tail = "\"\n";
    return head + std::string((std::size_t(4) << 20) + 1 - head.size() - tail.size(), 'x') + tail;
}

// The messages expected further down spell out 4194305, so this pins the size of the helper's text
// along with the constant.
TEST(TomlSize, TheBoundIsFourMebibytes) {
    EXPECT_EQ(VAVAdadizV4::kTomlMaxFileBytes, 4194304u);
    EXPECT_EQ(over_the_bound().size(), 4194305u);
}

TEST(TomlSize, AFileOverTheBoundIsASyntaxErrorNamingItsSize) {
    TempDir dir;
    const fs::path path = dir / "big.toml";
    write_file(path, over_the_bound());
    try {
        (void)VAVAdadizV4::parse_toml_file(path);
        FAIL() << "accepted";
    } catch (const toml::syntax_error& e) {
        // The whole message is compared here, path included; the text variant below checks just
        // its start.
        EXPECT_EQ(std::string(e.what()), path.string() + ": file is too large (4194305 bytes; a settings file may "
                                                          "hold at most 4 MiB)");
    }
    // Text already in memory meets the same bound, with the name passed in standing where the path
    // stood.
    try {
        (void)VAVAdadizV4::parse_toml_text(over_the_bound(), "text.toml");
        FAIL() << "accepted";
    } catch (const toml::syntax_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("text.toml: file is too large (4194305 bytes", 0), 0u) << e.what();
    }
}

TEST(TomlSize, SettingsOverTheBoundAreABrokenFileSaidToBeTooLarge) {
    TempDir dir;
    write_file(dir / "settings.toml", over_the_bound());
    const VAVAdadizV4::UserSettings s = VAVAdadizV4::load_user_settings(dir / "settings.toml");
    EXPECT_TRUE(s.parse_failed);
    // Both flags matter: parse_failed with read_failed unset marks bad content, while a folder or
    // a pipe in the file's place sets both.
    EXPECT_FALSE(s.read_failed) << "a broken file, set aside, not one left in place";
    EXPECT_TRUE(s.too_large);
    EXPECT_EQ(s.read_error, "4194305 bytes; a settings file may hold at most 4 MiB");
    EXPECT_FALSE(s.has_player_name);
}

TEST(TomlSize, GameTomlBiosProfileAndGameOptionsRefuseIt) {
    // The loaders throw different types, load_game_options a toml::syntax_error and
    // load_game_config a std::runtime_error, so the handler catches std::exception and looks for
    // the shared wording.
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> readers = {
        {"game.toml", [](const fs::path& p) { VAVAdadizV4::load_game_config(p); }},
        {"bios.toml", [](const fs::path& p) { VAVAdadizV4::load_bios_config(p); }},
        {"game_options.toml", [](const fs::path& p) { VAVAdadizV4::load_game_options(p); }},
    };
    for (const auto& [file, read] : readers) {
        SCOPED_TRACE(file);
        TempDir dir;
        write_file(dir / file, over_the_bound());
        try {
            read(dir / file);
            // ADD_FAILURE lets the loop go on to the next reader, where FAIL would return from the
            // test.
            ADD_FAILURE() << "accepted";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("file is too large (4194305 bytes"), std::string::npos) << e.what();
        }
    }
}

} // namespace
