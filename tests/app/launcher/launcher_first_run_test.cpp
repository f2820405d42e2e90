// The launcher as `scripts/run.sh` opens it on a desktop: the product's folder under this
// test's X server, the program started with no switch of ours, pictures taken by the
// launcher's own script ("shot:"), clicks sent through xdotool, and the demo after PLAY.
// Pictures are checked at a few points for the theme's colours, never against stored ones.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "runtime_ui/launcher_theme.h"
#include "support/child_process.h"
#include "support/small_filesystem.h"
#include "support/strace_opens.h"
#include "support/temp_dir.h"
#include "window/demo_desktop.h"
#include "window/png_shot.h"
#include "window/start_from_slot.h"

namespace {

using namespace demo_desktop;

// The default launcher window and the PLAY button in it: 24 points of padding, a 210-point
// button whose 46 rows start 92 - 8 - 23 points above the bottom padding.
constexpr int kW = 1100, kH = 880;
constexpr int kPlayRight = kW - 24, kPlayLeft = kPlayRight - 210, kPlayTop = kH - 24 - 92 + 8 + 23;
constexpr int kPlayX = (kPlayLeft + kPlayRight) / 2, kPlayY = kPlayTop + 23;

// Points of the default window: the header's Settings and Mods buttons, the settings
// view's Display and Hotkeys tabs, the footer's "Skip launcher on boot" box.
constexpr const char* kSettings = "click:904,47";
constexpr const char* kMods = "click:1020,47";
constexpr const char* kDisplayTab = "click:150,124";
constexpr const char* kHotkeysTab = "click:242,124";
constexpr const char* kSkipBox = "click:40,818";
// The "Skip the launcher on boot?" dialog's "Skip on Boot" button.
constexpr const char* kSkipOnBoot = "click:547,496";
// The wizard of a title without its disc (PlayStation BIOS step, then the disc image):
// "Browse Disc", the built-in browser's "Use selected file" and "Cancel", "Continue to
// launcher", "Quit".
constexpr const char* kBrowseDisc = "click:502,531";
constexpr const char* kUseSelected = "click:303,725";
constexpr const char* kCancel = "click:464,725";
constexpr const char* kContinue = "click:363,734";
constexpr const char* kQuit = "click:539,734";

struct Tree : ProductTree {
    fs::path no_dialogs = tree / "no-dialogs";
    fs::path shots = tree / "shots";
    Tree() {
        fs::copy(fs::path(VDZ_BINARY_DIR) / "assets", tree / "assets", fs::copy_options::recursive);
        fs::create_directories(no_dialogs);
        fs::create_directories(shots);
    }
    // The run as scripts/run.sh makes it on a display: the program and the arguments given.
    std::vector<std::string> plain(const std::vector<std::string>& env, const std::vector<std::string>& args = {}) const {
        std::vector<std::string> a{"env",      "-u", "PSX_HEADLESS", "-u", "SDL_VIDEODRIVER", "-u", "PSX_NO_LAUNCHER",
                                   "-u",       "VAV_SCRIPT", "-u", "OSTREL_DISC_HINT", "-C", tree.root().string(),
                                   "VAVADADIZ_NO_FORWARD=1", "SDL_AUDIODRIVER=dummy", "PSX_LAUNCHER_BOOT_TIMING=1"};
        a.insert(a.end(), env.begin(), env.end());
        a.push_back(program.string());
        a.insert(a.end(), args.begin(), args.end());
        return a;
    }
    std::string shot(const char* name) const { return (shots / name).string(); }
    // One save state of the demo with its thumbnail, for the START FROM card.
    void start_from_fixture() const {
        fs::copy_file(fs::path(VDZ_BINARY_DIR) / "overlay_codegen_hash.h", tree / "overlay_codegen_hash.h");
        vdz_test::write_start_from_slot(tree.root(), 220, 60, 140);
    }
};

// Kept under the build folder for a person to look at after the run.
void keep_shot(const std::string& path) {
    std::error_code ec;
    const fs::path to = fs::path(VDZ_BINARY_DIR) / "launcher_shots";
    fs::create_directories(to, ec);
    fs::copy_file(path, to / fs::path(path).filename(), fs::copy_options::overwrite_existing, ec);
}

Rgb rgb(const LauncherRgba& c) {
    return {int(c.r * 255.0f + 0.5f), int(c.g * 255.0f + 0.5f), int(c.b * 255.0f + 0.5f)};
}

bool close_to(const Rgb& a, const Rgb& b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

std::string str(const Rgb& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

using vdz_test::PngShot;

Rgb pixel(const PngShot& s, int x, int y) {
    const unsigned char* p = s.at(x, y);
    return {p[0], p[1], p[2]};
}

// The theme's colour points of one shot: the backdrop's gradient at the left edge (bg_raised
// at 42 % of the height, bg at the bottom), a panel border crossing the middle column and,
// without a modal over it, PLAY's accent.
::testing::AssertionResult theme_points(const std::string& path, bool play_visible) {
    const LauncherTheme th = launcher_theme_by_name("psx");
    PngShot s(path);
    if (!s.loaded()) return ::testing::AssertionFailure() << "no picture at " << path;
    if (s.w != kW || s.h != kH) return ::testing::AssertionFailure() << path << " is " << s.w << "x" << s.h;
    keep_shot(path);
    const int dim = play_visible ? 8 : 255; // a modal dims the backdrop
    if (play_visible) {
        if (!close_to(pixel(s, 4, 370), rgb(th.bg_raised), dim))
            return ::testing::AssertionFailure() << path << ": backdrop " << str(pixel(s, 4, 370)) << " at the split";
        if (!close_to(pixel(s, 4, kH - 3), rgb(th.bg), dim))
            return ::testing::AssertionFailure() << path << ": backdrop " << str(pixel(s, 4, kH - 3)) << " at the bottom";
        if (!close_to(pixel(s, kPlayX, kPlayTop + 1), rgb(th.accent), 8))
            return ::testing::AssertionFailure() << path << ": PLAY " << str(pixel(s, kPlayX, kPlayTop + 1));
    }
    bool border = false;
    for (int y = 70; y < kH - 100 && !border; ++y)
        for (int x = 20; x < kW - 20 && !border; x += 1)
            border = x % 97 == 0 && close_to(pixel(s, x, y), rgb(th.border), 6);
    if (!border) return ::testing::AssertionFailure() << path << ": no panel border in the theme's colour";
    return ::testing::AssertionSuccess();
}

// The game window's whole picture as a PNG at path, kept with the launcher's shots; its
// size is the window's.
::testing::AssertionResult shoot_game_window(Desktop& desk, const std::string& path) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(desk.display(), desk.window(), &a)) return ::testing::AssertionFailure() << "no window";
    const std::vector<uint8_t> rgb = x_image_rgb(desk.display(), desk.window(), 0, 0, a.width, a.height);
    if (rgb.size() != size_t(a.width) * size_t(a.height) * 3) return ::testing::AssertionFailure() << "unreadable";
    if (!stbi_write_png(path.c_str(), a.width, a.height, 3, rgb.data(), a.width * 3))
        return ::testing::AssertionFailure() << "cannot write " << path;
    keep_shot(path);
    return ::testing::AssertionSuccess();
}

TEST(LauncherFirstRun, APlainRunOpensTheLauncherAndPlayStartsTheDemo) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    Tree t;
    t.start_from_fixture();
    const std::string script = "wait:10;shot:" + t.shot("dashboard.png") + ";" + kSettings + ";wait:4;shot:" +
                               t.shot("settings_general.png") + ";" + kDisplayTab + ";wait:4;shot:" +
                               t.shot("settings_display.png") + ";" + kHotkeysTab + ";wait:4;shot:" +
                               t.shot("settings_hotkeys.png") + ";view:controller;wait:4;shot:" +
                               t.shot("controller.png") + ";view:dashboard;wait:3;" + kMods + ";wait:4;shot:" +
                               t.shot("mods.png") + ";view:dashboard;wait:100000";
    vdz_test::RunningChild child(t.plain({"VAV_SCRIPT=" + script}));
    bool found = false;
    for (int i = 0; i < 600 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    ASSERT_TRUE(found) << "no window\n" << child.err();
    EXPECT_NE(desk.title().find(" - Launcher"), std::string::npos) << desk.title();
    ASSERT_TRUE(child.wait_for_error_output("mods.png", 900, 100)) << child.err();
    for (const char* name : {"dashboard.png", "settings_general.png", "settings_display.png", "settings_hotkeys.png",
                             "controller.png", "mods.png"})
        EXPECT_TRUE(theme_points(t.shot(name), true));

    const auto click = vdz_test::run_child({"xdotool", "mousemove", "--window", std::to_string(desk.window()),
                                            std::to_string(kPlayX), std::to_string(kPlayY), "click", "1"});
    ASSERT_EQ(click.exit_status, 0) << click.err;
    EXPECT_TRUE(child.wait_for_error_output("oui:backend_closed", 600, 100)) << "the launcher did not close\n"
                                                                             << child.err();
    ASSERT_TRUE(demo_on_screen(desk, child));
    EXPECT_EQ(desk.title().find(" - Launcher"), std::string::npos) << "the game's own window";
    EXPECT_TRUE(shoot_game_window(desk, t.shot("game_after_play.png")));
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
}

// SIGTERM while the launcher is up closes it as the player's close would: settings kept, the
// run over with status 0 and the signal named as how it ended.
TEST(LauncherFirstRun, SigtermClosesTheLauncherAndTheRunEndsWithStatusZero) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    Tree t;
    vdz_test::RunningChild child(t.plain({"VAV_SCRIPT=wait:10;shot:" + t.shot("before_sigterm.png") + ";wait:100000"}));
    ASSERT_TRUE(child.wait_for_error_output("before_sigterm.png", 900, 100)) << child.err();
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish(300); // a launcher that ignores it is killed after 30 s
    EXPECT_EQ(end.exit_status, 0) << "signal " << end.term_signal << "\n" << end.out << end.err;
    EXPECT_NE(end.out.find("vavadadiz: launcher closed; exiting.\n"), std::string::npos) << end.out;
    std::ifstream in(t.tree / "psx_last_run_report.json");
    ASSERT_TRUE(in) << "no last-run report";
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(report.is_discarded());
    EXPECT_EQ(report.value("exit_origin", ""), "signal_sigterm");
    EXPECT_EQ(report.value("reason", ""), "atexit");
}

