// Stand-in for the launch sequence and its mod commit job, whose own work lands later:
// nothing is prepared in the background, no job is ever queued, and a launch goes straight
// to the play exit code with the mods left for start-up to commit. The launch sequence's
// own file replaces this one whole.
#include "launcher/launcher_model.h"
#include "launcher_ui/launch_commit.h"

int prepare_if_changed(LaunchCommitState*, OstrelLauncherCModProvider*, int, const char*) { return 0; }

void launch_commit_start(LaunchCommitState* s, LauncherModel*) {
    if (s) s->start_pending = false;
}

bool launch_play_now(LauncherModel* m) {
    if (!m) return false;
    m->exit_code = kLauncherPlay;
    return true;
}

int mod_commit_launch(LauncherModel*) { return 1; }
