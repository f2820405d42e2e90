// The BIOS status sentences, the player's BIOS choice with its confirmation, what blocks a
// BIOS build, the setup and Play gates, and the launch state machine; the host's BIOS
// verification is a fake whose answers the test sets per path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

// Answers of the fake verification: the default (empty path) and every other path.
struct BiosAnswer {
    // What the callback returns, apart from the record it fills: 0 means that it gave no answer,
    // and then the record does not count.
    int result = 0;
    OstrelLauncherCBiosVerify record{};
};
// Globals, because this form of the callback gets no user pointer. SetUp resets them, so an answer
// does not carry over to the next test.
BiosAnswer g_default, g_chosen;
std::string g_last_path;

// Stands in for the host's check. It insists on a zeroed record, since a host may fill in only
// some fields, and notes the path, with "(null)" to tell a null pointer from an empty text.
int fake_verify(const char* path, OstrelLauncherCBiosVerify* r) {
    const OstrelLauncherCBiosVerify zero{};
    EXPECT_EQ(std::memcmp(r, &zero, sizeof *r), 0) << "the record comes zeroed";
    g_last_path = path ? path : "(null)";
    // Null and empty both ask about the default BIOS, so only a real path gets the chosen answer.
    const BiosAnswer& a = path && *path ? g_chosen : g_default;
    *r = a.record;
    return a.result;
}

BiosAnswer answer(int result, int usable, int needs_build, const char* note, int built_in = 0) {
    BiosAnswer a;
    a.result = result;
    a.record.usable = usable;
    a.record.needs_build = needs_build;
    a.record.openbios = built_in;
    // The record is zeroed by its initializer and the copy stops one byte short, so even a cut
    // note stays terminated.
    std::strncpy(a.record.note, note, sizeof a.record.note - 1);
    return a;
}

// The disc verdict of the host and job callbacks that are never run here.
int g_answer_verdict = 1;
// Accepts or refuses a disc without looking at it: the tests use 1 for an accepted image and 3 for
// a refused one.
int verdict_only(const char*, OstrelLauncherCDiscVerify* v) {
    v->verdict = (uint32_t)g_answer_verdict;
    v->iso = 1;
    return 1;
}
// Only the presence of this callback matters: a pointer that is not null makes the model treat the
// job as offered.
int no_job(const char*, char*, int, char*, int, OstrelLauncherProgressFn, void*) { return 0; }
int no_bios_prepare(const char*, char*, int, OstrelLauncherBiosProgressFn, void*) { return 0; }

class BiosStatus : public ::testing::Test {
  protected:
    void SetUp() override {
        g_default = g_chosen = BiosAnswer{};
        g_last_path.clear();
        g_answer_verdict = 1;
        disc_ = (dir_ / "game.cue").string();
        // The image is there only to exist. Its content plays no part, as the disc and BIOS
        // answers in these tests come from fakes or from the file being present.
        vdz_test::write_file(disc_, "FILE \"game.bin\" BINARY\n");
        bios_ = (dir_ / "scph.bin").string();
        vdz_test::write_file(bios_, std::string(512, 'B'));
    }
    // The model also writes its sidecars beside the test executable, outside the temp folder, so
    // they have to be removed by hand. The error code keeps a file that was not written from
    // throwing.
    void TearDown() override {
        std::error_code ec;
        for (const char* name : {"rom.cfg", "disc.cfg", "bios.cfg"}) fs::remove(beside_ / name, ec);
    }
    // A PlayStation title that uses a BIOS, its disc loaded, in the temp folder as working folder.
    std::unique_ptr<LauncherModel> model(GameInfo& g, bool verify, const char* bios = "", bool setup = false) {
        g.d.system_name = "PLAYSTATION";
        g.d.bios_choice_offered = 1;
        // Without a callback the model has to judge by whether the file exists, which some rows
        // and tests need.
        g.d.verify_bios = verify ? fake_verify : nullptr;
        g.info.codegen_host_present = setup;
        OstrelLauncherCSettings s{};
        // The settings start zeroed, so an empty bios argument means that nothing was chosen.
        std::strcpy(s.bios_path, bios);
        auto m = new_model();
        launcher_model_init(m.get(), &s, g.get(), disc_.c_str());
        return m;
    }
    vdz_test::TempDir dir_;
    // Must stay below dir_: members are built in order and destroyed in reverse, so the folder
    // exists before it is entered and the working folder is given back before it goes.
    vdz_test::ScopedCwd cwd_{dir_.path()}; // the sidecars of the working folder land here
    // Linux only: the link names the running test program, whose folder is one of those that
    // receive sidecars.
    fs::path beside_ = fs::read_symlink("/proc/self/exe").parent_path();
    std::string disc_, bios_;
};

