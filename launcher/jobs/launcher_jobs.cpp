// Starting the launcher's background job, its thread and progress reports, and the
// per-frame poll that takes its result; the toolchain decision sits here because it
// either finishes at once or starts the install job.
#include "launcher/jobs/launcher_jobs.h"

#include <cstring>
#include <system_error>
#include <thread>

// The one job record of the process. A non-null model marks it as taken: start_job sets it, and
// the poll clears it after copying the result out. g_prep_lock guards what the worker and the poll
// share.
LauncherPrepJob g_prep_job;
std::mutex g_prep_lock;

namespace {

// Joinable, so the launcher entry can wait for a job before the process goes on to exit.
std::thread g_prep_thread;

bool start_std_thread(void (*body)(LauncherPrepJob*), LauncherPrepJob* job) {
    try {
        // The old thread must have been joined before this assignment, since assigning over a
        // joinable std::thread ends the program. start_job sees to that.
        g_prep_thread = std::thread(body, job);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// A replaced starter may run its threads elsewhere; g_prep_thread then holds nothing and joining
// it does nothing.
LauncherJobThreadStarter g_starter = start_std_thread;

void join_finished_thread() {
    if (g_prep_thread.joinable()) g_prep_thread.join();
}

const char* text_or(const char* given, const char* fallback) { return given && *given ? given : fallback; }

// The BIOS preparation reports fraction first; the job keeps one progress path.
void bios_progress(void* job, float fraction, const char* text) { prep_progress_cb(job, text, fraction); }

// The common start. False when a job is already running anywhere in the process or the
// thread could not be created (the model then says so).
bool start_job(LauncherModel* m, int32_t kind, const char* input, const char* title, const char* status,
               LauncherPrepJob&& setup) {
    if (m->job_running) return false;
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        // job_running belongs to one model, the record to the whole process, so a job of another
        // model must be detected here.
        if (g_prep_job.model) return false;
    }
    // A job whose result was taken has at most its last return left to run.
    join_finished_thread();
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        // Overwrites the complete record with one that began zeroed, so an old done or progress
        // flag cannot reach the next poll. The job's callbacks arrive with it, which is why model,
        // kind and input are set afterwards.
        g_prep_job = setup;
        g_prep_job.model = m;
        g_prep_job.kind = kind;
        g_prep_job.progress = -1.0f;
        copy_str(g_prep_job.input_path, sizeof g_prep_job.input_path, input);
    }
    m->job_running = true;
    m->spinner_phase = 0.0f;
    // A negative value means that no fraction is known yet.
    m->job_progress = -1.0f;
    m->job_error[0] = '\0';
    copy_str(m->job_title, sizeof m->job_title, title);
    copy_str(m->job_status, sizeof m->job_status, status);
    // The lock is not held here, because prep_thread_main takes it itself; a starter that runs the
    // body on the spot would otherwise hang.
    if (g_starter(prep_thread_main, &g_prep_job)) return true;
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        // Without this release the record would look taken for good and no later job could start.
        g_prep_job.model = nullptr;
    }
    m->job_running = false;
    copy_str(m->job_error, sizeof m->job_error, "Failed to start prepare thread.");
    m->job_status[0] = '\0';
    return false;
}

LauncherPrepJob with_work(OstrelLauncherJobFn work) {
    LauncherPrepJob j{};
    j.work = work;
    return j;
}

void set_status(LauncherModel* m, const char* text) { copy_str(m->job_status, sizeof m->job_status, text); }
void set_error(LauncherModel* m, const char* text) { copy_str(m->job_error, sizeof m->job_error, text); }

// The status is emptied so that old progress text does not stand beside the error. The job's own
// message is preferred to the general one.
void fail(LauncherModel* m, const char* job_error, const char* fallback) {
    m->job_status[0] = '\0';
    set_error(m, text_or(job_error, fallback));
}

void take_bios_result(LauncherModel* m, bool ok, const char* error) {
    if (!ok) {
        lm_bios_revert_uncommitted(m);
        fail(m, error, "BIOS prepare failed.");
        return;
    }
    // The image has now been prepared, so the choice becomes final. The host is then asked again,
    // because its earlier answer dates from before the preparation.
    lm_bios_commit_choice(m);
    launcher_model_refresh_bios_status(m);
    m->job_error[0] = '\0';
    set_status(m, text_or(m->bios_ready_text, "BIOS ready."));
}

