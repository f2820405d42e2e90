// Save states as a player uses them: the demo in its window on the X server this suite
// runs under, keys typed through XTest and the window's picture read through Xlib. The
// player opens the save-state menu (F7), picks slot 1 and saves (S), holds cross until the
// background takes the demo's pressed colour, then loads slot 1 (F7, 1, L): the background
// is unpressed again and the spinning cube goes through the same pictures it showed after
// the save. A second run, headless, starts from that slot with PSX_LOAD_SLOT as the
// launcher's START FROM does. Every wait is a bounded poll of the program's output or of
// the picture; nothing waits on a clock.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "demo/demo_layout.h"
#include "program_tree.h"
#include "support/running_child.h"

namespace {

namespace fs = std::filesystem;

std::string product_game_toml(const fs::path& tree) {
    return "[game]\nname = \"vavadadiz demo\"\nid = \"VDZD-00042\"\nregion = \"NTSC-U\"\nexe = \"" VDZ_DEMO_EXE
           "\"\ndisc = \"" +
           (tree / "demo.cue").string() +
           "\"\ndisc_serials = [\"VDZD-00042\"]\n\n[runtime]\nidle_skip = true\noverlay_cache = true\n\n"
           "[ravedailer]\nseeds = \"" VDZ_SOURCE_DIR "/demo/seeds.toml\"\nout_dir = \"" +
           (tree / "shards").string() + "\"\ndiscovery = \"whole-image\"\n";
}

// The product's folder as the build leaves it.
struct ProductTree {
    app_test::ProgramTree tree;
    fs::path program = tree.place_program("vavadadiz");
    ProductTree() {
        fs::create_directories(tree / "bios");
        fs::copy_file(VDZ_OPENBIOS_BIN, tree / "bios/openbios.bin");
        for (const char* file : {"demo.cue", "demo.bin"})
            fs::copy_file(fs::path(VDZ_DEMO_DISC_DIR) / file, tree / file);
        fs::copy(VDZ_PROGRAM_CACHE_DIR, tree / "cache", fs::copy_options::recursive);
        tree.write("vavadadiz.game.toml", product_game_toml(tree.root()));
    }
    std::vector<std::string> argv(const std::vector<std::string>& env, const std::vector<std::string>& args = {}) const {
        std::vector<std::string> a{"env", "-u", "PSX_HEADLESS", "-u", "SDL_VIDEODRIVER", "-u", "PSX_NO_LAUNCHER",
                                   "-C", tree.root().string(), "VAVADADIZ_NO_FORWARD=1"};
        a.insert(a.end(), env.begin(), env.end());
        a.push_back(program.string());
        a.insert(a.end(), args.begin(), args.end());
        return a;
    }
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};
// The demo's 24-bit fill colour (0xBBGGRR) as the window shows it.
Rgb fill_colour(uint32_t bgr) { return {int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)}; }
bool near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
}

