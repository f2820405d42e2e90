/*
 * Builds the emulated console for one session, from the choice of renderer to the last checks
 * before the first guest instruction. start_machine runs the steps in a fixed order, and those
 * that can fail return an exit status, with -1 meaning go on. The steps share s_machine, which
 * carries the backend, scales and disc region from one to the next, and they write some choices
 * back into the SessionSetup. The disc tray context is filled when the drive starts and is updated
 * by the hook when a disc is inserted. Both objects live as long as the process, so a further
 * start has to reset what it does not overwrite.
 */
#include "app/stages/machine_start.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "app/disc/disc_choice.h"
#include "app/disc/disc_roster.h"
#include "app/disc/disc_validation.h"
#include "app/stages/menu_host_install.h"
#include "app/settings/runtime_paths.h"
#include "app/app_switches.h"
#include "app/session_switches.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "app/disc/text_image_guard.h"
#include "codegen/loader/overlay_loader.h"
#include "config/user_settings.h"
#include "debug/rings/debug_hooks.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "devices/console_devices.h"
#include "devices/disc/disc_identity.h"
#include "devices/disc/disc_path.h"
#include "devices/mdec/mdec.h"
#include "devices/memcard/memcard.h"
#include "devices/sio/sio.h"
#include "devices/spu/spu.h"
#include "devices/spu/spu_shadow.h"
#include "frontend/present/present_paths.h"
#include "frontend/session/disc_tray.h"
#include "frontend/osd/host_osd.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/session/mod_presentation.h"
#include "frontend/present/present_cadence.h"
#include "frontend/video/internal_resolution.h"
#include "frontend/video/live_video.h"
#include "gpu/display_pixels.h"
#include "gpu/gpu_ports.h"
#include "gpu/renderer.h"
#include "gpu/source/source_gpu_runtime.h"
#include "machine/clock/guest_clock.h"
#include "machine/core/fatal_halt.h"
#include "machine/cpu/trace/fntrace.h"
#include "machine/dma/dma.h"
#include "machine/gte/pgxp.h"
#include "machine/interrupts/interrupts_switches.h"
#include "machine/interrupts/root_counters.h"
#include "machine/kernel/interrupt_check.h"
#include "machine/memory/bus_context.h"
#include "modrt/hooks/host_enhancements.h"
#include "modrt/plan/mod_runtime.h"
#include "netplay/netplay_session.h"
#include "render_gl/scale/dynres.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_renderer_settings.h"
#include "render_vk/vk_presenter.h"
#include "savestate/replay/disc_digest_cache.h"
#include "savestate/routes/input_route_session.h"
#include "savestate/replay/replay_identity.h"
#include "savestate/replay/replay_host.h"
#include "startup/program_folder.h"
#include "startup/session_video.h"

namespace fs = std::filesystem;

