// Start-up's share of the in-game menu host's neighbours: the player-settings table
// wrapped around the mod catalogue and the game's name.
#pragma once

namespace psx::app {

// Installs them for the session; the others stay as the front end set them.
void install_menu_host_neighbours();

} // namespace psx::app
