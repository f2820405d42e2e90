// The present thread on a real window under Xvfb: frames drawn on the renderer's thread
// (framebuffer 0 lands on the current slot) reach the window through the present thread's
// own context, as the X server shows them; slot targets follow the window's size; the
// starts that cannot happen say why and leave the swaps where they were.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_gl.h"
#include "platform/platform_window.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/present/gl_swap.h"
#include "render_gl/thread/present_thread.h"
#include "render_gl/thread/present_thread_gl.h"

namespace {

namespace pf = psx::platform;
namespace g = psx::gl;

// XGrab::find compares this title as a whole string, so it serves as the key that picks the test's
// window out of the X server's tree. A second window with the same title on that display could be
// grabbed in its place.
constexpr const char* kTitle = "vdz present thread test";

// No alpha, because the grab unpacks three channels. Equality is exact, with no rounding margin.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// The platform's own driver with three failures and a drawable size the test can force.
pf::GlDriver s_real{};
// Static because the platform layer is handed its address. SetUp copies s_real into it before
// putting in the four wrappers, so entries that are not wrapped go straight to the platform's
// functions.
pf::GlDriver s_wrapped{};
// These switches are globals because the driver entries are plain function pointers with no room
// for test state. TearDown puts them back, since they outlive the fixture object.
bool s_fail_shared = false;
bool s_fail_other_current = false;
void* s_main_handle = nullptr;
// -1 means not forced. Zero cannot serve as the off value, because the resize test forces a 0 x 0
// window.
int s_force_w = -1, s_force_h = -1;

// Refuses a shared context and nothing else; a request with share false still reaches the real
// driver while the switch is on.
void* wrapped_create(pf::Window* w, bool share) {
    if (share && s_fail_shared) return nullptr;
    return s_real.create_context(w, share);
}
// A null handle (a release) and the renderer's own context pass even while failures are forced.
// That lets a failed start be undone and the main context stay usable; another context's handle is
// refused.
bool wrapped_make_current(pf::Window* w, void* handle) {
    if (handle && handle != s_main_handle && s_fail_other_current) return false;
    return s_real.make_current(w, handle);
}
// The width alone decides whether a size is forced, so both values have to be set together.
void wrapped_drawable(pf::Window* w, int* width, int* height) {
    if (s_force_w >= 0) {
        *width = s_force_w;
        *height = s_force_h;
        return;
    }
    s_real.drawable_size(w, width, height);
}
// Gives a fixed text for the forced refusal, so that the test can compare the whole printed line.
const char* wrapped_error() { return s_fail_shared ? "refused by the test" : s_real.error(); }

// What the X server shows of a window, found by its title.
class XGrab {
  public:
    // A connection of its own, apart from the one the window uses, so the pixels come from the
    // server and not from GL. XOpenDisplay gives null when no server answers; ok() has to be
    // checked before find or grab.
    XGrab() : display_(XOpenDisplay(nullptr)) {}
    ~XGrab() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }
    // Searches depth first below parent, because a window manager may have put the window inside a
    // frame of its own instead of directly under the root. Gives 0 when nothing matches or the
    // query fails.
    Window find(::Window parent) {
        ::Window root = 0, up = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(display_, parent, &root, &up, &children, &n)) return 0;
        ::Window found = 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            char* name = nullptr;
            // The name is allocated by Xlib and freed here; the child list is freed after the loop
            // for the same reason.
            if (XFetchName(display_, children[i], &name) && name) {
                if (std::strcmp(name, kTitle) == 0) found = children[i];
                XFree(name);
            }
            // The child itself is tested before its subtree; a match ends the loop through its
            // condition.
            if (!found) found = find(children[i]);
        }
        if (children) XFree(children);
        return found;
    }
    // Gives w * h pixels row by row from the top, or an empty vector when the window or the image
    // cannot be had. The area has to lie inside the window, since XGetImage otherwise raises
    // BadMatch.
    std::vector<Rgb> grab(int w, int h) {
        std::vector<Rgb> out;
        const ::Window win = find(DefaultRootWindow(display_));
        if (!win) return out;
        XImage* image = XGetImage(display_, win, 0, 0, w, h, AllPlanes, ZPixmap);
        if (!image) return out;
        out.reserve(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Takes red from bits 16-23, green from 8-15 and blue from 0-7, so 0xFF8000
                // becomes (255, 128, 0). This relies on a visual with that channel order.
                const unsigned long p = XGetPixel(image, x, y);
                out.push_back(Rgb{static_cast<uint8_t>((p >> 16) & 0xFF), static_cast<uint8_t>((p >> 8) & 0xFF),
                                  static_cast<uint8_t>(p & 0xFF)});
            }
        XDestroyImage(image);
        return out;
    }

  private:
    Display* display_;
};

