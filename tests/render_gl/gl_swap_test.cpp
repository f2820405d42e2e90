// The end of every OpenGL present on a real context (Mesa llvmpipe over surfaceless EGL):
// where the overlays land, what present shots and bursts write, the bezel, and the swap's
// driver-vsync fallback and timing histogram under an injected clock.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/osd/host_osd.h"
#include "frontend/present/present_records.h"
#include "gl_egl_driver.h"
#include "platform/platform_gl.h"
#include "render_gl/context/gl_context.h"
#include "render_gl/present/gl_overlays.h"
#include "render_gl/present/gl_presenter.h"
#include "render_gl/context/gl_procs.h"
#include "render_gl/scale/gl_scale.h"
#include "render_gl/context/gl_state.h"
#include "render_gl/present/gl_swap.h"
#include "render_gl/present/gl_swap_parts.h"
#include "render_gl/context/gl_window.h"
#include "render_gl/context/render_gl_switches.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace g = psx::gl;

// An RGB picture read back top row first.
struct Picture {
    int width = 0, height = 0;
    // Three bytes a pixel with no padding between rows; at() relies on both.
    std::vector<uint8_t> rgb;
    // Packs a pixel as 0xRRGGBB. In a picture 160 wide, (159, 9) starts at byte (9 * 160 + 159) *
    // 3 = 4797. There is no bounds check, so a test that decodes a file asserts a dimension before
    // it reads pixels.
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
};

// Asks stb_image for three channels whatever the file holds; n receives the file's own channel
// count and is not used. When loading fails the pixel vector stays empty.
Picture decode(const fs::path& file) {
    Picture pic;
    int n = 0;
    stbi_uc* px = stbi_load(file.c_str(), &pic.width, &pic.height, &n, 3);
    if (!px) return pic;
    pic.rgb.assign(px, px + static_cast<size_t>(pic.width) * pic.height * 3);
    stbi_image_free(px);
    return pic;
}

// Framebuffer 0 as the window shows it, top row first.
Picture read_window(int w, int h) {
    Picture pic{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
    std::vector<uint8_t> up(pic.rgb.size());
    // ReadPixels takes the framebuffer bound at the time, and the code under test may have left
    // another one bound.
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL pads rows to four bytes by default: a row of 10 RGB pixels, 30 bytes, would take 32 and
    // run past a buffer sized w * h * 3.
    g::gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g::gl.ReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, up.data());
    // Back to GL's default, so that the pack state set here does not leak into the renderer's own
    // reads.
    g::gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL's first row is the bottom one, so row y from the top comes from row h - 1 - y: with 48
    // rows, row 0 is copied from row 47.
    for (int y = 0; y < h; ++y)
        std::copy_n(&up[static_cast<size_t>(h - 1 - y) * w * 3], w * 3, &pic.rgb[static_cast<size_t>(y) * w * 3]);
    return pic;
}

// Clears the window's rectangle (from the top-left corner) to an RGB colour.
void fill_window(int win_h, int x, int y, int w, int h, uint32_t rgb) {
    g::gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // A clear ignores the viewport, so the scissor is what confines it to the rectangle.
    g::gl.Enable(GL_SCISSOR_TEST);
    // Turns a top-left origin into GL's bottom-left one: the top ten rows of a window 120 high
    // start at 120 - 0 - 10 = 110.
    g::gl.Scissor(x, win_h - y - h, w, h);
    g::gl.ClearColor(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, 1.0f);
    g::gl.Clear(GL_COLOR_BUFFER_BIT);
    // A scissor left on would also cut off what the swap draws afterwards.
    g::gl.Disable(GL_SCISSOR_TEST);
}

// The swap clock: every reading moves on by the step the test sets, in milliseconds.
uint64_t g_now = 0;
// Set by the tests before each swap. A swap reads the clock twice, so one swap seems to last
// exactly one step.
uint64_t g_step = 0;
// Moves on before it answers: from 0 with a step of 5 the readings are 5, 10, 15.
uint64_t stepping_counter() { return g_now += g_step; }
// A frequency of 1000 ticks a second makes one tick a millisecond.
uint64_t per_millisecond() { return 1000; }

