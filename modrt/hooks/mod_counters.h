/* Named counters that plugins and the runtime raise and the debug server lists: 128 in
 * first-use order, the rest summed into an overflow total. */
#ifndef VDZ_MODRT_MOD_COUNTERS_H
#define VDZ_MODRT_MOD_COUNTERS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The name is copied on first use; a null or empty name is ignored. */
PSX_EXPORT void psx_mod_counter_add(const char* name, uint32_t amount);
/* Copies up to capacity counters; returns how many are in use (it may exceed capacity). */
PSX_EXPORT int psx_mod_counters_snapshot(const char** names, uint64_t* values, uint64_t* last, int capacity,
                                         uint64_t* overflow);
/* One VBlank more: the "last" stamp of counters changed from now on. */
PSX_EXPORT void psx_mod_counters_vblank(void);

PSX_END_DECLS

#endif