// A frame: the whole window in one colour, its lower-left quarter in another (GL's origin
// is the lower left; the X image's first row is the top).
struct Frame {
    Rgb fill, corner;
};

// Must describe the same rectangle as the scissor in draw_and_swap. At 320 x 240 the corner covers
// columns 0-159 and image rows 120-239, which are GL rows 0-119.
std::vector<Rgb> expected_image(const Frame& f, int w, int h) {
    std::vector<Rgb> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(x < w / 2 && y >= h - h / 2 ? f.corner : f.fill);
    return out;
}

// Different sizes count as the larger size, so an empty grab compared with a wanted 320 x 240
// image reports 76800 differences and cannot pass as a match.
size_t mismatches(const std::vector<Rgb>& a, const std::vector<Rgb>& b) {
    if (a.size() != b.size()) return a.size() > b.size() ? a.size() : b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] == b[i] ? 0 : 1;
    return n;
}

class PresentThreadWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pf::video_start()) << pf::last_error();
        // Taken before the wrapped driver is installed, so that the wrappers forward to the
        // platform and not to themselves.
        s_real = pf::gl_driver();
        s_wrapped = s_real;
        s_wrapped.create_context = wrapped_create;
        s_wrapped.make_current = wrapped_make_current;
        s_wrapped.drawable_size = wrapped_drawable;
        s_wrapped.error = wrapped_error;
        // Installed before the window and the renderer's context are made, so the renderer runs on
        // the wrapped driver from the start.
        pf::gl_set_driver(&s_wrapped);
        window_ = pf::window_create_gl(kTitle, 320, 240, false);
        ASSERT_NE(window_, nullptr) << pf::last_error();
        ASSERT_EQ(gl_renderer_init_context(window_), 1);
        // Remembered so that wrapped_make_current can tell the renderer's context from one made
        // later.
        s_main_handle = pf::gl_driver().current_context();
        ASSERT_TRUE(grab_.ok());
    }
    void TearDown() override {
        // The present thread ends first, while the renderer and the window it uses still exist;
        // then the renderer goes, then its window, and the driver is put back last. GoogleTest
        // runs this even after a failed SetUp, hence the check on window_.
        g::pt_end();
        gl_renderer_set_present_thread(0, 3);
        gl_renderer_shutdown();
        if (window_) pf::window_destroy(window_);
        pf::gl_set_driver(nullptr);
        s_fail_shared = s_fail_other_current = false;
        s_force_w = s_force_h = -1;
    }
    // Starts the present thread as the render thread's start will; what it printed.
    static std::string start_present_thread() {
        testing::internal::CaptureStdout();
        g::pt_gl_start();
        // Flushed so that a line still in stdio's buffer belongs to this capture.
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    // Draws f through framebuffer 0 and swaps (or hands it to the present thread).
    static void draw_and_swap(const Frame& f, int w, int h) {
        auto clear = [](Rgb c) {
            g::gl.ClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
            g::gl.Clear(GL_COLOR_BUFFER_BIT);
        };
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        // glClear obeys the colour mask and the scissor, so both are opened up before the full
        // clear; leftovers of earlier drawing would leave part of the frame unpainted.
        g::gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g::gl.Disable(GL_SCISSOR_TEST);
        clear(f.fill);
        g::gl.Enable(GL_SCISSOR_TEST);
        g::gl.Scissor(0, 0, w / 2, h / 2);
        clear(f.corner);
        g::gl.Disable(GL_SCISSOR_TEST);
        g::gl_swap_now();
    }
    // Bounded: the X server shows f at w x h.
    ::testing::AssertionResult shows(const Frame& f, int w, int h) {
        // Drained before the first grab; the loop then allows for the server showing the frame a
        // little later.
        pt_drain();
        const std::vector<Rgb> want = expected_image(f, w, h);
        size_t last = 0;
        // Stops at the first exact match. The limit of 200 grabs turns a frame that does not
        // arrive into a failure instead of a hang.
        for (int i = 0; i < 200; ++i) {
            last = mismatches(grab_.grab(w, h), want);
            if (last == 0) return ::testing::AssertionSuccess();
            pf::pump_events();
        }
        const std::vector<Rgb> got = grab_.grab(w, h);
        std::string rows;
        // Samples a row at every tenth of the height, such as 0, 24, 48 at 240. The step is h /
        // 10, so h has to be at least 10. The size check keeps an empty grab from being indexed.
        for (int y = 0; y < h && got.size() == want.size(); y += h / 10) {
            size_t bad = 0;
            for (int x = 0; x < w; ++x) bad += got[y * w + x] == want[y * w + x] ? 0 : 1;
            rows += " row " + std::to_string(y) + ": " + std::to_string(bad) + " (" + std::to_string(got[y * w].r) + "," +
                    std::to_string(got[y * w].g) + "," + std::to_string(got[y * w].b) + ")";
        }
        return ::testing::AssertionFailure() << last << " of " << want.size() << " pixels differ;" << rows;
    }
    static std::string present_json() {
        char json[512];
        gl_renderer_present_thread_json(json, sizeof json);
        return json;
    }
    // Asks the framebuffer for the texture behind its colour attachment, then asks that texture
    // for the size of level 0. Leaves fbo bound and no 2D texture bound on the active unit.
    static void texture_size_of(GLuint fbo, int* w, int* h) {
        auto attachment = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
            pf::gl_proc_address("glGetFramebufferAttachmentParameteriv"));
        auto level = reinterpret_cast<PFNGLGETTEXLEVELPARAMETERIVPROC>(pf::gl_proc_address("glGetTexLevelParameteriv"));
        GLint tex = 0;
        g::gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        attachment(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &tex);
        g::gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tex));
        level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, w);
        level(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, h);
        g::gl.BindTexture(GL_TEXTURE_2D, 0);
    }
    pf::Window* window_ = nullptr;
    XGrab grab_;
};

