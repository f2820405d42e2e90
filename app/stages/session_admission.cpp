/*
 * Admits a game session by running a fixed chain of steps over one SessionSetup, which each step
 * reads or fills for the next. A step returns -1 to go on or an exit status that ends the chain.
 * The order carries dependencies: the mod commit needs the chosen disc, the runtime reset starts
 * the committed plugins, the folder lock needs the settled card folder, and guest memory is built
 * last from the chosen BIOS. Steps that refuse the start note the warning count on entry, so that
 * refuse_start can tell whether the player has already been shown a warning.
 */
#include "app/stages/session_admission.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "app/bios/bios_choice.h"
#include "app/disc/disc_content.h"
#include "app/disc/disc_validation.h"
#include "machine/core/launch_timing.h"
#include "app/handover/launcher_warning.h"
#include "app/stages/program_set_lock.h"
#include "app/stages/run_preparation.h"
#include "app/settings/runtime_paths.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_options.h"
#include "codegen/bios/bios_registry.h"
#include "debug/rings/debug_hooks.h"
#include "debug/reports/last_run_report.h"
#include "devices/memcard/memcard.h"
#include "enhance/widescreen.h"
#include "frontend/input/bindings/keybinds.h"
#include "frontend/frame/load_acceleration.h"
#include "frontend/session/disc_tray.h"
#include "frontend/session/mod_presentation.h"
#include "frontend/input/pads/pad_input.h"
#include "frontend/present/present_cadence.h"
#include "frontend/present/present_paths.h"
#include "frontend/input/devices/rumble.h"
#include "frontend/video/internal_resolution.h"
#include "gpu/correction_switches.h"
#include "gpu/renderer.h"
#include "machine/clock/guest_clock.h"
#include "machine/cpu/dispatch/dispatch_state.h"
#include "machine/cpu/sites/site_hooks.h"
#include "machine/gte/pgxp.h"
#include "machine/memory/bus.h"
#include "machine/seams/debug.h"
#include "machine/seams/frontend.h"
#include "modrt/hooks/host_enhancements.h"
#include "modrt/hooks/audio_pacing.h"
#include "modrt/plan/mod_runtime.h"
#include "netplay/netplay_match.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "savestate/rewind/rewind.h"
#include "savestate/slots/savestate_services.h"
#include "startup/session_values.h"
#include "startup/session_video.h"

namespace fs = std::filesystem;

