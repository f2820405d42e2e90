// The launcher's background job: host callbacks are fakes that stop at a latch the test
// opens, so each step of the thread and the per-frame poll is seen in order without any
// waiting on the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/jobs/launcher_jobs.h"
#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

// One gate between the job thread and the test: the callback announces each stage it
// reaches and waits there until the test lets it pass.
struct Latch {
    std::mutex mu;
    std::condition_variable cv;
    // reached is written by the job side and released by the test side, both under mu. Comparing
    // numbers, not waiting for a bare signal, means that a side which comes late still sees what
    // has already happened.
    int reached = 0;
    int released = 0;
    void arrive_and_wait(int stage) {
        std::unique_lock<std::mutex> lock(mu);
        reached = stage;
        cv.notify_all();
        // Stages up to released pass without stopping, so a release made before the callback
        // arrives is not lost.
        cv.wait(lock, [&] { return released >= stage; });
    }
    void wait_reached(int stage) {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return reached >= stage; });
    }
    void release(int stage) {
        std::lock_guard<std::mutex> lock(mu);
        // This assigns the number and does not add to it: release(100) opens all the stages used
        // here at once.
        released = stage;
        cv.notify_all();
    }
};

// The host callbacks used here are plain functions, so the latch and the values below reach them
// through globals. A test sets them before it starts the job, because the job thread reads them.
Latch* g_latch = nullptr;
std::string g_output; // what the fake writes as its output path
int g_result = 1;
// Callbacks running at the moment. It is atomic because the job thread changes it while the test's
// thread may read it.
std::atomic<int> g_active{0};
// The order of events across threads. Adding goes through g_events_mu; the tests read the list
// once the threads that add to it have ended.
std::vector<std::string> g_events;
std::mutex g_events_mu;

void event(const char* what) {
    std::lock_guard<std::mutex> lock(g_events_mu);
    g_events.emplace_back(what);
}

void write_out(char* out, int size, const std::string& text) {
    std::snprintf(out, (size_t)size, "%s", text.c_str());
}

// Reports "half" at 0.5, then a log line without a fraction, then ends.
int stepped_job(const char*, char* out, int out_size, char*, int, OstrelLauncherProgressFn progress, void* job) {
    ++g_active;
    // Progress is reported before the latch is reached, so once the test has seen stage 1 the
    // report has been made and the next poll can pick it up.
    progress(job, "half", 0.5f);
    g_latch->arrive_and_wait(1);
    progress(job, "log line", -1.0f);
    g_latch->arrive_and_wait(2);
    write_out(out, out_size, g_output);
    event("callback ended");
    --g_active;
    return g_result;
}

// Stops once and ends with the output the test chose.
int latched_job(const char*, char* out, int out_size, char* error, int error_size, OstrelLauncherProgressFn,
                void*) {
    ++g_active;
    g_latch->arrive_and_wait(1);
    write_out(out, out_size, g_output);
    // The failure comes with an empty error text, which leaves the launcher to supply its own
    // sentence.
    if (!g_result) write_out(error, error_size, "");
    // Noted as the last act before returning, so that an event after it proves the other side
    // waited for the callback.
    event("callback ended");
    --g_active;
    return g_result;
}

int g_rebuilds = 0;
// Stops at stage 3, not 1, so that releasing the preparation before it does not let the build
// through as well.
int counting_rebuild(const char*, char* out, int out_size, char*, int, OstrelLauncherProgressFn, void*) {
    ++g_rebuilds;
    g_latch->arrive_and_wait(3);
    write_out(out, out_size, "/products/game");
    return 1;
}

// Ends at once without the latch. It also stands in for the two FMV callbacks, which share this
// signature.
int quick_build(const char*, char* out, int out_size, char*, int, OstrelLauncherProgressFn, void*) {
    write_out(out, out_size, "/products/game");
    return 1;
}

int bios_job(const char*, char*, int, OstrelLauncherBiosProgressFn progress, void* user) {
    // This progress function takes the user pointer, then the fraction, then the text; the one for
    // the other jobs has text and fraction the other way round.
    progress(user, 0.25f, "compiling");
    g_latch->arrive_and_wait(1);
    return 1;
}

