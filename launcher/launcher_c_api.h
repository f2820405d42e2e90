/* The launcher's C interface: the game-info record the host fills before the launcher
 * window opens, its disc records, and the relaunch path it keeps after a build. The
 * records and the relaunch path are declared in codegen's seam, which the setup host
 * fills and reads; the launcher implements the functions. */
#ifndef VDZ_LAUNCHER_LAUNCHER_C_API_H
#define VDZ_LAUNCHER_LAUNCHER_C_API_H

#include <stdint.h>

#include "codegen/seams/launcher.h"

/* Mod catalogue records: the mod provider's get operations fill them for the launcher's
 * mod screens (the table is the mod runtime's, modrt/launcher_provider.h). The caller
 * zeroes a record first; texts are cut to their array size minus one. */

PSX_BEGIN_DECLS

typedef struct OstrelLauncherCModAuthorLink {
    char name[64];
    char url[256];
} OstrelLauncherCModAuthorLink;

typedef struct OstrelLauncherCModFeature {
    char id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char name[128];
    char author[96]; /* the feature's own author, else the package's */
    OstrelLauncherCModAuthorLink author_links[8];
    int32_t author_link_count;
    char description[512];
    char source_name[128];
    char source_url[256];
    char group[96];
    char diagnostic[256]; /* the notice shown with the feature */
    int32_t enabled;
    int32_t option_count;
    int32_t has_diagnostic;
    int32_t camera_controls;
    int32_t concealable;
    int32_t channel; /* 0 stable, 1 experimental, 2 developer */
    int32_t quick;   /* shown in Quick Mods */
    int32_t reserved;
} OstrelLauncherCModFeature;

#define OSTREL_LAUNCHER_OPTION_BOOLEAN 0
#define OSTREL_LAUNCHER_OPTION_CHOICE 1
#define OSTREL_LAUNCHER_OPTION_INTEGER 2
#define OSTREL_LAUNCHER_OPTION_TEXT 3

typedef struct OstrelLauncherCModOption {
    char id[96];
    char label[128];
    char description[512];
    char group[96];
    char value[128]; /* current value */
    char default_value[128];
    int32_t kind; /* OSTREL_LAUNCHER_OPTION_* */
    int64_t minimum;
    int64_t maximum;
    int64_t step;
    int32_t choice_count;
    int32_t disabled;
} OstrelLauncherCModOption;

typedef struct OstrelLauncherCModChoice {
    char value[128];
    char label[128];
} OstrelLauncherCModChoice;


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
