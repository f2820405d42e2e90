/* The SPU's save-state section: registers, the 24 hardware voices, globals and main
 * sweeps, then the private voices (when any played) and the source model's part (when it
 * runs), then the machine's two sample-event values and the cycles since the last frame
 * boundary. Sound RAM and the CD audio ring are stored apart. A refused section leaves the
 * SPU untouched. */
#ifndef VDZ_DEVICES_SPU_SPU_SNAPSHOT_H
#define VDZ_DEVICES_SPU_SPU_SNAPSHOT_H

#include <stdint.h>

#include "gpu/pst_writer.h"
#include "machine/exported.h"

PSX_BEGIN_DECLS

#define SPU_SNAPSHOT_BASE_BYTES 3332u
#define SPU_SNAPSHOT_PRIVATE_BYTES 3144u
#define SPU_SNAPSHOT_SOURCE_BYTES 2101u
#define SPU_SNAPSHOT_SOURCE_MAGIC 0x334B5053u /* "SPK3" */

PSX_EXPORT uint32_t spu_snapshot_bytes(void);
/* 1 for a length the current voice model writes, with or without the private part. */
PSX_EXPORT int spu_snapshot_len_ok(uint32_t length);
/* Catches the SPU up first; the buffer holds spu_snapshot_bytes() bytes. */
PSX_EXPORT void spu_snapshot_write(uint8_t* buffer);
PSX_EXPORT int spu_snapshot_validate(const uint8_t* data, uint32_t length);
PSX_EXPORT int spu_snapshot_read(const uint8_t* data, uint32_t length);
/* CRC-32 of the registers, the hardware voices and the rest of a fresh section. */
PSX_EXPORT void spu_snapshot_part_digests(uint32_t out[3]);

PSX_END_DECLS

#endif
