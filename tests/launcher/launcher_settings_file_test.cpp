// The SNES profile's config.ini: reading values of every kind into the settings block, and
// writing back only what changed; a PlayStation game info never touches the file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "launcher/model/launcher_services.h"
#include "launcher_fixtures.h"
#include "support/temp_dir.h"

namespace {

using launcher_test::GameInfo;

// Runs launcher_settings_load and launcher_settings_save against a real config.ini in a temporary
// folder. The fixture ties one game info to one file path. Its load writes the given text to that
// path and reads it over the block passed in, so a key that is missing or refused shows up as an
// unchanged field. Saving takes the new block and the earlier one, and the tests then look at the
// file text to see which differences were written and in what form. The system name decides
// whether the file is used at all.
struct Snes {
    GameInfo g;
    vdz_test::TempDir dir;
    // Must stay below dir, because members are initialised in declaration order. The game info
    // keeps a raw pointer to this string's text, so the string must not change while a test uses
    // it, and a copied Snes would still point into the first one.
    std::string config = (dir / "config.ini").string();
    explicit Snes(const char* system = "Super Nintendo") {
        g.d.system_name = system;
        g.d.config_ini_path = config.c_str();
        // Settings can depend on what the game info offers. The flags are switched on here so that
        // a test can switch one off and see its row drop out.
        g.d.shader_offered = 1;
        g.d.capabilities[4] = 6;
        g.d.vsync_offered = 1;
        g.d.run_ahead_offered = 1;
        g.d.rewind_offered = 1;
    }
    // The block comes in by value and is all zeros by default, so a zero afterwards means that the
    // text did not set the field. Each call replaces the whole file.
    OstrelLauncherCSettings load(const std::string& text, OstrelLauncherCSettings s = {}) {
        vdz_test::write_file(config, text);
        launcher_settings_load(&s, g.get());
        return s;
    }
    std::string file() const { return vdz_test::read_file(config); }
};

// The name is matched without regard to case but as a whole: one trailing space is enough to
// refuse it. A null game info is refused too.
TEST(LauncherSettingsFile, OnlyTheSnesProfileKeepsOne) {
    GameInfo g;
    EXPECT_FALSE(launcher_settings_supported(nullptr));
    EXPECT_FALSE(launcher_settings_supported(g.get()));
    for (const char* name : {"SUPER NINTENDO", "super nintendo", "Super Nintendo"}) {
        g.d.system_name = name;
        EXPECT_TRUE(launcher_settings_supported(g.get())) << name;
    }
    for (const char* name : {"PLAYSTATION", "SUPER NINTENDO ", "NINTENDO 64"}) {
        g.d.system_name = name;
        EXPECT_FALSE(launcher_settings_supported(g.get())) << name;
    }
}

TEST(LauncherSettingsFile, ValuesOfEachKind) {
    // One table serves different fields by holding a byte offset into the settings block. The rows
    // also show that section and key names ignore case, and that an unclosed section header ends
    // the section before it, so the WindowScale line below it belongs to none.
    struct Case {
        const char* name;
        const char* text;
        size_t offset;
        // Where want equals before, the row shows a refused text: window scale 9 leaves the 3 that
        // was there, while 8 replaces it. VSync is numbered differently in the block, where the
        // file's 0 becomes 2 and Adaptive becomes 3.
        int32_t before, want;
    } cases[] = {
        {"output method in lower case", "[Graphics]\nOutputMethod=opengl\n", offsetof(OstrelLauncherCSettings, OutputMethod), 0, 2},
        {"output method has no digits", "[Graphics]\nOutputMethod=2\n", offsetof(OstrelLauncherCSettings, OutputMethod), 0, 0},
        {"vsync 0 is off", "[Graphics]\nVSync=0\n", offsetof(OstrelLauncherCSettings, VSync), 1, 2},
        {"vsync adaptive", "[graphics]\nvsync = Adaptive\n", offsetof(OstrelLauncherCSettings, VSync), 1, 3},
        {"vsync unknown form", "[Graphics]\nVSync=7\n", offsetof(OstrelLauncherCSettings, VSync), 1, 1},
        {"aspect CRT", "[Graphics]\nDisplayAspect=CRT\n", offsetof(OstrelLauncherCSettings, DisplayAspect), 2, 0},
        {"aspect square pixels", "[Graphics]\nDisplayAspect=squarepixels\n", offsetof(OstrelLauncherCSettings, DisplayAspect), 0, 1},
        {"window scale above range", "[Graphics]\nWindowScale=9\n", offsetof(OstrelLauncherCSettings, WindowScale), 3, 3},
        {"window scale in range", "[Graphics]\nWindowScale=8\n", offsetof(OstrelLauncherCSettings, WindowScale), 3, 8},
        {"comment after a number", "[Sound]\nAudioFreq = 48000 ; x\n", offsetof(OstrelLauncherCSettings, AudioFreq), 44100, 48000},
        {"number with trailing text", "[Sound]\nAudioFreq = 48000x\n", offsetof(OstrelLauncherCSettings, AudioFreq), 44100, 44100},
        {"boolean word", "[Sound]\nEnableAudio=FALSE\n", offsetof(OstrelLauncherCSettings, EnableAudio), 1, 0},
        {"boolean digit", "[General]\nSkipLauncher=1\n", offsetof(OstrelLauncherCSettings, SkipLauncher), 0, 1},
        {"key in another section", "[Sound]\nWindowScale=2\n", offsetof(OstrelLauncherCSettings, WindowScale), 3, 3},
        {"unclosed section empties it", "[Graphics]\n[Graphics\nWindowScale=2\n", offsetof(OstrelLauncherCSettings, WindowScale), 3, 3},
        {"player 2 source", "[Controller]\nSourceP2=2\n", offsetof(OstrelLauncherCSettings, input_source) + 4, 1, 2},
        {"first row wins", "[GamepadMap]\nDeadzoneP2=40\nDeadzone=30\n", offsetof(OstrelLauncherCSettings, deadzone), 10, 30},
    };
    for (const Case& c : cases) {
        Snes f;
        OstrelLauncherCSettings s{};
        // Copies the four bytes of an int32_t, so a row may only name a field of that size. An
        // offset of input_source + 4 reaches the second player's entry.
        std::memcpy(reinterpret_cast<char*>(&s) + c.offset, &c.before, 4);
        s = f.load(c.text, s);
        int32_t got = 0;
        std::memcpy(&got, reinterpret_cast<const char*>(&s) + c.offset, 4);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(LauncherSettingsFile, TextsLongLinesAndGates) {
    Snes f;
    // The Shader line is 3007 characters long. Dropping it must not disturb the current section,
    // or WindowScale=4 would no longer count as a [Graphics] key.
    const std::string long_line = "[Graphics]\nShader=" + std::string(3000, 'x') + "\nWindowScale=4\n";
    OstrelLauncherCSettings s = f.load(long_line);
    EXPECT_STREQ(s.Shader, "") << "the long line is skipped whole";
    EXPECT_EQ(s.WindowScale, 4) << "the line after it is read";

    // A # inside a path belongs to the value. The two GUIDs sit on either side of the size limit:
    // 39 characters are kept, and 40 are dropped instead of being cut to a different GUID.
    s = f.load("[Graphics]\nShader = /shaders/a#b\n[Controller]\nGuidP1=" + std::string(39, 'g') + "\nGuidP2=" +
               std::string(40, 'h') + "\n");
    EXPECT_STREQ(s.Shader, "/shaders/a#b");
    EXPECT_EQ(std::string(s.input_guid[0]), std::string(39, 'g'));
    EXPECT_STREQ(s.input_guid[1], "") << "a text that does not fit is ignored";

    // The flag is cleared after the fixture has set it, so the same file and game info now lack
    // only run-ahead.
    f.g.d.run_ahead_offered = 0;
    s = f.load("[General]\nRunAhead=3\n");
    EXPECT_EQ(s.RunAhead, 0);
    OstrelLauncherCSettings now = s;
    now.RunAhead = 2;
    // The blocks differ, 2 against 0, so a save would have a change to write if the row were not
    // gated.
    launcher_settings_save(&now, &s, f.g.get());
    EXPECT_EQ(f.file(), "[General]\nRunAhead=3\n") << "a gated row is not written either";
}

TEST(LauncherSettingsFile, SavingWritesChangedKeysInTheirForms) {
    Snes f;
    // This block is the baseline for the save. Only fields that differ from it are candidates for
    // writing, which is why it is kept apart from the edited copy.
    const OstrelLauncherCSettings before =
        f.load("[KeyMap]\nPause = P\n[Graphics]\nVSync = 1\nDisplayAspect = 1\nWindowScale = 2\n");
    OstrelLauncherCSettings now = before;
    // Written as VSync = 0, because the block's 2 means off.
    now.VSync = 2;
    now.DisplayAspect = 0;
    now.WindowScale = 9;       // out of range: not written
    // This one change reaches two sections: SourceP1 under [Controller] and EnableGamepad1 under
    // [GamepadMap].
    now.input_source[0] = 2;
    // The file holds one setting per line, so a value with a line break in it would be read back
    // as two lines.
    std::snprintf(now.Shader, sizeof now.Shader, "two\nlines"); // not written
    launcher_settings_save(&now, &before, f.g.get());
    const std::string text = f.file();
    // A line from a section that the save has no change for must survive.
    EXPECT_NE(text.find("Pause = P\n"), std::string::npos) << text;
    EXPECT_NE(text.find("VSync = 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("DisplayAspect = 4:3\n"), std::string::npos) << text;
    // The refused 9 leaves the old line standing; the key is not removed.
    EXPECT_NE(text.find("WindowScale = 2\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Shader"), std::string::npos) << text;
    EXPECT_NE(text.find("[Controller]\nSourceP1 = 2\n"), std::string::npos) << text;
    const size_t map = text.find("[GamepadMap]\n");
    // Stops the test here if the section is missing, since the next search starts from this
    // position.
    ASSERT_NE(map, std::string::npos) << text;
    EXPECT_NE(text.find("EnableGamepad1 = true\n", map), std::string::npos) << text;
    // Player 2's source did not change, so no line is added for that player.
    EXPECT_EQ(text.find("EnableGamepad2"), std::string::npos) << text;

    // Read back, the written values give the same block.
    const OstrelLauncherCSettings again = f.load(text);
    // The load started from a zero block, so this 2 can only have come from the written VSync = 0.
    EXPECT_EQ(again.VSync, 2);
    EXPECT_EQ(again.DisplayAspect, 0);
    EXPECT_EQ(again.input_source[0], 2);
}

TEST(LauncherSettingsFile, PlayStationLeavesConfigUntouched) {
    // The path and the offered flags are the same as for the SNES, which leaves the system name as
    // the only difference.
    Snes f("PLAYSTATION");
    const std::string text = "[Graphics]\nWindowScale=3\nVSync=0\n[Sound]\nVolume=50\n";
    OstrelLauncherCSettings s = f.load(text);
    // Both keys are in the file with usable values, so the zeros show that nothing was read.
    EXPECT_EQ(s.WindowScale, 0);
    EXPECT_EQ(s.VSync, 0);
    OstrelLauncherCSettings now = s;
    now.WindowScale = 5;
    now.Volume = 10;
    now.input_source[0] = 2;
    // Three fields differ here, and the file must still match byte for byte.
    launcher_settings_save(&now, &s, f.g.get());
    EXPECT_EQ(f.file(), text);
}

} // namespace
