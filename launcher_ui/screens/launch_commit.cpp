/*
 * Carries a launch from the request to the play exit code, running the mod provider's commit
 * either in place or as a job on a worker thread. The preparation functions decide whether work is
 * needed; queue() records a job, start() creates its thread, worker() stores the outcome and sets
 * done, and launch_commit_collect() joins it and updates the model. The outcome fields are plain
 * data in the shared LaunchCommitState, so the UI thread may read them only once it has seen done.
 */
#include "launcher_ui/screens/launch_commit.h"

#include <cstring>
#include <exception>
#include <system_error>

#include "launcher/model/launcher_model.h"

namespace {

constexpr const char* kFailed = "The mod operation failed.";
constexpr const char* kPrepRaised = "The mod preparation callback raised an exception.";
constexpr const char* kJobRaised = "The mod operation raised an exception.";

void put(char* dst, size_t size, const char* text) { copy_str(dst, size, text); }

// A missing callback and a null or empty answer all give the general text, so a failure never
// shows a blank status.
const char* error_text(ModErrorFn error, void* ctx) {
    const char* e = error ? error(ctx) : nullptr;
    return e && *e ? e : kFailed;
}

// Runs a provider call on the UI thread; an exception becomes the preparation error.
template <class F>
int guarded(LaunchCommitState* s, F&& f) {
    // A normal return passes through unchanged, whatever its code. Only an exception sets
    // prepare_failed here, so callables that return kPrepFailed themselves decide about that flag.
    try {
        return f();
    } catch (const std::exception& e) {
        put(s->prep_error, sizeof s->prep_error, e.what()[0] ? e.what() : kFailed);
    } catch (...) {
        put(s->prep_error, sizeof s->prep_error, kPrepRaised);
    }
    s->prepare_failed = 1;
    return kPrepFailed;
}

int queue_from(LaunchCommitState* s, OstrelLauncherCModProvider* p, const char* path) {
    return LauncherModCommitJob::queue(s, p->commit, p->error, p->context, path, p->commit_with_progress)
               ? kPrepPending
               : kPrepFailed;
}

// Runs on the job's thread. An exception leaving a std::thread function would end the process, so
// each kind is turned into a failed result with its text.
void worker(LaunchCommitState* s) {
    try {
        const int r = s->progress_commit ? s->progress_commit(s->context, s->path.c_str(), LauncherModCommitJob::report, s)
                                         : s->commit(s->context, s->path.c_str());
        s->ok = r != 0;
        if (!s->ok) put(s->job_error, sizeof s->job_error, error_text(s->error, s->context));
    } catch (const std::exception& e) {
        s->ok = 0;
        put(s->job_error, sizeof s->job_error, e.what()[0] ? e.what() : kFailed);
    } catch (...) {
        s->ok = 0;
        put(s->job_error, sizeof s->job_error, kJobRaised);
    }
    // Must stay the last write: the release store publishes ok and job_error to the loop's acquire
    // load.
    s->done.store(1, std::memory_order_release);
}

void set_mod_status(LauncherModel* m, const char* text) { copy_str(m->mod_status, sizeof m->mod_status, text); }

} // namespace

namespace LauncherModCommitJob {

// Only records the job; start() creates the thread later. A second job is refused while one is
// active, since the worker reads these same fields. The path is copied, so the caller's string may
// go away.
int queue(LaunchCommitState* s, ModCommitFn commit, ModErrorFn error, void* context, const char* path,
          ModProgressCommitFn progress_commit) {
    if (!s || !commit || s->active) return 0;
    s->path = path ? path : "";
    s->commit = commit;
    s->error = error;
    s->progress_commit = progress_commit;
    s->context = context;
    // Without this, a cancel left from the previous job would stop the new one at its first
    // progress report.
    s->cancel.store(0);
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->progress = -1.0f;
        s->progress_text[0] = '\0';
    }
    s->job_error[0] = '\0';
    s->ok = 0;
    s->done.store(0);
    s->active = 1;
    s->start_pending = 1;
    return 1;
}

void start(LaunchCommitState* s) {
    if (!s || !s->start_pending) return;
    // Cleared before the attempt, so a thread that cannot be created is not tried again on the
    // next frame.
    s->start_pending = 0;
    try {
        s->thread = std::thread(worker, s);
    } catch (const std::exception& e) {
        // The failed start is presented as a finished job, so the loop collects it the usual way;
        // there is then no thread to join.
        s->ok = 0;
        put(s->job_error, sizeof s->job_error, e.what()[0] ? e.what() : kFailed);
        s->done.store(1, std::memory_order_release);
    }
}

int report(void* job, float fraction, const char* text) {
    auto* s = static_cast<LaunchCommitState*>(job);
    if (!s || s->cancel.load()) return 0;
    std::lock_guard<std::mutex> lock(s->mutex);
    // Values outside 0 to 1 become -1, meaning no known fraction: 0.5 is kept, 1.2 is not. NaN
    // fails both comparisons and becomes -1 too.
    s->progress = fraction >= 0.0f && fraction <= 1.0f ? fraction : -1.0f;
    put(s->progress_text, sizeof s->progress_text, text);
    return s->cancel.load() ? 0 : 1;
}

} // namespace LauncherModCommitJob

