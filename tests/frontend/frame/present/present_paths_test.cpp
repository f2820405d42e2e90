// The present paths through doubles of the OpenGL and Vulkan presenters: the adaptive
// aspect, the blank latch, the path a picture takes and its present record, the blend.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frontend/frame/frame_steps.h"
#include "frontend/present/netplay_present.h"
#include "frontend/present/present_blend.h"
#include "gpu/renderer.h"
#include "netplay/host_glue.h"
#include "gpu/gpu_ports.h"
#include "present_test_support.h"

namespace {

using namespace psx::frontend;

// A window size, the widest aspect allowed (0, 0 for no limit) and the reduced ratio expected.
struct AdaptiveCase {
    int w, h, limit_w, limit_h, num, den;
};

// The ratio comes out in lowest terms: 2560 x 1080 divides by 40 to 64:27, but a 16:9 limit caps
// it. A 21:9 limit leaves 1280 x 720 alone. 1001 x 750 still counts as 4:3, while 1002 x 750
// becomes 167:125. An empty window falls back to 4:3.
TEST(AdaptiveAspect, TheWindowsShapeWithinFourThirdsAndTheLimit) {
    const AdaptiveCase cases[] = {
        {1280, 720, 0, 0, 16, 9},    {1000, 750, 0, 0, 4, 3},    {1001, 750, 0, 0, 4, 3},
        {1002, 750, 0, 0, 167, 125}, {2560, 1080, 16, 9, 16, 9}, {2560, 1080, 0, 0, 64, 27},
        {1280, 720, 21, 9, 16, 9},   {0, 0, 0, 0, 4, 3},         {1279, 720, 0, 0, 1279, 720},
    };
    for (const auto& c : cases) {
        int num = 0, den = 0;
        adaptive_display_aspect(c.w, c.h, c.limit_w, c.limit_h, &num, &den);
        EXPECT_EQ(num, c.num) << c.w << "x" << c.h;
        EXPECT_EQ(den, c.den) << c.w << "x" << c.h;
    }
}

// The blend works in place and remembers the previous picture as it was before blending. The steps
// below depend on each other, since each call replaces the remembered picture.
TEST(PresentBlend, EachChannelIsTheMeanOfTheTwoFramesOpaque) {
    EXPECT_EQ(blend_pixel(0xFF204060u, 0xFF406080u), 0xFF305070u);
    // 0xFF / 2 + 0x01 / 2 = 0x7F + 0 = 0x7F, where halving the sum would give 0x80. The alpha is
    // forced to FF even though both inputs have 0.
    EXPECT_EQ(blend_pixel(0x00FFFFFFu, 0x00010101u), 0xFF7F7F7Fu); // halves first: the low bits go
    // Forgets any picture kept by an earlier test, so the next call counts as the first.
    present_blend_reset();
    uint32_t a[2] = {0xFF204060u, 0xFF000000u};
    uint32_t b[2] = {0xFF406080u, 0xFFFEFEFEu};
    EXPECT_TRUE(present_blend_apply(a, 2)); // the first picture is only kept
    EXPECT_EQ(a[0], 0xFF204060u);
    EXPECT_TRUE(present_blend_apply(b, 2));
    EXPECT_EQ(b[0], 0xFF305070u);
    EXPECT_EQ(b[1], 0xFF7F7F7Fu);
    uint32_t c[2] = {0xFF406080u, 0xFFFEFEFEu};
    EXPECT_TRUE(present_blend_apply(c, 2)); // against the unblended one before
    // 0x40 / 2 + 0x40 / 2 = 0x40. Had the blended 0x30 been remembered, red would be 0x18 + 0x20 =
    // 0x38.
    EXPECT_EQ(c[0], 0xFF406080u);
    uint32_t d[3] = {0xFF000000u, 0xFF000000u, 0xFF000000u};
    EXPECT_TRUE(present_blend_apply(d, 3)); // another size is only kept
    EXPECT_EQ(d[0], 0xFF000000u);
    // One pixel above the limit is refused. The array holds just three, so the size has to be
    // checked before any pixel is read.
    EXPECT_FALSE(present_blend_apply(d, kPresentBlendPixels + 1));
    present_blend_reset();
}

// The doubles: what each presenter was asked.
struct Calls {
    // Calls in the order they arrived, name first and arguments after; the tests compare this text
    // exactly.
    std::vector<std::string> log;
    GpuDisplayInfo info{};
    int window_w = 0, window_h = 0;
    // What gl_wide answers: 0 makes the wide framebuffer fail and sends the frame on to the CPU
    // picture.
    int wide_fbo_ok = 0;
    int wide_render_ok = 0;
    int native_wide = 0;
    int native_43 = 0;
    // A copy of the pixels of the latest gl_present, so they can be examined after the frame is
    // over.
    std::vector<uint32_t> last_picture;
};
// Shared by all the doubles; the fixture replaces it with an empty one before each test.
Calls g_c;

void note(const std::string& s) { g_c.log.push_back(s); }
// Joins the numbers with commas and no spaces: {0, 256, 320} becomes "0,256,320".
std::string args(std::initializer_list<long long> v) {
    std::string s;
    for (long long x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
    return s;
}
GpuDisplayInfo* display_info(GpuDisplayInfo* out) {
    *out = g_c.info;
    return out;
}
int zero() { return 0; }
int zero_i(int) { return 0; }
int one() { return 1; }
int native_wide() { return g_c.native_wide; }
int native_43() { return g_c.native_43; }
// 320 + 106 = 426, the same width that ws_width reports.
int extra() { return 106; }
int ws_width() { return 426; }
uint32_t no_tick() { return 0; }
void nothing() {}
int no_view(psx::platform::Rect*) { return 0; }
int no_slot() { return -1; }
// The call is logged before the failure check, so a refused render still appears in the log. The
// stride is in bytes: 1704 / 4 = 426 pixels per row, times 240 rows.
int render_wide(uint32_t* out, int stride, int x, int y, int h) {
    note("render_wide " + args({stride, x, y, h}));
    if (!g_c.wide_render_ok) return 0;
    for (int i = 0; i < stride / 4 * h; ++i) out[i] = 0xFF112233u;
    return 1;
}
int render_hires(uint32_t*, int stride, int x, int y, int w, int h) {
    note("render_hires " + args({stride, x, y, w, h}));
    return 1;
}
void smooth(uint32_t*, int, int, int) {}
void gl_vram(int x, int y, int w, int h, int f, int ws) { note("gl_vram " + args({x, y, w, h, f, ws})); }
// Logs the attempt and lets the test decide whether the wide framebuffer works.
int gl_wide(int x, int y, int h, int f) {
    note("gl_wide " + args({x, y, h, f}));
    return g_c.wide_fbo_ok;
}
void gl_present(const uint32_t* px, int w, int h, int is24, int fit43, int, const GpuFmvMovieContext*) {
    note("gl_present " + args({w, h, is24, fit43}));
    g_c.last_picture.assign(px, px + static_cast<size_t>(w) * h);
}
void gl_blank() { note("gl_blank"); }
void gl_sync() { note("gl_sync"); }
void gl_flush() { note("gl_flush"); }
// This double and a few others stay silent, so calls the tests do not care about cannot disturb
// the exact log comparisons.
void gl_fmv(int) {}
void gl_d24(int) {}
void gl_aspect(int n, int d) { note("gl_aspect " + args({n, d})); }
int gl_fit(int, int*, int*) { return 0; }
void gl_suspend(int) {}
void vk_aspect(int n, int d) { note("vk_aspect " + args({n, d})); }
void vk_blank() { note("vk_blank"); }
void vk_cpu(const uint32_t*, int w, int h, int, int n43) { note("vk_cpu " + args({w, h, n43})); }
int vk_wide(int x, int y, int h, int f) {
    note("vk_wide " + args({x, y, h, f}));
    return 0;
}
void vk_vram(int x, int y, int w, int h, int f, int ws) { note("vk_vram " + args({x, y, w, h, f, ws})); }
void vk_sync() { note("vk_sync"); }
// Reports failure and leaves the outputs untouched until a test sets a window width.
bool window_size(int* w, int* h) {
    if (g_c.window_w <= 0) return false;
    *w = g_c.window_w;
    *h = g_c.window_h;
    return true;
}

// The initialisers are matched by position, so their order has to follow the fields of
// PresentNeighbours. Many entries share a signature: two of them swapped would still compile and
// quietly feed the wrong answer. The last two are the real clock, which SoftwarePresent replaces.
const PresentNeighbours kDoubles{
    display_info,
    zero,
    zero_i,
    zero,
    no_tick,
    zero,
    zero,
    nothing,
    no_view,
    no_slot,
    zero,
    zero,
    nothing,
    zero,
    zero,
    native_wide,
    extra,
    ws_width,
    native_43,
    one,
    one,
    render_wide,
    render_hires,
    smooth,
    gl_vram,
    gl_wide,
    gl_present,
    gl_blank,
    gl_sync,
    gl_flush,
    gl_fmv,
    gl_d24,
    gl_aspect,
    gl_fit,
    gl_suspend,
    vk_aspect,
    vk_blank,
    vk_cpu,
    vk_wide,
    vk_vram,
    vk_sync,
    window_size,
    psx::platform::perf_counter,
    psx::platform::perf_frequency,
};

// A display area starting at row 256 of VRAM, hence the "0,256" in the expected logs. A height of
// 0 stands for a blank display.
GpuDisplayInfo display(uint32_t w, uint32_t h) {
    GpuDisplayInfo info{};
    info.vram_x = 0;
    info.vram_y = 256;
    info.width = w;
    info.height = h;
    info.screen_height = h;
    return info;
}

class PresentPaths : public ::testing::Test {
  protected:
    // Starts from the OpenGL presenter with empty doubles; tests for another path change the
    // session values afterwards.
    void SetUp() override {
        present_test::fresh(false);
        g_c = Calls{};
        present_neighbours() = kDoubles;
        psx::startup::session_values().gl_presenter = true;
        // The game has started: no widescreen wait.
        projection_neighbours().game_started = one;
    }
    void TearDown() override { present_test::fresh(true); }
    // The newest record sits at total - 1, so at least one present must have happened.
    static PresentRecord last_record() {
        PresentRecord r{};
        present_ring_get(present_ring_total() - 1, &r);
        return r;
    }
};

// While the display stays blank, black is sent once. A state load or a real picture in between
// makes the next blank frame send it again.
TEST_F(PresentPaths, ABlankDisplayPresentsBlackOnceUntilAStateLoad) {
    g_c.info = display(320, 0);
    for (int i = 0; i < 3; ++i) present_frame();
    present_note_state_loaded();
    for (int i = 0; i < 2; ++i) present_frame();
    EXPECT_EQ(g_c.log, (std::vector<std::string>{"gl_blank", "gl_flush", "gl_blank"}));
    // All five frames are recorded, although only two of them reached the presenter.
    ASSERT_EQ(present_ring_total(), 5u);
    for (uint64_t i = 0; i < 5; ++i) {
        PresentRecord r{};
        ASSERT_EQ(present_ring_get(i, &r), 1);
        EXPECT_EQ(r.kind, 0);
        EXPECT_EQ(r.display_width, 320);
        EXPECT_EQ(r.lines, 0);
    }
    // A picture in between re-arms the blank.
    g_c.info = display(320, 240);
    present_frame();
    g_c.info = display(320, 0);
    present_frame();
    EXPECT_EQ(g_c.log.back(), "gl_blank");
}

// The last logged number is the 4:3 flag: it follows native_43, while the rest of the call stays
// the same.
TEST_F(PresentPaths, OpenGlPresentsStraightFromVramWithTheFourThirdsFlag) {
    g_c.info = display(320, 240);
    present_frame();
    g_c.native_43 = 1;
    present_frame();
    EXPECT_EQ(g_c.log, (std::vector<std::string>{"gl_vram 0,256,320,240,1,0", "gl_vram 0,256,320,240,1,1"}));
    EXPECT_EQ(last_record().kind, 1);
}

TEST_F(PresentPaths, VulkanPresentsFromVram) {
    auto& session = psx::startup::session_values();
    session.gl_presenter = false;
    session.vk_presenter = true;
    g_c.info = display(256, 224);
    present_frame();
    EXPECT_EQ(g_c.log, (std::vector<std::string>{"vk_vram 0,256,256,224,1,0"}));
    EXPECT_EQ(last_record().kind, 3);
}

// wide_fbo_ok is still 0, so gl_wide is tried and fails. The frame then syncs, renders the wide
// picture on the CPU and uploads it.
TEST_F(PresentPaths, AWideFramebufferThatFailsFallsToTheWideCpuPicture) {
    g_c.info = display(320, 240);
    g_c.native_wide = 1;
    g_c.wide_render_ok = 1;
    present_frame();
    // The wide width is 320 + 106; at gr_scale 1 a row is 426 pixels.
    EXPECT_EQ(g_c.log, (std::vector<std::string>{"gl_wide 0,256,240,1", "gl_sync", "render_wide 1704,0,256,240",
                                                 "gl_present 426,240,0,0"}));
    const PresentRecord r = last_record();
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.picture_width, 426);
    EXPECT_EQ(r.fallback, 0);
    ASSERT_EQ(g_c.last_picture.size(), 426u * 240u);
    // The colour written by render_wide, which proves that the rendered buffer is the one
    // presented.
    EXPECT_EQ(g_c.last_picture[0], 0xFF112233u);
}

// With both wide routes failing, the plain 320-pixel picture is shown fitted to 4:3, and the
// record carries the fallback mark that the wide CPU picture does not.
TEST_F(PresentPaths, AWidePictureThatCannotRenderIsRecordedAsThePlainFallback) {
    g_c.info = display(320, 240);
    g_c.native_wide = 1;
    g_c.wide_render_ok = 0;
    present_frame();
    EXPECT_EQ(g_c.log.back(), "gl_present 320,240,0,1");
    const PresentRecord r = last_record();
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.fallback, 1);
    EXPECT_EQ(r.picture_width, 320);
}