// A thread starter that reports failure and never runs the job.
bool refuse_thread(void (*)(LauncherPrepJob*), LauncherPrepJob*) { return false; }

class Jobs : public ::testing::Test {
  protected:
    // The globals outlive a test, so they are put back here. The host information is filled in
    // before model() hands it to the launcher.
    void SetUp() override {
        g_latch = &latch_;
        g_output.clear();
        g_result = 1;
        g_rebuilds = 0;
        g_events.clear();
        disc_ = (dir_ / "game.cue").string();
        vdz_test::write_file(disc_, "FILE \"game.bin\" BINARY\n");
        prepared_ = (dir_ / "prepared.cue").string();
        vdz_test::write_file(prepared_, "FILE \"prepared.bin\" BINARY\n");
        g_.d.system_name = "PLAYSTATION";
        g_.d.host_persists_paths = 1;
        g_.info.codegen_host_present = 1;
    }
    void TearDown() override {
        // A failing case must not leave its job to the next one.
        latch_.release(100);
        // The release has to come first: a callback still held at the latch would make this wait
        // endless. g_latch is cleared after it, when no callback can use the pointer any more.
        launcher_model_wait_job(m_.get());
        launcher_jobs_set_thread_starter(nullptr);
        g_latch = nullptr;
    }
    // Tests set the callbacks in g_ before calling this. A second call replaces m_ and destroys
    // the earlier model, so its job must have ended by then.
    LauncherModel* model() {
        m_ = new_model();
        launcher_model_init(m_.get(), nullptr, g_.get(), disc_.c_str());
        return m_.get();
    }
    // Polls frame by frame until the job is taken (bounded: the thread was released).
    void poll_until_idle(LauncherModel* m) {
        // Joining first means the job is already done when the polling starts. The test must have
        // released all the stages the callback stops at, or the join never returns. The frame
        // limit turns a result that is never taken into a failed check, not a hang.
        launcher_jobs_join_thread();
        for (int frame = 0; frame < 1000 && m->job_running; ++frame) launcher_model_poll_prepare_disc(m);
    }

    Latch latch_;
    vdz_test::TempDir dir_;
    // Built from dir_, so it has to be declared after it. Members are destroyed in reverse order,
    // so cwd_ goes before the folder does.
    vdz_test::ScopedCwd cwd_{dir_.path()};
    std::string disc_, prepared_;
    GameInfo g_;
    std::unique_ptr<LauncherModel> m_;
};

TEST_F(Jobs, ProgressWithoutAFractionKeepsTheLastOneAndShowsTheText) {
    g_.info.prepare_generate = stepped_job;
    LauncherModel* m = model();
    g_output = prepared_;
    launcher_model_start_prepare_disc(m, disc_.c_str());
    ASSERT_TRUE(m->job_running);
    EXPECT_STREQ(m->job_status, "Preparing disc image…");
    // -1 means that no fraction is known yet; the same value returns once the job is over.
    EXPECT_EQ(m->job_progress, -1.0f);
    latch_.wait_reached(1);
    // The model changes when it is polled, on the test's thread. wait_reached makes sure that the
    // report is there to be taken.
    launcher_model_poll_prepare_disc(m);
    EXPECT_EQ(m->job_progress, 0.5f);
    EXPECT_STREQ(m->job_status, "half");
    latch_.release(1);
    latch_.wait_reached(2);
    launcher_model_poll_prepare_disc(m);
    EXPECT_EQ(m->job_progress, 0.5f) << "a log line keeps the fraction";
    EXPECT_STREQ(m->job_status, "log line");
    EXPECT_TRUE(m->job_running);
    latch_.release(2);
    poll_until_idle(m);
    EXPECT_FALSE(m->job_running);
    EXPECT_EQ(m->job_progress, -1.0f);
    EXPECT_STREQ(m->job_status, "Disc ready.");
    EXPECT_STREQ(m->rom_path, prepared_.c_str()) << "the prepared image is loaded";
    EXPECT_TRUE(m->build_done);
}

