/* Native plugins' own state in machine states: providers write one record each into the
 * container's mod section, guards hold saves off or accept a retired record layout, and
 * observers hear of every load. Registrations last for the process. */
#ifndef VDZ_MODRT_MOD_SNAPSHOTS_H
#define VDZ_MODRT_MOD_SNAPSHOTS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"
#include "savestate/seams/mods.h"

PSX_BEGIN_DECLS

typedef struct DOZIzeSnapshotProvider {
    uint32_t version; /* the record layout; not 0 */
    uint32_t (*size)(void);
    int (*capture)(uint8_t* out, uint32_t size);
    int (*validate)(const uint8_t* payload, uint32_t size);
    int (*restore)(const uint8_t* payload, uint32_t size);
    int (*ready)(void); /* optional */
} DOZIzeSnapshotProvider;

typedef int (*PsxModSnapshotReady)(void);
typedef int (*PsxModSnapshotValidate)(const uint8_t* payload, uint32_t size);
typedef void (*PsxModSnapshotLoaded)(const uint8_t* state, size_t size);

/* Names: 1 to 96 of a-z 0-9 - . _, not starting or ending with a dot. 1 registered. */
PSX_EXPORT int psx_mod_register_snapshot_provider(const char* name, const DOZIzeSnapshotProvider* provider);
/* A version (with its validate) accepts stored records of that layout; 0 and null only
 * lend a readiness test. */
PSX_EXPORT int psx_mod_register_snapshot_guard(const char* name, PsxModSnapshotReady ready, uint32_t version,
                                               PsxModSnapshotValidate validate);
PSX_EXPORT int psx_mod_register_snapshot_loaded_observer(const char* name, PsxModSnapshotLoaded callback);
/* 1 when the name belongs to the committed plan (or is the netplay title's plugin). */
PSX_EXPORT int mod_runtime_snapshot_package_active(const char* name);

PSX_END_DECLS

#ifdef __cplusplus
namespace VAVAdadizV4 {
/* Forgets every registration; for tests that register their own. */
void mod_snapshots_clear_for_tests();
} // namespace VAVAdadizV4
#endif

#endif
