// What the layers above the machine core answer when nothing has armed them, for test
// programs that link only the core's layer libraries. Names whose idle answer is not zero
// are here; tests/support/make_seam_fakes.py writes the rest and skips the names below.
#include <cstdint>

#include "codegen/seams/enhance.h"
#include "codegen/seams/mods.h"
#include "devices/seams/debug.h"
#include "devices/seams/mods.h"
#include "machine/seams/mods.h"
#include "machine/seams/render.h"

// Mods: no hook, no option, no extra disc extent.
uint32_t psx_mod_memory_address(const CPUState*, uint32_t, uint32_t, uint32_t effective) { return effective; }
uint32_t psx_game_option_store(uint32_t, uint32_t value) { return value; }
uint32_t mod_runtime_disc_sector_count(uint32_t image_sectors) { return image_sectors; }

// Render passes: none is running, so every device read may proceed.
int render_pass_mmio_read_allowed(uint32_t, uint32_t) { return 1; }

// Debug server: no update replay, the pad's own buttons.
uint16_t debug_server_update_poll(int, uint16_t buttons, int) { return buttons; }

// Widescreen off: every bound and result as the game computed it.
int32_t psx_ws_backdrop_x(int32_t value) { return value; }
int32_t psx_ws_backdrop_value(int32_t value, int32_t, int32_t) { return value; }
int32_t psx_ws_player_x_bound(int32_t value) { return value; }
int32_t psx_ws_depth_bound(int32_t value) { return value; }
int32_t psx_ws_plane_nx(int32_t nx) { return nx; }
int32_t psx_ws_xclip_bound(int32_t value) { return value; }
int32_t psx_ws_cull_keep_result(int32_t unwidened, int32_t) { return unwidened; }
int32_t psx_ws_aspect_cone_result(uint32_t, int32_t unwidened, uint32_t, int32_t, int32_t, int32_t) { return unwidened; }
int32_t psx_ws_angle_widen(int32_t angle) { return angle; }
int32_t psx_ws_screen_x_bound(int32_t bound) { return bound; }
int32_t psx_ws_masked_reject(int32_t value, int32_t) { return value != 0; }
int psx_ws_nclip_branch(uint32_t, uint32_t, uint32_t, int taken) { return taken; }
int32_t psx_ws_cull_scale(int32_t value, int32_t) { return value; }
