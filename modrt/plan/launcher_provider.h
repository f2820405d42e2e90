/* The mod runtime's launcher provider; the table itself (OstrelLauncherCModProvider) is
 * part of the launcher's C interface. */
#ifndef VDZ_MODRT_LAUNCHER_PROVIDER_H
#define VDZ_MODRT_LAUNCHER_PROVIDER_H

#include "launcher/launcher_c_api.h"

#ifdef __cplusplus
#include <string>

namespace VAVAdadizV4 {
// The one table; each call also offers the quick-visibility slot.
OstrelLauncherCModProvider* mod_runtime_launcher_provider();
// Slot 30's first flag.
void launcher_provider_set_hide_hidden(bool on);
// The title's required-disc check that the netplay commit slot runs first; start-up
// fills it, unset passes every disc.
using ProviderDiscCheck = bool (*)(const std::string& disc_path, std::string* error);
void mod_runtime_set_netplay_disc_check(ProviderDiscCheck check);
} // namespace VAVAdadizV4
#endif

#endif
