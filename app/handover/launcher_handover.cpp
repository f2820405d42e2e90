/*
 * Runs the launcher window before a session and carries the player's choices back into the run.
 * The values in effect become a settings record, the record is packed into a C settings block, and
 * the window works on that block beside a game-info record. Play reads the block back and copies
 * it into the run settings, title state, start values and start-up options; closing only saves it;
 * relaunch and stop leave without reading it. Each stage needs the one before: seed the record,
 * pack the block, fill the game info, show the window, read back, then adopt and save.
 */
#include "app/handover/launcher_handover.h"

#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "app/bios/bios_lookup.h"
#include "app/disc/disc_validation.h"
#include "app/handover/extra_player_settings.h"
#include "app/settings/host_options.h"
#include "app/handover/launcher_bios_and_card_callbacks.h"
#include "app/handover/launcher_disc_callbacks.h"
#include "app/handover/launcher_game_info.h"
#include "app/handover/launcher_settings_block.h"
#include "app/stages/run_preparation.h"
#include "app/stages/run_settings.h"
#include "app/settings/runtime_paths.h"
#include "app/session_switches.h"
#include "app/stages/startup_options.h"
#include "app/stages/startup_routines.h"
#include "codegen/bios/bios_module.h"
#include "codegen/bios/bios_registry.h"
#include "codegen/host/codegen_host.h"
#include "config/pad_mode.h"
#include "config/player_settings_baseline.h"
#include "debug/reports/crash_trace.h"
#include "devices/sio/sio.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "launcher/platform/boot_timing.h"
#include "launcher/launcher_c_api.h"
#include "netplay/lobby_client.h"
#include "netplay/netplay_config.h"
#include "startup/session_values.h"

namespace fs = std::filesystem;
using VAVAdadizV4::UserSettings;

