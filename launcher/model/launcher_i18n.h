// Launcher texts and the mod listing filters the mod screens share.
#pragma once

#include "launcher/launcher_c_api.h"

// The launcher's language ("en").
const char* launcher_i18n_language();
// The text to show for a visible launcher text: the text itself in English; "" for null.
const char* launcher_i18n_text(const char* text);

// A concealable feature the provider asks to hide.
bool launcher_mod_feature_concealed(const OstrelLauncherCModProvider* provider,
                                    const OstrelLauncherCModFeature* feature);
// Whether the feature lists: always when not concealable; a concealable one only while the
// provider does not conceal and the feature is enabled.
bool launcher_mod_feature_listed(const OstrelLauncherCModProvider* provider, const OstrelLauncherCModFeature* feature);
int launcher_mod_listed_feature_count(const OstrelLauncherCModProvider* provider);
// A package lists unless the provider conceals and every feature it has is concealable.
bool launcher_mod_package_listed(const OstrelLauncherCModProvider* provider, const char* package_id);
