/* The launcher's checksums and digests: CRC-32 for ROM identification, PNG chunks and BPS
 * patches; SHA-1 and SHA-256 for ROM identification and patched-ROM checks. */
#ifndef VDZ_LAUNCHER_LAUNCHER_HASHES_H
#define VDZ_LAUNCHER_LAUNCHER_HASHES_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* The IEEE CRC-32 of zlib and PNG; 0 for an empty buffer (data is then not read). */
PSX_EXPORT uint32_t ostrelui_crc32_compute(const void* data, size_t length);
PSX_EXPORT void ostrelui_sha256_compute(const void* data, size_t length, uint8_t out[32]);
PSX_EXPORT void ostrelui_sha1_compute(const void* data, size_t length, uint8_t out[20]);
/* 40 lower-case hexadecimal digits and a NUL: always 41 bytes. */
PSX_EXPORT void ostrelui_sha1_hex(const uint8_t digest[20], char out[41]);

PSX_END_DECLS

#endif
