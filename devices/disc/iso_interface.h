/* The plain disc interface through which the CD-ROM drive and the input
 * routes reach a disc image. A handle wraps one disc reader; the running mod
 * plan's appended extents, sector patches and CD-audio tracks are folded in. */
#ifndef VDZ_DEVICES_DISC_ISO_INTERFACE_H
#define VDZ_DEVICES_DISC_ISO_INTERFACE_H

#include <stdint.h>

#include "machine/exported.h"

/* A handle is the heap-allocated disc reader itself; C sees it as opaque. */
#ifdef __cplusplus
namespace PS1 {
class ISOReader;
}
typedef PS1::ISOReader iso_handle;
#else
typedef struct iso_handle iso_handle;
#endif

PSX_BEGIN_DECLS

PSX_EXPORT iso_handle* iso_open(const char* path);
PSX_EXPORT void iso_close(iso_handle* h);
PSX_EXPORT int iso_source_bin_path(iso_handle* h, char* buf, uint32_t size);
PSX_EXPORT int iso_read_sector(iso_handle* h, uint32_t lba, uint8_t* buf, int len);
PSX_EXPORT int iso_read_raw_sector(iso_handle* h, uint32_t lba, uint8_t* buf, int len);
/* After a failed read: 1 when it failed on a CHD hunk that does not decode, with the
 * hunk's number and the CHD layer's words for the failure (NUL-terminated, cut to size);
 * 0 for any other cause. */
PSX_EXPORT int iso_read_failed_hunk(iso_handle* h, uint32_t* hunk, char* why, uint32_t size);
PSX_EXPORT int iso_read_subq(iso_handle* h, uint32_t lba, uint8_t* q, int len, int* valid);
PSX_EXPORT int iso_read_cdda_subq(iso_handle* h, uint32_t lba, uint8_t* q, int len, int* valid);
PSX_EXPORT uint32_t iso_sector_count(iso_handle* h);
PSX_EXPORT int iso_track_count(iso_handle* h);
PSX_EXPORT uint32_t iso_track_start_lba(iso_handle* h, int track);
PSX_EXPORT uint32_t iso_track_pregap_lba(iso_handle* h, int track);
PSX_EXPORT int iso_track_is_audio(iso_handle* h, int track);
PSX_EXPORT int iso_cdda_track_count(iso_handle* h);
PSX_EXPORT uint32_t iso_cdda_track_start_lba(iso_handle* h, int track);
PSX_EXPORT uint32_t iso_cdda_track_pregap_lba(iso_handle* h, int track);
PSX_EXPORT int iso_cdda_track_is_audio(iso_handle* h, int track);
PSX_EXPORT uint32_t iso_cdda_sector_count(iso_handle* h);
PSX_EXPORT int iso_read_cdda_sector(iso_handle* h, uint32_t lba, uint8_t* buf, int len);

/* A Q report built from a track position alone (no reader). */
PSX_EXPORT void psx_source_subq(uint32_t lba, uint32_t start, int track, int audio, uint8_t* q);

PSX_END_DECLS

#endif
