// What the screens ask before offering Play, finishing the first-run setup or opening the
// mods page, and the small state machine that turns a Play click into the outcome.
#include <cstring>

#include "launcher/model/launcher_model.h"

namespace {

bool host_verifies(const LauncherModel* m) { return m->profile && m->profile->host_verifies_media; }

bool image_loaded(const LauncherModel* m) {
    return m->rom_loaded && std::strcmp(m->rom_size_text, "--") != 0;
}

bool disc_not_accepted(const LauncherModel* m) { return m->verify.verdict == 0 || m->verify.verdict == 3; }

} // namespace

// The disc count matters from two upwards, since image_loaded already covers a single disc: with 2
// of 3 discs ready the setup cannot finish. A netplay_ready of 0 holds setup back when netplay is
// enabled and the host verifies media.
bool launcher_model_can_finish_setup(const LauncherModel* m) {
    if (!m || m->job_running || !image_loaded(m)) return false;
    if (m->bios_applies && !m->bios_usable) return false;
    if (m->disc_count >= 2 && launcher_model_discs_ready_count(m) < m->disc_count) return false;
    if (m->setup_requires_build && !m->build_done) return false;
    if (host_verifies(m)) {
        if (disc_not_accepted(m)) return false;
        if (m->netplay_enabled && m->verify.netplay_ready == 0) return false;
    }
    return true;
}

// Tests the gate again itself, so a call at the wrong moment changes nothing.
void launcher_model_finish_setup(LauncherModel* m) {
    if (!launcher_model_can_finish_setup(m)) return;
    lm_persist_setup_sidecars(m);
    m->setup_wizard_shown = false;
    m->job_status[0] = '\0';
    m->job_error[0] = '\0';
}

bool launcher_model_can_open_mods(const LauncherModel* m) {
    if (!m || m->verify_requested_stop || m->job_running) return false;
    // Stricter than finishing setup, which refuses verdicts 0 and 3: a verdict of 2 passes there
    // but not here. Without host verification no ROM is needed.
    return !host_verifies(m) || (m->rom_loaded && m->verify.verdict == 1);
}

bool launcher_model_can_launch(const LauncherModel* m) {
    if (!m || !image_loaded(m) || m->job_running) return false;
    if (m->rom_patch_offered && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0]) return false;
    if (host_verifies(m)) {
        if (disc_not_accepted(m)) return false;
    } else if (launcher_model_rom_has_fingerprint(m) && m->rom_verdict != 1) {
        return false;
    }
    return !m->bios_applies || m->bios_usable;
}

bool launcher_model_netplay_disc_ok(const LauncherModel* m) {
    if (!m || !m->netplay_enabled) return false;
    if (!host_verifies(m)) return true;
    return m->rom_loaded && m->verify.verdict == 1 && m->verify.netplay_ready && m->verify.netplay_title[0];
}

// launch_state runs from 0 (idle) to 1 (asked for), 2 (announced on screen) and 3 (handed over). A
// second click finds it non-zero and is ignored.
void launcher_model_launch_request(LauncherModel* m) {
    if (m && m->launch_state == 0) m->launch_state = 1;
}

bool launcher_model_launch_announced(const LauncherModel* m) { return m && m->launch_state != 0; }

// Meant to be called once per frame: the first call after a request moves 1 to 2, the next moves 2
// to 3 and returns true. It gives true once per request.
bool launcher_model_launch_due(LauncherModel* m) {
    if (!m) return false;
    if (m->launch_state == 1) {
        m->launch_state = 2; // one frame draws "Launching..." first
        return false;
    }
    // If something else has already set an exit code, such as the relaunch after a build, the
    // launch does not go ahead.
    if (m->launch_state == 2 && m->exit_code == kLauncherRunning) {
        m->launch_state = 3;
        return true;
    }
    return false;
}

// A failed launch goes back to 0, so that Play can be clicked again; success stays at 3.
void launcher_model_launch_finish(LauncherModel* m, bool ok) {
    if (m) m->launch_state = ok ? 3 : 0;
}