// A preparation or a build needs both a result of 1 and an output path to succeed. A failed one
// gets its sentence although the callback gave no text, and its output path is ignored. The
// restart flag changes the closing status and sets exit code 3.
TEST_F(Jobs, EndingsOfAPreparationAndABuild) {
    struct Case {
        const char* name;
        int kind; // 0 prepare, 1 rebuild
        int result;
        const char* output;
        bool restart;
        const char* status;
        const char* error;
        int exit_code;
    } cases[] = {
        {"a prepare without an output path", 0, 1, "", false, "", "Disc prepare failed.", 0},
        {"a prepare that fails", 0, 0, "/ignored", false, "", "Disc prepare failed.", 0},
        {"a rebuild", 1, 1, "/products/game", false, "Build complete.", "", 0},
        {"a rebuild without a product", 1, 1, "", false, "", "Rebuild failed.", 0},
        {"a rebuild with the restart flag", 1, 1, "/products/game", true, "Build complete — restarting…", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the callback under test is present; the other is null.
        g_.info.prepare_generate = c.kind == 0 ? latched_job : nullptr;
        g_.info.rebuild = c.kind == 1 ? latched_job : nullptr;
        g_.info.relaunch_after_build = c.restart;
        LauncherModel* m = model();
        g_output = c.output;
        g_result = c.result;
        // The case before left the latch open. Without this reset the next callback would run
        // straight through.
        latch_.released = 0;
        if (c.kind == 0)
            launcher_model_start_prepare_disc(m, disc_.c_str());
        else
            launcher_model_start_rebuild(m);
        ASSERT_TRUE(m->job_running);
        if (c.kind == 1) {
            EXPECT_STREQ(m->job_status, "Building game…");
        }
        latch_.release(1);
        poll_until_idle(m);
        EXPECT_STREQ(m->job_status, c.status);
        EXPECT_STREQ(m->job_error, c.error);
        EXPECT_EQ(m->exit_code, c.exit_code);
        if (c.kind == 1 && c.status[0]) {
            EXPECT_STREQ(m->build_product_path, "/products/game");
        }
    }
}

TEST_F(Jobs, APreparationWithRebuildAfterStartsTheBuild) {
    g_.info.prepare_generate = latched_job;
    g_.info.rebuild = counting_rebuild;
    g_.info.rebuild_after_generate = 1;
    LauncherModel* m = model();
    g_output = prepared_;
    launcher_model_start_prepare_disc(m, disc_.c_str());
    latch_.release(1);
    launcher_jobs_join_thread();
    // This one poll does two things: it takes the finished preparation and starts the build, whose
    // thread then stops at stage 3.
    launcher_model_poll_prepare_disc(m);
    EXPECT_TRUE(m->job_running) << "the build runs at once";
    EXPECT_STREQ(m->job_status, "Sources ready — starting build…");
    {
        // The build thread is running by now, so the shared record is read under its lock.
        std::lock_guard<std::mutex> lock(g_prep_lock);
        EXPECT_EQ(g_prep_job.kind, kJobRebuild);
        // The build works on the prepared image and not on the disc the user picked.
        EXPECT_STREQ(g_prep_job.input_path, prepared_.c_str());
    }
    latch_.wait_reached(3);
    // The count goes up before the callback arrives at stage 3, so having seen that stage makes it
    // readable here.
    EXPECT_EQ(g_rebuilds, 1);
    latch_.release(3);
    poll_until_idle(m);
    EXPECT_STREQ(m->job_status, "Build complete.");
}

TEST_F(Jobs, AStartWhileAJobRunsChangesNothing) {
    g_.info.prepare_generate = latched_job;
    g_.info.rebuild = quick_build;
    g_.d.prepare_bios = [](const char*, char*, int, OstrelLauncherBiosProgressFn, void*) { return 1; };
    LauncherModel* m = model();
    g_output = prepared_;
    launcher_model_start_prepare_disc(m, disc_.c_str());
    ASSERT_TRUE(m->job_running);
    // With a path filled in, a missing BIOS cannot be the reason why the BIOS job does not start.
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, "/bios/scph.bin");
    launcher_model_start_rebuild(m);
    launcher_model_start_prepare_disc(m, prepared_.c_str());
    launcher_model_begin_bios_prepare(m);
    EXPECT_TRUE(m->job_running);
    EXPECT_STREQ(m->rom_path, disc_.c_str()) << "the other image was not loaded";
    // A refused start must not leave its title, status or error in the model, as the screen is
    // still showing the running job.
    EXPECT_STREQ(m->job_title, "");
    EXPECT_STREQ(m->job_status, "Preparing disc image…");
    EXPECT_STREQ(m->job_error, "");
    // Nor may another model start one: the record is the process's only one.
    GameInfo other;
    // The second model has all that a build needs, so what stops it is the job the first one has
    // running.
    other.info.codegen_host_present = 1;
    other.info.rebuild = quick_build;
    other.d.host_persists_paths = 1;
    auto second = new_model();
    launcher_model_init(second.get(), nullptr, other.get(), disc_.c_str());
    launcher_model_start_rebuild(second.get());
    EXPECT_FALSE(second->job_running);
    {
        std::lock_guard<std::mutex> lock(g_prep_lock);
        EXPECT_EQ(g_prep_job.model, m);
        EXPECT_EQ(g_prep_job.kind, kJobPrepareDisc);
    }
    latch_.release(1);
    poll_until_idle(m);
    EXPECT_STREQ(m->job_status, "Disc ready.");
}

