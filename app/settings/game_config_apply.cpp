/*
 * Finds the title's configuration file, loads it and spreads its values over the start record, the
 * title state, the host options and the setters of the renderer, input, timing and netplay code.
 * The entry point locates the file, records its path, and then runs the steps in a fixed order,
 * because later steps read what earlier ones stored. A start without a configuration is allowed
 * and goes on with the defaults. A failure part way through becomes an exit status; values already
 * handed out are not taken back.
 */
#include "app/settings/game_config_apply.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <system_error>

#include "app/app_switches.h"
#include "app/disc/disc_content.h"
#include "app/handover/regional_launcher.h"
#include "app/settings/runtime_paths.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_options.h"
#include "app/stages/startup_services.h"
#include "app/stages/wait_shortcuts.h"
#include "app/settings/host_options.h"
#include "codegen/host/codegen_host.h"
#include "config/user_settings.h"
#include "debug/reports/crash_trace.h"
#include "devices/sio/sio.h"
#include "enhance/widescreen.h"
#include "modrt/plan/launcher_provider.h"
#include "platform/platform_gamepad.h"
#include "frontend/present/netplay_present.h"
#include "frontend/frame/turbo_audio_sink.h"
#include "frontend/frontend_switches.h"
#include "frontend/session/mod_presentation.h"
#include "gpu/display_state.h"
#include "launcher/platform/boot_timing.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/sites/site_hooks.h"
#include "netplay/host_glue.h"
#include "machine/gte/gte_precision.h"
#include "machine/kernel/scheduler.h"
#include "machine/core/checksums.h"
#include "machine/memory/dirty_pages.h"
#include "modrt/plan/mod_runtime.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/routes/state_identity_digests.h"
#include "savestate/routes/tas_disc_relocation.h"

namespace fs = std::filesystem;
using VAVAdadizV4::GameConfig;
using VAVAdadizV4::RuntimeConfig;