namespace psx::app {

namespace {

// Zero until the first session starts; advance_session_number never leaves it at zero.
uint64_t s_session_number = 0;

constexpr const char* kAlreadyRunningText =
    "Another program of this game is running from this folder. They share the same memory cards, so only one can "
    "run at a time.\n\nClose the other one, then start this one again.";

// The pointer must not be null, since rethrowing needs a stored exception. Anything not derived
// from std::exception carries no readable text and gets a fixed one.
std::string exception_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// A1.
int join_worker() {
    // Without a started worker there is nothing to wait for, and no join time is recorded.
    if (!preparation_worker_started()) return -1;
    VAVAdadizV4::HostLaunchTimingScope scope(HOST_LAUNCH_OVERLAY_JOIN);
    // Read before the join, so a warning raised while waiting counts as new when the start is
    // refused.
    const int warnings = start_warnings().count;
    const std::exception_ptr failure = join_preparation_worker();
    if (!failure) {
        // The scope is marked only on success; the failure path below leaves it unmarked.
        scope.mark_ok();
        return -1;
    }
    const std::string why = exception_text(failure);
    std::fprintf(stderr, "vavadadiz: overlay cache init failed: %s\n", why.c_str());
    refuse_start("overlay_cache", "Game could not start",
                 ("The cache of compiled game code could not be prepared, so the game cannot start.\n\n" + why).c_str(),
                 warnings);
    return 1;
}

// A2.
int choose_disc(SessionSetup& s) {
    const bool config_in_use = s.opts.game_config_path != nullptr;
    // With no game configuration, no disc option and no remembered path, the run goes on with an
    // empty drive and the resolver is not asked.
    if (!config_in_use && !s.opts.disc_path && s.disc_path.empty()) return -1;
    const int warnings = start_warnings().count;
    // The resolver's answer replaces the earlier path even when it is empty, so later steps see
    // either a resolved disc or none.
    s.disc_path = VAVAdadizV4::resolve_disc_for_runtime(s.disc_path, s.opts.disc_path, s.start.expected_serial,
                                                        s.argv0);
    if (!s.disc_path.empty()) return -1;
    // The explanation is read after the resolver has run. It is tested before the general case so
    // the player learns that the disc was the wrong one, not merely that none was selected.
    const std::string& wrong = VAVAdadizV4::disc_wrong_disc_explanation();
    if (!wrong.empty()) {
        refuse_start("wrong_disc", "Disc verification failed", wrong.c_str(), warnings);
        return 1;
    }
    // A disc named on the command line that cannot be used is refused too: starting
    // with an empty drive instead would look like a run of that disc.
    if (config_in_use || (s.opts.disc_path && *s.opts.disc_path)) {
        std::fprintf(stderr, "vavadadiz: no disc image selected; exiting.\n");
        refuse_start("no_disc", "No disc selected", "No disc image was selected, so the game cannot start.",
                     warnings);
        return 1;
    }
    // Reached without a game configuration when no disc option, or an empty one, was given and the
    // remembered path did not resolve. The session then starts with an empty drive.
    return -1;
}

// A3.
int commit_mods(const SessionSetup& s) {
    // Needs the disc path settled by choose_disc, because each commit call takes it. The scope is
    // marked only at the end, so every refusal leaves it unmarked.
    VAVAdadizV4::HostLaunchTimingScope scope(HOST_LAUNCH_RUNTIME_COMMIT);
    const int warnings = start_warnings().count;
    const std::string disc = s.disc_path.string();
    std::string error;
    if (s.netplay) {
        const bool negotiation = game_title_state().content_negotiation;
        bool ok;
        // A netplay profile decides first, whatever the negotiation setting. Without a profile, a
        // title with no content negotiation commits the netplay view, and one that has it takes
        // the direct route.
        if (psx_mod_netplay_profile())
            ok = VAVAdadizV4::mod_runtime_commit_netplay(disc, error);
        else if (!negotiation)
            ok = VAVAdadizV4::mod_runtime_commit_netplay_view(disc, error);
        else // no lobby match capabilities without a transport
            ok = VAVAdadizV4::mod_runtime_commit_for_direct_netplay(disc, error);
        if (!ok) {
            std::fprintf(stderr,
                         negotiation ? "vavadadiz: cannot apply netplay mods: %s\n"
                                     : "vavadadiz: cannot clear mods for netplay: %s\n",
                         error.c_str());
            refuse_start("mods", "Mods could not be switched off",
                         ("A netplay match runs without mods, and they could not be switched off, so the match "
                          "cannot start.\n\n" +
                          error)
                             .c_str(),
                         warnings);
            return 1;
        }
    } else if (!VAVAdadizV4::mod_runtime_commit(disc, error, true)) {
        std::fprintf(stderr, "vavadadiz: cannot launch with selected mods: %s\n", error.c_str());
        refuse_start("mods", "Mods could not be applied",
                     ("The game cannot start with the selected mods.\n\n" + error).c_str(), warnings);
        return 1;
    }
    scope.mark_ok();
    return -1;
}

// A5 and A6.
void apply_session_choices(SessionSetup& s) {
    // Runs after reset_session_runtime, so the renderer, title and folder given on the command
    // line are the last word before the BIOS and the lock are settled.
    text_xlate_set_language(s.start.language.c_str());
    // A negative option means none was given, and the renderer from the settings stays.
    if (s.opts.renderer >= 0) s.run.renderer = s.opts.renderer;
    if (s.opts.window_title) s.start.title_text = s.opts.window_title;
    if (s.opts.memcard_dir) {
        fs::path dir(s.opts.memcard_dir);
        // A relative folder is taken from the executable's folder, not the working directory.
        // Normalising is purely textual: "saves/../cards" becomes "cards" under the executable
        // without looking at the disk.
        if (dir.is_relative()) dir = exe_dir_from_argv(s.argv0) / dir;
        s.start.state_dir = dir.lexically_normal().string();
        // Card files settled earlier could lie in another folder, so both paths are emptied along
        // with the change of folder.
        s.start.card1_path.clear();
        s.start.card2_path.clear();
    }
}

// A7.
int choose_bios(SessionSetup& s) {
    const int warnings = start_warnings().count;
    s.session_bios = resolve_bios_for_runtime(s.opts.bios_path, s.argv0, s.opts.bios_chosen);
    if (!s.session_bios.empty()) return -1;
    std::fprintf(stderr, "vavadadiz: no BIOS selected; exiting.\n");
    // The kind tells a program with no seeded BIOS entries apart from one whose BIOS was not
    // chosen. The player reads the same text in both cases.
    refuse_start(psx_bios_registry_seeded_count() == 0 ? "setup_program" : "no_bios", "No PlayStation BIOS selected",
                 "No PlayStation BIOS was selected, so the game cannot start.", warnings);
    return 1;
}

// The folder the memory cards live in: the settled one, else the executable's.
fs::path card_folder(const SessionSetup& s) {
    return s.start.state_dir.empty() ? exe_dir_from_argv(s.argv0) : fs::path(s.start.state_dir);
}

// A8: every session holds its card folder. Two copies on one folder would each write
// back their whole card image over the other's saves; a program of a multi-program set
// shares the folder with the set's other programs the same way.
int take_program_set_lock(const SessionSetup& s) {
    // Must follow apply_session_choices, which may move the card folder; locking earlier could
    // hold a folder the session does not use.
    const int warnings = start_warnings().count;
    // Zero means the lock was not obtained. The temporary path lives until the end of this
    // condition, so the pointer stays valid for the whole call.
    if (psx_program_set_lock_acquire(card_folder(s).c_str()) != 0) return -1;
    psx_run_report_leave_to_other_copy();
    launcher_warning("Already running", kAlreadyRunningText);
    // The message is empty because the full text has just gone out through launcher_warning.
    refuse_start("already_running", "Already running", "", warnings);
    return 1;
}

// A9.
int prepare_session_disc(SessionSetup& s) {
    // An empty path is kept empty and not passed on, since it stands for a drive with nothing
    // mounted.
    s.session_disc = s.disc_path.empty() ? std::string() : VAVAdadizV4::session_disc_path(s.disc_path).string();
    psx::frontend::session_applied_video_reset();
    // The number advances before the content check below, so a session refused there has still
    // used one up.
    advance_session_number();
    mod_runtime_set_mounted_disc_resolver(nullptr, nullptr);
    psx::frontend::psx_disc_tray_reset_session();
    std::string error;
    // This refusal is printed only; nothing is recorded for the report.
    if (!VAVAdadizV4::required_original_disc_matches(s.disc_path, &error)) {
        std::fprintf(stderr, "vavadadiz: %s\n", error.c_str());
        return 1;
    }
    return -1;
}

// A10.
void reset_for_boot(const SessionSetup& s) {
    // Clears the clock, the frame count, the debug addresses and the nesting depths a previous
    // session may have left. It runs before guest memory is built, so the new boot counts from
    // zero.
    std::printf("vavadadiz runtime: loading BIOS from %s%s\n", s.session_bios.c_str(), "");
    std::fflush(stdout);
    psx_cycles_reset_for_boot();
    starvation_ring_reset();
    psx::frontend::present_session_reset();
    psx_netplay_cold_reset();
    s_frame_count = 0;
    g_debug_current_func_addr = 0;
    g_debug_last_store_pc = 0;
    g_call_unit_depth = 0;
    g_psx_dispatch_depth = 0;
    g_interp_call_nesting = 0;
}

// A11.
int activate_bios(const SessionSetup& s) {
    const int warnings = start_warnings().count;
    // Memory is built only after the BIOS has been accepted; a refusal leaves before memory_init.
    if (!validate_bios_for_launch(s.session_bios)) {
        std::fprintf(stderr, "vavadadiz: BIOS activate failed for %s%s\n", s.session_bios.c_str(), "");
        refuse_start("bios_mismatch", "PlayStation BIOS could not be used",
                     ("The PlayStation BIOS could not be made active, so the game cannot start.\n\n" + s.session_bios)
                         .c_str(),
                     warnings);
        return 1;
    }
    memory_init(s.session_bios.c_str());
    return -1;
}

// Gathers the title's projection and video-skip values into the record the frontend takes. With no
// active configuration path, config_path keeps its default.
psx::frontend::ProjectionConfig projection_config(const GameTitleState& title) {
    psx::frontend::ProjectionConfig c;
    c.vertical_split_viewport = title.split_viewport;
    c.projection_renderer = title.viewport_projection;
    c.projection_scale = title.projection_scale;
    c.sprite_anchor_addr = title.sprite_anchor_addr;
    c.hud_squash = title.hud_sprt_squash;
    c.fmv_total_table = static_cast<int>(title.fmv_skip_total_table);
    c.fmv_no_xa_hold = static_cast<int>(title.runtime.fmv_skip_no_xa_hold);
    if (title.active_config_path) c.config_path = title.active_config_path->string();
    return c;
}

} // namespace

SessionSetup session_setup_from(StartupOptions& opts, GameStartValues& start, RunSettings& run, const char* argv0) {
    // The initialisers follow the member order of SessionSetup, so a member added in the middle
    // shifts them. The first three are references: opts, start and run must outlive the setup.
    SessionSetup s{opts, start, run, argv0, false, {}, {}, {}, 0};
    s.netplay = session_is_netplay(opts);
    s.disc_path = start.default_disc_path;
    s.remembered_disc = start.selected_disc_number;
    return s;
}

bool session_is_netplay(const StartupOptions& opts) { return opts.netplay.enabled != 0; }

uint64_t session_number() { return s_session_number; }

// Publishes the new number to the session values as well. Both 0 and all ones are skipped:
// UINT64_MAX - 1 steps to UINT64_MAX and becomes 1, and UINT64_MAX wraps to 0 and also becomes 1.
uint64_t advance_session_number() {
    ++s_session_number;
    if (s_session_number == 0 || s_session_number == UINT64_MAX) s_session_number = 1;
    psx::startup::session_values().session_generation = s_session_number;
    return s_session_number;
}

void set_session_number_for_tests(uint64_t n) { s_session_number = n; }

// Clears first, then starts the plugins, then applies what they asked for. A reset moved below the
// plugin start would wipe the requests of the session being started.
bool reset_session_runtime(bool netplay, RunSettings& run, GameStartValues& start) {
    const GameTitleState& title = game_title_state();
    // 1. Mod hooks and sources of the previous session.
    mod_runtime_set_progress_hook(starvation_watchdog_heartbeat);
    psx_audio_sync_set_enabled(0);
    psx::frontend::mod_controller_source_reset();
    psx::frontend::mod_pad_transform_reset();
    // 2. The host's per-session values: mod requests (controller, load acceleration, disc
    // speed, texture override, bezel), rumble, and the title's save-state blocks.
    psx::frontend::mod_presentation_session_reset();
    psx::frontend::mod_rumble_reset();
    // Load acceleration starts off in every session; step 10 turns it on again when a mod asks for
    // it.
    g_turbo_loads_enabled = 0;
    psx::frontend::set_load_acceleration_settings({});
    // Starts from the title's own choice, which a mod's load acceleration may raise further down.
    g_turbo_audio_sink_enabled = title.turbo_audio_sink ? 1 : 0;
    psx_rewind_set_title_blocked(0);
    savestate_set_title_blocked(0);
    // 3.
    psx_mod_internal_resolution_reset();
    memcard_set_extension_codec(nullptr, nullptr);
    psx::frontend::psx_local_mouse_clear();
    psx_keybinds_clear_session_players();
    // 4.
    gr_set_texture_filter(psx::startup::session_video().texture_filter);
    // 5.
    gpu_ws_set_auto_ui_proportional(title.auto_ui_proportional ? 1 : 0);
    psx_mod_set_world_scene_predicate(nullptr);
    gpu_ws_set_native_scene_predicate(nullptr);
    psx_mod_set_retained_scene_predicate(nullptr);
    psx_mod_set_native_wide_projection_correction(0);
    psx_mod_set_adaptive_backdrop_preload(0);
    psx_mod_set_draw_distance_clamp(0);
    psx_mod_immediate_reset();
    psx_mod_set_guest_cycle_scale_gate(0);
    psx_pgxp_session_reset();
    psx_host_enh_reset();
    render_pass_reset_session();
    // The settings' presentation switches go in after the resets above and before the plugins
    // start.
    apply_presentation_switches(run);
    psx::frontend::set_projection_config(projection_config(title));
    psx::frontend::set_present_config(psx::frontend::PresentConfig{});
    // 6.
    gpu_ws_set_local_view_only(netplay && mod_runtime_netplay_view_active() ? 1 : 0);
    // The immediate session opens before the plugins are activated, and its validity is tested
    // once they have run.
    psx_mod_immediate_begin_session(netplay ? 1 : 0);
    if (!mod_runtime_activate_plugins()) {
        const char* why = mod_runtime_activation_error();
        std::fprintf(stderr, "vavadadiz: %s\n", why ? why : "mod plugins could not be started");
        return false;
    }
    // 7.
    start.audio_buffer_ms = psx_audio_sync_target(start.audio_buffer_ms);
    func_override_install();
    if (!psx_mod_immediate_session_valid()) {
        std::fprintf(stderr, "vavadadiz: immediate-selector enhancements are offline-only\n");
        return false;
    }
    // 8.
    std::string scope, error;
    const bool scoped = VAVAdadizV4::mod_runtime_savestate_scope(scope, error);
    // Failing to get a scope does not end the session: the fixed scope "invalid" is set and the
    // reset goes on.
    if (!scoped || !savestate_set_content_scope(scope.c_str())) {
        savestate_set_content_scope("invalid");
        // Save states stay off for the run; an unusable mod catalog costs the mods, not the run.
        std::fprintf(stderr, "vavadadiz: cannot establish save-state scope: %s\n", error.c_str());
    }
    // 9.
    if (netplay) {
        // Known only now, because the codec was cleared in step 3 and the plugins have run since.
        if (memcard_extension_codec_active()) {
            std::fprintf(stderr,
                         "vavadadiz: selected mod uses extended memory cards, which are unsupported in netplay\n");
            return false;
        }
        const DOZIzeNetplayProfile* profile = psx_mod_netplay_profile();
        // Without a profile, or with no aspect flags in it, the display aspect is left alone.
        // Otherwise 2 selects 21:9, 1 selects 16:9 and any other value 4:3.
        if (profile && profile->aspect_flags != 0) {
            const int aspect = psx_mod_netplay_aspect();
            if (aspect == 2)
                psx_mod_set_fixed_display_aspect(21, 9);
            else if (aspect == 1)
                psx_mod_set_fixed_display_aspect(16, 9);
            else
                psx_mod_set_fixed_display_aspect(4, 3);
        }
    }
    // Called offline too, with 0, so that a setting from an earlier netplay session does not carry
    // over.
    apply_netplay_local_viewport_aspect(netplay ? 1 : 0);
    // 10. A mod's load acceleration.
    const psx::frontend::ModPresentation& mods = psx::frontend::mod_presentation();
    // Negative means no mod asked, 0 means uncapped, and a positive value is the speed factor. A
    // multiplier of 4 with no release count gives 4.0 and the default release frames.
    if (mods.load_multiplier >= 0) {
        run.turbo_loads = true;
        const int release = mods.load_release_frames >= 0 ? mods.load_release_frames
                                                          : psx::frontend::kTurboLoadsReleaseFrames;
        g_turbo_loads_enabled = 1;
        psx::frontend::set_load_acceleration_settings({static_cast<double>(mods.load_multiplier), release});
        // Faster than real time the sound cannot keep pace: it goes to the sink.
        if (mods.load_multiplier > 1) g_turbo_audio_sink_enabled = 1;
        if (mods.load_multiplier == 0)
            std::printf("vavadadiz: mod selected uncapped load acceleration (%d release frames)\n", release);
        else
            std::printf("vavadadiz: mod selected %dx load acceleration (%d release frames)\n", mods.load_multiplier,
                        release);
    }
    return true;
}

// The first status of 0 or more ends admission, and the steps after it do not run. The session
// reset reports only success or failure, so its failure is turned into status 1 here.
int admit_session(SessionSetup& s) {
    if (const int st = join_worker(); st >= 0) return st;
    if (const int st = choose_disc(s); st >= 0) return st;
    if (const int st = commit_mods(s); st >= 0) return st;
    if (!reset_session_runtime(s.netplay, s.run, s.start)) return 1;
    apply_session_choices(s);
    if (const int st = choose_bios(s); st >= 0) return st;
    if (const int st = take_program_set_lock(s); st >= 0) return st;
    if (const int st = prepare_session_disc(s); st >= 0) return st;
    reset_for_boot(s);
    return activate_bios(s);
}

} // namespace psx::app
