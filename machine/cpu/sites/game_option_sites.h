/* The game's own stores of its persistent options: at these program counters the value
 * stored goes through the mod runtime's store hook, so a saved option replaces the game's
 * default. */
#ifndef VDZ_MACHINE_CPU_GAME_OPTION_SITES_H
#define VDZ_MACHINE_CPU_GAME_OPTION_SITES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_GAME_OPTION_MAX_SITES 32

/* Nonzero while any site is set; the interpreter looks no further otherwise. */
PSX_EXPORT extern int g_psx_game_option_site_count;
/* Replaces the list (zero entries are skipped; at most 32 kept). */
PSX_EXPORT void psx_game_option_set_store_sites(const uint32_t* pcs, int n);
PSX_EXPORT int psx_game_option_store_site(uint32_t pc);

PSX_END_DECLS

#endif
