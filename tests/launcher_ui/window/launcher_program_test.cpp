// The launcher as the player starts it: the program in a tree with the build's BIOS, the
// demo's disc and the launcher's assets, run with --launcher on this test's X server.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher_tree.h"
#include "runtime_ui/launcher_theme.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using launcher_test::demo_game;
using launcher_test::LauncherTree;

// Cuts out each line that starts at a "[boot-timing]" tag and keeps it from "oui:" to its end, so
// the mark has to be the last thing on the line to compare equal. Lines without "oui:", such as
// the host: ones, are dropped, and the order of the log is kept.
std::vector<std::string> marks_of(const std::string& err) {
    std::vector<std::string> marks;
    size_t at = 0;
    while ((at = err.find("[boot-timing]", at)) != std::string::npos) {
        const size_t end = err.find('\n', at);
        const std::string line = err.substr(at, end - at);
        const size_t oui = line.find("oui:");
        if (oui != std::string::npos) marks.push_back(line.substr(oui));
        // Going on from the line's end keeps the same tag from being found again. A last line
        // without a newline makes end npos: substr then takes the rest of the text, and the next
        // find from npos ends the loop.
        at = end;
    }
    return marks;
}

TEST(LauncherProgram, SmokeFramesCloseTheWindowWithTheMarksInOrder) {
    LauncherTree t;
    const auto r = t.run({"VAV_SMOKE_FRAMES=3", "PSX_LAUNCHER_BOOT_TIMING=1"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::vector<std::string> want = {
        "oui:run_window:enter", "oui:platform_open:begin", "oui:platform_open:window+gl_ready",
        "oui:model+binds_ready", "oui:backend_run:begin", "oui:imgui_gl_ready", "oui:textures_loaded",
        "oui:fonts_built", "oui:first_swap", "oui:action_requested", "oui:input_closed", "oui:backend_closed",
        "oui:platform_closed"};
    // Comparing whole vectors makes a missing, doubled or swapped mark fail, not just an absent
    // one.
    EXPECT_EQ(marks_of(r.err), want) << r.err;
    // The bundled flag sheet loads and the colour emoji font is found; the line comes once.
    EXPECT_EQ(r.err.find("[oui] no flag sheet"), std::string::npos) << r.err;
    const std::string emoji_line = "[oui] color emoji backend: freetype+harfbuzz; flags: bundled sheet\n";
    const size_t at = r.err.find(emoji_line);
    EXPECT_NE(at, std::string::npos) << r.err;
    // The second search starts one character past the first hit. If there was no hit, npos + 1
    // wraps to 0, so this check passes and just the one above reports the missing line.
    EXPECT_EQ(r.err.find(emoji_line, at + 1), std::string::npos) << r.err;
    EXPECT_EQ(vdz_test::read_file(t.tree / "launcher-window.ini"),
              "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=880\n");
    EXPECT_NE(r.out.find("vavadadiz: launcher closed; exiting."), std::string::npos) << r.out;

    // The launcher's own variable decides the timing when it holds a value.
    const auto quiet = t.run({"VAV_SMOKE_FRAMES=1", "PSX_LAUNCHER_BOOT_TIMING=0", "VAV_BOOT_TIMING=1"});
    EXPECT_EQ(quiet.exit_status, 0) << quiet.err;
    // Looks for the bare tag rather than calling marks_of, so a stray host: line would fail here
    // too. LauncherTree::run unsets both timing variables first, so the outer environment has no
    // say.
    EXPECT_EQ(quiet.err.find("[boot-timing]"), std::string::npos) << quiet.err;
}

TEST(LauncherProgram, KeptWindowSizeOpensTheNextRun) {
    LauncherTree t;
    // Written without the "# Launcher dimensions" heading. The heading in the text read back below
    // shows that the run wrote the file anew and kept 900 x 700.
    t.tree.write("launcher-window.ini", "logical_width=900\nlogical_height=700\n");
    const auto r = t.run({"VAV_SMOKE_FRAMES=2"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(vdz_test::read_file(t.tree / "launcher-window.ini"),
              "# Launcher dimensions in logical UI units.\nlogical_width=900\nlogical_height=700\n");
}

TEST(LauncherProgram, BadOrUnwritableSizeFileAndMissingAssets) {
    {
        LauncherTree t;
        // A height of 700 is accepted in the test above, so the width of 199 is what makes this
        // file bad.
        t.tree.write("launcher-window.ini", "logical_width=199\nlogical_height=700\n");
        const auto r = t.run({"VAV_SMOKE_FRAMES=2"});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(vdz_test::read_file(t.tree / "launcher-window.ini").find("logical_width=1100\n"), std::string::npos)
            << "a bad file gives the default size";
    }
    {
        LauncherTree t;
        // A directory standing at the file's path makes opening it for writing fail even for root,
        // which removing write permission would not.
        fs::create_directories(t.tree / "launcher-window.ini");
        const auto r = t.run({"VAV_SMOKE_FRAMES=2"});
        EXPECT_EQ(r.exit_status, 0) << "a file that cannot be written is skipped:\n" << r.err;
    }
    {
        LauncherTree t;
        // The tree's constructor copied the assets in, so they are taken out again before the run.
        fs::remove_all(t.tree / "assets");
        const auto r = t.run({"VAV_SMOKE_FRAMES=2", "PSX_LAUNCHER_BOOT_TIMING=1"});
        EXPECT_EQ(r.exit_status, 0) << "no pictures and no fonts: empty textures, the default font\n" << r.err;
        EXPECT_NE(r.err.find("oui:fonts_built"), std::string::npos) << r.err;
    }
}

struct Rgb {
    int r, g, b;
};

TEST(LauncherProgram, BackdropOfThePlayStationTheme) {
    LauncherTree t;
    const fs::path shot = t.tree / "shots" / "bg.png";
    fs::create_directories(shot.parent_path());
    const auto r = t.run({"VAV_SCRIPT=wait:2;shot:" + shot.string() + ";quit"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    int w = 0, h = 0, n = 0;
    // Asking for 3 channels fixes the layout at three bytes a pixel whatever the PNG holds; n
    // receives the file's own channel count and is not used for the offsets.
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << r.err;
    EXPECT_EQ(w, 1100);
    EXPECT_EQ(h, 880);
    // Hand-worked from the theme: bg under a 10% accent glow at the top, bg_raised at the
    // split (42% down), bg at the bottom; read right of the dashboard's cards.
    const struct {
        int row;
        Rgb want;
    } rows[] = {{0, {14, 23, 44}}, {369, {16, 20, 31}}, {879, {10, 12, 20}}};
    for (const auto& c : rows) {
        // The size checks above are EXPECTs and let the test go on, so this guard keeps a smaller
        // picture from being read past its end: column 1088 needs a width of at least 1089.
        if (c.row >= h || w < 1089) break;
        // Row 369 is 42% of 880, 369.6, cut down. In a picture 1100 wide its pixel starts at byte
        // (369 * 1100 + 1088) * 3 = 1220964.
        const unsigned char* p = px + (static_cast<size_t>(c.row) * static_cast<size_t>(w) + 1088) * 3;
        EXPECT_NEAR(p[0], c.want.r, 3) << "row " << c.row;
        EXPECT_NEAR(p[1], c.want.g, 3) << "row " << c.row;
        EXPECT_NEAR(p[2], c.want.b, 3) << "row " << c.row;
    }
    stbi_image_free(px);
    // Kept for a look: the build's shot folder.
    std::error_code ec;
    // The error_code overloads report a failure in ec instead of throwing, and ec is not looked
    // at, so a failed copy does not change the test's result.
    fs::create_directories(fs::path(VDZ_BINARY_DIR) / "launcher_shots", ec);
    fs::copy_file(shot, fs::path(VDZ_BINARY_DIR) / "launcher_shots" / "bg.png", fs::copy_options::overwrite_existing, ec);
}

// Rows of the shot's pixel column x that show the theme's card outline colour.
int outline_rows(const unsigned char* px, int w, int h, int x, Rgb want) {
    // A vertical edge lying on column x counts with its whole length, a horizontal edge crossing
    // it just with its thickness; that difference tells the two layouts apart. x must be below w,
    // as nothing here checks it.
    int n = 0;
    for (int y = 0; y < h; ++y) {
        const unsigned char* p = px + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
        if (std::abs(p[0] - want.r) <= 2 && std::abs(p[1] - want.g) <= 2 && std::abs(p[2] - want.b) <= 2) ++n;
    }
    return n;
}

TEST(LauncherProgram, DashboardCardsStandInColumnsWhenWideAndStackWhenNarrow) {
    LauncherTree t;
    const fs::path wide = t.tree / "shots" / "dash_wide.png", narrow = t.tree / "shots" / "dash_narrow.png";
    fs::create_directories(wide.parent_path());
    const auto r = t.run({"VAV_SCRIPT=wait:3;shot:" + wide.string() + ";size:800x880;wait:3;shot:" + narrow.string() +
                          ";quit"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const LauncherTheme theme = launcher_theme_by_name("psx");
    // Rounds to the nearest byte: 0.18 * 255 = 45.9 gives 46, where a plain cast would give 45.
    const auto byte = [](float v) { return static_cast<int>(std::lround(v * 255.0f)); };
    const Rgb border{byte(theme.border.r), byte(theme.border.g), byte(theme.border.b)};
    // The body starts at the window padding; the right column 400 points and a gap further.
    const int left_x = static_cast<int>(theme.space_l);
    const int right_x = static_cast<int>(theme.space_l + 400.0f + theme.space_m);

    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(wide.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << r.err;
    // An ASSERT, because the columns read below, up to right_x + 607, have to lie inside the
    // picture.
    ASSERT_EQ(w, 1100);
    // Game on the left; controller, save and START FROM stacked on the right: long outlines.
    EXPECT_GT(outline_rows(px, w, h, left_x, border), 200);
    // The outlines of the three stacked cards add up in this one column, so the bound is for their
    // sum, about 100 rows a card.
    EXPECT_GT(outline_rows(px, w, h, right_x, border), 3 * 100);
    // A column 608 points wide that starts at right_x has its last pixel at right_x + 607, where
    // the cards' right edges stand.
    EXPECT_GT(outline_rows(px, w, h, right_x + 607, border), 3 * 100) << "608 points wide";
    stbi_image_free(px);

    px = stbi_load(narrow.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << r.err;
    ASSERT_EQ(w, 800);
    EXPECT_GT(outline_rows(px, w, h, left_x, border), 400) << "every card in one column";
    // In the narrow window this column falls inside the cards, so their side edges no longer lie
    // on it.
    EXPECT_LT(outline_rows(px, w, h, right_x, border), 20) << "only the cards' top and bottom edges cross";
    stbi_image_free(px);
    std::error_code ec;
    fs::create_directories(fs::path(VDZ_BINARY_DIR) / "launcher_shots", ec);
    for (const fs::path& shot : {wide, narrow})
        fs::copy_file(shot, fs::path(VDZ_BINARY_DIR) / "launcher_shots" / shot.filename(),
                      fs::copy_options::overwrite_existing, ec);
}

TEST(LauncherProgram, EnterOnPlayWithAMissingDiscWritesTheTraceLine) {
    LauncherTree t;
    // Replaces the constructor's game.toml, which names demo.cue, with one whose disc is not in
    // the tree.
    t.tree.write("game.toml", demo_game(t.tree / "missing.cue"));
    const struct {
        const char* value;
        bool traces;
    } cases[] = {{"1", true}, {"0", false}, {"00", true}};
    // "00" traces although its number is zero: the switch is judged as text, and of these values
    // just "0" turns it off.
    for (const auto& c : cases) {
        const auto r = t.run({std::string("ZI1D482_SETTINGS_ACTIONS_TRACE=") + c.value,
                              "VAV_SCRIPT=wait:2;key:Return;wait:2;quit"});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        const size_t at = r.err.find("[zi1d482-trace] play backspace=0 enter=1 ");
        EXPECT_EQ(at != std::string::npos, c.traces) << c.value << "\n" << r.err;
        // The silent case ends here; going on with npos would make substr throw.
        if (at == std::string::npos) continue;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        // enter=1 together with can_launch=0 shows that the key reached PLAY and that the launch
        // was held back.
        EXPECT_NE(line.find(" enabled=0 can_launch=0 "), std::string::npos) << line;
        EXPECT_NE(line.find(" rom_present=0 "), std::string::npos) << line;
        EXPECT_NE(line.find(" clicked=0 "), std::string::npos) << line;
    }
}

TEST(LauncherProgram, SkipLauncherOnBootAsksFirstThenIsSaved) {
    LauncherTree t;
    // The box sits at the footer's left, the dialog's "Skip on Boot" right of its "Cancel".
    const auto r = t.run({"VAV_SCRIPT=wait:3;click:40,818;wait:3;click:547,496;wait:3;quit"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("vavadadiz: launcher closed; exiting."), std::string::npos) << r.out;
    EXPECT_NE(vdz_test::read_file(t.tree / "settings.toml").find("skip_launcher = true"), std::string::npos)
        << vdz_test::read_file(t.tree / "settings.toml");
    // Only asking: the box alone, answered with Cancel, leaves the setting off.
    LauncherTree u;
    // A second tree, so the setting saved by the run above cannot be found here. Cancel is in the
    // same button row, y 496, at x 401 instead of 547.
    const auto c = u.run({"VAV_SCRIPT=wait:3;click:40,818;wait:3;click:401,496;wait:3;quit"});
    EXPECT_EQ(c.exit_status, 0) << c.err;
    EXPECT_EQ(vdz_test::read_file(u.tree / "settings.toml").find("skip_launcher = true"), std::string::npos);
}

TEST(LauncherProgram, NetplayRecordWithoutATableIsRefusedWithoutAWindow) {
    LauncherTree t;
    const fs::path rec = t.tree / "np" / "rec";
    t.tree.write("np/rec", "{\"session\":7}");
    const auto r = t.run({"OSTREL_NETPLAY_LAUNCH=" + rec.string(), "PSX_LAUNCHER_BOOT_TIMING=1"});
    // A refusal still ends with status 0; the reason is found in the error output and in the
    // .status file beside the record.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string why =
        "this build of the game cannot start a match it did not negotiate itself; update the game";
    EXPECT_NE(r.err.find("netplay handoff: " + why + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(vdz_test::read_file(rec.string() + ".status"), "{\"ok\":false,\"why\":\"" + why + "\"}\n");
    // Boot timing was switched on for this run, so an empty list means that no launcher step ran,
    // not that the marks were muted.
    EXPECT_TRUE(marks_of(r.err).empty()) << "no window opened:\n" << r.err;
    EXPECT_FALSE(fs::exists(t.tree / "launcher-window.ini"));
}

TEST(LauncherProgram, PlainRunOpensTheLauncherUnlessPsxNoLauncherIsSet) {
    LauncherTree t;
    // The empty list replaces the default "--launcher", so the program gets no arguments.
    const auto shown = t.run({"PSX_LAUNCHER_BOOT_TIMING=1", "VAV_SMOKE_FRAMES=2"}, {});
    EXPECT_FALSE(marks_of(shown.err).empty()) << shown.err;
    // marks_of drops host: marks, so this one is searched for in the raw text.
    EXPECT_NE(shown.err.find("host:before_run_window"), std::string::npos) << shown.err;
    const auto r = t.run({"PSX_NO_LAUNCHER=1", "PSX_LAUNCHER_BOOT_TIMING=1", "PSX_EXIT_AFTER_MS=1",
                          "PSX_FAIL_FAST_UNKNOWN_DISPATCH=0"},
                         {});
    EXPECT_TRUE(marks_of(r.err).empty()) << r.err;
    EXPECT_EQ(r.err.find("host:before_run_window"), std::string::npos) << r.err;
    // This mark proves that timing was on in the second run, which gives the two absences above
    // their meaning.
    EXPECT_NE(r.err.find("host:main_enter"), std::string::npos) << r.err;
}

} // namespace
