// input.ini: the default file, the source grammar, the sections and what a bad file does.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/input/hotkeys/host_keymap.h"
#include "frontend/input/bindings/input_bindings.h"
#include "frontend/input/devices/player_devices.h"
#include "frontend/input/bindings/keybinds.h"
#include "support/temp_dir.h"

namespace {

using namespace psx::frontend;
namespace fs = std::filesystem;

using Sources = std::vector<BindingSource>;

// The file as the player's guide describes it, typed out again here: the fifth line
// carries U+2212 after "+/".
const std::string kExpectedDefaultFile =
    "; VAVAdadiz input mapping. PSX buttons are active when any listed source is pressed.\n"
    "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,\n"
    "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),\n"
    "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.\n"
    "; Axis capture may append +/\u2212; both forms are accepted. PSX slots are digital.\n"
    "; Optional per-device overrides: [mapping.<sdl-guid>].\n"
    "\n[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n[mapping]\n"
    "up = dpup\ndown = dpdown\nleft = dpleft\nright = dpright\ncross = a\ncircle = b\nsquare = x\n"
    "triangle = y\nl1 = leftshoulder\nr1 = rightshoulder\nl2 = lefttrigger\nr2 = righttrigger\n"
    "l3 = leftstick\nr3 = rightstick\nstart = start\nselect = back\nls_up = lefty-\nls_down = lefty+\n"
    "ls_left = leftx-\nls_right = leftx+\nrs_up = righty-\nrs_down = righty+\nrs_left = rightx-\n"
    "rs_right = rightx+\n";

// One expected row. In the sources of this table the first number is the kind (1 a button, 2 an
// axis pushed to its positive side, 3 to its negative side) and the second is SDL's index, so left
// stick up is {3, 1} and down is {2, 1}.
struct Entry {
    const char* name;
    uint16_t mask;
    // Set on the ls_ rows alone, to the bit of the d-pad direction they match: ls_up carries
    // 0x0010, the mask of up. The rs_ rows have zero in both masks.
    uint16_t dpad_mask;
    BindingSource source;
};

// The built-in table with SDL's game-controller numbers worked out by hand.
const Entry kBuiltIn[kButtonMapEntries] = {
    {"up", 0x0010, 0, {1, 11}},     {"down", 0x0040, 0, {1, 12}},    {"left", 0x0080, 0, {1, 13}},
    {"right", 0x0020, 0, {1, 14}},  {"cross", 0x4000, 0, {1, 0}},    {"circle", 0x2000, 0, {1, 1}},
    {"square", 0x8000, 0, {1, 2}},  {"triangle", 0x1000, 0, {1, 3}}, {"l1", 0x0400, 0, {1, 9}},
    {"r1", 0x0800, 0, {1, 10}},     {"l2", 0x0100, 0, {2, 4}},       {"r2", 0x0200, 0, {2, 5}},
    {"l3", 0x0002, 0, {1, 7}},      {"r3", 0x0004, 0, {1, 8}},       {"start", 0x0008, 0, {1, 6}},
    {"select", 0x0001, 0, {1, 4}},  {"ls_up", 0, 0x0010, {3, 1}},    {"ls_down", 0, 0x0040, {2, 1}},
    {"ls_left", 0, 0x0080, {3, 0}}, {"ls_right", 0, 0x0020, {2, 0}}, {"rs_up", 0, 0, {3, 3}},
    {"rs_down", 0, 0, {2, 3}},      {"rs_left", 0, 0, {3, 2}},       {"rs_right", 0, 0, {2, 2}},
};

// Compares by position, so kBuiltIn must keep the order of the real map. A row passes with exactly
// one source; an extra or duplicated one fails it.
void expect_built_in(const ButtonMap& map) {
    for (int i = 0; i < kButtonMapEntries; ++i) {
        EXPECT_STREQ(map[i].name, kBuiltIn[i].name) << i;
        EXPECT_EQ(map[i].mask, kBuiltIn[i].mask) << kBuiltIn[i].name;
        EXPECT_EQ(map[i].dpad_mask, kBuiltIn[i].dpad_mask) << kBuiltIn[i].name;
        EXPECT_EQ(map[i].sources, Sources{kBuiltIn[i].source}) << kBuiltIn[i].name;
    }
}

// Returns a reference into the map passed in, good until that map is changed or reloaded. An
// unknown name throws, so a misspelt key fails the test instead of comparing some other row.
const PsxButtonMap& entry(const ButtonMap& map, const std::string& name) {
    for (const auto& e : map)
        if (name == e.name) return e;
    throw std::runtime_error("no entry " + name);
}

// The loader takes the program's path and looks for input.ini beside it. No program file is made;
// the path just has to point into dir_. The members are initialised in declaration order, so dir_
// must stay first.
class InputIni : public ::testing::Test {
  protected:
    vdz_test::TempDir dir_;
    std::string argv0_ = (dir_ / "vavadadiz").string();
    fs::path ini_ = dir_ / "input.ini";

