/* The mod runtime's launcher provider; the table itself (OstrelLauncherCModProvider) is
 * part of the launcher's C interface. */
#ifndef VDZ_MODRT_LAUNCHER_PROVIDER_H
#define VDZ_MODRT_LAUNCHER_PROVIDER_H

#include "launcher/launcher_c_api.h"

#ifdef __cplusplus
namespace VAVAdadizV4 {
// The mod runtime's table. Until mods are wired in it offers the feature operations
// over an empty catalogue, so wrappers that add features of their own can still sit on it.
OstrelLauncherCModProvider* mod_runtime_launcher_provider();
} // namespace VAVAdadizV4
#endif

#endif
