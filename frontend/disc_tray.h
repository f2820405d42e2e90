// The disc tray the host frame polls for disc changes that mods ask for.
#pragma once

namespace psx::frontend {

// -1 when nothing is to be done; else the tray's result for the disc (nonzero: the disc
// was not inserted).
int psx_disc_tray_auto_poll(int requested_disc, int request_flag);

} // namespace psx::frontend