    void load(const std::string& text) {
        vdz_test::write_file(ini_, text);
        load_input_config(argv0_.c_str());
    }
    // The maps and the deadzone are globals that outlive the test. Loading from an empty folder
    // puts the built-in values back, so the next test doesn't inherit this one's bindings.
    void TearDown() override {
        vdz_test::TempDir empty;
        load_input_config((empty / "vavadadiz").string().c_str()); // back to the built-in maps
    }
};

TEST_F(InputIni, WithoutAFileTheDefaultTextIsWrittenAndTheMapsAreTheBuiltInOnes) {
    // A value that is neither the default nor zero, so the 3277 checked below must come from the
    // load itself.
    g_input_deadzone = 1;
    load_input_config(argv0_.c_str());
    ASSERT_TRUE(fs::exists(ini_));
    const std::string written = vdz_test::read_file(ini_);
    // The size is in bytes: U+2212 takes three in UTF-8, which a count of characters would miss.
    EXPECT_EQ(written.size(), 872u);
    EXPECT_EQ(written, kExpectedDefaultFile);
    // 19 is the 18 characters of the last row plus its newline; an extra empty line at the end
    // would shift the cut.
    EXPECT_EQ(written.substr(written.size() - 19), "rs_right = rightx+\n") << "no empty line at the end";
    expect_built_in(g_default_map);
    EXPECT_TRUE(g_guid_maps.empty());
    EXPECT_EQ(g_input_deadzone, 3277) << "every run starts from the defaults";
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
        ++files;
        const fs::path name = e.path().filename();
        EXPECT_TRUE(name == "input.ini" || name == "keybinds.ini") << name << ": no temporary file stays behind";
    }
    EXPECT_EQ(files, 2) << "input.ini and the keyboard's keybinds.ini beside it";

    // Read back, the written file gives the same maps.
    load_input_config(argv0_.c_str());
    // The first load wrote the text and this one parsed it, so the check ties the default text to
    // the built-in table: a change to one has to be made in the other.
    expect_built_in(g_default_map);
    EXPECT_EQ(g_input_deadzone, 3277);
    EXPECT_EQ(vdz_test::read_file(ini_), kExpectedDefaultFile);
}

TEST_F(InputIni, AnExistingFileIsReadAndNeverRewritten) {
    const std::string text = "[mapping]\ncross = b\n";
    load(text);
    EXPECT_EQ(entry(g_default_map, "cross").sources, (Sources{{1, 1}}));
    EXPECT_EQ(vdz_test::read_file(ini_), text);
}

TEST_F(InputIni, TheDefaultFileNeverReplacesOneThatAppearedMeanwhile) {
    vdz_test::write_file(ini_, "[mapping]\n");
    // False means nothing was written, because the path was already taken. The same call succeeds
    // once the file is removed.
    EXPECT_FALSE(write_default_input_ini(ini_));
    EXPECT_EQ(vdz_test::read_file(ini_), "[mapping]\n");
    fs::remove(ini_);
    EXPECT_TRUE(write_default_input_ini(ini_));
    EXPECT_EQ(vdz_test::read_file(ini_), kExpectedDefaultFile);
    EXPECT_FALSE(write_default_input_ini(dir_ / "missing" / "input.ini")) << "no folder to write in";
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "no temporary file stays behind";
}

TEST_F(InputIni, AFileThatCannotBeReadLeavesTheDefaultsAndIsNotReplaced) {
    // Moves cross away from its built-in button first, so the later check also shows that an
    // unreadable file drops the bindings of the previous load.
    load("[mapping]\ncross = b\n");
    fs::remove(ini_);
    fs::create_directory(ini_); // exists, but reads as nothing
    load_input_config(argv0_.c_str());
    expect_built_in(g_default_map);
    EXPECT_TRUE(fs::is_directory(ini_));
}

