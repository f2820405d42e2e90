// The mod runtime's part of a session start: every commit succeeds with the stock disc
// (the plan itself is the stand-in's) and reports its progress.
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
}

namespace VAVAdadizV4 {

bool mod_runtime_commit(const std::string&, std::string& error, bool) { return commit_stock(error); }
bool mod_runtime_commit_netplay(const std::string&, std::string& error) { return commit_stock(error); }
bool mod_runtime_commit_for_netplay(const std::string&, std::string& error) { return commit_stock(error); }
bool mod_runtime_commit_for_direct_netplay(const std::string&, std::string& error) { return commit_stock(error); }
bool mod_runtime_commit_netplay_view(const std::string&, std::string& error) { return commit_stock(error); }

} // namespace VAVAdadizV4
