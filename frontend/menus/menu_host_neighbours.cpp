/*
 * Gathers what the menu host asks of the renderer, window, netplay, disc tray and mod runtime into
 * one replaceable table of functions. Callers get a mutable reference, so an entry can be swapped,
 * and a reset copies the constant kReal table back.
 */
#include "frontend/menus/menu_host_neighbours.h"

#include <system_error>

#include "frontend/session/disc_tray.h"
#include "frontend/menus/game_menu.h"
#include "frontend/session/host_window.h"
#include "frontend/imgui_menu/ps1_menu_provider.h"
#include "frontend/video/live_video.h"
#include "gpu/renderer.h"
#include "machine/seams/netplay.h"
#include "modrt/plan/mod_runtime.h"

namespace psx::frontend {

namespace {

void* game_window() { return host_window(); }
void* no_context() { return nullptr; }
void fallback_switch(int on) { psx_runtime_menu_set_fallback_enabled(on); }
// The option name is dropped: the answer is per feature.
int live_host_only(const char* package, const char* feature, const char*) {
    return psx_mod_option_live_host_only(package, feature);
}
OstrelLauncherCModProvider* mod_runtime_table() { return VAVAdadizV4::mod_runtime_launcher_provider(); }
const char* no_name() { return ""; }

// Tries the link to the running program first. Where that cannot be read, argv0 is made absolute,
// so bin/game run from /opt/x gives /opt/x/bin; with no usable argv0 the working folder is the
// answer.
std::filesystem::path program_folder(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && self.has_root_directory()) return self.parent_path();
    if (argv0 && *argv0) {
        fs::path p = fs::absolute(argv0, ec);
        if (!ec) return p.parent_path();
    }
    return ".";
}

const MenuHostNeighbours kReal{
    gr_backend,
    game_window,
    no_context,
    ostrel_ui_psx_menu_provider,
    fallback_switch,
    psx_netplay_active,
    psx_video_current,
    psx_disc_tray_disc_count,
    psx_disc_tray_mounted_disc,
    psx_disc_tray_disc_path,
    live_host_only,
    psx_mod_option_live_capable,
    mod_runtime_table,
    nullptr,
    no_name,
    program_folder,
};

MenuHostNeighbours s_neighbours = kReal;

} // namespace

MenuHostNeighbours& menu_host_neighbours() { return s_neighbours; }
void menu_host_neighbours_reset() { s_neighbours = kReal; }

} // namespace psx::frontend
