/*
 * Settles the values one run uses and readies what must exist before the launcher or the game
 * starts. prepare_run layers its sources so that a later one wins: the title's values,
 * settings.toml, the environment switches, then the command line's memory card folder. Game
 * options and mods follow, and the preparation worker starts last. Results go into the caller's
 * start values and into shared run settings, host options and title state, so the order of the
 * calls decides the outcome. seed_launcher_baseline and the worker functions at the end serve
 * later stages.
 */
#include "app/stages/run_preparation.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include "app/app_switches.h"
#include "app/disc/disc_content.h"
#include "app/disc/disc_roster.h"
#include "app/disc/disc_validation.h"
#include "app/handover/extra_player_settings.h"
#include "app/settings/host_options.h"
#include "app/handover/launcher_decision.h"
#include "app/settings/runtime_paths.h"
#include "app/session_switches.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "app/stages/startup_routines.h"
#include "codegen/prepare/preparation_worker.h"
#include "config/file_replace.h"
#include "config/game_options.h"
#include "machine/cpu/sites/game_option_sites.h"
#include "config/player_settings_baseline.h"
#include "debug/reports/crash_trace.h"
#include "devices/sio/sio.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/devices/jogcon_haptic.h"
#include "frontend/session/mod_presentation.h"
#include "launcher/platform/boot_timing.h"
#include "modrt/disc/disc_identity.h"
#include "modrt/plan/mod_runtime.h"

namespace fs = std::filesystem;
using VAVAdadizV4::UserSettings;

