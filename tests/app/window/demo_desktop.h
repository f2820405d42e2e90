// The demo as a player runs it under the X server of the test's command: the product's
// folder as the build leaves it, the program's window found, focused, typed into through
// XTest and read back through Xlib, and the cube's pictures as the demo draws them.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo/demo_layout.h"
#include "program_tree.h"
#include "support/running_child.h"

namespace demo_desktop {

namespace fs = std::filesystem;

inline std::string product_game_toml(const fs::path& tree) {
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
inline Rgb fill_colour(uint32_t bgr) { return {int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)}; }
inline bool near(const Rgb& a, const Rgb& b) {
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
inline std::vector<Picture> cube_pictures(Desktop& desk, vdz_test::RunningChild& child, const std::function<bool()>& stop,
                                   int bound) {
    std::vector<Picture> seen;
    for (int i = 0; i < bound && !stop(); ++i) {
        Picture p = desk.grab(kCubeX0, kCubeY0, kCubeX1, kCubeY1);
        if (!p.empty() && (seen.empty() || seen.back() != p)) seen.push_back(std::move(p));
        child.wait_for_output("\x01", 1, 1);
    }
    return seen;
}

} // namespace demo_desktop
