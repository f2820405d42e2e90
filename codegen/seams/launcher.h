/* The launcher's records that the setup host fills and reads: the game-info record, its
 * disc records and the job callbacks. They belong to the launcher's C interface
 * (launcher/launcher_c_api.h includes this header); they live here so that compiled-code
 * hosting, a lower layer, can fill them without including the launcher. */
#ifndef VDZ_CODEGEN_SEAMS_LAUNCHER_H
#define VDZ_CODEGEN_SEAMS_LAUNCHER_H

#include <stdint.h>

#include "machine/exported.h"
#include "machine/seams/seam_entry.h"

PSX_BEGIN_DECLS

/* Progress of a launcher job: text (may be null) and a fraction, -1 for a log line
 * without one. Called on the job thread; the launcher stores both under its job lock. */
typedef int (*OstrelLauncherProgressFn)(void* job, const char* text, float fraction);

/* Generate, rebuild and optimise jobs: non-zero is success; on failure the error
 * buffer holds the text to show. */
typedef int (*OstrelLauncherJobFn)(const char* disc_path, char* out, int out_size, char* error, int error_size,
                                   OstrelLauncherProgressFn progress, void* job);
typedef int (*OstrelLauncherEnsureToolchainFn)(int mode, const char* option, char* error, int error_size,
                                               OstrelLauncherProgressFn progress, void* job);

typedef struct OstrelLauncherCDisc {
    int number; /* from 1 */
    const char* label;
    const char* path;
} OstrelLauncherCDisc;

#define OSTREL_LAUNCHER_VERDICT_REFUSED 3u

/* The verdict on the disc field; the host's callback zeroes it and fills it. */
typedef struct OstrelLauncherCDiscVerify {
    char serial[16]; /* found on the disc, else the one expected */
    char region[8];
    int32_t iso; /* an ISO 9660 volume was found */
    uint32_t verdict; /* 1 ok, 2 warning, 3 refused */
    int32_t tracks;
    int32_t content_ok; /* 0 when the required-content check failed */
    char toc_fingerprint[65];
    char note[160]; /* the required-content failure, else empty */
    int32_t reserved;
    int32_t handoff;      /* nonzero: close so that another program takes the disc */
    int32_t serial_check; /* 0 none, 1 the serial matches, 2 it does not */
    char expected[96];    /* the serial or serial list the build needs */
} OstrelLauncherCDiscVerify;

typedef int (*OstrelLauncherVerifyDiscFn)(const char* disc_path, OstrelLauncherCDiscVerify* result);
typedef int (*OstrelLauncherPersistSetupFn)(void* user, const char* disc_path, const char* bios_path);
typedef int (*OstrelLauncherPersistSetupDiscsFn)(void* user, const char* const* disc_paths, int count,
                                                 const char* bios_path);

typedef struct OstrelLauncherCGameInfo {
    const OstrelLauncherCDisc* discs;
    int disc_count;
    OstrelLauncherVerifyDiscFn verify_disc;

    /* Setup host: the launcher copies the fields below only when this is non-zero. */
    uint32_t codegen_host_present;
    uint32_t setup_required;
    uint32_t setup_requires_generate;
    OstrelLauncherPersistSetupFn persist_setup;
    void* persist_setup_user;
    OstrelLauncherPersistSetupDiscsFn persist_setup_discs;

    uint32_t generate_offered;
    const char* generate_title;
    const char* generate_progress_text;
    const char* generate_done_text;
    OstrelLauncherJobFn prepare_generate;
    const char* setup_button_label;
    const char* setup_help_text;

    OstrelLauncherJobFn rebuild;
    uint32_t rebuild_after_generate;
    uint32_t relaunch_after_build;
    const char* building_text;
    const char* build_complete_text;

    OstrelLauncherJobFn pgo_optimize;
    const char* pgo_progress_text;
    const char* pgo_complete_text;

    uint32_t toolchain_offered;
    int (*toolchain_is_ready)(void);
    OstrelLauncherEnsureToolchainFn ensure_toolchain;
    int (*toolchain_update_available)(char* current, int current_size, char* latest, int latest_size);
    const char* (*toolchain_repair_note)(void);

    /* What the launcher shows of the title and the host's other callbacks
     * (launcher/launcher_c_api.h); null when the host gives none. */
    const struct OstrelLauncherCGameDescription* description;
} OstrelLauncherCGameInfo;

/* Copies the executable path recorded for the relaunch after a build; 0 when none was
 * recorded or it does not fit. */
PSX_EXPORT int ostrel_launcher_relaunch_exe(char* out, int size);
/* Records (or, with null or "", forgets) that path. */
PSX_EXPORT void ostrel_launcher_record_relaunch_exe(const char* path);

PSX_END_DECLS

#ifdef __cplusplus
namespace psx {
/* The setup host's question to the launcher, through this table rather than the name so the
 * layer links without the launcher; launcher/codegen_seams.cpp fills it at start-up. Until
 * then no relaunch path was recorded. */
struct CodegenLauncherSeams {
    PSX_SEAM(ostrel_launcher_relaunch_exe);
};
extern CodegenLauncherSeams codegen_launcher_seams;
} // namespace psx
#endif

#endif
