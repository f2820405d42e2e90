// Tables of game.toml whose keys are not read yet. The call order in
// load_game_config is already final, so each one only needs its body.
#include "config/toml_tables.h"

namespace VAVAdadizV4 {

void read_disc_identity_keys(const toml::value&, const GameTomlContext&, GameConfig&) {}

void read_netplay_table(const toml::value&, const GameTomlContext&, GameConfig&) {}

// [ravedailer] "seeds" up to [[ravedailer.patch]].
void read_ravedailer_generator_keys(const toml::value&, const GameTomlContext&, GameConfig&) {}

void read_video_offer_vulkan(const toml::value&, const GameTomlContext&, GameConfig&) {}

void read_data_shards_table(const toml::value&, const GameTomlContext&, GameConfig&) {}

// [ravedailer] "mod_instruction_sites" up to "load_charge_batch_funcs".
void read_ravedailer_function_lists(const toml::value&, const GameTomlContext&, GameConfig&) {}

void read_load_accel_table(const toml::value&, const GameTomlContext&, GameConfig&) {}

void read_widescreen_tables(const toml::value&, const GameTomlContext&, GameConfig&) {}

void read_draw_distance_quality_mod_immediate(const toml::value&, const GameTomlContext&, GameConfig&) {}

}  // namespace VAVAdadizV4
