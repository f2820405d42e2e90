/* What the disc reader needs of the mod runtime (implemented in modrt/): the disc as
 * mods change it, with appended extents, patched sectors and added audio tracks. */
#ifndef VDZ_DEVICES_SEAMS_MODS_H
#define VDZ_DEVICES_SEAMS_MODS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint32_t mod_runtime_disc_extent_start(void);
PSX_EXPORT uint32_t mod_runtime_disc_sector_count(uint32_t image_sectors);
PSX_EXPORT int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buf, int len);
PSX_EXPORT void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buf, int len);
PSX_EXPORT int mod_runtime_cdda_track_count(void);
PSX_EXPORT uint32_t mod_runtime_cdda_track_start(int track);
PSX_EXPORT int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buf, int len, uint32_t* source_lba);

PSX_END_DECLS

#endif