TEST_F(PresentThreadWindow, FramesThroughThreeSlotsReachTheWindow) {
    gl_renderer_set_present_thread(1, 3);
    EXPECT_EQ(start_present_thread(), "vavadadiz: present thread on (3 slots)\n");
    ASSERT_EQ(gl_renderer_present_thread_active(), 1);
    EXPECT_EQ(pt_current(), 0);
    const Frame frames[] = {
        {{255, 0, 0}, {0, 0, 255}},   {{0, 255, 0}, {255, 255, 255}}, {{0, 0, 255}, {255, 255, 0}},
        {{255, 255, 0}, {0, 0, 0}},   {{255, 0, 255}, {0, 255, 255}}, {{255, 255, 255}, {255, 0, 0}},
    };
    // Six frames over three slots go 1, 2, 0, 1, 2, 0, so each slot is used twice and the wrap is
    // crossed.
    int expected_slot = 0;
    for (const Frame& f : frames) {
        draw_and_swap(f, 320, 240);
        expected_slot = (expected_slot + 1) % 3;
        EXPECT_EQ(pt_current(), expected_slot);
        EXPECT_TRUE(shows(f, 320, 240));
    }
    PresentThreadStats st{};
    pt_get_stats(&st);
    EXPECT_EQ(st.submits, 6u);
    // Equal to the submits because shows() drains after each frame.
    EXPECT_EQ(st.presents, 6u);
    const std::string json = present_json();
    // Compared as a prefix ending at "waits", since the number of waits depends on timing.
    EXPECT_EQ(json.rfind("\"present_thread\":{\"active\":1,\"slots\":3,\"submits\":6,\"presents\":6,\"waits\":", 0), 0u)
        << json;
    EXPECT_EQ(json.back(), '}');
    g::pt_end();
    EXPECT_EQ(gl_renderer_present_thread_active(), 0);
    // With the thread ended there is no current slot (-1) and no slot target (0), so framebuffer 0
    // means the window again.
    EXPECT_EQ(pt_current(), -1);
    EXPECT_EQ(g::pt_target_fbo(), 0u);
    // Swaps are the renderer's own again.
    const Frame after{{0, 255, 255}, {255, 0, 255}};
    draw_and_swap(after, 320, 240);
    EXPECT_TRUE(shows(after, 320, 240));
}

TEST_F(PresentThreadWindow, TheSlotCountIsTwoToFour) {
    struct Case {
        int asked, slots;
    };
    // Requests outside the range are pulled to its nearer end: 0 becomes 2 and 9 becomes 4.
    const Case cases[] = {{0, 2}, {2, 2}, {3, 3}, {4, 4}, {9, 4}};
    for (const Case& c : cases) {
        gl_renderer_set_present_thread(1, c.asked);
        EXPECT_EQ(start_present_thread(), "vavadadiz: present thread on (" + std::to_string(c.slots) + " slots)\n")
            << c.asked;
        EXPECT_NE(present_json().find("\"slots\":" + std::to_string(c.slots) + ","), std::string::npos) << c.asked;
        // Ended in each pass so that the next start takes up the new slot count.
        g::pt_end();
    }
    gl_renderer_set_present_thread(0, 3);
    EXPECT_EQ(start_present_thread(), "") << "not wanted";
    EXPECT_EQ(gl_renderer_present_thread_active(), 0);
}

