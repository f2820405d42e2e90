// Choosing and validating the session's disc: the order of --disc, the chosen path and
// disc.cfg, the warnings a wrong or unreadable image raises, and the save-state mount of
// another disc of the set, over images of a three-disc set from genisoimage.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/disc/disc_validation.h"
#include "app/settings/game_config_apply.h"
#include "app/stages/start_message_box.h"
#include "app/stages/start_refusal.h"
#include "app/stages/startup_flags.h"
#include "app_disc_fixtures.h"
#include "devices/cdrom/cdrom.h"

namespace fs = std::filesystem;
using namespace VAVAdadizV4;

namespace {

// Images shared by the tests below. Only disc1 and disc2 are entered in the set; disc3 plays the
// foreign disc, and no_serial has no SYSTEM.CNF to read a serial from.
struct SetDiscs {
    fs::path dir, disc1, disc2, disc3, no_serial;
};

// Built once for the whole process, so tests may point the title state at these files but must not
// change them.
const SetDiscs& set_discs() {
    static const SetDiscs s = [] {
        SetDiscs d;
        d.dir = disc_test::scratch_dir() / "set";
        fs::create_directories(d.dir);
        d.disc1 = app_disc_test::make_serial_iso(d.dir / "disc1.iso", "ABCD_000.01");
        d.disc2 = app_disc_test::make_serial_iso(d.dir / "disc2.iso", "ABCD_000.02");
        d.disc3 = app_disc_test::make_serial_iso(d.dir / "disc3.iso", "ABCD_000.03");
        d.no_serial = app_disc_test::make_serial_iso(d.dir / "plain.iso", "");
        return d;
    }();
    return s;
}

// The warning box is a plain function pointer and its lambda can capture nothing, so the boxes are
// collected in a global that SetUp empties.
std::vector<std::pair<std::string, std::string>> g_boxes;

// Disc choice reads process-wide state: the title, the refusal, remembered mounts, the start-up
// flags and the box function. SetUp brings all of it to a known state, and TearDown restores the
// flags and the box function it saved, so the order of tests does not matter.
class DiscChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::app::game_title_state_reset();
        psx_start_refusal_reset();
        savestate_disc_mounts_reset();
        g_boxes.clear();
        saved_box_ =
            psx::app::set_warning_box([](const char* title, const char* text) { g_boxes.emplace_back(title, text); });
        saved_flags_[0] = g_headless;
        saved_flags_[1] = g_hidden_window;
        saved_flags_[2] = g_launcher_runs;
        // The defaults let a warning reach the box: a visible window with the launcher running.
        // Tests of the quieter modes change one flag after this.
        g_headless = 0;
        g_hidden_window = 0;
        g_launcher_runs = 1;
        // No program has to exist at this path; only its folder matters, since disc.cfg is looked
        // for there.
        program_ = set_discs().dir / "pkg" / "vavadadiz";
        fs::create_directories(program_.parent_path());
        // The folder is shared by all tests of the fixture, so a disc.cfg from an earlier one
        // would be picked up as a choice.
        fs::remove(program_.parent_path() / "disc.cfg");
        // The warning count runs on through the process; tests look at the difference from here,
        // not at the total.
        warnings_before_ = start_warnings().count;
    }
    void TearDown() override {
        psx::app::set_warning_box(saved_box_);
        g_headless = saved_flags_[0];
        g_hidden_window = saved_flags_[1];
        g_launcher_runs = saved_flags_[2];
        psx::app::game_title_state_reset();
        savestate_disc_mounts_reset();
    }
    // Two discs in the set, each with its serial, and no serial for the title as a whole.
    void two_disc_set() {
        // The two lists are matched by position: the second path must carry the second serial.
        psx::app::GameTitleState& t = psx::app::game_title_state();
        t.all_discs = {set_discs().disc1.string(), set_discs().disc2.string()};
        t.disc_serials = {"ABCD-00001", "ABCD-00002"};
    }
    void write_disc_cfg(const fs::path& p) { disc_test::write_text(program_.parent_path() / "disc.cfg", p.string()); }
    int new_warnings() const { return start_warnings().count - warnings_before_; }
    // A null disc_option stands for a command line without --disc. The text printed to standard
    // error replaces that of the previous call, so err_ belongs to the latest one.
    fs::path resolve(const fs::path& chosen, const char* disc_option) {
        testing::internal::CaptureStderr();
        const fs::path r = resolve_disc_for_runtime(chosen, disc_option, "", program_.c_str());
        err_ = testing::internal::GetCapturedStderr();
        return r;
    }

    fs::path program_;
    std::string err_;
    int warnings_before_ = 0;
    psx::app::WarningBoxFn saved_box_ = nullptr;
    uint8_t saved_flags_[3] = {};
};

} // namespace