void take_toolchain_result(LauncherModel* m, bool ok, const char* error) {
    if (!ok) {
        fail(m, error, "Toolchain install failed.");
        return;
    }
    // Installing also settles any update offer, whether it was open or skipped, and lets the
    // wizard go on.
    m->toolchain_ready = true;
    m->toolchain_update_available = false;
    m->toolchain_update_skipped = false;
    m->setup_continue_allowed = true;
    m->job_error[0] = '\0';
    set_status(m, "Build tools ready — continue with BIOS and disc.");
}

void take_build_result(LauncherModel* m, int32_t kind, bool ok, const char* output, const char* error) {
    struct Texts {
        const char* done;
        const char* restarting;
        const char* failed;
    };
    static const Texts kRebuild{"Build complete.", "Build complete — restarting…", "Rebuild failed."};
    static const Texts kPgo{"FMV optimize complete.", "FMV optimize complete — restarting…", "FMV optimize failed."};
    static const Texts kTiming{"FMV timing applied.", "FMV timing applied — restarting…", "FMV timing apply failed."};
    const Texts& t = kind == kJobPgoOptimize ? kPgo : kind == kJobFmvTiming ? kTiming : kRebuild;
    const char* done_text = kind == kJobPgoOptimize ? m->pgo_done_text
                            : kind == kJobFmvTiming ? m->fmv_timing_done_text
                                                    : m->rebuild_done_text;
    // A build that reports success but names no product counts as failed: the output path is
    // needed as build_product_path and possibly as the program to relaunch.
    if (!ok || !*output) {
        lm_bios_revert_uncommitted(m);
        fail(m, error, t.failed);
        return;
    }
    copy_str(m->build_product_path, sizeof m->build_product_path, output);
    // The BIOS choice has stayed undoable up to this point and becomes final now that a build has
    // succeeded.
    lm_bios_commit_choice(m);
    m->bios_confirm_pending = false;
    lm_persist_setup_sidecars(m);
    m->build_done = true;
    set_status(m, text_or(done_text, t.done));
    m->job_error[0] = '\0';
    if (m->restart_after_build) {
        set_status(m, t.restarting);
        // The build's product is what start-up runs next.
        copy_str(m->relaunch_exe, sizeof m->relaunch_exe, m->build_product_path);
        // A changed exit code also stops launcher_model_launch_due from starting the game in the
        // meantime.
        m->exit_code = kLauncherRelaunch;
    }
}

void take_prepare_result(LauncherModel* m, bool ok, const char* output, const char* error) {
    if (!ok || !*output) {
        lm_bios_revert_uncommitted(m);
        fail(m, error, "Disc prepare failed.");
        lm_recheck_disc_after_failed_prepare(m);
        return;
    }
    // The prepared output, and not the file the player picked, becomes the ROM that a following
    // rebuild takes as its input.
    launcher_model_set_rom(m, output);
    m->job_error[0] = '\0';
    if (m->rebuild_after_prepare && m->rebuild) {
        // Can start at once because the poll has already released the record and cleared
        // job_running. The BIOS choice is left uncommitted on this path; the result of the build
        // decides over it.
        launcher_model_begin_rebuild_locked(m);
        // The build says where it came from until its first progress report.
        if (m->job_running) set_status(m, text_or(m->rebuild_status, "Sources ready — starting build…"));
        return;
    }
    lm_bios_commit_choice(m);
    m->bios_confirm_pending = false;
    m->build_done = true;
    set_status(m, text_or(m->disc_ready_text, "Disc ready."));
}

} // namespace

// Waits for the thread but does not take its result, which remains in the record for the poll.
void launcher_jobs_join_thread() { join_finished_thread(); }

// Null brings back the standard starter.
void launcher_jobs_set_thread_starter(LauncherJobThreadStarter starter) {
    g_starter = starter ? starter : start_std_thread;
}

// Called on the worker's thread, so it touches the record and never the model; the poll carries
// the values over. Null or empty text keeps the previous message, and a negative fraction leaves
// the bar where it was.
int prep_progress_cb(void* job_ptr, const char* text, float fraction) {
    auto* job = static_cast<LauncherPrepJob*>(job_ptr);
    if (!job) return 0;
    std::lock_guard<std::mutex> lock(g_prep_lock);
    job->progress = fraction;
    if (text && *text) copy_str(job->progress_text, sizeof job->progress_text, text);
    job->progress_updated = 1;
    return 0;
}

