/*
 * Declares the call that draws one option of a mod feature.
 */
#pragma once

#include "launcher/launcher_c_api.h"

struct LauncherModel;

void draw_mod_feature_option(LauncherModel* m, const OstrelLauncherCModFeature* feature,
                             const OstrelLauncherCModOption* option);