// Each window size is refreshed twice, yet the log has one pair of calls per size: the second
// refresh finds the same ratio and tells nobody.
TEST_F(PresentPaths, TheAdaptiveAspectTellsTheRenderersOnlyOnAChange) {
    ::testing::internal::CaptureStdout();
    // Switches the adaptive mode on without a limit. Its stdout output is captured only to keep it
    // out of the test log.
    psx_mod_set_adaptive_display_aspect(0, 0);
    ::testing::internal::GetCapturedStdout();
    g_c.window_w = 1280;
    g_c.window_h = 720;
    refresh_display_aspect();
    refresh_display_aspect();
    g_c.window_w = 1000;
    g_c.window_h = 750;
    refresh_display_aspect();
    refresh_display_aspect();
    EXPECT_EQ(g_c.log,
              (std::vector<std::string>{"gl_aspect 16,9", "vk_aspect 16,9", "gl_aspect 4,3", "vk_aspect 4,3"}));
    EXPECT_EQ(mod_presentation().aspect_w, 4);
    EXPECT_EQ(present_stats().aspect_num, 4);
}

// The same window size that gives 16:9 in the adaptive test has no effect here, as the mode was
// never switched on.
TEST_F(PresentPaths, WithoutAdaptiveModeTheWindowDoesNotMoveTheAspect) {
    g_c.window_w = 1280;
    g_c.window_h = 720;
    refresh_display_aspect();
    EXPECT_TRUE(g_c.log.empty());
}

