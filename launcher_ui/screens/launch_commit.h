// The launch sequence: the ROM patch, the mod commit for the image that will boot and the
// play exit code. A provider that prepares in the background commits on a worker thread
// while the window loop shows the "Preparing game" modal; progress passes under the
// state's mutex and the finish through `done` (release, then acquire by the loop).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "launcher/launcher_c_api.h"

struct LauncherModel;

using ModCommitFn = int (*)(void* ctx, const char* path);
using ModProgressCommitFn = int (*)(void* ctx, const char* path, OstrelLauncherCModProgressFn report, void* job);
using ModErrorFn = const char* (*)(void* ctx);

struct LaunchCommitState {
    // the commit job
    std::thread thread;
    std::atomic<uint8_t> done{0};
    std::atomic<uint8_t> cancel{0};
    std::mutex mutex; // guards progress and progress_text
    float progress = -1.0f;
    char progress_text[1024] = {};
    uint8_t active = 0;
    uint8_t start_pending = 0;
    uint8_t ok = 0;
    ModCommitFn commit = nullptr;
    ModProgressCommitFn progress_commit = nullptr;
    ModErrorFn error = nullptr;
    void* context = nullptr;
    std::string path;
    char job_error[1024] = {};
    // background preparation
    const void* prepared_provider = nullptr;
    std::string prepared_path;
    const void* prepared_token = nullptr;
    uint8_t prepared = 0;
    uint8_t launch_after = 0;
    uint8_t prepare_failed = 0;
    char prep_error[1024] = {};
    uint8_t quit_pending = 0;
};

// Points at the loop's state while the loop runs, null otherwise.
extern LaunchCommitState* s_launch_commit;

// Result codes of launch, request and prepare_if_changed.
enum : int { kPrepNothing = 0, kPrepReady = 1, kPrepPending = 2, kPrepFailed = 3 };

namespace LauncherModPreparation {
int launch(LaunchCommitState* s, OstrelLauncherCModProvider* provider, int in_game, const char* path);
int request(LaunchCommitState* s, OstrelLauncherCModProvider* provider, const char* path, int launch_flag);
// Called on idle frames; a failure is not retried until the provider or the path changes.
int prepare_if_changed(LaunchCommitState* s, OstrelLauncherCModProvider* provider, int in_game, const char* path);
} // namespace LauncherModPreparation

namespace LauncherModCommitJob {
int queue(LaunchCommitState* s, ModCommitFn commit, ModErrorFn error, void* context, const char* path,
          ModProgressCommitFn progress_commit);
// Starts the queued job's thread; the loop joins each finished job before queueing another.
void start(LaunchCommitState* s);
// The progress callback handed to the provider: 1 to go on, 0 to stop.
int report(void* job, float fraction, const char* text);
} // namespace LauncherModCommitJob

// Once the job is done: joins the worker and carries its end into the model. A cancelled
// or failed job shows its reason in the mod status, opens the Mods view and ends the
// launch; a successful one plays when it was started by PLAY.
void launch_commit_collect(LaunchCommitState* s, LauncherModel* m);

// The launch the footer asked for: patches, mods and the play exit code. 1 when the launch
// goes on (play, or a commit job runs), 0 when it failed.
int launch_play_now(LauncherModel* m);
// Commits the chosen mods synchronously and checks the BIOS; 1 when the game may start,
// 0 with the reason in the mod status.
int mod_commit_launch(LauncherModel* m);