// Gives each test the EGL driver and reset global state, but no renderer: a test calls start()
// once its switches are set and the window size is known. present() then clears the window and
// runs the swap under test. The OSD, the shot records, the switches and the swap's counters are
// process-wide, so both ends of a test reset them.
class GlSwap : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(egl_test::install()) << egl_test::why();
        psx::frontend::host_osd_reset();
        psx::frontend::present_records_reset();
        g::request_internal_scale(1);
        g::gl_swap_reset();
        // With interval 0 the vsync fallback cannot trigger; the test that needs it sets an
        // interval after start().
        gl_renderer_set_swap_interval(0);
    }
    void TearDown() override {
        // Goes first, while the driver that owns the context is still installed. Tests that shut
        // the renderer down themselves come through here a second time.
        gl_renderer_shutdown();
        // Takes the test's counter functions out, so that a later test does not run on a stepped
        // clock.
        g::gl_swap_set_clock(nullptr, nullptr);
        g::gl_swap_reset();
        for (const char* name : {"PSX_PRESENT_SHOT_BURST", "PSX_PRESENT_SHOT_GENERATED", "PSX_PRESENT_TIMING"})
            unsetenv(name);
        // The variables are already unset at this point; a switch read again after its reset
        // therefore cannot pick up the value this test had set.
        g::switches::kPresentShotBurst.reset();
        g::switches::kPresentShotGenerated.reset();
        g::switches::kPresentTiming.reset();
        psx::frontend::host_osd_reset();
        psx::frontend::present_records_reset();
        egl_test::uninstall();
    }
    // The ASSERTs return from start() alone, not from the test that called it: a test goes on
    // after a failed start with the failure already recorded.
    void start(int w, int h) {
        w_ = w;
        h_ = h;
        // The output is held back and shown only if the context could not be made.
        testing::internal::CaptureStdout();
        const int ok = gl_renderer_init_context(egl_test::window(w, h));
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(ok, 1) << out;
        ASSERT_TRUE(egl_test::has_back_buffer());
    }
    // One present's worth of swap with the whole window cleared to a colour first.
    void present(uint32_t rgb) {
        fill_window(h_, 0, 0, w_, h_, rgb);
        g::gl_swap_with_osd();
    }
    // The size that present() clears. A test that resizes the window has to update these too, or
    // part of the new window keeps its old contents.
    int w_ = 0, h_ = 0;
};

// ---- Overlay places, worked by hand from the window size and the image size.

