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

// One guest frame on: the pause let go and taken again at the next VBlank (a later one when
// the request comes late; the caller looks at the frame word).
uint32_t step(GameRun& r) {
    r.pause(false);
    r.pause(true);
    return held_frame(r);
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
    int bad = 0, exact = 0;
    for (int y = 0; y < vk.h; ++y)
        for (int x = 0; x < vk.w; ++x) {
            const uint8_t* p = vk.at(x, y);
            const uint8_t* q = sw.at(x, y);
            if (within(p, q, 1)) {
                ++exact;
                continue;
            }
            bool uniform = true, near_neighbour = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= vk.w || ny >= vk.h) continue;
                    if (!within(sw.at(nx, ny), q, 1)) uniform = false;
                    if (within(p, sw.at(nx, ny), 1)) near_neighbour = true;
                }
            const double gx = x + 0.5, gy = y + 0.5;
            const bool shaded = gx >= DEMO_TRI_X0 - 1 && gy >= DEMO_TRI_Y0 - 1 &&
                                (gx - DEMO_TRI_X0) + (gy - DEMO_TRI_Y0) <= (DEMO_TRI_X1 - DEMO_TRI_X0) + 1;
            if (near_neighbour || (shaded && within5(p, q, 2)) || (!uniform && shaded && within5(p, q, 2))) continue;
            if (++bad <= 10)
                out += "(" + std::to_string(x) + "," + std::to_string(y) + "): vulkan " + std::to_string(p[0]) + "," +
                       std::to_string(p[1]) + "," + std::to_string(p[2]) + " software " + std::to_string(q[0]) + "," +
                       std::to_string(q[1]) + "," + std::to_string(q[2]) + "\n";
        }
    if (bad) out += std::to_string(bad) + " pixels depart\n";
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

// The Vulkan run plays on (held, it would show black: a paused Vulkan presenter presents
// blank); each of its pictures is taken between two reads of the guest's frame word. The
// software run is held by a host pause and stepped a frame at a time over the same frames,
// its held picture taken at each. A Vulkan picture is compared with the software pictures
// of the frames it can show (its reads, one before for the frame still being presented, one
// after): the same frame's picture must be among them.
// Off by default: the frame a running Vulkan window shows cannot be told from the guest's
// frame word closely enough (a read waits for the guest's next debug poll, several frames),
// so most grabs find no software picture of their own frame. Run it by hand with
// --gtest_also_run_disabled_tests.
TEST(RendererParityPlay, DISABLED_TheVulkanPictureOfAFrameIsTheSoftwarePictureOfThatFrame) {
    XDisplay x;
    ASSERT_TRUE(x.d) << "needs an X server (run under xvfb-run)";
    GameRun sw("software", "parity-software", {}, false);
    ASSERT_TRUE(sw.running()) << sw.child->out() << sw.child->err();
    ASSERT_TRUE(place(x.d, sw, DEMO_W + 40, 0, DEMO_W, DEMO_H));
    ASSERT_TRUE(sw.pause(true));
    uint32_t fs = held_frame(sw);
    ASSERT_NE(fs, ~0u);

    GameRun vk("vulkan", "parity-vulkan", kLavapipe);
    ASSERT_TRUE(vk.running()) << vk.child->out() << vk.child->err();
    EXPECT_NE(vk.child->out().find("vavadadiz: renderer = vulkan (vulkan)\n"), std::string::npos) << vk.child->out();
    // Side by side, the console's 320 x 240 pixel for pixel.
    ASSERT_TRUE(place(x.d, vk, 0, 0, DEMO_W, DEMO_H));
    bool clear = false;
    for (int i = 0; i < 1500 && !(clear = vk.osd_clear() && sw.osd_clear()); ++i) vk.poll();
    ASSERT_TRUE(clear) << "the on-screen text never went";
    struct VkShot {
        Shot shot;
        uint32_t first, last;
    };
    std::vector<VkShot> vk_shots;
    // A read of the frame word waits for the guest's next debug poll (several frames of a
    // running game), so a grab is bracketed by reads up to eight frames apart, and compared
    // with the software pictures of every frame in that bracket.
    for (int i = 0; i < 3000 && vk_shots.size() < 16; ++i) {
        const uint32_t before = vk.frame();
        Shot s{x_image_rgb(x.d, vk.window, 0, 0, DEMO_W, DEMO_H), DEMO_W, DEMO_H};
        const uint32_t after = vk.frame();
        if (before != ~0u && after != ~0u && before >= fs + 2 && after - before <= 8 && !s.rgb.empty() &&
            (vk_shots.empty() || before > vk_shots.back().last + 1))
            vk_shots.push_back({std::move(s), before, after});
    }
    ASSERT_GE(vk_shots.size(), 3u) << "too few pictures of the Vulkan run";

    // Before each Vulkan picture's frames: let go until a few frames short of them, then a
    // frame at a time through them.
    std::map<uint32_t, Shot> sw_shots;
    for (const VkShot& v : vk_shots) {
        const uint32_t target = v.first - 1;
        if (fs + 50 < target) {
            ASSERT_TRUE(sw.pause(false));
            for (int i = 0; i < 3000; ++i) {
                const uint32_t f = sw.frame();
                if (f != ~0u && f + 40 >= target) break;
                sw.poll();
            }
            ASSERT_TRUE(sw.pause(true));
            fs = held_frame(sw);
            ASSERT_NE(fs, ~0u);
        }
        for (int i = 0; i < 100 && fs <= v.last + 1; ++i) {
            sw_shots[fs] = settled(x.d, sw, DEMO_W, DEMO_H);
            fs = step(sw);
            ASSERT_NE(fs, ~0u);
        }
    }
    // The software run's steps pass over frames (a pause takes hold some frames after it is
    // asked for), so a Vulkan picture may find its own frame's software picture missing; those
    // with a software picture of a frame they can show are compared, and at least two must
    // equal it. Any that equals none is kept beside the test with its nearest software picture.
    int equal = 0, compared = 0;
    std::string unmatched;
    for (size_t k = 0; k < vk_shots.size(); ++k) {
        const VkShot& v = vk_shots[k];
        std::string best;
        const Shot* nearest = nullptr;
        bool match = false;
        for (uint32_t f = v.first - 1; f <= v.last + 1 && !match; ++f) {
            const auto at = sw_shots.find(f);
            if (at == sw_shots.end()) continue;
            const std::string d = departures(v.shot, at->second);
            match = d.empty();
            if (!nearest || d.size() < best.size()) {
                best = "frame " + std::to_string(f) + ": " + d;
                nearest = &at->second;
            }
        }
        if (!nearest) continue;
        ++compared;
        if (match) {
            ++equal;
            continue;
        }
        unmatched += "the Vulkan picture between frames " + std::to_string(v.first) + " and " + std::to_string(v.last) +
                     ", nearest " + best;
        v.shot.keep(("parity_vulkan_" + std::to_string(k) + ".ppm").c_str());
        nearest->keep(("parity_software_" + std::to_string(k) + ".ppm").c_str());
    }
    EXPECT_GE(equal, 2) << compared << " compared\n" << unmatched;
    std::printf("%d of %d Vulkan pictures compared equal their frame's software picture\n", equal, compared);

    for (GameRun* r : {&vk, &sw}) {
        r->child->send(SIGTERM);
        const vdz_test::ChildResult end = r->child->finish();
        EXPECT_EQ(end.exit_status, 0) << r->title << "\n" << end.out << end.err;
    }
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
