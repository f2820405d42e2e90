// The launch sequence with a scripted mod provider: synchronous commits, the commit job on
// its thread, progress reports and background preparation.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher_ui/screens/launch_commit.h"

namespace {

namespace prep = LauncherModPreparation;
namespace job = LauncherModCommitJob;

enum class Throw { None, Standard, StandardEmpty, Other };

struct Fake {
    int commit_result = 1;
    const char* error = nullptr;
    int prepare_result = 0;
    Throw throws = Throw::None;
    int commits = 0, prepares = 0;
    int token = 0; // its address changes with the selection below
    const void* token_ptr = &token;
    float report_fraction = 0.25f;
    const char* report_text = "Patching";
    int report_result = -1;
    std::string committed_path;
};

Fake& of(void* ctx) { return *static_cast<Fake*>(ctx); }

void maybe_throw(Fake& f) {
    switch (f.throws) {
    case Throw::Standard: throw std::runtime_error("disc image vanished");
    case Throw::StandardEmpty: throw std::runtime_error("");
    case Throw::Other: throw 42;
    case Throw::None: break;
    }
}

int commit(void* ctx, const char* path) {
    Fake& f = of(ctx);
    ++f.commits;
    f.committed_path = path ? path : "(null)";
    maybe_throw(f);
    return f.commit_result;
}
const char* error(void* ctx) { return of(ctx).error; }
int prepare(void* ctx, const char*, const char*, int) {
    Fake& f = of(ctx);
    ++f.prepares;
    return f.prepare_result;
}
const void* token(void* ctx) { return of(ctx).token_ptr; }
int progress_commit(void* ctx, const char* path, OstrelLauncherCModProgressFn report, void* j) {
    Fake& f = of(ctx);
    f.report_result = report(j, f.report_fraction, f.report_text);
    return commit(ctx, path);
}

struct Provider {
    Fake fake;
    OstrelLauncherCModProvider p{};
    explicit Provider(bool background) {
        p.context = &fake;
        p.commit = commit;
        p.error = error;
        if (background) {
            p.background_prepare = 1;
            p.prepare_check = prepare;
            p.prepare_token = token;
            p.commit_with_progress = progress_commit;
        }
    }
};

void run_job(LaunchCommitState& s) {
    ASSERT_TRUE(s.start_pending);
    job::start(&s);
    if (s.thread.joinable()) s.thread.join();
    EXPECT_EQ(s.done.load(std::memory_order_acquire), 1);
}

TEST(LaunchSequence, WithoutProviderOrCommitItPlaysAtOnce) {
    LaunchCommitState s;
    EXPECT_EQ(prep::launch(&s, nullptr, 0, "/d/game.cue"), kPrepReady);
    OstrelLauncherCModProvider none{};
    EXPECT_EQ(prep::launch(&s, &none, 0, "/d/game.cue"), kPrepReady);
    EXPECT_FALSE(s.active);
}

TEST(LaunchSequence, SynchronousCommitResultsAndFailures) {
    const struct {
        const char* name;
        int result;
        const char* error;
        Throw throws;
        int want;
        const char* want_text;
    } cases[] = {
        {"ok", 1, nullptr, Throw::None, kPrepReady, ""},
        {"provider text", 0, "Disc too small", Throw::None, kPrepFailed, "Disc too small"},
        {"empty text", 0, "", Throw::None, kPrepFailed, "The mod operation failed."},
        {"no text", 0, nullptr, Throw::None, kPrepFailed, "The mod operation failed."},
        {"standard", 1, nullptr, Throw::Standard, kPrepFailed, "disc image vanished"},
        {"standard empty", 1, nullptr, Throw::StandardEmpty, kPrepFailed, "The mod operation failed."},
        {"other", 1, nullptr, Throw::Other, kPrepFailed, "The mod preparation callback raised an exception."},
    };
    for (const auto& c : cases) {
        Provider pr(false);
        pr.fake.commit_result = c.result;
        pr.fake.error = c.error;
        pr.fake.throws = c.throws;
        LaunchCommitState s;
        EXPECT_EQ(prep::launch(&s, &pr.p, 0, "/d/game.cue"), c.want) << c.name;
        EXPECT_STREQ(s.prep_error, c.want_text) << c.name;
        EXPECT_EQ(pr.fake.commits, 1) << c.name;
        EXPECT_EQ(pr.fake.committed_path, "/d/game.cue") << c.name;
        EXPECT_FALSE(s.active) << c.name;
    }
    // In a running game a background-capable provider still commits at once.
    Provider bg(true);
    LaunchCommitState s;
    EXPECT_EQ(prep::launch(&s, &bg.p, 1, nullptr), kPrepReady);
    EXPECT_EQ(bg.fake.committed_path, "") << "no path commits for the empty text";
    EXPECT_EQ(bg.fake.prepares, 0);
}

TEST(LaunchSequence, PlayFromTheModelSetsTheExitCodeOrShowsTheModsView) {
    for (const int result : {1, 0}) {
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, nullptr, nullptr);
        Provider pr(false);
        pr.fake.commit_result = result;
        m->mod_provider = &pr.p;
        copy_str(m->mod_status, sizeof m->mod_status, "stale");
        LaunchCommitState s;
        s_launch_commit = &s;
        EXPECT_EQ(launch_play_now(m.get()), result);
        s_launch_commit = nullptr;
        if (result) {
            EXPECT_EQ(m->exit_code, kLauncherPlay);
            EXPECT_STREQ(m->mod_status, "");
        } else {
            EXPECT_EQ(m->exit_code, kLauncherRunning);
            EXPECT_STREQ(m->mod_status, "The mod operation failed.");
            EXPECT_EQ(m->view, kViewMods);
        }
        // Without the loop's state the commit runs directly and only the status changes.
        auto n = std::make_unique<LauncherModel>();
        launcher_model_init(n.get(), nullptr, nullptr, nullptr);
        pr.fake.error = "Patch does not apply";
        n->mod_provider = &pr.p;
        EXPECT_EQ(launch_play_now(n.get()), result);
        EXPECT_EQ(n->exit_code, result ? kLauncherPlay : kLauncherRunning);
        EXPECT_STREQ(n->mod_status, result ? "" : "Patch does not apply");
        EXPECT_EQ(n->view, kViewDashboard);
    }
}

