/* What the machine-state container needs of the mod runtime (implemented in modrt/): the
 * mod snapshot providers, their layout cookie and the observers of a load. */
#ifndef VDZ_SAVESTATE_SEAMS_MODS_H
#define VDZ_SAVESTATE_SEAMS_MODS_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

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

#ifdef __cplusplus
namespace psx {
/* Idle answers with no provider: ready, only cookie 0 matches, no records to capture,
 * only an empty section accepted. */
int seam_snapshot_ready(void);
int seam_no_layout_cookie(uint32_t cookie);
int seam_no_records(uint8_t** out_bytes, size_t* out_size);
int seam_empty_records(const uint8_t* bytes, size_t size);

/* Save states' calls into the mod runtime's snapshot records, through this table rather
 * than the names so the save-state layer links without it; modrt/savestate_seams.cpp fills
 * it at start-up. Until then there are no providers: a snapshot may always be taken, with
 * no records, and only an empty records section is accepted. */
struct SavestateModsSeams {
    decltype(&::psx_mod_snapshot_ready) psx_mod_snapshot_ready = seam_snapshot_ready;
    PSX_SEAM(psx_mod_snapshot_layout_cookie);
    decltype(&::psx_mod_snapshot_layout_cookie_matches) psx_mod_snapshot_layout_cookie_matches = seam_no_layout_cookie;
    decltype(&::psx_mod_snapshot_capture) psx_mod_snapshot_capture = seam_no_records;
    decltype(&::psx_mod_snapshot_validate) psx_mod_snapshot_validate = seam_empty_records;
    decltype(&::psx_mod_snapshot_read) psx_mod_snapshot_read = seam_empty_records;
    PSX_SEAM(psx_mod_snapshot_notify_loaded);
};
extern SavestateModsSeams savestate_mods_seams;
} // namespace psx
#endif

#endif