TEST_F(BiosStatus, StatusSentences) {
    struct Case {
        const char* name;
        bool uses_bios;
        bool verify;
        // def answers for the empty path, chosen for any other. When the chosen file gets no
        // answer, the model falls back to the default's, as the last row shows.
        BiosAnswer def, chosen;
        const char* bios; // "file": the test's image
        // The model's verdict, not the flag in the record. The file that the build carries has
        // usable 0 in its record and still counts as usable, because its openbios field is set.
        bool usable;
        const char* status;
    } cases[] = {
        {"a title without a BIOS", false, true, {}, {}, "", true, ""},
        {"no verification, nothing chosen", true, false, {}, {}, "", true, "Using OpenBIOS."},
        {"no verification, a file that is gone", true, false, {}, {}, "/nowhere/scph.bin", false,
         "BIOS file not found."},
        {"no verification, a file that is there", true, false, {}, {}, "file", true, ""},
        {"both answers false", true, true, answer(0, 0, 0, ""), answer(0, 0, 0, ""), "file", false,
         "BIOS verification failed."},
        {"the default answers, nothing chosen", true, true, answer(1, 1, 0, ""), {}, "", true, "Using OpenBIOS."},
        {"the default answers with a message", true, true, answer(1, 1, 0, "Using bundled OpenBIOS."), {}, "", true,
         "Using bundled OpenBIOS."},
        {"the chosen file answers", true, true, answer(1, 1, 0, ""), answer(1, 0, 1, "Needs a build."), "file", false,
         "Needs a build."},
        {"a chosen file the build carries", true, true, answer(1, 0, 0, ""), answer(1, 0, 0, "Built in.", 1), "file",
         true, "Built in."},
        {"only the default answers", true, true, answer(1, 1, 0, "Default."), answer(0, 0, 0, ""), "file", true,
         "Default."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_default = c.def;
        g_chosen = c.chosen;
        GameInfo g;
        auto m = model(g, c.verify, std::string(c.bios) == "file" ? bios_.c_str() : c.bios);
        // Overrides what the init decided, so the status has to be worked out again by the refresh
        // that follows.
        m->bios_applies = c.uses_bios;
        launcher_model_refresh_bios_status(m.get());
        EXPECT_EQ(m->bios_usable, c.usable);
        EXPECT_STREQ(m->bios_status_text, c.status);
        // Missing means that the title uses a BIOS and has none that is usable or built in. For a
        // title without a BIOS it is false whatever the answers say.
        EXPECT_EQ(launcher_model_bios_missing(m.get()), c.uses_bios && !c.usable && !m->bios_built_in);
    }
}

TEST_F(BiosStatus, ARetailImageThatNeedsABuildAsksFirst) {
    g_default = answer(1, 1, 0, "Using bundled OpenBIOS.");
    // Not usable, but a build could add it. The note is empty, so the model must supply its own
    // sentence.
    g_chosen = answer(1, 0, 1, "");
    GameInfo g;
    auto m = model(g, true);
    ASSERT_TRUE(m->bios_usable);
    // Outside the wizard such a choice is only held: it goes to bios_pending_path and the settings
    // wait for the player's answer.
    launcher_model_request_bios_path(m.get(), bios_.c_str());
    EXPECT_EQ(g_last_path, fs::canonical(bios_).string()) << "the choice is asked about by its real path";
    EXPECT_TRUE(m->bios_confirm_pending);
    EXPECT_STREQ(m->settings.bios_path, "") << "the old path stays until the player accepts";
    EXPECT_EQ(m->bios_pending_path, fs::canonical(bios_).string());
    EXPECT_STREQ(m->bios_status_text, "This retail BIOS is not compiled into the current build. Generate & rebuild "
                                      "to add it (or Use OpenBIOS).");
    launcher_model_bios_confirm_cancel(m.get());
    EXPECT_FALSE(m->bios_confirm_pending);
    EXPECT_STREQ(m->settings.bios_path, "");
    // Cancelling also has to bring back the sentence of the old choice, or the screen would go on
    // describing the file that was turned down.
    EXPECT_STREQ(m->bios_status_text, "Using bundled OpenBIOS.");
}

TEST_F(BiosStatus, InTheWizardTheChoiceIsTakenAtOnce) {
    g_default = answer(1, 1, 0, "");
    g_chosen = answer(1, 0, 1, "Compile it first.");
    GameInfo g;
    auto m = model(g, true, "/old/bios.bin", true);
    // Set after the init so that the request sees an open wizard. A build is part of the setup
    // there, so no question is asked first.
    m->setup_wizard_shown = true;
    launcher_model_request_bios_path(m.get(), bios_.c_str());
    EXPECT_FALSE(m->bios_confirm_pending);
    EXPECT_EQ(m->settings.bios_path, fs::canonical(bios_).string());
    // The former path is kept because the new one takes effect before its build exists. This is
    // what the revert needs.
    EXPECT_TRUE(m->bios_previous_saved);
    EXPECT_STREQ(m->bios_previous_path, "/old/bios.bin");
    EXPECT_TRUE(launcher_model_setup_needs_bios_regen(m.get()));
    EXPECT_STREQ(m->bios_status_text, "Compile it first.");
    // Goes back to the former path and forgets both the saved and the pending one, so a second
    // revert has nothing to act on.
    lm_bios_revert_uncommitted(m.get());
    EXPECT_STREQ(m->settings.bios_path, "/old/bios.bin");
    EXPECT_FALSE(m->bios_previous_saved);
    EXPECT_STREQ(m->bios_pending_path, "");
}

TEST_F(BiosStatus, AFileThatIsNoBiosIsRefused) {
    g_default = answer(1, 1, 0, "");
    GameInfo g;
    auto m = model(g, true);
    // Neither usable nor worth a build, once with a note and once without. The host's note goes
    // first and the model's own sentence fills in for an empty one.
    for (const BiosAnswer& a : {answer(1, 0, 0, "Wrong size."), answer(1, 0, 0, "")}) {
        g_chosen = a;
        launcher_model_request_bios_path(m.get(), bios_.c_str());
        EXPECT_TRUE(m->bios_unusable);
        // The refused path does not reach the settings, so the second round starts from the same
        // condition as the first.
        EXPECT_STREQ(m->settings.bios_path, "");
        EXPECT_STREQ(m->bios_status_text, a.record.note[0] ? a.record.note : "That file is not a usable BIOS.");
    }
}

// A host whose BIOS verdict depends on the image: it accepts any BIOS for "game.cue" only.
struct ImageBiosHost {
    // Counts the checks, so the test can tell a fresh check from a result that was kept.
    int calls = 0;
    std::string last_rom, last_bios;
};
// The form of the check that also sees the image. Both paths go straight into strings, so neither
// may be null; an absent image has to arrive as an empty text.
int verify_for_image(void* user, const char* bios, const char* rom, OstrelLauncherCBiosVerify* r) {
    auto* host = static_cast<ImageBiosHost*>(user);
    ++host->calls;
    host->last_bios = bios;
    host->last_rom = rom;
    // Decides by the file name alone, so the same BIOS can be good for one image and refused for
    // the other.
    const bool ours = fs::path(rom).filename() == "game.cue";
    r->usable = ours ? 1 : 0;
    std::snprintf(r->note, sizeof r->note, "%s", ours ? "Ready for this disc." : "No BIOS for this disc.");
    return 1;
}

TEST_F(BiosStatus, AnotherImageIsCheckedAgainWithTheCheckThatSeesIt) {
    const std::string other = (dir_ / "other.cue").string();
    vdz_test::write_file(other, "FILE \"other.bin\" BINARY\n");
    ImageBiosHost host;
    GameInfo g;
    g_default = answer(1, 1, 0, "plain check");
    // Both checks are given at once, which lets the test show that the one with the user pointer
    // takes precedence.
    g.d.verify_bios_with_user = verify_for_image;
    g.d.verify_bios_user = &host;
    // Static because the model keeps this pointer and not a copy of the list; the comparison of
    // addresses below depends on it.
    static const char* const kPatterns[] = {"scph*.bin"};
    g.d.bios_file_patterns = kPatterns;
    g.d.bios_file_pattern_count = 1;
    g.d.bios_filter_label = "PlayStation BIOS";
    auto m = model(g, true, bios_.c_str());
    EXPECT_EQ(m->bios_patterns, kPatterns);
    EXPECT_EQ(m->bios_pattern_count, 1);
    EXPECT_STREQ(m->bios_filter, "PlayStation BIOS");
    m->bios_applies = true;
    launcher_model_refresh_bios_status(m.get());
    EXPECT_TRUE(m->bios_usable);
    EXPECT_STREQ(m->bios_status_text, "Ready for this disc.");
    EXPECT_EQ(host.last_bios, bios_);
    EXPECT_EQ(fs::path(host.last_rom).filename(), "game.cue");
    EXPECT_EQ(g_last_path, "") << "the plain check is not asked when the other is given";

    // How often the init and the refresh asked is left open. Only the rise after the new image
    // counts.
    const int before = host.calls;
    launcher_model_set_rom(m.get(), other.c_str());
    EXPECT_GT(host.calls, before) << "choosing another image checks the BIOS again";
    EXPECT_EQ(host.last_rom, other);
    EXPECT_FALSE(m->bios_usable);
    EXPECT_STREQ(m->bios_status_text, "No BIOS for this disc.");

    launcher_model_set_rom(m.get(), "");
    EXPECT_EQ(host.last_rom, "") << "no image: an empty text";

    // The plain check cannot change with the image: choosing one does not ask it.
    GameInfo plain;
    auto p = model(plain, true, bios_.c_str());
    p->bios_applies = true;
    // The fake overwrites this text whenever it runs, so finding it unchanged proves that it was
    // not called.
    g_last_path = "untouched";
    launcher_model_set_rom(p.get(), other.c_str());
    EXPECT_EQ(g_last_path, "untouched");
}

TEST_F(BiosStatus, AnEmptyChoiceSwitchesToOpenBiosAndDeletesTheSidecars) {
    const fs::path product_dir = dir_ / "build-release";
    fs::create_directories(product_dir);
    GameInfo g;
    auto m = model(g, false);
    // Names the built program, which need not exist. Its folder is the third place for the
    // sidecar, after the working folder and the one of the running launcher.
    copy_str(m->build_product_path, sizeof m->build_product_path, (product_dir / "game").c_str());
    // Without a verification an existing file is accepted, so the choice is taken at once and its
    // sidecars are written.
    launcher_model_request_bios_path(m.get(), bios_.c_str());
    // The sidecar holds the resolved path and a newline, not the path as it was chosen.
    const std::string real = fs::canonical(bios_).string() + "\n";
    for (const fs::path& folder : {dir_.path(), beside_, product_dir})
        EXPECT_EQ(vdz_test::read_file(folder / "bios.cfg"), real) << folder;
    // An empty path is a choice too. It has to remove all three files, since one left behind would
    // still name the old BIOS.
    launcher_model_request_bios_path(m.get(), "");
    EXPECT_STREQ(m->settings.bios_path, "");
    EXPECT_STREQ(m->bios_status_text, "Using OpenBIOS.");
    for (const fs::path& folder : {dir_.path(), beside_, product_dir})
        EXPECT_FALSE(fs::exists(folder / "bios.cfg")) << folder;
    launcher_model_request_bios_path(m.get(), "");
    EXPECT_STREQ(m->bios_status_text, "Using OpenBIOS.") << "an empty choice with none set changes nothing";
}

TEST_F(BiosStatus, PlayWaitsForABiosThatNeedsABuild) {
    g_default = answer(1, 1, 0, "");
    g_chosen = answer(1, 0, 1, "Needs a build.");
    GameInfo g;
    auto m = model(g, true, bios_.c_str());
    // The rest of the test rests on this: the chosen file is refused for now only because its
    // build is due.
    ASSERT_TRUE(m->bios_needs_rebuild);
    EXPECT_TRUE(launcher_model_bios_blocks_play(m.get()));
    EXPECT_FALSE(launcher_model_can_launch(m.get()));
    // Says whether the prompt was opened, which it is when a due build holds back Play.
    EXPECT_TRUE(launcher_model_bios_play_prompt_open(m.get()));
    EXPECT_TRUE(launcher_model_bios_play_prompt(m.get()));
    // Clears the chosen path. The default answer is usable, so the same step closes the prompt and
    // lets Play through.
    launcher_model_bios_play_use_openbios(m.get());
    EXPECT_FALSE(launcher_model_bios_play_prompt(m.get()));
    EXPECT_STREQ(m->settings.bios_path, "");
    EXPECT_FALSE(launcher_model_bios_blocks_play(m.get()));
    EXPECT_TRUE(launcher_model_can_launch(m.get()));
}

TEST_F(BiosStatus, RebuildBlockersInTheirOrder) {
    g_default = answer(1, 0, 0, "");
    g_chosen = answer(1, 0, 1, "");
    const std::string second = (dir_ / "game2.cue").string();
    // The entries point into disc_ and second, so both strings must stay unchanged while the table
    // is in use. The second file exists only in rows that ask for it.
    const OstrelLauncherCDisc discs[] = {{1, nullptr, disc_.c_str()}, {2, nullptr, second.c_str()}};
    struct Case {
        // The rows follow the order of the checks. The one with a BIOS preparation has no
        // generator, no image, a missing disc and a refused verdict, and is still free to start:
        // the preparation needs none of them.
        const char* name;
        bool job;
        bool prepare;
        bool image;
        bool all_discs;
        int verdict;
        bool bios_prepare;
        const char* blocker;
    } cases[] = {
        {"a job runs", true, true, true, true, 1, false, "Wait for the current job to finish"},
        {"a BIOS preparation is offered", false, false, false, false, 3, true, nullptr},
        {"no generator", false, false, true, true, 1, false, "Generate is unavailable (project/SDK not found)"},
        {"no image", false, true, false, true, 1, false, "Select a disc image first"},
        {"a disc of the set missing", false, true, true, false, 1, false, "Locate every disc of the set first"},
        {"the disc refused", false, true, true, true, 3, false, "Disc image not accepted"},
        {"nothing", false, true, true, true, 1, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Removes what an earlier row wrote, so all_discs alone decides whether the set is
        // complete.
        fs::remove(second, ec);
        if (c.all_discs) vdz_test::write_file(second, "FILE \"game2.bin\" BINARY\n");
        g_answer_verdict = c.verdict;
        GameInfo g;
        g.info.discs = discs;
        g.info.disc_count = 2;
        g.info.verify_disc = verdict_only;
        g.info.prepare_generate = c.prepare ? no_job : nullptr;
        g.d.prepare_bios = c.bios_prepare ? no_bios_prepare : nullptr;
        // The default answer is not usable either, and the chosen file needs a build, so a build
        // is wanted in every row.
        auto m = model(g, true, bios_.c_str(), true);
        // Taken away after the init, which loads disc_ by itself.
        if (!c.image) launcher_model_set_rom(m.get(), "");
        m->job_running = c.job;
        // Makes a null blocker meaningful: the build is wanted and nothing stands in its way.
        ASSERT_TRUE(launcher_model_setup_needs_bios_regen(m.get()));
        const char* blocker = launcher_model_setup_bios_regen_blocker(m.get());
        EXPECT_STREQ(blocker ? blocker : "(none)", c.blocker ? c.blocker : "(none)");
        // The button's state and the reason shown must agree, so the start is allowed exactly when
        // there is no blocker.
        EXPECT_EQ(launcher_model_can_start_bios_regen(m.get()), c.blocker == nullptr);
    }
}

TEST_F(BiosStatus, TheSetupGateAndFinishingIt) {
    g_default = answer(1, 1, 0, "");
    g_answer_verdict = 1;
    GameInfo g;
    g.info.verify_disc = verdict_only;
    // With this flag an accepted disc and a usable BIOS are not enough: the setup also waits for
    // build_done.
    g.info.setup_requires_generate = 1;
    auto m = model(g, true, "", true);
    EXPECT_FALSE(launcher_model_can_finish_setup(m.get())) << "the build has not finished";
    m->build_done = true;
    EXPECT_TRUE(launcher_model_can_finish_setup(m.get()));
    // A running job holds back the finish even after a completed build.
    m->job_running = true;
    EXPECT_FALSE(launcher_model_can_finish_setup(m.get()));
    m->job_running = false;
    m->setup_wizard_shown = true;
    // Leftover text from the wizard, which finishing has to clear along with the wizard itself.
    copy_str(m->job_status, sizeof m->job_status, "Disc ready.");
    launcher_model_finish_setup(m.get());
    EXPECT_FALSE(m->setup_wizard_shown);
    EXPECT_STREQ(m->job_status, "");
    // Finishing records the disc in the working folder, so the choice outlives this run.
    EXPECT_EQ(vdz_test::read_file(dir_ / "rom.cfg"), disc_ + "\n");
    g_answer_verdict = 3;
    // The same path again, but set anew: that makes the model ask for the verdict once more and
    // replaces the accepted one.
    launcher_model_set_rom(m.get(), disc_.c_str());
    EXPECT_FALSE(launcher_model_can_finish_setup(m.get())) << "a refused disc";
}

TEST(LaunchState, DueOnceOnTheSecondFrame) {
    auto m = new_model();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    EXPECT_FALSE(launcher_model_launch_announced(m.get()));
    EXPECT_FALSE(launcher_model_launch_due(m.get())) << "nothing requested";
    launcher_model_launch_request(m.get());
    EXPECT_TRUE(launcher_model_launch_announced(m.get()));
    // This call is made once a frame and moves the state on. The first one only lets the message
    // reach the screen, the second reports the launch, and later ones stay false so that it cannot
    // start twice.
    EXPECT_FALSE(launcher_model_launch_due(m.get())) << "the first frame draws Launching...";
    EXPECT_TRUE(launcher_model_launch_due(m.get()));
    EXPECT_FALSE(launcher_model_launch_due(m.get()));
    EXPECT_FALSE(launcher_model_launch_due(m.get()));
    // An unsuccessful launch returns to state 0, from which a new request starts the two frames
    // over.
    launcher_model_launch_finish(m.get(), false);
    EXPECT_EQ(m->launch_state, 0);
    EXPECT_FALSE(launcher_model_launch_announced(m.get()));
    launcher_model_launch_request(m.get());
    EXPECT_FALSE(launcher_model_launch_due(m.get()));
    // Set between the two frames, just where the next call would have reported the launch.
    m->exit_code = kLauncherQuit;
    EXPECT_FALSE(launcher_model_launch_due(m.get())) << "a launcher that is closing launches nothing";
    launcher_model_launch_finish(m.get(), true);
    // A successful launch ends in state 3, not in 0 as the failed one did.
    EXPECT_EQ(m->launch_state, 3);
    // Without a model the request does nothing and no launch is due.
    launcher_model_launch_request(nullptr);
    EXPECT_FALSE(launcher_model_launch_due(nullptr));
}

} // namespace
