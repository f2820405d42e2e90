// The title's game.toml: where start-up finds it, and the fixed order in which its values
// reach the subsystems that own them. The working values stay with start-up for the
// steps after it; the process-wide ones are read by later stages and the reports.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/game_config.h"
#include "devices/disc/disc_identity.h"

struct StartupOptions;

namespace psx::app {

// Inputs of the compiled-code preparation worker; only a title with overlay_cache has them.
struct OverlayWorkerInputs {
    std::filesystem::path project_root;
    std::vector<uint32_t> native_block;
    uint32_t config_hash = 0;
    std::string autocompile_cmd;
    std::string autocompile_cmd_tcc;
    std::string capture_persist_dir;
    bool autocompile_enabled = false;
    bool autocompile_tcc_enabled = false;
    bool capture_history = false;
    std::string expected_serial;
    std::string game_config_path;
};

// Start-up's working values after game.toml, read by the steps that follow it.
struct GameStartValues {
    std::string title_text = "Gale Crest Sagas Rurazirora";
    std::string language = "en";
    std::string controller_device = "keyboard";
    int controller_mode = 1;
    int audio_buffer_ms = 180;
    int selected_disc_number = 1;
    std::vector<std::string> disc_roster; // the discs this build boots
    std::string default_disc_path;
    std::string state_dir;
    std::string card1_path;
    std::string card2_path;
    std::string expected_serial;
    std::string region_label;
    std::vector<VAVAdadizV4::RuntimeConfig::LanguageOption> language_options;
    std::vector<VAVAdadizV4::RuntimeConfig::WarmCdRoute> warm_cd_routes;
    uint32_t instant_max_per_frame = 0;
    std::string disc_speed_text;
    std::optional<OverlayWorkerInputs> worker;
};

// What the title's configuration left for the rest of the process.
struct GameTitleState {
    std::optional<std::filesystem::path> active_config_path;
    bool config_loaded = false;
    std::string title_name = "VAVAdadiz"; // the name in player-facing texts
    int32_t max_players = 1;
    std::string expected_serial;
    bool disc_crc_required = false;
    uint32_t disc_crc = 0;

    // Disc facts.
    std::vector<std::string> all_discs;
    std::vector<std::string> disc_serials;
    std::vector<int32_t> program_discs; // 1-based boot positions
    std::map<std::string, std::string> serial_by_stem;
    std::vector<std::string> required_disc_sha256;
    std::vector<std::string> required_disc_fps;
    VAVAdadizV4::NetplayDiscExpect netplay_disc_expect;

    // Netplay viewport and mods.
    bool split_viewport = false;
    bool viewport_projection = false;
    int viewport_aspect = 0; // 1 16:9, 2 21:9, 3 adaptive, 4 fixed
    bool content_negotiation = false;

    bool turbo_audio_sink = false;

    // The title's defaults for the video, presentation and input settings.
    VAVAdadizV4::RuntimeConfig runtime;
    bool dynamic_resolution = false;
    int scanline_percent = 50;
    uint32_t window_width = 0;
    uint32_t fmv_skip_total_table = 0;
    double projection_scale = 1.0;
    bool auto_ui_proportional = false;
    bool native_wide = true;
    uint32_t sprite_anchor_addr = 0; // 0: generated code's sprite tags do nothing
    bool hud_sprt_squash = false;
    bool offer_vulkan = false;

    // Input defaults.
    bool jogcon_force_feedback = false;
    bool gamepad_chords = true; // rewind, save-state menu and fast-forward chords
    int direct_shortcut_action = -1;
    int direct_shortcut_button = -1;
    uint32_t direct_shortcut_code = 0;
    int32_t p1_deadzone = 3277;
    int32_t deadzone = -1;
    bool force_cpu_present = false;

    // Boot and paths.
    uint32_t entry_pc = 0;
    uint32_t load_address = 0;
    std::string exe_path;
};

GameTitleState& game_title_state();
void game_title_state_reset(); // tests

struct GameConfigLocation {
    std::optional<std::filesystem::path> path;
    bool regional_missing = false; // a regional backend without its game.toml
};

// Where game.toml is: --game, the regional backend's folder, "<program>.game.toml" beside
// the program, then "game.toml" beside it or above; never the working directory.
GameConfigLocation locate_game_config(const char* game_option, const char* argv0);

// Finds, reads and applies game.toml. -1 to go on; otherwise the exit status (the reason
// is printed and, for an unreadable file, recorded as a start refusal).
int load_and_apply_game_config(StartupOptions& opts, const char* argv0, GameStartValues& start);

// The overlay region floor from the title's text end, its own floor key and the
// environment's override (null when unset).
struct TextRegion {
    uint32_t floor;
    uint32_t text_lo;
};
TextRegion text_region_limits(uint32_t load_address, uint32_t text_size, bool has_floor, uint32_t floor_key,
                              const char* env_floor, TextRegion current);

} // namespace psx::app