// The product's folder on a file system with no room left: the launcher opens, PLAY starts
// the demo, and the mod choices that could not be saved are a notice naming the cause.
TEST(LauncherFirstRun, OnAFullDiskPlayStartsTheDemoWithANotice) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    Tree t;
    vdz_test::TempDir outside;
    vdz_test::SmallFilesystem disk{outside.path(), 64ull << 20};
    if (!disk.mounted()) GTEST_SKIP() << "no file system of our own here: " << disk.why_not();
    const fs::path folder = outside.path() / "product";
    fs::copy(t.tree.root(), folder, fs::copy_options::recursive);
    {
        std::ofstream game(folder / "vavadadiz.game.toml", std::ios::trunc);
        game << demo_product::product_game_toml(folder);
    }
    // A choice whose package this build lacks: the start writes state.toml afresh without it.
    fs::create_directories(folder / "mods");
    {
        std::ofstream state(folder / "mods" / "state.toml", std::ios::trunc);
        state << "format_version = 2\n\n[[package]]\nid = \"absent\"\nenabled = true\n";
    }
    vdz_test::fill_filesystem(outside.path(), 0);
    std::vector<std::string> argv = t.plain({"VAV_SCRIPT=wait:10;click:" + std::to_string(kPlayX) + "," +
                                             std::to_string(kPlayY) + ";wait:100000"});
    for (std::string& a : argv) {
        if (a == t.tree.root().string()) a = folder.string();
        if (a == t.program.string()) a = (folder / t.program.filename()).string();
    }
    vdz_test::RunningChild child(argv);
    ASSERT_TRUE(child.wait_for_error_output("oui:backend_closed", 900, 100)) << child.out() << child.err();
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running", 1200, 100)) << child.out() << child.err();
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
    EXPECT_EQ(end.err.find("start refused"), std::string::npos) << end.err;
    // The launcher's window was up and PLAY took the run on: its own boot marks, then the demo.
    ASSERT_NE(end.err.find("oui:backend_closed"), std::string::npos) << end.err;
    EXPECT_LT(end.err.find("oui:backend_closed"), end.err.find("tty: demo: running")) << end.err;
    EXPECT_NE(end.err.find("vavadadiz: mod choices not saved for the next start: cannot "), std::string::npos)
        << end.err;
    EXPECT_NE(end.err.find(": No space left on device\n"), std::string::npos) << end.err;
    for (const auto& e : fs::directory_iterator(folder / "mods"))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Whether a run's output shows the launcher's window: its boot timing marks or its end.
