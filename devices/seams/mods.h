/* What the disc reader needs of the mod runtime (implemented in modrt/): the disc as
 * mods change it, with appended extents, patched sectors and added audio tracks. */
#ifndef VDZ_DEVICES_SEAMS_MODS_H
#define VDZ_DEVICES_SEAMS_MODS_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint32_t mod_runtime_disc_extent_start(void);
PSX_EXPORT uint32_t mod_runtime_disc_sector_count(uint32_t image_sectors);
PSX_EXPORT int mod_runtime_read_disc_extent(uint32_t lba, int raw, uint8_t* buf, int len);
PSX_EXPORT void mod_runtime_patch_disc_sector(uint32_t lba, int raw, uint8_t* buf, int len);
PSX_EXPORT int mod_runtime_cdda_track_count(void);
PSX_EXPORT uint32_t mod_runtime_cdda_track_start(int track);
PSX_EXPORT int mod_runtime_read_cdda_sector(uint32_t lba, uint8_t* buf, int len, uint32_t* source_lba);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* Idle answer: the image's own sector count. */
uint32_t seam_image_sectors(uint32_t image_sectors);

/* The disc reader's calls into the mod runtime's disc layer, through this table rather
 * than the names so the devices link without it; modrt/devices_seams.cpp fills it at
 * start-up. Until then no mod extends or patches the disc: the image's own sectors. */
struct DevicesModsSeams {
    PSX_SEAM(mod_runtime_disc_extent_start);
    decltype(&::mod_runtime_disc_sector_count) mod_runtime_disc_sector_count = seam_image_sectors;
    PSX_SEAM(mod_runtime_read_disc_extent);
    PSX_SEAM(mod_runtime_patch_disc_sector);
    PSX_SEAM(mod_runtime_cdda_track_count);
    PSX_SEAM(mod_runtime_cdda_track_start);
    PSX_SEAM(mod_runtime_read_cdda_sector);
};
extern DevicesModsSeams devices_mods_seams;
} // namespace psx
#endif

#endif