// The X server as the player's desktop: the program's window, keys and the picture.
class Desktop {
  public:
    Desktop() : d_(XOpenDisplay(nullptr)) {
        if (d_) XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~Desktop() {
        if (d_) XCloseDisplay(d_);
    }
    bool ok() const {
        int event = 0, error = 0, major = 0, minor = 0;
        return d_ && XTestQueryExtension(d_, &event, &error, &major, &minor);
    }
    // The largest viewable top-level window; 0 when none.
    bool find_window() {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        win_ = 0;
        if (!XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &count)) return false;
        int best = 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(d_, children[i], &a) || a.map_state != IsViewable) continue;
            if (a.width * a.height > best && a.width >= 320) {
                best = a.width * a.height;
                win_ = children[i];
                w_ = a.width;
                h_ = a.height;
            }
        }
        if (children) XFree(children);
        return win_ != 0;
    }
    void focus() {
        XWarpPointer(d_, None, win_, 0, 0, 0, 0, w_ / 2, h_ / 2);
        XSetInputFocus(d_, win_, RevertToParent, CurrentTime);
        XSync(d_, False);
    }
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, sym), down ? True : False, CurrentTime);
        XSync(d_, False);
    }
    void tap(KeySym sym) {
        key(sym, true);
        key(sym, false);
    }
    // The picture inside the guest's rectangle (x0, y0)-(x1, y1) of its 320 x 240 screen,
    // as RGB bytes; empty when it cannot be read.
    std::vector<uint8_t> grab(int x0, int y0, int x1, int y1) {
        const int px = x0 * w_ / DEMO_W, py = y0 * h_ / DEMO_H;
        const int pw = (x1 - x0) * w_ / DEMO_W, ph = (y1 - y0) * h_ / DEMO_H;
        std::vector<uint8_t> rgb;
        XImage* image = XGetImage(d_, win_, px, py, pw, ph, AllPlanes, ZPixmap);
        if (!image) return rgb;
        rgb.reserve(size_t(pw) * ph * 3);
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                rgb.push_back(uint8_t((p & image->red_mask) >> __builtin_ctzl(image->red_mask)));
                rgb.push_back(uint8_t((p & image->green_mask) >> __builtin_ctzl(image->green_mask)));
                rgb.push_back(uint8_t((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
            }
        XDestroyImage(image);
        return rgb;
    }
    // The background beside the cube, right of it and below the movie.
    Rgb background() {
        const std::vector<uint8_t> p = grab(296, 64, 304, 72);
        if (p.size() < 3) return {-100, -100, -100};
        const size_t mid = (p.size() / 3 / 2) * 3;
        return {p[mid], p[mid + 1], p[mid + 2]};
    }

  private:
    ::Display* d_;
    ::Window win_ = 0;
    int w_ = 0, h_ = 0;
};

// The cube and the background round it, away from the on-screen messages.
constexpr int kCubeX0 = DEMO_CUBE_OFX - 56, kCubeY0 = DEMO_CUBE_OFY - 56;
constexpr int kCubeX1 = DEMO_CUBE_OFX + 56, kCubeY1 = DEMO_CUBE_OFY + 56;

using Picture = std::vector<uint8_t>;

// Grabs the cube's pictures, each kept when it differs from the one before, until stop()
// says so or the bound is reached.
std::vector<Picture> cube_pictures(Desktop& desk, vdz_test::RunningChild& child, const std::function<bool()>& stop,
                                   int bound) {
    std::vector<Picture> seen;
    for (int i = 0; i < bound && !stop(); ++i) {
        Picture p = desk.grab(kCubeX0, kCubeY0, kCubeX1, kCubeY1);
        if (!p.empty() && (seen.empty() || seen.back() != p)) seen.push_back(std::move(p));
        child.wait_for_output("\x01", 1, 1);
    }
    return seen;
}

// F7, and the menu's picture over the game's: keys typed before it is up would reach
// the game's frame, which the menu's loop does not read.
void open_menu(Desktop& desk, vdz_test::RunningChild& child) {
    desk.tap(XK_F7);
    const Rgb unpressed = fill_colour(DEMO_BG_COLOUR), pressed = fill_colour(DEMO_BG_PRESSED);
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
        const Rgb bg = desk.background();
        up = !near(bg, unpressed) && !near(bg, pressed);
        if (!up) child.wait_for_output("\x01", 1, 20);
    }
    ASSERT_TRUE(up) << "the save-state menu did not open";
}

