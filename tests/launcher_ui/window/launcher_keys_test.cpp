// The launcher from the keyboard and the pad, as a player uses it: the program with
// --launcher on this test's X server, keys typed through XTest from outside, pad buttons
// from the launcher's script, and the demo on screen once PLAY is activated.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "launcher_tree.h"
#include "support/child_process.h"
#include "window/demo_desktop.h"
#include "window/png_shot.h"

namespace {

using namespace demo_desktop;

struct KeysTree : ProductTree {
    KeysTree() { fs::copy(fs::path(VDZ_BINARY_DIR) / "assets", tree / "assets", fs::copy_options::recursive); }
    std::vector<std::string> launcher(const std::string& script, std::vector<std::string> env = {}) const {
        env.insert(env.end(), {"SDL_AUDIODRIVER=dummy", "PSX_LAUNCHER_BOOT_TIMING=1", "VAV_SCRIPT=" + script});
        return argv(env, {"--launcher"});
    }
};

// The launcher closed for play and the demo drew its first frame; then the run ends cleanly.
void expect_demo_started(Desktop& desk, vdz_test::RunningChild& child) {
    EXPECT_TRUE(child.wait_for_error_output("oui:backend_closed", 600, 100)) << "the launcher did not close\n"
                                                                             << child.err();
    EXPECT_TRUE(demo_on_screen(desk, child));
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
}

// Key events queued at the X server 2 ms apart, as a quick typist makes them: several
// taps fall in one frame of the launcher, and each has its own time, so that the window
// system does not take a release and the next press for a held key's repeat.
class Typist {
  public:
    Typist() : d_(XOpenDisplay(nullptr)) {}
    ~Typist() {
        if (d_) XCloseDisplay(d_);
    }
    void key(KeySym sym, bool down) {
        if (d_) XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, sym), down ? True : False, 2);
    }
    void tap(KeySym sym) {
        key(sym, true);
        key(sym, false);
    }
    void flush() {
        if (d_) XSync(d_, False);
    }

  private:
    ::Display* d_;
};

bool find_launcher_window(Desktop& desk, vdz_test::RunningChild& child) {
    bool found = false;
    for (int i = 0; i < 600 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    return found;
}

// No mouse and no Space: PLAY is the default focus, and Enter or keypad Enter activates it.
TEST(LauncherKeys, EnterOnTheFocusedPlayLaunchesTheDemo) {
    for (const KeySym enter : {XK_Return, XK_KP_Enter}) {
        SCOPED_TRACE(enter == XK_Return ? "Return" : "KP_Enter");
        Desktop desk;
        ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
        KeysTree t;
        const fs::path shot = t.tree / "dash.png";
        vdz_test::RunningChild child(t.launcher("wait:3;shot:" + shot.string() + ";wait:100000"));
        ASSERT_TRUE(child.wait_for_error_output("[dbg] shot -> ", 600, 100)) << child.err();
        ASSERT_TRUE(find_launcher_window(desk, child)) << "no launcher window";
        desk.focus();
        desk.tap(enter);
        expect_demo_started(desk, child);
    }
}

// The arrow moves the focus off PLAY; the pad's Start brings it back, and Enter then plays.
TEST(LauncherKeys, GamepadStartReturnsTheFocusToPlay) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    KeysTree t;
    vdz_test::RunningChild child(t.launcher("wait:3;key:Up;wait:3;key:Up;wait:3;padbutton:6;wait:3;key:Return;wait:100000",
                                            {"ZI1D482_SETTINGS_ACTIONS_TRACE=1"}));
    ASSERT_TRUE(child.wait_for_error_output("rehome=1", 600, 100)) << child.err();
    EXPECT_TRUE(child.wait_for_error_output("oui:backend_closed", 600, 100)) << child.err();
    // The launcher's trace of the launch button: the frame of Start found the focus elsewhere,
    // and the frame of Enter found it on PLAY and pressed it.
    const std::string err = child.err();
    const auto line_with = [&](const std::string& part) {
        const size_t at = err.find(part);
        return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
    };
    const std::string start = line_with("[zi1d482-trace] play backspace=0 enter=0 space=0 rehome=1");
    EXPECT_NE(start.find("focused_before=0"), std::string::npos) << "the arrows moved the focus away\n" << err;
    const std::string enter = line_with("[zi1d482-trace] play backspace=0 enter=1");
    EXPECT_NE(enter.find("focused_before=1"), std::string::npos) << err;
    EXPECT_NE(enter.find(" clicked=1"), std::string::npos) << err;
    expect_demo_started(desk, child);
}

