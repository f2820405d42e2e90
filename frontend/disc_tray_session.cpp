// The disc tray's session state: the host's insert hook, forgotten at every session start.
#include "frontend/disc_tray.h"

namespace psx::frontend {

namespace {
struct TraySession {
    DiscTrayHostHook hook = nullptr;
    void* context = nullptr;
};
TraySession s_tray;
} // namespace

void psx_disc_tray_set_host_hook(DiscTrayHostHook hook, void* context) {
    s_tray.hook = hook;
    s_tray.context = context;
}

bool disc_tray_run_host_hook(int disc, const char* path) {
    if (!s_tray.hook) return false;
    s_tray.hook(s_tray.context, disc, path);
    return true;
}

void psx_disc_tray_reset_session() { s_tray = TraySession{}; }

void psx_runtime_menu_init() {}

} // namespace psx::frontend
