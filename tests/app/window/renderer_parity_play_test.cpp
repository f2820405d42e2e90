// The demo through `--renderer vulkan` (Mesa's lavapipe) beside `--renderer software`, both
// in windows of this test's X server with a debug port each: held by host pauses, each
// stepped a frame at a time until both show the same guest frame, their windows read through
// Xlib and compared pixel by pixel. Also: SIGTERM while the F1 menu holds the host, and the
// log when no Vulkan driver answers. Every wait is a bounded poll of output, a reply or the
// picture; nothing waits on a clock.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "demo/demo_layout.h"
#include "product_tree.h"
#include "support/debug_client.h"
#include "support/running_child.h"
#include "x_image.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kLavapipe{"LP_NUM_THREADS=2", "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"};

// One run of the product in its own folder, its window named after the run.
struct GameRun {
    demo_product::ProductTree t;
    const int port = vdz_test::free_loopback_port();
    const std::string title;
    std::unique_ptr<vdz_test::RunningChild> child;
    ::Window window = 0;

    GameRun(const std::string& renderer, const std::string& name, const std::vector<std::string>& env = {},
            bool idle_skip = true)
        : title(name) {
        std::vector<std::string> e{"SDL_AUDIODRIVER=dummy"};
        e.insert(e.end(), env.begin(), env.end());
        // Whole guest pixels on the screen: no scaling filter between the picture and the window.
        // Without idle skip the guest reaches the debug server's polls all through a frame,
        // so a pause asked for right after one was let go takes hold at the next VBlank. (The
        // guest's frames are the same either way.)
        std::string game = demo_product::product_game_toml(t.tree.root());
        const size_t idle = game.find("idle_skip = true");
        if (!idle_skip && idle != std::string::npos) game.replace(idle, 16, "idle_skip = false");
        t.tree.write("vavadadiz.game.toml", game +
                                                "\n[video]\ninternal_resolution = \"native\"\nantialiasing = false\n"
                                                "texture_filtering = \"nearest\"\n");
        child = std::make_unique<vdz_test::RunningChild>(t.argv(
            e, {"--renderer", renderer, "--debug-port", std::to_string(port), "--window-title", title}));
    }
    std::string ask(const std::string& line) const { return vdz_test::debug_request(port, line + "\n").bytes; }
    bool running() { return child->wait_for_error_output("tty: demo: running\n", 2400, 100); }
    void poll() { child->wait_for_output("\x01", 1, 20); }
    // The guest's frame word; ~0 when it cannot be read.
    uint32_t frame() const {
        static_assert(DEMO_STATUS_ADDR + 4 * DEMO_W_FRAME == 0x801F0004u);
        std::smatch m;
        static const std::regex word("\"words\":\\[\"0x([0-9A-F]{8})\"\\]");
        const std::string reply = ask(R"({"cmd":"mem_words","id":1,"addr":"0x801F0004","count":1})");
        return std::regex_search(reply, m, word) ? static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)) : ~0u;
    }
    bool pause(bool on) const {
        return ask(std::string(R"({"cmd":"host_pause","id":2,"on":)") + (on ? "1}" : "0}")).find("\"ok\":true") !=
               std::string::npos;
    }
    // Let go for one guest frame and held again at the next VBlank.
    bool step() const {
        return ask(R"({"cmd":"host_pause","id":2,"on":0,"frames":1})").find("\"ok\":true") != std::string::npos;
    }
    // True once the host pause holds the guest.
    bool held() const { return ask(R"({"cmd":"host_pause","id":2})").find("\"depth\":0") == std::string::npos; }
    // True once no on-screen text is up.
    bool osd_clear() const {
        return ask(R"({"cmd":"host_osd_shot","id":3,"path":"osd.png"})").find("no host OSD text image") !=
               std::string::npos;
    }
};