TEST_F(InputIni, KeybindsIniLiesBesideInputIni) {
    load_input_config(argv0_.c_str());
    EXPECT_EQ(fs::path(keybinds_ini_path()), dir_ / "keybinds.ini");
}

struct GrammarCase {
    const char* value;
    Sources expected;
};

TEST(SourceGrammar, EachValueGivesItsSources) {
    // Names match in either case, and items that are unknown or empty are skipped without spoiling
    // the rest. A trigger without a sign means its positive side, but a stick axis without one
    // gives no source: lefttrigger is {2, 4}, lefty is nothing.
    const GrammarCase cases[] = {
        {"a, b", {{1, 0}, {1, 1}}},
        {"none", {}},
        {"", {}},
        {"disabled", {}},
        {"lefttrigger", {{2, 4}}},
        {"LeftTrigger+", {{2, 4}}},
        {"lefttrigger-", {{3, 4}}},
        {"rt", {{2, 5}}},
        {"lefty", {}},
        {"lefty-", {{3, 1}}},
        {"RIGHTX+", {{2, 2}}},
        {"view", {{1, 4}}},
        {"select", {{1, 4}}},
        {"back", {{1, 4}}},
        {"menu", {{1, 6}}},
        {"start", {{1, 6}}},
        {"misc1", {{1, 15}}}, // only SDL's own names know it
        {"paddle1", {{1, 16}}},
        {"a+", {{1, 0}}}, // a sign on a button changes nothing
        {"lsup", {{3, 1}}},
        {"rsright", {{2, 2}}},
        {"dpadleft", {{1, 13}}},
        {"lb, rb", {{1, 9}, {1, 10}}},
        {"nonsense, x,, y", {{1, 2}, {1, 3}}},
        {"a, a", {{1, 0}, {1, 0}}}, // duplicates stay
        {"+", {}},
        {"-", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_source_list(c.value), c.expected) << '"' << c.value << '"';
}

TEST(SourceGrammar, TrimCopyTakesEveryKindOfWhiteSpace) {
    EXPECT_EQ(trim_copy(" \t\v\f\r\n x y \r\n"), "x y");
    EXPECT_EQ(trim_copy(" \t "), "");
}

TEST_F(InputIni, AGuidSectionBeforeMappingStartsFromTheBuiltInsAfterItFromTheFile) {
    // An override section copies the default map as it stands when the section is read. AAAA comes
    // before cross = y and keeps cross on button 0; bbbb comes after it and inherits button 3.
    load(
        "[mapping.AAAA]\nsquare = b\n"
        "[mapping]\ncross = y\n"
        "[mapping.bbbb]\ncircle = x\n");
    ASSERT_EQ(g_guid_maps.count("aaaa"), 1u) << "section names are lower-cased";
    ASSERT_EQ(g_guid_maps.count("bbbb"), 1u);
    const ButtonMap& before = g_guid_maps.at("aaaa");
    const ButtonMap& after = g_guid_maps.at("bbbb");
    EXPECT_EQ(entry(before, "cross").sources, (Sources{{1, 0}})) << "built-in cross";
    EXPECT_EQ(entry(before, "square").sources, (Sources{{1, 1}}));
    EXPECT_EQ(entry(after, "cross").sources, (Sources{{1, 3}})) << "the file's cross";
    EXPECT_EQ(entry(after, "circle").sources, (Sources{{1, 2}}));
    EXPECT_EQ(entry(g_default_map, "cross").sources, (Sources{{1, 3}}));
    EXPECT_EQ(entry(g_default_map, "circle").sources, (Sources{{1, 1}})) << "overrides stay in their section";

    PlayerInput p;
    // The addresses are compared, since the lookup hands out the stored map itself and not a copy.
    // A guid without a section of its own falls back to the default map.
    EXPECT_EQ(&controller_map_for(p), &g_default_map);
    std::strcpy(p.guid, "aaaa");
    EXPECT_EQ(&controller_map_for(p), &before);
    std::strcpy(p.guid, "cccc");
    EXPECT_EQ(&controller_map_for(p), &g_default_map);
}

TEST_F(InputIni, EnabledOffEmptiesEveryMapOverridesToo) {
    // Switching off clears the source lists but keeps the rows and their names. The override's own
    // cross = b is cleared too, although enabled stands in another section.
    load("[controller]\nenabled = off\n[mapping.aaaa]\ncross = b\n");
    for (const auto& e : g_default_map) EXPECT_TRUE(e.sources.empty()) << e.name;
    for (const auto& e : g_guid_maps.at("aaaa")) EXPECT_TRUE(e.sources.empty()) << e.name;
}

TEST_F(InputIni, AnEnabledWordOutsideTheEightKeepsThePreviousValue) {
    // Two loads are needed to tell "keeps the value" from a fixed fallback: after no the unknown
    // word leaves the pad off, and after the default it leaves it on.
    load("[controller]\nenabled = no\nenabled = maybe\n");
    EXPECT_TRUE(entry(g_default_map, "cross").sources.empty());
    load("[controller]\nenabled = maybe\n");
    EXPECT_FALSE(entry(g_default_map, "cross").sources.empty());
}

TEST_F(InputIni, TheDeadzoneIsClampedAndNeverOverflows) {
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 1200xyz" gives 1200 and text without digits gives 0. The result is held to 0..32767, even
    // for a number too long for any integer type.
    const std::pair<const char*, int32_t> cases[] = {
        {"99999", 32767},    {"-5", 0}, {"abc", 0},
        {"  1200xyz", 1200}, {"0", 0},  {"123456789012345678901234567890", 32767},
        {"32767", 32767},    {"", 0},
    };
    for (const auto& [text, expected] : cases) {
        g_input_deadzone = 777;
        load(std::string("[controller]\ndeadzone = ") + text + "\n");
        EXPECT_EQ(g_input_deadzone, expected) << '"' << text << '"';
    }
}

TEST_F(InputIni, KeysOutsideTheirSectionAndLinesBeforeAnyHeaderAreIgnored) {
    // The enabled and DeadZone lines stand under [mapping] and square under [controller], so none
    // of them counts. CROSS = Y does: keys and values ignore case and the text after the semicolon
    // is cut, which gives button 3.
    load(
        "cross = b\n"
        "[mapping]\nenabled = off\nDeadZone = 5\nCROSS = Y ; comment\n# whole comment\nnot a line\n"
        "[other]\ncircle = a\n"
        "[controller]\ndevice = keyboard\nsquare = a\n");
    EXPECT_EQ(entry(g_default_map, "cross").sources, (Sources{{1, 3}}));
    EXPECT_EQ(entry(g_default_map, "circle").sources, (Sources{{1, 1}}));
    EXPECT_EQ(entry(g_default_map, "square").sources, (Sources{{1, 2}}));
    EXPECT_EQ(g_input_deadzone, 3277);
}

TEST_F(InputIni, AReloadStartsFromScratch) {
    // Leaves both an override section and a changed default row behind, so the second load has
    // something of each kind to clear.
    load("[mapping.aaaa]\ncross = b\n[mapping]\ncircle = none\n");
    ASSERT_EQ(g_guid_maps.size(), 1u);
    load("[mapping]\n");
    EXPECT_TRUE(g_guid_maps.empty());
    expect_built_in(g_default_map);
}

TEST(HostKeymap, ConfigIniBesideTheProgramThenInTheWorkingFolderThenBuiltIn) {
    vdz_test::TempDir exe_dir, work;
    const std::string argv0 = (exe_dir / "vavadadiz").string();
    // From here a relative config.ini resolves inside work. Declared after both folders, cwd is
    // destroyed before them.
    vdz_test::ScopedCwd cwd(work.path());
    load_host_keymap(argv0.c_str());
    EXPECT_EQ(host_keymap_path(), "") << "built-in hotkeys";
    vdz_test::write_file(work / "config.ini", "[KeyMap]\n");
    load_host_keymap(argv0.c_str());
    // The path is reported as it was opened, relative to the working folder, whereas the one
    // beside the program carries its folder.
    EXPECT_EQ(host_keymap_path(), "config.ini");
    // Now both files exist, so this load shows which one wins and not merely which one is found.
    vdz_test::write_file(exe_dir / "config.ini", "[KeyMap]\n");
    load_host_keymap(argv0.c_str());
    EXPECT_EQ(fs::path(host_keymap_path()), exe_dir / "config.ini");
}

} // namespace
