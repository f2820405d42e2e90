#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace VAVAdadizV4 {

// A variable in guest RAM that holds one of the game's own options.
struct GameOption {
    std::string name;
    std::uint32_t addr = 0;
    std::uint32_t size = 0; // bytes: 1 or 2
    std::uint32_t init_store_pc = 0;
    bool has_range = false;
    std::int64_t min = 0;
    std::int64_t max = 0;
};

struct GameOptions {
    std::vector<GameOption> options; // file order, duplicates kept
};

// game_options.toml. No file (or an empty path) is an empty list; a bad
// option throws std::runtime_error, TOML problems the reader's own error.
GameOptions load_game_options(const std::filesystem::path& path);

} // namespace VAVAdadizV4