bool launcher_shown(const vdz_test::ChildResult& r) {
    return r.err.find("oui:") != std::string::npos || r.out.find("launcher closed") != std::string::npos;
}

// The disc a plain run starts with is opened once from the launcher to the running game: the
// hand-over's check before the window, the launcher's verdict on it and the admission after
// PLAY share one value, and the drive mounts that opening. Counted from strace's log; the
// replay identity's digest thread ("psx-digest") hashes the image beside that.
TEST(LauncherFirstRun, PlayOpensTheDiscImageOnce) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    Tree t;
    const fs::path trace = t.tree / "openat.trace";
    std::vector<std::string> argv = t.plain({"PSX_EXIT_AFTER_MS=1", "VAV_SCRIPT=wait:10;click:" +
                                                                        std::to_string(kPlayX) + "," +
                                                                        std::to_string(kPlayY) + ";wait:100000"});
    const auto at = std::find(argv.begin(), argv.end(), t.program.string());
    ASSERT_NE(at, argv.end());
    argv.insert(at, {VDZ_STRACE, "-f", "-qq", "-e", "trace=openat,prctl", "-o", trace.string()});
    const auto r = vdz_test::run_child(argv);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    ASSERT_TRUE(launcher_shown(r)) << r.out << r.err;
    ASSERT_NE(r.out.find("vavadadiz runtime: executing from PC="), std::string::npos) << r.out << r.err;
    const vdz_test::StraceOpens log(trace);
    ASSERT_TRUE(log.read()) << trace;
    const vdz_test::FileOpens image = log.of(t.tree / "demo.bin");
    EXPECT_EQ(image.opens, 1) << image.lines;
}

