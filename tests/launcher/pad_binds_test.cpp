// The shared pad-binding store over real input.ini files: the new file, loading rules,
// repairs and rewrites, per-pad profiles, and the runtime's own reader of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/input/bindings/input_bindings.h"
#include "launcher/bindings/pad_binds.h"
#include "support/temp_dir.h"

namespace {

// The last eight characters, 00007801, are what the fallback name of an unnamed pad ends in, and
// all 32 fit the 40-byte buffers used below.
constexpr const char* kGuid = "030000005e040000ea02000000007801"; // 32 characters

// An empty guid asks for the base [mapping]; a pad's GUID asks for that pad's profile. Buttons are
// numbered in the order of the spec's keys, for the PS1 0 to 3 for up, down, left, right, then 5
// circle, 6 cross, 7 square.
std::string label(const OuiPadSpec* spec, const std::string& path, const char* guid, int button) {
    char out[48];
    oui_pad_binds_label(spec, path.c_str(), guid, button, out, sizeof out);
    return out;
}

std::string contents(const std::filesystem::path& p) { return vdz_test::read_file(p); }

// A PS1 [mapping] whose stick lines are there, so loading it rewrites nothing.
std::string ps1_mapping(const std::string& first_lines) {
    // Only one line per stick is given, and that is enough for the loader to leave the file alone.
    // first_lines must be empty or end in a line break, or ls_up would run on into its last line.
    return "[mapping]\n" + first_lines + "ls_up = lefty-\nrs_up = righty-\n";
}

TEST(PadBindsFile, NewPs1FileEqualsTheGoldenText) {
    vdz_test::TempDir dir;
    const auto path = dir / "input.ini";
    oui_psx_pad_binds_init(path.c_str());
    // The comparison is byte for byte, so a change to the order, spacing or comments of a new file
    // also needs the golden file changed.
    EXPECT_EQ(contents(path), contents(std::filesystem::path(VDZ_SOURCE_DIR) / "tests/launcher/golden/new_psx_input.ini"));
}

// The base is cut after its last slash and the file name appended. A base without a slash, or a
// null one, leaves the bare file name, and an empty file name gives an empty path even when the
// base has a folder.
TEST(PadBindsFile, SiblingPathIsTheFolderOfTheBase) {
    struct Case {
        const char* base;
        const char* file;
        const char* out;
    } cases[] = {{"/a/b/keybinds.ini", "input.ini", "/a/b/input.ini"},
                 {"keybinds.ini", "input.ini", "input.ini"},
                 {nullptr, "input.ini", "input.ini"},
                 {"/a/", "input.ini", "/a/input.ini"},
                 {"/a/b", "", ""}};
    for (const Case& c : cases) {
        char out[64];
        oui_pad_binds_sibling_path(c.base, c.file, out, sizeof out);
        EXPECT_STREQ(out, c.out) << (c.base ? c.base : "(null)");
    }
    // Six bytes hold five characters and the terminator, so the folder "/abc/" just fits and the
    // file name is cut off without overrunning the buffer.
    char small[6];
    oui_pad_binds_sibling_path("/abc/x", "input.ini", small, sizeof small);
    EXPECT_STREQ(small, "/abc/");
}

TEST(PadBindsLoad, FirstSourceOfAListAndUnboundWords) {
    vdz_test::TempDir dir;
    const auto path = dir / "input.ini";
    vdz_test::write_file(path, ps1_mapping("up = DPUp, leftx-\ndown = None\nleft = disabled\n"));
    oui_psx_pad_binds_init(path.c_str());
    // Of "DPUp, leftx-" only the first source is kept, and its token is lower-cased.
    EXPECT_EQ(label(&kPsxPadSpec, path, "", 0), "dpup");
    // Nothing was repaired and the stick lines are there: the file stays as it was.
    EXPECT_EQ(contents(path), ps1_mapping("up = DPUp, leftx-\ndown = None\nleft = disabled\n"));
    // The next write spells the unbound buttons "none".
    oui_psx_pad_binds_rename(path.c_str(), kGuid, "Pad");
    const std::string text = contents(path);
    // The file has no "right" line, so dpright comes from the defaults. The single search string
    // also pins the key order and the padding before each equals sign.
    EXPECT_NE(text.find("\n[mapping]\nup        = dpup\ndown      = none\nleft      = none\nright     = dpright\n"),
              std::string::npos)
        << text;
}

// Opposite directions may not share a source. The rule holds for the base mapping and for a pad's
// own section, so both are given a clash here.
TEST(PadBindsLoad, TwoDirectionsOnOneSourceAreSeparatedAndRewritten) {
    vdz_test::TempDir dir;
    const auto path = dir / "input.ini";
    vdz_test::write_file(path, ps1_mapping("up = dpdown\ndown = dpdown\n") + "[mapping." + kGuid +
                                   "]\nleft = dpright\nright = dpright\n");
    oui_psx_pad_binds_init(path.c_str());
    EXPECT_EQ(label(&kPsxPadSpec, path, "", 0), "dpup");
    EXPECT_EQ(label(&kPsxPadSpec, path, "", 1), "dpdown");
    EXPECT_EQ(label(&kPsxPadSpec, path, kGuid, 2), "dpleft");
    const std::string text = contents(path);
    // Loading alone writes the repair back, with no edit in between, so a reader that opens the
    // file directly sees the separated directions too.
    EXPECT_NE(text.find("[mapping]\nup        = dpup\ndown      = dpdown\n"), std::string::npos) << text;
}

// Both files hold the same text, so the spec alone decides the outcome: missing stick lines cause
// a rewrite for the PS1, while the SNES file must stay byte for byte.
TEST(PadBindsLoad, OlderPs1LayoutIsRewrittenButNotTheSnesFile) {
    vdz_test::TempDir dir;
    const auto ps1 = dir / "ps1.ini";
    const auto snes = dir / "snes.ini";
    const std::string old = "[mapping]\nup = dpup\ncross = b\n";
    vdz_test::write_file(ps1, old);
    vdz_test::write_file(snes, old);
    oui_psx_pad_binds_init(ps1.c_str());
    oui_pad_binds_init(&kSnesPadSpec, snes.c_str());
    EXPECT_EQ(contents(snes), old);
    const std::string text = contents(ps1);
    // The rewrite adds the missing keys but keeps the player's choice, although b is also the
    // default of circle.
    EXPECT_NE(text.find("cross     = b\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ls_up     = lefty-\n"), std::string::npos) << text;
    EXPECT_NE(text.find("rs_right  = rightx+\n"), std::string::npos) << text;
}

TEST(PadBindsLoad, GamepadsNameBeatsThePadSectionsNameLine) {
    // Both orders are tried because a loader where the last name read simply wins would pass one
    // of them and fail the other.
    for (const bool gamepads_first : {true, false}) {
        vdz_test::TempDir dir;
        const auto path = dir / "input.ini";
        const std::string gamepads = std::string("[gamepads]\n") + kGuid + " = Arcade Stick\n";
        const std::string pad = std::string("[mapping.") + kGuid + "]\nname = Other Name\n";
        vdz_test::write_file(path, ps1_mapping("") + (gamepads_first ? gamepads + pad : pad + gamepads));
        oui_psx_pad_binds_init(path.c_str());
        char name[64];
        oui_psx_pad_binds_name(path.c_str(), kGuid, name, sizeof name);
        EXPECT_STREQ(name, "Arcade Stick") << (gamepads_first ? "[gamepads] first" : "pad section first");
    }
}

TEST(PadBindsWrite, ControllerSectionAndCommentsSurviveARewrite) {
    vdz_test::TempDir dir;
    const auto path = dir / "input.ini";
    vdz_test::write_file(path, "; my notes\n\n[controller]\ndeadzone = 5000\n\n" + ps1_mapping("# old comment\n") +
                                   "[extra]\nx = 1\n[gamepads]\nstale = Old\n");
    // No init comes first: the call itself has to load the existing file before writing, or the
    // foreign sections would be lost.
    oui_psx_pad_binds_save_profile(path.c_str(), kGuid, "Stick", 1, 30);
    // Foreign sections move ahead of [mapping] in their old order and lose their blank lines.
    // [gamepads] keeps its stale entry and gets the new pad appended.
    const std::string expected_head = "; my notes\n[controller]\ndeadzone = 5000\n[extra]\nx = 1\n[gamepads]\nstale = Old\n" +
                                      std::string(kGuid) + " = Stick\n\n[mapping]\nup        = dpup\n";
    const std::string text = contents(path);
    EXPECT_EQ(text.substr(0, expected_head.size()), expected_head);
    const std::string pad_head = std::string("[mapping.") + kGuid + "]\ndeadzone  = 30\nname_custom = 1\nup        = dpup\n";
    EXPECT_NE(text.find(pad_head), std::string::npos) << text;
    // [mapping] is generated anew from the bindings, so a comment inside it is dropped, unlike the
    // one at the head of the file.
    EXPECT_EQ(text.find("old comment"), std::string::npos);
}

// In a pad's section "none" counts as no choice of its own, so the lookup goes on from pad to base
// to default. For cross that is none, then y; for circle none, none, then the default b.
TEST(PadBindsProfiles, EmptyPadTokenShowsTheBaseTokenElseTheDefault) {
    vdz_test::TempDir dir;
    const auto path = dir / "input.ini";
    vdz_test::write_file(path, ps1_mapping("cross = y\ncircle = none\n") + "[mapping." + kGuid +
                                   "]\ncross = none\ncircle = none\nsquare = leftstick\n");
    oui_psx_pad_binds_init(path.c_str());
    EXPECT_EQ(label(&kPsxPadSpec, path, kGuid, 6), "y");         // the base mapping's token
    EXPECT_EQ(label(&kPsxPadSpec, path, kGuid, 5), "b");         // base unbound: the default
    EXPECT_EQ(label(&kPsxPadSpec, path, kGuid, 7), "leftstick"); // the pad's own token
    // The PS1 keys end at 23 (rs_right), so 24 is the first index out of range and must not read
    // past the table.
    EXPECT_EQ(label(&kPsxPadSpec, path, kGuid, 24), "(unbound)");
    char tiny[4];
    oui_psx_pad_binds_label(path.c_str(), kGuid, 7, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "lef");
}

TEST(PadBindsProfiles, RenamedPadKeepsItsNameAgainstTheDevice) {
    vdz_test::TempDir dir;
    const auto path = dir / "input.ini";
    oui_psx_pad_binds_remember(path.c_str(), kGuid, "Xbox Controller", 20);
    EXPECT_EQ(oui_psx_pad_binds_name_is_custom(path.c_str(), kGuid), 0);
    oui_psx_pad_binds_rename(path.c_str(), kGuid, "Couch Pad");
    EXPECT_EQ(oui_psx_pad_binds_name_is_custom(path.c_str(), kGuid), 1);
    // The deadzone of -1 means "leave as it is", which is why 20 is still expected below.
    oui_psx_pad_binds_remember(path.c_str(), kGuid, "Xbox Controller", -1);
    oui_psx_pad_binds_init(path.c_str()); // read back from the file
    char name[64];
    oui_psx_pad_binds_name(path.c_str(), kGuid, name, sizeof name);
    EXPECT_STREQ(name, "Couch Pad");
    EXPECT_EQ(oui_psx_pad_binds_deadzone(path.c_str(), kGuid), 20);
    // A GUID without a profile reports the default deadzone of 10.
    EXPECT_EQ(oui_psx_pad_binds_deadzone(path.c_str(), "unknown"), 10);
}

TEST(PadBindsProfiles, SeventeenthPadGetsNoProfile) {
    vdz_test::TempDir dir;
    const auto path = dir / "input.ini";
    // The pads are guid0 to guid16. Sixteen profiles fit, so guid15 is the last one stored and the
    // set for guid16 has no effect.
    for (int i = 0; i < 17; ++i)
        oui_psx_pad_binds_set(path.c_str(), ("guid" + std::to_string(i)).c_str(), 6, 1, 3, 0);
    EXPECT_EQ(oui_psx_pad_binds_known_count(path.c_str()), 16);
    EXPECT_EQ(label(&kPsxPadSpec, path, "guid15", 6), "y");
    // Without a profile the pad shows the base mapping's a for cross, not the y it was sent.
    EXPECT_EQ(label(&kPsxPadSpec, path, "guid16", 6), "a");
    EXPECT_EQ(contents(path).find("guid16"), std::string::npos);
}

TEST(PadBindsProfiles, KnownPadsWithoutNameAreCalledByTheirGuid) {
    vdz_test::TempDir dir;
    const auto path = dir / "input.ini";
    oui_psx_pad_binds_save_profile(path.c_str(), kGuid, "", 0, -1);
    oui_psx_pad_binds_save_profile(path.c_str(), "short", "Gamepad", 0, -1);
    char guid[40], name[64];
    ASSERT_EQ(oui_psx_pad_binds_known_at(path.c_str(), 0, guid, sizeof guid, name, sizeof name), 1);
    EXPECT_STREQ(guid, kGuid);
    // The literal is split because a hex escape takes in every hex digit after it; joined, the
    // zeros would become part of \xA6.
    EXPECT_STREQ(name, "Controller \xE2\x80\xA6" "00007801");
    ASSERT_EQ(oui_psx_pad_binds_known_at(path.c_str(), 1, guid, sizeof guid, name, sizeof name), 1);
    // "Gamepad" counts as no name, and this five-character GUID is not shown.
    // launcher_pad_controller_name differs here: it appends short GUIDs.
    EXPECT_STREQ(name, "Controller");
    EXPECT_EQ(oui_psx_pad_binds_known_at(path.c_str(), 2, guid, sizeof guid, name, sizeof name), 0);
    oui_psx_pad_binds_delete(path.c_str(), "short");
    EXPECT_EQ(oui_psx_pad_binds_known_count(path.c_str()), 1);
    EXPECT_EQ(oui_psx_pad_binds_deadzone(path.c_str(), kGuid), 10);
}

TEST(PadBindsStores, AFifthSpecFindsNoStore) {
    vdz_test::TempDir dir;
    const auto path = dir / "input.ini";
    static const char* const kKeys[] = {"fire"};
    static const char* const kDefaults[] = {"a"};
    // The two specs have equal contents, so only their addresses tell them apart. Being static,
    // they keep those addresses for the life of the process.
    static const OuiPadSpec kFourth = {kKeys, kDefaults, 1, 0, 5, 0, "", nullptr, 0};
    static const OuiPadSpec kFifth = {kKeys, kDefaults, 1, 0, 5, 0, "", nullptr, 0};
    // These four inits make sure all stores are taken, whichever tests ran before in the same
    // process.
    oui_psx_pad_binds_init((dir / "a.ini").c_str());
    oui_pad_binds_init(&kSnesPadSpec, (dir / "b.ini").c_str());
    oui_n64_pad_binds_init((dir / "c.ini").c_str());
    oui_pad_binds_init(&kFourth, (dir / "d.ini").c_str());
    testing::internal::CaptureStderr();
    oui_pad_binds_init(&kFifth, path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    char expected[128];
    // The text of %p depends on the C library, so the expected line is formatted the same way
    // instead of being spelled out.
    std::snprintf(expected, sizeof expected,
                  "[pad_binds] no free store for spec %p \xE2\x80\x94 raise OUI_PAD_MAX_STORES\n",
                  static_cast<const void*>(&kFifth));
    EXPECT_EQ(err, expected);
    // The refusal has to come before any file is created.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PadBindsStores, N64FileUsesItsOwnKeysAndWidth) {
    vdz_test::TempDir dir;
    const auto path = dir / "input.ini";
    // The arguments after the button are kind (1 button, 2 axis), number and direction: z on axis
    // 4, positive, is lefttrigger+.
    oui_n64_pad_binds_set(path.c_str(), kGuid, 2, 2, 4, 1);
    const std::string text = contents(path);
    // Keys are padded to eleven characters here, the length of stick_right, against nine in the
    // PS1 file.
    EXPECT_NE(text.find("[mapping]\na           = a\nb           = b\nz           = lefttrigger+\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("stick_right = leftx+\n"), std::string::npos);
    char out[32];
    oui_n64_pad_binds_source(path.c_str(), kGuid, 2, out, sizeof out);
    EXPECT_STREQ(out, "lefttrigger+");
}

// The runtime reads what the launcher wrote as the same gamepad sources.
TEST(PadBindsRuntime, RuntimeReaderResolvesEveryButtonOfThePad) {
    using psx::frontend::BindingSource;
    vdz_test::TempDir dir;
    const auto path = dir / "input.ini";
    oui_psx_pad_binds_set(path.c_str(), kGuid, 6, 1, 3, 0);   // cross: button y
    oui_psx_pad_binds_set(path.c_str(), kGuid, 9, 2, 5, 1);   // l2: right trigger
    oui_psx_pad_binds_set(path.c_str(), kGuid, 16, 2, 3, -1); // ls_up: right stick up
    oui_psx_pad_binds_set(path.c_str(), kGuid, 0, 1, 0, 0);   // up: button a
    // Saving the profile after the sets must keep the bindings made above.
    oui_psx_pad_binds_save_profile(path.c_str(), kGuid, "Stick", 0, 25);
    constexpr int B = psx::frontend::kSourceButton, P = psx::frontend::kSourceAxisPositive,
                  N = psx::frontend::kSourceAxisNegative;
    // Gamepad button numbers a 0, b 1, x 2, y 3, back 4, start 6, sticks 7 and 8,
    // shoulders 9 and 10, D-pad 11 to 14; axes left x/y 0/1, right x/y 2/3, triggers 4/5.
    const struct {
        const char* name;
        BindingSource source;
    } expected[] = {
        {"up", {B, 0}},       {"down", {B, 12}},      {"left", {B, 13}},     {"right", {B, 14}},
        {"triangle", {B, 3}}, {"circle", {B, 1}},     {"cross", {B, 3}},     {"square", {B, 2}},
        {"l1", {B, 9}},       {"l2", {P, 5}},         {"r1", {B, 10}},       {"r2", {P, 5}},
        {"l3", {B, 7}},       {"r3", {B, 8}},         {"start", {B, 6}},     {"select", {B, 4}},
        {"ls_up", {N, 3}},    {"ls_down", {P, 1}},    {"ls_left", {N, 0}},   {"ls_right", {P, 0}},
        {"rs_up", {N, 3}},    {"rs_down", {P, 3}},    {"rs_left", {N, 2}},   {"rs_right", {P, 2}},
    };
    // Only the folder of this program path matters: the reader looks for input.ini beside it, and
    // no such program exists here.
    psx::frontend::load_input_config((dir / "vavadadiz").c_str());
    const auto it = psx::frontend::g_guid_maps.find(kGuid);
    ASSERT_NE(it, psx::frontend::g_guid_maps.end());
    for (const auto& e : expected) {
        const auto entry = std::find_if(it->second.begin(), it->second.end(),
                                        [&](const auto& m) { return std::strcmp(m.name, e.name) == 0; });
        ASSERT_NE(entry, it->second.end()) << e.name;
        // This and the check before it are fatal, since the next line would otherwise read through
        // an end iterator or an empty list.
        ASSERT_EQ(entry->sources.size(), 1u) << e.name;
        EXPECT_EQ(entry->sources[0], e.source) << e.name;
    }
    // The pad's own deadzone of 25 does not reach this global value: 3277 is 10 percent of 32767,
    // rounded, where 25 percent would be about 8192.
    EXPECT_EQ(psx::frontend::g_input_deadzone, 3277);
}

} // namespace
