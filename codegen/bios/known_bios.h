/* Retail BIOS images the runtime knows by CRC-32. */
#ifndef VDZ_CODEGEN_BIOS_KNOWN_BIOS_H
#define VDZ_CODEGEN_BIOS_KNOWN_BIOS_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/codegen.h"

PSX_BEGIN_DECLS

typedef struct PsxKnownBiosImage {
    const char* stem;
    const char* display_name;
    uint32_t crc32;
    uint32_t size;
} PsxKnownBiosImage;

/* Sizes the array in known_bios.cpp too: with fewer rows than this, the tail of the table would
   hold null names and zero CRCs. */
#define PSX_KNOWN_BIOS_COUNT 4
PSX_EXPORT extern const PsxKnownBiosImage psx_known_bios_images[PSX_KNOWN_BIOS_COUNT];

PSX_END_DECLS

#endif
