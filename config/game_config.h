#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/runtime_config.h"

namespace VAVAdadizV4 {

struct RavedailerPatch {
    std::string id;
    std::uint32_t address = 0;
    std::uint32_t expected = 0;
    std::uint32_t replacement = 0;
    std::string note;
};

// The title's game.toml, read and validated in full. Members are named after
// the keys that fill them.
struct GameConfig {
    std::filesystem::path config_path;
    std::filesystem::path project_root;
    std::string name;
    std::string id;
    std::string region;
    std::int32_t players = 1;
    std::filesystem::path exe_path;
    std::uint32_t load_address = 0;
    std::uint32_t entry_pc = 0;
    std::uint32_t text_size = 0;
    std::uint32_t stack_base = 0;

    // Disc identity and netplay viewport.
    std::vector<std::filesystem::path> discs;
    std::vector<std::string> disc_serials;
    std::vector<std::int32_t> program_discs;
    bool has_disc_crc = false;
    std::uint32_t disc_crc = 0;
    std::string disc_sha1;
    std::vector<std::string> required_disc_sha256;
    std::vector<std::string> required_disc_fps;
    bool require_cue = false;
    std::int32_t required_tracks = 0;
    bool has_required_leadout_lba = false;
    std::uint32_t required_leadout_lba = 0;
    std::string required_disc_fp;
    std::vector<std::string> netplay_required_disc_fps;
    std::string local_viewport;
    std::string local_viewport_aspect;
    std::string local_viewport_renderer;
    std::vector<std::uint32_t> local_viewport_width_sites;
    std::uint32_t local_viewport_state_addr = 0;
    std::vector<std::uint32_t> local_viewport_state_values;
    bool content_negotiation = false;

    // Code generator inputs.
    std::filesystem::path seeds;
    std::filesystem::path bios_thunks;
    std::filesystem::path bios_config;
    std::filesystem::path out_dir;
    bool strict = true;
    std::string discovery = "whole-image";
    std::string out_stem;
    std::vector<RavedailerPatch> patches;

    RuntimeConfig runtime;

    std::vector<std::uint32_t> data_shard_funcs;
    std::vector<std::uint32_t> mod_function_entry_funcs;
    std::vector<std::uint32_t> mod_instruction_sites;
    std::vector<std::uint32_t> hot_funcs;
    bool load_charge_batch = false;
    std::vector<std::uint32_t> load_charge_batch_funcs;
    std::uint32_t vsync_query_func = 0;
    std::uint32_t vsync_query_counter_addr = 0;
    std::uint32_t vsync_query_gpustat_ptr_addr = 0;
    std::uint32_t vsync_query_timer1_ptr_addr = 0;
    std::uint32_t vsync_query_timer1_cache_addr = 0;
    std::vector<std::uint32_t> event_horizon_sites;
    std::vector<std::uint32_t> event_horizon_extra_sites;
    bool event_horizon_any = false;
    bool offer_vulkan = false;
    // The widescreen, draw-distance and mod-immediate members join here.
};

// Reads and validates the whole file; throws std::runtime_error (or the TOML
// reader's own error) on the first problem. Keeps no state.
GameConfig load_game_config(const std::filesystem::path& path);

// The folder that paths in a configuration file are relative to. Never fails
// for want of a marker: the file's own folder is the fallback.
std::filesystem::path find_project_root(const std::filesystem::path& config_file);

// Hexadecimal text as game.toml writes guest addresses and words; `field` is
// the dotted key name used in the message when the text does not convert.
std::uint64_t parse_hex(std::string_view text, std::string_view field);

}  // namespace VAVAdadizV4