TEST_F(PresentThreadWindow, SlotTargetsFollowTheWindowSize) {
    gl_renderer_set_present_thread(1, 3);
    start_present_thread();
    ASSERT_EQ(gl_renderer_present_thread_active(), 1);
    int w = 0, h = 0;
    const GLuint first = g::pt_target_fbo();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(g::pt_target_fbo(), first) << "same size: same target";
    texture_size_of(first, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    // The target is made 1 x 1 here, as a texture with a zero side cannot make a complete
    // framebuffer.
    s_force_w = s_force_h = 0;
    texture_size_of(g::pt_target_fbo(), &w, &h);
    EXPECT_EQ(w, 1) << "a 0 x 0 window";
    EXPECT_EQ(h, 1);
    s_force_w = s_force_h = -1;

    pf::window_set_size(window_, 400, 300);
    int dw = 0, dh = 0;
    // The server answers a resize request later, so events are pumped until the drawable reports
    // the new size, at most 200 times.
    for (int i = 0; i < 200 && !(dw == 400 && dh == 300); ++i) {
        pf::pump_events();
        pf::gl_drawable_size(window_, &dw, &dh);
    }
    ASSERT_EQ(dw, 400);
    ASSERT_EQ(dh, 300);
    texture_size_of(g::pt_target_fbo(), &w, &h);
    EXPECT_EQ(w, 400) << "remade at the new size";
    EXPECT_EQ(h, 300);
    // Mesa's software path takes the window's new size at its next swap: the first frame
    // after a resize may still go out at the old size.
    draw_and_swap(Frame{{0, 0, 0}, {0, 0, 0}}, 400, 300);
    pt_drain();
    // Every slot is remade as it comes round, and the present side attaches the new one.
    const Frame frames[] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}, {{0, 255, 0}, {255, 0, 255}},
                            {{255, 255, 0}, {0, 0, 255}}};
    // The black frame went out on slot 0, so these four use slots 1, 2, 0 and 1: each slot is
    // shown at least once at 400 x 300.
    for (const Frame& f : frames) {
        draw_and_swap(f, 400, 300);
        EXPECT_TRUE(shows(f, 400, 300)) << "frame " << (&f - frames);
    }
}

TEST_F(PresentThreadWindow, AStartThatCannotHappenSaysWhyAndSwapsStayPut) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"no sync objects", "vavadadiz: present thread: no sync objects; swaps stay on the render thread\n"},
        {"no shared context",
         "vavadadiz: present thread: shared context failed (refused by the test); swaps stay on the render thread\n"},
        {"no current context on the new thread",
         "vavadadiz: present thread: start failed; swaps stay on the render thread\n"},
    };
    gl_renderer_set_present_thread(1, 3);
    // Kept so that the entry can be put back after the first case, where a null pointer stands for
    // a driver without sync objects.
    const auto fence_sync = g::gl.FenceSync;
    int i = 0;
    for (const Case& c : cases) {
        // The index ties each row to the failure it needs, so the order of the table has to match
        // these three tests.
        if (i == 0) g::gl.FenceSync = nullptr;
        s_fail_shared = i == 1;
        s_fail_other_current = i == 2;
        EXPECT_EQ(start_present_thread(), c.message) << c.name;
        // Put back before the checks and the drawing, so that the frame below tests the state the
        // failed start left behind and not the forced failure itself.
        g::gl.FenceSync = fence_sync;
        s_fail_shared = s_fail_other_current = false;
        EXPECT_EQ(gl_renderer_present_thread_active(), 0) << c.name;
        EXPECT_EQ(pt_running(), 0) << c.name;
        EXPECT_EQ(pf::gl_driver().current_context(), s_main_handle) << c.name << ": the main context stays current";
        // Red is 0, 100 or 200 by case, so a frame left over from the case before cannot pass.
        const Frame f{{static_cast<uint8_t>(i * 100), 255, 0}, {0, 0, 255}};
        draw_and_swap(f, 320, 240);
        EXPECT_TRUE(shows(f, 320, 240)) << c.name;
        ++i;
    }
}

} // namespace
