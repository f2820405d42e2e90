/*
 * Fills the start-up layer's switch table: each entry pairs a variable's name with a function that
 * turns its raw text into the entry's type. The two local functions cover texts passed on
 * untouched and decimal numbers; the other conversions come from psx::env.
 */
#include "app/app_switches.h"

#include <cstdlib>

namespace psx::app {
namespace {
// Null passes through, so unset stays distinct from set but empty.
const char* as_set(const char* t) { return t; }
std::optional<int> decimal(const char* t) {
    // Unset stays empty, so it can be told from 0; atoi gives 0 for text without a leading number
    // and 60 for "60fps".
    if (!t) return std::nullopt;
    return std::atoi(t);
}
} // namespace

using psx::env::ReadAt;

AppSwitchTable::AppSwitchTable()
    : headless{"PSX_HEADLESS", psx::env::set_nonempty_not_zero, ReadAt::EachUse},
      hidden_window{"PSX_HIDDEN_WINDOW", psx::env::set_nonempty_not_zero, ReadAt::EachUse},
      no_launcher{"PSX_NO_LAUNCHER", psx::env::set_at_all, ReadAt::EachUse},
      tas_disc_relocation{"PSX_TAS_RESUME_DISC_RELOCATION", psx::env::optional_text, ReadAt::EachUse},
      tas_resume_state{"PSX_TAS_RESUME_STATE", psx::env::optional_text, ReadAt::EachUse},
      tas_resume_compatible_build{"PSX_TAS_RESUME_COMPATIBLE_BUILD", psx::env::optional_text, ReadAt::EachUse},
      gl_force_cpu_present{"PSX_GL_FORCE_CPU_PRESENT", psx::env::set_nonempty_not_zero, ReadAt::EachUse},
      overlay_region_floor{"PSX_OVERLAY_REGION_FLOOR", psx::env::optional_text, ReadAt::EachUse},
      low_latency_input{"PSX_LOW_LATENCY_INPUT", decimal, ReadAt::EachUse},
      vsync{"PSX_VSYNC", decimal, ReadAt::EachUse},
      smooth_60fps{"PSX_SMOOTH_60FPS", decimal, ReadAt::EachUse},
      frame_interpolation{"PSX_FRAME_INTERPOLATION", decimal, ReadAt::EachUse},
      frame_interpolation_fps{"PSX_FRAME_INTERPOLATION_FPS", decimal, ReadAt::EachUse},
      game_mode{"PSX_GAME_MODE", as_set, ReadAt::EachUse},
      xdg_current_desktop{"XDG_CURRENT_DESKTOP", as_set, ReadAt::EachUse},
      gamescope_wayland_display{"GAMESCOPE_WAYLAND_DISPLAY", as_set, ReadAt::EachUse},
      steam_gamepad_ui{"SteamGamepadUI", as_set, ReadAt::EachUse},
      gpu_dma_model{"PSX_GPU_DMA_MODEL", psx::env::optional_text} {}

// Filled during dynamic initialisation, so another file's static initialiser may run earlier and
// must not read it.
const AppSwitchTable kAppSwitches;

} // namespace psx::app