// Copies its inputs under the lock and runs the callback without it, since prep_progress_cb takes
// the same non-recursive mutex and would hang otherwise. Output and error collect in local buffers
// and are published together at the end.
void prep_thread_main(LauncherPrepJob* job) {
    // Only this thread writes the result until done is set, and the poll reads it only
    // after done, so the callbacks write straight into the record.
    char input[sizeof job->input_path];
    char zip[sizeof job->toolchain_zip];
    int32_t kind, mode;
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        job->output_path[0] = '\0';
        job->error_text[0] = '\0';
        job->ok = 0;
        std::memcpy(input, job->input_path, sizeof input);
        std::memcpy(zip, job->toolchain_zip, sizeof zip);
        kind = job->kind;
        mode = job->toolchain_mode;
    }
    char output[sizeof job->output_path] = "";
    char error[sizeof job->error_text] = "";
    const int out_size = (int)sizeof output, err_size = (int)sizeof error;
    bool ok = false;
    const char* missing = nullptr;
    switch (kind) {
    case kJobPrepareDisc:
        // The form that reports progress is preferred; the plain callback runs without any reports
        // until it returns.
        if (job->work)
            ok = job->work(input, output, out_size, error, err_size, prep_progress_cb, job) != 0;
        else if (job->prepare_plain)
            ok = job->prepare_plain(input, output, out_size, error, err_size) != 0;
        else
            missing = "No prepare callback.";
        break;
    case kJobRebuild:
    case kJobPgoOptimize:
    case kJobFmvTiming:
        if (job->work)
            ok = job->work(input, output, out_size, error, err_size, prep_progress_cb, job) != 0;
        else
            missing = kind == kJobRebuild       ? "No rebuild callback."
                      : kind == kJobPgoOptimize ? "No PGO optimize callback."
                                                : "No FMV timing optimize callback.";
        break;
    case kJobToolchain:
        if (job->ensure)
            ok = job->ensure(mode, mode == 0 ? zip : nullptr, error, err_size, prep_progress_cb, job) != 0;
        else
            missing = "No toolchain ensure callback.";
        break;
    case kJobBiosPrepare:
        if (job->bios_prepare)
            ok = job->bios_prepare(input, error, err_size, bios_progress, job) != 0;
        else
            missing = "No BIOS prepare callback.";
        break;
    default:
        missing = "No prepare callback.";
        break;
    }
    // The callbacks write into these buffers themselves, so the last byte is set in case one of
    // them filled a buffer completely.
    output[sizeof output - 1] = error[sizeof error - 1] = '\0';
    std::lock_guard<std::mutex> lock(g_prep_lock);
    copy_str(job->output_path, sizeof job->output_path, output);
    copy_str(job->error_text, sizeof job->error_text, missing ? missing : error);
    job->ok = ok ? 1 : 0;
    // Set under the same lock as the results, so a poll that sees done also sees all of them. The
    // thread does not touch the record after this.
    job->done = 1;
}

void launcher_model_start_prepare_disc(LauncherModel* m, const char* path) {
    if (!m || m->job_running || !path || !*path) return;
    if (!m->prepare_disc_job && !m->prepare_disc) return;
    // The path may be m->rom_path itself, as it is when lm_bios_kick_generate calls, so it is
    // copied before launcher_model_set_rom can change that buffer.
    char chosen[sizeof m->rom_path];
    copy_str(chosen, sizeof chosen, path);
    if (std::strcmp(chosen, m->rom_path) != 0) launcher_model_set_rom(m, chosen);
    lm_persist_setup_sidecars(m);
    LauncherPrepJob setup = with_work(m->prepare_disc_job);
    setup.prepare_plain = m->prepare_disc;
    start_job(m, kJobPrepareDisc, chosen, "", text_or(m->prepare_disc_progress, "Preparing disc image…"),
              std::move(setup));
}

// Starts the build without asking for a ROM path, which launcher_model_start_rebuild checks for a
// direct request. A job already running is refused inside start_job.
void launcher_model_begin_rebuild_locked(LauncherModel* m) {
    if (!m || !m->rebuild) return;
    start_job(m, kJobRebuild, m->rom_path, "", text_or(m->rebuild_status, "Building game…"), with_work(m->rebuild));
}

