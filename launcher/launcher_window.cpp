// The launcher window's entry. The window itself is not part of this build yet: the
// entry shows nothing and says so, so start-up goes on with the values in effect.
#include "launcher/launcher_c_api.h"
#include "launcher/launcher_file_pickers.h"
#include "launcher/launcher_jobs.h"
#include "launcher/launcher_platform.h"

namespace {
struct WindowEntry {
    OstrelLauncherRunWindowFn scripted = nullptr;
    int preserve_sdl = 0;
} s_entry;
} // namespace

extern "C" {

int ostrel_launcher_run_window(const char* title, OstrelLauncherCSettings* settings,
                               const OstrelLauncherCGameInfo* game, const char* card1_path, const char* disc_path,
                               char* boot_path, int boot_path_size) {
    int outcome = OSTREL_LAUNCHER_NO_WINDOW;
    // The picker's self-test stands in for the window when it is asked for.
    if (launcher_file_picker_selftest()) return OSTREL_LAUNCHER_NO_WINDOW;
    if (s_entry.scripted)
        outcome = s_entry.scripted(title, settings, game, card1_path, disc_path, boot_path, boot_path_size);
    // No job callback of the launcher may still run once start-up goes on.
    launcher_jobs_join_thread();
    return outcome;
}

void ostrel_launcher_set_preserve_sdl(int on) {
    s_entry.preserve_sdl = on ? 1 : 0;
    launcher_platform_set_quit_sdl(on ? 0 : 1);
}
int ostrel_launcher_preserve_sdl(void) { return s_entry.preserve_sdl; }

int ae_np_launch_is_ice_hub(const OstrelLauncherCNetplayLaunch* launch) {
    return launch && (launch->switches & OSTREL_NETPLAY_SWITCH_ICE_HUB) ? 1 : 0;
}

void ostrel_launcher_test_set_run_window(OstrelLauncherRunWindowFn fn) { s_entry.scripted = fn; }

} // extern "C"
