/* The launcher's C interface: the game-info record the host fills before the launcher
 * window opens, its disc records, and the relaunch path it keeps after a build. The
 * records and the relaunch path are declared in codegen's seam, which the setup host
 * fills and reads; the launcher implements the functions. */
#ifndef VDZ_LAUNCHER_LAUNCHER_C_API_H
#define VDZ_LAUNCHER_LAUNCHER_C_API_H

#include <stdint.h>

#include "codegen/seams/launcher.h"

PSX_BEGIN_DECLS

/* BIOS and memory-card records the host's callbacks fill for the launcher. */

/* The verdict on the BIOS field; the launcher counts it usable when usable or openbios. */
typedef struct OstrelLauncherCBiosVerify {
    int32_t usable;
    int32_t crc_mismatch; /* differs from the reference image's CRC-32 */
    char note[160];       /* one line for the BIOS field, NUL-terminated */
    int32_t needs_build;  /* usable after a one-time preparation or a Generate & rebuild */
    int32_t openbios;     /* this host always leaves it 0 */
} OstrelLauncherCBiosVerify;

typedef struct OstrelLauncherCMemcard {
    int32_t formatted; /* 131072 bytes that begin with "MC" */
    uint32_t used_count;
    uint8_t block_used[15]; /* directory blocks 1 to 15, 0 or 1 */
} OstrelLauncherCMemcard;

/* 1 with the record filled; 0 only for a null record. */
typedef int (*OstrelLauncherVerifyBiosFn)(const char* bios_path, OstrelLauncherCBiosVerify* result);
/* Progress of a BIOS preparation: the launcher's user pointer, 0 to 1, a text. */
typedef void (*OstrelLauncherBiosProgressFn)(void* user, float fraction, const char* text);
/* 1 when a native module for the image is ready; else 0 with the reason in error. */
typedef int (*OstrelLauncherPrepareBiosFn)(const char* bios_path, char* error, int error_size,
                                           OstrelLauncherBiosProgressFn progress, void* user);
/* 1 with the record filled; 0 for a null or empty path or a null record. */
typedef int (*OstrelLauncherInspectMemcardFn)(const char* path, OstrelLauncherCMemcard* result);

PSX_END_DECLS

#endif