void launcher_model_start_rebuild(LauncherModel* m) {
    if (!m || m->job_running) return;
    if (!m->rom_path[0]) {
        set_error(m, "Select a ROM before rebuilding.");
        return;
    }
    launcher_model_begin_rebuild_locked(m);
}

// Merely opens the confirmation; launcher_model_pgo_confirm_accept starts the job.
void launcher_model_request_pgo_optimize(LauncherModel* m) {
    if (m && !m->job_running && m->pgo_optimize) m->pgo_confirm = true;
}

void launcher_model_request_fmv_timing_optimize(LauncherModel* m) {
    if (m && !m->job_running && m->fmv_timing_optimize) m->fmv_timing_confirm = true;
}

void launcher_model_pgo_confirm_cancel(LauncherModel* m) {
    if (m) m->pgo_confirm = false;
}

void launcher_model_fmv_timing_confirm_cancel(LauncherModel* m) {
    if (m) m->fmv_timing_confirm = false;
}

void launcher_model_pgo_confirm_accept(LauncherModel* m) {
    if (!m) return;
    m->pgo_confirm = false;
    // Tested again although the request tested it too, because a job may have started while the
    // question was open.
    if (m->job_running || !m->pgo_optimize) return;
    if (!m->rom_path[0]) {
        set_error(m, "Select a disc image before optimizing FMV.");
        return;
    }
    start_job(m, kJobPgoOptimize, m->rom_path, "Optimize FMV Playback",
              text_or(m->pgo_status, "Optimizing FMV (instrument → train → rebuild)…"), with_work(m->pgo_optimize));
}

void launcher_model_fmv_timing_confirm_accept(LauncherModel* m) {
    if (!m) return;
    m->fmv_timing_confirm = false;
    if (m->job_running || !m->fmv_timing_optimize) return;
    if (!m->rom_path[0]) {
        set_error(m, "Select a disc image before applying FMV timing.");
        return;
    }
    start_job(m, kJobFmvTiming, m->rom_path, "Apply FMV Timing Opt",
              text_or(m->fmv_timing_status, "Regenerating sources and rebuilding…"),
              with_work(m->fmv_timing_optimize));
}

void launcher_model_begin_bios_prepare(LauncherModel* m) {
    if (!m || m->job_running || !m->bios_prepare || !m->settings.bios_path[0]) return;
    LauncherPrepJob setup{};
    setup.bios_prepare = m->bios_prepare;
    // start_job copies the path into the record, so a later change of the choice does not reach
    // the running job.
    start_job(m, kJobBiosPrepare, m->settings.bios_path, text_or(m->bios_prepare_title, "Prepare this BIOS"),
              text_or(m->bios_prepare_status, "Compiling your BIOS for this build…"), std::move(setup));
}