TEST(LaunchSequence, PreparationThatNeedsAJobQueuesItAndReportsProgress) {
    Provider pr(true);
    LaunchCommitState s;
    EXPECT_EQ(prep::launch(&s, &pr.p, 0, "/d/game.cue"), kPrepPending);
    EXPECT_TRUE(s.active);
    EXPECT_TRUE(s.launch_after);
    EXPECT_EQ(prep::launch(&s, &pr.p, 0, "/d/game.cue"), kPrepPending) << "a running job answers pending";
    EXPECT_EQ(job::queue(&s, commit, error, &pr.fake, "/x", nullptr), 0) << "one job at a time";
    run_job(s);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(pr.fake.report_result, 1);
    EXPECT_FLOAT_EQ(s.progress, 0.25f);
    EXPECT_STREQ(s.progress_text, "Patching");
    // Fractions outside 0..1 are unknown; texts are cut at 1023 characters.
    const std::string longer(2000, 'x');
    EXPECT_EQ(job::report(&s, 1.5f, longer.c_str()), 1);
    EXPECT_FLOAT_EQ(s.progress, -1.0f);
    EXPECT_EQ(std::string(s.progress_text), std::string(1023, 'x'));
    EXPECT_EQ(job::report(&s, -0.1f, nullptr), 1);
    EXPECT_FLOAT_EQ(s.progress, -1.0f);
    EXPECT_STREQ(s.progress_text, "");
    EXPECT_EQ(job::report(&s, 1.0f, "done"), 1);
    EXPECT_FLOAT_EQ(s.progress, 1.0f);
    // After Cancel nothing more is stored and the provider is told to stop.
    s.cancel = 1;
    EXPECT_EQ(job::report(&s, 0.5f, "more"), 0);
    EXPECT_FLOAT_EQ(s.progress, 1.0f);
    EXPECT_STREQ(s.progress_text, "done");

    // A ready preparation plays at once; another result fails with the provider's text.
    Provider ready(true);
    ready.fake.prepare_result = 1;
    LaunchCommitState r;
    EXPECT_EQ(prep::launch(&r, &ready.p, 0, "/d/game.cue"), kPrepReady);
    EXPECT_FALSE(r.active);
    ready.fake.prepare_result = 7;
    ready.fake.error = "Missing donor file";
    EXPECT_EQ(prep::launch(&r, &ready.p, 0, "/d/game.cue"), kPrepFailed);
    EXPECT_STREQ(r.prep_error, "Missing donor file");
}

TEST(LaunchSequence, PlayWithAJobEndsInPlayOrInTheModsViewWhenCanceledOrFailed) {
    const struct {
        const char* name;
        bool cancel;
        int result;
        int exit_code, launch_state, view;
        const char* status;
    } cases[] = {
        {"done", false, 1, kLauncherPlay, 3, kViewDashboard, ""},
        {"canceled", true, 1, kLauncherRunning, 0, kViewMods, "Preparation canceled."},
        {"failed", false, 0, kLauncherRunning, 0, kViewMods, "Out of space"},
    };
    for (const auto& c : cases) {
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, nullptr, nullptr);
        Provider pr(true);
        pr.fake.commit_result = c.result;
        pr.fake.error = "Out of space";
        m->mod_provider = &pr.p;
        LaunchCommitState s;
        s_launch_commit = &s;
        launcher_model_launch_request(m.get());
        launcher_model_launch_due(m.get());
        ASSERT_TRUE(launcher_model_launch_due(m.get())) << c.name;
        launcher_model_launch_finish(m.get(), launch_play_now(m.get()) != 0);
        s_launch_commit = nullptr;
        EXPECT_TRUE(s.active) << c.name << ": the modal is up";
        EXPECT_EQ(m->launch_state, 3) << c.name;
        EXPECT_EQ(m->exit_code, kLauncherRunning) << c.name;
        if (c.cancel) s.cancel = 1;
        run_job(s);
        EXPECT_EQ(pr.fake.report_result, c.cancel ? 0 : 1) << c.name;
        launch_commit_collect(&s, m.get());
        EXPECT_FALSE(s.active) << c.name;
        EXPECT_EQ(m->exit_code, c.exit_code) << c.name;
        EXPECT_EQ(m->launch_state, c.launch_state) << c.name;
        EXPECT_EQ(m->view, c.view) << c.name;
        EXPECT_STREQ(m->mod_status, c.status) << c.name;
    }
}