TEST(SavestatePlay, SaveInTheMenuPressCrossLoadAndTheDemoIsBackWhereItWas) {
    Desktop desk;
    ASSERT_TRUE(desk.ok()) << "needs an X server with XTest (run under xvfb-run)";
    ProductTree t;
    vdz_test::RunningChild child(t.argv({"SDL_AUDIODRIVER=dummy"}));
    ASSERT_TRUE(child.wait_for_error_output("tty: demo: running\n", 2400, 100)) << child.out() << child.err();
    bool found = false;
    for (int i = 0; i < 600 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    ASSERT_TRUE(found);
    desk.focus();
    const Rgb unpressed = fill_colour(DEMO_BG_COLOUR), pressed = fill_colour(DEMO_BG_PRESSED);
    bool shown = false;
    for (int i = 0; i < 600 && !(shown = near(desk.background(), unpressed)); ++i) child.wait_for_output("\x01", 1, 20);
    ASSERT_TRUE(shown) << "the demo's background never showed";

    // F7, 1, S: slot 1 saved.
    open_menu(desk, child);
    desk.tap(XK_1);
    desk.tap(XK_s);
    const std::regex saved_re("savestate: SAVED slot 0 @ pc=0x([0-9A-F]{8}) -> (\\S+)\n");
    std::vector<Picture> before = cube_pictures(
        desk, child, [&] { return std::regex_search(child.out(), saved_re); }, 2000);
    ASSERT_TRUE(std::regex_search(child.out(), saved_re)) << child.out() << child.err();
    // From the save on, what the cube shows while the demo plays on.
    const std::vector<Picture> after_save = cube_pictures(desk, child, [] { return false; }, 400);
    before.insert(before.end(), after_save.begin(), after_save.end());
    std::smatch m;
    const std::string out = child.out();
    ASSERT_TRUE(std::regex_search(out, m, saved_re));
    const std::string pc = m[1].str();
    const fs::path pst = m[2].str();
    EXPECT_EQ(pst.parent_path(), t.tree / "openbios");
    EXPECT_TRUE(std::regex_match(pst.filename().string(), std::regex("state_[0-9A-F]{8}_slot00\\.pst")))
        << pst.filename();
    const std::vector<uint8_t> head = vdz_test::read_bytes(pst);
    ASSERT_GE(head.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(head.begin(), head.begin() + 4), (std::vector<uint8_t>{0x42, 0x58, 0x53, 0x50}));
    fs::path thumb = pst;
    thumb.replace_extension(".thumb");
    EXPECT_EQ(fs::file_size(thumb), 49164u);

    // Cross held until the demo takes its pressed colour.
    desk.key(XK_x, true);
    bool turned = false;
    for (int i = 0; i < 600 && !(turned = near(desk.background(), pressed)); ++i) child.wait_for_output("\x01", 1, 20);
    desk.key(XK_x, false);
    ASSERT_TRUE(turned) << "holding cross did not change the background";

    // F7, 1, L: slot 1 loaded, at the saved PC.
    open_menu(desk, child);
    desk.tap(XK_1);
    desk.tap(XK_l);
    const std::string loaded = "savestate: LOADED slot 0 -> resuming pc=0x" + pc + " ";
    ASSERT_TRUE(child.wait_for_output(loaded, 600, 100)) << child.out();
    bool back = false;
    for (int i = 0; i < 600 && !(back = near(desk.background(), unpressed)); ++i) child.wait_for_output("\x01", 1, 20);
    EXPECT_TRUE(back) << "the background stayed pressed after the load\n" << child.out() << child.err();
    const std::vector<Picture> after = cube_pictures(desk, child, [] { return false; }, 60);

    // The pictures after the load are the ones the cube showed after the save, in order.
    ASSERT_GE(after.size(), 5u);
    size_t at = 0, matched = 0;
    for (const Picture& p : after) {
        const auto it = std::find(before.begin() + at, before.end(), p);
        if (it == before.end()) continue;
        at = size_t(it - before.begin()) + 1;
        ++matched;
    }
    std::printf("[ measured ] %zu cube pictures after the save, %zu after the load, %zu found in order\n",
                before.size(), after.size(), matched);
    // The grabs sample the window: a frame the first pass went past unseen may be caught
    // by the second, so a few pictures may have no earlier twin; the rest follow in order.
    EXPECT_GE(matched * 10, after.size() * 9);
    child.send(SIGTERM);
    const vdz_test::ChildResult end = child.finish();
    EXPECT_EQ(end.out.find("LOAD FAILED"), std::string::npos) << end.out;

    // START FROM slot 1, headless.
    vdz_test::RunningChild start(t.argv({"PSX_LOAD_SLOT=0"}, {"--headless"}));
    EXPECT_TRUE(start.wait_for_output("vavadadiz: PSX_LOAD_SLOT=0 staged\n", 600, 100)) << start.out() << start.err();
    EXPECT_TRUE(start.wait_for_output(loaded, 1200, 100)) << start.out() << start.err();
    start.send(SIGINT);
    start.finish();
}

} // namespace