// The top-level window with that title, 0 when none.
::Window window_titled(::Display* d, const std::string& title) {
    ::Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name && title == name) found = children[i];
        if (name) XFree(name);
        if (found) break;
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                               AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
            data && format == 8 && std::string(reinterpret_cast<char*>(data), n) == title)
            found = children[i];
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

// The run's window found, moved to (x, y) and sized w x h.
::testing::AssertionResult place(::Display* d, GameRun& r, int x, int y, int w, int h) {
    for (int i = 0; i < 600 && !(r.window = window_titled(d, r.title)); ++i) r.poll();
    if (!r.window) return ::testing::AssertionFailure() << "no window titled " << r.title;
    XMoveResizeWindow(d, r.window, x, y, w, h);
    XSync(d, False);
    XWindowAttributes a{};
    for (int i = 0; i < 600; ++i) {
        XGetWindowAttributes(d, r.window, &a);
        if (a.width == w && a.height == h && a.map_state == IsViewable) return ::testing::AssertionSuccess();
        r.poll();
    }
    return ::testing::AssertionFailure() << r.title << " is " << a.width << " x " << a.height;
}

struct Shot {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
    // Beside the test as a binary PPM, for a look when a check fails.
    void keep(const char* name) const {
        std::ofstream f(name, std::ios::binary);
        f << "P6\n" << w << " " << h << "\n255\n";
        f.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    }
};

// The window's picture once two reads in a row agree.
Shot settled(::Display* d, GameRun& r, int w, int h) {
    Shot s{{}, w, h};
    for (int i = 0; i < 100; ++i) {
        std::vector<uint8_t> now = x_image_rgb(d, r.window, 0, 0, w, h);
        if (!now.empty() && now == s.rgb) break;
        s.rgb = std::move(now);
        r.poll();
    }
    return s;
}

// Held by a host pause once the guest's frame word stands; ~0 when it never did.
uint32_t held_frame(GameRun& r) {
    uint32_t last = r.frame();
    for (int i = 0; i < 100; ++i) {
        r.child->wait_for_output("\x01", 1, 50);
        const uint32_t now = r.frame();
        if (now == last && now != ~0u) return now;
        last = now;
    }
    return ~0u;
}

// One guest frame on: the pause let go and taken again at the next VBlank; the frame word
// then; ~0 when the run was not held again.
uint32_t step(GameRun& r) {
    if (!r.step()) return ~0u;
    bool held = false;
    for (int i = 0; i < 600 && !(held = r.held()); ++i) r.poll();
    return held ? held_frame(r) : ~0u;
}

