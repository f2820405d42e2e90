/* What the machine-state container needs of the mod runtime (implemented in modrt/): the
 * mod snapshot providers, their layout cookie and the observers of a load. */
#ifndef VDZ_SAVESTATE_SEAMS_MODS_H
#define VDZ_SAVESTATE_SEAMS_MODS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* Every active provider agrees that a snapshot may be taken now; 0 defers saves and loads. */
PSX_EXPORT int psx_mod_snapshot_ready(void);
/* FNV-1a cookie over the active providers' names and layout versions; 0 when none. */
PSX_EXPORT uint32_t psx_mod_snapshot_layout_cookie(void);
/* Accepts the active providers' cookie, also with any subset of the optional ones. */
PSX_EXPORT int psx_mod_snapshot_layout_cookie_matches(uint32_t cookie);
/* The providers' records in a malloc'd block the caller frees (null and 0: none);
 * 0 fails the save. */
PSX_EXPORT int psx_mod_snapshot_capture(uint8_t** out_bytes, size_t* out_size);
PSX_EXPORT int psx_mod_snapshot_validate(const uint8_t* bytes, size_t size);
PSX_EXPORT int psx_mod_snapshot_read(const uint8_t* bytes, size_t size);
PSX_EXPORT void psx_mod_snapshot_notify_loaded(const uint8_t* container, size_t size);

PSX_END_DECLS

#endif
