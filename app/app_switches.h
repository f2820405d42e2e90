// The start-up layer's environment variables, one table.
#pragma once

#include <optional>
#include <string>

#include "machine/core/env_switches.h"

namespace psx::app {

struct AppSwitchTable {
    AppSwitchTable();
    // No window, no launcher, no message boxes.
    psx::env::Switch<bool> headless;
    psx::env::Switch<bool> hidden_window;
    // Present at all (even empty or "0") keeps the launcher away.
    psx::env::Switch<bool> no_launcher;
    // Resuming a TAS state on another copy of the disc (the relocation file).
    psx::env::Switch<std::optional<std::string>> tas_disc_relocation;
    // The state being resumed and the promise that this build runs it as the recording did.
    psx::env::Switch<std::optional<std::string>> tas_resume_state;
    psx::env::Switch<std::optional<std::string>> tas_resume_compatible_build;
    // The OpenGL presenter copies frames through the CPU.
    psx::env::Switch<bool> gl_force_cpu_present;
    // Replaces the overlay region floor (a number with base prefix).
    psx::env::Switch<std::optional<std::string>> overlay_region_floor;
    // Presentation overrides read after settings.toml, as decimal numbers (atoi).
    psx::env::Switch<std::optional<int>> low_latency_input;
    psx::env::Switch<std::optional<int>> vsync;
    psx::env::Switch<std::optional<int>> smooth_60fps;
    psx::env::Switch<std::optional<int>> frame_interpolation;
    psx::env::Switch<std::optional<int>> frame_interpolation_fps;
    // What game-mode detection looks at; the texts as set.
    psx::env::Switch<const char*> game_mode;
    psx::env::Switch<const char*> xdg_current_desktop;
    psx::env::Switch<const char*> gamescope_wayland_display;
    psx::env::Switch<const char*> steam_gamepad_ui;
    // The GPU DMA model; one of its names starts the cycle-timed GPU model. Read once.
    psx::env::Switch<std::optional<std::string>> gpu_dma_model;
};

extern const AppSwitchTable kAppSwitches;

} // namespace psx::app
