/* Retail BIOS images the runtime knows by CRC-32. */
#ifndef VDZ_CODEGEN_BIOS_KNOWN_BIOS_H
#define VDZ_CODEGEN_BIOS_KNOWN_BIOS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

typedef struct PsxKnownBiosImage {
    const char* stem;
    const char* display_name;
    uint32_t crc32;
    uint32_t size;
} PsxKnownBiosImage;

#define PSX_KNOWN_BIOS_COUNT 4
PSX_EXPORT extern const PsxKnownBiosImage psx_known_bios_images[PSX_KNOWN_BIOS_COUNT];
/* CRC-32 of the SCPH-1001 image, the reference BIOS of this title. */
#define PSX_SCPH1001_CRC32 0x37157331u

PSX_END_DECLS

#endif
