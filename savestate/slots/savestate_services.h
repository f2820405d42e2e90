/* Save-state, rewind, self-check and input-route services polled by guest execution. */
#ifndef VDZ_SAVESTATE_SAVESTATE_SERVICES_H
#define VDZ_SAVESTATE_SAVESTATE_SERVICES_H

#include <stddef.h>
#include <stdint.h>

#include "machine/cpu/cpu_state.h"
#include "machine/exported.h"
#include "machine/seams/savestate.h"
#include "savestate/routes/route_observer.h"         /* the observer's terminal frame the host frame reads */
#include "savestate/routes/state_identity_digests.h" /* the digests a tool-assisted state records */

PSX_BEGIN_DECLS

/* CPU section of the machine-state container: checked, then applied. */
PSX_EXPORT int cpu_state_wire_read(CPUState* ctx, const uint8_t* data, size_t size);

PSX_EXPORT int boot_state_save(CPUState* ctx, uint32_t integrity_a, uint32_t integrity_b, const char* path);
PSX_EXPORT void savestate_get_integrity(uint32_t* a, uint32_t* b);
/* A title may forbid save states outright. */
PSX_EXPORT void savestate_set_title_blocked(int blocked);
PSX_EXPORT int savestate_title_blocked(void);

PSX_EXPORT uint32_t savestate_disc_scope(void);
/* The mods' save-state scope: null or "" for none, or 64 lower-case hex digits (files get
 * "_mods_" and the digits). Anything else fails and leaves save states without a usable
 * scope until a valid one is set. */
PSX_EXPORT int savestate_set_content_scope(const char* scope);
/* The file-name suffix of the scope in force; null while the scope is unusable. */
PSX_EXPORT const char* savestate_content_scope_suffix(void);

PSX_END_DECLS

#endif
