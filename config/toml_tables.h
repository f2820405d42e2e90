#pragma once
// Readers of single game.toml tables; only the configuration loader uses them.
#include <filesystem>
#include <set>
#include <cstdint>
#include <string>
#include <vector>

#include <toml.hpp>

#include "config/game_config.h"

namespace VAVAdadizV4 {

// A float as is, an integer widened; any other type is the TOML reader's
// type error, as is a missing key.
double toml_number(const toml::value& table, const std::string& key);

// Reads [localization], [runtime], [tamboro_timing], [timing], [video],
// [launcher], [audio] and [controller], in that order.
RuntimeConfig parse_runtime_block(const toml::value& root, const std::filesystem::path& project_root);

// Value helpers shared by the table readers. Hex values keep their low 32
// bits; `field` names the key in the conversion message.
std::uint32_t hex32_at(const toml::value& table, const char* key, const std::string& field);
std::vector<std::uint32_t> hex32_list_at(const toml::value& table, const char* key, const std::string& field);
std::string to_lower_ascii(std::string text);

// One [[widescreen.cull.sxy]] entry checked against the shape of an AND fold;
// `used` holds the word addresses of the table's earlier entries and gains
// this entry's. Failures carry `prefix` (the file's message prefix).
WidescreenSxyCullSite parse_sxy_cull_site(const toml::value& entry, const std::string& prefix,
                                          std::set<std::uint32_t>& used);

// What every table reader of one game.toml read may need besides the tables.
struct GameTomlContext {
    std::filesystem::path config_path;
    std::filesystem::path project_root;
    bool set_mode = false;
    std::string exe_text; // as written; the default out_stem derives from it

    // "<absolute path of game.toml>: ", the prefix of most messages.
    std::string prefix() const { return config_path.string() + ": "; }
};

// The tables that follow the program table's own keys, one reader each, in
// the order load_game_config calls them.
void read_disc_identity_keys(const toml::value& program, const GameTomlContext& ctx, GameConfig& cfg);
void read_netplay_table(const toml::value& root, const GameTomlContext& ctx, GameConfig& cfg);
void read_ravedailer_generator_keys(const toml::value& root, const GameTomlContext& ctx, GameConfig& cfg);
void read_video_offer_vulkan(const toml::value& root, const GameTomlContext& ctx, GameConfig& cfg);
void read_data_shards_table(const toml::value& root, const GameTomlContext& ctx, GameConfig& cfg);
void read_ravedailer_function_lists(const toml::value& root, const GameTomlContext& ctx, GameConfig& cfg);
void read_load_accel_table(const toml::value& root, const GameTomlContext& ctx, GameConfig& cfg);
void read_widescreen_tables(const toml::value& root, const GameTomlContext& ctx, GameConfig& cfg);
// [draw_distance], [quality] and [mod_immediate], read after the runtime tables.
void read_draw_distance_quality_mod_immediate(const toml::value& root, const GameTomlContext& ctx, GameConfig& cfg);

} // namespace VAVAdadizV4