namespace psx::app {

namespace {

// Texts the start-up record points at once the launcher chose them; they live for the process.
struct HandoverTexts {
    std::string bios_path;
    std::string disc_path;
};
// A function-local static, so the strings exist from the first use on and the pointers handed to
// the start-up options stay valid after the hand-over returns.
HandoverTexts& texts() {
    static HandoverTexts t;
    return t;
}

bool module_supported(const char* argv0) {
    const std::string dir = exe_dir_from_argv(argv0).string();
    return psx_bios_module_supported(dir.c_str()) != 0;
}

// One of three conditions is enough: a selectable BIOS, a module that can be built from the
// program's folder, or an empty registry. When none holds, no BIOS is put in the record and
// read_back_settings_block clears whatever path the block carries.
bool bios_choice_offered(const char* argv0) {
    return psx_bios_has_selectable() || module_supported(argv0) || psx_bios_registry_count == 0;
}

// Canonical form needs an existing file, so a failure falls back to the plain absolute path. The
// second call reuses ec, and nothing is reported to the caller.
fs::path canonical_or_absolute(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    if (ec) c = fs::absolute(p, ec);
    return c;
}

// H4: the BIOS the launcher shows first.
void launcher_bios_path(const StartupOptions& opts, const char* argv0, UserSettings& rec) {
    // A BIOS chosen at start-up wins over the one remembered in bios.cfg; the remembered one is
    // read only when none was chosen.
    const fs::path named = opts.bios_chosen ? fs::path(opts.bios_path) : read_cached_path(argv0, "bios.cfg");
    const fs::path resolved = named.empty() ? fs::path() : resolve_bios_path(named.string().c_str(), argv0);
    std::error_code ec;
    // The seeded path is dropped first, so every early return below leaves either a file that was
    // checked or no BIOS at all.
    rec.bios_path.clear();
    rec.has_bios_path = false;
    if (!resolved.empty() && fs::is_regular_file(resolved, ec)) {
        rec.bios_path = canonical_or_absolute(resolved);
        rec.has_bios_path = true;
        return;
    }
    // The search for a nearby BIOS runs only while there is no bios.cfg. If the file exists but
    // its path no longer leads to a regular file, the record stays without a BIOS instead of
    // silently taking another one.
    if (fs::exists(sidecar_cfg_path(argv0, "bios.cfg"), ec)) return;
    const fs::path found = discover_retail_bios_near(argv0);
    if (found.empty()) return;
    rec.bios_path = found;
    rec.has_bios_path = true;
    // Remembered at once, not only after Play, so a later start takes this path from bios.cfg and
    // does not search again.
    write_cached_path(argv0, "bios.cfg", found);
    std::fprintf(stderr, "vavadadiz: setup adopted retail BIOS %s\n", found.string().c_str());
}

void shut_sdl_down() {
    psx::platform::gamepad_stop();
    psx::platform::video_stop();
}

// Waits for the preparation worker and drops its result. Every exit through relaunch, stop or
// close calls this first, before SDL is shut down or the process is replaced.
void join_worker() { (void)join_preparation_worker(); }

// H11 step 1.
void take_netplay_launch(const OstrelLauncherCNetplayLaunch& l, StartupOptions& opts) {
    psx::startup::SessionValues& session = psx::startup::session_values();
    // Without a valid launch the netplay options keep what start-up gave them; only the lobby is
    // let go.
    if (!l.valid) {
        session.keep_lobby = false;
        return;
    }
    PsxNetplayConfig& n = opts.netplay;
    n.enabled = 1;
    n.slot = l.slot;
    n.input_player = l.input_player;
    n.session_id = l.session_id;
    n.delay = l.delay;
    // The text goes through a bounded read and a bounded write, so a source field without a
    // terminator is not overrun and a longer one is cut to fit the destination.
    put_block_text(n.bind, sizeof n.bind, block_text(l.bind, sizeof l.bind));
    put_block_text(n.peer, sizeof n.peer, block_text(l.peer, sizeof l.peer));
    n.force_turn = (l.switches & OSTREL_NETPLAY_SWITCH_FORCED_TURN) ? 1 : 0;
    n.ice_hub = ae_np_launch_is_ice_hub(&l);
    n.slots = l.has_second_peer ? 2 : 1;
    // A block mask of 0 is replaced by all 32 bits set, while any other value passes unchanged: 0
    // becomes 0xFFFFFFFF and 0x3 stays 0x3.
    for (int i = 0; i < 2; ++i) n.peer_blocks[i] = l.peer_blocks[i] ? l.peer_blocks[i] : 0xFFFFFFFFu;
    session.keep_lobby = !psx_lobby_handoff_active();
    // Used for the log line only; the session itself gets n.slots. With player_total 4 and a
    // second peer the log shows 4 while n.slots is 2.
    const int slots = l.player_total >= 1 ? l.player_total : n.slots;
    std::printf("vavadadiz: launcher netplay slot=%d slots=%d mask=0x%x bind=%s peer=%s session=%u\n", n.slot, slots,
                n.peer_blocks[0], n.bind, n.peer, n.session_id);
    std::fflush(stdout);
}

// H11 step 3.
void apply_to_runtime(const UserSettings& rec, GameStartValues& start, const char* argv0) {
    RunSettings& run = run_settings();
    GameTitleState& title = game_title_state();
    VAVAdadizV4::HostOptions& o = host_options();
    // Accepts scales above 0 and up to 8; anything else leaves the host option as it was. The
    // session switch below is read afterwards, so a value that parses there overrides the player's
    // setting.
    if (rec.has_fov_scale && rec.fov_scale > 0.0 && rec.fov_scale <= 8.0) o.fov_scale = rec.fov_scale;
    if (const auto env = kSessionSwitches.gte_fov_scale.get()) {
        double scale = 0;
        if (psx_projection_scale_parse(env->c_str(), &scale)) o.fov_scale = scale;
    }
    if (rec.has_low_latency_input) {
        run.low_latency_input = rec.low_latency_input;
        o.low_latency_input = rec.low_latency_input ? 1 : 0;
    }
    if (rec.has_mouse_sensitivity) o.mouse_sensitivity = rec.mouse_sensitivity;
    if (rec.has_mouse_capture) o.mouse_capture = rec.mouse_capture;
    // A card folder already given for this run outranks the saved one, so the record's folder is
    // used only when that flag is clear.
    if (rec.has_memcard_dir && !run.memcard_dir_given)
        start.state_dir = anchor_card_path(argv0, rec.memcard_dir).string();
    // These are copied without looking at presence flags because seed_launcher_record filled each
    // of them from the run, so the record holds a real value even where the player changed
    // nothing.
    run.render_thread = rec.render_thread;
    run.present_thread = rec.present_thread;
    run.frame_generation = rec.frame_generation;
    run.vsync = rec.vsync;
    run.renderer = rec.renderer;
    run.fullscreen = rec.fullscreen;
    run.frame_interpolation = rec.frame_interpolation;
    run.frame_interpolation_fps = rec.frame_interpolation_fps;
    run.aspect_w = rec.aspect_ratio_w;
    run.aspect_h = rec.aspect_ratio_h;
    // Whatever the window showed, both switches start off for the session.
    run.auto_skip_fmv = false;
    run.turbo_loads = false;
    // Copied only when the record has a value. The seeding carries the run's own flag along, so a
    // choice nobody made stays unmade here too.
    if (rec.has_bios_hle) run.bios_hle = rec.bios_hle;
    if (rec.has_fast_boot) run.fast_boot = rec.fast_boot;
    // The rows must stand in the order of the pad index constants. The position a is both the slot
    // written in run.pads and the index handed to the validation, while seed_launcher_record reads
    // the same slots through kRewindPad and its siblings.
    const std::pair<bool, int32_t> pads[4] = {{rec.has_rewind_pad, rec.rewind_pad},
                                              {rec.has_save_state_menu_pad, rec.save_state_menu_pad},
                                              {rec.has_fast_forward_pad, rec.fast_forward_pad},
                                              {rec.has_fast_forward_toggle_pad, rec.fast_forward_toggle_pad}};
    for (int a = 0; a < 4; ++a)
        run.pads[a] = pads[a].first ? valid_hotkey_pad(pads[a].second, a, title) : default_hotkey_pad(a, title);
    run.fast_forward_speed = rec.fast_forward_speed;
    run.fast_forward_toggle = rec.fast_forward_toggle;
}

} // namespace

// Starts from the stored player settings and then overwrites them with the values in effect, so
// the window shows what this run would really use. A presence flag is set where a value is known;
// the few that copy a run flag or test for empty text keep "not given" distinguishable for the
// later saving and applying.
UserSettings seed_launcher_record(const StartupOptions& opts, const GameStartValues& start) {
    const RunSettings& run = run_settings();
    const GameTitleState& title = game_title_state();
    const VAVAdadizV4::HostOptions& o = host_options();
    UserSettings rec;
    // Has to come first: merged later, it could replace the run's values assigned below.
    VAVAdadizV4::player_settings_merge(rec);
    rec.vsync = run.vsync;
    rec.has_vsync = true;
    rec.render_thread = run.render_thread;
    rec.has_render_thread = true;
    rec.present_thread = run.present_thread;
    rec.has_present_thread = true;
    rec.frame_generation = run.frame_generation;
    rec.has_frame_generation = true;
    rec.fast_boot = run.fast_boot;
    // The flag is copied, not set to true, so that apply_to_runtime can still tell an unset fast
    // boot from one that was switched off. The same goes for bios_hle.
    rec.has_fast_boot = run.has_fast_boot;
    rec.bios_hle = run.bios_hle;
    rec.has_bios_hle = run.has_bios_hle;
    // A renderer of 0 or more in the start-up options overrides the run's; a negative one means
    // none was given there.
    rec.renderer = opts.renderer >= 0 ? opts.renderer : run.renderer;
    rec.has_renderer = true;
    rec.fullscreen = run.fullscreen;
    rec.has_fullscreen = true;
    rec.frame_interpolation = run.frame_interpolation;
    rec.has_frame_interpolation = true;
    rec.frame_interpolation_fps = run.frame_interpolation_fps;
    rec.has_frame_interpolation_fps = true;
    rec.aspect_ratio_w = run.aspect_w;
    rec.aspect_ratio_h = run.aspect_h;
    rec.has_aspect_ratio = true;
    rec.rewind_pad = run.pads[kRewindPad];
    rec.save_state_menu_pad = run.pads[kSaveStateMenuPad];
    rec.fast_forward_pad = run.pads[kFastForwardPad];
    rec.fast_forward_toggle_pad = run.pads[kFastForwardTogglePad];
    rec.has_rewind_pad = rec.has_save_state_menu_pad = rec.has_fast_forward_pad = rec.has_fast_forward_toggle_pad =
        true;
    rec.fast_forward_speed = run.fast_forward_speed;
    rec.has_fast_forward_speed = true;
    rec.fast_forward_toggle = run.fast_forward_toggle;
    rec.has_fast_forward_mode = true;
    rec.skip_launcher = run.skip_launcher;
    rec.has_skip_launcher = true;
    if (run.player_name_set) {
        rec.player_name = run.player_name;
        rec.has_player_name = true;
    }
    if (!run.lobby_url.empty()) {
        rec.lobby_url = run.lobby_url;
        rec.has_lobby_url = true;
    }
    rec.window_width = (int32_t)run.window_width;
    rec.has_window_width = true;
    rec.multitap = run.multitap;
    rec.has_multitap = true;
    rec.multitap_analog = run.multitap_analog;
    rec.has_multitap_analog = true;
    rec.mouse_sensitivity = o.mouse_sensitivity;
    rec.mouse_capture = o.mouse_capture;
    // Mouse values are always shown, but count as present only if the player set them.
    rec.has_mouse_sensitivity = rec.has_mouse_capture = run.mouse_player_set;
    rec.memcard_enable1 = run.card1_enabled;
    rec.memcard_enable2 = run.card2_enabled;
    rec.has_memcard_enable1 = rec.has_memcard_enable2 = true;
    rec.language = start.language;
    rec.has_language = true;
    rec.pad_device[0] = start.controller_device;
    rec.has_pad_device[0] = true;
    rec.pad_mode[0] = start.controller_mode;
    rec.has_pad_mode[0] = true;
    rec.pad_deadzone[0] = title.p1_deadzone;
    rec.has_pad_deadzone[0] = true;
    // A negative general dead zone means unset and falls back to player one's: with deadzone -1
    // and p1_deadzone 8000 the record gets 8000, while a deadzone of 0 is kept as 0.
    rec.deadzone = title.deadzone >= 0 ? title.deadzone : title.p1_deadzone;
    rec.has_deadzone = true;
    rec.memcard_dir = start.state_dir;
    rec.has_memcard_dir = !start.state_dir.empty();
    if (!start.card1_path.empty()) {
        rec.memcard_card1 = start.card1_path;
        rec.has_memcard_card1 = true;
    }
    if (!start.card2_path.empty()) {
        rec.memcard_card2 = start.card2_path;
        rec.has_memcard_card2 = true;
    }
    // The start-up options may hold a null disc pointer; then the default disc is taken, and if
    // that is empty too the record's disc is left as merged.
    const std::string disc = opts.disc_path ? opts.disc_path : start.default_disc_path;
    if (!disc.empty()) {
        rec.disc_path = disc;
        rec.has_disc_path = true;
    }
    // Assigned without its presence flag. read_back_settings_block sets the flag, and only when
    // the roster has two or more discs.
    rec.disc_selected = start.selected_disc_number;
    // Shown, never saved: both are mod-owned now.
    rec.auto_skip_fmv = run.auto_skip_fmv;
    rec.turbo_loads = run.turbo_loads;
    return rec;
}

namespace {

// Collects what packing and reading back need besides the record, so both directions work from the
// same facts. The title is held by pointer and must outlive the context. The language codes keep
// the order of start.language_options, because the block stores only an index into them.
BlockContext make_block_context(const char* argv0, const GameStartValues& start, const RunSettings& run,
                                GameTitleState& title, bool bios_offered) {
    BlockContext ctx;
    ctx.title = &title;
    for (const auto& l : start.language_options) ctx.language_codes.push_back(l.code);
    ctx.controller_mode = start.controller_mode;
    ctx.state_dir = start.state_dir;
    ctx.record_from_boot = run.record_from_boot ? 1u : 0u;
    ctx.renderer_from_settings = run.renderer_from_settings;
    ctx.bios_choice_offered = bios_offered;
    ctx.program_path = argv0 ? argv0 : "";
    ctx.roster_size = start.disc_roster.size();
    return ctx;
}

// A BIOS that fails its check is emptied and the launcher asks for one.
bool settle_block_bios(OstrelLauncherCSettings& block, const char* argv0) {
    std::string bios_text = block_text(block.bios_path, sizeof block.bios_path);
    OstrelLauncherCBiosVerify verdict{};
    bool bios_valid = false;
    // The path must be present, the check must run and the verdict must be usable; failing any one
    // empties the text.
    if (!bios_text.empty() && ae_bios_verify(bios_text.c_str(), &verdict) && verdict.usable) {
        bios_text = canonical_or_absolute(resolve_bios_path(bios_text.c_str(), argv0)).string();
        bios_valid = true;
    } else {
        bios_text.clear();
        OstrelLauncherCBiosVerify empty{};
        // In this second check an openbios verdict is enough, whereas a file named by the player
        // has to be usable.
        bios_valid = ae_bios_verify("", &empty) && (empty.usable || empty.openbios);
    }
    // Written back in both cases: a good path in its resolved form, a bad one as empty text. The
    // later read-back takes the BIOS from the block, so this result replaces the one in the
    // record.
    put_block_text(block.bios_path, sizeof block.bios_path, bios_text);
    return bios_valid;
}

// The record's disc while the file still exists; disc_valid says whether it is the expected game.
std::string existing_disc_text(const UserSettings& rec, const GameStartValues& start, bool& disc_valid) {
    std::error_code ec;
    std::string disc_text = rec.has_disc_path ? rec.disc_path.string() : std::string();
    // A disc that has gone missing is treated like no disc, and disc_valid stays false, which
    // leads to the setup request.
    if (!disc_text.empty() && !fs::exists(disc_text, ec)) disc_text.clear();
    disc_valid = false;
    if (!disc_text.empty()) {
        const VAVAdadizV4::DiscValidation v = VAVAdadizV4::validate_disc_image(disc_text, start.expected_serial);
        // All three must hold: the image opens, it has an ISO volume and its serial matches the
        // expected one. A failing image still keeps its path, so the window can show it.
        disc_valid = v.opened && v.iso_volume && v.serial_ok;
    }
    return disc_text;
}

// Offers the conversion only if the script is found in the program's folder or above it. It writes
// into store.description, so it has to run after ae_fill_psx_launcher_game_info, which zeroes that
// description.
void offer_disc_preparation(LauncherGameInfoStore& store, const char* argv0) {
    if (!find_upward(exe_dir_from_argv(argv0), "tools/prepare_disc.py").empty()) {
        store.description.prepare_disc = ae_prepare_disc;
        store.description.prepare_disc_label = "Convert 2448-byte dump…";
        store.description.prepare_disc_help =
            "If you have a 2448-byte/sector Zarn ISO dump, convert it to a MODE2/2352 .bin/.cue under zarn/ (same as "
            "tools/prepare_disc.py).";
    }
}

// A multitap analog change goes back to the game's own file unless the title locks the pad digital.
void save_multitap_choice(const GameTitleState& title, const UserSettings& rec, bool analog_before) {
    // The mode is the title's player one mode if the title defines modes, otherwise 1. Only a
    // locked mode of 2 blocks saving; a locked title with no modes of its own still saves.
    const bool locked_digital =
        title.runtime.lock_mode && (title.runtime.has_pad_modes ? title.runtime.p1_mode : 1) == 2;
    if (title.active_config_path && !locked_digital && rec.multitap_analog != analog_before) {
        std::string why;
        // A failed write is only logged. The choice still applies to this run, since the record
        // already holds it.
        if (!VAVAdadizV4::upsert_game_toml_controller_bool(*title.active_config_path, "multitap_analog",
                                                           rec.multitap_analog, &why))
            std::fprintf(stderr, "vavadadiz: game.toml multitap_analog not saved: %s\n", why.c_str());
    }
}

// The chosen BIOS and disc become the run's and are cached for the next start.
void adopt_bios_and_disc(UserSettings& rec, StartupOptions& opts, const char* argv0) {
    if (rec.has_bios_path && !rec.bios_path.empty()) {
        texts().bios_path = rec.bios_path.string();
        // The option is a bare pointer into the static string, so it must be taken after the
        // assignment; assigning the string again may move the text and leave the pointer stale.
        opts.bios_path = texts().bios_path.c_str();
        opts.bios_chosen = true;
        write_cached_path(argv0, "bios.cfg", rec.bios_path);
    } else {
        // A string literal needs no backing store. Clearing bios_chosen as well marks the path as
        // the fallback and not a choice, and the empty path written next replaces the remembered
        // one.
        opts.bios_path = "bios/openbios.bin";
        opts.bios_chosen = false;
        write_cached_path(argv0, "bios.cfg", fs::path());
    }
    // Without a disc in the record, both the start-up option and the remembered disc stay as they
    // are, unlike the BIOS above, which is reset.
    if (rec.has_disc_path && !rec.disc_path.empty()) {
        // The normalised path goes back into the record, so the run, disc.cfg and the settings
        // saved at the end agree.
        rec.disc_path = VAVAdadizV4::normalize_disc_path_for_launch(rec.disc_path);
        texts().disc_path = rec.disc_path.string();
        opts.disc_path = texts().disc_path.c_str();
        write_cached_path(argv0, "disc.cfg", rec.disc_path);
    }
}

void adopt_cards_and_pads(const UserSettings& rec, const char* argv0, GameStartValues& start, RunSettings& run,
                          GameTitleState& title) {
    run.card1_enabled = rec.memcard_enable1;
    run.card2_enabled = rec.memcard_enable2;
    // Relative card paths are anchored by the program's location here, and the record keeps the
    // text as the player gave it.
    if (rec.has_memcard_card1) start.card1_path = anchor_card_path(argv0, rec.memcard_card1).string();
    if (rec.has_memcard_card2) start.card2_path = anchor_card_path(argv0, rec.memcard_card2).string();
    start.language = rec.language;
    start.controller_device = rec.pad_device[0];
    start.controller_mode = rec.pad_mode[0];
    title.deadzone = rec.deadzone;
    title.p1_deadzone = rec.pad_deadzone[0];
    run.window_width = (uint32_t)rec.window_width;
}

} // namespace

int run_launcher_handover(StartupOptions& opts, const char* argv0, GameStartValues& start) {
    RunSettings& run = run_settings();
    GameTitleState& title = game_title_state();

    // H1
    launcher_boot_timing_mark("host:before_sdl_init");
    // Video comes first; if it fails, the gamepad start is not tried.
    const bool sdl = psx::platform::video_start() && psx::platform::gamepad_start();
    launcher_boot_timing_mark("host:after_sdl_init");
    // No window is possible, so the session starts with the options and start values untouched.
    if (!sdl) return -1;
    // SDL was started here and the session goes on using it after Play, so the launcher is told to
    // leave it running.
    ostrel_launcher_set_preserve_sdl(1);

    // H2 to H5
    launcher_callbacks_set_program_path(argv0);
    const bool bios_offered = bios_choice_offered(argv0);
    UserSettings rec = seed_launcher_record(opts, start);
    if (bios_offered) launcher_bios_path(opts, argv0, rec);
    ae_oui_set_sidecar_paths(argv0);
    std::error_code ec;
    // A disc from the start-up options replaces the seeded path with its normalised form only if
    // the file exists.
    if (opts.disc_path && fs::exists(opts.disc_path, ec)) {
        rec.disc_path = VAVAdadizV4::normalize_disc_path_for_launch(opts.disc_path);
        rec.has_disc_path = true;
    }

    // H6
    const std::string window_title = (title.config_loaded ? title.title_name : std::string("PSX")) + " - Launcher";
    const BlockContext ctx = make_block_context(argv0, start, run, title, bios_offered);
    // Static, as are the store, the default block and the boot path, so the addresses given to the
    // launcher do not depend on this stack frame.
    static OstrelLauncherCSettings block;
    seed_settings_block(block, rec, ctx);

    // H7
    static LauncherGameInfoStore store;
    OstrelLauncherCGameInfo info;
    // Must precede every other write to info and store.description, because it zeroes both before
    // filling them.
    ae_fill_psx_launcher_game_info(info, store, start);

    // H8: a BIOS that fails its check is emptied and the launcher asks for one.
    const bool bios_valid = settle_block_bios(block, argv0);
    bool disc_valid = false;
    const std::string disc_text = existing_disc_text(rec, start, disc_valid);
    // Setup is skipped only if BIOS and disc are both valid; one bad file is enough to ask for it.
    info.setup_required = bios_valid && disc_valid ? 0 : 1;
    // Restore Defaults: the settings of a fresh record, with the player's own files kept.
    static OstrelLauncherCSettings defaults;
    seed_default_settings_block(defaults, block, ctx);
    store.description.defaults = &defaults;
    // The build callbacks go in before finish_launcher_game_info, which decides on the BIOS
    // preparation by whether a setup entry is there.
    psx_game_codegen_setup_apply(&info);
    finish_launcher_game_info(info, store, bios_offered, module_supported(argv0));
    offer_disc_preparation(store, argv0);

    // H9
    launcher_boot_timing_mark("host:setup_checks_done");
    static char boot_path[1024];
    std::memset(boot_path, 0, sizeof boot_path);
    launcher_boot_timing_mark("host:before_run_window");
    const std::string card1 = block_text(block.memcard_path[0], sizeof block.memcard_path[0]);
    const int outcome = ostrel_launcher_run_window(window_title.c_str(), &block, &info, card1.c_str(),
                                                   disc_text.c_str(), boot_path, (int)sizeof boot_path);
    launcher_boot_timing_mark("host:after_run_window");
    const std::string boot = block_text(boot_path, sizeof boot_path);

    switch (outcome) {
        case OSTREL_LAUNCHER_NO_WINDOW: return -1;
        case OSTREL_LAUNCHER_RELAUNCH: {
            std::printf("vavadadiz: relaunch after generate/rebuild\n");
            psx_crash_trace_set_exit_origin("setup_relaunch");
            join_worker();
            // The path the launcher returned wins; otherwise the relaunch gets the disc known
            // before the window opened.
            const std::string target = !boot.empty() ? boot : disc_text;
            psx_game_codegen_relaunch_or_exit(target.c_str());
        }
        // Stop saves no settings: the block is not read back and the exit status is 1.
        case OSTREL_LAUNCHER_STOP:
            join_worker();
            shut_sdl_down();
            return 1;
        // Both go on below, because closing the window also keeps the changed settings.
        case OSTREL_LAUNCHER_PLAY:
        case OSTREL_LAUNCHER_CLOSED: break;
        default: return -1;
    }

    // H10
    if (outcome == OSTREL_LAUNCHER_PLAY && !boot.empty()) {
        rec.disc_path = boot;
        rec.has_disc_path = true;
    }
    // Taken before the read-back overwrites it; save_multitap_choice compares the two and writes
    // the game's file only on a change.
    const bool analog_before = rec.multitap_analog;
    const std::optional<int32_t> pad_index = read_back_settings_block(block, rec, ctx);
    // -1 stands for no particular gamepad instance.
    run.preferred_gamepad_p1 = pad_index.value_or(-1);
    sio_set_multitap_analog(rec.multitap_analog ? 1 : 0);
    save_multitap_choice(title, rec, analog_before);

    // Closing saves the record but applies nothing further to the run, and the status 0 ends the
    // program.
    if (outcome == OSTREL_LAUNCHER_CLOSED) {
        VAVAdadizV4::player_settings_merge(rec);
        VAVAdadizV4::save_user_settings(run.settings_path, rec);
        std::printf("vavadadiz: launcher closed; exiting.\n");
        const int signal = psx_soft_exit_signal();
        psx_crash_trace_set_exit_origin(signal != 0 ? psx_soft_exit_origin(signal) : "launcher_closed");
        join_worker();
        shut_sdl_down();
        return 0;
    }

    // H11
    run.record_from_boot = block.record_replay > 0;
    take_netplay_launch(block.netplay_launch, opts);
    VAVAdadizV4::player_settings_merge(rec);
    apply_extra_player_settings(rec, run.keep_intro, start.audio_buffer_ms);
    apply_to_runtime(rec, start, argv0);

    // Comes before the final save so that the normalised disc path is the one stored.
    adopt_bios_and_disc(rec, opts, argv0);

    adopt_cards_and_pads(rec, argv0, start, run, title);

    VAVAdadizV4::player_settings_merge(rec);
    VAVAdadizV4::save_user_settings(run.settings_path, rec);
    // -1 is not an error here: it tells the caller to go on and start the session.
    return -1;
}

} // namespace psx::app