// Every pixel where the Vulkan picture departs from the software one, as text (empty: none).
// The two renderers colour alike except where the Vulkan renderer's rules give other values:
//  - a colour drawn without texture is c/31 of its 5-bit channels in the 8-bit image, where the
//    software display widens c to (c << 3) | (c >> 2): one level apart at most;
//  - a Gouraud-shaded colour is interpolated from its 15-bit corners in floating point and
//    kept at 8 bits, where the software rasteriser interpolates the 24-bit corners and keeps
//    5 bits: within two 5-bit steps, in the shaded triangle only (software pixels round it
//    that differ from their neighbours);
//  - the two rasterise a triangle's edge pixels by their own rules: an edge pixel may take a
//    software neighbour's colour.
std::string departures(const Shot& vk, const Shot& sw) {
    if (vk.w != sw.w || vk.h != sw.h || vk.rgb.empty() || vk.rgb.size() != sw.rgb.size())
        return "pictures of " + std::to_string(vk.rgb.size()) + " and " + std::to_string(sw.rgb.size()) + " bytes";
    const auto within = [](const uint8_t* a, const uint8_t* b, int levels) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(int(a[i]) - int(b[i])) > levels) return false;
        return true;
    };
    const auto within5 = [](const uint8_t* a, const uint8_t* b, int steps) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(int(a[i] >> 3) - int(b[i] >> 3)) > steps) return false;
        return true;
    };
    std::string out;
    int bad = 0, exact = 0, edges = 0, shades = 0;
    for (int y = 0; y < vk.h; ++y)
        for (int x = 0; x < vk.w; ++x) {
            const uint8_t* p = vk.at(x, y);
            const uint8_t* q = sw.at(x, y);
            if (within(p, q, 1)) {
                ++exact;
                continue;
            }
            bool near_neighbour = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= vk.w || ny >= vk.h) continue;
                    if (within(p, sw.at(nx, ny), 1)) near_neighbour = true;
                }
            const double gx = x + 0.5, gy = y + 0.5;
            const bool shaded = gx >= DEMO_TRI_X0 - 1 && gy >= DEMO_TRI_Y0 - 1 &&
                                (gx - DEMO_TRI_X0) + (gy - DEMO_TRI_Y0) <= (DEMO_TRI_X1 - DEMO_TRI_X0) + 1;
            if (near_neighbour) {
                ++edges;
                continue;
            }
            if (shaded && within5(p, q, 2)) {
                ++shades;
                continue;
            }
            if (++bad <= 10)
                out += "(" + std::to_string(x) + "," + std::to_string(y) + "): vulkan " + std::to_string(p[0]) + "," +
                       std::to_string(p[1]) + "," + std::to_string(p[2]) + " software " + std::to_string(q[0]) + "," +
                       std::to_string(q[1]) + "," + std::to_string(q[2]) + "\n";
        }
    if (bad) out += std::to_string(bad) + " pixels depart\n";
    std::printf("parity: %d of %d pixels within one level, %d edge pixels as a neighbour, %d shaded within two steps\n",
                exact, vk.w * vk.h, edges, shades);
    if (exact < vk.w * vk.h / 2) out += "only " + std::to_string(exact) + " pixels equal\n";
    return out;
}

struct XDisplay {
    ::Display* d = XOpenDisplay(nullptr);
    XDisplay() {
        if (d) XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~XDisplay() {
        if (d) XCloseDisplay(d);
    }
};

// Held by host pauses, the run behind let go until it is a few frames short of the other
// and both then stepped a frame at a time until their frame words agree; false when they
// never did.
bool same_frame(GameRun& a, uint32_t& fa, GameRun& b, uint32_t& fb) {
    for (int i = 0; i < 400 && fa != fb; ++i) {
        GameRun& behind = fa < fb ? a : b;
        uint32_t& f = fa < fb ? fa : fb;
        const uint32_t target = fa < fb ? fb : fa;
        if (f + 8 < target) {
            if (!behind.pause(false)) return false;
            for (int k = 0; k < 3000; ++k) {
                const uint32_t now = behind.frame();
                if (now != ~0u && now + 4 >= target) break;
                behind.poll();
            }
            if (!behind.pause(true)) return false;
            f = held_frame(behind);
        } else {
            f = step(behind);
        }
        if (f == ~0u) return false;
    }
    return fa == fb;
}

// Both runs held at the same guest frame, several times over, each time showing the same
// picture: the Vulkan window's the software window's, pixel for pixel but for the
// departures the two renderers' rules give (departures() above).
TEST(RendererParityPlay, TheVulkanPictureOfAFrameIsTheSoftwarePictureOfThatFrame) {
    XDisplay x;
    ASSERT_TRUE(x.d) << "needs an X server (run under xvfb-run)";
    GameRun sw("software", "parity-software", {}, false);
    GameRun vk("vulkan", "parity-vulkan", kLavapipe, false);
    ASSERT_TRUE(sw.running()) << sw.child->out() << sw.child->err();
    ASSERT_TRUE(vk.running()) << vk.child->out() << vk.child->err();
    EXPECT_NE(vk.child->out().find("vavadadiz: renderer = vulkan (vulkan)\n"), std::string::npos) << vk.child->out();
    // Side by side, the console's 320 x 240 pixel for pixel.
    ASSERT_TRUE(place(x.d, sw, DEMO_W + 40, 0, DEMO_W, DEMO_H));
    ASSERT_TRUE(place(x.d, vk, 0, 0, DEMO_W, DEMO_H));
    bool clear = false;
    for (int i = 0; i < 1500 && !(clear = vk.osd_clear() && sw.osd_clear()); ++i) vk.poll();
    ASSERT_TRUE(clear) << "the on-screen text never went";
    ASSERT_TRUE(sw.pause(true));
    ASSERT_TRUE(vk.pause(true));
    uint32_t fs = held_frame(sw), fv = held_frame(vk);
    ASSERT_NE(fs, ~0u);
    ASSERT_NE(fv, ~0u);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(same_frame(sw, fs, vk, fv)) << "software at " << fs << ", Vulkan at " << fv;
        SCOPED_TRACE(testing::Message() << "frame " << fs);
        const Shot v = settled(x.d, vk, DEMO_W, DEMO_H), w = settled(x.d, sw, DEMO_W, DEMO_H);
        const std::string d = departures(v, w);
        if (!d.empty()) {
            v.keep(("parity_vulkan_" + std::to_string(round) + ".ppm").c_str());
            w.keep(("parity_software_" + std::to_string(round) + ".ppm").c_str());
        }
        EXPECT_EQ(d, "");
        // On to a later frame: the Vulkan run a few frames on, the software run after it.
        for (int k = 0; k < 3; ++k) {
            fv = step(vk);
            ASSERT_NE(fv, ~0u);
        }
    }
    for (GameRun* r : {&vk, &sw}) {
        r->child->send(SIGTERM);
        const vdz_test::ChildResult end = r->child->finish();
        EXPECT_EQ(end.exit_status, 0) << r->title << "\n" << end.out << end.err;
    }
}

