// The player's three netplay choices kept between runs in "saves/netplay/network settings"
// (relative to the working folder): lobby server address, preferred host address, host port.
#pragma once

struct LauncherModel;

// Writes the file through a temporary name and a rename; values lose any CR or LF so a
// value can never start a line of its own. 0 for a null model or a file that cannot be
// written, else 1.
int np_save_network_settings(const LauncherModel* m);
// Reads the file into the model (a missing or unreadable file leaves the defaults) and,
// in netplay mode, hands a non-empty lobby address to the service. 1 when it was read.
int np_read_network_settings(LauncherModel* m);
// The same, once per launcher run; the lobby browser calls it the first time it draws.
void np_read_network_settings_once(LauncherModel* m);
