#include "modrt/launcher_provider.h"

#include <cstddef>

static_assert(sizeof(void*) != 8 || sizeof(OstrelLauncherCModProvider) == 35 * sizeof(void*),
              "the launcher reads the table by slot");
static_assert(offsetof(OstrelLauncherCModProvider, error) == 13 * sizeof(void*));
static_assert(offsetof(OstrelLauncherCModProvider, feature_set_option) == 19 * sizeof(void*));
static_assert(offsetof(OstrelLauncherCModProvider, commit_with_progress) == 34 * sizeof(void*));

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