TEST(OverlayPlace, EachSlotGoesWhereItsRuleSays) {
    // The text scale s is the window height divided by 480 in whole numbers, held within 1 to 8,
    // and the margin m is 8 * s. A height of 5000 gives 10, held at 8, so m = 64; 959 gives 1, so
    // m = 8. Positions that would fall left of or above the margin are moved onto it, as when the
    // volume bar is wider than its window.
    struct Case {
        const char* what;
        int slot, width, height, win_w, win_h;
        // The share of the rewind strip that has slid in from the bottom edge; the other slots are
        // run with 0.
        float slide;
        g::OverlayRect expect;
    };
    const Case cases[] = {
        // s = 1440 / 480 = 3, m = 24
        {"text at the margin", g::kOverlayOsd, 200, 40, 1280, 1440, 0, {24, 24, 600, 120}},
        {"text, scale held at 8", g::kOverlayOsd, 10, 10, 640, 5000, 0, {64, 64, 80, 80}},
        {"text, scale at least 1", g::kOverlayOsd, 10, 10, 320, 240, 0, {8, 8, 10, 10}},
        {"text, 959 high is still 1", g::kOverlayOsd, 10, 10, 320, 959, 0, {8, 8, 10, 10}},
        // 1280 - (300 + 24) = 956, (1440 - 60) / 2 = 690
        {"volume at the right, centred", g::kOverlayVolume, 100, 20, 1280, 1440, 0, {956, 690, 300, 60}},
        {"volume wider than the window", g::kOverlayVolume, 100, 20, 100, 50, 0, {8, 15, 100, 20}},
        // 640 - (100 + 8) = 532
        {"volume taller than the window", g::kOverlayVolume, 100, 20, 640, 10, 0, {532, 8, 100, 20}},
        // 40 * 1440 = 57600 >= 3840: d = 120; half in: 1440 - 60
        {"rewind strip scaled, half in", g::kOverlayRewind, 320, 40, 1280, 1440, 0.5f, {0, 1380, 1280, 120}},
        // 7 * 480 = 3360 < 3840: d = 7
        {"rewind strip 1:1, fully in", g::kOverlayRewind, 320, 7, 640, 480, 1.0f, {0, 473, 640, 7}},
        {"rewind strip hidden", g::kOverlayRewind, 320, 40, 1280, 1440, 0.0f, {0, 1440, 1280, 120}},
        {"menu over the whole window", g::kOverlayMenu, 300, 200, 1280, 1440, 0, {0, 0, 1280, 1440}},
        // 1280 - (48 + 24) = 1208
        {"recording mark top right", g::kOverlayRec, 16, 16, 1280, 1440, 0, {1208, 24, 48, 48}},
        {"recording mark wider than the window", g::kOverlayRec, 16, 16, 20, 480, 0, {8, 8, 16, 16}},
    };
    for (const Case& c : cases) {
        // The placement is plain arithmetic on its arguments, which is why this test needs neither
        // a context nor the fixture.
        const g::OverlayRect r = g::overlay_place(c.slot, c.width, c.height, c.win_w, c.win_h, c.slide);
        EXPECT_EQ(r.x, c.expect.x) << c.what;
        EXPECT_EQ(r.y, c.expect.y) << c.what;
        EXPECT_EQ(r.w, c.expect.w) << c.what;
        EXPECT_EQ(r.h, c.expect.h) << c.what;
    }
}

// The OSD message through the real on-screen display, drawn at (m, m) at scale s: every
// image pixel becomes an s x s block of the window, and the window round it is untouched.
TEST_F(GlSwap, TheOsdMessageIsDrawnAtTheMarginAtTheWindowsScale) {
    struct Case {
        int win_w, win_h, scale, margin;
    };
    // The first window has a scale between the limits, 1440 / 480 = 3; the second reaches the cap
    // of 8.
    for (const Case c : {Case{1280, 1440, 3, 24}, Case{1024, 5000, 8, 64}}) {
        SCOPED_TRACE(c.win_h);
        start(c.win_w, c.win_h);
        host_osd_push("SWAP", 60000);
        const uint32_t* px = nullptr;
        int iw = 0, ih = 0;
        ASSERT_EQ(host_osd_image(&px, &iw, &ih), 1);
        // Taken as a difference, since the driver's count may already be above zero when the loop
        // comes round again.
        const uint64_t swaps = egl_test::swaps();
        present(0x102030);
        EXPECT_EQ(egl_test::swaps(), swaps + 1);
        const Picture pic = read_window(c.win_w, c.win_h);
        // Mismatches are counted and reported once; an expectation for each pixel could print many
        // thousands of lines.
        int checked = 0, wrong = 0;
        // Dividing the offset by the scale leads back to the image pixel: at scale 3, offsets 0 to
        // 2 all belong to pixel 0. The loops stop at the window's edge, and the mask drops the
        // image's alpha, which the read-back does not have.
        for (int y = 0; y < ih * c.scale && c.margin + y < c.win_h; ++y)
            for (int x = 0; x < iw * c.scale && c.margin + x < c.win_w; ++x, ++checked)
                wrong += pic.at(c.margin + x, c.margin + y) != (px[(y / c.scale) * iw + x / c.scale] & 0xFFFFFF);
        EXPECT_EQ(wrong, 0) << "of " << checked;
        // An empty or tiny image would make the comparison above pass with nothing compared.
        EXPECT_GT(checked, 1000);
        // The pixels diagonally outside the image's two corners must still show the clear colour,
        // which catches an image drawn too large or shifted.
        EXPECT_EQ(pic.at(c.margin - 1, c.margin - 1), 0x102030u);
        EXPECT_EQ(pic.at(c.margin + iw * c.scale, c.margin + ih * c.scale), 0x102030u);
        EXPECT_EQ(pic.at(c.win_w - 1, c.win_h - 1), 0x102030u);
        // The next round starts a renderer on a window of another size, and the OSD is emptied so
        // that its message is again the only one.
        gl_renderer_shutdown();
        psx::frontend::host_osd_reset();
    }
}

