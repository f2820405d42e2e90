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

// At most this many store sites are routed (the machine's own limit).
inline constexpr std::size_t kMaxGameOptionStoreSites = 32;

// The PCs of the game's stores of its options: each nonzero init_store_pc in file order, at
// most kMaxGameOptionStoreSites. The interpreter and compiled code route the same list.
std::vector<std::uint32_t> game_option_store_sites(const GameOptions& options);

// game_option_store_sites of the game_options.toml beside a game.toml; none when that file
// is missing or bad (the run then ignores it and routes nothing).
std::vector<std::uint32_t> game_option_store_sites_beside(const std::filesystem::path& game_toml);

} // namespace VAVAdadizV4