// Ends in one of three ways: tools already in place are accepted at once, a missing source or
// callback sets job_error, or the install job starts and take_toolchain_result finishes the
// matter.
void launcher_model_start_ensure_toolchain(LauncherModel* m) {
    if (!m) return;
    if (!m->toolchain_managed) {
        m->toolchain_ready = true;
        m->setup_continue_allowed = true;
        return;
    }
    if (m->job_running) return;
    // 1, 2
    const bool available = m->toolchain_update_available, skipped = m->toolchain_update_skipped;
    const bool ready = m->toolchain_ready;
    const bool update = available && !skipped;
    bool done = ready && (!available || skipped);
    // The check is not asked while an update is wanted: the installed tools could pass it and the
    // update would never start. With ready false and no update offered, it can find an existing
    // toolchain and save the install.
    if (!done && !update && m->toolchain_check && m->toolchain_check()) done = true;
    // 3
    if (done) {
        m->toolchain_ready = true;
        m->setup_continue_allowed = true;
        m->job_error[0] = '\0';
        set_status(m, "Using existing portable toolchain.");
        return;
    }
    // 4
    if (!m->toolchain_ensure) {
        set_error(m, "Toolchain install is not available in this build.");
        return;
    }
    const bool download = m->toolchain_download_requested;
    if (!(ready && (!skipped || !available)) && !download && !m->toolchain_zip_path[0]) {
        set_error(m, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    LauncherPrepJob setup{};
    setup.ensure = m->toolchain_ensure;
    // Mode 2 downloads an update, 1 a first copy, 0 installs from the zip. With a download
    // requested, an update available and not skipped, the mode is 2; once skipped, it would be 1.
    setup.toolchain_mode = download ? (update ? 2 : 1) : 0;
    if (!download) copy_str(setup.toolchain_zip, sizeof setup.toolchain_zip, m->toolchain_zip_path);
    const char* status = setup.toolchain_mode == 2   ? "Downloading toolchain update…"
                         : setup.toolchain_mode == 1 ? "Downloading portable cmake/clang…"
                                                     : "Installing toolchain from zip…";
    start_job(m, kJobToolchain, "", update ? "Updating build tools…" : "Installing build tools…", status,
              std::move(setup));
}

// An unmanaged toolchain passes even during a job, because that is tested first. A requested
// download or a chosen zip is enough to go on, since pressing on is what starts the install.
bool launcher_model_can_advance_toolchain(const LauncherModel* m) {
    if (!m) return false;
    if (!m->toolchain_managed) return true;
    if (m->job_running) return false;
    if (m->toolchain_ready && (!m->toolchain_update_available || m->toolchain_update_skipped)) return true;
    if (m->toolchain_download_requested) return true;
    return m->toolchain_zip_path[0] != '\0';
}

void launcher_model_skip_toolchain_update(LauncherModel* m) {
    // Skipping needs a toolchain that is ready; otherwise there would be nothing to keep.
    if (!m || !m->toolchain_managed || !m->toolchain_ready || !m->toolchain_update_available) return;
    m->toolchain_update_skipped = true;
    m->setup_continue_allowed = true;
    m->job_error[0] = '\0';
    set_status(m, "Keeping current toolchain — continue with BIOS and disc.");
}

// Runs once per frame and is where a job's result reaches the model, so the model's job fields
// need no lock of their own.
void launcher_model_poll_prepare_disc(LauncherModel* m) {
    if (!m || !m->job_running) return;
    // 1
    m->spinner_phase += 0.02f;
    if (m->spinner_phase > 1.0f) m->spinner_phase = 0.0f;
    // 2, 3
    int32_t kind;
    bool ok;
    char output[sizeof g_prep_job.output_path];
    char error[sizeof g_prep_job.error_text];
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        // A job of another model is left alone, result included, for that model's own poll.
        if (g_prep_job.model != m) return;
        if (g_prep_job.progress_updated) {
            // A report without a fraction keeps the last one shown, so after 0.4 a report of -1
            // with new text changes just the text.
            if (g_prep_job.progress >= 0.0f) m->job_progress = g_prep_job.progress;
            if (g_prep_job.progress_text[0]) set_status(m, g_prep_job.progress_text);
            g_prep_job.progress_updated = 0;
        }
        if (!g_prep_job.done) return;
        kind = g_prep_job.kind;
        ok = g_prep_job.ok != 0;
        copy_str(output, sizeof output, g_prep_job.output_path);
        copy_str(error, sizeof error, g_prep_job.error_text);
        // Releases the record once everything needed is copied out. The result is handled after
        // the lock is dropped, because a follow-up build goes through start_job, which takes the
        // lock again.
        g_prep_job.model = nullptr;
    }
    // The thread has set done as its last step; joining it now costs nothing and lets a
    // follow-up job start.
    join_finished_thread();
    // Cleared before the handlers run, as start_job would otherwise refuse the rebuild that
    // follows a preparation.
    m->job_running = false;
    m->job_progress = -1.0f;
    // 4
    switch (kind) {
    case kJobBiosPrepare: take_bios_result(m, ok, error); break;
    case kJobToolchain: take_toolchain_result(m, ok, error); break;
    case kJobRebuild:
    case kJobPgoOptimize:
    case kJobFmvTiming: take_build_result(m, kind, ok, output, error); break;
    default: take_prepare_result(m, ok, output, error); break;
    }
}

// Blocks until this model has no job left, including a build started by a finished preparation.
// Results are taken in full, so BIOS choices are committed or reverted just as in normal polling.
void launcher_model_wait_job(LauncherModel* m) {
    if (!m) return;
    while (m->job_running) {
        bool ours;
        {
            std::lock_guard<std::mutex> lock(g_prep_lock);
            ours = g_prep_job.model == m;
        }
        if (!ours) {
            m->job_running = false; // nothing of this model is left to take
            break;
        }
        // The lock must be free here: the worker needs it to publish its result, and waiting while
        // holding it would never end.
        join_finished_thread();
        // The poll takes the result; a prepare may start its build, which the loop waits for.
        launcher_model_poll_prepare_disc(m);
    }
}
