#pragma once
#include <array>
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

// Guest instruction sites: the address as written and the instruction word
// that must be found there before anything is patched.
struct WidescreenSignedBoundSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;
};

struct WidescreenMaskedRejectSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;
    std::uint32_t reject_mask = 0;
};

struct WidescreenPackedXSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;
};

struct WidescreenCullKeepSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;
    std::uint32_t result = 0; // 0 or 1
};

// An AND fold of three or four SXY words and the branch that tests it.
struct WidescreenSxyCullSite {
    std::uint32_t vertex_count = 0; // 3 tri, 4 quad
    std::vector<std::uint32_t> fold_addresses;
    std::vector<std::uint32_t> fold_expected;
    std::vector<std::uint32_t> vertex_regs;
    std::uint32_t consumer_address = 0;
    std::uint32_t consumer_expected = 0;
};

struct WidescreenCullScaleSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;
    std::uint32_t operand = 0; // 0 rs, 1 rt
    std::int32_t half_extent = 0;
};

struct WidescreenAngleSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;
};

struct WidescreenAspectConeSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;
    std::int32_t cosine_threshold = 0;
    std::int32_t object_reg = 0;
    std::int32_t x_reg = 0;
    std::int32_t z_reg = 0;
    std::int32_t y_reg = 0;
    bool queue_guard = true;
};

// [widescreen.cull.aspect_cone] without its sites.
struct AspectConeSettings {
    std::uint32_t forward_addr = 0;
    std::array<std::uint32_t, 3> forward_offsets{0, 2, 4}; // X, Z, Y
    std::uint32_t object_type_offset = 0;
    std::uint32_t object_reg = 0;
    std::uint32_t x_reg = 0;
    std::uint32_t z_reg = 0;
    std::uint32_t y_reg = 0;
    std::uint32_t hysteresis_pixels = 0;
    std::uint32_t queue_reserve = 0;
    std::array<std::uint32_t, 3> queue_count_addrs{};
    std::array<std::uint32_t, 3> queue_capacities{};
    std::array<std::uint32_t, 3> queue_type_masks{};
};

// [widescreen.bg2d]; the non-zero defaults are the title's own structures.
struct Bg2dSettings {
    std::uint32_t count_site = 0;
    std::uint32_t startcol_site = 0;
    std::uint32_t startx_site = 0;
    std::uint32_t stream_left_site = 0;
    std::uint32_t stream_right_site = 0;
    std::uint32_t bufbase_site = 0;
    std::uint32_t cap_site = 0;
    std::uint32_t layer_base = 0x800971F8u;
    std::uint32_t ring_base = 0x800A21B8u;
    std::uint32_t map_size_addr = 0x800CD338u;
    std::uint32_t layer_stride_addr = 0x8008EC10u;
    std::uint32_t ring_cols = 64;
    std::uint32_t layer_count = 3;
    std::uint32_t layer_struct_stride = 84;
    std::uint32_t init_func = 0;
    std::uint32_t packet_cap = 1000;
};

struct DrawDistanceClampSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;
    std::int32_t reg = 0;
    std::int32_t max = 0;
};

struct ModImmediateSite {
    std::uint32_t address = 0;
    std::uint32_t expected = 0;
    std::uint32_t group = 0;
    std::vector<std::uint16_t> values;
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

    std::vector<std::uint32_t> sprite_tag_funcs;
    std::uint32_t sprite_anchor_addr = 0;
    bool hud_sprt_squash = false;
    bool auto_ui_squash = false;
    bool auto_ui_in_place = false;
    bool auto_ui_proportional = false;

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

    // [widescreen.cull] site lists.
    std::vector<std::uint32_t> bias_sites;
    std::vector<std::uint32_t> bias_lower_sites;
    std::vector<std::uint32_t> range_sites;
    std::vector<std::uint32_t> a1_sites;
    std::vector<std::uint32_t> screen_x_sites;
    std::vector<std::uint32_t> slti_sites;
    std::vector<std::uint32_t> slti_lower_sites;
    std::vector<std::uint32_t> bltz_sites;
    std::vector<std::uint32_t> negsub_sites;
    std::vector<std::uint32_t> vxrange_sites;
    std::vector<std::uint32_t> depth_sites;
    std::vector<std::uint32_t> plane_nx_sites;
    std::vector<std::uint32_t> xclip_load_sites;
    std::vector<std::uint32_t> nclip_keep_sites;
    std::vector<std::uint32_t> nclip_exact_sites;
    std::vector<std::uint32_t> branch_keep_sites;
    std::vector<WidescreenCullKeepSite> cull_keep_sites;
    std::vector<WidescreenSxyCullSite> cull_sxy_sites; // at most 64
    std::vector<WidescreenCullScaleSite> cull_scale_sites;
    std::vector<WidescreenAngleSite> cull_angle_sites;
    std::vector<WidescreenAspectConeSite> aspect_cone_sites;
    AspectConeSettings aspect_cone;
    std::int32_t guard_pixels = 0;
    std::int32_t activation_guard_pixels = 0;
    std::vector<std::uint32_t> screen_w_imms{320, 321};
    std::vector<std::uint32_t> screen_h_imms{224, 241};
    std::vector<std::uint32_t> backdrop_x_sites;
    std::vector<std::uint32_t> backdrop_unsquash_funcs;
    std::vector<std::uint32_t> dome_call_sites;
    bool auto_screen_x = false;
    bool auto_backdrop = false;

    // Plain [widescreen] keys.
    bool full_2d = false;
    bool gte_game_mode = false;
    bool precise_nclip = false;
    std::uint32_t gameplay_state_addr = 0;
    std::vector<std::uint32_t> gameplay_state_values;
    bool native_wide = true;
    bool nw_hud_corners = false;
    std::uint32_t nw_left_hud_packet_lo = 0;
    std::uint32_t nw_left_hud_packet_hi = 0;
    bool nw_backdrop = false;
    bool clear_reveal = false;
    bool nw_flat_backdrop = false;
    bool nw_phase_backdrop = false;
    bool nw_textured_edges = false;
    std::int32_t nw_textured_edge_scale = 0; // 0, or 100..400
    bool nw_full_mirror = false;
    std::vector<WidescreenSignedBoundSite> signed_x_bound_sites;
    bool offer = true;
    bool offer_vulkan = false;
    bool adaptive_view = false;
    bool offer_ultrawide = false;
    Bg2dSettings bg2d;
    std::vector<std::uint32_t> bgez_sites;
    std::vector<std::uint32_t> clip_edge_x_load_sites;
    std::int32_t clip_edge_width = 0;                            // 0: not set, else 1..1024
    std::vector<WidescreenMaskedRejectSite> masked_reject_sites; // at most 256
    std::vector<DrawDistanceClampSite> draw_distance_clamp_sites;
    std::vector<ModImmediateSite> mod_immediate_sites;
    std::vector<WidescreenPackedXSite> packed_x_sites; // at most 256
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

// Generated-output stem from the executable string as written: its file name
// without a trailing ".bin" or ".exe" (any letter case).
std::string derive_out_stem(std::string_view exe_text);

// True when `word` is an ALU instruction that reads register `reg` (1..31).
bool draw_distance_clamp_reads(std::uint32_t word, std::uint32_t reg);

// Empty when the site may be offered to mods, else the first reason it may not.
std::string mod_immediate_site_error(const ModImmediateSite& site);

// Fingerprint of what generated code depends on; names the compiled-code
// cache directory, so its value must never drift between versions.
std::uint32_t overlay_codegen_config_hash(const GameConfig& cfg);

} // namespace VAVAdadizV4