namespace psx::app {

namespace {

constexpr int kSoftware = 0, kOpenGl = 1, kVulkan = 2;

// Static, so values of an earlier start are still here when start_machine runs again; the steps
// overwrite or clear them.
MachineSession s_machine;

// Static because the disc tray hook is registered with its address and needs it after start_drive
// has returned.
DiscTrayContext s_tray;

void print_backend_requested(const char* name, const char* suffix) {
    std::printf("vavadadiz: renderer backend requested: %s%s\n", name, suffix);
}

// M1. -1 to go on, else the exit status.
int choose_renderer(SessionSetup& s, bool headless_opengl) {
    // A reference, so the defaults and fallbacks chosen here are written back into the run
    // settings.
    int& renderer = s.run.renderer;
    // A negative number means nothing was chosen, and the title's renderer steps in. A headless
    // run with a hidden GL context then takes OpenGL whatever was asked.
    if (renderer < 0) renderer = static_cast<int>(game_title_state().runtime.renderer);
    if (headless_opengl) renderer = kOpenGl;
    // Tested after both substitutions, so a title default of OpenGL or the forced one satisfies
    // the profile.
    if (s.netplay && psx_mod_netplay_requires_texture_banks() && renderer != kOpenGl) {
        std::fprintf(stderr, "vavadadiz: this title's netplay profile requires OpenGL retained textures; select the "
                             "OpenGL renderer\n");
        return 1;
    }
    // Cleared before the netplay branch, so that an offline start after a match does not keep its
    // raster modes.
    s_machine.dual_raster = false;
    s_machine.netplay_sim = false;
    s_machine.force_cpu_present = game_title_state().force_cpu_present;
    gl_renderer_set_cpu_auth_dual(0);
    if (s.netplay) {
        s_machine.netplay_sim = true;
        // Becomes software in the run settings too, and the test below then takes the plain
        // simulation branch.
        if (renderer == kVulkan) {
            std::printf("vavadadiz: netplay \u2014 Vulkan present not yet CPU-auth; using software window (was "
                        "vulkan)\n");
            renderer = kSoftware;
        }
        // The software raster at 1x stays the authority for the match while OpenGL draws the
        // picture shown. Forced CPU presentation is therefore switched off, even when the title
        // asks for it.
        if (renderer == kOpenGl) {
            s_machine.dual_raster = true;
            s_machine.force_cpu_present = false;
            gl_renderer_set_cpu_auth_dual(1);
            s_machine.backend = kOpenGl;
            std::printf("vavadadiz: netplay \u2014 dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO "
                        "readback)\n");
            print_backend_requested("opengl", " (netplay dual-raster)");
        } else {
            s_machine.backend = kSoftware;
            print_backend_requested("software", " (netplay sim)");
        }
    } else {
        // Without a GL context a headless run uses software, but the run setting keeps the
        // renderer that was asked for. An unknown number also ends up as software.
        if (g_headless && !g_hidden_gl_context)
            s_machine.backend = kSoftware;
        else
            s_machine.backend = renderer == kVulkan ? kVulkan : renderer == kOpenGl ? kOpenGl : kSoftware;
        const char* suffix = g_hidden_gl_context                 ? " (hidden context)"
                             : g_headless && renderer != kSoftware ? " (headless)"
                                                                   : "";
        print_backend_requested(renderer_name(s_machine.backend), suffix);
    }
    gr_set_backend(s_machine.backend);
    return -1;
}

// M2 to M4.
void settle_scale() {
    const psx::startup::SessionVideo& video = psx::startup::session_video();
    gpu_init();
    psx::frontend::start_internal_resolution();
    gl_renderer_set_post_aa(video.aa_mode);
    // Counted in thousandths: 1000 is no supersampling and 1500 prints as 1.5x.
    const uint32_t ss = psx::frontend::display_supersample(nullptr);
    if (psx::frontend::resolution_config().supersample_off_lines == 0 && ss != 1000)
        std::printf("vavadadiz: supersample %.3gx on the internal-resolution target\n", ss / 1000.0);
    // The resolution is applied before the scale is read, so the scale below already reflects it.
    // A result under 1 is raised to 1.
    psx::frontend::apply_internal_resolution(psx::frontend::match_display_px_h(nullptr));
    int scale = psx::frontend::internal_scale();
    if (scale < 1) scale = 1;

    // A scale of 40 on OpenGL becomes 32, and a scale of 6 on software or Vulkan becomes 4.
    const int maximum = s_machine.backend == kOpenGl ? 32 : 4;
    if (scale > maximum) {
        std::printf("vavadadiz: supersampling %dx clamped to %dx (%s maximum)\n", scale, maximum,
                    renderer_name(s_machine.backend));
        scale = maximum;
    }
    // The clamped wish, kept apart from internal_scale, which is read back from the renderer at
    // the end. In a match without dual raster a wish of 4 is still recorded here although 1 is
    // set.
    s_machine.requested_scale = scale;
    const bool netplay_any = s_machine.netplay_sim;
    // Asks the GL renderer as well, so the higher scale is used in a match only when the dual mode
    // is really on.
    const bool dual_active = s_machine.dual_raster && gl_renderer_cpu_auth_dual();
    if (dual_active) {
        gr_set_scale(scale);
        if (scale > 1) std::printf("vavadadiz: netplay GL present supersampling %dx (SW authority stays 1x)\n", scale);
    } else if (netplay_any) {
        gr_set_scale(1);
        if (scale > 1)
            std::printf("vavadadiz: netplay sim supersampling clamped to 1x (settings %dx kept for offline)\n", scale);
    } else {
        gr_set_scale(scale);
    }
    // False in one case only: a match without dual raster, which has to stay at 1x.
    s_machine.scaled_rendering = !netplay_any || dual_active;
    s_machine.internal_scale = gr_scale();
}

// What the live video settings start from: the session's thread and frame-generation
// choices, the player's settings.toml (where a menu or debug change is saved, so a quick
// restart runs with it) and the title's look from game.toml [video] and [audio].
void configure_live_video(const SessionSetup& s, const psx::startup::SessionVideo& video) {
    const VAVAdadizV4::RuntimeConfig& rc = game_title_state().runtime;
    psx::frontend::LiveVideoConfig live;
    live.frame_generation = video.frame_gen;
    live.render_thread = video.render_thread;
    live.present_thread = video.present_thread;
    live.settings_path = s.run.settings_path;
    live.look.screen_model = static_cast<int>(rc.crt_filter);
    live.look.scanlines = video.scanlines;
    // Turns a fraction into whole percent, rounded to the nearest: 0.256 gives 25.6, plus 0.5 is
    // 26.1, cut to 26.
    live.look.scanline_strength_pct = static_cast<int>(video.scanline_strength * 100.0 + 0.5);
    live.look.antialiasing = rc.antialiasing;
    live.look.texture_filter = video.texture_filter;
    live.look.fmv_filter = rc.fmv_filter;
    live.look.spu_hq = rc.spu_hq;
    // The window stage records the mode it opens the window in.
    live.window_mode = psx::frontend::kWindowed;
    psx::frontend::live_video_configure(live);
}

// M5 to M7.
void apply_look_and_report(const SessionSetup& s) {
    const GameTitleState& title = game_title_state();
    const VAVAdadizV4::RuntimeConfig& rc = title.runtime;
    const psx::startup::SessionVideo& video = psx::startup::session_video();
    // The starting values go in before the session's look is settled. The lines further down read
    // host_look() for the screen model and antialiasing, so they use the settled look and not the
    // title's raw settings.
    configure_live_video(s, video);
    psx::frontend::session_host_look();
    psx_host_enh_set_live_applier(psx::frontend::host_look_apply_live);
    psx_host_enh_set_resolution_applier(psx::frontend::host_resolution_apply_live);

    const int override_filter = psx::frontend::mod_presentation().texture_filter_override;
    // A mod's override of 0 counts as a choice; only a negative value leaves the player's filter
    // in place.
    const int filter = override_filter >= 0 ? override_filter : video.texture_filter;
    gr_set_texture_filter(filter);

    PgxpSessionSettings pgxp{};
    pgxp.geometry_correction = rc.geometry_correction;
    pgxp.perspective_texturing = rc.perspective_texturing;
    pgxp.cpu_mode = rc.pgxp_cpu_mode;
    pgxp.tolerance = static_cast<float>(rc.pgxp_tolerance);
    // The given flags travel beside their values, so that a title's explicit choice can be told
    // from a default. Geometry and texturing are marked as given in each session.
    pgxp.tolerance_given = rc.has_pgxp_tolerance;
    pgxp.position_fallback = rc.pgxp_position_fallback;
    pgxp.fallback_given = rc.has_pgxp_position_fallback;
    pgxp.preserve_projection = rc.pgxp_preserve_projection;
    pgxp.restricted = rc.pgxp_mod_only;
    pgxp.netplay = s.netplay;
    pgxp.geometry_given = pgxp.texturing_given = 1;
    PgxpSessionDecision decision{};
    // The result is a set of bits: 1 for geometry, 2 for texturing and 8 for culling, so 11 means
    // all three. Only these bits are looked at here.
    const int bits = psx_pgxp_session_arm(&pgxp, &decision);
    const bool geometry = bits & 1, texturing = bits & 2, culling = bits & 8;

    // These settings go to the GL renderer whatever backend was chosen.
    gl_renderer_set_pgxp_depth(video.pgxp_depth);
    gl_renderer_set_pgxp_color_perspective(video.pgxp_color);
    gl_renderer_set_pgxp_seam(video.pgxp_seam);
    gl_renderer_set_fmv_chroma_smoothing(video.fmv_chroma);
    gl_renderer_set_texture_lod(video.texture_lod, video.anisotropy);
    gl_renderer_set_accurate_blending(video.accurate_blending);
    gl_renderer_set_dithering(video.dithering);
    gl_renderer_set_pgxp_depth_threshold(static_cast<float>(video.pgxp_depth_threshold));
    // An unset option leaves the renderer's current value alone, which is not the same as passing
    // false.
    if (video.texture_window_batching) gl_renderer_set_texture_window_batching(*video.texture_window_batching);
    gl_renderer_set_scanlines(video.scanlines, static_cast<float>(video.scanline_strength));

    if (geometry || texturing)
        std::printf("vavadadiz: geometry correction %s, perspective texturing %s%s%s%s\n", geometry ? "on" : "off",
                    texturing ? "on" : "off", culling ? ", precise culling" : "",
                    decision.mod_requested ? " (PGXP mod)" : "",
                    geometry && s_machine.internal_scale == 1
                        ? " (needs an internal resolution of 2x or more to be visible)"
                        : "");

    // The renderers and the window's 2D path receive the pair as it is, while the projection and
    // the report below want both numbers above 0.
    const int aw = s.run.aspect_w, ah = s.run.aspect_h;
    gl_renderer_set_display_aspect(aw, ah);
    vk_renderer_set_display_aspect(aw, ah);
    // The window's 2D renderer too: a native-wide picture needs a logical size as wide.
    psx::frontend::software_present_set_aspect(aw, ah);
    // The projection refresh widens from these once the game is entered.
    if (aw > 0 && ah > 0) psx::frontend::set_display_aspect(aw, ah);
    psx_ws_set_native_wide(title.native_wide ? 1 : 0);
    // Multiplies crosswise instead of dividing, so equal shapes compare exactly: 16:9 gives 48
    // against 36 and is reported, 8:6 gives 24 against 24 and counts as 4:3. The 64-bit type keeps
    // large values from overflowing.
    if (aw > 0 && ah > 0 && int64_t{aw} * 3 != int64_t{ah} * 4)
        std::printf("vavadadiz: widescreen %d:%d (%s%s%s; engages at game entry)\n", aw, ah,
                    title.native_wide ? "native-wide, present 1:1" : "GTE X-squash + stretched present", "", "");

    const psx::frontend::HostLook& look = psx::frontend::host_look();
    gpu_set_screen_kind(look.screen_model);

    // Picks the value to report: the player's setting, else a mod's request, else the configured
    // code. A player's explicit 0 ends the search, and then no resolution line is printed. The
    // scale itself was already fixed in settle_scale.
    int32_t lines = 0;
    if (video.internal_resolution)
        lines = *video.internal_resolution;
    else if (const int mod = psx_mod_internal_resolution_request())
        lines = mod;
    else
        lines = psx::frontend::resolution_config().code;
    if (lines != 0) {
        // Automatic is reported under the display preset. A value that has no preset label is
        // printed as a number of lines.
        const int32_t shown = lines == psx::frontend::kResolutionAuto ? psx::frontend::kResolutionDisplay : lines;
        const char* preset = psx_ir_label_for(shown);
        char label[32];
        if (preset)
            std::snprintf(label, sizeof label, "%s", preset);
        else
            std::snprintf(label, sizeof label, "%d lines", shown);
        const int reference = static_cast<int>(rc.resolution_reference_lines);
        // A factor is printed when a real line count was chosen or the scale is already above 1.
        // Otherwise it is not known until the window can be measured.
        if (shown >= 2 || s_machine.internal_scale > 1)
            std::printf("vavadadiz: internal resolution %s (reference %d lines): %dx requested\n", label, reference,
                        s_machine.internal_scale);
        else
            std::printf("vavadadiz: internal resolution %s (reference %d lines): measured when the game window "
                        "opens\n",
                        label, reference);
    }
    // Uses the filter after a mod's override, so the line matches what the renderer was given.
    if (s_machine.internal_scale > 1 || filter != 0)
        std::printf("vavadadiz: supersampling %dx (antialiasing %s, texture filter %s)\n", s_machine.internal_scale,
                    look.antialiasing ? "on" : "off", filter != 0 ? "bilinear" : "nearest");
    if (look.screen_model != 0)
        std::printf("vavadadiz: screen-colour model %s\n", look.screen_model == 1   ? "crt"
                                                            : look.screen_model == 2 ? "composite"
                                                                                     : "trinitron");
}

// M8.
void start_devices() {
    psx::console_devices_attach();
    dma_init();
    mdec_init();
    timers_init();
    interrupts_init();
    sio_init();
    psx_event_step_conservative_env_init();
    const auto dma_model = kAppSwitches.gpu_dma_model.get();
    // The cycle-timed GPU model is opt-in: it runs only under its DMA model.
    if (dma_model && *dma_model == "octoshock-2.2.2-bounded-quad") {
        const auto field = psx::switches::kInputRouteFieldModel.get();
        // This DMA model without its matching raster selector is a fatal configuration. The raster
        // selector alone starts nothing here.
        if (!field || *field != "octoshock-2.2.2-ntsc-raster")
            psx_fatal_halt("source GPU model requires the source NTSC raster selector");
        source_gpu_runtime_init();
    }
}

// M9.
void start_pads(const SessionSetup& s) {
    psx::frontend::PlayerInput& p1 = psx::frontend::g_player;
    psx::frontend::set_player_device(p1, s.start.controller_device.c_str(), s.start.controller_mode);
    // Folds each negative value into -1, which stands for no preferred gamepad.
    p1.preferred_instance = s.run.preferred_gamepad_p1 >= 0 ? s.run.preferred_gamepad_p1 : -1;
    const int32_t deadzone = game_title_state().p1_deadzone;
    // A title value of 0 or less keeps the deadzone the player object already has.
    if (deadzone > 0) p1.deadzone = deadzone;
    // A match puts the session's pads into a common form and skips the local profile and analog
    // mode below. The device and deadzone set above still hold.
    if (s.netplay) {
        sio_netplay_canonicalize_session_pads();
        return;
    }
    const auto& sw = kSessionSwitches;
    // True when input comes from a route or replay, or is being recorded as a route. The pad then
    // starts from its reset state and not in the analog mode the player's profile asks for.
    const bool driven = sw.input_route_file.get() || sw.input_route_record.get() || sw.replay_file.get() ||
                        g_replay_file != nullptr;
    const int mode = psx::frontend::assert_sio_pad_profile(0, true);
    if (driven || psx::frontend::live_pad_mode(0))
        sio_reset_dualshock(0);
    else
        sio_set_pad_analog(0, mode == 1 ? 1 : 0, 128, 128, 128, 128);
}

// M10.
void start_sound() {
    const bool shadow = psx::frontend::host_look().spu_float_shadow;
    // Set when off as well, so that an earlier start's choice does not linger, and before the SPU
    // is initialised.
    spu_shadow_set_enabled(shadow ? 1 : 0);
    if (shadow) std::printf("vavadadiz: SPU float-shadow enabled (verified-enhancement)\n");
    spu_init();
}

std::string disc_not_mounted_text(const std::string& disc) {
    std::string text =
        "The disc image was found and verified, but the CD-ROM drive could not mount it, so the game would boot with "
        "an empty drive.\n\nSelected:\n" +
        disc;
    // The resolved file is named only when it differs from the selection; repeating the same path
    // would tell the player nothing.
    const fs::path mounted = VAVAdadizV4::resolve_disc_path(disc).mount;
    if (!mounted.empty() && mounted.string() != disc) text += "\nMounted as:\n" + mounted.string();
    text += "\n\nIf this is a .cue, check that every FILE line it names exists next to it; selecting the .bin "
            "directly also works.";
    return text;
}

// The roster disc mods see as mounted.
const char* mounted_disc_path() { return cdrom_disc_roster_path(cdrom_disc_selected()); }
// Reads the selection at each call, so a disc change is seen without registering the resolver
// again.
int mounted_disc_index() { return cdrom_disc_selected(); }

// M11 and M12. -1 to go on, else the exit status.
int start_drive(SessionSetup& s) {
    // The admitted image is already open: the drive takes its reader.
    DiscChoice* admitted = admitted_disc_choice_for(s.session_disc);
    // release() gives the open reader to the drive and leaves the choice without one, so ownership
    // passes exactly once.
    if (admitted && admitted->reader)
        cdrom_init_opened(admitted->reader.release());
    else
        cdrom_init(s.session_disc.empty() ? nullptr : s.session_disc.c_str());
    cdrom_set_exception_probe(psx_get_in_exception);
    // An empty drive is an error only when the session named a disc; a start without one goes on.
    if (!s.session_disc.empty() && !cdrom_has_disc()) {
        // The count is taken before the warning is shown, so whatever that warning adds is not
        // included in the number passed to the refusal.
        const int warnings = start_warnings().count;
        const std::string text = disc_not_mounted_text(s.session_disc);
        show_start_warning("Disc Could Not Be Mounted", text.c_str());
        refuse_start("disc_not_mounted", "Disc Could Not Be Mounted", text.c_str(), warnings);
        return 1;
    }
    const std::vector<std::string>& roster = s.start.disc_roster;
    // A roster of one needs no registration, and the remembered disc number is left as it was.
    if (roster.size() > 1) {
        std::vector<std::string> paths;
        for (const std::string& d : roster)
            paths.push_back(VAVAdadizV4::normalize_disc_path_for_launch(d).string());
        // Searched in the normalised paths, which are also the ones registered with the drive. The
        // index counts from 0 and is -1 when the disc is not in the roster or there is none.
        const int found = s.session_disc.empty() ? -1 : VAVAdadizV4::roster_index_for_disc(paths, s.session_disc);
        // The pointers are collected once paths is complete, because growing it could move the
        // strings they point into.
        std::vector<const char*> ptrs;
        for (const std::string& p : paths) ptrs.push_back(p.c_str());
        // Disc numbers count from 1, so index 1 selects disc 2. A session disc outside the roster
        // falls back to the remembered number, which then stays unchanged.
        const int selected = found >= 0 ? found + 1 : s.remembered_disc;
        cdrom_disc_roster_set(ptrs.data(), static_cast<int>(ptrs.size()), selected);
        if (found >= 0) s.remembered_disc = found + 1;
        mod_runtime_set_mounted_disc_resolver(mounted_disc_path, mounted_disc_index);
    }
    std::printf("vavadadiz: runtime disc roster registered=%d selected=%d\n", cdrom_disc_roster_count(),
                cdrom_disc_selected());

    // The context is filled before the hook is registered, so the hook cannot run on empty values.
    s_tray.remembered_disc = s.remembered_disc;
    s_tray.disc_path = s.disc_path.string();
    s_tray.session_disc = s.session_disc;
    s_tray.settings_path = s.run.settings_path.string();
    psx::frontend::psx_disc_tray_set_host_hook(disc_tray_insert_hook, &s_tray);
    psx::frontend::psx_runtime_menu_init();
    install_menu_host_neighbours();
    for (const auto& route : s.start.warm_cd_routes) {
        // Converts the title's route to the signed 32-bit values the drive takes; the list itself
        // is only a local copy.
        const std::vector<int32_t> lbas(route.lbas.begin(), route.lbas.end());
        const auto arm = static_cast<int32_t>(route.arm_lba);
        const auto rate = static_cast<int32_t>(route.instant_max_per_frame);
        cdrom_register_warm_route(arm, lbas.data(), static_cast<int32_t>(lbas.size()), rate);
        std::printf("vavadadiz: warm CD route armed at LBA %d (%zu entries, %d sectors/frame)\n", arm, lbas.size(),
                    rate);
    }
    return -1;
}

// M13.
void identify_session_disc(const SessionSetup& s) {
    // Cleared first, because a start without a disc returns on the next line and would keep the
    // region of an earlier one.
    s_machine.pal_disc = false;
    if (s.session_disc.empty()) return;
    // The admitted image was identified against the roster's serial; the region falls back
    // on the title's own, as an identity against it would.
    VAVAdadizV4::DiscIdentity id;
    if (const DiscChoice* admitted = admitted_disc_choice_for(s.session_disc)) {
        id = admitted->identity;
        // A readable image without a boot serial takes the region of the expected serial. An
        // unreadable image gets no region, even when a serial was expected.
        id.region = id.readable ? VAVAdadizV4::region_from_serial(id.boot_serial.empty() ? s.start.expected_serial
                                                                                         : id.boot_serial)
                                : std::string();
    } else {
        id = VAVAdadizV4::identify_disc(s.session_disc, s.start.expected_serial, 0, false, false, nullptr);
    }
    // Unknown and other regions all leave this false, and fix_replay_identity then passes 0 as the
    // power-on video mode.
    s_machine.pal_disc = id.region == "PAL";
    if (!id.region.empty())
        std::printf("vavadadiz: disc region %s (serial %s)\n", id.region.c_str(), id.boot_serial.c_str());
}

// Where the memory cards and the disc digest cache live.
fs::path memory_card_folder(const SessionSetup& s) {
    // With no state folder set, the files go beside the program, the same rule save states follow.
    return s.start.state_dir.empty() ? exe_dir_from_argv(s.argv0) : fs::path(s.start.state_dir);
}

// M14. -1 to go on, else the exit status.
int fix_replay_identity(const SessionSetup& s) {
    const GameTitleState& title = game_title_state();
    // Ends what an earlier start may have left running before its identity is replaced: the
    // session, the overlay pin and the digest work.
    replay_session_shutdown();
    replay_overlay_unpin_if_idle();
    // Joined before the identity lock is taken: a prefetch still waiting for that lock could
    // never end while this thread held it.
    replay_digest_thread_join();
    disc_digest_cache_cancel(0);
    {
        // Held across product, roster and serials, so that code taking the same lock cannot see a
        // new product with an old roster. It is released before the prefetch starts, and also on
        // the early return.
        std::lock_guard<std::mutex> lock(psx::savestate::replay_identity_lock());
        const char* serial = s.start.expected_serial.c_str();
        replay_identity_set_product(serial, s.session_disc.c_str(), s.session_bios.c_str());
        input_route_session_set_product(serial, s.session_disc.c_str(), s.session_bios.c_str());

        std::vector<std::string> discs;
        // Without a title roster the list is the session disc alone, or empty when there is none.
        if (title.all_discs.empty()) {
            if (!s.session_disc.empty()) discs.push_back(s.session_disc);
        } else {
            const int own = s.session_disc.empty() ? -1
                                                   : VAVAdadizV4::roster_index_for_disc(title.all_discs, s.session_disc);
            // The session disc's own entry uses the path really opened, and the others use the
            // file they resolve to. With three discs and the second in use, own is 1 and only
            // entry 1 takes the session path. An own of -1 matches no entry.
            for (size_t i = 0; i < title.all_discs.size(); ++i)
                discs.push_back(int(i) == own ? s.session_disc
                                              : VAVAdadizV4::resolve_disc_path(title.all_discs[i]).mount.string());
        }
        std::vector<const char*> ptrs;
        for (const std::string& d : discs) ptrs.push_back(d.c_str());
        if (!input_route_session_set_disc_roster(ptrs.data(), static_cast<int>(ptrs.size()))) {
            std::fprintf(stderr, "input route disc roster setup failed\n");
            return 2;
        }
        psx::savestate::input_route_set_roster_serials(title.disc_serials);
        input_route_session_set_event_executor(input_route_apply_event);
    }
    // Before the prefetch starts, which hashes these files ahead.
    replay_host_set_game_title(title.config_loaded ? title.title_name.c_str() : "");
    replay_host_set_product_files(exe_file_from_argv(s.argv0).c_str(), s.session_bios.c_str());
    replay_host_note_frame(-1);
    const fs::path cards = memory_card_folder(s);
    disc_digest_cache_set_path(cards.empty() ? "" : (cards / "disc_digests.tsv").c_str());
    replay_digest_prefetch_start();
    // atexit keeps each registration, so without this flag a second start would run the shutdown
    // twice at exit.
    static bool shutdown_registered = false;
    if (!shutdown_registered) {
        std::atexit(replay_session_shutdown);
        shutdown_registered = true;
    }
    // Relies on identify_session_disc having run. The cadence is synchronised after the mode is
    // set, because it follows the video standard.
    gpu_set_power_on_video_mode(s_machine.pal_disc ? 1 : 0);
    psx::frontend::sync_guest_cadence_to_video_standard();
    if (s.opts.game_config_path)
        arm_text_image_guard(title.exe_path.c_str(), title.load_address, s.session_disc.c_str());
    mod_runtime_enable_disc_patches();
    return -1;
}

// M15.
void set_disc_speed(const SessionSetup& s) {
    const std::string& speed = s.start.disc_speed_text;
    // 0 stands for instant, and text that is not recognised, empty text included, gives normal
    // speed, 1.
    int divisor = speed == "instant" ? 0 : speed == "4x" ? 4 : speed == "2x" ? 2 : 1;
    const int mod_divisor = psx::frontend::mod_presentation().disc_divisor;
    // A mod may ask for 0, so only a negative value means it has no wish.
    if (mod_divisor >= 0) divisor = mod_divisor;
    cdrom_set_game_speed(divisor);
    const int budget = static_cast<int>(s.start.instant_max_per_frame);
    // A budget of 0 or less leaves the drive's own rate in place.
    if (budget > 0) cdrom_set_instant_rate(budget);
    if (divisor != 1)
        std::printf("vavadadiz: disc speed divisor=%d (applied post-BIOS, instant budget %d/frame)\n", divisor, budget);
}

// M16.
void open_memory_cards(const SessionSetup& s) {
    const fs::path folder = memory_card_folder(s);
    // An unset path is passed as null. The pointers borrow from the session's strings, which
    // outlast the call.
    const MemcardSlotConfig cards{s.start.card1_path.empty() ? nullptr : s.start.card1_path.c_str(),
                                  s.run.card1_enabled ? 1 : 0,
                                  s.start.card2_path.empty() ? nullptr : s.start.card2_path.c_str(),
                                  s.run.card2_enabled ? 1 : 0};
    memcard_init_slots(folder.c_str(), &cards);
}

// Plain functions, since atexit handlers take no arguments.
void flush_cards_at_exit() { memcard_flush_all(); }
void save_options_at_exit() { game_options_save_now(); }

// M17. -1 to go on, else the exit status.
int before_first_instruction(const SessionSetup& s) {
    static bool registered = false;
    if (!registered) {
        // Handlers run in reverse order of registration: options are saved first, then the cards
        // are flushed, and the replay shutdown registered earlier by fix_replay_identity comes
        // last.
        std::atexit(flush_cards_at_exit);
        std::atexit(save_options_at_exit);
        registered = true;
    }
    const auto& sw = kSessionSwitches;
    if (const auto route = sw.input_route_file.get()) {
        // A route that was asked for but cannot be used stops the start instead of letting the
        // game run without it. An empty name and a netplay match are turned down before the route
        // is opened for admission.
        if (route->empty() || s.netplay || !input_route_session_admit(route->c_str())) {
            std::fprintf(stderr, "vavadadiz: prestart input route rejected\n");
            return 2;
        }
    }
    if (const auto record = sw.input_route_record.get()) {
        input_route_session_record_begin(record->c_str());
        return 2;
    }
    freeze_heartbeat_start("psx-runtime");
    // Without an entry PC the trace keeps the range it has.
    if (game_title_state().entry_pc != 0) fntrace_set_game_range(game_title_state().entry_pc);
    return -1;
}

} // namespace

// Hands out the shared object itself; its values are settled once start_machine has returned -1.
MachineSession& machine_session() { return s_machine; }

// A number other than 1 or 2, a negative one included, reads as software.
const char* renderer_name(int renderer) {
    return renderer == kVulkan ? "vulkan" : renderer == kOpenGl ? "opengl" : "software";
}

DiscTrayContext& disc_tray_context() { return s_tray; }

// Runs when a disc is inserted during play: it ends the replay, points the replay identity at the
// new disc, updates the tray context and saves the choice. A null context or path changes nothing.
void disc_tray_insert_hook(void* context, int disc, const char* path) {
    auto* tray = static_cast<DiscTrayContext*>(context);
    if (!tray || !path) return;
    // The replay belongs to the disc being taken out, so it ends before the identity moves on. The
    // overlay is released only if no session state remains.
    replay_session_shutdown();
    if (!replay_session_state()) replay_overlay_unpin_if_idle();
    // The expected serial is empty, so the new disc is identified by what it holds and not against
    // the title.
    const VAVAdadizV4::DiscIdentity id = VAVAdadizV4::identify_disc(path, "", 0, false, false, nullptr);
    replay_identity_follow_disc(id.boot_serial.c_str(), path);
    tray->remembered_disc = disc;
    tray->disc_path = path;
    tray->session_disc = path;
    // Without a settings file the change lasts only in the context.
    if (!tray->settings_path.empty()) {
        // Loads the settings, changes the disc fields and saves the result, so the other settings
        // it read are kept. A file that does not parse is not written, which leaves the player's
        // text as it is.
        VAVAdadizV4::UserSettings settings = VAVAdadizV4::load_user_settings(tray->settings_path);
        if (!settings.parse_failed) {
            settings.has_disc_selected = true;
            settings.disc_selected = disc;
            settings.has_disc_path = true;
            settings.disc_path = path;
            VAVAdadizV4::save_user_settings(tray->settings_path, settings);
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "Disc %d inserted", disc);
    host_osd_push(text, 2500);
}

// The order carries data. The backend limits the scale, the scale feeds the report, and the drive
// may take over the admitted reader and correct the disc number. The disc region is needed before
// the power-on video mode is set, and route admission comes after the replay identity it belongs
// to. A status of 0 or more from a step ends the start at once, and the later steps do not run.
int start_machine(SessionSetup& s) {
    if (const int st = choose_renderer(s, g_headless && g_hidden_gl_context); st >= 0) return st;
    settle_scale();
    apply_look_and_report(s);
    start_devices();
    start_pads(s);
    start_sound();
    if (const int st = start_drive(s); st >= 0) return st;
    identify_session_disc(s);
    if (const int st = fix_replay_identity(s); st >= 0) return st;
    set_disc_speed(s);
    open_memory_cards(s);
    // Puts the set-up report out before the last checks, which may end the start with a message on
    // stderr.
    std::fflush(stdout);
    return before_first_instruction(s);
}

} // namespace psx::app