TEST_F(GlSwap, AnOsdImageIsClippedToTheWindowAndEmptyOnesDrawNothing) {
    start(64, 48);
    fill_window(48, 0, 0, 64, 48, 0x000000);
    const uint32_t red[4] = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    // 2 x 2 stretched to 40 x 40 at (40, 30): only 24 x 18 of it is inside.
    g::gl_draw_osd_image(red, 2, 2, 40, 40, 40, 30, 64, 48);
    // No width, no image and a left edge at 70 in a window 64 wide: none of the three may add a
    // red pixel to the count below.
    g::gl_draw_osd_image(red, 2, 2, 0, 10, 0, 0, 64, 48);
    g::gl_draw_osd_image(nullptr, 2, 2, 10, 10, 0, 0, 64, 48);
    g::gl_draw_osd_image(red, 2, 2, 10, 10, 70, 0, 64, 48);
    const Picture pic = read_window(64, 48);
    int red_pixels = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) red_pixels += pic.at(x, y) == 0xFF0000u;
    // 64 - 40 = 24 columns and 48 - 30 = 18 rows remain inside, 432 pixels in all.
    EXPECT_EQ(red_pixels, 24 * 18);
    EXPECT_EQ(pic.at(40, 30), 0xFF0000u);
    EXPECT_EQ(pic.at(63, 47), 0xFF0000u);
    EXPECT_EQ(pic.at(39, 30), 0u);
}

// ---- Present shots.

TEST_F(GlSwap, ASingleShotHoldsTheWindowTopRowFirst) {
    vdz_test::TempDir dir;
    start(160, 120);
    const fs::path file = dir / "shot.png";
    ASSERT_EQ(present_shot_request(file.c_str()), 1);
    fill_window(120, 0, 0, 160, 120, 0x2080C0);
    // A band at the top only makes a picture written upside down fail: its pixel (0, 0) would be
    // blue.
    fill_window(120, 0, 0, 160, 10, 0xFF0000); // the top ten rows
    // The number grows by one when a request ends, whether it succeeded or not; present_shot_ok
    // then tells which.
    const uint32_t seq = present_shot_seq();
    g::gl_swap_with_osd();
    EXPECT_EQ(present_shot_seq(), seq + 1);
    ASSERT_EQ(present_shot_ok(), 1);
    const Picture pic = decode(file);
    ASSERT_EQ(pic.width, 160);
    ASSERT_EQ(pic.height, 120);
    EXPECT_EQ(pic.at(80, 60), 0x2080C0u);
    EXPECT_EQ(pic.at(0, 0), 0xFF0000u);
    EXPECT_EQ(pic.at(159, 9), 0xFF0000u);
    EXPECT_EQ(pic.at(0, 10), 0x2080C0u);
    EXPECT_EQ(pic.at(159, 119), 0x2080C0u);
    // Taken: the next present writes nothing more.
    g::gl_swap_with_osd();
    EXPECT_EQ(present_shot_seq(), seq + 1);
}

