// The disc tray the host frame polls for disc changes that mods ask for.
#pragma once

namespace psx::frontend {

// -1 when nothing is to be done; else the tray's result for the disc (nonzero: the disc
// was not inserted).
int psx_disc_tray_auto_poll(int requested_disc, int request_flag);

// What the host does when the player inserts disc n (1-based) of the roster, with its
// image path; start-up installs it for the session.
using DiscTrayHostHook = void (*)(void* context, int disc, const char* path);
void psx_disc_tray_set_host_hook(DiscTrayHostHook hook, void* context);
// Runs the installed hook; false when none is installed.
bool disc_tray_run_host_hook(int disc, const char* path);
// A new session forgets the previous one's tray state and hook.
void psx_disc_tray_reset_session();
// The in-game menu's session state.
void psx_runtime_menu_init();

} // namespace psx::frontend