// A start whose thread fails has to undo what it set: the running flag, the status and the hold on
// the shared record. The second start shows this, since it would be refused if the record were
// still taken.
TEST_F(Jobs, AThreadThatCannotStart) {
    g_.info.rebuild = quick_build;
    LauncherModel* m = model();
    launcher_jobs_set_thread_starter(refuse_thread);
    launcher_model_start_rebuild(m);
    EXPECT_FALSE(m->job_running);
    EXPECT_STREQ(m->job_error, "Failed to start prepare thread.");
    EXPECT_STREQ(m->job_status, "");
    launcher_jobs_set_thread_starter(nullptr);
    launcher_model_start_rebuild(m);
    EXPECT_TRUE(m->job_running) << "the record was given back";
    launcher_model_wait_job(m);
    // No poll was made, so the wait itself also takes the result.
    EXPECT_STREQ(m->job_status, "Build complete.");
}

TEST_F(Jobs, StartConditionsAndTheirSentences) {
    LauncherModel* m = model();
    // The path is emptied after the model was set up, and the callbacks are put straight into the
    // model, so the empty path is what makes the starts fail.
    m->rom_path[0] = '\0';
    m->rebuild = quick_build;
    launcher_model_start_rebuild(m);
    EXPECT_STREQ(m->job_error, "Select a ROM before rebuilding.");
    m->pgo_optimize = quick_build;
    // Both FMV jobs take two steps: the request opens a question, and accepting it starts the job
    // or gives the error. The question closes even when the start fails.
    launcher_model_request_pgo_optimize(m);
    EXPECT_TRUE(m->pgo_confirm);
    launcher_model_pgo_confirm_accept(m);
    EXPECT_FALSE(m->pgo_confirm);
    EXPECT_STREQ(m->job_error, "Select a disc image before optimizing FMV.");
    m->fmv_timing_optimize = quick_build;
    launcher_model_request_fmv_timing_optimize(m);
    launcher_model_fmv_timing_confirm_accept(m);
    EXPECT_STREQ(m->job_error, "Select a disc image before applying FMV timing.");
    EXPECT_FALSE(m->job_running);

    copy_str(m->rom_path, sizeof m->rom_path, disc_.c_str());
    launcher_model_request_fmv_timing_optimize(m);
    launcher_model_fmv_timing_confirm_accept(m);
    EXPECT_STREQ(m->job_title, "Apply FMV Timing Opt");
    EXPECT_STREQ(m->job_status, "Regenerating sources and rebuilding…");
    // Waiting ends the first job, so the next request finds no job running.
    launcher_model_wait_job(m);
    EXPECT_STREQ(m->job_status, "FMV timing applied.");
    launcher_model_request_pgo_optimize(m);
    launcher_model_pgo_confirm_accept(m);
    EXPECT_STREQ(m->job_title, "Optimize FMV Playback");
    EXPECT_STREQ(m->job_status, "Optimizing FMV (instrument → train → rebuild)…");
    launcher_model_wait_job(m);
    EXPECT_STREQ(m->job_status, "FMV optimize complete.");
}