// Two ways for a write to fail: the parent folder does not exist, or the target path is itself a
// folder.
TEST_F(GlSwap, AShotThatCannotBeWrittenReportsFailureAndLeavesNoFile) {
    vdz_test::TempDir dir;
    fs::create_directory(dir / "folder");
    start(32, 24);
    for (const fs::path& target : {dir / "missing" / "shot.png", dir / "folder"}) {
        SCOPED_TRACE(target.string());
        ASSERT_EQ(present_shot_request(target.c_str()), 1);
        const uint32_t seq = present_shot_seq();
        present(0x00FF00);
        // A failed shot moves the number on as well, so whoever waits for the request sees that it
        // has ended.
        EXPECT_EQ(present_shot_seq(), seq + 1);
        EXPECT_EQ(present_shot_ok(), 0);
    }
    // The writer must not create the missing parent, and the count below allows only "folder" in
    // the directory, so a partial or temporary file would show.
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

TEST_F(GlSwap, GeneratedOnlyShotsLeaveTheRequestPendingOnRealFrames) {
    setenv("PSX_PRESENT_SHOT_GENERATED", "1", 1);
    // Makes the switch look at the environment again after setenv; a value read earlier would
    // otherwise stay in force.
    g::switches::kPresentShotGenerated.reset();
    vdz_test::TempDir dir;
    start(32, 24);
    const fs::path file = dir / "shot.png";
    ASSERT_EQ(present_shot_request(file.c_str()), 1);
    const uint32_t seq = present_shot_seq();
    // These count as real frames, so neither may use up the request.
    present(0x00FF00);
    present(0x00FF00);
    EXPECT_EQ(present_shot_seq(), seq);
    EXPECT_FALSE(fs::exists(file));
    char path[512];
    // Taking the request succeeds only while it is pending, which proves that the two presents
    // left it alone.
    ASSERT_EQ(present_shot_take(path, sizeof path), 1) << "still pending";
    EXPECT_EQ(std::string(path), file.string());
}

TEST(PresentShotSettings, BurstLengthIsHeldWithin0To240) {
    struct Case {
        const char* text;
        int expect;
    };
    // Numbers outside the range are pulled to its nearest end, 500 to 240 and -3 to 0, while
    // missing or unreadable text gives 0.
    for (const Case& c :
         {Case{nullptr, 0}, Case{"", 0}, Case{"5", 5}, Case{"-3", 0}, Case{"240", 240}, Case{"500", 240}, Case{"x", 0}})
        EXPECT_EQ(g::switches::parse_present_shot_burst(c.text), c.expect) << (c.text ? c.text : "unset");
    // Only the first character decides: "01x" counts as off because it begins with 0.
    for (const char* on : {"1", "yes", "01x"}) EXPECT_EQ(g::switches::parse_nonempty_and_not_zero(on), *on != '0');
    EXPECT_FALSE(g::switches::parse_nonempty_and_not_zero(""));
    EXPECT_FALSE(g::switches::parse_nonempty_and_not_zero(nullptr));
}

// A burst writes one numbered file for each present and reports once at its end. Here a resize
// ends it early: the files already written stay, but the request as a whole fails.
TEST_F(GlSwap, ABurstResizedAfterItsSecondFrameWritesTwoFilesAndFails) {
    setenv("PSX_PRESENT_SHOT_BURST", "5", 1);
    g::switches::kPresentShotBurst.reset();
    vdz_test::TempDir dir;
    start(64, 48);
    const fs::path base = dir / "burst";
    ASSERT_EQ(present_shot_request(base.c_str()), 1);
    const uint32_t seq = present_shot_seq();
    present(0xFF0000);
    present(0x0000FF);
    EXPECT_EQ(present_shot_seq(), seq) << "still capturing";
    egl_test::window(80, 48);
    // Keeps present() clearing the full width of the resized window.
    w_ = 80;
    present(0x00FF00);
    // The third present finds a window of another size than the burst began with, ends the burst
    // and writes no file for itself.
    EXPECT_EQ(present_shot_seq(), seq + 1);
    EXPECT_EQ(present_shot_ok(), 0) << "three frames missing";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"burst_00_r_f0.png", "burst_01_r_f0.png"}));
    const Picture first = decode(dir / "burst_00_r_f0.png"), second = decode(dir / "burst_01_r_f0.png");
    ASSERT_EQ(first.width, 64);
    ASSERT_EQ(second.height, 48);
    EXPECT_EQ(first.at(32, 24), 0xFF0000u);
    EXPECT_EQ(second.at(32, 24), 0x0000FFu);

    // The burst is over: a new request starts a new one at the new size, five frames in.
    const fs::path again = dir / "again";
    ASSERT_EQ(present_shot_request(again.c_str()), 1);
    for (int i = 0; i < 5; ++i) present(0x808080);
    // Two requests have ended since seq was taken, the broken burst and this one.
    EXPECT_EQ(present_shot_seq(), seq + 2);
    EXPECT_EQ(present_shot_ok(), 1);
    for (int i = 0; i < 5; ++i) {
        const Picture pic = decode(dir / ("again_0" + std::to_string(i) + "_r_f0.png"));
        ASSERT_EQ(pic.width, 80) << i;
        EXPECT_EQ(pic.at(79, 47), 0x808080u) << i;
    }
}

