/* What a session start tells save states, rewind and the self-check: where slot files
 * live and which BIOS and game they belong to, the disc roster, a slot to load at the
 * first safe point, and the product an input route must have been recorded on. */
#ifndef VDZ_SAVESTATE_SAVESTATE_SETUP_H
#define VDZ_SAVESTATE_SAVESTATE_SETUP_H

#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "savestate/rewind/rewind.h" /* the rewind settings, psx_rewind_configure, psx_rewind_shutdown */

PSX_BEGIN_DECLS

/* The state root, the integrity pair (BIOS checksum, entry token), the BIOS folder
 * ("openbios" or "scph1001"; null or "" keeps states in the root) and the OpenBIOS word
 * sum that tells its states from before the BIOS folders apart. */
PSX_EXPORT void savestate_configure(const char* root, uint32_t bios_checksum, uint32_t entry_token,
                                    const char* bios_token, uint32_t openbios_wordsum);
/* Up to 8 positive disc numbers; others are dropped. */
PSX_EXPORT void savestate_set_disc_roster(const int* discs, int count);
/* Records a load of the slot (0 to 12) for the next safe point; 0 when refused. */
PSX_EXPORT int savestate_request_load(int slot);

PSX_EXPORT void psx_selfcheck_init(CPUState* cpu, uint32_t bios_checksum, uint32_t game_entry);

/* Whether the armed input route was recorded on this product; nonzero when none is armed. */
PSX_EXPORT int input_route_session_verify_identity(int kernel_calls, int boot_skip);

PSX_END_DECLS

#endif
