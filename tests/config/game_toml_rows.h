/*
 * Turns a line of test data into a full load of game.toml. The builders msg, toml_err and val put
 * a loadable [ravedailer] and [game] in front of the row's text, while their raw_ forms take the
 * whole file. run_row then writes the file to a temporary folder, loads it, and either hands the
 * result to the row's check or compares the exception's message.
 */
#pragma once
// Rows of {game.toml text, exact message or values} shared by the table tests.
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "config/game_config.h"
#include "config_test_util.h"

namespace config_test {

// Message demands the whole text, TomlError only a part of it, and Value that loading succeeds.
enum class Kind { Message, TomlError, Value };

struct Row {
    std::string name;
    std::string toml; // whole file
    Kind kind;
    std::string text; // exact message ("{path}" stands for the file), or a part of a TOML reader error
    std::function<void(const VAVAdadizV4::GameConfig&)> check;
};

inline void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

// A loadable program table and generator block; rows append their tables.
inline const std::string kGame =
    "[ravedailer]\nseeds = \"seeds.toml\"\n[game]\nname = \"Gale Crest Sagas\"\nexe = \"game.exe\"\n"
    "load_address = \"80010000\"\nentry_pc = \"80010000\"\ntext_size = \"1000\"\nstack_base = \"801FFF00\"\n";

// The shared text ends inside [game], so a body without a header adds [game] keys.
inline Row msg(std::string name, std::string body, std::string text) {
    return {std::move(name), kGame + body, Kind::Message, std::move(text), nullptr};
}
inline Row raw_msg(std::string name, std::string toml, std::string text) {
    return {std::move(name), std::move(toml), Kind::Message, std::move(text), nullptr};
}
inline Row toml_err(std::string name, std::string body, std::string part) {
    return {std::move(name), kGame + body, Kind::TomlError, std::move(part), nullptr};
}
inline Row raw_toml_err(std::string name, std::string toml, std::string part) {
    return {std::move(name), std::move(toml), Kind::TomlError, std::move(part), nullptr};
}
inline Row val(std::string name, std::string body, std::function<void(const VAVAdadizV4::GameConfig&)> check) {
    return {std::move(name), kGame + body, Kind::Value, "", std::move(check)};
}
inline Row raw_val(std::string name, std::string toml, std::function<void(const VAVAdadizV4::GameConfig&)> check) {
    return {std::move(name), std::move(toml), Kind::Value, "", std::move(check)};
}

// many("1", 3) gives "1, 1, 1", and n = 0 gives an empty string.
inline std::string many(const std::string& item, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? ", " : "") + item;
    return out;
}

// Writes the row's file into a fresh project folder and reads it.
inline void run_row(const Row& row) {
    TempDir dir;
    write_file(dir / ".git", "");
    const auto path = dir / "game.toml";
    write_file(path, row.toml);

    std::string expected = row.text;
    // The folder differs on each run, so the path is filled in here. Only the first marker is
    // replaced; 6 is its length.
    if (auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path.string());

    if (row.kind == Kind::Value) {
        VAVAdadizV4::GameConfig cfg;
        // A throw ends the row here, before check could see default values.
        ASSERT_NO_THROW(cfg = VAVAdadizV4::load_game_config(path));
        EXPECT_EQ(cfg.project_root, dir.path());
        row.check(cfg);
        return;
    }
    try {
        VAVAdadizV4::load_game_config(path);
        FAIL() << "accepted, expected: " << expected;
    } catch (const std::exception& e) {
        if (row.kind == Kind::Message) {
            EXPECT_EQ(std::string(e.what()), expected);
        } else {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

} // namespace config_test