namespace psx::app {
namespace {

// The one title state of the process. The steps below write to it directly, and other code reaches
// the same object through game_title_state().
GameTitleState s_title;
// The path game_config_path points into; it lives for the process.
std::string s_config_path_text;

// The setters take an int count. A larger size is held at INT_MAX, since converting it directly
// could give a negative or shortened count.
int count_of(size_t n) { return (int)std::min<size_t>(n, INT_MAX); }

// Makes the key for the serial table: "discs/Game 1.cue" becomes "GAME 1". Folder and extension
// are lost, so two images with the same stem share one entry. The cast to unsigned char is needed
// because toupper is undefined for negative values.
std::string upper_stem(const std::string& disc) {
    std::string stem = fs::path(disc).stem().string();
    for (char& c : stem) c = (char)std::toupper((unsigned char)c);
    return stem;
}

// Thrown past the load guard: the relocation was asked for and cannot be made.
struct RelocationRejected {};

// A cue-sheet image's disc digest in hex; empty for other images and unreadable ones.
std::string cue_digest_hex(const std::string& path) {
    // The digest array starts uninitialised, so the call's success is tested before anything reads
    // kind or digest.
    uint8_t kind = 0, digest[32];
    if (!input_route_session_asset_digest(path.c_str(), &kind, digest) || kind != 1) return {};
    return psx::sha256_hex(digest);
}

// Resuming a TAS state on another copy of the discs: the relocation file must belong to this
// game.toml and route, and every current disc must carry its recorded digest.
void tas_disc_relocation(const StartupOptions& opts) {
    // Does nothing when the switch is absent. Once a file is named, every condition below must
    // hold or the start is rejected; there is no partial relocation.
    const auto file = kAppSwitches.tas_disc_relocation.get();
    if (!file) return;
    const auto state = kAppSwitches.tas_resume_state.get();
    const auto compatible = kAppSwitches.tas_resume_compatible_build.get();
    char config_hex[SOURCE_STATEIO_HEX], route_hex[SOURCE_STATEIO_HEX];
    std::vector<std::string> current;
    // The order of the chain matters: the null and empty tests come before the values are used,
    // and the two hash calls fill config_hex and route_hex before the relocation loader reads
    // them.
    const bool ok = !file->empty() && state && !state->empty() && compatible && *compatible == "1" &&
                    opts.disc_path && *opts.disc_path &&
                    s_title.active_config_path &&
                    source_stateio_file_sha256(s_title.active_config_path->c_str(), config_hex) &&
                    source_stateio_route_sha256(route_hex) &&
                    psx_tas_disc_relocation::load(*file, config_hex, route_hex, s_title.all_discs, opts.disc_path,
                                                  cue_digest_hex, current);
    if (!ok) throw RelocationRejected{};
    // The new list is built aside and moved in after every check has passed, so a rejected
    // relocation leaves all_discs as it was.
    s_title.all_discs = std::move(current);
}

// Keeps two lists: all_discs is the whole set, and disc_roster is what this build may boot. With
// discs a, b, c and program_discs {2, 3}, all_discs stays {a, b, c}, the roster becomes {b, c} and
// the default disc is b. Without program_discs the roster is the whole set.
void apply_discs(const GameConfig& cfg, const StartupOptions& opts, GameStartValues& start) {
    GameTitleState& t = s_title;
    start.disc_roster.clear();
    for (const fs::path& d : cfg.discs) start.disc_roster.push_back(d.string());
    t.serial_by_stem.clear();
    // The two lists are paired by index up to the shorter one, so a title may give fewer serials
    // than discs. An empty serial makes no entry, and a repeated stem keeps the last serial.
    for (size_t i = 0; i < std::min(cfg.discs.size(), cfg.disc_serials.size()); ++i)
        if (!cfg.disc_serials[i].empty()) t.serial_by_stem[upper_stem(cfg.discs[i].string())] = cfg.disc_serials[i];
    if (!start.disc_roster.empty()) start.default_disc_path = start.disc_roster.front();
    t.all_discs = start.disc_roster;

    // Has to run after all_discs is filled and before the boot list is taken from it, so that the
    // boot list holds the relocated paths.
    tas_disc_relocation(opts);

    t.disc_serials = cfg.disc_serials;
    t.program_discs = cfg.program_discs;
    if (cfg.program_discs.empty()) return;
    std::vector<std::string> boot;
    // Disc numbers count from 1. Zero, negative numbers and numbers past the end of the set are
    // skipped; testing p >= 1 first keeps the cast from turning a negative number into a huge
    // index.
    for (int32_t p : cfg.program_discs)
        if (p >= 1 && (size_t)p <= t.all_discs.size()) boot.push_back(t.all_discs[(size_t)p - 1]);
    std::printf("vavadadiz: program of a %zu-disc set; this build boots %zu of them (first: set disc %d)\n",
                t.all_discs.size(), boot.size(), cfg.program_discs.front());
    start.disc_roster = boot;
    if (!boot.empty()) start.default_disc_path = boot.front();
}

// The match's local view sets the display aspect through the front end.
void install_netplay_aspect_neighbours() {
    // Takes the current set of callbacks, replaces three and puts the set back, so neighbours
    // installed by other code are kept. The aspect is read when the callback runs, not now, so
    // later changes to it are seen.
    psx::netplay::GlueNeighbours n = psx::netplay::glue_neighbours();
    n.set_fixed_aspect = [](uint32_t w, uint32_t h) { psx_mod_set_fixed_display_aspect(w, h); };
    n.set_adaptive_aspect = [](uint32_t w, uint32_t h) { psx_mod_set_adaptive_display_aspect(w, h); };
    n.display_aspect = [](int* w, int* h) {
        *w = psx::frontend::mod_presentation().aspect_w;
        *h = psx::frontend::mod_presentation().aspect_h;
    };
    psx::netplay::set_glue_neighbours(n);
}

// Step 3: disc and netplay facts.
void apply_disc_and_netplay(const GameConfig& cfg, const StartupOptions& opts, GameStartValues& start) {
    // The expectations are collected in the title state first and handed to the netplay code from
    // there, so both hold the same disc requirements.
    GameTitleState& t = s_title;
    start.audio_buffer_ms = (int)cfg.runtime.buffer_ms;
    t.netplay_disc_expect.require_full_cue = cfg.require_cue;
    t.netplay_disc_expect.track_count = cfg.required_tracks;
    t.netplay_disc_expect.require_leadout = cfg.has_required_leadout_lba;
    t.netplay_disc_expect.leadout_lba = cfg.required_leadout_lba;
    t.netplay_disc_expect.toc_fingerprint = cfg.required_disc_fp;
    std::map<std::string, std::string> disc_fps;
    for (size_t i = 0; i < cfg.netplay_required_disc_fps.size() && i < t.all_discs.size(); ++i)
        if (!cfg.netplay_required_disc_fps[i].empty())
            disc_fps[psx::netplay::disc_stem_key(t.all_discs[i])] = cfg.netplay_required_disc_fps[i];
    psx::netplay::set_disc_expect(t.netplay_disc_expect, disc_fps);

    t.split_viewport = cfg.local_viewport == "vertical_split";
    const std::string& aspect = cfg.local_viewport_aspect;
    // The words become the codes 1 to 4 that the netplay view takes. Any other text, the empty one
    // included, gives 0. The comparison is exact, so "Adaptive" is not recognised.
    t.viewport_aspect = aspect == "16:9"       ? 1
                        : aspect == "21:9"     ? 2
                        : aspect == "adaptive" ? 3
                        : aspect == "fixed"    ? 4
                                               : 0;
    psx::netplay::set_local_view_modes(t.split_viewport ? 1 : 0, t.viewport_aspect);
    psx::netplay::set_present_timing(psx::switches::kNetplayTiming.get());
    install_netplay_aspect_neighbours();
    psx::frontend::install_netplay_glue_neighbours();
    gpu_ws_set_local_viewport_width_sites(cfg.local_viewport_width_sites.data(),
                                          count_of(cfg.local_viewport_width_sites.size()));
    t.viewport_projection = cfg.local_viewport_renderer == "projection";
    // Native wide is asked for when the screen is split and the renderer word is not "projection".
    // A split title with the projection renderer gives 0, and so does an unsplit one with either
    // renderer.
    gpu_ws_set_local_viewport_native_wide(t.split_viewport && !t.viewport_projection ? 1 : 0);
    gpu_ws_set_local_viewport_state_gate(cfg.local_viewport_state_addr, cfg.local_viewport_state_values.data(),
                                         count_of(cfg.local_viewport_state_values.size()));

    // No netplay profile of a mod can ask for it in this build; the title decides alone.
    t.content_negotiation = cfg.content_negotiation;
    VAVAdadizV4::mod_runtime_set_netplay_content_negotiation(t.content_negotiation);
    VAVAdadizV4::mod_runtime_set_netplay_disc_check(
        [](const std::string& path, std::string* error) { return VAVAdadizV4::required_original_disc_matches(path, error); });

    // Can throw RelocationRejected, which skips all the remaining steps and ends the start with
    // status 2.
    apply_discs(cfg, opts, start);
}

// Step 4: runtime basics.
void apply_runtime_basics(const GameConfig& cfg, GameStartValues& start) {
    const RuntimeConfig& rc = cfg.runtime;
    // Values guarded by a has_ flag replace what start already holds only when the key was given;
    // otherwise the earlier value stands.
    if (rc.has_memcard_dir) start.state_dir = rc.memcard_dir;
    // Runs after apply_loaded has put the game's name in title_text, so a configured window title
    // wins over the name.
    if (rc.has_window_title) start.title_text = rc.window_title;
    text_xlate_init(cfg.project_root.string().c_str(), rc.language.c_str());
    start.language = rc.language;
    start.language_options = rc.languages;
    if (rc.has_disc_speed) start.disc_speed_text = rc.disc_speed;
    // Absent is stored as 0, so a value from an earlier load cannot linger here.
    start.instant_max_per_frame = rc.has_instant_max_per_frame ? rc.instant_max_per_frame : 0;
    start.warm_cd_routes = rc.warm_cd_routes;
}

// Step 5: deprecated keys, idle skip, event horizons.
void apply_deprecated_and_waits(const GameConfig& cfg) {
    const RuntimeConfig& rc = cfg.runtime;
    // The message names just the keys that were found: with both present it reads "turbo_loads /
    // offer_turbo_loads". The values themselves are not read.
    if (rc.has_turbo_loads || rc.has_offer_turbo_loads)
        std::printf(
            "vavadadiz: game.toml [runtime] %s%s%s is DEPRECATED and ignored; load acceleration is off unless "
            "the player enables the \"Fast Loading (host pacing)\" mod. Remove the key from game.toml.\n",
            rc.has_turbo_loads ? "turbo_loads" : "", rc.has_turbo_loads && rc.has_offer_turbo_loads ? " / " : "",
            rc.has_offer_turbo_loads ? "offer_turbo_loads" : "");
    // This switches the sink on and has no branch to switch it off, so a title without the key
    // leaves the current state alone.
    if (rc.turbo_audio_sink) {
        s_title.turbo_audio_sink = true;
        g_turbo_audio_sink_enabled = 1;
        std::printf("vavadadiz: turbo_audio_sink enabled (opt-in)\n");
    }
    // The shortcuts are installed by the call, and its lines report the outcome. fputs adds no
    // newline, so each line has to bring its own.
    for (const std::string& line : VAVAdadizV4::apply_wait_shortcuts(cfg)) std::fputs(line.c_str(), stdout);
}

// Step 6: video, presentation and timing defaults.
void apply_video_and_timing(const GameConfig& cfg) {
    const RuntimeConfig& rc = cfg.runtime;
    GameTitleState& t = s_title;
    // The whole runtime section is copied, because cfg is gone once loading ends and later stages
    // still need these defaults.
    t.runtime = rc;
    // Zero or a negative width keeps the width already in the title state.
    if (rc.window_width > 0) t.window_width = rc.window_width;
    // The automatic resolution brings dynamic resolution with it, even when its own key is off.
    t.dynamic_resolution = rc.internal_resolution == VAVAdadizV4::kResolutionAuto || rc.dynamic_resolution;
    // Adding 0.5 rounds to the nearest percent. In binary floating point 0.29 * 100 comes out just
    // under 29, and a bare cast would store 28.
    t.scanline_percent = (int)(rc.scanline_strength * 100.0 + 0.5);
    if (rc.fmv_skip_total_table != 0) t.fmv_skip_total_table = rc.fmv_skip_total_table;
    // Read from the configuration file by path, separately from cfg. It has to come before the
    // host options below, which copy it as fov_scale.
    t.projection_scale = psx_projection_scale_load_config(cfg.config_path.string().c_str());

    VAVAdadizV4::HostOptions& o = host_options();
    o.aa_mode = (int32_t)rc.antialiasing_mode;
    o.bloom = rc.bloom;
    o.post_shader = rc.post_shader;
    o.supersample_milli = (int32_t)rc.supersample_permille;
    // Both fields start from the same configured number; they are separate so that a later stage
    // can change one without losing the other.
    o.supersample_request_milli = (int32_t)rc.supersample_permille;
    // The _set mark tells an explicit value from the built-in one. Without the key neither field
    // is touched, so a value of 0 can still be a deliberate choice.
    if (rc.has_pgxp_tolerance) {
        o.pgxp_tolerance = (float)rc.pgxp_tolerance;
        o.pgxp_tolerance_set = 1;
    }
    if (rc.has_pgxp_position_fallback) {
        o.pgxp_position_fallback = rc.pgxp_position_fallback ? 1 : 0;
        o.pgxp_position_fallback_set = 1;
    }
    o.pgxp_preserve_projection = rc.pgxp_preserve_projection ? 1 : 0;
    o.pgxp_depth_buffer = rc.pgxp_depth_buffer ? 1 : 0;
    o.fmv_chroma_smoothing = rc.fmv_chroma_smoothing ? 1 : 0;
    o.fmv_crop_to_picture = rc.fmv_crop_to_picture ? 1 : 0;
    o.texture_lod = (int32_t)rc.texture_lod;
    o.anisotropy = rc.anisotropic_filtering;
    o.accurate_blending = rc.accurate_blending ? 1 : 0;
    o.dithering = (int32_t)rc.dithering;
    o.pgxp_color_correction = rc.pgxp_color_correction ? 1 : 0;
    o.pgxp_seam = (int32_t)rc.pgxp_seam;
    o.pgxp_depth_threshold = (float)rc.pgxp_depth_threshold;
    o.texture_window_batching = rc.texture_window_batching ? 1 : 0;
    o.frame_gen_method = (int32_t)rc.frame_generation_method;
    o.dynres_min = rc.dynamic_resolution_min;
    o.match_display_max_lines = (int32_t)rc.match_display_max_lines;
    o.supersample_disable_at_lines = (int32_t)rc.supersample_disable_at_lines;
    o.geometry_correction = rc.geometry_correction ? 1 : 0;
    o.perspective_texturing = rc.perspective_texturing ? 1 : 0;
    o.fov_scale = t.projection_scale;
    o.low_latency_input = rc.low_latency_input ? 1 : 0;
    // This setting also goes straight to the renderer; filling the host options alone would not
    // call it.
    gl_renderer_set_texture_window_batching(rc.texture_window_batching ? 1 : 0);

    // The scale record borrows this vector's storage, so all gates must be added before data() is
    // taken and the vector must live through the configure call.
    std::vector<PsxGuestCycleScaleGate> gates;
    for (const auto& g : rc.guest_cycle_scale_gate) gates.push_back({g.addr, g.size, g.mask, g.value});
    PsxGuestCycleScaleConfig scale{};
    scale.gated = rc.guest_cycle_scale_gated ? 1 : 0;
    scale.batch = rc.guest_cycle_scale_batch ? 1u : 0u;
    scale.gates = gates.data();
    scale.gate_count = (uint32_t)gates.size();
    scale.divisor = rc.guest_cycle_scale;
    scale.reader = gcs_gate_read_ram;
    psx_guest_cycle_scale_configure(&scale);
    // The divisor is read back and not taken from the configuration, so the message reports what
    // is in force. A value of 1 changes nothing and prints nothing; with 2, instructions charge
    // half of their guest cycles.
    const uint32_t in_force = psx_guest_cycle_scale_config();
    if (in_force != 1)
        std::fprintf(stderr,
                     "[timing] guest_cycle_scale %u%s%s (instructions charge 1/%u of their guest cycles; "
                     "VBlank/timers/CD/SPU/DMA unchanged)\n",
                     in_force, gates.empty() ? "" : ", RAM gate", rc.guest_cycle_scale_gated ? ", mod gate" : "",
                     in_force);
}

// Pulls one member out of every row, in row order. The site setters take parallel arrays with one
// count, so entry i of each column taken from a table belongs to the same site.
template <typename Rec, typename Field>
std::vector<uint32_t> column(const std::vector<Rec>& rows, Field f) {
    std::vector<uint32_t> out;
    out.reserve(rows.size());
    for (const Rec& r : rows) out.push_back((uint32_t)(r.*f));
    return out;
}

// The signed twin of column, for thresholds, extents and register numbers whose setters take
// int32_t.
template <typename Rec, typename Field>
std::vector<int32_t> signed_column(const std::vector<Rec>& rows, Field f) {
    std::vector<int32_t> out;
    out.reserve(rows.size());
    for (const Rec& r : rows) out.push_back((int32_t)(r.*f));
    return out;
}

// An empty list is passed on with a count of 0, so the setter is still told that the title has no
// such sites.
void set_list(void (*setter)(const uint32_t*, int), const std::vector<uint32_t>& list) {
    setter(list.data(), count_of(list.size()));
}

// Step 7: widescreen and guest site tables.
void apply_widescreen(const GameConfig& cfg) {
    GameTitleState& t = s_title;
    gpu_ws_set_auto_ui_squash(cfg.auto_ui_squash);
    gpu_ws_set_auto_ui_in_place(cfg.auto_ui_in_place);
    gpu_ws_set_auto_ui_proportional(cfg.auto_ui_proportional);
    // Kept in the title state as well as sent to the renderer, so that other start code can read
    // it back.
    t.auto_ui_proportional = cfg.auto_ui_proportional;
    gpu_ws_set_full_2d(cfg.full_2d);
    const auto& bg = cfg.bg2d;
    gpu_ws_bg2d_configure(bg.layer_base, bg.ring_base, bg.map_size_addr, bg.layer_stride_addr, bg.ring_cols,
                          bg.layer_count, bg.layer_struct_stride, bg.packet_cap);
    // The setter receives a bare array, so the meaning of an address is its position. Keep this
    // order, and change the count of 7 together with the list.
    const uint32_t bg_sites[] = {bg.count_site,        bg.startcol_site, bg.startx_site, bg.stream_left_site,
                                 bg.stream_right_site, bg.bufbase_site,  bg.cap_site};
    gpu_ws_bg2d_set_sites(bg_sites, 7);
    gpu_ws_set_gte_game_mode(cfg.gte_game_mode);
    gpu_ws_set_precise_nclip(cfg.precise_nclip);
    gpu_ws_set_gameplay_state_gate(cfg.gameplay_state_addr, cfg.gameplay_state_values.data(),
                                   count_of(cfg.gameplay_state_values.size()));

    t.native_wide = cfg.native_wide;
    t.sprite_anchor_addr = cfg.sprite_anchor_addr;
    t.hud_sprt_squash = cfg.hud_sprt_squash;
    gpu_ws_set_nw_hud_corners(cfg.nw_hud_corners);
    gpu_ws_set_nw_left_hud_packet_range(cfg.nw_left_hud_packet_lo, cfg.nw_left_hud_packet_hi);
    gpu_ws_set_nw_backdrop(cfg.nw_backdrop);
    gpu_ws_set_nw_flat_backdrop(cfg.nw_flat_backdrop);
    gpu_ws_set_nw_phase_backdrop(cfg.nw_phase_backdrop);
    gpu_ws_set_nw_textured_edges(cfg.nw_textured_edges, cfg.nw_textured_edge_scale);
    // The sense is reversed: asking for the full mirror switches the fast wide path off.
    gl_renderer_set_wide_fast(!cfg.nw_full_mirror);

    using VAVAdadizV4::WidescreenSignedBoundSite;
    // The pattern for the site tables below: each column comes from the same table, so all have
    // the same length and the count can be taken from the address column.
    const auto sb_addr = column(cfg.signed_x_bound_sites, &WidescreenSignedBoundSite::address);
    const auto sb_word = column(cfg.signed_x_bound_sites, &WidescreenSignedBoundSite::expected);
    gpu_ws_set_signed_x_bound_sites(sb_addr.data(), sb_word.data(), count_of(sb_addr.size()));

    gpu_ws_set_clear_reveal(cfg.clear_reveal);
    gpu_ws_set_cull_guard_pixels(cfg.guard_pixels);
    gpu_ws_set_activation_guard_pixels(cfg.activation_guard_pixels);

    gpu_ws_set_explicit_cull_sites(cfg.bias_sites.data(), count_of(cfg.bias_sites.size()), cfg.slti_sites.data(),
                                   count_of(cfg.slti_sites.size()), cfg.range_sites.data(),
                                   count_of(cfg.range_sites.size()));
    set_list(gpu_ws_set_slti_lower_cull_sites, cfg.slti_lower_sites);
    set_list(gpu_ws_set_bias_lower_cull_sites, cfg.bias_lower_sites);
    set_list(gpu_ws_set_negsub_cull_sites, cfg.negsub_sites);
    set_list(gpu_ws_set_vxrange_cull_sites, cfg.vxrange_sites);
    set_list(gpu_ws_set_depth_cull_sites, cfg.depth_sites);
    set_list(gpu_ws_set_plane_nx_sites, cfg.plane_nx_sites);
    set_list(gpu_ws_set_xclip_load_sites, cfg.xclip_load_sites);
    gpu_ws_set_branch_cull_sites(cfg.bltz_sites.data(), count_of(cfg.bltz_sites.size()), cfg.bgez_sites.data(),
                                 count_of(cfg.bgez_sites.size()), cfg.branch_keep_sites.data(),
                                 count_of(cfg.branch_keep_sites.size()));
    // An explicit width wins, then the first screen-width immediate, then 320. With
    // clip_edge_width 0 and screen_w_imms {384, 512} the result is 384.
    const int clip_edge_width = cfg.clip_edge_width != 0     ? cfg.clip_edge_width
                                : !cfg.screen_w_imms.empty() ? (int)cfg.screen_w_imms.front()
                                                             : 320;
    gpu_ws_set_clip_edge_x_load_sites(cfg.clip_edge_x_load_sites.data(), count_of(cfg.clip_edge_x_load_sites.size()),
                                      clip_edge_width);

    using VAVAdadizV4::WidescreenCullKeepSite;
    const auto keep_addr = column(cfg.cull_keep_sites, &WidescreenCullKeepSite::address);
    const auto keep_word = column(cfg.cull_keep_sites, &WidescreenCullKeepSite::expected);
    const auto keep_result = column(cfg.cull_keep_sites, &WidescreenCullKeepSite::result);
    gpu_ws_set_cull_keep_sites(keep_addr.data(), keep_word.data(), keep_result.data(), count_of(keep_addr.size()));

    // Four slots per site for the folds, whether the site has three vertices or four.
    std::vector<uint32_t> sxy_count, fold_addr, fold_word, fold_reg, cons_addr, cons_word;
    // Flattens the sites: vertex k of site i lands at i * 4 + k, so vertex 3 of the third site is
    // entry 11. Counts and consumer entries have one slot per site and are indexed by i alone.
    for (const auto& s : cfg.cull_sxy_sites) {
        sxy_count.push_back(s.vertex_count);
        for (size_t k = 0; k < 4; ++k) {
            // Each list is tested against its own length, and missing entries become 0. Skipping
            // them would shift the slots of all later sites.
            fold_addr.push_back(k < s.fold_addresses.size() ? s.fold_addresses[k] : 0);
            fold_word.push_back(k < s.fold_expected.size() ? s.fold_expected[k] : 0);
            fold_reg.push_back(k < s.vertex_regs.size() ? s.vertex_regs[k] : 0);
        }
        cons_addr.push_back(s.consumer_address);
        cons_word.push_back(s.consumer_expected);
    }
    gpu_ws_set_sxy_cull_sites(sxy_count.data(), fold_addr.data(), fold_word.data(), fold_reg.data(), cons_addr.data(),
                              cons_word.data(), count_of(sxy_count.size()));

    using VAVAdadizV4::WidescreenPackedXSite;
    const auto px_addr = column(cfg.packed_x_sites, &WidescreenPackedXSite::address);
    const auto px_word = column(cfg.packed_x_sites, &WidescreenPackedXSite::expected);
    gpu_ws_set_packed_x_sites(px_addr.data(), px_word.data(), count_of(px_addr.size()));

    using VAVAdadizV4::WidescreenMaskedRejectSite;
    const auto mr_addr = column(cfg.masked_reject_sites, &WidescreenMaskedRejectSite::address);
    const auto mr_word = column(cfg.masked_reject_sites, &WidescreenMaskedRejectSite::expected);
    const auto mr_mask = column(cfg.masked_reject_sites, &WidescreenMaskedRejectSite::reject_mask);
    gpu_ws_set_masked_reject_sites(mr_addr.data(), mr_word.data(), mr_mask.data(), count_of(mr_addr.size()));

    using VAVAdadizV4::WidescreenCullScaleSite;
    const auto cs_addr = column(cfg.cull_scale_sites, &WidescreenCullScaleSite::address);
    const auto cs_word = column(cfg.cull_scale_sites, &WidescreenCullScaleSite::expected);
    const auto cs_operand = column(cfg.cull_scale_sites, &WidescreenCullScaleSite::operand);
    const auto cs_half = signed_column(cfg.cull_scale_sites, &WidescreenCullScaleSite::half_extent);
    gpu_ws_set_cull_scale_sites(cs_addr.data(), cs_word.data(), cs_operand.data(), cs_half.data(),
                                count_of(cs_addr.size()));

    using VAVAdadizV4::WidescreenAngleSite;
    const auto an_addr = column(cfg.cull_angle_sites, &WidescreenAngleSite::address);
    const auto an_word = column(cfg.cull_angle_sites, &WidescreenAngleSite::expected);
    gpu_ws_set_angle_sites(an_addr.data(), an_word.data(), count_of(an_addr.size()));

    // These sites travel as an array of records, unlike the column tables above, so the
    // initialiser must follow the field order of PsxDrawDistanceClampSite.
    std::vector<PsxDrawDistanceClampSite> clamps;
    for (const auto& s : cfg.draw_distance_clamp_sites)
        clamps.push_back({s.address, s.expected, (uint32_t)s.reg, s.max});
    psx_draw_distance_set_clamp_sites(clamps.data(), count_of(clamps.size()));
    std::vector<PsxModImmediateSite> immediates;
    // A row has room for 16 values here; of 20 configured ones the first 16 are copied and the
    // rest are dropped. The row is zeroed first, so its unused places hold 0.
    for (const auto& s : cfg.mod_immediate_sites) {
        PsxModImmediateSite row{};
        row.address = s.address;
        row.expected_word = s.expected;
        row.slot = s.group;
        row.value_count = (uint32_t)std::min<size_t>(s.values.size(), 16);
        std::copy_n(s.values.begin(), row.value_count, row.values);
        immediates.push_back(row);
    }
    psx_mod_immediate_set_sites(immediates.data(), count_of(immediates.size()));

    using VAVAdadizV4::WidescreenAspectConeSite;
    // The per-site columns come from aspect_cone_sites, while the offsets, hysteresis and queue
    // limits come from the single aspect_cone record and apply to all the sites.
    const auto& cone = cfg.aspect_cone;
    const auto& sites = cfg.aspect_cone_sites;
    const auto ac_addr = column(sites, &WidescreenAspectConeSite::address);
    const auto ac_word = column(sites, &WidescreenAspectConeSite::expected);
    const auto ac_cos = signed_column(sites, &WidescreenAspectConeSite::cosine_threshold);
    const auto ac_obj = signed_column(sites, &WidescreenAspectConeSite::object_reg);
    const auto ac_x = signed_column(sites, &WidescreenAspectConeSite::x_reg);
    const auto ac_z = signed_column(sites, &WidescreenAspectConeSite::z_reg);
    const auto ac_y = signed_column(sites, &WidescreenAspectConeSite::y_reg);
    // Bytes are used because std::vector<bool> packs its elements and has no data() to hand to the
    // setter.
    std::vector<uint8_t> ac_guard;
    for (const auto& s : sites) ac_guard.push_back(s.queue_guard ? 1 : 0);
    gpu_ws_set_aspect_cone(ac_addr.data(), ac_word.data(), ac_cos.data(), ac_obj.data(), ac_x.data(), ac_z.data(),
                           ac_y.data(), ac_guard.data(), count_of(ac_addr.size()), cone.forward_addr,
                           cone.forward_offsets.data(), cone.object_type_offset, cone.hysteresis_pixels,
                           cone.queue_reserve, cone.queue_count_addrs.data(), cone.queue_capacities.data(),
                           cone.queue_type_masks.data());
    gte_ws_configure_dome_sites(cfg.dome_call_sites.data(), count_of(cfg.dome_call_sites.size()));
    gpu_ws_set_auto_hooks(cfg.auto_screen_x, cfg.auto_backdrop);
    set_list(gpu_ws_set_cull_screen_x_sites, cfg.screen_x_sites);
    // With both lists empty the setter is not called and whatever it had before stays. One
    // non-empty list is enough to send both. The backdrop list below is guarded in the same way.
    if (!cfg.screen_w_imms.empty() || !cfg.screen_h_imms.empty())
        gpu_ws_set_cull_imms(cfg.screen_w_imms.data(), count_of(cfg.screen_w_imms.size()), cfg.screen_h_imms.data(),
                             count_of(cfg.screen_h_imms.size()));
    if (!cfg.backdrop_x_sites.empty()) set_list(psx_ws_set_backdrop_sites, cfg.backdrop_x_sites);

    t.offer_vulkan = cfg.offer_vulkan;
}

// Gamepad actions a single button may be given: rewind, save-state menu, fast forward and
// its toggle.
int direct_shortcut_action(const std::string& name) {
    // The index in this list is the action code stored in the title state, so reordering the names
    // changes what a configured shortcut does. The match is exact, and the loop bound must follow
    // the number of names. An unknown name gives -1.
    static const char* const kActions[] = {"rewind", "save_state_menu", "fast_forward", "fast_forward_toggle"};
    for (int i = 0; i < 4; ++i)
        if (name == kActions[i]) return i;
    return -1;
}

// Step 8: input defaults.
void apply_input_defaults(const GameConfig& cfg, GameStartValues& start) {
    const RuntimeConfig& rc = cfg.runtime;
    GameTitleState& t = s_title;
    t.jogcon_force_feedback = rc.experimental_jogcon_force_feedback;
    if (t.jogcon_force_feedback)
        std::printf(
            "vavadadiz: EXPERIMENTAL JogCon force feedback on by the title's default (wheels only; the player "
            "setting overrides)\n");
    // The title can switch the chords off here but not on; otherwise the value already in the
    // title state stands.
    if (!rc.select_shortcuts) t.gamepad_chords = false;

    // Action and button are accepted together or not at all, so a bad name for either leaves the
    // whole shortcut as it was and prints a message.
    if (!rc.direct_shortcut.empty()) {
        const int action = direct_shortcut_action(rc.direct_shortcut);
        const int button = psx::platform::gamepad_button_from_name(rc.direct_shortcut_button.c_str());
        // The upper bound keeps the shift below inside 32 bits.
        if (action < 0 || button < 0 || button > 25) {
            std::fprintf(stderr, "vavadadiz: [controller] direct_shortcut '%s' / button '%s' not recognised; ignored\n",
                         rc.direct_shortcut.c_str(), rc.direct_shortcut_button.c_str());
        } else {
            t.direct_shortcut_action = action;
            t.direct_shortcut_button = button;
            // One number carries the button as a bit above a base of 1000: button 4 gives 1000 +
            // 16 = 1016.
            t.direct_shortcut_code = 1000u + (1u << button);
        }
    }

    if (rc.has_pad_modes) start.controller_mode = rc.p1_mode;
    if (rc.has_p1_device) start.controller_device = rc.p1_device;
    // One key sets both fields, so the first player and the general setting start from the same
    // dead zone.
    if (rc.has_deadzone) {
        t.p1_deadzone = (int32_t)rc.deadzone;
        t.deadzone = (int32_t)rc.deadzone;
    }
    // Port 2 is sent as 1 and any other number as 0. Without the key the call is left out, whereas
    // the analog setting below is sent regardless and is on when its key is absent.
    if (rc.has_multitap_port) sio_set_multitap_port(rc.multitap_port == 2 ? 1 : 0);
    sio_set_multitap_analog(rc.has_multitap_analog ? (rc.multitap_analog ? 1 : 0) : 1);
    sio_set_legacy_cfg(rc.legacy_pad_config ? 1 : 0);
    host_options().anti_deadzone = (int32_t)rc.anti_deadzone;
    host_options().jogcon_ffb_invert = rc.experimental_jogcon_force_feedback_invert;
    host_options().select_shortcuts = rc.select_shortcuts ? 1 : 0;
    // A title without the shortcuts keeps them off whatever the player's settings say.
    host_options().select_shortcuts_allowed = host_options().select_shortcuts;

    // The environment can force this on for a run; when the switch is off, the value already held
    // is kept.
    if (kAppSwitches.gl_force_cpu_present.get()) t.force_cpu_present = true;
}

// Step 9: paths, boot defaults and the text region.
void apply_paths_and_text_region(const GameConfig& cfg) {
    const RuntimeConfig& rc = cfg.runtime;
    GameTitleState& t = s_title;
    t.entry_pc = cfg.entry_pc;
    t.load_address = cfg.load_address;
    VAVAdadizV4::set_user_settings_install_root(cfg.project_root);
    VAVAdadizV4::mod_runtime_set_hide_hidden_features(rc.hide_hidden_mod_features);
    t.exe_path = cfg.exe_path.string();
    psx_hle_scheduler_set_default(rc.hle_scheduler ? 1 : 0);

    // Held in a named variable so that the c_str() pointer passed below stays valid for the whole
    // call.
    const std::optional<std::string> env = kAppSwitches.overlay_region_floor.get();
    // The present globals go in as the starting values, so a limit that no rule changes is written
    // back as it was.
    const TextRegion r =
        text_region_limits(cfg.load_address, cfg.text_size, rc.has_overlay_region_floor, rc.overlay_region_floor,
                           env ? env->c_str() : nullptr, {g_overlay_region_floor, g_text_image_lo});
    g_overlay_region_floor = r.floor;
    g_text_image_lo = r.text_lo;
    std::printf("vavadadiz: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n", r.floor,
                r.text_lo);
}

// Step 10: what the preparation worker is given.
void hold_worker_inputs(const GameConfig& cfg, const StartupOptions& opts, GameStartValues& start) {
    const RuntimeConfig& rc = cfg.runtime;
    // With the overlay cache off, start.worker is left unset and no worker inputs are collected.
    if (!rc.overlay_cache) return;
    OverlayWorkerInputs w;
    w.project_root = cfg.project_root;
    w.native_block = rc.overlay_native_block;
    w.config_hash = VAVAdadizV4::overlay_codegen_config_hash(cfg);
    w.autocompile_cmd = rc.overlay_autocompile_cmd;
    w.autocompile_cmd_tcc = rc.overlay_autocompile_cmd_tcc;
    w.capture_persist_dir = rc.overlay_capture_persist_dir;
    w.autocompile_enabled = rc.overlay_autocompile_enabled;
    w.autocompile_tcc_enabled = rc.overlay_autocompile_tcc_enabled;
    w.capture_history = rc.overlay_capture_history;
    // Depends on apply_loaded having stored the serial in start before calling this step.
    w.expected_serial = start.expected_serial;
    // A null pointer is turned into an empty text because building a std::string from null is
    // undefined. During a normal load the path has already been set by the caller.
    w.game_config_path = opts.game_config_path ? opts.game_config_path : "";
    start.worker = std::move(w);
}

// The facts that need no other code are stored first, then the numbered steps run. Two orders
// matter: the runtime step may replace the title text set here, and the worker inputs come last
// because they copy the serial from start. An exception from a step passes straight through to the
// caller.
void apply_loaded(const GameConfig& cfg, StartupOptions& opts, GameStartValues& start) {
    GameTitleState& t = s_title;
    if (!cfg.name.empty()) start.title_text = cfg.name;
    start.expected_serial = cfg.id;
    start.region_label = cfg.region;
    t.config_loaded = true;
    t.max_players = cfg.players;
    t.expected_serial = cfg.id;
    t.disc_crc_required = cfg.has_disc_crc;
    t.disc_crc = cfg.disc_crc;
    t.required_disc_sha256 = cfg.required_disc_sha256;
    t.required_disc_fps = cfg.required_disc_fps;

    apply_disc_and_netplay(cfg, opts, start);
    apply_runtime_basics(cfg, start);
    apply_deprecated_and_waits(cfg);
    apply_video_and_timing(cfg);
    apply_widescreen(cfg);
    apply_input_defaults(cfg, start);
    apply_paths_and_text_region(cfg);
    hold_worker_inputs(cfg, opts, start);
}

} // namespace

// Returns the live object and not a copy, so callers can change it and see later changes.
GameTitleState& game_title_state() { return s_title; }
// Assigns a fresh state over the old one, so references to the object stay valid while pointers
// into its strings or lists do not. The configuration path text is separate and is not cleared.
void game_title_state_reset() { s_title = GameTitleState{}; }

// Tries the places in a fixed order and stops at the first that applies: the option, the regional
// catalog, a file named after the program, then the general search for game.toml. No path and no
// regional_missing means that the start goes on without a configuration.
GameConfigLocation locate_game_config(const char* game_option, const char* argv0) {
    GameConfigLocation out;
    std::error_code ec;
    if (game_option) {
        fs::path p(game_option);
        // A path with a root directory is used as it stands. Another is searched for, and when the
        // search finds nothing it is returned unchanged, so that the loader fails on the name the
        // user typed.
        if (!p.has_root_directory()) {
            const fs::path found = resolve_existing_runtime_path(game_option, argv0);
            if (!found.empty()) p = found;
        }
        out.path = p;
        return out;
    }
    // With a regional catalog the file must lie beside the executable. If it does not, the later
    // places are not tried and the caller ends the start, so a backend cannot pick up a
    // configuration from elsewhere.
    if (!VAVAdadizV4::regional::profiles.empty()) {
        const fs::path backend_config = VAVAdadizV4::regional::self.parent_path() / "game.toml";
        // The error_code form does not throw: a folder that cannot be read counts as having no
        // such file.
        if (fs::is_regular_file(backend_config, ec))
            out.path = backend_config;
        else
            out.regional_missing = true;
        return out;
    }
    // "bin/game.exe" is cut to "game", which looks for "game.game.toml" beside the program. Only
    // an exact ".exe" is removed, so a program called "my.game" keeps its whole name. An empty
    // name skips this place.
    fs::path name = fs::path(argv0 ? argv0 : "").filename();
    if (name.extension() == ".exe") name = name.stem();
    if (!name.empty()) {
        const fs::path beside = exe_dir_from_argv(argv0) / (name.string() + ".game.toml");
        if (fs::is_regular_file(beside, ec)) {
            out.path = beside;
            return out;
        }
    }
    const fs::path above = resolve_existing_runtime_path("game.toml", argv0);
    if (!above.empty()) out.path = above;
    return out;
}

// The floor is taken from the end of the text, then the configuration key, then the environment,
// each replacing the last if it passes its test. Load address 0x80020000 with size 0x30000 gives
// floor 0x50000 and text_lo 0x20000; an environment value of 0x60000 then moves the floor alone.
TextRegion text_region_limits(uint32_t load_address, uint32_t text_size, bool has_floor, uint32_t floor_key,
                              const char* env_floor, TextRegion current) {
    // Drops the top three address bits, so that 0x80020000 and 0xA0020000, two views of the same
    // RAM, both become 0x20000.
    constexpr uint32_t kPhysical = 0x1FFFFFFFu;
    TextRegion r = current;
    const uint32_t text_end = (load_address + text_size) & kPhysical;
    // An end at or below 0x10000, as with a zero address and size, is not used and the current
    // floor stays.
    if (text_end > 0x10000u) r.floor = text_end;
    const uint32_t lo = load_address & kPhysical;
    // Compared with the floor as it stands before the two overrides, so a key or variable cannot
    // change whether text_lo is accepted. A load address of exactly 0x10000 fails the test and
    // keeps the current value.
    if (lo > 0x10000u && lo < r.floor) r.text_lo = lo;
    // Here 0x10000 itself is accepted, unlike the text end above. A smaller key is ignored.
    if (has_floor && (floor_key & kPhysical) > 0xFFFFu) r.floor = floor_key & kPhysical;
    // Comes last, so a usable variable wins over the configuration. Text without a number reads as
    // 0 and fails the test below.
    if (env_floor && *env_floor) {
        const uint32_t v = (uint32_t)std::strtoul(env_floor, nullptr, 0);
        // Bits 16 to 28 name a RAM address above the first 64 KB; anything else is no floor.
        if (v & 0x1FFF0000u) r.floor = v & kPhysical;
    }
    return r;
}

// Returns -1 to go on, 1 for a missing regional file or a failed load, and 2 for a rejected
// relocation. Finding no configuration at all also gives -1, with start left as the caller passed
// it.
int load_and_apply_game_config(StartupOptions& opts, const char* argv0, GameStartValues& start) {
    const GameConfigLocation where = locate_game_config(opts.game_config_path, argv0);
    if (where.regional_missing) {
        std::fprintf(stderr, "Missing regional backend game.toml\n");
        return 1;
    }
    if (where.path) {
        // The text lives in a static string because opts keeps a bare pointer to it. Both paths
        // are set before loading: the relocation step reads active_config_path and the worker step
        // reads opts.game_config_path.
        s_config_path_text = where.path->string();
        opts.game_config_path = s_config_path_text.c_str();
        s_title.active_config_path = *where.path;
        // Declared outside the try block because cfg is destroyed at its end and the name is
        // needed afterwards.
        std::string title_name;
        try {
            const GameConfig cfg = VAVAdadizV4::load_game_config(*where.path);
            // Several steps change global state, so an exception here leaves the earlier ones
            // applied; both handlers therefore end the start and do not try to go on.
            apply_loaded(cfg, opts, start);
            title_name = cfg.name;
            std::printf("vavadadiz: loaded game config %s (%s, %s)\n", s_config_path_text.c_str(), cfg.name.c_str(),
                        cfg.id.c_str());
        } catch (const RelocationRejected&) {
            std::fprintf(stderr, "tas-stateio: disc resource relocation rejected\n");
            return 2;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vavadadiz: failed to load --game %s: %s\n", s_config_path_text.c_str(), e.what());
            // The same facts go to standard error and to the refusal record, which is what the
            // player's report is drawn from.
            const std::string detail = "This program could not read its configuration file and cannot start.\n\n" +
                                       s_config_path_text + "\n\n" + e.what();
            // No box: the launcher has not run, and the player sees the report instead.
            psx_start_refusal_set("config_unreadable", "Configuration could not be read", detail.c_str());
            std::fprintf(stderr, "vavadadiz: start refused (%s)\n", "config_unreadable");
            // Marks the exit as a refusal, so that the crash trace can tell it from other ways of
            // ending.
            psx_crash_trace_set_exit_origin("start_refused");
            return 1;
        }
        launcher_boot_timing_mark("host:game_config_done");
        // Stored after a successful load; a configuration without a name keeps the title name
        // already there.
        if (!title_name.empty()) s_title.title_name = title_name;
        return -1;
    }
    // The same timing mark is set when there was no file, so the boot timeline has this point on
    // both successful paths.
    launcher_boot_timing_mark("host:game_config_done");
    return -1;
}

} // namespace psx::app
