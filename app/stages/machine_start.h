// The second stage of a game session: the renderer backend, the video settings, the
// devices with the disc and its roster, the identity replays and routes are checked
// against, the memory cards and the disc speed; everything before the game window.
#pragma once

#include <string>

#include "app/stages/session_admission.h"

namespace psx::app {

// Values the renderer choice and the scale rules settle for the window stage after them.
struct MachineSession {
    int backend = 0; // 0 software, 1 OpenGL, 2 Vulkan
    bool netplay_sim = false;
    bool dual_raster = false;
    bool force_cpu_present = false;
    int internal_scale = 1;
    int requested_scale = 1;
    bool scaled_rendering = true;
    bool pal_disc = false;
};
MachineSession& machine_session();

// Steps M1 to M17. -1 to go on; otherwise the exit status.
int start_machine(SessionSetup& s);

// The renderer names the session reports: "software", "opengl", "vulkan".
const char* renderer_name(int renderer);

// What the disc tray's insert hook needs of the session: the remembered selection, the
// chosen disc, the mounted disc and settings.toml beside the executable.
struct DiscTrayContext {
    int remembered_disc = 0;
    std::string disc_path;
    std::string session_disc;
    std::string settings_path;
};
DiscTrayContext& disc_tray_context();

// The player inserted disc n of the roster (path: its image): the replay and route
// identity follow the new disc, which settings.toml remembers.
void disc_tray_insert_hook(void* context, int disc, const char* path);

} // namespace psx::app
