// The launcher's one background job: disc preparation, builds, FMV rebuilds, toolchain
// installs and BIOS compilation run on a job thread while the window keeps drawing. The
// record is process-wide, so at most one job exists at a time; the thread reads only the
// record, never the model.
#pragma once

#include <cstdint>
#include <mutex>

#include "launcher/model/launcher_model.h"

enum LauncherJobKind : int32_t {
    kJobPrepareDisc = 0,
    kJobRebuild = 1,
    kJobToolchain = 2,
    kJobPgoOptimize = 3,
    kJobFmvTiming = 4,
    kJobBiosPrepare = 5,
};

struct LauncherPrepJob {
    LauncherModel* model; // owner; cleared when the poll takes the result
    char input_path[512];
    char output_path[512];
    char error_text[256];
    char progress_text[256];
    char toolchain_zip[512];
    float progress; // -1 before the first report
    int32_t kind;   // LauncherJobKind
    int32_t toolchain_mode; // 0 from the zip, 1 download, 2 download an update
    int32_t ok;
    int32_t done;
    int32_t progress_updated;
    // The host callbacks, copied at the start so the thread never reads the model.
    OstrelLauncherPrepareDiscFn prepare_plain;
    OstrelLauncherJobFn work;
    OstrelLauncherEnsureToolchainFn ensure;
    OstrelLauncherPrepareBiosFn bios_prepare;
};

extern LauncherPrepJob g_prep_job;
extern std::mutex g_prep_lock;

// The thread body and the progress callback the host callbacks are handed.
void prep_thread_main(LauncherPrepJob* job);
int prep_progress_cb(void* job, const char* text, float fraction);

// Replaces how the job thread is started (null restores the real one): tests make a start
// fail with it. The starter runs body(job) on a new thread it owns and returns false when
// it could not start one.
using LauncherJobThreadStarter = bool (*)(void (*body)(LauncherPrepJob*), LauncherPrepJob* job);
void launcher_jobs_set_thread_starter(LauncherJobThreadStarter starter);

// Waits for the job thread, whoever started it, to end: the launcher entry calls it before
// it returns so that no host callback runs while the process goes on or exits. Results of
// a model are taken with launcher_model_wait_job instead.
void launcher_jobs_join_thread();
