// The disc set's rules: keys and positions of image paths, serial keys and lists, the
// judgement of a serial against the set, the serial an image must carry and the
// wrong-disc sentence, against hand-worked cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/disc/disc_roster.h"
#include "app/settings/game_config_apply.h"
#include "app_disc_fixtures.h"

namespace fs = std::filesystem;
using namespace VAVAdadizV4;

// A key is upper-case and, where the text has four letters and five digits, takes the form
// ABCD-00001, whatever separators it had. One extra letter before the digits or a character after
// them is dropped. Text that does not fit, such as six letters before the digits, is only
// upper-cased, so it can still be compared.
TEST(DiscRoster, SerialKeys) {
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"abcd_000.01", "ABCD-00001"},
        {"ABCD-00001", "ABCD-00001"},
        {"ABCDE00003", "ABCD-00003"},
        {"abcd-00001x", "ABCD-00001"},
        {"12-34", "12-34"},
        {"ab-123", "AB-123"},
        {"abc", "ABC"},
        {"ABCDEF12345", "ABCDEF12345"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(disc_roster_serial_key(c.text), c.key) << c.text;
}

// Each entry is turned into its key before joining. Empty entries leave no stray comma behind.
TEST(DiscRoster, SerialLists) {
    EXPECT_EQ(disc_roster_serial_list({"ABCD_000.01", "X9"}), "ABCD-00001, X9");
    EXPECT_EQ(disc_roster_serial_list({"abcd-00002", "", "slus_123.45"}), "ABCD-00002, SLUS-12345");
    EXPECT_EQ(disc_roster_serial_list({}), "");
    EXPECT_EQ(disc_roster_serial_list({"", ""}), "");
}

