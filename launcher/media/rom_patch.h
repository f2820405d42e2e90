/* ROM patches applied in memory: IPS ("PATCH", 24-bit offsets), IPS32 ("IPS32", 32-bit
 * offsets) and BPS ("BPS1", checked by CRC-32). Inputs are never changed; a success hands
 * back a new buffer from malloc that the caller releases with free, a failure returns 0
 * and hands back nothing. */
#ifndef VDZ_LAUNCHER_ROM_PATCH_H
#define VDZ_LAUNCHER_ROM_PATCH_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

/* No patch may make an image larger than this: a few patch bytes could otherwise ask for
 * gigabytes (an IPS32 offset near 4 GiB, a BPS target size near 2^64). */
#define ROM_PATCH_MAX_OUTPUT ((size_t)256 << 20)

enum RomPatchFormat { kRomPatchUnknown = 0, kRomPatchIps = 1, kRomPatchIps32 = 2, kRomPatchBps = 3 };

PSX_BEGIN_DECLS

PSX_EXPORT int ips_detect_format(const uint8_t* patch, size_t patch_length);
/* 1 with *out and *out_length set on success, 0 otherwise. */
PSX_EXPORT int rom_patch_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
                               uint8_t** out, size_t* out_length);
PSX_EXPORT int ips_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
                         uint8_t** out, size_t* out_length);
PSX_EXPORT int bps_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
                         uint8_t** out, size_t* out_length);

/* Makes the IPS output's capacity at least needed (doubling from 4096, never past
 * ROM_PATCH_MAX_OUTPUT); false, with the buffer as it was, when that is not possible. */
PSX_EXPORT int ips_grow(uint8_t** buffer, size_t* capacity, size_t needed);
/* One BPS number at *position, before body_end; 0 when it is cut off or wider than 64 bits. */
PSX_EXPORT int bps_read_number(const uint8_t* patch, size_t body_end, size_t* position, uint64_t* out);

PSX_END_DECLS

#endif