// The chosen path and disc.cfg both name good discs of the set, yet the result is empty: a refused
// --disc ends the search and does not fall back to them. The one sentence must reach the box, the
// warning record, the stored explanation and standard error alike.
TEST_F(DiscChoice, DiscOptionNamingAThirdDiscIsRefusedAlone) {
    two_disc_set();
    write_disc_cfg(set_discs().disc1);
    const std::string sentence = "This disc is ABCD-00003. This build needs ABCD-00001, ABCD-00002.";
    EXPECT_EQ(resolve(set_discs().disc2, set_discs().disc3.c_str()), fs::path());
    EXPECT_EQ(new_warnings(), 1);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Disc verification failed");
    EXPECT_EQ(g_boxes[0].second, sentence);
    EXPECT_EQ(start_warnings().last_text, sentence);
    EXPECT_EQ(disc_wrong_disc_explanation(), sentence);
    EXPECT_NE(err_.find("Disc verification failed: " + sentence + "\n"), std::string::npos);
}

TEST_F(DiscChoice, WrongDiscBoxOnlyWhenTheLauncherRuns) {
    two_disc_set();
    g_launcher_runs = 0;
    EXPECT_EQ(resolve("", set_discs().disc3.c_str()), fs::path());
    // The warning is still counted and kept when no box is shown.
    EXPECT_EQ(new_warnings(), 1);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(DiscChoice, ChosenPathThenDiscCfg) {
    two_disc_set();
    // A chosen image that is not there is skipped without a word; disc.cfg is next.
    write_disc_cfg(set_discs().disc2);
    EXPECT_EQ(resolve(set_discs().dir / "gone.iso", nullptr), set_discs().disc2);
    EXPECT_EQ(new_warnings(), 0);
    // disc.cfg still names disc 2, so this shows that a chosen image that exists goes first.
    EXPECT_EQ(resolve(set_discs().disc1, nullptr), set_discs().disc1);
    // disc.cfg relative to the program's folder.
    disc_test::write_text(program_.parent_path() / "disc.cfg", "../disc2.iso");
    // The entry is joined to the program's folder, which leaves set/pkg/../disc2.iso; normalising
    // folds that to set/disc2.iso for the comparison.
    EXPECT_EQ(resolve("", nullptr).lexically_normal(), set_discs().disc2);
}

TEST_F(DiscChoice, NothingAcceptedPrintsThePrompt) {
    psx::app::game_title_state().title_name = "Gale Crest";
    // Headless, the choice ends with a printed hint and an empty path instead of waiting for an
    // answer.
    g_headless = 1;
    EXPECT_EQ(resolve("", nullptr), fs::path());
    EXPECT_EQ(err_,
              "vavadadiz: headless — cannot prompt for 'Select Gale Crest disc image (.cue / .bin / .img / .iso / .car "
              "/ .chd)'.\n  Supply it on the command line:  --disc <path>   (or set it in game.toml).\n");
}

// A bin alone does not tell where the tracks lie, so the sheet beside it is mounted instead. The
// rule holds for the chosen path, for --disc and for the launcher's own normalising.
TEST_F(DiscChoice, TrackFileBesideItsSheetMountsTheSheet) {
    const disc_test::DiscSet& d = disc_test::discs();
    EXPECT_EQ(resolve(d.bin, nullptr), d.cue);
    EXPECT_EQ(resolve("", d.bin.c_str()), d.cue);
    EXPECT_EQ(normalize_disc_path_for_launch(d.bin), d.cue);
    EXPECT_EQ(new_warnings(), 0);
}

TEST_F(DiscChoice, UnreadableAndForeignImages) {
    // Not there at all: "Disc Image Not Found" with the path as given.
    const fs::path gone = set_discs().dir / "gone.cue";
    // A missing image gives an empty path, while the audio image below gives its own path back:
    // only the first stops the start, though both raise a warning.
    EXPECT_EQ(resolve("", gone.c_str()), fs::path());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].first, "Disc Image Not Found");
    EXPECT_NE(g_boxes[0].second.find("\n\nSelected path:\n" + gone.string()), std::string::npos);
    // Audio only: readable, no ISO 9660 volume; warned about and still mounted.
    const fs::path audio = app_disc_test::make_audio_only(set_discs().dir / "audio" / "tone.bin");
    EXPECT_EQ(resolve("", audio.c_str()), audio);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[1].first, "Disc Image Warning");
    EXPECT_NE(g_boxes[1].second.find("\n\nThis may be the wrong game or a corrupt image. The runtime will try to "
                                     "run it anyway."),
              std::string::npos);
    EXPECT_EQ(new_warnings(), 2);
}

