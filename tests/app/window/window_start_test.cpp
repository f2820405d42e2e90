// The game window, audio and presentation stage as a player's run meets it: the program in
// a folder tree with the build's BIOS and the demo's disc, on the X server this suite runs
// under (Xvfb), with no display at all, or headless. The X server reports every top-level
// window the program creates and maps; nothing here waits on a clock.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/game_config_apply.h"
#include "app/stages/machine_start.h"
#include "app/stages/run_settings.h"
#include "app/stages/startup_flags.h"
#include "app/stages/startup_options.h"
#include "app/stages/window_start.h"
#include "frontend/audio/audio_output.h"
#include "platform/platform_gl.h"
#include "platform/png_writer.h"
#include "frontend/present/present_paths.h"
#include "frontend/video/live_video.h"
#include "gpu/renderer.h"
#include "program_tree.h"
#include "support/debug_client.h"
#include "support/running_child.h"
#include "support/temp_dir.h"
#include "x_image.h"
#include "support/demo_sites.h"

namespace {

namespace fs = std::filesystem;

// The run stage began: the window stage let the session go on.
const std::string kStarted = "vavadadiz runtime: executing from PC=0xBFC00000\n";

std::string demo_game(const fs::path& disc, const std::string& video) {
    return "[game]\nname = \"vavadadiz demo\"\nid = \"VDZD-00042\"\nregion = \"NTSC-U\"\nexe = \"" VDZ_DEMO_EXE
           "\"\ndisc = \"" +
           disc.string() + "\"\ndisc_serials = [\"VDZD-00042\"]\n[video]\n" + video + "[ravedailer]\nseeds = \"" +
           VDZ_SOURCE_DIR "/demo/seeds.toml\"\n" + vdz_test::demo_ravedailer_sites() + vdz_test::demo_cull_sites();
}

enum class DisplayKind { XServer, NoDisplay };

// The program at the root of a tree with the build's OpenBIOS and the demo's disc.
struct WindowTree {
    app_test::ProgramTree tree;
    fs::path program = tree.place_program("vavadadiz");
    explicit WindowTree(const std::string& video = "renderer = \"opengl\"\n") {
        fs::create_directories(tree / "bios");
        fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bios/openbios.bin");
        for (const char* file : {"demo.cue", "demo.bin"})
            fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / file, tree / file);
        tree.write("game.toml", demo_game(tree / "demo.cue", video));
    }
    // The variables given are set after the ones inherited are taken away.
    vdz_test::ChildResult run(DisplayKind display, const std::vector<std::string>& args,
                              const std::vector<std::string>& env = {}) const {
        std::vector<std::string> argv{"env"};
        if (display == DisplayKind::NoDisplay) argv.insert(argv.end(), {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
        argv.insert(argv.end(), {"-u", "PSX_HEADLESS", "-u", "SDL_VIDEODRIVER", "-C", tree.root().string(),
                                 "VAVADADIZ_NO_FORWARD=1", "PSX_NO_LAUNCHER=1", "PSX_EXIT_AFTER_MS=1",
                                 "PSX_FAIL_FAST_UNKNOWN_DISPATCH=0"});
        argv.insert(argv.end(), env.begin(), env.end());
        argv.push_back(program.string());
        argv.insert(argv.end(), args.begin(), args.end());
        return vdz_test::run_child(argv);
    }
};

// The top-level windows created on the X server while it watches, with whether each was
// mapped. Events reach this connection in the order the server made them, so after the
// program has exited one round trip brings all of its windows.
class XWatch {
  public:
    struct Seen {
        int width = 0;
        int height = 0;
        bool mapped = false;
        bool destroyed = false;
    };
    XWatch() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        // A window may go between the event and a request on it: that is no reason to end.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~XWatch() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    std::map<unsigned long, Seen> collect() {
        std::map<unsigned long, Seen>& seen = seen_;
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == CreateNotify) {
                seen[e.xcreatewindow.window].width = e.xcreatewindow.width;
                seen[e.xcreatewindow.window].height = e.xcreatewindow.height;
            } else if (e.type == MapNotify && seen.count(e.xmap.window)) {
                seen[e.xmap.window].mapped = true;
            } else if (e.type == DestroyNotify && seen.count(e.xdestroywindow.window)) {
                seen[e.xdestroywindow.window].destroyed = true;
            }
        }
        return seen;
    }
    std::vector<Seen> mapped() {
        std::vector<Seen> out;
        for (const auto& [id, s] : collect())
            if (s.mapped) out.push_back(s);
        return out;
    }
    // A mapped window of that size seen so far; 0 when none.
    unsigned long mapped_of_size(int width, int height) {
        for (const auto& [id, s] : collect())
            if (s.mapped && !s.destroyed && s.width == width && s.height == height) return id;
        return 0;
    }

    // The window's picture as RGB rows; empty when it cannot be read.
    std::vector<uint8_t> grab(unsigned long window, int width, int height) {
        return x_image_rgb(display_, window, 0, 0, width, height);
    }

    struct Place {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Place&) const = default;
    };
    // Where the window is on the screen and its size; all zero when it cannot be read.
    Place place(unsigned long window) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display_, window, &a)) return {};
        ::Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        return Place{x, y, a.width, a.height};
    }
    Place screen() {
        const int s = DefaultScreen(display_);
        return Place{0, 0, DisplayWidth(display_, s), DisplayHeight(display_, s)};
    }
    // A key pressed and let go on the window, as the server delivers keys to it.
    void tap(unsigned long window, unsigned long keysym) {
        XEvent e{};
        e.xkey.display = display_;
        e.xkey.window = window;
        e.xkey.root = DefaultRootWindow(display_);
        e.xkey.keycode = XKeysymToKeycode(display_, keysym);
        e.xkey.same_screen = True;
        e.xkey.time = CurrentTime;
        e.xkey.type = KeyPress;
        XSendEvent(display_, window, True, KeyPressMask, &e);
        e.xkey.type = KeyRelease;
        XSendEvent(display_, window, True, KeyReleaseMask, &e);
        XSync(display_, False);
    }
    // Whether a window manager announces itself on the root window.
    bool managed() {
        const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &left, &data);
        if (data) XFree(data);
        return count == 1;
    }

  private:
    ::Display* display_;
    std::map<unsigned long, Seen> seen_;
};

::testing::AssertionResult has(const std::string& all, const std::string& text) {
    if (all.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing: " << text << "\nin:\n" << all;
}

TEST(WindowStart, NoDisplayWithoutHeadlessIsRefused) {
    WindowTree t;
    const auto r = t.run(DisplayKind::NoDisplay, {});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_TRUE(has(r.err, "SDL_Init failed: "));
    EXPECT_TRUE(has(r.err, "vavadadiz: start refused (video_init)\n"));
    EXPECT_EQ(r.out.find(kStarted), std::string::npos) << "nothing after the refusal runs";
    EXPECT_EQ(r.out.find("headless frontend enabled"), std::string::npos);
}

TEST(WindowStart, AHeadlessRunOpensNoWindow) {
    XWatch watch;
    ASSERT_TRUE(watch.ok()) << "the suite runs under an X server";
    WindowTree t;
    const auto r = t.run(DisplayKind::XServer, {"--headless"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "vavadadiz: headless frontend enabled\n"));
    EXPECT_TRUE(has(r.out, kStarted));
    EXPECT_EQ(r.err.find("start refused"), std::string::npos) << r.err;
    EXPECT_TRUE(watch.collect().empty()) << "a headless run makes no window at all";
}

// The window a run opens: the configured width, the height of the display aspect.
TEST(WindowStart, TheGameWindowOpensAtItsConfiguredSize) {
    struct Case {
        const char* video;
        std::vector<std::string> env;
        int width, height;
    };
    const Case cases[] = {
        // No width configured: two 240-line steps of a 1024-line screen, 4:3.
        {"renderer = \"opengl\"\n", {}, 640, 480},
        {"renderer = \"software\"\nwindow_width = 800\n", {}, 800, 600},
        {"renderer = \"vulkan\"\nwindow_width = 1000\n", {}, 1000, 750},
        // No audio device: the game runs silent.
        {"renderer = \"opengl\"\nwindow_width = 960\n", {"SDL_AUDIODRIVER=no-such-driver"}, 960, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        XWatch watch;
        ASSERT_TRUE(watch.ok());
        WindowTree t(c.video);
        const auto r = t.run(DisplayKind::XServer, {}, c.env);
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_TRUE(has(r.out, kStarted));
        EXPECT_EQ(r.err.find("start refused"), std::string::npos) << r.err;
        // SDL's 2D renderer may remake an OpenGL window for a context of its own: every
        // window shown has the game window's size.
        const auto mapped = watch.mapped();
        ASSERT_FALSE(mapped.empty()) << r.out << r.err;
        for (const auto& m : mapped) {
            EXPECT_EQ(m.width, c.width);
            EXPECT_EQ(m.height, c.height);
        }
    }
}

// Vulkan asked for in the settings file (not on the command line): the renderer starts on
// the window and draws the game.
TEST(WindowStart, VulkanFromTheSettingsStartsTheVulkanRenderer) {
    XWatch watch;
    ASSERT_TRUE(watch.ok());
    WindowTree t("renderer = \"vulkan\"\n");
    const auto r = t.run(DisplayKind::XServer, {});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, kStarted));
    EXPECT_TRUE(has(r.out, "vavadadiz: renderer = vulkan (vulkan)")) << r.out;
    EXPECT_FALSE(has(r.out, "requested but unavailable")) << r.out;
    EXPECT_NE(r.out.find("vavadadiz: vulkan: instance/device"), std::string::npos) << r.out << r.err;
}