// The result is 1 for a serial of the set, 2 for a foreign one and 0 when the list cannot decide.
// It cannot when there are fewer serials than discs, none at all, or a blank among them. More
// serials than discs still decide, and a disc without a serial counts as foreign.
TEST(DiscRoster, Judgement) {
    const std::vector<std::string> two = {"ABCD-00001", "ABCD-00002"};
    const struct {
        std::vector<std::string> serials;
        size_t discs;
        const char* serial;
        int judgement;
    } cases[] = {
        {two, 2, "abcd_000.02", 1}, {two, 2, "ABCD-00009", 2}, {two, 2, "", 2},
        {two, 3, "ABCD-00001", 0},  {{}, 0, "ABCD-00001", 0},  {{"ABCD-00001", ""}, 2, "ABCD-00001", 0},
        {two, 1, "ABCD-00002", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(disc_roster_judge_serial(c.serials, c.discs, c.serial), c.judgement) << c.serial << " " << c.discs;
}

TEST(DiscRoster, PositionsByKeyThenByUniqueStem) {
    const std::vector<std::string> twins = {"/games/a/Quest.cue", "/games/b/Quest.cue"};
    EXPECT_EQ(disc_roster_index(twins, "/elsewhere/QUEST.bin"), -1); // the stem matches twice
    // Where the strict lookup gives up on two equal stems, this one settles for the first match.
    EXPECT_EQ(roster_index_for_disc(twins, "/elsewhere/QUEST.bin"), 0);
    EXPECT_EQ(disc_roster_index(twins, "/games/b/./x/../Quest.bin"), 1); // the key decides
    const std::vector<std::string> set = {"/d/one.bin", "/d/two.bin"};
    EXPECT_EQ(disc_roster_index(set, "/d/one.cue"), 0);
    // Stems are compared without regard to case, unlike the keys, which keep it.
    EXPECT_EQ(disc_roster_index(set, "/other/TWO.iso"), 1);
    EXPECT_EQ(disc_roster_index(set, "/d/three.bin"), -1);
    EXPECT_EQ(disc_roster_index(set, ""), -1);
    EXPECT_EQ(roster_index_for_disc(set, ""), -1);
    EXPECT_EQ(roster_index_for_disc(set, "/x/Two.CUE"), 1);
}

TEST(DiscRoster, KeysAreAbsoluteNormalAndWithoutExtension) {
    EXPECT_EQ(disc_roster_key("/g//a/./b/../disc.cue"), "/g/a/disc");
    EXPECT_EQ(disc_roster_key("rel/../disc.BIN"), (fs::current_path() / "disc").string());
    EXPECT_EQ(disc_roster_key("/g/Disc.cue"), disc_roster_key("/g/Disc.bin"));
    EXPECT_NE(disc_roster_key("/g/Disc.cue"), disc_roster_key("/g/disc.cue"));
}

// Without set serials the title's serial applies, and it also applies to a disc outside the
// program's own numbers, which count from 1: {2} leaves out disc1. Otherwise the disc's own serial
// is required. An empty answer means no single serial is demanded, as for an image not in the set
// or a disc the serial list does not reach.
TEST(DiscRoster, ExpectedSerialOfAnImage) {
    const std::vector<std::string> set = {"/d/disc1.cue", "/d/disc2.cue"};
    const std::vector<std::string> serials = {"ABCD-00001", "ABCD-00002"};
    const std::vector<int32_t> only_two = {2};
    EXPECT_EQ(disc_roster_expected_serial(set, {}, {}, "/d/disc2.cue", "TITLE-1"), "TITLE-1");
    EXPECT_EQ(disc_roster_expected_serial(set, serials, only_two, "/d/disc1.cue", "TITLE-1"), "TITLE-1");
    EXPECT_EQ(disc_roster_expected_serial(set, serials, only_two, "/d/disc2.cue", "TITLE-1"), "ABCD-00002");
    EXPECT_EQ(disc_roster_expected_serial(set, serials, only_two, "/d/disc9.cue", "TITLE-1"), "");
    EXPECT_EQ(disc_roster_expected_serial(set, serials, {}, "/x/DISC1.bin", "TITLE-1"), "ABCD-00001");
    EXPECT_EQ(disc_roster_expected_serial(set, {"ABCD-00001"}, {}, "/d/disc2.cue", "TITLE-1"), "");
}

// With neither a found nor a needed serial there is nothing to tell, so the sentence is empty.
TEST(DiscRoster, WrongDiscSentences) {
    const struct {
        const char* found;
        const char* needed;
        const char* sentence;
    } cases[] = {
        {"ABCD-00003", "ABCD-00001, ABCD-00002", "This disc is ABCD-00003. This build needs ABCD-00001, ABCD-00002."},
        {"ABCD-00003", "", "This disc is ABCD-00003. This build is made for another disc."},
        {"", "ABCD-00001", "No serial was found on this disc. This build needs ABCD-00001."},
        {"", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(disc_roster_wrong_disc_sentence(c.found, c.needed), c.sentence);
}

TEST(DiscRoster, SerialForListJudgementLooksForSetSerialsInTheData) {
    psx::app::game_title_state_reset();
    psx::app::GameTitleState& t = psx::app::game_title_state();
    t.all_discs = {"/set/disc1.iso", "/set/disc2.iso"};
    t.disc_serials = {"ABCD-00001", "ABCD-00002"};
    const fs::path dir = disc_test::scratch_dir() / "judgement";
    fs::create_directories(dir);
    // No SYSTEM.CNF, but the data names the second disc's executable.
    const fs::path quiet = disc_test::make_iso(dir / "quiet.iso", {{"ABCD_000.02", "PS-X EXE"}});
    const DiscIdentity id = identify_disc(quiet, "", 0, false, false, nullptr);
    // The data search is reached only when the image has no boot serial, so the test stops here if
    // one was found.
    ASSERT_TRUE(id.boot_serial.empty());
    EXPECT_EQ(serial_for_list_judgement(quiet, id), "ABCD-00002");
    // A disc with its own serial is judged by it.
    const fs::path third = app_disc_test::make_serial_iso(dir / "third.iso", "ABCD_000.03");
    // This serial is outside the set and is still returned as it is, so the list can judge the
    // disc as foreign.
    EXPECT_EQ(serial_for_list_judgement(third, identify_disc(third, "", 0, false, false, nullptr)), "ABCD-00003");
    psx::app::game_title_state_reset();
}
