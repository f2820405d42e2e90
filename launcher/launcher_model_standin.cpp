// Stand-ins for the launcher model's areas that are not built yet: the background jobs, the
// per-option rules of the display, player and accessory settings, the password record and
// memory-card inspection. Each keeps the least behaviour its callers need; the areas' own
// files replace this one whole.
#include "launcher/launcher_model.h"

namespace {

// A job that cannot start ends as one whose thread could not be created.
void job_not_started(LauncherModel* m) {
    if (!m || m->job_running) return;
    copy_str(m->job_error, sizeof m->job_error, "Failed to start prepare thread.");
    m->job_status[0] = '\0';
}

} // namespace

void launcher_model_begin_bios_prepare(LauncherModel* m) { job_not_started(m); }
void launcher_model_start_prepare_disc(LauncherModel* m, const char*) { job_not_started(m); }

void launcher_model_apply_renderer_choice(LauncherModel*) {}
void launcher_model_init_options(LauncherModel*) {}
void launcher_model_password_reload(LauncherModel*) {}
void launcher_model_inspect_memcard(LauncherModel*, int) {}
