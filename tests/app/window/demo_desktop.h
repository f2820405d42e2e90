// The demo as a player runs it under the X server of the test's command: the product's
// folder as the build leaves it, the program's window found, focused, typed into through
// XTest and read back through Xlib, and the cube's pictures as the demo draws them.
#pragma once

#include <gtest/gtest.h>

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
#include "product_tree.h"
#include "support/running_child.h"
#include "x_image.h"

namespace demo_desktop {

namespace fs = std::filesystem;
using demo_product::ProductTree;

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
    // The window's title as the window manager reads it (_NET_WM_NAME, else WM_NAME).
    std::string title() {
        std::string text;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const Atom net_name = XInternAtom(d_, "_NET_WM_NAME", False);
        if (XGetWindowProperty(d_, win_, net_name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        char* name = nullptr;
        if (text.empty() && XFetchName(d_, win_, &name) && name) text = name;
        if (name) XFree(name);
        return text;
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
        return x_image_rgb(d_, win_, px, py, pw, ph);
    }
    // The background beside the cube, right of it and below the movie.
    Rgb background() {
        const std::vector<uint8_t> p = grab(296, 64, 304, 72);
        if (p.size() < 3) return {-100, -100, -100};
        const size_t mid = (p.size() / 3 / 2) * 3;
        return {p[mid], p[mid + 1], p[mid + 2]};
    }

    ::Display* display() const { return d_; }
    ::Window window() const { return win_; }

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
// says so, enough are kept or the bound is reached.
inline std::vector<Picture> cube_pictures(Desktop& desk, vdz_test::RunningChild& child, const std::function<bool()>& stop,
                                   int bound, size_t enough = SIZE_MAX) {
    std::vector<Picture> seen;
    for (int i = 0; i < bound && seen.size() < enough && !stop(); ++i) {
        Picture p = desk.grab(kCubeX0, kCubeY0, kCubeX1, kCubeY1);
        if (!p.empty() && (seen.empty() || seen.back() != p)) seen.push_back(std::move(p));
        child.wait_for_output("\x01", 1, 1);
    }
    return seen;
}

// The demo running in its window: the guest says so, the window is found and focused, and
// the unpressed background is on screen.
inline ::testing::AssertionResult demo_on_screen(Desktop& desk, vdz_test::RunningChild& child) {
    if (!child.wait_for_error_output("tty: demo: running\n", 2400, 100))
        return ::testing::AssertionFailure() << "the demo never ran\n" << child.out() << child.err();
    bool found = false;
    for (int i = 0; i < 600 && !(found = desk.find_window()); ++i) child.wait_for_output("\x01", 1, 50);
    if (!found) return ::testing::AssertionFailure() << "no window";
    desk.focus();
    bool shown = false;
    for (int i = 0; i < 600 && !(shown = near(desk.background(), fill_colour(DEMO_BG_COLOUR))); ++i)
        child.wait_for_output("\x01", 1, 20);
    if (!shown) return ::testing::AssertionFailure() << "the demo's background never showed";
    return ::testing::AssertionSuccess();
}

} // namespace demo_desktop