TEST(WindowStart, AHiddenWindowStartsWindowedWhateverTheSettings) {
    XWatch watch;
    ASSERT_TRUE(watch.ok());
    WindowTree t;
    t.tree.write("settings.toml", "[video]\nfullscreen = 1\n");
    const auto r = t.run(DisplayKind::XServer, {"--hidden-window"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Fullscreen setup failed"), std::string::npos) << r.err;
    const auto seen = watch.collect();
    bool game_window = false;
    for (const auto& [id, s] : seen) {
        EXPECT_FALSE(s.mapped) << "a hidden window is never shown";
        game_window = game_window || (s.width == 640 && s.height == 480);
    }
    EXPECT_TRUE(game_window) << "created at its windowed size, not the screen's";
}

// Without a window for the hidden OpenGL run, the run ends rather than falling back to
// another renderer.
TEST(WindowStart, HiddenOpenGlRefusesToFallBack) {
    struct Case {
        DisplayKind display;
        std::vector<std::string> env;
        const char* line;
    };
    const Case cases[] = {
        {DisplayKind::NoDisplay, {}, "vavadadiz: hidden OpenGL SDL init failed: "},
        // A video driver without OpenGL windows.
        {DisplayKind::XServer, {"SDL_VIDEODRIVER=dummy"}, "vavadadiz: hidden OpenGL window failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        XWatch watch;
        ASSERT_TRUE(watch.ok());
        WindowTree t;
        const auto r = t.run(c.display, {"--headless-opengl"}, c.env);
        EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
        EXPECT_TRUE(has(r.err, c.line));
        EXPECT_EQ(r.err.find("start refused"), std::string::npos) << "no refusal record";
        EXPECT_EQ(r.out.find(kStarted), std::string::npos);
        EXPECT_TRUE(watch.mapped().empty());
    }
}

// SDL's dummy driver makes no OpenGL windows: the game still opens, in software.
TEST(WindowStart, AnOpenGlWindowTheDriverCannotMakeFallsBackToAPlainOne) {
    WindowTree t;
    const auto r = t.run(DisplayKind::XServer, {}, {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.err, "vavadadiz: OpenGL window unavailable ("));
    EXPECT_TRUE(has(r.out, kStarted));
}

// The stage in this process, on this suite's X server, with the values the machine start
// leaves for a session.
class WindowStageHere : public ::testing::Test {
  protected:
    void SetUp() override {
        psx::app::startup_options_defaults(opts_);
        g_headless = g_hidden_gl_context = g_hidden_window = 0;
    }
    void TearDown() override {
        psx::app::window_stage_release();
        psx::frontend::audio_output_reset_for_tests();
    }
    // The machine start's values for a backend, a scale and a netplay match.
    static void machine(int backend, int scale, bool netplay) {
        psx::app::MachineSession& m = psx::app::machine_session();
        m = psx::app::MachineSession{};
        m.backend = backend;
        m.netplay_sim = netplay;
        m.dual_raster = netplay && backend == 1;
        gr_set_backend(backend);
        gr_set_scale(scale);
        m.internal_scale = m.requested_scale = scale;
    }
    vdz_test::TempDir dir_;
    std::string argv0_ = (dir_.path() / "vavadadiz").string();
    StartupOptions opts_{};
    psx::app::GameStartValues start_;
    psx::app::RunSettings run_;
};

// Without an OpenGL context the software path presents: 480 lines a scale step at 4:3, a
// texture of 640 x 576 a step, the software rasteriser's steps (at most 4) or 1x in a match.
TEST_F(WindowStageHere, WithoutAnOpenGlContextTheSoftwarePathTakesOver) {
    struct Case {
        const char* what;
        int backend, scale;
        bool netplay;
        int logical_width, texture_width, texture_height;
        bool force_cpu_present;
    };
    const Case cases[] = {
        {"OpenGL at 6x", 1, 6, false, 2560, 2560, 2304, true},
        {"OpenGL in a match", 1, 6, true, 640, 640, 576, true},
        {"software at 3x", 0, 3, false, 1920, 1920, 1728, false},
    };
    // The window opens, but no OpenGL context can be made on it.
    psx::platform::GlDriver refusing = psx::platform::gl_driver();
    refusing.create_context = [](psx::platform::Window*, bool) -> void* { return nullptr; };
    refusing.error = []() -> const char* { return "no context in this test"; };
    psx::platform::gl_set_driver(&refusing);
    struct DriverBack {
        ~DriverBack() { psx::platform::gl_set_driver(nullptr); }
    } driver_back;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine(c.backend, c.scale, c.netplay);
        psx::app::SessionSetup s{opts_, start_, run_, argv0_.c_str(), c.netplay, {}, {}, {}, 0};
        ASSERT_EQ(psx::app::window_start_run(s), -1);
        const psx::app::WindowStage& stage = psx::app::window_stage();
        EXPECT_NE(stage.window, nullptr);
        EXPECT_FALSE(stage.gl_context);
        EXPECT_TRUE(stage.software_present);
        EXPECT_EQ(gr_backend(), 0);
        EXPECT_EQ(psx::app::machine_session().force_cpu_present, c.force_cpu_present);
        EXPECT_FALSE(psx::app::machine_session().dual_raster);
        EXPECT_EQ(stage.logical_width, c.logical_width);
        EXPECT_EQ(psx::frontend::present_stats().logical_width, c.logical_width);
        EXPECT_EQ(psx::frontend::present_stats().texture_width, c.texture_width);
        EXPECT_EQ(psx::frontend::present_stats().texture_height, c.texture_height);
        EXPECT_EQ(psx::frontend::window_mode(), psx::frontend::kWindowed);
        psx::app::window_stage_release();
    }
    EXPECT_TRUE(fs::exists(dir_.path() / "input.ini")) << "input.ini is read beside the program";
}

TEST_F(WindowStageHere, AHeadlessRunMakesNoWindow) {
    machine(0, 1, false);
    g_headless = 1;
    psx::app::SessionSetup s{opts_, start_, run_, argv0_.c_str(), false, {}, {}, {}, 0};
    ASSERT_EQ(psx::app::window_start_run(s), -1);
    EXPECT_EQ(psx::app::window_stage().window, nullptr);
    EXPECT_FALSE(psx::app::window_stage().audio_opened);
    g_headless = 0;
}

// The README's run on a display: the program with the title's compiled code beside it opens
// its window and shows the demo's first picture, the 320 x 240 frame doubled into 640 x 480.
// Points inside its static regions carry the demo's 24-bit constants as the 15-bit frame
// buffer keeps them (the low three bits of each channel lost, at most 7 off once widened).
// The demo in a 640x480 software window on the X server, with its compiled code beside it.

// The program run on the desktop straight into the game, in its folder: the start of every
// such argument vector (environment entries and the program follow).
std::vector<std::string> desktop_run_env(const fs::path& root) {
    return {"env", "-u", "PSX_HEADLESS", "-u", "SDL_VIDEODRIVER", "-C", root.string(), "VAVADADIZ_NO_FORWARD=1",
            "PSX_NO_LAUNCHER=1", "SDL_AUDIODRIVER=dummy"};
}

class GameWindow : public ::testing::Test {
protected:
    const std::string video = "renderer = \"software\"\nwindow_width = 640\n";
    XWatch watch;
    WindowTree t{video};
    std::unique_ptr<vdz_test::RunningChild> child;

    // What the player adds to the command line, the environment and the game's [video].
    virtual std::vector<std::string> extra_args() const { return {}; }
    virtual std::vector<std::string> extra_env() const { return {}; }
    virtual std::string video_settings() const { return video; }
    // A program the run starts under (strace), before the product's own name.
    virtual std::vector<std::string> wrapper() const { return {}; }
    // The player's SIGTERM, to the product itself.
    virtual void end_with_sigterm() { child->send(SIGTERM); }

    void SetUp() override {
        ASSERT_TRUE(watch.ok());
        fs::copy(VDZ_PROGRAM_CACHE_DIR, t.tree / "cache", fs::copy_options::recursive);
        t.tree.write("game.toml", demo_game(t.tree / "demo.cue", video_settings()) + "[runtime]\noverlay_cache = true\n");
        std::vector<std::string> argv = desktop_run_env(t.tree.root());
        for (const std::string& e : extra_env()) argv.push_back(e);
        for (const std::string& w : wrapper()) argv.push_back(w);
        argv.push_back(t.program.string());
        for (const std::string& a : extra_args()) argv.push_back(a);
        child = std::make_unique<vdz_test::RunningChild>(argv);
        ASSERT_TRUE(child->wait_for_output(kStarted)) << child->out() << child->err();
    }

    void expect_first_picture_then_sigterm_ends_the_run(const char* png_name);
};

// The demo's first picture in the window at the software test's points, then SIGTERM.
void GameWindow::expect_first_picture_then_sigterm_ends_the_run(const char* png_name) {
    auto& child = *this->child;

    struct Point {
        const char* what;
        int x, y;        // in the window
        uint32_t colour; // 0xBBGGRR, as the demo writes it
    };
    const Point points[] = {
        {"background, top left", 8, 8, 0x302010u},
        {"background, top right", 624, 16, 0x302010u},
        {"flat rectangle", (16 + 24) * 2, (16 + 16) * 2, 0x40C0E0u},
    };
    auto close_to = [](const std::vector<uint8_t>& rgb, const Point& p) {
        const size_t at = (size_t(p.y) * 640 + size_t(p.x)) * 3;
        for (int c = 0; c < 3; ++c) {
            const int want = int((p.colour >> (8 * c)) & 0xFF);
            if (std::abs(int(rgb[at + c]) - want) > 8) return false;
        }
        return true;
    };
    std::vector<uint8_t> rgb;
    bool shown = false;
    // Bounded: about 30 s of polls for the window and its first picture.
    for (int poll = 0; poll < 600 && !shown; ++poll) {
        if (const unsigned long id = watch.mapped_of_size(640, 480)) {
            rgb = watch.grab(id, 640, 480);
            shown = !rgb.empty();
            for (const Point& p : points) shown = shown && close_to(rgb, p);
        }
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const fs::path png = fs::current_path() / png_name;
    if (!rgb.empty()) psx::platform::png_write_rgb(png, rgb.data(), 640, 480, nullptr);
    ASSERT_TRUE(shown) << "the picture (kept as " << png << ") lacks the demo's colours\n" << child.err();

    end_with_sigterm();
    const auto r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << "signal " << r.term_signal << "\n" << r.out << r.err;
    for (const auto& entry : fs::recursive_directory_iterator(t.tree.root()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(GameWindow, TheDemosFirstPictureIsOnScreenAndSigtermEndsTheRun) {
    expect_first_picture_then_sigterm_ends_the_run("demo_first_picture.png");
    EXPECT_EQ(child->out().find("vavadadiz: OpenGL context created"), std::string::npos) << "software asked";
}

// The player asks for OpenGL on the command line: the window gets its context and the demo's
// first picture comes through the OpenGL present path (Mesa's software rasteriser).
class GameWindowOpenGl : public GameWindow {
  protected:
    std::vector<std::string> extra_args() const override { return {"--renderer", "opengl"}; }
};

TEST_F(GameWindowOpenGl, TheDemosFirstPictureIsOnScreenAndSigtermEndsTheRun) {
    expect_first_picture_then_sigterm_ends_the_run("demo_first_picture_opengl.png");
    const std::string& out = child->out();
    EXPECT_NE(out.find("vavadadiz: OpenGL context created ("), std::string::npos) << out;
    EXPECT_NE(out.find("vavadadiz: GL GPU pipeline ready ("), std::string::npos) << out;
    EXPECT_EQ(out.find("GL pipeline init failed"), std::string::npos) << out;
}

// The render thread and the present thread as a player turns them on: the emulator thread
// records, the render thread draws and the present thread swaps, and the picture is the
// same demo picture.
class GameWindowOpenGlRenderThread : public GameWindowOpenGl {
  protected:
    std::vector<std::string> extra_env() const override {
        return {"PSX_RENDER_THREAD=1", "PSX_PRESENT_THREAD=1", "PSX_FRAME_REPORT_MS=250"};
    }
};

TEST_F(GameWindowOpenGlRenderThread, TheDemoIsDrawnOnTheRenderThreadAndSwappedOnThePresentThread) {
    auto& child = *this->child;
    // Bounded: about 60 s of polls for a frame report in which the render thread worked.
    double busy = 0;
    for (int poll = 0; poll < 300 && busy <= 0; ++poll) {
        child.wait_for_output("\x01", 1, 200);
        const std::string& out = child.out();
        for (size_t at = out.find("render_busy="); at != std::string::npos; at = out.find("render_busy=", at + 1))
            busy = std::max(busy, std::atof(out.c_str() + at + 12));
    }
    EXPECT_GT(busy, 0.0) << child.out();
    expect_first_picture_then_sigterm_ends_the_run("demo_first_picture_render_thread.png");
    const std::string& out = child.out();
    EXPECT_NE(out.find("vavadadiz: present thread on (3 slots)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("vavadadiz: render thread on (OpenGL, "), std::string::npos) << out;
}

// A planned exit with the render thread drawing: SIGTERM leaves through exit(), whose static
// destructors and Mesa's teardown would pull the renderer's state from under a thread still
// drawing (a generated frame's lists, the context), so the render thread is joined first. Seen
// in strace's log: the thread named vdz-render ends by its own exit, before the process's
// exit_group, instead of being taken down with it.
class GameWindowOpenGlRenderThreadExit : public GameWindowOpenGl {
  protected:
    fs::path trace = t.tree / "exit.trace";
    std::vector<std::string> extra_env() const override {
        return {"PSX_RENDER_THREAD=1", "PSX_FRAME_GEN=1", "PSX_FRAME_GEN_FORCE=1", "PSX_FRAME_GEN_METHOD=reprojection"};
    }
    std::vector<std::string> wrapper() const override {
        return {VDZ_STRACE, "-f", "-qq", "-e", "trace=execve,prctl,exit,exit_group", "-o", trace.string()};
    }
    // strace would take the signal for itself and let the program run on: the product's pid is
    // the one strace's log shows starting it.
    void end_with_sigterm() override {
        std::ifstream in(trace);
        std::string line;
        pid_t pid = 0;
        while (pid == 0 && std::getline(in, line))
            if (line.find(" execve(\"" + t.program.string() + "\"") != std::string::npos) pid = std::stoi(line);
        ASSERT_GT(pid, 0) << "the product's start is not in " << trace;
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
    }
};

TEST_F(GameWindowOpenGlRenderThreadExit, SigtermJoinsTheRenderThreadBeforeTheProcessExits) {
    expect_first_picture_then_sigterm_ends_the_run("demo_first_picture_render_thread_exit.png");
    std::ifstream in(trace);
    ASSERT_TRUE(in) << trace;
    std::string render_tid, line, log;
    int render_exit = -1, group_exit = -1, at = 0;
    while (std::getline(in, line)) {
        log += line + "\n";
        const std::string tid = line.substr(0, line.find(' '));
        if (line.find("PR_SET_NAME, \"vdz-render\"") != std::string::npos) render_tid = tid;
        if (!render_tid.empty() && tid == render_tid && line.find(" exit(") != std::string::npos) render_exit = at;
        if (line.find(" exit_group(") != std::string::npos) group_exit = at; // the last: child processes end first
        ++at;
    }
    ASSERT_FALSE(render_tid.empty()) << "no render thread\n" << log;
    ASSERT_GE(group_exit, 0) << log;
    EXPECT_GE(render_exit, 0) << "the render thread was taken down by the process's exit\n" << log;
    EXPECT_LT(render_exit, group_exit) << log;
}

// Smooth motion as a player turns it on with the render thread: every frame is recorded and
// planned on the render thread, and the picture is still the demo's.
class GameWindowOpenGlFrameGen : public GameWindowOpenGl {
  protected:
    std::vector<std::string> extra_env() const override { return {"PSX_RENDER_THREAD=1", "PSX_FRAME_GEN=1"}; }
};

TEST_F(GameWindowOpenGlFrameGen, RecordsFramesAndStillShowsTheDemo) {
    expect_first_picture_then_sigterm_ends_the_run("demo_first_picture_frame_gen.png");
    const std::string& out = child->out();
    EXPECT_NE(out.find("vavadadiz: render thread on (OpenGL, "), std::string::npos) << out;
    EXPECT_NE(out.find("vavadadiz: Smooth motion (frame generation) on"), std::string::npos) << out;
}

// Smooth motion forced on with the render thread, by either method: every flip holds the
// real frame and shows it after its sequence (the reports count those as real_fps), the
// picture is still the demo's and SIGTERM ends the run cleanly. Generated frames are counted
// whenever the display reports a refresh above the game's rate; Xvfb reports none, and then
// a sequence's one frame would land on the next real one.
class GameWindowOpenGlFrameGenForced : public GameWindowOpenGl {
  protected:
    std::vector<std::string> extra_env() const override {
        return {"PSX_RENDER_THREAD=1", "PSX_FRAME_GEN=1", "PSX_FRAME_GEN_FORCE=1", "PSX_FRAME_REPORT_MS=250",
                "PSX_FRAME_GEN_METHOD=" + method()};
    }
    virtual std::string method() const { return "redraw"; }
    static double largest(const std::string& out, const std::string& key) {
        double best = 0;
        for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1))
            best = std::max(best, std::atof(out.c_str() + at + key.size()));
        return best;
    }
    void expect_held_frames(const char* png) {
        auto& child = *this->child;
        // Bounded: about 60 s of polls for a report that counts held real frames shown.
        for (int poll = 0; poll < 300 && largest(child.out(), " real_fps=") <= 0; ++poll)
            child.wait_for_output("\x01", 1, 200);
        const std::string out = child.out();
        EXPECT_GT(largest(out, " real_fps="), 0.0) << out;
        const size_t panel = out.find("present cadence: driver vsync (");
        const double refresh = panel == std::string::npos ? 0 : std::atof(out.c_str() + panel + 31);
        if (refresh > 60.5) {
            EXPECT_GT(largest(out, " gen_fps="), 0.0) << out;
        }
        expect_first_picture_then_sigterm_ends_the_run(png);
    }
};
class GameWindowOpenGlFrameGenReprojection : public GameWindowOpenGlFrameGenForced {
  protected:
    std::string method() const override { return "reprojection"; }
};

TEST_F(GameWindowOpenGlFrameGenForced, HeldFramesFollowTheirSequencesByRedraw) {
    expect_held_frames("demo_frame_gen_redraw.png");
}

TEST_F(GameWindowOpenGlFrameGenReprojection, HeldFramesFollowTheirSequencesByReprojection) {
    expect_held_frames("demo_frame_gen_reprojection.png");
}

// What the reports say is what is in force. Smooth motion with dynamic resolution off still
// measures what a real frame costs it; the ring asked for 20 frames in flight runs with its
// ceiling of 8; 8x asked under a 64 MiB budget is drawn at the scale the renderer's clamp
// line names, which the debug server's video_info reports.
class GameWindowOpenGlReports : public GameWindowOpenGl {
  protected:
    const int port = vdz_test::free_loopback_port();
    std::string video_settings() const override { return video + "internal_resolution = \"8x\"\n"; }
    std::vector<std::string> extra_args() const override {
        return {"--renderer", "opengl", "--debug-port", std::to_string(port)};
    }
    std::vector<std::string> extra_env() const override {
        return {"PSX_RENDER_THREAD=1", "PSX_FRAME_GEN=1", "PSX_RENDER_THREAD_FRAMES=20",
                "PSX_INTERNAL_RESOLUTION=8x", "PSX_GL_VRAM_BUDGET_MB=64", "PSX_GL_HIRES_WINDOW=0"};
    }
    std::string ask(const std::string& line) const { return vdz_test::debug_request(port, line + "\n").bytes; }
    static double number(const std::string& reply, const std::string& key) {
        const size_t at = reply.find("\"" + key + "\":");
        return at == std::string::npos ? -1 : std::atof(reply.c_str() + at + key.size() + 3);
    }
};

TEST_F(GameWindowOpenGlReports, FrameCostFramesInFlightAndScaleAreTheOnesInForce) {
    auto& child = *this->child;
    ASSERT_TRUE(child.wait_for_output("vavadadiz: render thread on (OpenGL, ")) << child.out();
    EXPECT_NE(child.out().find("vavadadiz: render thread on (OpenGL, 8 frame(s) in flight)\n"), std::string::npos)
        << child.out();
    // Bounded: about 60 s of polls for a measured real frame.
    double real_ms = 0;
    std::string gen;
    for (int poll = 0; poll < 600 && real_ms <= 0; ++poll) {
        gen = ask(R"({"cmd":"frame_gen","id":1})");
        real_ms = number(gen, "real_ms");
        if (real_ms <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(real_ms, 0.0) << gen;
    EXPECT_EQ(number(gen, "enabled"), 1) << gen;

    const std::string& out = child.out();
    const size_t clamp = out.find("vavadadiz: GL internal scale 8x clamped to ");
    ASSERT_NE(clamp, std::string::npos) << "the budget should clamp 8x\n" << out;
    const int clamped = std::atoi(out.c_str() + clamp + std::strlen("vavadadiz: GL internal scale 8x clamped to "));
    ASSERT_GT(clamped, 0);
    ASSERT_LT(clamped, 8);
    const std::string info = ask(R"({"cmd":"video_info","id":2})");
    EXPECT_EQ(number(info, "effective_scale"), clamped) << info;
    EXPECT_EQ(number(info, "requested_scale"), 8) << info;

    child.send(SIGTERM);
    EXPECT_EQ(child.finish().exit_status, 0);
}

// A one-pass invert preset named by PSX_POST_SHADER, its shader beside it: every colour
// of the demo's first picture comes out inverted. The window keeps 8 bits of a 5-bit
// channel k, so the inverted channel's top five bits read 31 - k.
class GameWindowOpenGlInvert : public GameWindowOpenGl {
  protected:
    GameWindowOpenGlInvert() {
        t.tree.write("fx/invert.pfx", "pfx 1\npass invert\n  shader invert.glsl\n  input u_tex source\n");
        t.tree.write("fx/invert.glsl", "void main() { o = vec4(1.0 - texture(u_tex, v_uv).rgb, 1.0); }\n");
    }
    std::vector<std::string> extra_env() const override {
        return {"PSX_POST_SHADER=" + (t.tree / "fx/invert.pfx").string()};
    }
};

TEST_F(GameWindowOpenGlInvert, ThePictureComesOutInverted) {
    struct Point {
        int x, y;
        int k[3]; // the demo's 5-bit red, green, blue there
    };
    const Point points[] = {{8, 8, {2, 4, 6}}, {624, 16, {2, 4, 6}}, {(16 + 24) * 2, (16 + 16) * 2, {28, 24, 8}}};
    auto inverted = [](const std::vector<uint8_t>& rgb, const Point& p) {
        const size_t at = (size_t(p.y) * 640 + size_t(p.x)) * 3;
        for (int c = 0; c < 3; ++c)
            if (rgb[at + c] >> 3 != 31 - p.k[c]) return false;
        return true;
    };
    std::vector<uint8_t> rgb;
    bool shown = false;
    // Bounded: about 30 s of polls for the window and its inverted picture.
    for (int poll = 0; poll < 600 && !shown; ++poll) {
        if (const unsigned long id = watch.mapped_of_size(640, 480)) {
            rgb = watch.grab(id, 640, 480);
            shown = !rgb.empty();
            for (const Point& p : points) shown = shown && inverted(rgb, p);
        }
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const fs::path png = fs::current_path() / "demo_inverted.png";
    if (!rgb.empty()) psx::platform::png_write_rgb(png, rgb.data(), 640, 480, nullptr);
    EXPECT_TRUE(shown) << "the picture (kept as " << png << ") is not the demo inverted\n" << child->err();
    const std::string line = "vavadadiz: post shader '" + (t.tree / "fx/invert.pfx").string() + "' (1 passes)\n";
    EXPECT_NE(child->out().find(line), std::string::npos) << child->out();
    child->send(SIGTERM);
    EXPECT_EQ(child->finish().exit_status, 0);
}

// Frame blending as the player sets it in [video]: 120 presents a second, linearly blended,
// and the demo's picture still on screen.
class GameWindowOpenGlBlending : public GameWindowOpenGl {
  protected:
    std::string video_settings() const override {
        return video + "frame_interpolation = true\nframe_interpolation_fps = 120\n";
    }
};

TEST_F(GameWindowOpenGlBlending, BlendsAtTheAskedRateAndShowsTheDemo) {
    EXPECT_TRUE(child->wait_for_output("vavadadiz: GL temporal frame blending enabled: 120.0 presents/s from "))
        << child->out();
    const std::string& all = child->out();
    const size_t at = all.find("vavadadiz: GL temporal frame blending enabled: ");
    ASSERT_NE(at, std::string::npos);
    const std::string line = all.substr(at, all.find('\n', at) - at);
    EXPECT_NE(line.find("(linear blend; no motion vectors)"), std::string::npos) << line;
    expect_first_picture_then_sigterm_ends_the_run("demo_blended.png");
}

// Scanlines as the title's [video] turns them on, at full strength: the 240-line picture on
// 480 window rows advances about half a source line a row, so of two neighbouring rows one
// samples its line within a quarter of an edge, where the factor 1 - (1 - sin(pi x fract))
// is at most sin(pi / 4) = 0.7071, and the other within a quarter of the middle, where it
// is at least that. The flat rectangle's red (0xE0, shown as 231) shows both.
class GameWindowOpenGlScanlines : public GameWindowOpenGl {
  protected:
    std::string video_settings() const override { return video + "scanlines = true\nscanline_strength = 1.0\n"; }
};

TEST_F(GameWindowOpenGlScanlines, TheTitlesScanlinesDimEveryOtherRow) {
    const double edge = 231 * 0.7071;
    const int x = (16 + 24) * 2;
    std::vector<uint8_t> rgb;
    bool lined = false;
    // Bounded: about 30 s of polls for the window and its lined picture.
    for (int poll = 0; poll < 600 && !lined; ++poll) {
        if (const unsigned long id = watch.mapped_of_size(640, 480)) {
            rgb = watch.grab(id, 640, 480);
            lined = !rgb.empty();
            // The rectangle's rows 16..47 are window rows 32..95; the pairs inside them.
            for (int row = 34; lined && row < 94; row += 2) {
                const int a = rgb[(size_t(row) * 640 + size_t(x)) * 3], b = rgb[(size_t(row + 1) * 640 + size_t(x)) * 3];
                lined = std::min(a, b) <= edge + 4 && std::max(a, b) >= edge - 4 && std::max(a, b) <= 231 + 4;
            }
        }
        if (!lined) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const fs::path png = fs::current_path() / "demo_scanlines.png";
    if (!rgb.empty()) psx::platform::png_write_rgb(png, rgb.data(), 640, 480, nullptr);
    EXPECT_TRUE(lined) << "the picture (kept as " << png << ") has no scanlines\n" << child->err();
    child->send(SIGTERM);
    EXPECT_EQ(child->finish().exit_status, 0);
}

// Frame blending on the demo's default path: once its movie has ended nothing suspends the
// blending any more, and its blended presents go on being counted (the debug server's
// gl_interp).
class GameWindowOpenGlBlendingLive : public GameWindowOpenGl {
  protected:
    const int port = vdz_test::free_loopback_port();
    std::string video_settings() const override {
        return video + "frame_interpolation = true\nframe_interpolation_fps = 120\n";
    }
    std::vector<std::string> extra_args() const override {
        return {"--renderer", "opengl", "--debug-port", std::to_string(port)};
    }
    std::string ask(const std::string& line) const { return vdz_test::debug_request(port, line + "\n").bytes; }
    static long long number(const std::string& reply, const std::string& key) {
        const size_t at = reply.find("\"" + key + "\":");
        return at == std::string::npos ? -1 : std::atoll(reply.c_str() + at + key.size() + 3);
    }
};

TEST_F(GameWindowOpenGlBlendingLive, BlendingRunsOnceTheMovieHasEnded) {
    std::string first, later;
    // Bounded: about 60 s of polls for two replies, blending unsuspended in both, whose count
    // of blended presents moved between them.
    bool moved = false;
    for (int poll = 0; poll < 600 && !moved; ++poll) {
        later = ask(R"({"cmd":"gl_interp","id":1})");
        const bool running = number(later, "enabled") == 1 && number(later, "suspended") == 0;
        if (running && !first.empty() && number(later, "swaps") > number(first, "swaps")) moved = true;
        if (!running) first.clear();
        else if (first.empty()) first = later;
        if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(moved) << first << "\n" << later << "\n" << child->out();
    child->send(SIGTERM);
    EXPECT_EQ(child->finish().exit_status, 0);
}

// Dynamic resolution on the demo's default path: once the movie has ended the controller is
// no longer held for "FMV or no display" (a decode within the last two frames), so it takes
// samples with no hold in force (the debug server's dynres). How its level then moves
// depends on this machine's speed, which a test does not assert.
class GameWindowOpenGlDynresUnheld : public GameWindowOpenGl {
  protected:
    const int port = vdz_test::free_loopback_port();
    std::vector<std::string> extra_args() const override {
        return {"--renderer", "opengl", "--debug-port", std::to_string(port)};
    }
    std::string video_settings() const override { return video + "internal_resolution = \"2x\"\n"; }
    std::vector<std::string> extra_env() const override {
        return {"PSX_DYNRES=1", "PSX_DYNRES_MIN=1x", "PSX_INTERNAL_RESOLUTION=2x"};
    }
    static long long number(const std::string& reply, const std::string& key) {
        const size_t at = reply.find("\"" + key + "\":");
        return at == std::string::npos ? -1 : std::atoll(reply.c_str() + at + key.size() + 3);
    }
};

TEST_F(GameWindowOpenGlDynresUnheld, TheControllerSamplesUnheldOnceTheMovieHasEnded) {
    std::string first, later;
    bool unheld = false;
    // Bounded: about 60 s of polls for two replies without a hold whose sample count moved.
    for (int poll = 0; poll < 600 && !unheld; ++poll) {
        later = vdz_test::debug_request(port, "{\"cmd\":\"dynres\",\"id\":1}\n").bytes;
        const bool free = number(later, "enabled") == 1 && later.find("\"hold\":\"\"") != std::string::npos;
        if (free && !first.empty() && number(later, "samples") > number(first, "samples")) unheld = true;
        if (!free) first.clear();
        else if (first.empty()) first = later;
        if (!unheld) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(unheld) << first << "\n" << later << "\n" << child->out();
    child->send(SIGTERM);
    EXPECT_EQ(child->finish().exit_status, 0);
}

// A scale asked of a GPU that keeps VRAM at 1x: 2x asked for (game.toml's line acts only
// through a host-enhancement request, so the player's environment asks too) and the window
// mode forced. The display's columns get a window of their own, fed by the deferred queue,
// and the picture still carries the demo's colours.
class GameWindowOpenGlHiresWindow : public GameWindowOpenGl {
  protected:
    std::string video_settings() const override { return video + "internal_resolution = \"2x\"\n"; }
    std::vector<std::string> extra_env() const override {
        return {"PSX_GL_HIRES_WINDOW=1", "PSX_INTERNAL_RESOLUTION=2x"};
    }
};

TEST_F(GameWindowOpenGlHiresWindow, TheDisplayIsDrawnAtTwiceTheScaleInItsWindow) {
    expect_first_picture_then_sigterm_ends_the_run("demo_first_picture_hires_window.png");
    const std::string& out = child->out();
    EXPECT_NE(out.find("keeping VRAM at 1x and the displayed area at 2x (high-resolution window)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("vavadadiz: GL high-resolution window x=[0,320) at 2x: 640x1024 (5 MiB; 1 tile)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("does not fit beside"), std::string::npos) << out;
}

// Dynamic resolution as a player turns it on: 2x asked for (game.toml's line acts only
// through a host-enhancement request, so the player's environment asks too) and PSX_DYNRES=1.
// The renderer offers levels 1x..2x, the demo's picture comes through whichever is in force,
// and the frame reports name the level.
class GameWindowOpenGlDynres : public GameWindowOpenGl {
  protected:
    std::string video_settings() const override { return video + "internal_resolution = \"2x\"\n"; }
    std::vector<std::string> extra_env() const override {
        return {"PSX_DYNRES=1", "PSX_DYNRES_MIN=1x", "PSX_INTERNAL_RESOLUTION=2x", "PSX_FRAME_REPORT_MS=250"};
    }
};

TEST_F(GameWindowOpenGlDynres, OffersTheLevelsShowsTheDemoAndReportsTheLevel) {
    auto& child = *this->child;
    // Bounded: about 60 s of polls for two frame reports.
    std::vector<int> levels;
    for (int poll = 0; poll < 300 && levels.size() < 2; ++poll) {
        child.wait_for_output("\x01", 1, 200);
        levels.clear();
        const std::string& out = child.out();
        for (size_t at = out.find(" dynres="); at != std::string::npos; at = out.find(" dynres=", at + 1))
            levels.push_back(std::atoi(out.c_str() + at + 8));
    }
    ASSERT_GE(levels.size(), 2u) << child.out();
    for (int level : levels) EXPECT_TRUE(level == 1 || level == 2) << child.out();
    expect_first_picture_then_sigterm_ends_the_run("demo_first_picture_dynres.png");
    const std::string& out = child.out();
    EXPECT_NE(out.find("vavadadiz: GL dynamic resolution: levels 1x..2x (surfaces allocated at the level, ceiling "
                       "2x)\n"),
              std::string::npos)
        << out;
}

// PGXP depth as a player turns it on: geometry correction in the game's settings, depth and
// its near limit from the environment (the demo's cube lies nearer than 1024), and the
// triangle log written while its ".on" file exists.
class GameWindowOpenGlDepth : public GameWindowOpenGl {
  protected:
    std::string video_settings() const override { return video + "geometry_correction = true\n"; }
    std::vector<std::string> extra_env() const override {
        return {"PSX_PGXP_DEPTH=1", "PSX_PGXP_DEPTH_NEAR=100", "PSX_PGXP_TRI_LOG=" + (t.tree / "tri.log").string()};
    }
};

TEST_F(GameWindowOpenGlDepth, TheCubesFacesAreDepthTestedAndTheLogFollowsItsOnFile) {
    auto& child = *this->child;
    const fs::path log = t.tree / "tri.log", on = t.tree / "tri.log.on";
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
    const auto text = [&] {
        std::ifstream in(log, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_FALSE(fs::exists(log)) << "nothing is logged before the .on file exists";
    std::ofstream(on).put('\n');

    // Bounded: about 60 s of polls for two depth clears and a depth-tested cube face.
    std::string lines;
    const auto count = [](const std::string& all, const std::string& line_start) {
        size_t n = 0;
        for (size_t at = 0; (at = all.find(line_start, at)) != std::string::npos; ++at)
            n += (at == 0 || all[at - 1] == '\n') ? 1 : 0;
        return n;
    };
    for (int poll = 0; poll < 1200; ++poll) {
        lines = text();
        if (count(lines, "C\n") >= 2 && count(lines, "G 1 -1 1 ") >= 2) break;
        pause();
    }
    ASSERT_GE(count(lines, "G 1 -1 1 "), 2u) << lines.substr(0, 2000) << child.err();
    ASSERT_GE(count(lines, "C\n"), 2u);
    // Every corner comes with its depth, also one whose position lies beyond the tolerance:
    // the only flat triangles left untested are the demo's plain ones (scene.c's Gouraud
    // triangle and the two halves of its flat rectangle, in either buffer), logged without
    // depth; its plain textured triangle and sprite come as T lines.
    EXPECT_EQ(count(lines, "G 0 -1 1 "), 0u) << lines.substr(0, 2000);
    const auto at_y = [](const char* kind, const int (&v)[6], int dy) {
        char text[160];
        std::snprintf(text, sizeof text, "%s %d.000 %d.000 0.0 %d.000 %d.000 0.0 %d.000 %d.000 0.0 ", kind, v[0],
                      v[1] + dy, v[2], v[3] + dy, v[4], v[5] + dy);
        return std::string(text);
    };
    const int gouraud[6] = {80, 16, 176, 16, 80, 112}, rect_a[6] = {16, 16, 64, 16, 16, 48},
              rect_b[6] = {64, 16, 16, 48, 64, 48}, textured[6] = {16, 120, 48, 120, 16, 152};
    size_t plain = 0, gouraud_lines = 0, textured_lines = 0;
    for (int dy : {0, 240}) {
        gouraud_lines += count(lines, at_y("G 0 -1 0", gouraud, dy));
        plain += count(lines, at_y("G 0 -1 0", gouraud, dy)) + count(lines, at_y("G 0 -1 0", rect_a, dy)) +
                 count(lines, at_y("G 0 -1 0", rect_b, dy));
        textured_lines += count(lines, at_y("T 0 -1 0", textured, dy));
    }
    EXPECT_GE(gouraud_lines, 1u) << lines.substr(0, 2000);
    EXPECT_EQ(count(lines, "G 0 "), plain) << lines.substr(0, 2000);
    EXPECT_GE(textured_lines, 1u) << lines.substr(0, 2000);
    // A face: three vertices with their depths, all nearer than 1024 and at least 100.
    const size_t at = lines.find("G 1 -1 1 ");
    std::istringstream face(lines.substr(at, lines.find('\n', at) - at));
    std::string kind, word;
    int tested = 0, semi = 0, depth = 0;
    face >> kind >> tested >> semi >> depth;
    for (int i = 0; i < 3; ++i) {
        double x = 0, y = 0, z = 0;
        face >> x >> y >> z;
        EXPECT_GE(z, 100.0) << lines.substr(at, 200);
        EXPECT_LT(z, 1024.0) << lines.substr(at, 200);
    }
    face >> word;
    EXPECT_EQ(word, "area");
    // The first depth-tested triangle of the log is drawn over a cleared depth buffer.
    EXPECT_LT(lines.find("C\n"), at);

    // Without the .on file the log closes at the next triangle. The cube turns every frame:
    // once the picture has changed twice the log is closed, and stays as it is.
    fs::remove(on);
    unsigned long id = 0;
    for (int poll = 0; poll < 600 && !id; ++poll) {
        id = watch.mapped_of_size(640, 480);
        if (!id) pause();
    }
    ASSERT_NE(id, 0u);
    const auto next_picture = [&] {
        const std::vector<uint8_t> first = watch.grab(id, 640, 480);
        for (int poll = 0; poll < 600; ++poll) {
            const std::vector<uint8_t> now = watch.grab(id, 640, 480);
            if (!now.empty() && now != first) return true;
            pause();
        }
        return false;
    };
    ASSERT_TRUE(next_picture());
    ASSERT_TRUE(next_picture());
    const uintmax_t closed_at = fs::file_size(log);
    ASSERT_TRUE(next_picture());
    ASSERT_TRUE(next_picture());
    EXPECT_EQ(fs::file_size(log), closed_at) << "logged after its .on file went";

    child.send(SIGTERM);
    const auto r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

// F11 takes the game window to fullscreen and back, through the key as the X server
// delivers it. Each time the picture goes on changing, and the second press brings the window
// back to where it was at its size.
TEST_F(GameWindow, F11KeepsThePictureMovingAndTheSecondPressBringsTheWindowBack) {
    auto& child = *this->child;
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };

    unsigned long id = 0;
    for (int poll = 0; poll < 600 && !id; ++poll) {
        id = watch.mapped_of_size(640, 480);
        if (!id) pause();
    }
    ASSERT_NE(id, 0u) << child.err();
    // Bounded: about 30 s of polls for two different pictures at the window's present size.
    const auto moving = [&](const XWatch::Place& at) {
        std::vector<uint8_t> first;
        for (int poll = 0; poll < 600; ++poll) {
            std::vector<uint8_t> now = watch.grab(id, at.width, at.height);
            if (!now.empty() && now.size() == first.size() && now != first) return true;
            if (first.empty()) first = std::move(now);
            pause();
        }
        return false;
    };
    const auto settles_at = [&](const XWatch::Place& want) {
        for (int poll = 0; poll < 200; ++poll) {
            if (watch.place(id) == want) return true;
            pause();
        }
        return false;
    };
    const XWatch::Place windowed = watch.place(id);
    ASSERT_EQ(windowed.width, 640);
    ASSERT_EQ(windowed.height, 480);
    // The demo draws before it animates: wait for a moving picture first.
    ASSERT_TRUE(moving(windowed)) << "the demo's picture never changed before F11\n" << child.err();

    watch.tap(id, XK_F11);
    const XWatch::Place full = watch.screen();
    EXPECT_TRUE(settles_at(full)) << "fullscreen window at " << watch.place(id).x << "," << watch.place(id).y << " "
                                  << watch.place(id).width << "x" << watch.place(id).height
                                  << (watch.managed() ? " (window manager)" : " (no window manager)");
    EXPECT_TRUE(moving(watch.place(id))) << "the picture stopped after the first F11\n" << child.err();

    watch.tap(id, XK_F11);
    EXPECT_TRUE(settles_at(windowed)) << "back from fullscreen at " << watch.place(id).x << "," << watch.place(id).y
                                      << " " << watch.place(id).width << "x" << watch.place(id).height;
    EXPECT_TRUE(moving(watch.place(id))) << "the picture stopped after the second F11\n" << child.err();

    child.send(SIGTERM);
    const auto r = child.finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

// Widescreen as a player sets it: settings.toml asks for 16:9 and the title's game.toml for
// native wide with GTE activity counting as gameplay. The floor title projects a floor wider
// than the screen: while it plays, the window's side columns show the floor's green; while
// it shows a 24-bit picture the picture is held at 4:3 and the side columns are black; then
// the floor comes back. The demo, whose movie keeps the MDEC busy and which names no
// gameplay evidence, stays at 4:3 in the same window: its side columns stay black.
class WidescreenWindow : public ::testing::Test {
  protected:
    XWatch watch;
    app_test::ProgramTree tree;
    fs::path program = tree.place_program("vavadadiz");

    void SetUp() override {
        ASSERT_TRUE(watch.ok());
        fs::create_directories(tree / "bios");
        fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bios/openbios.bin");
        tree.write("settings.toml", "[video]\naspect_ratio = \"16:9\"\n");
    }
    // The floor title's game.toml and compiled code in the folder.
    void use_floor_title() {
        std::ifstream in(VDZ_WS_FLOOR_GAME);
        std::stringstream game;
        game << in.rdbuf();
        tree.write("game.toml", game.str());
        fs::copy(VDZ_WS_FLOOR_CACHE, tree / "cache", fs::copy_options::recursive);
    }
    // env: more NAME=value entries; args: the program's arguments.
    std::unique_ptr<vdz_test::RunningChild> start(const std::vector<std::string>& env = {},
                                                  const std::vector<std::string>& args = {}) const {
        std::vector<std::string> argv = desktop_run_env(tree.root());
        argv.insert(argv.end(), env.begin(), env.end());
        argv.push_back(program.string());
        argv.insert(argv.end(), args.begin(), args.end());
        return std::make_unique<vdz_test::RunningChild>(argv);
    }
    // The game window (the latest the program mapped) with its present size; 0 when none.
    unsigned long current_window(int* width, int* height) {
        unsigned long found = 0;
        for (const auto& [id, seen] : watch.collect())
            if (seen.mapped && !seen.destroyed) found = id;
        const XWatch::Place at = found ? watch.place(found) : XWatch::Place{};
        *width = at.width;
        *height = at.height;
        return at.width > 0 && at.height > 0 ? found : 0;
    }
    // The same, waited for: about 30 s at most.
    unsigned long window(int* width, int* height) {
        for (int poll = 0; poll < 600; ++poll) {
            if (const unsigned long id = current_window(width, height)) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    enum class Sides { Floor, Black, Other };
    std::vector<uint8_t> last_grab;
    int grab_w = 0, grab_h = 0;
    // The last grab as a PNG beside the test, for a look when a check fails.
    void keep_last_grab(const char* name) const {
        if (!last_grab.empty()) psx::platform::png_write_rgb(name, last_grab.data(), grab_w, grab_h, nullptr);
    }
    // The current window's picture into last_grab; false when there is none.
    bool grab_window() {
        int w = 0, h = 0;
        const unsigned long id = current_window(&w, &h);
        last_grab = id ? watch.grab(id, w, h) : std::vector<uint8_t>{};
        grab_w = w;
        grab_h = h;
        return !last_grab.empty();
    }
    // Both side columns of the window, three rows inside the floor's band (rows 150-210 of
    // 240).
    Sides sides() {
        if (!grab_window()) return Sides::Other;
        const int w = grab_w, h = grab_h;
        int floor = 0, black = 0, n = 0;
        for (const int x : {w / 100 + 1, w - w / 100 - 2})
            for (const int row : {150, 180, 210}) {
                const size_t at = (size_t(row * h / 240) * size_t(w) + size_t(x)) * 3;
                const int r = last_grab[at], g = last_grab[at + 1], b = last_grab[at + 2];
                ++n;
                if (g > 150 && r < 64 && b < 64) ++floor;
                if (r < 16 && g < 16 && b < 16) ++black;
            }
        return floor == n ? Sides::Floor : black == n ? Sides::Black : Sides::Other;
    }
    // Polls the side columns until they show `want`; bounded to about 40 s.
    bool until(Sides want) {
        for (int poll = 0; poll < 800; ++poll) {
            if (sides() == want) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

TEST_F(WidescreenWindow, FloorWidensA24BitPictureIsHeldAndTheFloorComesBack) {
    use_floor_title();
    auto child = start();
    int w = 0, h = 0;
    const unsigned long id = window(&w, &h);
    ASSERT_NE(id, 0u) << child->out() << child->err();
    EXPECT_GT(w * 3, h * 4) << "a 16:9 window is wider than 4:3: " << w << "x" << h;
    const bool widened = until(Sides::Floor);
    if (!widened) keep_last_grab("ws_floor_not_widened.png");
    EXPECT_TRUE(widened) << "the floor widened";
    const bool held = until(Sides::Black);
    if (!held) keep_last_grab("ws_floor_not_held.png");
    EXPECT_TRUE(held) << "the 24-bit picture held at 4:3";
    EXPECT_TRUE(until(Sides::Floor)) << "the floor again";
    child->send(SIGTERM);
    const auto r = child->finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("FAIL-FAST"), std::string::npos) << r.err;
}

// The 24-bit picture is the VRAM the GPU drew, read as 24-bit pixels. Under Vulkan the floor
// was drawn on the GPU alone: the picture must be built from what it drew. Sky words (0x2000,
// blue 8) give pixels alternating (0, 32, 0) and (32, 0, 32); floor words (0x0300, green 24)
// give (0, 3, 0) and (3, 0, 3), near black. The sky's pixels in the floor's rows were the
// stale picture.
TEST_F(WidescreenWindow, UnderVulkanThe24BitPictureShowsTheFloorTheGpuDrew) {
    use_floor_title();
    auto child = start({"LP_NUM_THREADS=2", "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"},
                       {"--renderer", "vulkan"});
    int w = 0, h = 0;
    ASSERT_TRUE(child->wait_for_output("vavadadiz: vulkan: instance/device/swapchain/VRAM + raw mirror/pipelines ready"))
        << child->out() << child->err();
    ASSERT_NE(window(&w, &h), 0u) << child->out() << child->err();
    ASSERT_TRUE(until(Sides::Floor)) << "the floor never widened\n" << child->out();
    ASSERT_TRUE(until(Sides::Black)) << "no held 24-bit picture\n" << child->out();
    ASSERT_TRUE(grab_window());
    // Guest rows and columns of the 4:3 box in the middle of the window.
    const int box_w = grab_h * 4 / 3, box_x = (grab_w - box_w) / 2;
    const auto brightest = [&](int gx, int gy) {
        const size_t at = (size_t(gy * grab_h / 240) * size_t(grab_w) + size_t(box_x + gx * box_w / 320)) * 3;
        return std::max({last_grab[at], last_grab[at + 1], last_grab[at + 2]});
    };
    int floor_lit = 0, sky_lit = 0, n = 0;
    for (int gy = 160; gy <= 200; gy += 8)
        for (int gx = 20; gx <= 190; gx += 5) {
            ++n;
            floor_lit += brightest(gx, gy) > 12;
        }
    for (int gy = 30; gy <= 110; gy += 8)
        for (int gx = 20; gx <= 190; gx += 5) sky_lit += brightest(gx, gy) >= 24;
    if (floor_lit || sky_lit < n / 4) keep_last_grab("ws_floor_vulkan_24bit.png");
    EXPECT_EQ(floor_lit, 0) << "the floor's rows show the sky's pixels";
    EXPECT_GE(sky_lit, n / 4) << "the sky's rows do not show its pixels";
    child->send(SIGTERM);
    const auto r = child->finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

// Projection widening with sprite tags as a title's game.toml asks for them: the left sprite
// is queued by the function sprite_tag_funcs lists, so the compiled code tags its packet and
// the GPU squashes it by 3:4 about the anchor; its untagged twin keeps its 16 columns. Both
// reach the window scaled alike, so the tagged one shows three quarters as wide.
TEST_F(WidescreenWindow, ASpriteQueuedByASpriteTagFunctionIsSquashed) {
    std::ifstream in(VDZ_WS_SPRITES_GAME);
    std::stringstream game;
    game << in.rdbuf();
    tree.write("game.toml", game.str());
    fs::copy(VDZ_WS_SPRITES_CACHE, tree / "cache", fs::copy_options::recursive);
    auto child = start();
    int w = 0, h = 0;
    ASSERT_NE(window(&w, &h), 0u) << child->out() << child->err();
    // Yellow runs along the sprites' middle row (guest row 108 of 240), left and right half.
    auto widths = [&](int* left, int* right) {
        *left = *right = 0;
        const unsigned long id = current_window(&w, &h);
        last_grab = id ? watch.grab(id, w, h) : std::vector<uint8_t>{};
        grab_w = w;
        grab_h = h;
        if (last_grab.empty()) return;
        const size_t row = size_t(108 * h / 240) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const size_t at = (row + size_t(x)) * 3;
            if (last_grab[at] > 150 && last_grab[at + 1] > 150 && last_grab[at + 2] < 80) ++(x < w / 2 ? *left : *right);
        }
    };
    int tagged = 0, twin = 0;
    bool squashed = false;
    for (int poll = 0; poll < 800 && !squashed; ++poll) {
        widths(&tagged, &twin);
        // 12 against 16 guest columns, each some 1.5 to 2 window pixels: within a pixel.
        squashed = twin >= 16 && std::abs(4 * tagged - 3 * twin) <= 4;
        if (!squashed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!squashed) keep_last_grab("ws_sprites_not_squashed.png");
    EXPECT_TRUE(squashed) << "tagged " << tagged << " px, twin " << twin << " px\n" << child->err();
    child->send(SIGTERM);
    const auto r = child->finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("FAIL-FAST"), std::string::npos) << r.err;
}

// Automatic UI squash as a title's game.toml asks for it, with no tags: the title draws a
// green 40 x 40 world square on the ordering table's first slot and a HUD of two yellow
// 16 x 16 squares, 8 and 32 pixels in from the right edge, on its top slot. The pre-pass
// finds the HUD, anchors the group at the picture's right edge, and the GPU squashes it by
// 3:4 about that edge: the right square spans guest x 302..314, 12 columns for 16 lines,
// while the world square keeps 40 x 40. (The projection picture reaches the window boxed
// at 4:3, so guest columns and lines scale alike there.)
TEST_F(WidescreenWindow, AnUntaggedHudIsSquashedTowardsTheRightEdge) {
    std::ifstream in(VDZ_WS_HUD_GAME);
    std::stringstream game;
    game << in.rdbuf();
    tree.write("game.toml", game.str());
    fs::copy(VDZ_WS_HUD_CACHE, tree / "cache", fs::copy_options::recursive);
    auto child = start();
    int w = 0, h = 0;
    ASSERT_NE(window(&w, &h), 0u) << child->out() << child->err();
    auto at = [&](int x, int y) { return (size_t(y) * size_t(w) + size_t(x)) * 3; };
    auto yellow = [&](size_t i) { return last_grab[i] > 150 && last_grab[i + 1] > 150 && last_grab[i + 2] < 80; };
    auto green = [&](size_t i) { return last_grab[i] < 64 && last_grab[i + 1] > 150 && last_grab[i + 2] < 64; };
    auto lit = [&](size_t i) { return last_grab[i] > 8 || last_grab[i + 1] > 8 || last_grab[i + 2] > 8; };
    struct Seen {
        int box_left = -1, box_right = -1, hud_left = -1, hud_right = -1, hud_h = 0, world_w = 0, world_h = 0;
    } seen;
    auto look = [&] {
        seen = Seen{};
        const unsigned long id = current_window(&w, &h);
        last_grab = id ? watch.grab(id, w, h) : std::vector<uint8_t>{};
        grab_w = w;
        grab_h = h;
        if (last_grab.empty()) return;
        const int top_row = 20 * h / 240, hud_row = 208 * h / 240, world_row = 120 * h / 240;
        for (int x = 0; x < w; ++x)
            if (lit(at(x, top_row))) {
                if (seen.box_left < 0) seen.box_left = x;
                seen.box_right = x;
            }
        // The right-hand square: the last yellow run on the HUD's middle row.
        for (int x = w - 1; x >= 0; --x) {
            const bool y = yellow(at(x, hud_row));
            if (y && seen.hud_right < 0) seen.hud_right = x;
            if (!y && seen.hud_right >= 0) {
                seen.hud_left = x + 1;
                break;
            }
        }
        for (int x = 0; x < w; ++x) seen.world_w += green(at(x, world_row)) ? 1 : 0;
        const int hud_col = (seen.hud_left + seen.hud_right) / 2, world_col = w / 2;
        for (int y = 0; y < h && seen.hud_left >= 0; ++y) {
            seen.hud_h += yellow(at(hud_col, y)) ? 1 : 0;
            seen.world_h += green(at(world_col, y)) ? 1 : 0;
        }
    };
    auto near = [](double got, double want) { return std::abs(got - want) <= 2.5; };
    bool squashed = false;
    double column = 0;
    for (int poll = 0; poll < 800 && !squashed; ++poll) {
        look();
        if (seen.box_left < 0 || seen.hud_left < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        column = (seen.box_right - seen.box_left + 1) / 320.0;
        const double line = h / 240.0;
        squashed = near(seen.hud_left, seen.box_left + 302 * column) &&
                   near(seen.hud_right + 1, seen.box_left + 314 * column) && near(seen.hud_h, 16 * line) &&
                   near(seen.world_w, 40 * column) && near(seen.world_h, 40 * line);
        if (!squashed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!squashed) keep_last_grab("ws_hud_not_squashed.png");
    EXPECT_TRUE(squashed) << "window " << w << "x" << h << ", picture " << seen.box_left << ".." << seen.box_right
                          << ": hud " << seen.hud_left << ".." << seen.hud_right << " x " << seen.hud_h << ", world "
                          << seen.world_w << "x" << seen.world_h << "\n"
                          << child->err();
    child->send(SIGTERM);
    const auto r = child->finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("FAIL-FAST"), std::string::npos) << r.err;
}

// The demo under a game.toml without its gameplay gate: nothing says it is in gameplay (its
// cube makes fewer projections than the 3D heuristic asks for), so it stays at 4:3 throughout.
TEST_F(WidescreenWindow, TheDemoAndItsMovieStayAtFourThirds) {
    for (const char* file : {"demo.cue", "demo.bin"}) fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / file, tree / file);
    fs::copy(VDZ_PROGRAM_CACHE_DIR, tree / "cache", fs::copy_options::recursive);
    tree.write("game.toml", demo_game(tree / "demo.cue", "renderer = \"software\"\nwindow_width = 640\n") +
                                "[widescreen]\nnative_wide = true\n[runtime]\noverlay_cache = true\n");
    auto child = start();
    ASSERT_TRUE(child->wait_for_output(kStarted)) << child->out() << child->err();
    int w = 0, h = 0;
    const unsigned long id = window(&w, &h);
    ASSERT_NE(id, 0u) << child->err();
    // The demo's picture reaches the window (its background is not black) once it has booted,
    // and over many grabs from then on its side columns stay black.
    auto centre_lit = [this] {
        if (last_grab.empty()) return false;
        const size_t centre = (size_t(grab_h / 2) * size_t(grab_w) + size_t(grab_w / 2)) * 3;
        return last_grab[centre] + last_grab[centre + 1] + last_grab[centre + 2] > 24;
    };
    bool booted = false;
    for (int poll = 0; poll < 800 && !booted; ++poll) {
        const Sides s = sides();
        if (s != Sides::Black) keep_last_grab("ws_demo_widened.png");
        ASSERT_EQ(s, Sides::Black) << "while booting, poll " << poll;
        booted = centre_lit();
        if (!booted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(booted) << "the demo's picture never reached the window\n" << child->err();
    int pictures = 0;
    for (int poll = 0; poll < 200; ++poll) {
        const Sides s = sides();
        if (last_grab.empty()) continue;
        if (centre_lit()) ++pictures;
        if (s != Sides::Black) keep_last_grab("ws_demo_widened.png");
        ASSERT_EQ(s, Sides::Black) << "poll " << poll;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_GT(pictures, 100) << "the demo's picture was grabbed\n" << child->err();
    child->send(SIGTERM);
    const auto r = child->finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}


// The demo with its gameplay gate as its game.toml.in sets it: at 16:9 the short movie and the
// boot stay at 4:3 (black side columns), then the gameplay scene widens and its background
// fill reaches the side margins: the demo's 0x302010 as the 15-bit frame buffer keeps it
// (16, 33, 49).
TEST_F(WidescreenWindow, TheDemosGameplaySceneWidensAfterItsMovie) {
    for (const char* file : {"demo.cue", "demo.bin"}) fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / file, tree / file);
    fs::copy(VDZ_PROGRAM_CACHE_DIR, tree / "cache", fs::copy_options::recursive);
    tree.write("game.toml", demo_game(tree / "demo.cue", "renderer = \"opengl\"\nwindow_width = 640\n") +
                                "[widescreen]\nnative_wide = true\ngameplay_state_addr = \"0x801F0094\"\n"
                                "gameplay_state_values = [\"0x454D4147\"]\ngte_game_mode = true\n"
                                "[runtime]\noverlay_cache = true\n");
    auto child = start();
    ASSERT_TRUE(child->wait_for_output(kStarted)) << child->out() << child->err();
    int w = 0, h = 0;
    ASSERT_NE(window(&w, &h), 0u) << child->err();
    EXPECT_GT(w * 3, h * 4) << "a 16:9 window is wider than 4:3: " << w << "x" << h;
    const auto margin_is_background = [this] {
        if (last_grab.empty()) return false;
        for (const int x : {grab_w / 100 + 1, grab_w - grab_w / 100 - 2})
            for (const int row : {20, 120, 220}) {
                const uint8_t* p = last_grab.data() + (size_t(row * grab_h / 240) * size_t(grab_w) + size_t(x)) * 3;
                if (std::abs(p[0] - 16) > 8 || std::abs(p[1] - 33) > 8 || std::abs(p[2] - 49) > 8) return false;
            }
        return true;
    };
    bool widened = false;
    // Bounded: about 40 s of polls.
    for (int poll = 0; poll < 800 && !widened; ++poll) {
        grab_window();
        widened = margin_is_background();
        if (!widened) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!widened) keep_last_grab("ws_demo_gameplay_not_widened.png");
    EXPECT_TRUE(widened) << child->out() << child->err();
    child->send(SIGTERM);
    const auto r = child->finish();
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
}

// HD movie frames on the player's path: the title streams six solid grey 320 x 240 frames
// from FRAMES.BIN on its disc and shows them in 24-bit colour with the OpenGL renderer.
// Without a movie set the window shows those greys in turn; with a set in "fmv_hd" beside
// the program, made here from the same frames and the file's LBAs, it shows one distinct
// colour per frame, in the movie's order.
class MovieWindow : public WidescreenWindow {
  protected:
    static constexpr int kFrames = 6, kFrameSectors = 113, kGrid = 8;
    static constexpr uint8_t kHd[kFrames][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                                {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

    void SetUp() override {
        WidescreenWindow::SetUp();
        fs::remove(tree / "settings.toml");
        std::ifstream in(VDZ_WS_FMV_GAME);
        std::stringstream game;
        game << in.rdbuf();
        tree.write("game.toml", game.str());
        fs::copy(VDZ_WS_FMV_CACHE, tree / "cache", fs::copy_options::recursive);
    }
    // FRAMES.BIN's first sector, as isoinfo lists the disc's root: "[ lba flags]  NAME;1".
    static int movie_lba() {
        const auto r = vdz_test::run_child({VDZ_ISOINFO, "-i", VDZ_WS_FMV_ISO, "-l"});
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const size_t open = line.find('[');
            if (line.find("FRAMES.BIN") == std::string::npos || open == std::string::npos) continue;
            return std::stoi(line.substr(open + 1));
        }
        return -1;
    }
    static void put32(std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
    }
    // The set: liste.txt, movie/index.bin (format 3, an 8 x 8 grid over the whole frame)
    // and one 640 x 480 PNG per frame. Frame j shows once its last sector has arrived, until
    // the next frame's has: its delivered-LBA start is its last sector.
    void write_set(int lba) {
        std::ifstream iso(VDZ_WS_FMV_ISO, std::ios::binary);
        std::vector<uint8_t> frames(size_t(kFrames) * kFrameSectors * 2048);
        iso.seekg(std::streamoff(lba) * 2048);
        iso.read(reinterpret_cast<char*>(frames.data()), std::streamsize(frames.size()));
        ASSERT_TRUE(iso.good());
        std::string index = "FMVHD003";
        for (const uint32_t v : {uint32_t(kFrames), uint32_t(kGrid), uint32_t(kGrid), 1u, 0u, 1u, 320u, 240u, 320u,
                                 240u, 0u, 0u, uint32_t(lba), uint32_t(lba + kFrames * kFrameSectors - 1)})
            put32(index, v);
        for (int f = 0; f < kFrames; ++f) {
            const uint8_t* rgb = frames.data() + size_t(f) * kFrameSectors * 2048;
            for (int cy = 0; cy < kGrid; ++cy)
                for (int cx = 0; cx < kGrid; ++cx) {
                    uint64_t sum = 0, n = 0;
                    for (int y = 240 * cy / kGrid; y < 240 * (cy + 1) / kGrid; ++y)
                        for (int x = 320 * cx / kGrid; x < 320 * (cx + 1) / kGrid; ++x, ++n) {
                            const uint8_t* p = rgb + (size_t(y) * 320 + size_t(x)) * 3;
                            sum += (p[2] * 29u + p[1] * 150u + p[0] * 77u) >> 8;
                        }
                    index.push_back(char(sum / n));
                }
        }
        for (int f = 0; f < kFrames; ++f) put32(index, uint32_t(lba + f * kFrameSectors + kFrameSectors - 1));
        fs::create_directories(tree / "fmv_hd/movie/frames");
        tree.write("fmv_hd/liste.txt", "# the streamed movie\nmovie\n");
        tree.write("fmv_hd/movie/index.bin", index);
        for (int f = 0; f < kFrames; ++f) {
            std::vector<uint8_t> hd;
            for (int i = 0; i < 640 * 480; ++i) hd.insert(hd.end(), kHd[f], kHd[f] + 3);
            char name[32];
            std::snprintf(name, sizeof name, "fmv_hd/movie/frames/%06d.png", f);
            ASSERT_TRUE(psx::platform::png_write_rgb(tree / name, hd.data(), 640, 480, nullptr));
        }
    }
    // What the window's centre shows: grey k as k, HD colour k as 100 + k, else -1.
    int centre() {
        if (!grab_window()) return -1;
        const uint8_t* p = last_grab.data() + (size_t(grab_h / 2) * size_t(grab_w) + size_t(grab_w / 2)) * 3;
        for (int k = 0; k < kFrames; ++k) {
            const int level = 30 + 40 * k;
            if (std::abs(p[0] - level) <= 12 && std::abs(p[1] - level) <= 12 && std::abs(p[2] - level) <= 12) return k;
            if (std::abs(p[0] - kHd[k][0]) <= 24 && std::abs(p[1] - kHd[k][1]) <= 24 &&
                std::abs(p[2] - kHd[k][2]) <= 24)
                return 100 + k;
        }
        return -1;
    }
    // The pictures recognised at the centre, repeats folded, until every frame of one kind
    // (greys or HD colours) has shown twice or about 90 s pass.
    std::vector<int> watch_movie() {
        std::vector<int> seen;
        std::map<int, int> shows;
        for (int poll = 0; poll < 1800; ++poll) {
            const int c = centre();
            if (c >= 0 && (seen.empty() || seen.back() != c)) {
                seen.push_back(c);
                ++shows[c];
            }
            int greys = 0, hd = 0;
            for (int k = 0; k < kFrames; ++k) {
                greys += shows[k] >= 2 ? 1 : 0;
                hd += shows[100 + k] >= 2 ? 1 : 0;
            }
            if (greys == kFrames || hd == kFrames) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return seen;
    }
    // Whether the pictures of that kind come in the movie's looping order, every frame shown.
    static ::testing::AssertionResult in_order(const std::vector<int>& seen, int base) {
        std::vector<int> kind;
        for (const int c : seen)
            if (c >= base && c < base + kFrames && (kind.empty() || kind.back() != c)) kind.push_back(c);
        std::ostringstream text;
        for (const int c : seen) text << c << ' ';
        if (kind.size() < size_t(kFrames) + 1) return ::testing::AssertionFailure() << "too few: " << text.str();
        for (size_t i = 1; i < kind.size(); ++i)
            if (kind[i] - base != (kind[i - 1] - base + 1) % kFrames)
                return ::testing::AssertionFailure() << "out of order: " << text.str();
        return ::testing::AssertionSuccess() << text.str();
    }
    // The player's start with the OpenGL renderer asked for on the command line.
    std::unique_ptr<vdz_test::RunningChild> start_opengl() const {
        return std::make_unique<vdz_test::RunningChild>(std::vector<std::string>{
            "env", "-u", "PSX_HEADLESS", "-u", "SDL_VIDEODRIVER", "-C", tree.root().string(), "VAVADADIZ_NO_FORWARD=1",
            "PSX_NO_LAUNCHER=1", "SDL_AUDIODRIVER=dummy", program.string(), "--renderer", "opengl"});
    }
    void finish(std::unique_ptr<vdz_test::RunningChild>& child) {
        child->send(SIGTERM);
        const auto r = child->finish();
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    }
};

TEST_F(MovieWindow, WithoutASetTheTitlesOwnFramesShow) {
    auto child = start_opengl();
    int w = 0, h = 0;
    ASSERT_NE(window(&w, &h), 0u) << child->out() << child->err();
    const std::vector<int> seen = watch_movie();
    keep_last_grab("fmv_without_set_last.png");
    EXPECT_TRUE(in_order(seen, 0)) << child->err();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int c) { return c >= 100; }), 0);
    finish(child);
}

TEST_F(MovieWindow, ASetBesideTheProgramReplacesEachFrameInOrder) {
    const int lba = movie_lba();
    ASSERT_GT(lba, 16);
    write_set(lba);
    auto child = start_opengl();
    int w = 0, h = 0;
    ASSERT_NE(window(&w, &h), 0u) << child->out() << child->err();
    const std::vector<int> seen = watch_movie();
    keep_last_grab("fmv_with_set_last.png");
    EXPECT_TRUE(in_order(seen, 100)) << child->err();
    finish(child);
}
// The player's own gamepad hotkey from settings.toml, on a gamepad plugged in before the
// game starts with two buttons held: the saved combination (START + right stick, 1320; the
// panel takes B as "close", so not A + B) opens the save-state panel; the default one
// (BACK + RB, 2040), held instead, only reaches the game.
TEST(SavedGamepadHotkeys, TheSavedCombinationOpensTheSaveStatePanelAndTheDefaultNoLonger) {
    struct Case {
        const char* what;
        const char* held; // SDL game controller buttons
        bool opens;
    };
    const Case cases[] = {
        {"START + right stick, the saved combination", "6,8", true},
        {"BACK + RB, the default combination", "4,10", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowTree t{"renderer = \"software\"\nwindow_width = 640\n"};
        fs::copy(VDZ_PROGRAM_CACHE_DIR, t.tree / "cache", fs::copy_options::recursive);
        t.tree.write("game.toml", demo_game(t.tree / "demo.cue", "renderer = \"software\"\nwindow_width = 640\n") +
                                      "[runtime]\noverlay_cache = true\n");
        t.tree.write("settings.toml",
                     "[controller]\np1_device = \"gamepad\"\n[hotkeys]\nsave_state_menu_pad = 1320\n");
        const int port = vdz_test::free_loopback_port();
        std::vector<std::string> argv = desktop_run_env(t.tree.root());
        argv.push_back(std::string("LD_PRELOAD=") + VDZ_HELD_GAMEPAD_PRELOAD);
        argv.push_back(std::string("VDZ_HELD_PAD_BUTTONS=") + c.held);
        argv.insert(argv.end(), {t.program.string(), "--debug-port", std::to_string(port)});
        vdz_test::RunningChild child(argv);
        ASSERT_TRUE(child.wait_for_output(kStarted)) << child.out() << child.err();
        auto ask = [&](const char* line) { return vdz_test::debug_request(port, std::string(line) + "\n").bytes; };

        // Bounded: about 60 s of polls for the first frame that read the held pad.
        std::string pad, overlay;
        bool held_seen = false, open = false;
        for (int poll = 0; poll < 600 && !open && !held_seen; ++poll) {
            overlay = ask(R"({"cmd":"overlay_status","id":1})");
            open = overlay.find("\"save_menu_open\":true") != std::string::npos;
            pad = ask(R"({"cmd":"pad_status","id":2})");
            held_seen = pad.find("\"pad\":\"0x") != std::string::npos && pad.find("\"pad\":\"0xFFFF\"") == std::string::npos;
            if (!open && !held_seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!c.opens) {
            ASSERT_TRUE(held_seen) << "the held buttons never reached the game\n" << pad << "\n" << child.err();
            // The frames after the one that first read the pad see the same buttons.
            for (int poll = 0; poll < 5 && !open; ++poll) {
                overlay = ask(R"({"cmd":"overlay_status","id":3})");
                open = overlay.find("\"save_menu_open\":true") != std::string::npos;
            }
        } else {
            for (int poll = 0; poll < 600 && !open; ++poll) {
                overlay = ask(R"({"cmd":"overlay_status","id":4})");
                open = overlay.find("\"save_menu_open\":true") != std::string::npos;
                if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        EXPECT_EQ(open, c.opens) << overlay << "\n" << child.out() << child.err();
        child.send(SIGTERM);
        child.finish();
    }
}
} // namespace
