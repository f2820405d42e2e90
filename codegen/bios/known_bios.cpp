/*
 * Fills the table of known BIOS images, each 0x80000 bytes, which is 512 KiB.
 */
#include "codegen/bios/known_bios.h"

extern "C" const PsxKnownBiosImage psx_known_bios_images[PSX_KNOWN_BIOS_COUNT] = {
    {"SCPH1001", "SCPH-1001", PSX_SCPH1001_CRC32, 0x80000},
    {"SCPH5500", "SCPH-5500", 0xFF3EEB8Cu, 0x80000},
    {"SCPH5501", "SCPH-5501", 0x8D8CB7E4u, 0x80000},
    {"SCPH5552", "SCPH-5552", 0xD786F0B9u, 0x80000},
};
