/* What the save-state service last did, for reports that wait on a load: the generation
 * counts finished operations, last op is 0 for a save and 1 for a load, last slot -1
 * before the first request. */
#ifndef VDZ_SAVESTATE_SAVESTATE_STATUS_H
#define VDZ_SAVESTATE_SAVESTATE_STATUS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct SavestateStatus {
    uint32_t generation;
    int32_t pending;
    int32_t last_ok;
    int32_t last_op;
    int32_t last_slot;
} SavestateStatus;

PSX_EXPORT void savestate_get_status(SavestateStatus* out);
/* generation, pending, last_ok, last_op ("save" or "load"), last_slot, polls and wait as
 * JSON members without braces; returns the snprintf length. */
PSX_EXPORT int savestate_status_json(char* buffer, size_t size);

PSX_END_DECLS

#endif
