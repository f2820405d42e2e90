/* The table through which the launcher reads and edits the mod catalogue: 35
 * pointer-sized slots, every function taking the context word first. A null function
 * slot is an operation not offered; the launcher tests each slot before calling it. */
#ifndef VDZ_MODRT_LAUNCHER_PROVIDER_H
#define VDZ_MODRT_LAUNCHER_PROVIDER_H

#include <stdint.h>

#include "launcher/launcher_c_api.h"

PSX_BEGIN_DECLS

/* Records only the package, resource and diagnostic pages fill. */
typedef struct OstrelLauncherCModPackage OstrelLauncherCModPackage;
typedef struct OstrelLauncherCModVersion OstrelLauncherCModVersion;
typedef struct OstrelLauncherCModDiagnostic OstrelLauncherCModDiagnostic;
typedef struct OstrelLauncherCModResource OstrelLauncherCModResource;

typedef int (*OstrelLauncherCModProgressFn)(void* job, float fraction, const char* text);

typedef struct OstrelLauncherCModProvider {
    void* context; /* 0 */
    int (*package_count)(void* ctx);
    int (*package_get)(void* ctx, int index, OstrelLauncherCModPackage* out);
    int (*option_get)(void* ctx, const char* package_id, int index, OstrelLauncherCModOption* out);
    int (*choice_get)(void* ctx, const char* package_id, const char* option_id, int index,
                      OstrelLauncherCModChoice* out);
    int (*version_count)(void* ctx, const char* package_id);
    int (*version_get)(void* ctx, const char* package_id, int index, OstrelLauncherCModVersion* out);
    int (*install)(void* ctx, const char* archive_path);
    int (*remove)(void* ctx, const char* package_id, const char* version);
    int (*enable)(void* ctx, const char* package_id, int enabled);
    int (*select)(void* ctx, const char* package_id, const char* version);
    int (*set_option)(void* ctx, const char* package_id, const char* option_id, const char* value);
    int (*commit)(void* ctx, const char* disc_path);
    const char* (*error)(void* ctx); /* 13 */
    int (*feature_count)(void* ctx);
    int (*feature_get)(void* ctx, int index, OstrelLauncherCModFeature* out);
    int (*feature_option_get)(void* ctx, const char* package_id, const char* feature_id, int index,
                              OstrelLauncherCModOption* out);
    int (*feature_choice_get)(void* ctx, const char* package_id, const char* feature_id, const char* option_id,
                              int index, OstrelLauncherCModChoice* out);
    int (*feature_enable)(void* ctx, const char* package_id, const char* feature_id, int enabled);
    int (*feature_set_option)(void* ctx, const char* package_id, const char* feature_id, const char* option_id,
                              const char* value); /* 19 */
    int (*diagnostic_count)(void* ctx, const char* package_id, const char* feature_id);
    int (*diagnostic_get)(void* ctx, const char* package_id, const char* feature_id, int index,
                          OstrelLauncherCModDiagnostic* out);
    const char* package_extension;        /* null: ".dozize" */
    const char* package_file_description; /* null: the launcher's own label */
    int (*commit_netplay)(void* ctx, const char* disc_path);
    int (*feature_resource_count)(void* ctx, const char* package_id, const char* feature_id);
    int (*feature_resource_get)(void* ctx, const char* package_id, const char* feature_id, int index,
                                OstrelLauncherCModResource* out);
    int (*feature_resource_set_path)(void* ctx, const char* package_id, const char* feature_id, const char* resource_id,
                                     const char* path);
    void* load_failure_count;     /* 28, not offered */
    void* load_failure_get;       /* 29, not offered */
    int32_t hide_hidden_features; /* 30: two flags share one slot */
    int32_t background_prepare;
    int (*prepare_check)(void* ctx, const char* disc_path, const char* other_disc_path, int flag);
    const void* (*prepare_token)(void* ctx);
    int (*feature_set_quick)(void* ctx, const char* package_id, const char* feature_id, int visible);
    int (*commit_with_progress)(void* ctx, const char* disc_path, OstrelLauncherCModProgressFn progress,
                                void* job); /* 34 */
} OstrelLauncherCModProvider;

PSX_END_DECLS

#ifdef __cplusplus
namespace VAVAdadizV4 {
// The mod runtime's table. Until mods are wired in it offers the feature operations
// over an empty catalogue, so wrappers that add features of their own can still sit on it.
OstrelLauncherCModProvider* mod_runtime_launcher_provider();
} // namespace VAVAdadizV4
#endif

#endif
