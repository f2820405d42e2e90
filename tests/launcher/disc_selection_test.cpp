// Discs of a PlayStation title: binding a chosen file to its disc, the locked selection,
// finding sibling discs by name, and the host's verdict copied into the model (or, without
// the host, the stand-in identity only for a file that is there).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using launcher_test::GameInfo;
using launcher_test::new_model;

// Fills the description in place, then opens a model on it with a settings block whose disc number
// is already chosen. The tests declare g before the model, so the description and its disc table
// are destroyed after the model that was given them.
std::unique_ptr<LauncherModel> psx_model(GameInfo& g, const OstrelLauncherCDisc* discs, int count, int number = 1,
                                         const char* proposed = nullptr) {
    g.d.system_name = "PLAYSTATION";
    g.d.media_noun = "Disc";
    g.info.discs = discs;
    g.info.disc_count = count;
    OstrelLauncherCSettings s{};
    // A disc number, not an index: with discs numbered 1 to 4, a number of 2 opens the model on
    // index 1.
    s.disc_number = number;
    auto m = new_model();
    launcher_model_init(m.get(), &s, g.get(), proposed);
    return m;
}

// A chosen file is matched by whole path first, then by base name without folder, extension or
// letter case. When neither picks out a single disc, the file is taken as the current disc's own
// and the selection stays.
TEST(DiscBinding, AChosenFileFindsItsDisc) {
    // The first two base names are unique. The last two both reduce to "quest" once case and
    // extension are ignored, which makes "/x/Quest.bin" ambiguous, while "/more/QUEST.iso" still
    // finds index 3 by its full path.
    const OstrelLauncherCDisc discs[] = {{1, nullptr, "/games/Quest (Disc 1).cue"},
                                         {2, nullptr, "/games/Quest (Disc 2).cue"},
                                         {3, nullptr, "/other/quest.cue"},
                                         {4, nullptr, "/more/QUEST.iso"}};
    struct Case {
        const char* name;
        const char* chosen;
        int start_number; // the disc selected before
        int selected;     // index after
        int stored;       // disc whose own path now holds the file, -1 none
    } cases[] = {
        {"same base name, other folder and extension", "/elsewhere/quest (DISC 1).bin", 2, 0, -1},
        {"backslashes match the default path", "\\games\\Quest (Disc 2).cue", 1, 1, -1},
        {"a base name two discs share", "/x/Quest.bin", 1, 0, 0},
        {"no match at all", "/x/unrelated.cue", 2, 1, 1},
        {"an exact path wins over shared names", "/more/QUEST.iso", 1, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameInfo g;
        auto m = psx_model(g, discs, 4, c.start_number);
        launcher_model_set_rom(m.get(), c.chosen);
        EXPECT_EQ(launcher_model_disc_selected(m.get()), c.selected);
        // Holds because this table numbers its discs 1 to 4 in order; with other numbers the
        // stored value would not be the index plus one.
        EXPECT_EQ(m->settings.disc_number, c.selected + 1);
        // Checks the other slots too, so a path stored under the wrong disc fails. An empty slot
        // means the disc has no path of its own and the one in the table still applies.
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(m->disc_paths[i], i == c.stored ? c.chosen : "") << "disc " << i;
    }
}

TEST(DiscBinding, LabelsNumbersAndNames) {
    // A number of 0 stands for the position, so index 0 becomes disc 1, and a null label is built
    // from that number as "Disc 1". The second entry keeps its own 7 and "Bonus".
    const OstrelLauncherCDisc discs[] = {{0, nullptr, "C:\\games\\one.cue"}, {7, "Bonus", "/g/bonus.cue"}};
    GameInfo g;
    auto m = psx_model(g, discs, 2);
    EXPECT_EQ(launcher_model_disc_count(m.get()), 2);
    EXPECT_EQ(launcher_model_disc_number(m.get(), 0), 1);
    EXPECT_EQ(launcher_model_disc_number(m.get(), 1), 7);
    EXPECT_STREQ(launcher_model_disc_label(m.get(), 0), "Disc 1");
    EXPECT_STREQ(launcher_model_disc_label(m.get(), 1), "Bonus");
    EXPECT_STREQ(launcher_model_disc_label(m.get(), 2), "");
    // The suggested name is the part after the last separator, and the backslash counts as one on
    // every platform: "C:\\games\\one.cue" gives "one.cue".
    EXPECT_STREQ(launcher_model_disc_suggested_name(m.get(), 0), "one.cue");
    EXPECT_STREQ(launcher_model_disc_path(m.get(), 1), "/g/bonus.cue");
    // An own path takes precedence over the table's path from here on. It reaches rom_path later,
    // when select_disc makes index 1 the current disc.
    launcher_model_set_disc_path(m.get(), 1, "/mine/bonus.bin");
    EXPECT_STREQ(launcher_model_disc_path(m.get(), 1), "/mine/bonus.bin");
    EXPECT_STREQ(m->rom_path, "") << "setting a disc that is not selected loads nothing";
    launcher_model_select_disc(m.get(), 1);
    EXPECT_EQ(launcher_model_disc_selected(m.get()), 1);
    EXPECT_STREQ(m->rom_path, "/mine/bonus.bin");
    // Settings keep the disc's number from the table, 7, and not its index, 1.
    EXPECT_EQ(m->settings.disc_number, 7);
    launcher_model_select_disc(m.get(), 5);
    EXPECT_EQ(launcher_model_disc_selected(m.get()), 1) << "an index outside the table";
    EXPECT_EQ(launcher_model_disc_selected(nullptr), -1);
}

// A save state belongs to a disc number, with 0 for any disc. Changing discs must clear a chosen
// state of another disc, or the game would start from a state that does not fit the disc.
TEST(DiscBinding, SelectingADiscDropsAnotherDiscsSaveState) {
    const OstrelLauncherCDisc discs[] = {{1, nullptr, "/d/one.cue"}, {2, nullptr, "/d/two.cue"}};
    GameInfo g;
    auto m = psx_model(g, discs, 2);
    LauncherStartEntry rows[2]{};
    rows[0].kind = kStartSaveState;
    rows[0].disc = 1;
    rows[1].kind = kStartSaveState;
    rows[1].disc = 0;
    launcher_model_set_start_entries(m.get(), rows, 2, nullptr);
    launcher_model_select_start(m.get(), 1);
    launcher_model_select_disc(m.get(), 1);
    EXPECT_EQ(launcher_model_start_selected(m.get()), 1) << "a state of any disc stays";
    // Goes back to disc number 1 first, so that row 0 fits the current disc when it is chosen. The
    // next move, to index 1 with number 2, is then what clears the choice to -1.
    launcher_model_select_disc(m.get(), 0);
    launcher_model_select_start(m.get(), 0);
    launcher_model_select_disc(m.get(), 1);
    EXPECT_EQ(launcher_model_start_selected(m.get()), -1);
}

TEST(DiscBinding, ALockedSelectionIgnoresOtherFiles) {
    GameInfo g;
    g.d.disc_selection_locked = 1;
    auto m = psx_model(g, nullptr, 0, 1, "/discs/locked.cue");
    // The cast gives the braced list one element type; a bare nullptr beside string literals would
    // not let the compiler deduce it. An empty or null path must not clear a locked disc either.
    for (const char* other : {"/discs/other.cue", "", static_cast<const char*>(nullptr)}) {
        launcher_model_set_rom(m.get(), other);
        EXPECT_STREQ(m->rom_path, "/discs/locked.cue");
        EXPECT_TRUE(m->rom_loaded);
    }
}

// Gives each test its own temporary folder, since the sibling search looks at real files on disk.
class SiblingDiscs : public ::testing::Test {
  protected:
    // Makes a small cue file, with its parent folders, and returns its full path. Without a folder
    // argument the file goes straight into the test's temporary folder.
    std::string touch(const std::string& name, const fs::path& folder = {}) {
        const fs::path p = (folder.empty() ? dir_.path() : folder) / name;
        fs::create_directories(p.parent_path());
        // The sheet names a data file that is not made, and the tests still expect the disc to
        // count as ready, so readiness here rests on the chosen file alone.
        vdz_test::write_file(p, "FILE \"x.bin\" BINARY\n");
        return p.string();
    }
    vdz_test::TempDir dir_;
};

// Disc 2 is looked for beside disc 1 under the same name with the number changed. The "disc 12"
// case makes the trap real: replacing just the "1" in "Game disc 12.cue" would give "Game disc
// 22.cue", which exists, yet nothing may be filled in.
TEST_F(SiblingDiscs, AutofillRewritesTheDiscNumberInTheName) {
    struct Case {
        const char* name;
        const char* first;   // disc 1's file, made
        const char* sibling; // made too; null: nothing to find
        const char* expected; // disc 2's path after autofill, relative; empty: unchanged
    } cases[] = {
        {"word, space, number", "Game (Disc 1).cue", "Game (Disc 2).cue", "Game (Disc 2).cue"},
        {"cd and number, case kept", "GameCD1.cue", "GameCD2.cue", "GameCD2.cue"},
        {"lower-case disc without a space", "quest disc1.cue", "quest disc2.cue", "quest disc2.cue"},
        {"disc 12 is not disc 1", "Game disc 12.cue", "Game disc 22.cue", ""},
        {"the sibling is not there", "Game (Disc 1).cue", nullptr, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the files apart. The first and last cases both start from
        // "Game (Disc 1).cue", so in a shared folder the last one would find the sibling the first
        // one left behind.
        const fs::path folder = dir_ / std::to_string(n++);
        const std::string first = touch(c.first, folder);
        if (c.sibling) touch(c.sibling, folder);
        // The "nowhere" folder is not created, so disc 2 cannot open from its table path and has
        // to be filled in from disc 1's name.
        const std::string missing = (folder / "nowhere" / "two.cue").string();
        const OstrelLauncherCDisc discs[] = {{1, nullptr, first.c_str()}, {2, nullptr, missing.c_str()}};
        GameInfo g;
        auto m = psx_model(g, discs, 2);
        const int filled = launcher_model_autofill_sibling_discs(m.get());
        const std::string want = *c.expected ? (folder / c.expected).string() : std::string();
        EXPECT_EQ(filled, *c.expected ? 1 : 0);
        EXPECT_EQ(m->disc_paths[1], want);
        // Disc 1 opens from its table path, which makes one ready disc; a filled-in sibling makes
        // two.
        EXPECT_EQ(launcher_model_discs_ready_count(m.get()), *c.expected ? 2 : 1);
        EXPECT_TRUE(launcher_model_disc_ready(m.get(), 0));
    }
}

// Autofill needs a disc that opens, to take the name from, and a second disc to fill. Each part of
// the test removes one of these and expects 0.
TEST_F(SiblingDiscs, NothingToStartFromOrOneDisc) {
    const std::string a = (dir_ / "a (Disc 1).cue").string(), b = (dir_ / "a (Disc 2).cue").string();
    const OstrelLauncherCDisc discs[] = {{1, nullptr, a.c_str()}, {2, nullptr, b.c_str()}};
    GameInfo g;
    auto m = psx_model(g, discs, 2);
    EXPECT_EQ(launcher_model_autofill_sibling_discs(m.get()), 0) << "no disc opens";
    // Both files now exist, so the name search would succeed; the table cut to one disc is what
    // keeps the result at 0.
    touch("a (Disc 1).cue");
    touch("a (Disc 2).cue");
    GameInfo one;
    auto single = psx_model(one, discs, 1);
    EXPECT_EQ(launcher_model_autofill_sibling_discs(single.get()), 0);
    EXPECT_EQ(launcher_model_autofill_sibling_discs(nullptr), 0);
}

// A host verification whose answer the test sets.
OstrelLauncherCDiscVerify g_answer;
// What the callback returns: nonzero for an answer, 0 for none, in which case the record's
// contents do not count.
int g_answer_result = 1;
int g_verify_calls = 0;
// Plugged into verify_disc by the tests. It counts the call, checks the incoming record and then
// overwrites it with g_answer, so the comparison has to come before the copy.
int answer_verify(const char*, OstrelLauncherCDiscVerify* v) {
    ++g_verify_calls;
    const OstrelLauncherCDiscVerify zero{};
    EXPECT_EQ(std::memcmp(v, &zero, sizeof *v), 0) << "the record comes zeroed";
    *v = g_answer;
    return g_answer_result;
}

class HostVerdict : public ::testing::Test {
  protected:
    // The answer, the result and the counter are globals, because the callback gets no context
    // pointer here. They are reset before each test so that one test's answer does not reach the
    // next.
    void SetUp() override {
        g_answer = OstrelLauncherCDiscVerify{};
        g_answer_result = 1;
        g_verify_calls = 0;
        disc_ = dir_ / "game.cue";
        vdz_test::write_file(disc_, "FILE \"game.bin\" BINARY\n");
    }
    vdz_test::TempDir dir_;
    fs::path disc_;
};

// With no verify_disc set, the verdict depends on whether the path is an existing file. A folder
// exists too but does not count, and the refused cases leave serial and region empty.
TEST_F(HostVerdict, WithoutTheHostOnlyAFileThatIsThereIsTheTitlesDisc) {
    struct Case {
        const char* name;
        std::string path;
        const char* region;
        int verdict;
        const char* serial;
        const char* copied_region;
    } cases[] = {
        {"a disc that is there", disc_.string(), "NTSC-J", 1, "SCZX-90731", "NTSC-J"},
        {"no region given", disc_.string(), nullptr, 1, "SCZX-90731", "NTSC-U"},
        {"a path that does not exist", (dir_ / "gone.cue").string(), nullptr, 0, "", ""},
        {"a folder", dir_.path().string(), nullptr, 0, "", ""},
        {"nothing chosen", "", nullptr, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameInfo g;
        // The region comes from the description's subtitle; when that is null, an accepted disc
        // reads "NTSC-U".
        g.d.subtitle = c.region;
        auto m = psx_model(g, nullptr, 0, 1, c.path.c_str());
        EXPECT_EQ(m->verify.verdict, c.verdict);
        EXPECT_STREQ(m->verify.serial, c.serial);
        EXPECT_STREQ(m->verify.region, c.copied_region);
        EXPECT_EQ(m->rom_verdict, 0) << "the launcher does not judge a disc itself";
        EXPECT_EQ(launcher_model_disc_serial_ok(m.get()), c.verdict == 1);
        EXPECT_EQ(launcher_model_can_launch(m.get()), c.verdict == 1);
        EXPECT_EQ(launcher_model_can_open_mods(m.get()), c.verdict == 1);
    }
}

TEST_F(HostVerdict, TheHostsAnswerIsCopiedCutToTheModel) {
    // Each text field is filled to its last byte, leaving no terminating zero. The copy into the
    // model must therefore stop at a bound and add the terminator itself; a plain string copy
    // would run past the field.
    std::memset(g_answer.serial, 'S', sizeof g_answer.serial);
    std::memset(g_answer.region, 'R', sizeof g_answer.region);
    std::memset(g_answer.toc_fingerprint, 'T', sizeof g_answer.toc_fingerprint);
    std::memset(g_answer.note, 'N', sizeof g_answer.note);
    std::memset(g_answer.expected, 'E', sizeof g_answer.expected);
    g_answer.iso = 1;
    g_answer.verdict = 1;
    g_answer.content_ok = 1;
    g_answer.serial_check = 1;
    GameInfo g;
    g.info.verify_disc = answer_verify;
    auto m = psx_model(g, nullptr, 0, 1, disc_.c_str());
    EXPECT_EQ(g_verify_calls, 1);
    EXPECT_EQ(std::string(m->verify.serial), std::string(15, 'S'));
    EXPECT_EQ(std::string(m->verify.region), std::string(7, 'R'));
    // The model keeps this text under another name: toc_fingerprint arrives as netplay_title, just
    // as expected arrives as required_serial below.
    EXPECT_EQ(std::string(m->verify.netplay_title), std::string(64, 'T'));
    EXPECT_EQ(std::string(m->verify.note), std::string(159, 'N'));
    EXPECT_EQ(std::string(m->verify.required_serial), std::string(95, 'E'));
    EXPECT_TRUE(m->verify.serial_present);
    EXPECT_EQ(m->verify.verdict, 1);
    EXPECT_TRUE(launcher_model_disc_serial_ok(m.get()));
    EXPECT_EQ(m->exit_code, 0);
}

// The handoff request outweighs a good verdict: although the verdict is 1, the model gets the quit
// code and the mods page stays closed.
TEST_F(HostVerdict, AHostAskingToStopEndsTheLauncher) {
    g_answer.verdict = 1;
    g_answer.handoff = 1;
    GameInfo g;
    g.info.verify_disc = answer_verify;
    auto m = psx_model(g, nullptr, 0, 1, disc_.c_str());
    EXPECT_EQ(m->exit_code, kLauncherQuit);
    EXPECT_TRUE(m->verify_requested_stop);
    EXPECT_FALSE(launcher_model_can_open_mods(m.get()));
}

TEST_F(HostVerdict, AHostWithoutAnAnswerLeavesTheStandIn) {
    g_answer_result = 0;
    // Written into the record although the callback reports no answer. If the model read the
    // record anyway, the verdict would be 3 and not the 1 that comes from the file being there.
    g_answer.verdict = 3;
    GameInfo g;
    g.info.verify_disc = answer_verify;
    auto m = psx_model(g, nullptr, 0, 1, disc_.c_str());
    EXPECT_EQ(g_verify_calls, 1);
    EXPECT_EQ(m->verify.verdict, 1);
    EXPECT_STREQ(m->verify.serial, "SCZX-90731");
}

// The note is put together from two halves, one for the serial found and one for the serial
// needed, and each half has its own wording when its text is empty.
TEST_F(HostVerdict, SerialNotesAndTheirReveals) {
    struct Case {
        const char* name;
        const char* serial;
        const char* expected;
        std::string note;
    } cases[] = {
        {"both", "SLUS-00001", "SCUS-94163", "This disc is SLUS-00001. This build needs SCUS-94163."},
        {"serial only", "SLUS-00001", "", "This disc is SLUS-00001. This build is made for another disc."},
        {"required only", "", "SCUS-94163", "No serial was found on this disc. This build needs SCUS-94163."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_answer = OstrelLauncherCDiscVerify{};
        std::strcpy(g_answer.serial, c.serial);
        std::strcpy(g_answer.expected, c.expected);
        g_answer.verdict = 3;
        g_answer.serial_check = 2;
        g_answer.iso = 1;
        GameInfo g;
        g.info.verify_disc = answer_verify;
        auto m = psx_model(g, nullptr, 0, 1, disc_.c_str());
        char note[256];
        // Starts out opposite to the expected result, so the call has to write the flag. The
        // accepted disc further down starts from true for the same reason.
        bool serial_note = false;
        launcher_model_disc_note(m.get(), note, sizeof note, &serial_note);
        EXPECT_EQ(note, c.note);
        EXPECT_TRUE(serial_note);
        EXPECT_TRUE(launcher_model_disc_serial_refused(m.get()));
        EXPECT_FALSE(launcher_model_disc_serial_ok(m.get()));
        EXPECT_FALSE(launcher_model_can_launch(m.get()));
        EXPECT_TRUE(launcher_model_disc_note_reveal(m.get()));
        EXPECT_TRUE(launcher_model_disc_note_reveal(m.get()));
        EXPECT_FALSE(launcher_model_disc_note_reveal(m.get())) << "a note is revealed twice";
        // The same path is chosen again, so it is the act of choosing that resets the reveal
        // count, not a change of file.
        launcher_model_set_rom(m.get(), disc_.c_str());
        EXPECT_TRUE(launcher_model_disc_note_reveal(m.get())) << "choosing again starts over";
    }
    g_answer = OstrelLauncherCDiscVerify{};
    g_answer.verdict = 1;
    std::strcpy(g_answer.note, "Netplay needs the original disc.");
    GameInfo g;
    g.info.verify_disc = answer_verify;
    auto m = psx_model(g, nullptr, 0, 1, disc_.c_str());
    char note[256];
    bool serial_note = true;
    launcher_model_disc_note(m.get(), note, sizeof note, &serial_note);
    EXPECT_STREQ(note, "") << "the host's note shows only with netplay";
    EXPECT_FALSE(serial_note);
    EXPECT_FALSE(launcher_model_disc_note_reveal(m.get()));
}

TEST_F(HostVerdict, ARefusedDiscChosenAgainIsRefusedBySetup) {
    g_answer.verdict = 3;
    GameInfo g;
    g.info.verify_disc = answer_verify;
    auto m = psx_model(g, nullptr, 0, 1, disc_.c_str());
    // Set by hand to stand for a refusal during setup. Choosing a disc keeps the flag while the
    // host still answers 3 and clears it once the verdict is 1.
    m->disc_refused_by_setup = true;
    launcher_model_set_rom(m.get(), disc_.c_str());
    EXPECT_TRUE(launcher_model_disc_refused_by_setup(m.get()));
    g_answer.verdict = 1;
    launcher_model_set_rom(m.get(), disc_.c_str());
    EXPECT_FALSE(launcher_model_disc_refused_by_setup(m.get()));
}

} // namespace