TEST(LaunchSequence, WorkerFailuresEndAsTheJobsError) {
    const struct {
        const char* name;
        int result;
        const char* error;
        Throw throws;
        const char* want;
    } cases[] = {
        {"provider text", 0, "Out of space", Throw::None, "Out of space"},
        {"default", 0, nullptr, Throw::None, "The mod operation failed."},
        {"standard", 1, nullptr, Throw::Standard, "disc image vanished"},
        {"standard empty", 1, nullptr, Throw::StandardEmpty, "The mod operation failed."},
        {"other", 1, nullptr, Throw::Other, "The mod operation raised an exception."},
    };
    for (const auto& c : cases) {
        Provider pr(false);
        pr.fake.commit_result = c.result;
        pr.fake.error = c.error;
        pr.fake.throws = c.throws;
        LaunchCommitState s;
        ASSERT_EQ(job::queue(&s, commit, error, &pr.fake, nullptr, nullptr), 1) << c.name;
        run_job(s);
        EXPECT_FALSE(s.ok) << c.name;
        EXPECT_STREQ(s.job_error, c.want) << c.name;
    }
    LaunchCommitState s;
    EXPECT_EQ(job::queue(&s, nullptr, error, nullptr, "/x", nullptr), 0) << "no commit, no job";
}

TEST(LaunchSequence, BackgroundPreparationIsNotRetriedForTheSameImage) {
    Provider pr(true);
    pr.fake.prepare_result = 5;
    pr.fake.error = "Bad selection";
    LaunchCommitState s;
    EXPECT_EQ(prep::prepare_if_changed(&s, &pr.p, 0, "/d/a.cue"), kPrepFailed);
    EXPECT_STREQ(s.prep_error, "Bad selection");
    EXPECT_EQ(prep::prepare_if_changed(&s, &pr.p, 0, "/d/a.cue"), kPrepNothing);
    EXPECT_EQ(pr.fake.prepares, 1) << "the failure stands for the same image";
    EXPECT_EQ(prep::prepare_if_changed(&s, &pr.p, 0, "/d/b.cue"), kPrepFailed);
    EXPECT_EQ(pr.fake.prepares, 2) << "another image is tried";

    // A ready selection is not asked again until its token changes.
    pr.fake.prepare_result = 1;
    EXPECT_EQ(prep::prepare_if_changed(&s, &pr.p, 0, "/d/c.cue"), kPrepReady);
    EXPECT_EQ(prep::prepare_if_changed(&s, &pr.p, 0, "/d/c.cue"), kPrepNothing);
    int other = 0;
    pr.fake.token_ptr = &other;
    EXPECT_EQ(prep::prepare_if_changed(&s, &pr.p, 0, "/d/c.cue"), kPrepReady);
    EXPECT_EQ(pr.fake.prepares, 4);

    // Nothing runs in a game, without a path or while a job is up.
    EXPECT_EQ(prep::prepare_if_changed(&s, &pr.p, 1, "/d/d.cue"), kPrepNothing);
    EXPECT_EQ(prep::prepare_if_changed(&s, &pr.p, 0, ""), kPrepNothing);
    EXPECT_EQ(pr.fake.prepares, 4);

    // A job queued by background preparation does not launch when it ends.
    pr.fake.prepare_result = 0;
    pr.fake.token_ptr = &pr.fake.token;
    EXPECT_EQ(prep::prepare_if_changed(&s, &pr.p, 0, "/d/e.cue"), kPrepPending);
    EXPECT_FALSE(s.launch_after);
    run_job(s);

    // A throwing token is a failure that is not retried for the same image either.
    Provider bad(true);
    bad.fake.throws = Throw::Other;
    bad.p.prepare_token = [](void*) -> const void* { throw 1; };
    LaunchCommitState t;
    EXPECT_EQ(prep::prepare_if_changed(&t, &bad.p, 0, "/d/a.cue"), kPrepFailed);
    EXPECT_STREQ(t.prep_error, "The mod preparation callback raised an exception.");
    EXPECT_EQ(prep::prepare_if_changed(&t, &bad.p, 0, "/d/a.cue"), kPrepNothing);
}

} // namespace
