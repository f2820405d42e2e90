/*
 * Drains the requests that an attached in-game menu has queued and turns them into host actions on
 * the thread that calls host_pause_service. That function returns at once without a provider;
 * otherwise it refreshes the menu's snapshot and serves disc, pause, settings, bindings and exit
 * in that order. Exit comes last because it can end the session or the process. s_service records
 * whether the menu's request has been pushed on the pause stack, so that serve_pause and
 * release_menu_pause keep pushes and pops balanced.
 */
#include "frontend/pause/pause_service.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debug/reports/crash_trace.h"
#include "frontend/input/events/event_drain.h"
#include "frontend/frame/frame_steps.h"
#include "frontend/input/events/host_event_neighbours.h"
#include "frontend/session/host_exit.h"
#include "frontend/host_hooks.h"
#include "frontend/input/hotkeys/host_keymap.h"
#include "frontend/menus/host_menus.h"
#include "frontend/osd/host_osd.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/bindings/keybinds.h"
#include "frontend/menus/menu_host.h"
#include "frontend/session/relaunch.h"
#include "frontend/video/live_video.h"
#include "machine/kernel/scheduler.h"
#include "startup/session_values.h"

namespace psx::frontend {

namespace {

constexpr int kDiscFailureMs = 5000;
constexpr const char* kPauseReason = "overlay";

// A refused push leaves holding true and granted false: the push is not repeated on each service,
// and no pop follows for it.
struct PauseServiceState {
    bool holding = false; // the menu's request holds a pause
    bool granted = false; // and the pause stack granted it
};
PauseServiceState s_service;

HostEventNeighbours& nb() { return host_event_neighbours(); }

// A provider without an is_open callback counts as closed, so it neither captures input nor holds
// a pause.
int provider_captures(const PsxMenuProvider* p) { return p && p->is_open ? (p->is_open(p->context) != 0) : 0; }

void serve_disc_request() {
    const int disc = menu_take_disc_request();
    if (!disc) return;
    const int result = nb().disc_tray_cycle(disc, 1);
    // The menu stays usable: the player may pick another disc.
    if (result) host_osd_push("Disc unavailable. Check files and choose again.", kDiscFailureMs);
    std::printf("vavadadiz: in-game menu disc %d -> %d\n", disc, result);
    std::fflush(stdout);
}

// The pause needs both the menu's request and an open menu, so closing the menu ends it even while
// the request still stands. One push covers the whole hold, however many services pass.
void serve_pause(bool captures) {
    const bool wanted = menu_pause_requested() && captures;
    if (wanted && !s_service.holding) {
        s_service.holding = true;
        s_service.granted = psx_host_pause_push(kPauseReason);
    } else if (!wanted) {
        release_menu_pause();
    }
}

void serve_settings() {
    PsxHostVideoSettings video{};
    if (menu_take_video_request(&video)) psx_video_apply_live(&video);
    static OstrelLauncherCSettings settings; // 11 KB: kept off the emulator thread's stack
    if (menu_take_settings_request(&settings)) {
        // Runs after the direct video request, so when both arrive in one service the values
        // derived from the full settings are applied last.
        const PsxHostVideoSettings derived = mh_video_from_settings(settings);
        psx_video_apply_live(&derived);
    }
    const std::vector<MenuModChange> changes = menu_take_mod_queue();
    for (const MenuModChange& c : changes) {
        // An empty option name marks a switch of the feature itself, and the exact text "true"
        // turns it on; any other value, "1" included, passes false.
        if (c.option.empty()) {
            nb().mod_feature_enable(c.package.c_str(), c.feature.c_str(), c.value == "true");
        } else {
            nb().mod_feature_set_option(c.package.c_str(), c.feature.c_str(), c.option.c_str(), c.value.c_str());
            nb().mod_set_option_live(c.package.c_str(), c.feature.c_str(), c.option.c_str(), c.value.c_str());
        }
    }
    // One save covers the whole batch, and an empty queue causes none.
    if (!changes.empty()) nb().mod_save_selection();
}

void serve_bindings_reload() {
    if (!menu_take_reload_request()) return;
    const char* argv0 = menu_host_argv0();
    psx_keybinds_init(argv0);
    load_input_config(argv0);
    load_host_keymap(argv0);
}

[[noreturn]] void relaunch() {
    std::printf("vavadadiz: in-game menu -> relaunch for restart-only settings\n");
    psx_crash_trace_set_exit_origin("menu_relaunch");
    nb().shutdown_runtime();
    std::fprintf(stderr, "vavadadiz: relaunching\n");
    // args owns the characters that argv points to, so it must outlive the relaunch call and must
    // not change once the pointers are taken. The closing null is not part of the count passed on.
    std::vector<std::string> args = process_arguments();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Cleared so that an error left by the shutdown is not reported as the relaunch's own; if it
    // is still 0 afterwards, ENOENT stands in.
    errno = 0;
    psx_relaunch_self(static_cast<int>(args.size()), argv.data());
    const int error = errno ? errno : ENOENT;
    // Still here: the new run never started, and that is no success.
    std::fprintf(stderr, "vavadadiz: relaunch failed (%s)\n", std::strerror(error));
    host_exit("menu_relaunch", 1);
}

void serve_exit_request() {
    const int request = menu_take_exit_request();
    if (request == kMenuExitNone) return;
    if (request == kMenuExitLauncher) {
        // The process lives on after this path, so the menu's pause is given back here and
        // s_service does not carry a hold into what follows.
        mh_set_paused(0);
        release_menu_pause();
        if (nb().netplay_active()) {
            nb().netplay_soft_exit("menu_to_frontend");
            return;
        }
        std::printf("vavadadiz: in-game menu -> frontend loop%s\n", "");
        std::fflush(stdout);
        psx::startup::session_values().keep_lobby = true;
        psx_request_return_to_lobby();
        return;
    }
    if (request == kMenuExitRelaunch) relaunch();
    // Quit, and any code the menu should not have sent.
    if (nb().netplay_active()) {
        nb().netplay_soft_exit("menu_quit");
        return;
    }
    host_planned_exit("menu_quit", 0);
}

} // namespace

bool menu_pause_held() { return s_service.holding && s_service.granted; }

// Calling it twice pops once, because the first call clears the state. A push that was refused has
// no entry of its own on the stack, so it is only forgotten.
void release_menu_pause() {
    if (!s_service.holding) return;
    if (s_service.granted) psx_host_pause_pop();
    s_service = PauseServiceState{};
}

void host_pause_service() {
    const PsxMenuProvider* provider = menu_attached_provider();
    if (!provider) return;
    mh_refresh_snapshot();
    serve_disc_request();
    const int captures = provider_captures(provider);
    psx_host_set_ui_capture(captures);
    serve_pause(captures != 0);
    serve_settings();
    serve_bindings_reload();
    // Refreshed again because the steps above may have changed what the first snapshot showed, and
    // before the exit step, which may not return.
    mh_refresh_snapshot();
    serve_exit_request();
}

void pause_service_reset() { s_service = PauseServiceState{}; }

} // namespace psx::frontend
