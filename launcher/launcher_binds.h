// The launcher's keyboard and pad binding stores, as far as the model reaches them.
#pragma once

// The light gun's mouse and crosshair switches of the NES store (0 or 1 each).
void launcher_binds_set_zapper(int mouse, int crosshair);
