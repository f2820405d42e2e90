// What the layers above the machine core answer when nothing has armed them, for test
// programs that link only the core's layer libraries. Names whose idle answer is not zero
// are here; tests/support/make_seam_fakes.py writes the rest and skips the names below.
#include <cstdint>

#include "codegen/seams/mods.h"
#include "machine/seams/mods.h"
#include "machine/seams/render.h"

// Mods: no hook, no option.
uint32_t psx_mod_memory_address(const CPUState*, uint32_t, uint32_t, uint32_t effective) { return effective; }
uint32_t psx_game_option_store(uint32_t, uint32_t value) { return value; }

// Render passes: none is running, so every device read may proceed.
int render_pass_mmio_read_allowed(uint32_t, uint32_t) { return 1; }
