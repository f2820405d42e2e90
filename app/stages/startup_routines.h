/* Small routines the set-up of a game run uses: the projection scale text, numeric
 * environment switches with a default, and how mods learn which disc is mounted. */
#ifndef VDZ_APP_STARTUP_ROUTINES_H
#define VDZ_APP_STARTUP_ROUTINES_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* 1 with *out set when text is a number greater than 0 and at most 8 (white space may
 * follow it); else 0 with *out unchanged. */
PSX_EXPORT int psx_projection_scale_parse(const char* text, double* out);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx::app {

// The disc in the drive, for mods of a multi-disc title: its roster path and index.
const char* mounted_disc_path();
int mounted_disc_index();
// Hands the pair to the mod runtime when the roster holds more than one disc.
void register_mounted_disc_resolver();

} // namespace psx::app
#endif

#endif
