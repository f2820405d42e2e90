// Stand-in for the rest of the mod runtime's application of a plan: netplay commits keep
// the stock disc. The mod runtime replaces this file as a whole.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codegen/seams/mods.h"
#include "debug/seams/mods.h"
#include "render_gl/seams/mods.h"
#include "savestate/seams/mods.h"
#include "modrt/mod_runtime.h"

namespace VAVAdadizV4 {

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
bool mod_runtime_clear_for_netplay(std::string& error) { return commit_stock(error); }

} // namespace VAVAdadizV4

extern "C" {

// The session: plugins, patches and the plan.
int mod_runtime_netplay_view_active(void) { return 0; }
void mod_runtime_end_netplay(void) {}

} // extern "C"
