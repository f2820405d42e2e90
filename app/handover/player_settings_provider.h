// The player settings as one more package of the launcher's mod catalogue: features
// "general" and "display", one option per setting. The table is a copy of the mod
// runtime's with the feature operations answering for that package and passing every
// other package on. A value set in the launcher is checked, written through to
// settings.toml at once and applies at the next launch.
#pragma once

#include "modrt/plan/launcher_provider.h"

namespace VAVAdadizV4 {

inline constexpr const char* kPlayerSettingsPackage = "psx.runtime.settings";

// The table to hand the launcher: the wrapper over `mod` when it offers feature count,
// get, option get, enable and set option; otherwise `mod` itself (possibly null), and
// the player settings do not appear. The values shown are those player_settings_configure
// put in place.
OstrelLauncherCModProvider* player_settings_provider_install(OstrelLauncherCModProvider* mod);
// The same over the mod runtime's table.
OstrelLauncherCModProvider* player_settings_provider_install();

} // namespace VAVAdadizV4