TEST_F(Jobs, ABiosPreparationReportsFractionThenText) {
    g_.d.prepare_bios = bios_job;
    LauncherModel* m = model();
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, "/bios/scph.bin");
    launcher_model_begin_bios_prepare(m);
    ASSERT_TRUE(m->job_running);
    EXPECT_STREQ(m->job_title, "Prepare this BIOS");
    EXPECT_STREQ(m->job_status, "Compiling your BIOS for this build…");
    latch_.wait_reached(1);
    launcher_model_poll_prepare_disc(m);
    EXPECT_EQ(m->job_progress, 0.25f);
    EXPECT_STREQ(m->job_status, "compiling");
    latch_.release(1);
    poll_until_idle(m);
    EXPECT_STREQ(m->job_status, "BIOS ready.");
    // The callback wrote no output path, and the chosen BIOS path stays as it was.
    EXPECT_STREQ(m->settings.bios_path, "/bios/scph.bin");
}

TEST(JobThread, AMissingCallbackEndsTheJobWithItsSentence) {
    struct Case {
        int kind;
        const char* error;
    } cases[] = {
        {kJobPrepareDisc, "No prepare callback."},       {kJobRebuild, "No rebuild callback."},
        {kJobToolchain, "No toolchain ensure callback."}, {kJobPgoOptimize, "No PGO optimize callback."},
        {kJobFmvTiming, "No FMV timing optimize callback."}, {kJobBiosPrepare, "No BIOS prepare callback."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        LauncherPrepJob job{};
        job.kind = c.kind;
        // ok and the output path start with values from an imagined earlier job; a job that cannot
        // run must clear both.
        job.ok = 1;
        copy_str(job.output_path, sizeof job.output_path, "stale");
        // The thread function is called directly on a local record, so no thread is started and
        // the result can be read at once.
        prep_thread_main(&job);
        EXPECT_EQ(job.ok, 0);
        // A failed job is marked done too; otherwise a model polling for the end would wait
        // forever.
        EXPECT_EQ(job.done, 1);
        EXPECT_STREQ(job.error_text, c.error);
        EXPECT_STREQ(job.output_path, "");
    }
}

// The toolchain decision. The fake ensure records how it was called and succeeds.
int g_mode = -9;
std::string g_zip;
int ensure_fake(int mode, const char* zip, char*, int, OstrelLauncherProgressFn, void*) {
    g_mode = mode;
    // The marker keeps a null zip pointer apart from an empty path.
    g_zip = zip ? zip : "(none)";
    return 1;
}
int g_check_answer = 0;
int check_fake() { return g_check_answer; }

TEST_F(Jobs, TheToolchainDecision) {
    struct Case {
        const char* name;
        bool ready, update, skipped, download, check, ensure;
        const char* zip;
        const char* status;
        const char* error;
        // The mode the fake ensure received: 0 installs from a zip, 1 downloads and 2 downloads an
        // update. When a download is requested it wins over a zip path, and the callback then gets
        // a null zip.
        int mode; // -9: no job
        const char* zip_given;
        bool can_advance;
    } cases[] = {
        {"ready, no update", true, false, false, false, false, true, "", "Using existing portable toolchain.", "", -9,
         "", true},
        {"ready, update skipped", true, true, true, false, false, true, "", "Using existing portable toolchain.", "",
         -9, "", true},
        {"not ready, the check finds it", false, false, false, false, true, true, "",
         "Using existing portable toolchain.", "", -9, "", false},
        {"not ready, no zip, no download", false, false, false, false, false, true, "", "",
         "Select a cmake-clang-v1 toolchain zip, or enable automatic download.", -9, "", false},
        {"not ready, no ensure callback", false, false, false, true, false, false, "", "",
         "Toolchain install is not available in this build.", -9, "", true},
        {"not ready, a zip", false, false, false, false, false, true, "/dl/tc.zip",
         "Installing toolchain from zip…", "", 0, "/dl/tc.zip", true},
        {"not ready, download", false, false, false, true, false, true, "/dl/tc.zip",
         "Downloading portable cmake/clang…", "", 1, "(none)", true},
        {"ready, update, download", true, true, false, true, false, true, "", "Downloading toolchain update…", "", 2,
         "(none)", true},
        {"ready, update, from a zip", true, true, false, false, true, true, "/dl/tc.zip",
         "Installing toolchain from zip…", "", 0, "/dl/tc.zip", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_.info.toolchain_offered = 1;
        g_.info.ensure_toolchain = c.ensure ? ensure_fake : nullptr;
        g_.info.toolchain_is_ready = check_fake;
        // The check answers no while the model is set up, so the row's own flags decide the
        // starting state. The row's answer is put in place afterwards, just before the start asks
        // for it.
        g_check_answer = 0;
        LauncherModel* m = model();
        m->toolchain_ready = c.ready;
        m->toolchain_update_available = c.update;
        m->toolchain_update_skipped = c.skipped;
        m->toolchain_download_requested = c.download;
        copy_str(m->toolchain_zip_path, sizeof m->toolchain_zip_path, c.zip);
        g_check_answer = c.check;
        g_mode = -9;
        // Asked before the start because a running job blocks advancing by itself. The row where
        // the check finds the tools expects false, since at this point they are not yet known to
        // be there.
        EXPECT_EQ(launcher_model_can_advance_toolchain(m), c.can_advance);
        launcher_model_start_ensure_toolchain(m);
        EXPECT_STREQ(m->job_status, c.status);
        EXPECT_STREQ(m->job_error, c.error);
        // In the last row the check also says yes, but an update is pending, so the install runs
        // all the same.
        EXPECT_EQ(m->job_running, c.mode != -9);
        if (c.mode == -9) continue;
        EXPECT_STREQ(m->job_title, c.update ? "Updating build tools…" : "Installing build tools…");
        EXPECT_FALSE(launcher_model_can_advance_toolchain(m)) << "a job runs";
        launcher_model_wait_job(m);
        EXPECT_EQ(g_mode, c.mode);
        EXPECT_EQ(g_zip, c.zip_given);
        EXPECT_STREQ(m->job_status, "Build tools ready — continue with BIOS and disc.");
        EXPECT_TRUE(m->toolchain_ready);
        EXPECT_FALSE(m->toolchain_update_available);
    }
}

TEST_F(Jobs, SkippingAToolchainUpdate) {
    g_.info.toolchain_offered = 1;
    LauncherModel* m = model();
    m->toolchain_ready = true;
    m->toolchain_update_available = true;
    // Ready tools are not enough while an update is on offer; the user has to install it or skip
    // it.
    EXPECT_FALSE(launcher_model_can_advance_toolchain(m));
    launcher_model_skip_toolchain_update(m);
    EXPECT_TRUE(m->toolchain_update_skipped);
    EXPECT_TRUE(m->setup_continue_allowed);
    EXPECT_STREQ(m->job_status, "Keeping current toolchain — continue with BIOS and disc.");
    EXPECT_TRUE(launcher_model_can_advance_toolchain(m));
}

TEST_F(Jobs, WaitingReturnsOnlyAfterTheJobEndedAndTakesItsResult) {
    g_.info.rebuild = latched_job;
    LauncherModel* m = model();
    g_output = "/products/game";
    launcher_model_start_rebuild(m);
    ASSERT_TRUE(m->job_running);
    // Another thread opens the latch once the callback is inside; this one is already waiting
    // or about to, and must not come back before the callback has returned.
    std::thread opener([&] {
        latch_.wait_reached(1);
        // Noted before the latch is opened. The other way round, the callback could add its own
        // event first and the order would vary.
        event("released");
        latch_.release(1);
    });
    // Takes the result as well as waiting, so the checks below need no poll.
    launcher_model_wait_job(m);
    event("wait returned");
    opener.join();
    EXPECT_EQ(g_active.load(), 0) << "no callback runs any more";
    EXPECT_FALSE(m->job_running);
    EXPECT_STREQ(m->job_status, "Build complete.");
    const std::vector<std::string> order{"released", "callback ended", "wait returned"};
    EXPECT_EQ(g_events, order);
}

int g_verdict = 1;
// Answers at once with the current g_verdict, so a test can change what the launcher learns
// between two questions.
int verdict_fake(const char*, OstrelLauncherCDiscVerify* v) {
    v->verdict = (uint32_t)g_verdict;
    v->iso = 1;
    return 1;
}

TEST_F(Jobs, AFailedPreparationAsksAboutTheDiscAgain) {
    // Verdict 3 stands for a refused disc here and 1 for an accepted one. The flag turns on when
    // the verdict goes from 1 to 3, keeps its value when the disc was refused before as well, and
    // goes off when the disc is no longer refused.
    struct Case {
        const char* name;
        int before, after;
        bool flag, flag_after;
    } cases[] = {
        {"refused only now", 1, 3, false, true},
        {"refused before and now, not flagged", 3, 3, false, false},
        {"refused before and now, flagged", 3, 3, true, true},
        {"no longer refused", 3, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_.info.verify_disc = verdict_fake;
        g_.info.prepare_generate = latched_job;
        // The first verdict is the one setting up the model gets. The second is put in place
        // before the job starts and is what the failed preparation finds when it asks again.
        g_verdict = c.before;
        LauncherModel* m = model();
        // Set by hand after the setup, so that the row and not the first verdict decides the
        // starting flag.
        m->disc_refused_by_setup = c.flag;
        g_verdict = c.after;
        g_result = 0;
        latch_.released = 0;
        launcher_model_start_prepare_disc(m, disc_.c_str());
        ASSERT_TRUE(m->job_running);
        latch_.release(1);
        poll_until_idle(m);
        EXPECT_STREQ(m->job_error, "Disc prepare failed.");
        EXPECT_EQ(m->verify.verdict, c.after);
        EXPECT_EQ(m->disc_refused_by_setup, c.flag_after);
    }
}

// The launcher entry: whatever its window left running, no job callback runs once it returns.
LauncherModel* g_entry_model = nullptr;
bool g_window_saw_job = false;
// Takes the place of the real window: it starts a build and closes at once, leaving the callback
// held at the latch.
int window_leaving_a_job(const char*, OstrelLauncherCSettings*, const OstrelLauncherCGameInfo*, const char*,
                         const char*, char*, int) {
    launcher_model_start_rebuild(g_entry_model);
    // Kept for the test to check; without it the test would also pass if the build had never
    // started.
    g_window_saw_job = g_entry_model->job_running;
    return OSTREL_LAUNCHER_CLOSED;
}

TEST_F(Jobs, TheLauncherEntryReturnsOnlyAfterTheJobThread) {
    g_.info.rebuild = latched_job;
    g_entry_model = model();
    g_output = "/products/game";
    ostrel_launcher_test_set_run_window(window_leaving_a_job);
    // The entry blocks this thread until the job ends, so a second thread has to open the latch.
    std::thread opener([&] {
        latch_.wait_reached(1);
        event("released");
        latch_.release(1);
    });
    char boot[64] = "";
    const int outcome = ostrel_launcher_run_window("t", nullptr, g_.get(), nullptr, nullptr, boot, sizeof boot);
    event("entry returned");
    opener.join();
    // The hook outlives the test, so it is taken out again before anything else opens a window.
    ostrel_launcher_test_set_run_window(nullptr);
    EXPECT_EQ(outcome, OSTREL_LAUNCHER_CLOSED);
    EXPECT_EQ(g_active.load(), 0);
    EXPECT_TRUE(g_window_saw_job) << "the window closed with the job running";
    const std::vector<std::string> order{"released", "callback ended", "entry returned"};
    EXPECT_EQ(g_events, order);
    // The entry waited for the thread but left the result in place; this poll brings it into the
    // model.
    launcher_model_poll_prepare_disc(g_entry_model);
    EXPECT_STREQ(g_entry_model->job_status, "Build complete.") << "the result is still there to take";
}

} // namespace
