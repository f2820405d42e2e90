// The devices' seam tables with their idle answers; the layers above fill them.
#include "devices/seams/debug.h"
#include "devices/seams/mods.h"
#include "devices/seams/netplay.h"
#include "devices/seams/savestate.h"

namespace psx {
uint32_t seam_image_sectors(uint32_t image_sectors) { return image_sectors; }
uint16_t seam_host_buttons(int, uint16_t buttons, int) { return buttons; }

constinit DevicesModsSeams devices_mods_seams;
constinit DevicesDebugSeams devices_debug_seams;
constinit DevicesNetplaySeams devices_netplay_seams;
constinit DevicesSavestateSeams devices_savestate_seams;
} // namespace psx