namespace LauncherModPreparation {

// prepare_check answers 0 when work remains, which queues a job, and 1 when the content is ready;
// other values are errors. launch_flag is kept only for a queued job.
int request(LaunchCommitState* s, OstrelLauncherCModProvider* p, const char* path, int launch_flag) {
    if (!s || !p || !p->prepare_check) return kPrepNothing;
    s->prep_error[0] = '\0';
    return guarded(s, [&]() -> int {
        const int r = p->prepare_check(p->context, path ? path : "", nullptr, 0);
        if (r == 0) {
            s->launch_after = launch_flag ? 1 : 0;
            return queue_from(s, p, path);
        }
        if (r == 1) return kPrepReady;
        put(s->prep_error, sizeof s->prep_error, error_text(p->error, p->context));
        s->prepare_failed = 1;
        return kPrepFailed;
    });
}

int launch(LaunchCommitState* s, OstrelLauncherCModProvider* p, int in_game, const char* path) {
    if (!s) return kPrepNothing;
    if (s->active) return kPrepPending;
    s->prepare_failed = 0;
    s->prep_error[0] = '\0';
    if (!p || !p->commit) return kPrepReady;
    return guarded(s, [&]() -> int {
        // Inside a running game, or with a provider that does not prepare in the background, the
        // commit runs here and blocks the UI thread until it returns.
        if (in_game || !p->background_prepare) {
            if (p->commit(p->context, path ? path : "")) return kPrepReady;
            put(s->prep_error, sizeof s->prep_error, error_text(p->error, p->context));
            return kPrepFailed;
        }
        if (p->prepare_check && p->prepare_token) {
            // Recorded before the request, so the idle check finds the same provider, path and
            // token and does not prepare them a second time.
            s->prepared_provider = p;
            s->prepared_path = path ? path : "";
            s->prepared_token = p->prepare_token(p->context);
            s->prepared = 1;
            s->prepare_failed = 0;
            return request(s, p, path, 1);
        }
        s->launch_after = 1;
        return queue_from(s, p, path);
    });
}

int prepare_if_changed(LaunchCommitState* s, OstrelLauncherCModProvider* p, int in_game, const char* path) {
    if (!s || !p || in_game || s->active || !p->background_prepare || !p->commit || !p->prepare_check ||
        !p->prepare_token || !path || !*path)
        return kPrepNothing;
    const bool same = s->prepared_provider == p && s->prepared_path == path;
    if (s->prepare_failed && same) return kPrepNothing;
    const void* token = nullptr;
    const int taken = guarded(s, [&]() -> int {
        token = p->prepare_token(p->context);
        return kPrepNothing;
    });
    // The provider and path are remembered even though no token was obtained; otherwise the next
    // idle frame would call the failing provider again.
    if (taken == kPrepFailed) {
        s->prepared_provider = p;
        s->prepared_path = path;
        s->prepared_token = nullptr;
        return kPrepFailed;
    }
    // The token is compared as a bare pointer and never read through. The same provider and path
    // with a new token are prepared again.
    if (s->prepared && same && s->prepared_token == token) return kPrepNothing;
    s->prepared_provider = p;
    s->prepared_path = path;
    s->prepared_token = token;
    s->prepared = 1;
    s->prepare_failed = 0;
    const int r = request(s, p, path, 0);
    if (r == kPrepFailed) s->prepare_failed = 1;
    return r;
}

} // namespace LauncherModPreparation

void launch_commit_collect(LaunchCommitState* s, LauncherModel* m) {
    if (!s || !m) return;
    if (s->thread.joinable()) s->thread.join();
    s->active = 0;
    // A cancel wins over a good result: a commit that succeeded after the player cancelled still
    // does not launch.
    if (s->cancel.load() || !s->ok) {
        s->prepare_failed = 1; // not tried again for the same image
        if (s->cancel.load()) put(s->prep_error, sizeof s->prep_error, "Preparation canceled.");
        set_mod_status(m, s->prep_error[0] ? s->prep_error : s->job_error);
        launcher_model_launch_finish(m, false);
        launcher_model_set_view(m, kViewMods);
    } else {
        set_mod_status(m, "");
        // A job queued by the idle check has launch_after at 0, so its success leaves the launcher
        // open.
        if (s->launch_after) m->exit_code = kLauncherPlay;
    }
}

int mod_commit_launch(LauncherModel* m) {
    if (!m) return 0;
    OstrelLauncherCModProvider* p = m->mod_provider;
    if (p && p->commit && !p->commit(p->context, launcher_model_effective_rom_path(m))) {
        set_mod_status(m, error_text(p->error, p->context));
        return 0;
    }
    if (m->bios_applies && launcher_model_bios_verifiable(m)) {
        // bios_usable is read only after this refresh, so the decision rests on the current
        // status.
        launcher_model_refresh_bios_status(m);
        if (!m->bios_usable) {
            set_mod_status(m, m->bios_status_text);
            return 0;
        }
    }
    return 1;
}

int launch_play_now(LauncherModel* m) {
    if (!m) return 0;
    if (!launcher_model_prepare_rom_patch(m)) {
        if (m->rom_patch_offered && m->settings.rom_patch_enabled) launcher_model_set_view(m, kViewMods);
        return 0;
    }
    LaunchCommitState* s = s_launch_commit;
    if (s) {
        const int r = LauncherModPreparation::launch(s, m->mod_provider, m->in_game ? 1 : 0,
                                                     launcher_model_effective_rom_path(m));
        if (r == kPrepFailed) {
            set_mod_status(m, s->prep_error[0] ? s->prep_error : s->job_error);
            launcher_model_set_view(m, kViewMods);
        } else if (r == kPrepReady) {
            set_mod_status(m, "");
            m->exit_code = kLauncherPlay;
        }
    } else if (mod_commit_launch(m)) {
        m->exit_code = kLauncherPlay;
    }
    if (m->exit_code == kLauncherPlay) return 1;
    // A pending preparation leaves the exit code alone and counts as going on;
    // launch_commit_collect() sets the code when the job ends.
    return s && s->active ? 1 : 0;
}