TEST_F(PresentPaths, APixelBufferThatCannotGrowKeepsTheOldOneAndSaysSo) {
    ASSERT_EQ(ensure_sdl_pixel_buf_capacity(64), 1);
    const uint32_t* before = present_pixels();
    ::testing::internal::CaptureStderr();
    // Half of SIZE_MAX in four-byte pixels is more bytes than size_t can express, so this fails on
    // any machine.
    EXPECT_EQ(ensure_sdl_pixel_buf_capacity(SIZE_MAX / 2), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vavadadiz: failed to allocate " + std::to_string(SIZE_MAX / 2) + " present pixels\n");
    EXPECT_EQ(present_pixels(), before);
    // The 64 pixels from before are still there, so a smaller request succeeds.
    EXPECT_EQ(ensure_sdl_pixel_buf_capacity(32), 1);
}

TEST_F(PresentPaths, ATextureWithoutARendererFailsWithItsMessage) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ensure_sdl_present_texture(320, 225), -1);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 tests for a prefix. The rest of the line is SDL's own error text and
    // is left open.
    EXPECT_EQ(err.rfind("vavadadiz: SDL_CreateTexture 320x225 failed: ", 0), 0u) << err;
}

} // namespace

namespace {

// The software path on SDL's dummy video driver, timed by a clock of our own: each present
// takes g_step milliseconds.
uint64_t g_clock = 0, g_step = 0;
// Returns the time and then advances it, so two successive readings lie exactly g_step apart,
// however long the real work takes.
uint64_t step_clock() {
    const uint64_t now = g_clock;
    g_clock += g_step;
    return now;
}
// Ticks per second: at 1000, one tick is one millisecond.
uint64_t per_ms() { return 1000; }

// Builds on PresentPaths but turns both GPU presenters off, so that frames are really drawn
// through SDL into a 640 x 480 window.
class SoftwarePresent : public PresentPaths {
  protected:
    psx::platform::Window* window_ = nullptr;
    void SetUp() override {
        // Has to run first: it installs the doubles and selects OpenGL, and both are overridden
        // below.
        PresentPaths::SetUp();
        psx::startup::session_values().gl_presenter = false;
        // Changes only the two clock entries and keeps the other doubles.
        PresentNeighbours n = present_neighbours();
        n.perf_counter = step_clock;
        n.perf_frequency = per_ms;
        present_neighbours() = n;
        g_clock = 0;
        ASSERT_TRUE(psx::platform::video_start()) << psx::platform::last_error();
        window_ = psx::platform::window_create("present", 640, 480, true);
        ASSERT_NE(window_, nullptr) << psx::platform::last_error();
        set_host_window(window_);
        g_c.info = display(320, 224);
    }
    void TearDown() override {
        // Releases the software path while its window still exists. The host window is cleared
        // next, so nothing points at the destroyed one.
        present_paths_release();
        set_host_window(nullptr);
        psx::platform::window_destroy(window_);
        psx::platform::video_stop();
        PresentPaths::TearDown();
    }
};

TEST_F(SoftwarePresent, ThePictureIsLetterboxedAtFourThirdsWithABlackRowBelowIt) {
    present_frame();
    const PresentStats& st = present_stats();
    EXPECT_EQ(st.software_presents, 1u);
    EXPECT_EQ(st.texture_width, 320);
    EXPECT_EQ(st.texture_height, 225); // 224 lines and the black row the filter reads
    // 224 of 240 lines at 4:3: 448 of 480 rows, starting at row 16.
    EXPECT_EQ(st.last_destination.x, 0);
    EXPECT_EQ(st.last_destination.y, 16);
    EXPECT_EQ(st.last_destination.width, 640);
    EXPECT_EQ(st.last_destination.height, 448);
    EXPECT_EQ(st.last_source.width, 320);
    EXPECT_EQ(st.last_source.height, 224);
    // The width stays at 320 and the height grows to 240 + 1 = 241. With all 240 lines in use the
    // picture fills the 480 rows and starts at 0.
    g_c.info = display(256, 240); // narrower but taller: the texture only grows
    present_frame();
    EXPECT_EQ(present_stats().texture_width, 320);
    EXPECT_EQ(present_stats().texture_height, 241);
    EXPECT_EQ(present_stats().last_destination.height, 480);
    EXPECT_EQ(present_stats().last_destination.y, 0);
}

// A present is slow above 250 ms, not at it. Two slow ones only raise the count; the third
// disables vsync, and from then on nothing more is counted.
TEST_F(SoftwarePresent, TheThirdPresentOf251MsGivesUpVsync) {
    g_step = 250; // not slow
    for (int i = 0; i < 4; ++i) present_frame();
    EXPECT_EQ(g_present_slow_count, 0u);
    g_step = 251;
    present_frame();
    present_frame();
    EXPECT_EQ(g_present_slow_count, 2u);
    EXPECT_EQ(g_present_vsync_disabled, 0);
    present_frame();
    EXPECT_EQ(g_present_slow_count, 3u);
    EXPECT_EQ(g_present_vsync_disabled, 1);
    present_frame(); // given up: no longer counted
    EXPECT_EQ(g_present_slow_count, 3u);
}

// Fills the 320 x 224 area that display() describes. VRAM is addressed as rows of 1024 16-bit
// pixels, so row 256 starts at index 262,144.
void fill_display_rows(uint16_t pixel) {
    for (int row = 256; row < 256 + 224; ++row)
        for (int col = 0; col < 320; ++col) vram[row * 1024 + col] = pixel;
}

// Child: the switch is read once per process.
TEST_F(SoftwarePresent, DISABLED_BlendChild) {
    // The first picture has no predecessor, so it is shown as it is and kept for the next blend.
    fill_display_rows(0x0000); // black
    present_frame();
    EXPECT_EQ(present_pixels()[0], 0xFF000000u);
    fill_display_rows(0x7FFF); // white: 0xFFFFFF
    present_frame();
    EXPECT_EQ(present_pixels()[0], 0xFF7F7F7Fu); // 0x00 / 2 + 0xFF / 2 per channel
    // The last pixel of the last line, showing that the blend covers the whole picture.
    EXPECT_EQ(present_pixels()[320 * 224 - 1], 0xFF7F7F7Fu);
    present_frame();
    EXPECT_EQ(present_pixels()[0], 0xFFFEFEFEu); // white over the unblended white: 0x7F + 0x7F
}

TEST_F(SoftwarePresent, UnderPsxFrameBlendEachPictureIsTheMeanOfItAndTheOneBefore) {
    // The DISABLED_ prefix keeps the child out of ordinary runs; here it runs in a process of its
    // own with the variable set.
    const auto child = frame_test::run_child_test("SoftwarePresent.DISABLED_BlendChild", {"PSX_FRAME_BLEND=1"});
    EXPECT_EQ(child.exit_status, 0) << child.out << child.err;
    // A filter that matches no test would also exit with 0, so the output must show that one test
    // really ran.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
}

// The same black then white sequence as the child. With blending the second picture would read
// 0x7F per channel.
TEST_F(SoftwarePresent, WithoutPsxFrameBlendThePictureIsLeftAlone) {
    fill_display_rows(0x0000);
    present_frame();
    fill_display_rows(0x7FFF);
    present_frame();
    EXPECT_EQ(present_pixels()[0], 0xFFFFFFFFu);
}

// The netplay software GPU without OpenGL or Vulkan: software backend at 1x, scale pinned,
// and the whole software present path made at that scale (renderer, 640 x 576 texture,
// staging pixels), so the next software present draws at once.
TEST_F(SoftwarePresent, TheNetplaySoftwareGpuSetsUpTheSoftwarePathAtOneX) {
    // Starts away from 1, so the scale check below can only pass if the call really changes it.
    gr_set_scale(2);
    testing::internal::CaptureStderr();
    psx_frontend_netplay_force_sw_gpu();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vavadadiz: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n");
    const psx::netplay::NetplayPresentFlags f = psx::netplay::present_flags();
    EXPECT_TRUE(f.present_ready);
    EXPECT_TRUE(f.sw_forced);
    EXPECT_TRUE(f.scale_pinned);
    EXPECT_FALSE(f.dual_raster);
    EXPECT_EQ(gr_backend(), GR_BACKEND_SOFTWARE);
    EXPECT_EQ(gr_scale(), 1);
    EXPECT_EQ(present_stats().texture_width, 640);
    EXPECT_EQ(present_stats().texture_height, 576);
    EXPECT_EQ(present_stats().logical_width, 640);
    EXPECT_TRUE(present_software_path_ready());

    // Once set up, a second call only pins the scale again.
    gr_set_scale(3);
    // The set-up message must not be repeated, yet the scale goes from 3 back to 1.
    testing::internal::CaptureStderr();
    psx_frontend_netplay_force_sw_gpu();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(gr_scale(), 1);
    // The netplay flags and the scale outlive this test, so both are put back for the ones that
    // follow.
    psx::netplay::present_state_reset();
    gr_set_scale(1);
}

// Without a host window the set-up fails and leaves no renderer behind; once the window is back,
// the same call succeeds.
TEST_F(SoftwarePresent, TheSoftwareSetUpNeedsAWindow) {
    set_host_window(nullptr);
    EXPECT_EQ(ensure_sw_sdl_present(), -1);
    EXPECT_EQ(present_software_renderer(), nullptr);
    set_host_window(window_);
    EXPECT_EQ(ensure_sw_sdl_present(), 0);
    EXPECT_NE(present_software_renderer(), nullptr);
    // A ready renderer is not enough: there must be an earlier frame to hold.
    EXPECT_FALSE(present_hold_last_software_frame()) << "nothing presented yet";
    present_frame();
    EXPECT_TRUE(present_hold_last_software_frame());
}

} // namespace