namespace psx::app {

namespace {

// Holds what must outlive prepare_run: the text behind a raw path pointer in the options, and the
// worker with its inputs.
struct PreparationState {
    std::string bios_text; // what opts.bios_path points at once settings.toml named it
    psx::prepare::OverlayWorkerInputs worker_inputs;
    psx::prepare::OverlayWorkerThread worker;
    bool worker_started = false;
};
// One instance for the whole process, built on first use, so it does not depend on the order in
// which other statics are set up.
PreparationState& prep() {
    static PreparationState s;
    return s;
}

// A wheel that was pushing must let go at once when the player turns the feedback off.
void stop_jogcon_force_feedback() {
    psx::frontend::PlayerInput& p = psx::frontend::g_player;
    const psx::frontend::JogconFfbBackend backend = psx::frontend::psx_jogcon_haptic_backend(&p.haptic);
    // The stop callback may be missing, but the recorded feedback state is cleared either way, so
    // it agrees with a wheel at rest.
    if (backend.stop) backend.stop(backend.context);
    p.ffb_state[0] = p.ffb_state[1] = 0;
    p.ffb_playing = 0;
}

// NaN, infinities, zero and negative numbers fail; 8.0 itself still passes.
bool fov_in_range(double v) { return std::isfinite(v) && v > 0.0 && v <= 8.0; }

// The title's controller mode after game.toml, before the player's.
int32_t title_controller_mode(const GameTitleState& title) {
    // A title without pad modes of its own counts as mode 1.
    return title.runtime.has_pad_modes ? title.runtime.p1_mode : 1;
}

} // namespace

// Returns what the loader gave in every case and never stops the start. A file that cannot be read
// stays where it is, a broken or oversized one is moved aside, and both show a warning, which
// prepare_run's later refusal can take into account. The path is kept in run for
// seed_launcher_baseline.
UserSettings read_player_settings(const char* argv0, GameStartValues& start, RunSettings& run) {
    run.settings_path = exe_dir_from_argv(argv0) / "settings.toml";
    std::vector<std::string> ignored_values;
    UserSettings settings = VAVAdadizV4::load_user_settings(run.settings_path, &ignored_values);
    apply_extra_player_settings(settings, run.keep_intro, start.audio_buffer_ms);
    for (const std::string& value : ignored_values)
        std::fprintf(stderr, "vavadadiz: settings.toml: %s; the default is used\n", value.c_str());
    // An unreadable file gets its own message below only when parse_failed is set along with
    // read_failed.
    if (!settings.parse_failed) return settings;

    if (settings.read_failed) {
        // Not a broken file but one that cannot be read: moving it would not mend it.
        const std::string message =
            "settings.toml could not be read, so ALL settings in it were ignored this run (renderer, BIOS/disc "
            "paths, everything).\n\n" +
            settings.read_error + "\n\nIt was left in place:\n" + run.settings_path.string() +
            "\n\nMake it a readable file again, or move it away and set your options again from the launcher.";
        show_start_warning("Settings file ignored", message.c_str());
        return settings;
    }

    // Set aside under a name of its own: a copy set aside by an earlier run stays too.
    std::string why;
    // An empty result means the move failed, and the message then names the original path instead
    // of a new one.
    const fs::path bad = VAVAdadizV4::move_aside_numbered(run.settings_path, ".bad", &why);
    const std::string detail = bad.empty() ? "The broken file was left at:\n" + run.settings_path.string()
                                           : "The broken file was preserved as:\n" + bad.string();
    const std::string cause = settings.too_large ? "settings.toml is too large to be read (" + settings.read_error +
                                                       ")"
                                                 : std::string("settings.toml has a TOML syntax error");
    const std::string message =
        cause + ", so ALL settings in it were ignored this run (renderer, BIOS/disc paths, everything).\n\n" + detail +
        "\n\nFix the syntax error and restore the file, or set your options again from the launcher (a fresh "
        "settings.toml will be written).";
    show_start_warning("Settings file ignored", message.c_str());
    return settings;
}

namespace {

// The player's field of view, which the environment switch overrides.
void apply_fov_scale(const UserSettings& s, VAVAdadizV4::HostOptions& o) {
    // A value out of range is reported and leaves the scale as it was, so the title's or default
    // scale stays in force.
    if (s.has_fov_scale) {
        if (fov_in_range(s.fov_scale))
            o.fov_scale = s.fov_scale;
        else
            std::fprintf(stderr, "vavadadiz: settings.toml [video] fov_scale %g ignored (must be > 0 and <= 8)\n",
                         s.fov_scale);
    }
    // Comes second so that the environment wins over settings.toml. Text that does not parse
    // leaves the scale chosen above untouched.
    if (const auto env = kSessionSwitches.gte_fov_scale.get()) {
        double scale = 0;
        if (psx_projection_scale_parse(env->c_str(), &scale))
            o.fov_scale = scale;
        else
            std::fprintf(stderr, "vavadadiz: PSX_GTE_FOV_SCALE=\"%s\" ignored (must be a number > 0 and <= 8)\n",
                         env->c_str());
    }
}

// Keys the file still carries but this run ignores: say so rather than drop them silently.
void announce_ignored_keys(const UserSettings& s) {
    // Only a stale key set to true is announced; with false the player loses nothing by its being
    // ignored.
    if (s.has_turbo_loads && s.turbo_loads)
        std::printf(
            "vavadadiz: settings.toml [video] turbo_loads = true is DEPRECATED and ignored; enable the \"Fast "
            "Loading (host pacing)\" mod instead. The stale key is dropped on the next settings save.\n");
    if (s.legacy_boot_keys_ignored)
        std::printf(
            "vavadadiz: settings.toml has fast_boot or bios_hle lines but no settings_format = 2 line. The two "
            "lines are ignored and the game's own values are used. To choose a value yourself, save the settings "
            "once in the launcher and add the line again.\n");
    psx_crash_trace_note_settings(s.settings_format, VAVAdadizV4::kSettingsFormat, s.legacy_boot_keys_ignored ? 1 : 0);
}

// The saved disc, unless the command line named one, and which disc of a roster is chosen.
void apply_disc_choice(const UserSettings& s, const StartupOptions& opts, const char* argv0, GameStartValues& start) {
    // A disc named on the command line wins, so the saved path is not even resolved then.
    if (s.has_disc_path && !opts.disc_path)
        start.default_disc_path =
            VAVAdadizV4::resolve_persisted_disc_path(s.disc_path, exe_dir_from_argv(argv0)).string();

    // Clamps the saved number into the roster, which counts from 1: with three discs, 0 becomes 1
    // and 7 becomes 3.
    if (s.has_disc_selected && !start.disc_roster.empty()) {
        const int32_t n = (int32_t)start.disc_roster.size();
        start.selected_disc_number = s.disc_selected < 1 ? 1 : s.disc_selected > n ? n : s.disc_selected;
    }
    // Number and path have to name the same disc. A saved number picks the path; without one, the
    // number is worked out from the path. A roster of one disc leaves nothing to choose.
    if (!opts.disc_path && start.disc_roster.size() > 1) {
        if (s.has_disc_selected) {
            const fs::path chosen = VAVAdadizV4::resolve_selected_disc(start.disc_roster, start.selected_disc_number,
                                                                        start.default_disc_path);
            // When the chosen disc does not resolve, the path from before stays.
            if (!chosen.empty())
                start.default_disc_path = VAVAdadizV4::normalize_disc_path_for_launch(chosen).string();
        } else {
            // The index counts from 0 and the disc number from 1. A path outside the roster gives
            // a negative index and leaves the number alone.
            const int index = VAVAdadizV4::roster_index_for_disc(start.disc_roster, start.default_disc_path);
            if (index >= 0) start.selected_disc_number = index + 1;
        }
    }
}

// Paths replace the start values only when their key is present. apply_memcard_dir runs later and
// can override the folder and both card files.
void apply_memory_cards(const UserSettings& s, const char* argv0, GameStartValues& start, RunSettings& run) {
    if (s.has_memcard_dir) start.state_dir = anchor_card_path(argv0, s.memcard_dir).string();
    if (s.has_memcard_card1) start.card1_path = anchor_card_path(argv0, s.memcard_card1).string();
    if (s.has_memcard_card2) start.card2_path = anchor_card_path(argv0, s.memcard_card2).string();
    // A missing key means the card is in; only an explicit false takes it out. The second slot
    // follows the same rule.
    run.card1_enabled = !s.has_memcard_enable1 || s.memcard_enable1;
    run.card2_enabled = !s.has_memcard_enable2 || s.memcard_enable2;
}

void apply_jogcon_force_feedback(const UserSettings& s, RunSettings& run) {
    if (s.has_jogcon_force_feedback) {
        // Compares the old value with the new one, so the wheel is stopped only on the change from
        // on to off, and an unchanged setting prints nothing.
        const bool was = run.jogcon_force_feedback;
        run.jogcon_force_feedback = s.jogcon_force_feedback;
        if (was && !run.jogcon_force_feedback) stop_jogcon_force_feedback();
        if (was != run.jogcon_force_feedback)
            std::printf("vavadadiz: EXPERIMENTAL JogCon wheel force feedback %s (player setting)\n",
                        run.jogcon_force_feedback ? "on" : "off");
    }
}

} // namespace

// Lays the player's choices over the title's values. Nearly every key has a has_ flag, and a
// missing key keeps what was there before. The title's locked controller mode is applied at the
// very end, because it must undo choices taken earlier in this function.
void apply_player_settings(const UserSettings& s, StartupOptions& opts, const char* argv0, GameStartValues& start,
                           RunSettings& run) {
    GameTitleState& title = game_title_state();
    VAVAdadizV4::HostOptions& o = host_options();

    // Unlike most keys, a missing one is written as false here rather than leaving the old value.
    // It must be settled before decide_launcher, which takes it as input.
    run.skip_launcher = s.has_skip_launcher && s.skip_launcher;
    decide_launcher(opts, run.skip_launcher);

    if (s.has_renderer) {
        run.renderer = s.renderer;
        run.renderer_from_settings = true;
        // Renderer 2 is Vulkan and 1 is OpenGL. The fallback still counts as the player's choice:
        // renderer_from_settings stays true.
        if (run.renderer == 2 && !title.offer_vulkan) {
            run.renderer = 1;
            std::printf(
                "vavadadiz: settings requested Vulkan, but this game does not offer Vulkan in the launcher; using "
                "OpenGL.\n");
        }
    }
    // An empty name counts as no name, so it neither replaces the current one nor marks it as set.
    // The lobby address below treats empty text the same way.
    if (s.has_player_name && !s.player_name.empty()) {
        run.player_name = s.player_name;
        run.player_name_set = true;
    }
    if (s.has_lobby_url && !s.lobby_url.empty()) run.lobby_url = s.lobby_url;
    if (s.has_window_width) run.window_width = (uint32_t)s.window_width;

    apply_fov_scale(s, o);

    if (s.has_auto_skip_fmv) run.auto_skip_fmv = s.auto_skip_fmv;
    announce_ignored_keys(s);

    if (s.has_fast_boot) run.fast_boot = s.fast_boot;
    if (s.has_bios_hle) run.bios_hle = s.bios_hle;
    // Copied even when false, so later code can tell a value the player chose from one the title
    // supplied.
    run.has_fast_boot = s.has_fast_boot;
    run.has_bios_hle = s.has_bios_hle;

    if (s.has_fullscreen) run.fullscreen = s.fullscreen;
    if (s.has_aspect_ratio) {
        run.aspect_w = s.aspect_ratio_w;
        run.aspect_h = s.aspect_ratio_h;
    }

    // The position in this table is the action number: it selects the slot in run.pads and is
    // passed to valid_hotkey_pad. Reordering the rows would give one action's button to another.
    const std::pair<bool, int32_t> pads[4] = {{s.has_rewind_pad, s.rewind_pad},
                                              {s.has_save_state_menu_pad, s.save_state_menu_pad},
                                              {s.has_fast_forward_pad, s.fast_forward_pad},
                                              {s.has_fast_forward_toggle_pad, s.fast_forward_toggle_pad}};
    for (int a = 0; a < 4; ++a)
        if (pads[a].first) run.pads[a] = valid_hotkey_pad(pads[a].second, a, title);

    if (s.has_fast_forward_speed) run.fast_forward_speed = rounded_fast_forward_speed(s.fast_forward_speed);
    if (s.has_fast_forward_mode) run.fast_forward_toggle = s.fast_forward_toggle;

    // A positional argument on the command line keeps its priority over the saved BIOS path, and
    // an empty saved path is no choice.
    if (s.has_bios_path && !s.bios_path.empty() && !opts.positional_taken) {
        prep().bios_text = anchor_on_exe_dir(argv0, s.bios_path).string();
        // bios_path only borrows the characters of bios_text. Assigning bios_text again without
        // refreshing this pointer would leave it dangling.
        opts.bios_path = prep().bios_text.c_str();
        opts.bios_chosen = true;
    }

    apply_disc_choice(s, opts, argv0, start);

    apply_memory_cards(s, argv0, start, run);

    apply_jogcon_force_feedback(s, run);

    if (s.has_multitap) run.multitap = s.multitap;
    if (s.has_multitap_analog) {
        run.multitap_analog = s.multitap_analog;
        // The serial port code keeps its own copy of this choice, so each change to
        // run.multitap_analog in this function is passed on to it.
        sio_set_multitap_analog(run.multitap_analog ? 1 : 0);
    }
    if (s.has_language) start.language = s.language;
    if (s.has_pad_device[0]) start.controller_device = s.pad_device[0];
    if (s.has_pad_mode[0]) start.controller_mode = s.pad_mode[0];
    if (s.has_pad_deadzone[0]) title.p1_deadzone = s.pad_deadzone[0];
    if (s.has_deadzone) title.deadzone = s.deadzone;
    // Either mouse key marks the mouse as set by the player, even when its value equals the one
    // already in force.
    if (s.has_mouse_sensitivity) {
        o.mouse_sensitivity = s.mouse_sensitivity;
        run.mouse_player_set = true;
    }
    if (s.has_mouse_capture) {
        o.mouse_capture = s.mouse_capture;
        run.mouse_player_set = true;
    }

    run.player_settings_applied = true;
    // The choice is stored twice, in the run settings and as 0 or 1 in the host options. Any code
    // that changes one must change the other, as apply_presentation_switches does.
    if (s.has_low_latency_input) {
        run.low_latency_input = s.low_latency_input;
        o.low_latency_input = s.low_latency_input ? 1 : 0;
    }
    if (s.has_render_thread) run.render_thread = s.render_thread;
    if (s.has_present_thread) run.present_thread = s.present_thread;
    if (s.has_frame_generation) run.frame_generation = s.frame_generation;
    if (s.has_vsync) run.vsync = s.vsync;
    if (s.has_frame_interpolation) run.frame_interpolation = s.frame_interpolation;
    if (s.has_frame_interpolation_fps) run.frame_interpolation_fps = s.frame_interpolation_fps;

    // Has to follow the player's controller_mode above, which it overwrites. A locked title
    // without pad modes ends up with mode 1; one locked to mode 2 also loses the multitap's analog
    // setting, whatever the player chose.
    if (title.runtime.lock_mode) {
        start.controller_mode = title_controller_mode(title);
        if (start.controller_mode == 2) {
            run.multitap_analog = false;
            sio_set_multitap_analog(0);
        }
    }
}

// Runs after apply_player_settings so that a switch in the environment beats the saved value. An
// unset switch changes nothing.
void apply_presentation_switches(RunSettings& run) {
    if (run.auto_skip_fmv) {
        std::printf("vavadadiz: Skip FMVs is mod-owned on PSX; ignoring the legacy Settings value\n");
        run.auto_skip_fmv = false;
    }
    if (run.turbo_loads) {
        std::printf("vavadadiz: Turbo loads is mod-owned on PSX; ignoring the legacy value\n");
        run.turbo_loads = false;
    }
    // Any number other than 0 turns it on, and both copies of the setting are updated together.
    if (const auto v = kAppSwitches.low_latency_input.get()) {
        run.low_latency_input = *v != 0;
        host_options().low_latency_input = *v != 0 ? 1 : 0;
    }
    if (const auto v = kAppSwitches.vsync.get()) run.vsync = *v;
    if (const auto v = kAppSwitches.smooth_60fps.get()) {
        g_smooth_60fps = *v != 0;
        psx_smooth_60fps_set(*v != 0 ? 1 : 0); // the present path's switch
    }
    if (const auto v = kAppSwitches.frame_interpolation.get()) run.frame_interpolation = *v != 0;
    // Accepts 0 or a rate from 90 up: 120 is taken, while 60 is passed over without a message and
    // the earlier rate stays.
    if (const auto v = kAppSwitches.frame_interpolation_fps.get())
        if (*v == 0 || *v >= 90) run.frame_interpolation_fps = *v;
}

// Returns false only after it has refused the start. Without the option it changes nothing and
// returns true, leaving the folder from settings.toml in place.
bool apply_memcard_dir(const StartupOptions& opts, const char* argv0, GameStartValues& start, RunSettings& run,
                       int warnings_before) {
    if (!opts.memcard_dir) return true;
    fs::path dir(opts.memcard_dir);
    // A relative folder is taken from the executable's folder, not from the working directory.
    if (dir.is_relative()) dir = exe_dir_from_argv(argv0) / dir;
    dir = dir.lexically_normal();
    start.state_dir = dir.string();
    // Card files named in settings.toml would otherwise stay in use outside the folder given on
    // the command line.
    start.card1_path.clear();
    start.card2_path.clear();
    run.memcard_dir_given = true;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Covers a path that already exists as something other than a folder, in case creating it
    // reported no error.
    if (!ec && !fs::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec) {
        std::printf("vavadadiz: CLI writable-state directory = %s\n", start.state_dir.c_str());
        return true;
    }
    const std::string why = ec.message();
    std::fprintf(stderr, "vavadadiz: cannot create --memcard-dir %s: %s\n", start.state_dir.c_str(), why.c_str());
    const std::string message = "The folder for memory cards could not be created, so the game cannot start.\n\n" +
                                start.state_dir + "\n\n" + why;
    refuse_start("memcard_dir", "Save folder could not be created", message.c_str(), warnings_before);
    return false;
}

// Needs the final state folder, since the saved values are kept there; prepare_run therefore calls
// it after the folder and its fallback are settled. With no game configuration, no options or a
// file that does not load, persistence stays unarmed and the run goes on.
void arm_game_options(const StartupOptions& opts, const GameStartValues& start) {
    if (!opts.game_config_path) return;
    const fs::path file = fs::path(opts.game_config_path).parent_path() / "game_options.toml";
    VAVAdadizV4::GameOptions loaded;
    try {
        loaded = VAVAdadizV4::load_game_options(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vavadadiz: game_options.toml ignored: %s\n", e.what());
        return;
    }
    if (loaded.options.empty()) return;
    // Parallel lists: the same index in all five describes one option. The names are pointers into
    // loaded, so its options must not change while the lists are in use.
    std::vector<uint32_t> addresses;
    std::vector<uint8_t> sizes;
    std::vector<const char*> names;
    std::vector<int32_t> minimums, maximums;
    for (const VAVAdadizV4::GameOption& g : loaded.options) {
        addresses.push_back(g.addr);
        sizes.push_back((uint8_t)g.size);
        names.push_back(g.name.c_str());
        // An option without a range gets the whole int32 span, so its limits exclude no value.
        minimums.push_back(g.has_range ? (int32_t)g.min : INT32_MIN);
        maximums.push_back(g.has_range ? (int32_t)g.max : INT32_MAX);
    }
    // Named after the disc's serial to keep games that share a folder apart; without a serial the
    // file is game.options.
    const std::string stem = start.expected_serial.empty() ? "game" : start.expected_serial;
    const std::string path = (fs::path(start.state_dir) / (stem + ".options")).string();
    const int count = (int)addresses.size();
    game_options_configure(path.c_str(), addresses.data(), sizes.data(), names.data(), minimums.data(), maximums.data(),
                           count);
    // The list compiled code was generated for (the configuration hash counts it).
    const std::vector<uint32_t> store_pcs = VAVAdadizV4::game_option_store_sites(loaded);
    psx_game_option_set_store_sites(store_pcs.data(), (int)store_pcs.size());
    std::printf("vavadadiz: game options persistence armed (%d field(s)) -> %s\n", count, path.c_str());
}

namespace {

// The disc checks are handed over as callbacks before the mod runtime is initialized, so they are
// in place when it starts. A failure is only printed, and the run continues without mods.
void initialize_mods(const char* argv0, const GameStartValues& start) {
    const GameTitleState& title = game_title_state();
    VAVAdadizV4::ModDiscIdentity identity;
    identity.content_sha256 = [](const fs::path& image, std::string& digest, std::string* error) {
        return VAVAdadizV4::disc_content_sha256(image, digest, error);
    };
    identity.required_content_matches = [](const fs::path& image, std::string* error) {
        return VAVAdadizV4::required_original_disc_matches(image, error);
    };
    identity.requires_disc_digest = [] { return !VAVAdadizV4::required_disc_sha256().empty(); };
    VAVAdadizV4::mod_runtime_set_disc_identity(std::move(identity));
    std::string error;
    if (!VAVAdadizV4::mod_runtime_initialize(exe_dir_from_argv(argv0) / "mods", start.expected_serial, title.entry_pc,
                                             title.exe_path, error))
        std::fprintf(stderr, "vavadadiz: mods unavailable: %s\n", error.c_str());
}

// Without worker inputs no thread is started, and preparation_worker_started keeps answering
// false.
void start_preparation_worker(const char* argv0, const GameStartValues& start) {
    launcher_boot_timing_mark("host:pre_overlay_worker");
    if (!start.worker) return;
    const OverlayWorkerInputs& w = *start.worker;
    // Filled in place inside the static state, so the inputs outlive this call and stay available
    // to the running thread.
    psx::prepare::OverlayWorkerInputs& in = prep().worker_inputs;
    in.program_path = argv0 ? argv0 : "";
    in.exe_dir = exe_dir_from_argv(argv0);
    in.project_root = w.project_root;
    in.game_id = w.expected_serial;
    in.capture_history = w.capture_history;
    in.capture_history_dir = w.capture_persist_dir;
    in.config_hash = w.config_hash;
    in.native_block_list = w.native_block;
    // Taken from the title's runtime values, unlike most other inputs, which come from the start
    // values.
    in.backend = game_title_state().runtime.overlay_backend;
    if (!w.game_config_path.empty()) in.game_toml_path = w.game_config_path;
    // An empty command counts as not given. The tcc command below has a flag of its own, so either
    // can be given without the other.
    in.autocompile_cmd_given = !w.autocompile_cmd.empty();
    in.autocompile_cmd = w.autocompile_cmd;
    in.tcc_autocompile_cmd_given = !w.autocompile_cmd_tcc.empty();
    in.tcc_autocompile_cmd = w.autocompile_cmd_tcc;
    try {
        prep().worker.start(in);
    } catch (const std::system_error& e) {
        // Keeps the error code but replaces the text, and lets the failure leave prepare_run as an
        // exception rather than as a status.
        throw std::system_error(e.code(), "thread constructor failed");
    }
    // Reached only when the thread really started, because a failure above has already thrown.
    prep().worker_started = true;
}

} // namespace

// Returns -1 when the start may go on and 1 when it was refused, so a caller must not take -1 for
// an error. Each step reads what the earlier ones settled, and moving one changes which source
// wins.
int prepare_run(StartupOptions& opts, const char* argv0, GameStartValues& start) {
    RunSettings& run = run_settings();
    // The title's values form the base. They have to be in place first, because the player's
    // settings overwrite only the keys the file holds.
    run_settings_from_title(run, game_title_state());
    // A warning shown from here on (a broken settings.toml) is what a refusal below reports.
    const int warnings_before = start_warnings().count;

    const UserSettings settings = read_player_settings(argv0, start, run);
    apply_player_settings(settings, opts, argv0, start, run);
    apply_presentation_switches(run);
    if (!apply_memcard_dir(opts, argv0, start, run, warnings_before)) return 1;
    // The fallback waits until settings.toml and the command line have both had their say, so
    // every later step sees a folder that is not left unset.
    if (start.state_dir.empty()) start.state_dir = exe_dir_from_argv(argv0).string();
    arm_game_options(opts, start);
    initialize_mods(argv0, start);
    // From the worker on (its compiler children, the launcher) a signal is recorded and the
    // run ends at its next frame or the launcher's next pass.
    psx_soft_exit_startup_done();
    start_preparation_worker(argv0, start);
    return -1;
}

// Gives the launcher the values it starts from, then reads the file again and takes only the two
// card switches from it. As in apply_memory_cards, a card is out only when its key is present and
// false.
void seed_launcher_baseline(const GameStartValues& start, RunSettings& run) {
    auto baseline = VAVAdadizV4::player_settings_baseline(host_options(), run.fast_boot, run.bios_hle, run.keep_intro,
                                                          start.audio_buffer_ms, start.state_dir);
    VAVAdadizV4::player_settings_configure(run.settings_path, std::move(baseline));
    const UserSettings again = VAVAdadizV4::load_user_settings(run.settings_path);
    run.card1_enabled = !again.has_memcard_enable1 || again.memcard_enable1;
    run.card2_enabled = !again.has_memcard_enable2 || again.memcard_enable2;
}

// Passes on as a value what the worker's join returns, so the caller decides whether and where to
// rethrow it.
std::exception_ptr join_preparation_worker() { return prep().worker.join(); }
bool preparation_worker_started() { return prep().worker_started; }

} // namespace psx::app