// A refusal by the content list gives an empty path and a line on standard error that names the
// image's digest, but it is not counted as a start warning.
TEST_F(DiscChoice, RequiredContentMismatchOnlyOnStandardError) {
    psx::app::game_title_state().required_disc_sha256 = {std::string(64, '0')};
    EXPECT_EQ(resolve("", set_discs().disc1.c_str()), fs::path());
    EXPECT_EQ(new_warnings(), 0);
    EXPECT_NE(err_.find("vavadadiz: Unsupported disc image. Use the verified original disc; apply changes through "
                        "Mods. Disc SHA-256: " +
                        app_disc_test::sha256sum(set_discs().disc1) + "\n"),
              std::string::npos);
}

TEST_F(DiscChoice, ValidationOfOneImage) {
    two_disc_set();
    // The image opens and has a volume, so the serial alone is at fault, and the needed serials
    // are those of the whole set because disc3 has no place in it.
    const DiscValidation third = validate_disc_image(set_discs().disc3, "");
    EXPECT_TRUE(third.opened);
    EXPECT_TRUE(third.iso_volume);
    EXPECT_FALSE(third.serial_ok);
    EXPECT_EQ(third.wrong_disc, "This disc is ABCD-00003. This build needs ABCD-00001, ABCD-00002.");
    EXPECT_TRUE(validate_disc_image(set_discs().disc2, "").serial_ok);
    // An image in the set's place must carry that disc's own serial.
    psx::app::game_title_state().all_discs = {set_discs().disc2.string(), set_discs().disc1.string()};
    // The paths were swapped but the serials were not, so disc1 now stands second, where
    // ABCD-00002 is required. Its own ABCD-00001 is in the set and is still refused.
    EXPECT_EQ(validate_disc_image(set_discs().disc1, "").wrong_disc,
              "This disc is ABCD-00001. This build needs ABCD-00002.");
    // Puts paths and serials back in step before the next judgement.
    two_disc_set();
    // The serial passed in is not used while the set's list can judge; the sentence names the
    // set's two serials.
    EXPECT_EQ(validate_disc_image(set_discs().no_serial, "abcd_000.07").wrong_disc,
              "No serial was found on this disc. This build needs ABCD-00001, ABCD-00002.");
    psx::app::game_title_state_reset();
    // With no set left, the passed serial decides, and it is shown in its key form: abcd_000.07
    // becomes ABCD-00007.
    EXPECT_EQ(validate_disc_image(set_discs().no_serial, "abcd_000.07").wrong_disc,
              "No serial was found on this disc. This build needs ABCD-00007.");
}

TEST(DiscSelection, SelectedNumberAgainstChosenPath) {
    const std::vector<std::string> three = {"/s/d1.cue", "/s/d2.cue", "/s/d3.cue"};
    // The path is another disc of the set by its stem, so the selected number wins and gives the
    // set's own path for disc 3.
    EXPECT_EQ(resolve_selected_disc(three, 3, "/elsewhere/d1.bin"), fs::path("/s/d3.cue"));
    // Here the path's stem, compared without case, is that of disc 3 itself, so the player's copy
    // in another folder is kept.
    EXPECT_EQ(resolve_selected_disc(three, 3, "/elsewhere/D3.bin"), fs::path("/elsewhere/D3.bin"));
    EXPECT_EQ(resolve_selected_disc(three, 2, ""), fs::path("/s/d2.cue"));
    // A number beyond the set cannot select anything, and the chosen path stands.
    EXPECT_EQ(resolve_selected_disc(three, 4, "/x/d1.cue"), fs::path("/x/d1.cue"));
    EXPECT_EQ(resolve_selected_disc({"/s/d1.cue"}, 3, "/x/other.cue"), fs::path("/x/other.cue"));
    // An empty path stays empty; joined to the base it would name the folder itself.
    EXPECT_EQ(resolve_persisted_disc_path("", "/base"), fs::path());
    EXPECT_EQ(resolve_persisted_disc_path("sub/x.iso", "/base"), fs::path("/base/sub/x.iso"));
    EXPECT_EQ(resolve_persisted_disc_path("/abs/x.iso", "/base"), fs::path("/abs/x.iso"));
}