// A burst file name must fit the 512-byte path the request came in: one that does not
// fails the burst instead of being cut to another name.
TEST_F(GlSwap, ABurstWhoseFileNameDoesNotFitFails) {
    // A burst of one frame ends with a single present, yet still builds the longer, numbered file
    // name.
    setenv("PSX_PRESENT_SHOT_BURST", "1", 1);
    g::switches::kPresentShotBurst.reset();
    vdz_test::TempDir dir;
    // Folders deep enough that the base name nears 511 bytes, each component under 255.
    fs::path folder = dir.path();
    while (folder.string().size() < 300) folder /= std::string(100, 'd');
    fs::create_directories(folder);
    start(16, 16);
    const std::string suffix = "_00_r_f0.png"; // 12 bytes
    struct Case {
        size_t base_length;
        int ok;
    };
    // 499 + 12 = 511 bytes fit with the terminator; 500 + 12 do not.
    for (const Case c : {Case{499, 1}, Case{500, 0}}) {
        SCOPED_TRACE(c.base_length);
        // Joining an empty name leaves a trailing separator, so the letters added next form a file
        // name inside the folder and do not lengthen the folder's own name.
        std::string base = (folder / "").string();
        base += std::string(c.base_length - base.size(), 'b');
        ASSERT_EQ(base.size(), c.base_length);
        ASSERT_EQ(present_shot_request(base.c_str()), 1);
        const uint32_t seq = present_shot_seq();
        present(0x123456);
        EXPECT_EQ(present_shot_seq(), seq + 1);
        EXPECT_EQ(present_shot_ok(), c.ok);
        // The file must exist under exactly this name in the first case and be absent in the
        // second.
        EXPECT_EQ(fs::exists(base + suffix), c.ok == 1);
    }
    // Counting catches what the check by name cannot: a file written under a shortened name. The
    // one file expected comes from the 499-byte case.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

// ---- The bezel.

TEST_F(GlSwap, TheBezelFillsTheWindowTopRowAtTheTopOnlyWhenThePictureLeavesBorders) {
    start(200, 100);
    // 2 x 2 artwork: top row red and green, bottom row blue and white.
    const uint8_t art[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(gl_renderer_has_bezel(), 0);
    ASSERT_EQ(gl_renderer_set_bezel(art, 2, 2), 1);
    EXPECT_EQ(gl_renderer_has_bezel(), 1);

    // Black, so that a bezel drawn by mistake shows up as red in the corner read next.
    fill_window(100, 0, 0, 200, 100, 0x000000);
    g::present_bezel(200, 100, 0, 0, 200, 100); // the picture covers the window
    EXPECT_EQ(read_window(200, 100).at(0, 0), 0u);

    // A picture 150 wide placed at 25 leaves 25 columns free on either side of the 200, which is
    // enough for the artwork to be drawn.
    g::present_bezel(200, 100, 25, 0, 150, 100);
    const Picture pic = read_window(200, 100);
    // Linear filtering clamps at the edges: the corners are the artwork's corners.
    EXPECT_EQ(pic.at(0, 0), 0xFF0000u);
    EXPECT_EQ(pic.at(199, 0), 0x00FF00u);
    EXPECT_EQ(pic.at(0, 99), 0x0000FFu);
    EXPECT_EQ(pic.at(199, 99), 0xFFFFFFu);

    // Removing the bezel with a null image counts as success, whereas setting one after shutdown
    // answers 0.
    EXPECT_EQ(gl_renderer_set_bezel(nullptr, 0, 0), 1) << "removed";
    EXPECT_EQ(gl_renderer_has_bezel(), 0);
    gl_renderer_shutdown();
    EXPECT_EQ(gl_renderer_set_bezel(art, 2, 2), 0) << "no renderer";
    EXPECT_EQ(gl_renderer_has_bezel(), 0);
}

// ---- The swap's clock, the vsync fallback and the gap histogram.

TEST_F(GlSwap, TheNanosecondClockIsCounterTimesABillionOverFrequency) {
    struct Case {
        uint64_t counter, frequency, expect;
    };
    // In the second case the exact answer fits 64 bits but counter * 10^9 does not, so multiplying
    // first would overflow: 2^62 / 2^32 is 2^30 seconds, or 2^30 * 10^9 ns. A frequency of 0
    // answers 0 instead of dividing by it.
    for (const Case c : {Case{3, 2, 1500000000u},
                         Case{uint64_t{1} << 62, uint64_t{1} << 32, uint64_t{1000000000} << 30}, Case{5, 0, 0}}) {
        // Static because the clock takes plain function pointers: a lambda that captured locals
        // would not convert to one.
        static uint64_t counter, frequency;
        counter = c.counter;
        frequency = c.frequency;
        g::gl_swap_set_clock([] { return counter; }, [] { return frequency; });
        EXPECT_EQ(g::host_now_ns_rthf(), c.expect) << c.counter << " / " << c.frequency;
    }
}

// A swap counts as blocked when it takes more than 250 ms, and the third such swap sets the
// interval to 0. Fast swaps in between do not clear the count: in the second row 300, 251 and 400
// are the three.
TEST_F(GlSwap, TheThirdBlockedSwapGivesDriverVsyncUpOnce) {
    struct Case {
        const char* what;
        int interval;
        std::vector<uint64_t> swap_ms; // how long each swap takes
        bool gives_up;
    };
    const Case cases[] = {
        {"three of 251 ms", 1, {251, 251, 251}, true},         {"not in a row", 1, {300, 5, 251, 16, 16, 400}, true},
        {"two slow swaps", 1, {251, 251, 16, 16, 16}, false},  {"just under", 1, {250, 250, 250, 250}, false},
        {"vsync already off", 0, {500, 500, 500, 500}, false},
    };
    g_now = 0;
    g::gl_swap_set_clock(stepping_counter, per_millisecond);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the count and the given-up state of the row before; without it the interval would
        // stay at 0 and the check after start() would fail.
        g::gl_swap_reset();
        start(32, 24);
        gl_renderer_set_swap_interval(c.interval);
        ASSERT_EQ(gl_renderer_get_swap_interval(), c.interval);
        // The counter runs across rows, so the test looks at its growth from here.
        const uint64_t changes = g::gl_swap_interval_change_count();
        testing::internal::CaptureStderr();
        for (uint64_t ms : c.swap_ms) {
            g_step = ms; // the swap reads the clock before and after
            g::gl_swap_with_osd();
        }
        if (c.gives_up) {
            // Well over the limit, so a fallback that could run twice would print its line again
            // and change the counter a second time.
            g_step = 500;
            for (int i = 0; i < 3; ++i) g::gl_swap_with_osd(); // later slow swaps say nothing more
        }
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.gives_up) {
            EXPECT_EQ(err, "vavadadiz: OpenGL swap blocked repeatedly; disabled driver vsync\n");
            EXPECT_EQ(gl_renderer_get_swap_interval(), 0);
            EXPECT_EQ(g::gl_swap_interval_change_count(), changes + 1);
            gl_renderer_set_swap_interval(1);
            EXPECT_EQ(gl_renderer_get_swap_interval(), 0) << "the player's setting keeps 0";
        } else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(gl_renderer_get_swap_interval(), c.interval == 0 ? 0 : 1);
        }
        gl_renderer_shutdown();
    }
}