TEST(LauncherFirstRun, SkipOnBootHoldsUntilAskedForAndTheSwitchesNeverShowIt) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    Tree t;
    const auto r = vdz_test::run_child(t.plain({"VAV_SCRIPT=wait:10;" + std::string(kSkipBox) + ";wait:4;shot:" +
                                                t.shot("skip_dialog.png") + ";" + kSkipOnBoot + ";wait:3;quit"}));
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("vavadadiz: launcher closed; exiting."), std::string::npos) << r.out;
    EXPECT_TRUE(theme_points(t.shot("skip_dialog.png"), false));
    const std::string settings = vdz_test::read_file(t.tree / "settings.toml");
    EXPECT_NE(settings.find("skip_launcher = true"), std::string::npos) << settings;

    // The next plain run boots the demo without the window; a script that would quit the
    // launcher at once never runs.
    const std::vector<std::string> quick = {"PSX_EXIT_AFTER_MS=1", "VAV_SCRIPT=quit"};
    auto plain = vdz_test::run_child(t.plain(quick));
    EXPECT_EQ(plain.exit_status, 0) << plain.out << plain.err;
    EXPECT_FALSE(launcher_shown(plain)) << plain.out << plain.err;
    EXPECT_NE(plain.out.find("vavadadiz runtime: executing from PC="), std::string::npos) << plain.out;
    // --launcher brings it back over the setting.
    auto asked = vdz_test::run_child(t.plain(quick, {"--launcher"}));
    EXPECT_EQ(asked.exit_status, 0) << asked.out << asked.err;
    EXPECT_NE(asked.out.find("vavadadiz: launcher closed; exiting."), std::string::npos) << asked.out << asked.err;

    // Without the setting, each switch still keeps it away.
    std::string cleared = settings;
    cleared.replace(cleared.find("skip_launcher = true"), 20, "skip_launcher = false");
    t.tree.write("settings.toml", cleared);
    // As the dialog says: the setting turned back brings the launcher back.
    const auto again = vdz_test::run_child(t.plain(quick));
    EXPECT_EQ(again.exit_status, 0) << again.out << again.err;
    EXPECT_TRUE(launcher_shown(again)) << again.out << again.err;
    struct Switch {
        std::vector<std::string> env, args;
    };
    for (const Switch& s : {Switch{{"PSX_NO_LAUNCHER="}, {}}, Switch{{}, {"--no-launcher"}}, Switch{{}, {"--headless"}}}) {
        std::vector<std::string> env = quick;
        env.insert(env.end(), s.env.begin(), s.env.end());
        const auto run = vdz_test::run_child(t.plain(env, s.args));
        EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
        EXPECT_FALSE(launcher_shown(run)) << (s.args.empty() ? s.env[0] : s.args[0]) << "\n" << run.out << run.err;
    }
}