// A Vulkan run held by a host pause keeps showing its last picture (the demo's background,
// not black), and the same one for as long as it is held.
TEST(RendererParityPlay, AHeldVulkanRunKeepsShowingItsLastPicture) {
    XDisplay x;
    ASSERT_TRUE(x.d) << "needs an X server (run under xvfb-run)";
    GameRun vk("vulkan", "held-vulkan", kLavapipe, false);
    ASSERT_TRUE(vk.running()) << vk.child->out() << vk.child->err();
    ASSERT_TRUE(place(x.d, vk, 0, 0, DEMO_W, DEMO_H));
    bool clear = false;
    for (int i = 0; i < 1500 && !(clear = vk.osd_clear()); ++i) vk.poll();
    ASSERT_TRUE(clear) << "the on-screen text never went";
    ASSERT_TRUE(vk.pause(true));
    ASSERT_NE(held_frame(vk), ~0u);
    const auto background = [](const Shot& s) {
        int n = 0;
        for (int y = 0; y < s.h; ++y)
            for (int xx = 0; xx < s.w; ++xx) {
                const uint8_t* p = s.at(xx, y);
                // 0xBBGGRR
                n += std::abs(p[0] - int(DEMO_BG_COLOUR & 0xFF)) <= 8 &&
                     std::abs(p[1] - int((DEMO_BG_COLOUR >> 8) & 0xFF)) <= 8 &&
                     std::abs(p[2] - int((DEMO_BG_COLOUR >> 16) & 0xFF)) <= 8;
            }
        return n;
    };
    const Shot first = settled(x.d, vk, DEMO_W, DEMO_H);
    ASSERT_FALSE(first.rgb.empty());
    EXPECT_GT(background(first), DEMO_W * DEMO_H / 2) << "a held Vulkan run shows black";
    // Still held a hundred pause-loop rounds later: the same picture.
    for (int i = 0; i < 100; ++i) vk.poll();
    const Shot later = settled(x.d, vk, DEMO_W, DEMO_H);
    EXPECT_EQ(later.rgb, first.rgb);
    vk.child->send(SIGTERM);
    const vdz_test::ChildResult end = vk.child->finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
}