TEST(DiscSelection, SessionDiscIsTheChosenOneWithoutMods) {
    EXPECT_EQ(session_disc_path("/s/d1.cue"), fs::path("/s/d1.cue"));
}

namespace {

int netplay_on() { return 1; }
int netplay_off() { return 0; }
int replay_recording() { return 1; }
int replay_idle() { return 0; }

// Adds a filled set and idle probes to the base fixture. The base SetUp must run first, because it
// clears the title state that two_disc_set fills; TearDown undoes the steps in reverse.
class SaveStateMount : public DiscChoice {
  protected:
    void SetUp() override {
        DiscChoice::SetUp();
        two_disc_set();
        saved_probes_ = set_savestate_mount_probes({netplay_off, replay_idle});
    }
    void TearDown() override {
        set_savestate_mount_probes(saved_probes_);
        DiscChoice::TearDown();
    }
    // The reason starts with a leftover word, so a successful mount that compares equal to an
    // empty string has really cleared the buffer.
    std::pair<int, std::string> mount(int disc) {
        char reason[200] = "stale";
        const int ok = psx_frontend_savestate_mount_disc(disc, reason, sizeof reason);
        return {ok, reason};
    }
    SaveStateMountProbes saved_probes_{};
};

} // namespace

TEST_F(SaveStateMount, RefusalsBeforeAnyImageIsTried) {
    // Disc numbers start at 1, so 0 and 3 both fall outside a set of two.
    EXPECT_EQ(mount(0), std::make_pair(0, std::string("it is not a disc of this game")));
    EXPECT_EQ(mount(3), std::make_pair(0, std::string("it is not a disc of this game")));
    // Disc 1 is still in the set but no longer among the program's discs, which is enough to
    // refuse it. Disc 2 passes this check, so the later calls reach the probes.
    psx::app::game_title_state().program_discs = {2};
    EXPECT_EQ(mount(1), std::make_pair(0, std::string("it is not a disc of this game")));
    set_savestate_mount_probes({netplay_on, replay_idle});
    EXPECT_EQ(mount(2), std::make_pair(0, std::string("the disc cannot change during netplay")));
    set_savestate_mount_probes({netplay_off, replay_recording});
    EXPECT_EQ(mount(2), std::make_pair(0, std::string("the disc cannot change while a replay records or plays")));
}

TEST_F(SaveStateMount, StaleRememberedPathFallsBackToTheSets) {
    // The remembered path is tried against the disc's serial: this image carries ABCD-00003 where
    // ABCD-00002 is needed, so the mount moves on to the set's own path.
    savestate_disc_mount_remember(2, set_discs().disc3); // now holds another disc
    EXPECT_EQ(mount(2), std::make_pair(1, std::string()));
    testing::internal::CaptureStdout();
    // Reporting success both prints the mounted path and makes it the remembered one for disc 2.
    psx_frontend_savestate_mount_result(2, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "vavadadiz: disc 2 mounted for a save state (" + set_discs().disc2.string() + ")\n");
    // The mounted image is remembered for the next state of that disc.
    psx::app::game_title_state().all_discs[1] = (set_discs().dir / "moved.iso").string();
    EXPECT_EQ(mount(2), std::make_pair(1, std::string()));
    psx_frontend_savestate_mount_result(2, 0);
}

// A file that is not there and a file holding another disc get different reasons, and both name
// the serial looked for. This relies on SetUp clearing the remembered mounts: a good path kept for
// disc 2 would let the mount succeed.
TEST_F(SaveStateMount, NoUsableImageSaysWhy) {
    psx::app::game_title_state().all_discs[1] = (set_discs().dir / "moved.iso").string();
    EXPECT_EQ(mount(2), std::make_pair(0, std::string("its image (ABCD-00002) was not found")));
    psx::app::game_title_state().all_discs[1] = set_discs().disc3.string();
    EXPECT_EQ(mount(2), std::make_pair(0, std::string("the image at its path is not that disc (ABCD-00002)")));
}