// A title whose game.toml names a disc that is not there.
struct MissingDiscTree : Tree {
    fs::path cue = tree / "discs/demo.cue";
    MissingDiscTree() {
        fs::create_directories(tree / "discs");
        fs::rename(tree / "demo.cue", cue);
        fs::rename(tree / "demo.bin", tree / "discs/demo.bin");
        std::string toml = vdz_test::read_file(tree / "vavadadiz.game.toml");
        const std::string named = (tree / "demo.cue").string();
        toml.replace(toml.find(named), named.size(), (tree / "missing.cue").string());
        tree.write("vavadadiz.game.toml", toml);
    }
    // No desktop dialog program on the PATH: the built-in browser answers.
    std::vector<std::string> env(const std::string& script) const {
        return {"PATH=" + no_dialogs.string(), "OSTREL_DISC_HINT=" + cue.string(), "VAV_SCRIPT=" + script};
    }
};

// A cancelled pick changes nothing; Quit ends the program with 0.
TEST(LauncherFirstRun, WithoutItsDiscTheWizardQuitsCleanly) {
    MissingDiscTree t;
    const auto r = vdz_test::run_child(t.plain(t.env("wait:10;" + std::string(kBrowseDisc) + ";wait:4;" + kCancel +
                                                     ";wait:4;shot:" + t.shot("wizard_cancelled.png") + ";" + kQuit +
                                                     ";wait:300")));
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("vavadadiz: launcher closed; exiting."), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(t.tree / "disc.cfg"));
    const LauncherTheme th = launcher_theme_by_name("psx");
    PngShot after(t.shot("wizard_cancelled.png"));
    ASSERT_TRUE(after.loaded()) << r.err;
    bool warn = false;
    for (int y = 520; y < 542; ++y)
        for (int x = 250; x < 310; ++x) warn = warn || close_to(pixel(after, x, y), rgb(th.warn), 24);
    EXPECT_TRUE(warn) << "the media step still reads Needed";
}

TEST(LauncherFirstRun, WithoutItsDiscTheWizardTakesItFromTheBuiltInBrowserAndPlayRunsIt) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    MissingDiscTree t;
    const std::string script = "wait:10;shot:" + t.shot("wizard.png") + ";" + kBrowseDisc + ";wait:4;shot:" +
                               t.shot("wizard_browser.png") + ";" + kUseSelected + ";wait:6;shot:" +
                               t.shot("wizard_disc_verified.png") + ";" + kContinue + ";wait:4;shot:" +
                               t.shot("wizard_done.png") + ";wait:100000";
    vdz_test::RunningChild child(t.plain(t.env(script)));
    ASSERT_TRUE(child.wait_for_error_output("wizard_done.png", 900, 100)) << child.err();
    EXPECT_TRUE(theme_points(t.shot("wizard.png"), false));
    EXPECT_TRUE(theme_points(t.shot("wizard_browser.png"), false));
    EXPECT_TRUE(theme_points(t.shot("wizard_done.png"), true)) << "the wizard closed";
    {
        // The wizard's "Needed" in the theme's warn colour before, "OK" in good after.
        const LauncherTheme th = launcher_theme_by_name("psx");
        PngShot before(t.shot("wizard.png")), after(t.shot("wizard_disc_verified.png"));
        ASSERT_TRUE(before.loaded() && after.loaded());
        bool warn = false, good = false;
        for (int y = 520; y < 542; ++y)
            for (int x = 250; x < 310; ++x) {
                warn = warn || close_to(pixel(before, x, y), rgb(th.warn), 24);
                good = good || close_to(pixel(after, x, y), rgb(th.good), 24);
            }
        EXPECT_TRUE(warn) << "media step Needed";
        EXPECT_TRUE(good) << "media step OK";
    }
    bool found = false;
    for (int i = 0; i < 600 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    ASSERT_TRUE(found);
    const auto click = vdz_test::run_child({"xdotool", "mousemove", "--window", std::to_string(desk.window()),
                                            std::to_string(kPlayX), std::to_string(kPlayY), "click", "1"});
    ASSERT_EQ(click.exit_status, 0) << click.err;
    EXPECT_TRUE(child.wait_for_error_output("oui:backend_closed", 600, 100)) << child.err();
    EXPECT_TRUE(demo_on_screen(desk, child));
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
    // The path as written, relative ones taken from the program's folder.
    std::string cfg = vdz_test::read_file(t.tree / "disc.cfg");
    while (!cfg.empty() && (cfg.back() == '\n' || cfg.back() == '\r')) cfg.pop_back();
    const fs::path named = fs::path(cfg).is_absolute() ? fs::path(cfg) : t.tree / cfg;
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(named, t.cue, ec)) << cfg;
}

} // namespace