// The F1 menu holds the host in its own loop, where no VBlank comes: a termination signal
// still ends the program there, with status 0 and the signal as the report's exit origin.
void sigterm_with_the_menu_open(const std::string& renderer, const std::vector<std::string>& env) {
    XDisplay x;
    ASSERT_TRUE(x.d) << "needs an X server (run under xvfb-run)";
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(x.d, &event, &error, &major, &minor));
    GameRun r(renderer, "menu-" + renderer, env);
    ASSERT_TRUE(r.running()) << r.child->out() << r.child->err();
    ASSERT_TRUE(place(x.d, r, 0, 0, 640, 480));
    EXPECT_EQ(r.ask(R"({"cmd":"runtime_menu","id":4,"op":"status"})").find("\"open\":1"), std::string::npos);
    XSetInputFocus(x.d, r.window, RevertToParent, CurrentTime);
    XWarpPointer(x.d, None, r.window, 0, 0, 0, 0, 320, 240);
    XTestFakeKeyEvent(x.d, XKeysymToKeycode(x.d, XK_F1), True, CurrentTime);
    XTestFakeKeyEvent(x.d, XKeysymToKeycode(x.d, XK_F1), False, CurrentTime);
    XSync(x.d, False);
    // The menu's dark panel covers the window (the software path dims what lies round it):
    // the bottom corners, the demo's blue background before, turn a dark grey.
    const auto panel = [&] {
        for (const int px : {4, 635}) {
            const std::vector<uint8_t> p = x_image_rgb(x.d, r.window, px, 475, 1, 1);
            if (p.size() != 3 || p[2] > 35 || p[0] + p[1] + p[2] < 10) return false;
        }
        return true;
    };
    ASSERT_FALSE(panel()) << "the corners already look like the menu";
    bool open = false;
    for (int i = 0; i < 600 && !(open = panel()); ++i) r.poll();
    ASSERT_TRUE(open) << "F1 opened no menu\n" << r.child->out();
    r.child->send(SIGTERM);
    const vdz_test::ChildResult end = r.child->finish(50, 100);
    EXPECT_EQ(end.exit_status, 0) << "signal " << end.term_signal << "\n" << end.out << end.err;
    std::ifstream in(r.t.tree.root() / "psx_last_run_report.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto report = nlohmann::json::parse(text.str(), nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << text.str();
    EXPECT_EQ(report["exit_origin"], "signal_sigterm");
}

TEST(RendererParityPlay, SigtermWithTheF1MenuOpenEndsTheSoftwareRun) { sigterm_with_the_menu_open("software", {}); }

TEST(RendererParityPlay, SigtermWithTheF1MenuOpenEndsTheVulkanRun) {
    sigterm_with_the_menu_open("vulkan", kLavapipe);
}

// No Vulkan driver: the game runs in software and the log says so after naming Vulkan's table.
TEST(RendererParityPlay, WithoutAVulkanDriverTheLogNamesTheSoftwareRenderer) {
    GameRun r("vulkan", "no-vulkan", {"VK_ICD_FILENAMES=/nonexistent/icd.json", "VK_DRIVER_FILES=/nonexistent/icd.json"});
    ASSERT_TRUE(r.running()) << r.child->out() << r.child->err();
    r.child->send(SIGTERM);
    const vdz_test::ChildResult end = r.child->finish();
    EXPECT_EQ(end.exit_status, 0) << end.out << end.err;
    const size_t vk = end.out.find("vavadadiz: renderer = vulkan (vulkan)\n");
    // SDL makes no Vulkan window without a loader that finds a driver.
    const size_t sw = end.out.find("vavadadiz: renderer = software (no Vulkan window)\n");
    EXPECT_NE(vk, std::string::npos) << end.out;
    EXPECT_NE(sw, std::string::npos) << end.out;
    EXPECT_LT(vk, sw) << end.out;
}

} // namespace