TEST_F(GlSwap, SwapGapsFillTheirMillisecondBucketsWhenTimingIsOn) {
    setenv("PSX_PRESENT_TIMING", "1", 1);
    g::switches::kPresentTiming.reset();
    char json[1024];
    // The histogram can be read before there is a renderer.
    ASSERT_GT(gl_renderer_swap_timing_json(json, sizeof json), 0);
    EXPECT_EQ(std::string(json).substr(0, 25), "\"measured\":0,\"gap_ms\":[0,") << "no swap yet";
    g_now = 0;
    // Set before the first swap, so that stored times and later readings come from the same clock.
    g::gl_swap_set_clock(stepping_counter, per_millisecond);
    start(16, 16);
    // Two clock readings a swap: a step of d ms makes gaps of 2d.
    g_step = 5;
    for (int i = 0; i < 4; ++i) g::gl_swap_with_osd(); // the first only stores its time: 3 gaps of 10
    g_step = 40;
    g::gl_swap_with_osd(); // 80 ms after the last reading: the 63-and-more bucket
    std::string expect = "\"measured\":1,\"gap_ms\":[";
    // There are 64 buckets of one millisecond each: three gaps in bucket 10, and the 80 ms one in
    // the last, 63, which takes everything longer too.
    for (int i = 0; i < 64; ++i) expect += std::string(i ? "," : "") + (i == 10 ? "3" : i == 63 ? "1" : "0");
    expect += "]";
    const int n = gl_renderer_swap_timing_json(json, sizeof json);
    EXPECT_EQ(std::string(json), expect);
    EXPECT_EQ(n, static_cast<int>(expect.size()));
    // A short buffer keeps what fits and still answers the whole length.
    char small[8];
    // Eight bytes hold seven characters and the terminator, while the answer is still n, so a
    // caller can tell that the text was cut.
    EXPECT_EQ(gl_renderer_swap_timing_json(small, sizeof small), n);
    EXPECT_EQ(std::string(small), "\"measur");
}

// The same swaps as in the test above, but without the switch: "measured" stays 0 and no bucket is
// filled.
TEST_F(GlSwap, SwapGapsAreNotKeptWhenTimingIsOff) {
    g_now = 0;
    g::gl_swap_set_clock(stepping_counter, per_millisecond);
    g_step = 5;
    start(16, 16);
    for (int i = 0; i < 4; ++i) g::gl_swap_with_osd();
    char json[1024];
    gl_renderer_swap_timing_json(json, sizeof json);
    std::string expect = "\"measured\":0,\"gap_ms\":[0";
    for (int i = 1; i < 64; ++i) expect += ",0";
    EXPECT_EQ(std::string(json), expect + "]");
}

// start() is deliberately not called. Both swap functions have to return without reaching the
// driver when there is no context.
TEST_F(GlSwap, NothingIsSwappedWithoutARenderer) {
    const uint64_t swaps = egl_test::swaps();
    g::gl_swap_with_osd();
    g::gl_window_swap();
    EXPECT_EQ(egl_test::swaps(), swaps);
}

} // namespace
