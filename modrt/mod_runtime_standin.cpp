// Stand-in for the launcher's mod catalogue, which is empty. The mod runtime replaces this file as a whole.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codegen/seams/mods.h"
#include "debug/seams/mods.h"
#include "render_gl/seams/mods.h"
#include "savestate/seams/mods.h"
#include "modrt/launcher_provider.h"
#include "modrt/mod_runtime.h"

namespace VAVAdadizV4 {

namespace {

const char* no_error(void*) { return ""; }
int no_features(void*) { return 0; }
int no_feature(void*, int, OstrelLauncherCModFeature*) { return 0; }
int no_option(void*, const char*, const char*, int, OstrelLauncherCModOption*) { return 0; }
int no_enable(void*, const char*, const char*, int) { return 0; }
int no_set(void*, const char*, const char*, const char*, const char*) { return 0; }

OstrelLauncherCModProvider make_provider() {
    OstrelLauncherCModProvider p{};
    p.error = no_error;
    p.feature_count = no_features;
    p.feature_get = no_feature;
    p.feature_option_get = no_option;
    p.feature_enable = no_enable;
    p.feature_set_option = no_set;
    return p;
}

OstrelLauncherCModProvider s_provider = make_provider();
} // namespace

OstrelLauncherCModProvider* mod_runtime_launcher_provider() { return &s_provider; }

} // namespace VAVAdadizV4