// Without Start the arrows' focus stays where they put it: Enter acts there, not on PLAY.
TEST(LauncherKeys, WithoutStartEnterActsWhereTheArrowsLeftTheFocus) {
    KeysTree t;
    const auto r = vdz_test::run_child(
        t.launcher("wait:3;key:Up;wait:3;key:Up;wait:3;key:Return;wait:5;quit", {"ZI1D482_SETTINGS_ACTIONS_TRACE=1"}));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const size_t at = r.err.find("[zi1d482-trace] play backspace=0 enter=1");
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::string enter = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_NE(enter.find("focused_before=0"), std::string::npos) << enter;
    EXPECT_NE(enter.find(" clicked=0"), std::string::npos) << enter;
    EXPECT_EQ(r.out.find("tty: demo: running"), std::string::npos) << "the demo must not start";
    EXPECT_EQ(r.err.find("tty: demo: running"), std::string::npos) << "the demo must not start";
}

// Keys typed faster than the launcher draws, into the built-in browser's file field: End,
// a quick Ctrl+A, a name with two letters too many and two Backspaces. Only when every tap
// arrives does the field name an existing disc, so that "Use selected file" closes the
// browser and the game panel's File row shows the new name.
TEST(LauncherKeys, TapsShorterThanAFrameAllArriveInATextField) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server (run under xvfb-run)";
    launcher_test::LauncherTree t;
    fs::copy_file(t.tree / "demo.cue", t.tree / "other.cue");
    const fs::path no_dialogs = t.tree / "no-dialogs";
    fs::create_directories(no_dialogs);
    const fs::path open = t.shot("browser_open.png"), after = t.shot("browser_after.png");
    // The dashboard's "Browse For Disc (built-in)" opens the browser with its file field
    // focused; the script's second picture comes long after the keys and the click.
    vdz_test::RunningChild child({"env", "-u", "PSX_HEADLESS", "-u", "PSX_NO_LAUNCHER", "-u", "SDL_VIDEODRIVER", "-u",
                                  "VAV_SCRIPT", "-C", t.tree.root().string(), "VAVADADIZ_NO_FORWARD=1",
                                  "SDL_AUDIODRIVER=dummy", "PATH=" + no_dialogs.string(),
                                  "VAV_SCRIPT=wait:3;shot:" + t.shot("dash.png").string() + ";click:222,585;wait:3;shot:" +
                                      open.string() + ";wait:300;shot:" + after.string() + ";quit",
                                  t.program.string(), "--launcher"});
    ASSERT_TRUE(child.wait_for_error_output("[dbg] shot -> " + open.string(), 600, 100)) << child.err();
    ASSERT_TRUE(find_launcher_window(desk, child)) << "no launcher window";
    desk.focus();
    Typist keys;
    keys.tap(XK_End);
    keys.key(XK_Control_L, true);
    keys.tap(XK_a);
    keys.key(XK_Control_L, false);
    for (const KeySym k : {XK_o, XK_t, XK_h, XK_e, XK_r, XK_period, XK_c, XK_u, XK_e, XK_x, XK_x}) keys.tap(k);
    keys.tap(XK_BackSpace);
    keys.tap(XK_BackSpace);
    keys.flush();
    const auto click = vdz_test::run_child(
        {"xdotool", "mousemove", "--window", std::to_string(desk.window()), "303", "708", "click", "1"});
    ASSERT_EQ(click.exit_status, 0) << click.err;
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.exit_status, 0) << end.err;
    vdz_test::PngShot dash(t.shot("dash.png")), b(after);
    ASSERT_TRUE(dash.loaded() && b.loaded()) << end.err;
    int dimmed = 0, file_row = 0;
    for (int y = 20; y < 80; y += 4)
        for (int x = 120; x < 840; x += 9) {
            const unsigned char *p = dash.at(x, y), *q = b.at(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 12) ++dimmed;
        }
    for (int y = 452; y < 472; ++y)
        for (int x = 130; x < 240; ++x) {
            const unsigned char *p = dash.at(x, y), *q = b.at(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60) ++file_row;
        }
    EXPECT_EQ(dimmed, 0) << "the browser closed: the typed name was a disc";
    EXPECT_GT(file_row, 40) << "the File row reads the new name";
    launcher_test::keep(after);
}

} // namespace
