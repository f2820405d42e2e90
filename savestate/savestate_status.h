/* What the save-state service last did, for reports that wait on a load. Until slot saves
 * and loads run, nothing has happened: generation 0, no slot. */
#ifndef VDZ_SAVESTATE_SAVESTATE_STATUS_H
#define VDZ_SAVESTATE_SAVESTATE_STATUS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct SavestateStatus {
    uint64_t generation; /* operations finished */
    int32_t pending;     /* an operation waits for its safe point */
    int32_t last_ok;
    int32_t last_is_load;
    int32_t last_slot; /* -1 before the first */
} SavestateStatus;

PSX_EXPORT void savestate_get_status(SavestateStatus* out);
/* The members as JSON text without braces; returns the snprintf length. */
PSX_EXPORT int savestate_status_json(char* buffer, size_t size);

PSX_END_DECLS

#endif
