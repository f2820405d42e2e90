// Stand-in for the rest of the mod runtime's application of a plan: netplay commits keep
// the stock disc and the launcher's catalogue is empty. The mod runtime replaces this file as a whole.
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

namespace {
bool commit_stock(std::string& error) {
    error.clear();
    return true;
}
} // namespace

bool mod_runtime_commit_netplay(const std::string&, std::string& error) { return commit_stock(error); }
bool mod_runtime_commit_for_netplay(const std::string&, std::string& error) { return commit_stock(error); }
bool mod_runtime_commit_for_direct_netplay(const std::string&, std::string& error) { return commit_stock(error); }
bool mod_runtime_commit_netplay_view(const std::string&, std::string& error) { return commit_stock(error); }

} // namespace VAVAdadizV4

extern "C" {

// The session: plugins, patches and the plan.
int mod_runtime_netplay_view_active(void) { return 0; }
void mod_runtime_end_netplay(void) {}

} // extern "C"
