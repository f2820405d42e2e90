// What the in-game menu host calls outside itself: the renderer, the window, netplay, the
// disc tray, the mod runtime and start-up's player settings. Each starts as the real one
// where it exists; start-up installs the ones it owns, and tests stand in for the OpenGL
// renderer and the built-in menu, which are not part of every build.
#pragma once

#include <filesystem>

#include "frontend/menus/menu_provider.h"
#include "frontend/video/host_video_settings.h"
#include "modrt/plan/launcher_provider.h"

namespace psx::frontend {

struct MenuHostNeighbours {
    int (*backend)();       // 0 software, 1 OpenGL, 2 Vulkan
    void* (*window)();      // the game window; null in headless runs
    void* (*gl_context)();  // the current OpenGL context
    const PsxMenuProvider* (*builtin_provider)(); // the runtime-UI library's menu, or null
    void (*set_fallback_enabled)(int on);         // the runtime menu's own fallback
    int (*netplay_active)();
    void (*video_current)(PsxHostVideoSettings* out);
    int (*disc_count)();
    int (*disc_mounted)();                 // 1-based; 0 when none
    const char* (*disc_path)(int disc);    // 1-based; null when unknown
    int (*mod_option_live_host_only)(const char* package, const char* feature, const char* option);
    int (*mod_option_live_capable)(const char* package, const char* feature);
    OstrelLauncherCModProvider* (*mod_table)();
    // Start-up's copy of a mod table whose feature entries edit the player's settings; null
    // hands the mod table over as it is.
    OstrelLauncherCModProvider* (*player_settings_table)(OstrelLauncherCModProvider* mod);
    const char* (*game_name)(); // game.toml [game] name
    std::filesystem::path (*exe_dir)(const char* argv0);
};

MenuHostNeighbours& menu_host_neighbours();
void menu_host_neighbours_reset(); // tests

} // namespace psx::frontend
