// The mod runtime's part of a session start. No mod plan is committed in this build, so
// every commit succeeds with the stock disc and the session steps find nothing to do.
#include "modrt/mod_runtime.h"

namespace {
struct ModSession {
    PsxModProgressHook progress_hook = nullptr;
    bool adaptive_backdrop_preload = false;
};
ModSession s_session;

bool commit_stock(std::string& error) {
    error.clear();
    if (s_session.progress_hook) s_session.progress_hook();
    return true;
}
} // namespace

extern "C" {

void mod_runtime_set_progress_hook(PsxModProgressHook hook) { s_session.progress_hook = hook; }
void psx_mod_set_adaptive_backdrop_preload(int on) { s_session.adaptive_backdrop_preload = on != 0; }
int mod_runtime_netplay_view_active(void) { return 0; }
int mod_runtime_activate_plugins(void) { return 1; }
const char* mod_runtime_activation_error(void) { return nullptr; }
void func_override_install(void) {}
void mod_runtime_enable_disc_patches(void) {}
// The options live in guest RAM; until the run stage exists the guest never sets them,
// and writing the cleared RAM would overwrite the player's saved options.
void game_options_save_now(void) {}
// No plan is ever committed, so there is nothing to fingerprint or withdraw.
PsxModPlanFingerprint mod_runtime_session_plan_fp(void) { return PsxModPlanFingerprint{}; }
void mod_runtime_end_netplay(void) {}
}

namespace VAVAdadizV4 {

bool mod_runtime_commit(const std::string&, std::string& error, bool) { return commit_stock(error); }
bool mod_runtime_commit_netplay(const std::string&, std::string& error) { return commit_stock(error); }
bool mod_runtime_commit_for_netplay(const std::string&, std::string& error) { return commit_stock(error); }
bool mod_runtime_commit_for_direct_netplay(const std::string&, std::string& error) { return commit_stock(error); }
bool mod_runtime_commit_netplay_view(const std::string&, std::string& error) { return commit_stock(error); }

bool mod_runtime_savestate_scope(std::string& scope, std::string& error) {
    scope.clear();
    error.clear();
    return true;
}

} // namespace VAVAdadizV4
