/*
 * Connects an in-game menu provider to the emulator through a record of callbacks. Set-up picks a
 * provider, fills the paths and the first snapshot, attaches it and then installs the input sink
 * and the draw callback. From then on the video and netplay callbacks answer from the snapshot,
 * and changes are left as requests, which the menu_take_ functions hand over once and clear. The
 * snapshot, the video and settings requests and the mod queue share one mutex, while the simple
 * flags and numbers are atomics. mh_refresh_snapshot must run again before the callbacks see new
 * video or netplay state.
 */
#include "frontend/menus/menu_host.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "frontend/input/events/event_drain.h"
#include "frontend/frontend_switches.h"
#include "frontend/host_hooks.h"
#include "frontend/menus/host_menus.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/menus/menu_host_neighbours.h"
#include "frontend/menus/menu_registration.h"

namespace psx::frontend {

namespace {

// current follows each refresh; at_start is frozen by the first one and is what restart needs are
// measured against.
struct Snapshot {
    PsxHostVideoSettings current{};
    PsxHostVideoSettings at_start{};
    bool start_taken = false;
    bool netplay = false;
};

// Guards the snapshot, both pending records and the mod queue below. It is not recursive, so a
// holder must not call netplay_flag, mh_video_get or mh_restart_bits.
std::mutex g_menu_host_mutex;
Snapshot g_menu_snapshot;
PsxHostVideoSettings g_menu_video_request{};
bool g_menu_video_pending = false;
OstrelLauncherCSettings g_menu_settings_request{};
bool g_menu_settings_pending = false;
std::vector<MenuModChange> g_menu_mod_queue;

std::atomic<bool> g_menu_pause_request{false};
std::atomic<bool> g_menu_reload_request{false};
std::atomic<int> g_menu_exit_request{kMenuExitNone};
std::atomic<int> g_menu_disc_request{0};

const PsxMenuProvider* g_menu_provider = nullptr;
bool g_menu_attached = false;
int g_menu_default_selection = 0;

// Kept for the menu's launcher pages; set once at attach, read from the menu's threads.
struct MenuPaths {
    std::string argv0;
    std::string game_name;
    std::string keybinds_ini;
    std::string config_ini;
    std::string assets;
};
MenuPaths g_menu_paths;

const char* const kRendererLabels[] = {"Software", "OpenGL"};
// Static because mh_launcher_game_info hands out its address; the next call rewrites it in place.
OstrelLauncherCGameDescription g_menu_description{};

// Filled by position, so the order must match PsxMenuHost. The closing null is assets_dir, set at
// set-up once the folder is known.
PsxMenuHost g_menu_host{
    PSX_MENU_HOST_VERSION,
    mh_set_paused,
    mh_netplay_active,
    mh_video_get,
    mh_video_apply,
    mh_mod_set,
    mh_reload_bindings,
    mh_request_exit,
    mh_disc_count,
    mh_disc_mounted,
    mh_disc_path,
    mh_disc_insert,
    mh_launcher_game_info,
    mh_launcher_settings_get,
    mh_launcher_settings_apply,
    nullptr,
};

bool netplay_flag() {
    std::lock_guard<std::mutex> lock(g_menu_host_mutex);
    return g_menu_snapshot.netplay;
}

bool offers_feature_operations(const OstrelLauncherCModProvider* table) {
    return table && table->feature_count && table->feature_get && table->feature_option_get &&
           table->feature_enable && table->feature_set_option;
}

std::string menu_json_text(const char* text) {
    // The name comes from a mod: escaped so that it cannot break the surrounding JSON.
    const std::string quoted = nlohmann::json(std::string(text ? text : "")).dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    // dump puts quotes around the text and the caller's format has its own, so the outer pair is
    // cut: a"b comes back as a\"b.
    return quoted.substr(1, quoted.size() - 2);
}

} // namespace

const PsxMenuHost& menu_host() { return g_menu_host; }

void mh_refresh_snapshot() {
    MenuHostNeighbours& n = menu_host_neighbours();
    PsxHostVideoSettings v{};
    n.video_current(&v);
    const bool netplay = n.netplay_active() != 0;
    std::lock_guard<std::mutex> lock(g_menu_host_mutex);
    g_menu_snapshot.current = v;
    g_menu_snapshot.netplay = netplay;
    if (!g_menu_snapshot.start_taken) {
        g_menu_snapshot.at_start = v;
        g_menu_snapshot.start_taken = true;
    }
}

int mh_set_paused(int paused) {
    // Judged by the netplay flag of the last refresh; lifting a pause is accepted even in netplay.
    if (paused && netplay_flag()) return 0;
    g_menu_pause_request.store(paused != 0);
    return 1;
}

int mh_netplay_active() { return netplay_flag() ? 1 : 0; }

void mh_video_get(PsxHostVideoSettings* out) {
    if (!out) return;
    std::lock_guard<std::mutex> lock(g_menu_host_mutex);
    *out = g_menu_snapshot.current;
}

int mh_restart_bits(const PsxHostVideoSettings& request) {
    std::lock_guard<std::mutex> lock(g_menu_host_mutex);
    const PsxHostVideoSettings& current = g_menu_snapshot.current;
    const int against_start = psx_host_video_restart_bits_backend(&request, &g_menu_snapshot.at_start, 0);
    const int against_now = psx_host_video_restart_bits(&request, &current);
    // A bit counts when it comes up both against the start and against now: comparisons giving 6
    // and 3 leave 2. Going back to what the session started with therefore adds no restart bit
    // here.
    int bits = against_start & against_now;
    // A resolution change that the backend cannot make live still needs the restart even
    // though the scale in force has not moved.
    if (request.internal_resolution != current.internal_resolution || request.supersample != current.supersample)
        bits |= against_start & PSX_VIDEO_RESTART_SCALE;
    if (g_menu_snapshot.netplay && psx_host_video_live_changes(&current, &request) >= 2)
        bits |= PSX_MENU_RESTART_AFTER_MATCH;
    return bits;
}

int mh_video_apply(const PsxHostVideoSettings* request) {
    if (!request) return 0;
    {
        // This scope ends before mh_restart_bits, which locks the same mutex and would otherwise
        // deadlock. An earlier request not yet taken is replaced.
        std::lock_guard<std::mutex> lock(g_menu_host_mutex);
        g_menu_video_request = *request;
        g_menu_video_pending = true;
    }
    return mh_restart_bits(*request);
}

// In netplay a feature switch is refused, and an option is queued only when the host-only check
// answers nonzero. Changes queue in call order, with a null option stored as empty text to mark a
// feature switch. The result tells whether the change can go live and is no receipt: a queued
// feature switch also returns 0.
int mh_mod_set(const char* package_id, const char* feature_id, const char* option_id, const char* value) {
    if (!package_id || !feature_id || !value) return 0;
    MenuHostNeighbours& n = menu_host_neighbours();
    if (netplay_flag()) {
        if (!option_id) return 0;
        const int host_only = n.mod_option_live_host_only(package_id, feature_id, option_id);
        if (!host_only) return host_only;
    }
    {
        std::lock_guard<std::mutex> lock(g_menu_host_mutex);
        g_menu_mod_queue.push_back({package_id, feature_id, option_id ? option_id : "", value});
    }
    return option_id ? n.mod_option_live_capable(package_id, feature_id) : 0;
}

void mh_reload_bindings() { g_menu_reload_request.store(true); }

void mh_request_exit(int code) {
    // Shifted by one because 0 means no request: codes 0, 1 and 2 become 1, 2 and 3, and a code of
    // 7 becomes 1, quit.
    const int kind = (code >= 0 && code <= 2) ? code + 1 : kMenuExitQuit;
    g_menu_exit_request.store(kind);
}

int mh_disc_count() { return menu_host_neighbours().disc_count(); }
int mh_disc_mounted() { return menu_host_neighbours().disc_mounted(); }
const char* mh_disc_path(int disc) { return menu_host_neighbours().disc_path(disc); }

// Answers -1 for a number outside the roster, 3 during netplay and 0 once recorded; the insertion
// itself has not happened by then.
int mh_disc_insert(int disc) {
    if (disc < 1 || disc > mh_disc_count()) return -1;
    if (netplay_flag()) return 3;
    g_menu_disc_request.store(disc);
    return 0;
}

void mh_launcher_game_info(OstrelLauncherCGameInfo* out) {
    if (!out) return;
    MenuHostNeighbours& n = menu_host_neighbours();
    OstrelLauncherCModProvider* table = n.mod_table();
    // The wrapper is optional, so it is tested before the call; a null table fails the feature
    // check and stays null.
    if (n.player_settings_table && offers_feature_operations(table)) table = n.player_settings_table(table);

    OstrelLauncherCGameDescription& d = g_menu_description;
    d = OstrelLauncherCGameDescription{};
    // These pointers lead into g_menu_paths and hold until set-up or a reset rewrites the strings.
    d.title = g_menu_paths.game_name.c_str();
    d.max_players = 1;
    d.system_name = "PLAYSTATION";
    d.system_id = "psx";
    d.media_noun = "Disc";
    d.keybinds_ini_path = g_menu_paths.keybinds_ini.c_str();
    d.config_ini_path = g_menu_paths.config_ini.c_str();
    // Offered, controller mode unlocked, analog pads, no device lock, the PS1's pages.
    const int32_t capabilities[5] = {1, 1, kPadTypeAnalog, 0, 7};
    std::memcpy(d.capabilities, capabilities, sizeof capabilities);
    d.renderer_labels = kRendererLabels;
    d.renderer_count = 2;
    d.mod_provider = table;

    *out = OstrelLauncherCGameInfo{};
    out->description = &d;
}

// Writes only the fields below, so the rest of the caller's block keeps what it held. The input
// device comes from g_player rather than the snapshot.
void mh_launcher_settings_get(OstrelLauncherCSettings* out) {
    if (!out) return;
    PsxHostVideoSettings v{};
    mh_video_get(&v);
    out->Fullscreen = v.fullscreen;
    out->frame_generation = v.frame_generation;
    out->renderer_index = v.renderer;
    out->render_thread = v.render_thread;
    out->present_thread = v.present_thread;
    out->input_source[0] = g_player.device;
    out->pad_mode[0] = kPadTypeAnalog;
}

PsxHostVideoSettings mh_video_from_settings(const OstrelLauncherCSettings& settings) {
    PsxHostVideoSettings v{};
    // Starting from the snapshot keeps what is not copied below, such as internal_resolution. For
    // a nonzero Fullscreen, a current 0 becomes 1 and a current 2 stays 2.
    mh_video_get(&v);
    // The menu offers windowed or fullscreen; an exclusive window stays exclusive.
    v.fullscreen = settings.Fullscreen == 0 ? 0 : (v.fullscreen == 2 ? 2 : 1);
    v.frame_generation = settings.frame_generation != 0;
    v.renderer = settings.renderer_index;
    v.render_thread = settings.render_thread != 0;
    v.present_thread = settings.present_thread != 0;
    return v;
}

int mh_launcher_settings_apply(const OstrelLauncherCSettings* settings) {
    if (!settings) return 0;
    // The converted record serves only the restart answer; what waits for the emulator thread is
    // the settings block itself.
    const PsxHostVideoSettings v = mh_video_from_settings(*settings);
    {
        std::lock_guard<std::mutex> lock(g_menu_host_mutex);
        g_menu_settings_request = *settings;
        g_menu_settings_pending = true;
    }
    return mh_restart_bits(v);
}

// Only read, not cleared: a pause request lasts until the menu lifts it, whereas the requests
// after it are consumed by their take.
bool menu_pause_requested() { return g_menu_pause_request.load(); }
bool menu_take_reload_request() { return g_menu_reload_request.exchange(false); }
int menu_take_exit_request() { return g_menu_exit_request.exchange(kMenuExitNone); }
int menu_take_disc_request() { return g_menu_disc_request.exchange(0); }

bool menu_take_video_request(PsxHostVideoSettings* out) {
    std::lock_guard<std::mutex> lock(g_menu_host_mutex);
    if (!g_menu_video_pending) return false;
    // Cleared even when out is null, so such a call discards the request.
    g_menu_video_pending = false;
    if (out) *out = g_menu_video_request;
    return true;
}

bool menu_take_settings_request(OstrelLauncherCSettings* out) {
    std::lock_guard<std::mutex> lock(g_menu_host_mutex);
    if (!g_menu_settings_pending) return false;
    g_menu_settings_pending = false;
    if (out) *out = g_menu_settings_request;
    return true;
}

std::vector<MenuModChange> menu_take_mod_queue() {
    std::lock_guard<std::mutex> lock(g_menu_host_mutex);
    // Leaves an empty queue behind, so changes pushed after the unlock go to the next take.
    return std::exchange(g_menu_mod_queue, {});
}

const PsxMenuProvider* menu_attached_provider() { return g_menu_provider; }
const char* menu_host_argv0() { return g_menu_paths.argv0.c_str(); }

void menu_host_reset() {
    if (g_menu_attached) {
        psx_host_set_input_sink(nullptr, nullptr);
        psx_host_overlay_set_draw_cb(nullptr, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(g_menu_host_mutex);
        g_menu_snapshot = Snapshot{};
        g_menu_video_pending = false;
        g_menu_settings_pending = false;
        g_menu_mod_queue.clear();
    }
    g_menu_pause_request.store(false);
    g_menu_reload_request.store(false);
    g_menu_exit_request.store(kMenuExitNone);
    g_menu_disc_request.store(0);
    g_menu_provider = nullptr;
    g_menu_attached = false;
    g_menu_default_selection = 0;
    g_menu_paths = MenuPaths{};
    g_menu_host.assets_dir = nullptr;
}

namespace {

bool menu_available() {
    MenuHostNeighbours& n = menu_host_neighbours();
    return n.backend() == 1 && n.window() != nullptr && switches::kOverlay.get();
}

} // namespace

} // namespace psx::frontend

extern "C" {

void ostrel_overlay_setup(const char* argv0, const char*) {
    using namespace psx::frontend;
    if (!menu_available()) return;
    MenuHostNeighbours& n = menu_host_neighbours();
    const PsxMenuProvider* provider = psx_menu_provider();
    g_menu_default_selection = 0;
    if (!provider) {
        provider = n.builtin_provider();
        g_menu_default_selection = 1;
    }
    if (!provider || provider->version != PSX_MENU_PROVIDER_VERSION) return;
    // A second call stops here once a provider is attached; after a failed attach g_menu_provider
    // is still null and another try is possible.
    if (g_menu_provider) return;

    g_menu_paths.game_name = n.game_name() ? n.game_name() : "";
    g_menu_paths.argv0 = argv0 ? argv0 : "";
    const std::filesystem::path dir = n.exe_dir(argv0);
    g_menu_paths.keybinds_ini = (dir / "keybinds.ini").string();
    g_menu_paths.config_ini = (dir / "config.ini").string();
    g_menu_paths.assets = (dir / "assets").string();
    g_menu_host.assets_dir = g_menu_paths.assets.c_str();

    // A provider may call back from within attach, so the paths and the snapshot have to be ready
    // by then.
    mh_refresh_snapshot();

    if (!provider->attach || !provider->attach(provider->context, n.window(), n.gl_context(), &g_menu_host)) return;
    g_menu_provider = provider;
    psx_host_set_input_sink(ovl_sink, nullptr);
    psx_host_overlay_set_draw_cb(ovl_draw, nullptr);
    g_menu_attached = true;
    // Reached only after a successful attach, so on the earlier returns the fallback game menu
    // stays as it was.
    n.set_fallback_enabled(0);
    std::printf("vavadadiz: in-game menu ready (%s)\n", provider->name ? provider->name : "provider");
    std::fflush(stdout);
}

int psx_debug_menu_host_json(char* buffer, size_t size) {
    using namespace psx::frontend;
    // Size 0 turns the call into a measurement: snprintf writes nothing and still reports the full
    // length.
    if (!buffer) size = 0;
    const PsxMenuProvider* shown = g_menu_provider ? g_menu_provider : psx_menu_provider();
    const std::string name = menu_json_text(shown ? shown->name : "");
    const int open = g_menu_provider && g_menu_provider->is_open ? (g_menu_provider->is_open(g_menu_provider->context) != 0) : 0;
    const bool paused = g_menu_attached && g_menu_pause_request.load() && open;
    Snapshot snap;
    {
        std::lock_guard<std::mutex> lock(g_menu_host_mutex);
        snap = g_menu_snapshot;
    }
    return std::snprintf(
        buffer, size,
        "\"provider\":\"%s\",\"attached\":%d,\"default_selection\":%d,\"open\":%d,\"paused\":%d,\"pause_depth\":%d,"
        "\"ui_capture\":%d,\"netplay\":%d,\"internal_resolution\":%d,\"fullscreen\":%d,\"render_thread\":%d,"
        "\"frame_generation\":%d,\"disc_count\":%d,\"disc_mounted\":%d",
        name.c_str(), g_menu_attached ? 1 : 0, g_menu_default_selection, open, paused ? 1 : 0,
        psx::frontend::psx_host_pause_depth(), psx_host_ui_capture_active(), snap.netplay ? 1 : 0,
        static_cast<int>(snap.current.internal_resolution), static_cast<int>(snap.current.fullscreen),
        static_cast<int>(snap.current.render_thread), static_cast<int>(snap.current.frame_generation),
        mh_disc_count(), mh_disc_mounted());
}
}
