// The launch-commit state the window loop keeps while it runs: the "Preparing game" modal
// is up while a mod commit job runs, and the loop reads its progress under the job's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

struct LauncherModel;
struct OstrelLauncherCModProvider;

struct LaunchCommitState {
    bool active = false;        // the modal is up
    bool start_pending = false; // a job waits to be started at the end of the frame
    std::atomic<bool> done{false};
    bool ok = false;
    volatile uint8_t cancel = 0;
    float progress = -1.0f;
    char progress_text[256] = {};
    bool progress_commit = false; // the commit reports progress and can be cancelled
    bool launch_after = false;
    bool quit_pending = false;
    char job_error[256] = {};
    char prepare_error[256] = {};
    std::mutex mutex;
    std::thread thread;
};

// Points at the loop's state while the loop runs, null otherwise.
extern LaunchCommitState* s_launch_commit;

// Background preparation of the chosen mods for the current game: 0 nothing to do or
// still running, 1 ready, 3 failed (the error texts say why).
int prepare_if_changed(LaunchCommitState* s, OstrelLauncherCModProvider* provider, int in_game, const char* rom_path);
// Starts the queued commit job (start_pending) on its thread.
void launch_commit_start(LaunchCommitState* s, LauncherModel* m);
// The launch the footer asked for: patches, mods and the play exit code; false when it
// cannot go on.
bool launch_play_now(LauncherModel* m);
// Commits the chosen mods for a launcher opened from a running game; 1 on success.
int mod_commit_launch(LauncherModel* m);
