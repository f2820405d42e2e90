// The present path on a real pipeline: unchanged frames, the picture rectangle, the present
// quad's sampling, the present ring, the picture settings and the hold image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "frontend/osd/host_osd.h"
#include "platform/platform_gl.h"
#include "present_fixture.h"
#include "render_gl/present/gl_present.h"

namespace {

using namespace present_test;

// ---- Unchanged frames.

class PresentSkip : public PresentFixture {};

TEST_F(PresentSkip, ASecondPresentOfTheSameRectangleIsSkippedWithoutASwap) {
    fill_vram(kVramRed);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    Probe p = take();
    EXPECT_EQ(p.presented, 1u);
    EXPECT_EQ(p.skipped, 0u);
    const auto swaps = egl_test::swaps();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    p = take();
    EXPECT_EQ(p.skipped, 1u);
    EXPECT_EQ(p.presented, 0u);
    EXPECT_EQ(egl_test::swaps(), swaps);
}

TEST_F(PresentSkip, AnotherRectangleOrAChangedTileDraws) {
    fill_vram(kVramRed);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    take();
    gl_renderer_present_vram(0, 8, 320, 240, 0, 0); // moved
    EXPECT_EQ(take().presented, 1u);
    vram_[100 * 1024 + 100] = kVramBlue;
    g::up_add(100, 100, 100, 100);
    g::flush_cpu_upload();
    gl_renderer_present_vram(0, 8, 320, 240, 0, 0);
    EXPECT_EQ(take().presented, 1u);
    // A change outside the rectangle leaves it unchanged.
    vram_[500 * 1024 + 900] = kVramBlue;
    g::up_add(900, 500, 900, 500);
    g::flush_cpu_upload();
    gl_renderer_present_vram(0, 8, 320, 240, 0, 0);
    const Probe p = take();
    EXPECT_EQ(p.presented, 0u);
    EXPECT_EQ(p.skipped, 1u);
}

TEST_F(PresentSkip, AfterInvalidationTheNextEightPresentsDraw) {
    fill_vram(kVramRed);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    take();
    gl_renderer_invalidate_present();
    EXPECT_EQ(take().countdown, 8);
    for (int i = 0; i < 8; ++i) {
        const auto swaps = egl_test::swaps();
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
        EXPECT_EQ(egl_test::swaps(), swaps + 1) << "present " << i;
    }
    Probe p = take();
    EXPECT_EQ(p.presented, 8u);
    EXPECT_EQ(p.skipped, 0u);
    EXPECT_EQ(p.countdown, 0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    p = take();
    EXPECT_EQ(p.presented, 0u);
    EXPECT_EQ(p.skipped, 1u);
}

TEST_F(PresentSkip, AWideSurfaceNoSlotHoldsDrawsAndSwapsNothing) {
    fill_vram(kVramRed);
    const auto swaps = egl_test::swaps();
    const uint64_t total = gl_renderer_pres_total();
    EXPECT_EQ(gl_renderer_present_wide_fbo(77, 0, 240, 0), 0);
    EXPECT_EQ(egl_test::swaps(), swaps);
    EXPECT_EQ(gl_renderer_pres_total(), total);
    const Probe p = take();
    EXPECT_EQ(p.presented, 0u);
    EXPECT_EQ(p.skipped, 0u);
}

// The OSD's recording mark has to reach the screen: the same frame draws while it shows, and
// once more after it went away.
TEST_F(PresentSkip, TheOsdKeepsUnchangedFramesDrawing) {
    fill_vram(kVramRed);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    take();
    host_osd_set_rec(1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(take().presented, 2u);
    host_osd_set_rec(0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    EXPECT_EQ(take().presented, 1u) << "the present that clears the mark";
    host_osd_present_done(1);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    const Probe p = take();
    EXPECT_EQ(p.presented, 0u);
    EXPECT_EQ(p.skipped, 1u);
}

// ---- The picture rectangle, read back from the window.

struct RectCase {
    const char* what;
    int win_w, win_h;
    int aspect_num, aspect_den;
    int fit43;
    int frame_w, frame_h, active_width;
    Box expected; // GL window coordinates
};

// Worked by hand: h = W*den/num (fit43: 3W/4); when it exceeds H, w = H*num/den (4H/3);
// centred; frames of 1..191 lines keep their share of 240; a crop keeps its share of the width.
const RectCase kRectCases[] = {
    {"short_frame_160_lines_in_1280x960", 1280, 960, 4, 3, 0, 320, 160, 0, {0, 160, 1280, 640}},
    {"full_frame_fills_a_4_3_window", 640, 480, 4, 3, 0, 320, 240, 0, {0, 0, 640, 480}},
    {"aspect_16_9_in_1280x960", 1280, 960, 16, 9, 0, 320, 240, 0, {0, 120, 1280, 720}},
    {"fit43_overrides_16_9_in_1600x900", 1600, 900, 16, 9, 1, 320, 240, 0, {200, 0, 1200, 900}},
    {"aspect_16_0_stores_4_3", 1280, 720, 16, 0, 0, 320, 240, 0, {160, 0, 960, 720}},
    {"active_width_256_of_320", 1280, 960, 4, 3, 0, 320, 240, 256, {0, 0, 1024, 960}},
    {"wide_window_pillarboxes", 1000, 500, 4, 3, 0, 320, 240, 0, {167, 0, 666, 500}},
};

class PictureRectangle : public PresentFixture, public ::testing::WithParamInterface<RectCase> {
  protected:
    void SetUp() override { start(1, GetParam().win_w, GetParam().win_h); }
};

TEST_P(PictureRectangle, TheCpuFrameLandsInTheFittedRectangleAndTheRestIsBlack) {
    const RectCase& c = GetParam();
    gl_renderer_set_display_aspect(c.aspect_num, c.aspect_den);
    // BGRA 0xAARRGGBB: red 0x40, green 0xC0, blue 0xE0.
    std::vector<uint32_t> frame(static_cast<size_t>(c.frame_w) * c.frame_h, 0xFF40C0E0u);
    gl_renderer_present(frame.data(), c.frame_w, c.frame_h, 0, c.fit43, c.active_width, nullptr);
    const WindowImage img = read_window(c.win_w, c.win_h);
    EXPECT_EQ(box_of(img, {0x40, 0xC0, 0xE0}, 0), c.expected);
    // Everything outside is opaque black.
    for (int y = 0; y < c.win_h; ++y)
        for (int x = 0; x < c.win_w; x += 7) {
            const bool inside = x >= c.expected.x && x < c.expected.x + c.expected.w && y >= c.expected.y &&
                                y < c.expected.y + c.expected.h;
            if (!inside) {
                ASSERT_TRUE(img.at(x, y).near({0, 0, 0}, 0)) << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureRectangle, ::testing::ValuesIn(kRectCases),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- The movie filter: a CPU frame of two columns, black then white, drawn 8 pixels wide.

struct MovieFilterCase {
    const char* what;
    int is24;
    int filter;
    bool ramp; // a linear ramp between the two centres, else a hard split
};

const MovieFilterCase kMovieFilterCases[] = {
    {"nearest_movie", 1, 0, false},
    {"bilinear_movie", 1, 1, true},
    {"bilinear_ignored_for_15_bit", 0, 1, false},
};

class MovieFilter : public PresentFixture, public ::testing::WithParamInterface<MovieFilterCase> {
  protected:
    void SetUp() override { start(1, 8, 6); }
};

TEST_P(MovieFilter, TheMovieFilterAppliesToTwentyFourBitFramesOnly) {
    const MovieFilterCase& c = GetParam();
    gl_renderer_set_fmv_filter(c.filter);
    gl_renderer_note_present_depth24(c.is24);
    // 240 lines, so no short-frame rule applies.
    std::vector<uint32_t> frame;
    for (int y = 0; y < 240; ++y) frame.insert(frame.end(), {0xFF000000u, 0xFFFFFFFFu});
    gl_renderer_present(frame.data(), 2, 240, c.is24, 0, 0, nullptr);
    const WindowImage img = read_window(8, 6);
    for (int x = 0; x < 8; ++x) {
        // Inset half a source pixel: pixel x samples u = 0.5 + (x + 0.5) / 8 source pixels.
        const double white = c.ramp ? 255.0 * (x + 0.5) / 8.0 : (x < 4 ? 0.0 : 255.0);
        EXPECT_NEAR(img.at(x, 3).r, white, 2.0) << x;
    }
    gl_renderer_note_present_depth24(0);
    gl_renderer_set_fmv_filter(0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovieFilter, ::testing::ValuesIn(kMovieFilterCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(PresentSkip, ChromaSmoothingCountsTwentyFourBitFramesOnly) {
    std::vector<uint32_t> frame(320 * 240, 0xFF40C0E0u);
    gl_renderer_set_fmv_chroma_smoothing(1);
    const uint64_t before = gl_renderer_fmv_chroma_frames();
    gl_renderer_note_present_depth24(0);
    gl_renderer_present(frame.data(), 320, 240, 0, 0, 0, nullptr);
    EXPECT_EQ(gl_renderer_fmv_chroma_frames(), before);
    gl_renderer_note_present_depth24(1);
    gl_renderer_present(frame.data(), 320, 240, 1, 0, 0, nullptr);
    EXPECT_EQ(gl_renderer_fmv_chroma_frames(), before + 1);
    // A flat colour keeps its chroma.
    EXPECT_TRUE(read_window(640, 480).at(320, 240).near({0x40, 0xC0, 0xE0}, 3));
    gl_renderer_note_present_depth24(0);
    gl_renderer_set_fmv_chroma_smoothing(0);
}

// ---- The present quad's sampling.

class PresentQuad : public PresentFixture {
  protected:
    // A texture of w x h RGBA pixels given as 0xRRGGBB per pixel, rows top first.
    GLuint texture(int w, int h, const std::vector<uint32_t>& rgb) {
        std::vector<uint8_t> bytes;
        for (uint32_t c : rgb) {
            bytes.push_back(static_cast<uint8_t>(c >> 16));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
            bytes.push_back(static_cast<uint8_t>(c));
            bytes.push_back(255);
        }
        GLuint t = 0;
        g::gl.GenTextures(1, &t);
        g::gl.BindTexture(GL_TEXTURE_2D, t);
        g::gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        g::gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        g::gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        g::gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        textures_.push_back(t);
        return t;
    }
    void TearDown() override {
        for (GLuint t : textures_) g::gl.DeleteTextures(1, &t);
        PresentFixture::TearDown();
    }
    std::vector<GLuint> textures_;
};

// Columns white, black, red, white: the source is the middle two (x 1, width 2) at scale 1.
TEST_F(PresentQuad, NearestSplitsTheTwoColumnsEvenly) {
    const GLuint t = texture(4, 1, {0xFFFFFF, 0x000000, 0xFF0000, 0xFFFFFF});
    g::present_target_quad(t, 1, 0, 2, 1, false, 0, 0, 4, 1, 8, 1, true, false, 1);
    const WindowImage img = read_window(8, 1);
    for (int x = 0; x < 8; ++x) EXPECT_TRUE(img.at(x, 0).near(x < 4 ? Rgb{0, 0, 0} : Rgb{255, 0, 0}, 0)) << x;
}

// With the half-texel inset, linear sampling runs from the first column's centre to the
// second's: pixel k of 8 takes (k + 0.5)/8 of the red column and nothing of the white ones.
TEST_F(PresentQuad, TheHalfTexelInsetKeepsLinearSamplingInsideTheSource) {
    const GLuint t = texture(4, 1, {0xFFFFFF, 0x000000, 0xFF0000, 0xFFFFFF});
    g::present_target_quad(t, 1, 0, 2, 1, true, 0, 0, 4, 1, 8, 1, true, false, 1);
    const WindowImage img = read_window(8, 1);
    for (int x = 0; x < 8; ++x) {
        const double red = 255.0 * (x + 0.5) / 8.0;
        EXPECT_NEAR(img.at(x, 0).r, red, 2.0) << x;
        EXPECT_EQ(img.at(x, 0).g, 0) << "white leaked into pixel " << x;
    }
}

// One texel a pixel: linear filtering leaves every pixel its own texel (no inset to
// stretch the picture by a pixel and blur each edge).
TEST_F(PresentQuad, OneToOneLinearKeepsEveryTexel) {
    const GLuint t = texture(4, 1, {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00});
    g::present_target_quad(t, 0, 0, 4, 1, true, 0, 0, 4, 1, 4, 1, true, false, 1);
    const WindowImage img = read_window(4, 1);
    const Rgb want[4] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
    for (int x = 0; x < 4; ++x) EXPECT_TRUE(img.at(x, 0).near(want[x], 0)) << x;
}

// Pictures sampled once a pixel are drawn with the present program built without its
// filters; with scanlines and gamma on it must give the whole program's picture exactly.
TEST_F(PresentQuad, ThePlainProgramGivesTheWholeProgramsPictureWithScanlinesAndGamma) {
    ASSERT_NE(g::s_prog_present_plain, 0u);
    std::vector<uint32_t> px(8 * 6);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 0x2F1B37u) & 0xFFFFFF;
    const GLuint t = texture(8, 6, px);
    const auto draw = [&] {
        g::present_target_quad(t, 0, 0, 8, 6, true, 0, 0, 8, 6, 32, 24, true, true, 1);
        return read_window(32, 24);
    };
    const WindowImage unlined = draw();
    gl_renderer_set_scanlines(1, 0.6f);
    gl_renderer_set_post_gamma(1.4f);
    const WindowImage plain = draw();
    const GLuint kept = g::s_prog_present_plain;
    g::s_prog_present_plain = 0;
    const WindowImage whole = draw();
    g::s_prog_present_plain = kept;
    gl_renderer_set_scanlines(0, 0.0f);
    gl_renderer_set_post_gamma(1.0f);
    EXPECT_NE(plain.rgba, unlined.rgba) << "scanlines and gamma reached the plain program";
    int differing = 0;
    for (size_t i = 0; i < plain.rgba.size(); ++i) differing += plain.rgba[i] != whole.rgba[i];
    EXPECT_EQ(differing, 0);
}

// At scale 4 a source of 8 units alternates black and white units (4 pixels each). Drawn
// 25 pixels wide (4 x 8 / 25 = 1.28 > 1.25) the area resolve averages what each window pixel
// covers, so some pixels are grey; 26 wide (1.23) samples nearest, every pixel black or white.
struct AreaCase {
    int dest_w;
    bool grey;
};

class AreaResolve : public PresentQuad, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(AreaResolve, AboveOnePointTwoFiveTheWindowPixelAveragesItsFootprint) {
    std::vector<uint32_t> px(32 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 32; ++x) px[y * 32 + x] = (x / 4) % 2 ? 0xFFFFFF : 0x000000;
    const GLuint t = texture(32, 4, px);
    const int w = GetParam().dest_w;
    // Four rows high: one window row a texel row, so only the width decides.
    g::present_target_quad(t, 0, 0, 8, 1, false, 0, 0, 8, 1, w, 4, true, false, 4);
    const WindowImage img = read_window(w, 1);
    int grey = 0;
    for (int x = 0; x < w; ++x) {
        const int v = img.at(x, 0).r;
        if (v > 32 && v < 223) ++grey;
    }
    if (GetParam().grey)
        EXPECT_GT(grey, 0);
    else
        EXPECT_EQ(grey, 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, AreaResolve, ::testing::Values(AreaCase{25, true}, AreaCase{26, false}));

// Two of eight units per window pixel: each covers one black and one white unit.
TEST_F(PresentQuad, FourTimesMinifiedAlternatingUnitsAreMidGrey) {
    std::vector<uint32_t> px(32 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 32; ++x) px[y * 32 + x] = (x / 4) % 2 ? 0xFFFFFF : 0x000000;
    const GLuint t = texture(32, 4, px);
    g::present_target_quad(t, 0, 0, 8, 1, false, 0, 0, 8, 1, 4, 1, true, false, 4);
    const WindowImage img = read_window(4, 1);
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(img.at(x, 0).r, 127.5, 8.0) << x;
}

// ---- The present ring.

class PresentRing : public PresentFixture {
  protected:
    void SetUp() override { start(1, 32, 24); }
};

TEST_F(PresentRing, EachPresentWritesARecordOfItsKindSourceAndViewport) {
    fill_vram(kVramRed);
    const uint64_t first = gl_renderer_pres_total();
    gl_renderer_present_vram(16, 32, 320, 240, 0, 0);
    std::vector<uint32_t> frame(64 * 48, 0xFF102030u);
    gl_renderer_present(frame.data(), 64, 48, 0, 0, 0, nullptr);
    gl_renderer_present_blank();
    ASSERT_EQ(gl_renderer_pres_total(), first + 3);
    GlPresentRecord r{};
    ASSERT_EQ(gl_renderer_pres_get(first, &r), 1);
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.src_x, 16);
    EXPECT_EQ(r.src_y, 32);
    EXPECT_EQ(r.src_w, 320);
    EXPECT_EQ(r.src_h, 240);
    EXPECT_EQ(r.view_w, 32);
    EXPECT_EQ(r.view_h, 24);
    ASSERT_EQ(gl_renderer_pres_get(first + 1, &r), 1);
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.src_w, 64);
    EXPECT_EQ(r.src_h, 48);
    // 48 lines are a short frame: 24 x 48 / 240 = 4 rows, centred.
    EXPECT_EQ(r.view_h, 4);
    EXPECT_EQ(r.view_y, 10);
    ASSERT_EQ(gl_renderer_pres_get(first + 2, &r), 1);
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.view_w, 32);
    EXPECT_EQ(r.view_h, 24);
}

TEST_F(PresentRing, KeepsTheLast4096AndWithoutTheProbeNoPixelsAreRead) {
    for (int i = 0; i < 4100; ++i) gl_renderer_present_blank();
    const uint64_t total = gl_renderer_pres_total();
    ASSERT_GE(total, 4100u);
    GlPresentRecord r{};
    EXPECT_EQ(gl_renderer_pres_get(total, &r), 0);
    EXPECT_EQ(gl_renderer_pres_get(total - 4097, &r), 0);
    EXPECT_EQ(gl_renderer_pres_get(total - 4096, &r), 1);
    EXPECT_EQ(gl_renderer_pres_get(total - 1, nullptr), 0);
    for (uint64_t i = total - 4096; i < total; ++i) {
        ASSERT_EQ(gl_renderer_pres_get(i, &r), 1);
        ASSERT_EQ(r.centre_rgb[0] | r.centre_rgb[1] | r.centre_rgb[2], 0) << i;
        ASSERT_EQ(r.gl_error, 0) << i;
        ASSERT_EQ(r.source_sampled, 0) << i;
    }
}

TEST_F(PresentRing, TheDirtyQuestionAndTheProbeCounters) {
    fill_vram(kVramRed);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_renderer_present_probe_reset();
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 320, 240), 0);
    g::up_add(40, 40, 40, 40);
    g::flush_cpu_upload();
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 320, 240), 1);
    // Tile (2, 2) covers 32..47: a rectangle beside it is clean.
    EXPECT_EQ(gl_renderer_present_rect_dirty(48, 0, 64, 64), 0);
    EXPECT_EQ(gl_renderer_present_rect_dirty(0, 0, 0, 0), 0);
    uint64_t marks = 0;
    gl_renderer_present_probe_take(nullptr, nullptr, &marks, nullptr);
    EXPECT_GE(marks, 1u);
    gl_renderer_present_probe_take(nullptr, nullptr, &marks, nullptr);
    EXPECT_EQ(marks, 0u);
}

// ---- Picture settings.

struct ClampCase {
    const char* what;
    float in;
    float stored;
};

class PictureSettingsClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(PictureSettingsClamp, ScanlineStrengthStaysWithinZeroAndOne) {
    gl_renderer_set_scanlines(1, GetParam().in);
    float strength = -1.0f;
    EXPECT_EQ(gl_renderer_get_scanlines(&strength), 1);
    EXPECT_FLOAT_EQ(strength, GetParam().stored);
    gl_renderer_set_scanlines(0, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Strengths, PictureSettingsClamp,
                         ::testing::Values(ClampCase{"above_one", 1.7f, 1.0f}, ClampCase{"below_zero", -0.3f, 0.0f},
                                           ClampCase{"inside", 0.25f, 0.25f}),
                         [](const auto& info) { return std::string(info.param.what); });

class PostGammaClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(PostGammaClamp, GammaIsFiniteWithinHalfAndThreeAndSnapsToOne) {
    gl_renderer_set_post_gamma(GetParam().in);
    EXPECT_FLOAT_EQ(gl_renderer_get_post_gamma(), GetParam().stored);
    gl_renderer_set_post_gamma(1.0f);
}

INSTANTIATE_TEST_SUITE_P(Gammas, PostGammaClamp,
                         ::testing::Values(ClampCase{"nan", std::numeric_limits<float>::quiet_NaN(), 1.0f},
                                           ClampCase{"infinity", std::numeric_limits<float>::infinity(), 1.0f},
                                           ClampCase{"near_one", 1.004f, 1.0f}, ClampCase{"low", 0.2f, 0.5f},
                                           ClampCase{"high", 5.0f, 3.0f}, ClampCase{"inside", 2.2f, 2.2f}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(PictureSettings, AspectFilterAndFlags) {
    gl_renderer_set_display_aspect(16, 0);
    EXPECT_EQ(g::s_picture.aspect_num, 4);
    EXPECT_EQ(g::s_picture.aspect_den, 3);
    gl_renderer_set_display_aspect(-16, 9);
    EXPECT_EQ(g::s_picture.aspect_num, 4);
    gl_renderer_set_display_aspect(16, 9);
    EXPECT_EQ(g::s_picture.aspect_num, 16);
    EXPECT_EQ(g::s_picture.aspect_den, 9);
    gl_renderer_set_display_aspect(4, 3);

    gl_renderer_set_fmv_filter(2);
    for (int bad : {4, -1, 99}) {
        gl_renderer_set_fmv_filter(bad);
        EXPECT_EQ(g::s_picture.fmv_filter, 2) << bad;
    }
    gl_renderer_set_fmv_filter(0);

    gl_renderer_set_fmv_chroma_smoothing(7);
    EXPECT_EQ(gl_renderer_fmv_chroma_smoothing(), 1);
    gl_renderer_set_fmv_chroma_smoothing(0);
    EXPECT_EQ(gl_renderer_fmv_chroma_smoothing(), 0);
}

// A changed gamma redraws twice; the same gamma again forces nothing.
TEST_F(PresentSkip, ARepeatedGammaForcesNoSecondRedrawCycle) {
    fill_vram(kVramRed);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    take();
    gl_renderer_set_post_gamma(1.004f); // that is 1.0, the gamma in force
    EXPECT_EQ(take().countdown, 0);
    gl_renderer_set_post_gamma(1.5f);
    EXPECT_EQ(take().countdown, 2);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    Probe p = take();
    EXPECT_EQ(p.presented, 2u);
    EXPECT_EQ(p.countdown, 0);
    gl_renderer_set_post_gamma(1.5f);
    EXPECT_EQ(take().countdown, 0);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    p = take();
    EXPECT_EQ(p.presented, 0u);
    EXPECT_EQ(p.skipped, 1u);
    gl_renderer_set_post_gamma(1.0f);
}

// The renderer's limits set by hand, without a context.
class WideFit : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ready_ = g::s_gl_ready;
        saved_dim_ = g::s_gpu_max_dim;
        saved_scale_ = g::s_scale;
    }
    void TearDown() override {
        g::s_gl_ready = saved_ready_;
        g::s_gpu_max_dim = saved_dim_;
        g::s_scale = saved_scale_;
    }
    bool saved_ready_ = false;
    int saved_dim_ = 0, saved_scale_ = 1;
};

struct WideFitCase {
    const char* what;
    bool ready;
    int max_dim, scale, display_width, num, den;
    int changed, out_num, out_den;
};

// 21:9 at 320 columns: g = 320 + 2 * ((36 + 320 * 27) / 72) = 560. M 8192 at scale 4 gives
// L = 2048 (fits); at 16, L = 512 < 560: 4 * 511 : 3 * 320 = 2044:960 = 511:240.
const WideFitCase kWideFitCases[] = {
    {"fits_at_scale_4", true, 8192, 4, 320, 21, 9, 0, 21, 9},
    {"narrowed_at_scale_16", true, 8192, 16, 320, 21, 9, 1, 511, 240},
    {"not_ready", false, 8192, 16, 320, 21, 9, 0, 21, 9},
    {"no_limit_known", true, 0, 16, 320, 21, 9, 0, 21, 9},
    // L = 1 when M < 512 s: nothing wider than one column, so 4:3.
    {"tiny_limit_gives_4_3", true, 1000, 4, 320, 16, 9, 1, 4, 3},
    // 4:3 itself: g = 320 < L.
    {"four_three_fits", true, 8192, 16, 320, 4, 3, 0, 4, 3},
};

class WideFitCases : public WideFit, public ::testing::WithParamInterface<WideFitCase> {};

TEST_P(WideFitCases, TheWideSurfaceStaysWithinTheTextureLimit) {
    const WideFitCase& c = GetParam();
    g::s_gl_ready = c.ready;
    g::s_gpu_max_dim = c.max_dim;
    g::s_scale = c.scale;
    int num = c.num, den = c.den;
    EXPECT_EQ(gl_renderer_fit_wide_aspect(c.display_width, &num, &den), c.changed);
    EXPECT_EQ(num, c.out_num);
    EXPECT_EQ(den, c.out_den);
}

INSTANTIATE_TEST_SUITE_P(Cases, WideFitCases, ::testing::ValuesIn(kWideFitCases),
                         [](const auto& info) { return std::string(info.param.what); });

struct MaxScaleCase {
    const char* what;
    int max_dim;
    uint64_t budget;
    int expected;
};

// Field 3 by hand: the largest t with t * 1024 <= M within t^2 * 4 MiB of the budget, raised to
// min(M / 512, 32); without M, the budget alone (32 for none or 4 GiB and more).
const MaxScaleCase kMaxScaleCases[] = {
    {"m8192_no_budget", 8192, 0, 16},
    {"m4096_no_budget", 4096, 0, 8},
    {"m16384_budget_256mib", 16384, 256ull << 20, 32},
    {"m2048_budget_4mib", 2048, 4ull << 20, 4},
    {"m600", 600, 0, 1},
    {"no_m_no_budget", 0, 0, 32},
    {"no_m_budget_100mib", 0, 100ull << 20, 5},
    {"no_m_budget_5gib", 0, 5ull << 30, 32},
};

class ScaleInfoField3 : public WideFit, public ::testing::WithParamInterface<MaxScaleCase> {};

TEST_P(ScaleInfoField3, LargestUsableScale) {
    const MaxScaleCase& c = GetParam();
    const uint64_t saved_budget = g::s_vram_budget;
    g::s_gl_ready = false;
    g::s_gpu_max_dim = c.max_dim;
    g::s_vram_budget = c.budget;
    GlScaleInfo info{};
    EXPECT_EQ(gl_renderer_scale_info(&info), 0);
    EXPECT_EQ(info.max_scale, c.expected);
    EXPECT_EQ(info.max_dim, c.max_dim);
    EXPECT_EQ(info.budget_mib, static_cast<int>(c.budget >> 20));
    EXPECT_EQ(info.scale, 0);
    EXPECT_EQ(info.fbo_w, 0);
    g::s_vram_budget = saved_budget;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaleInfoField3, ::testing::ValuesIn(kMaxScaleCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(ScaleInfo, ANullRecordAnswersZero) { EXPECT_EQ(gl_renderer_scale_info(nullptr), 0); }

TEST_F(PresentSkip, AReadyRendererFillsItsSurfaceAndWindow) {
    GlScaleInfo info{};
    EXPECT_EQ(gl_renderer_scale_info(&info), 1);
    EXPECT_EQ(info.scale, 1);
    EXPECT_EQ(info.hr_scale, 1);
    EXPECT_EQ(info.fbo_w, 1024);
    EXPECT_EQ(info.fbo_h, 512);
    EXPECT_EQ(info.window_w, 640);
    EXPECT_EQ(info.window_h, 480);
    EXPECT_EQ(info.hires_window_tiles, 0);
    EXPECT_EQ(info.hires_window_x, 0);
}

// ---- The hold image.

TEST_F(PresentSkip, TheHeldPictureKeepsItsAspectInAResizedWindow) {
    std::vector<uint32_t> frame(320 * 240, 0xFF40C0E0u);
    gl_renderer_present(frame.data(), 320, 240, 0, 0, 0, nullptr);
    // The window grows to 800 x 480; the back buffer follows at the swap.
    psx::platform::gl_swap_window(egl_test::window(800, 480));
    const auto swaps = egl_test::swaps();
    ASSERT_EQ(gl_renderer_present_hold_last(), 1);
    EXPECT_EQ(egl_test::swaps(), swaps + 1);
    // 640 x 480 into 800 x 480: 640 * 480 < 480 * 800, width 640 * 480 / 480, centred at 80.
    const WindowImage img = read_window(800, 480);
    EXPECT_EQ(box_of(img, {0x40, 0xC0, 0xE0}, 0), (Box{80, 0, 640, 480}));
    EXPECT_TRUE(img.at(40, 240).near({0, 0, 0}, 0));
    EXPECT_TRUE(img.at(760, 240).near({0, 0, 0}, 0));
}

TEST_F(PresentSkip, NoHeldPictureOrNoWindowAreaShowsNothing) {
    EXPECT_EQ(gl_renderer_present_hold_last(), 0) << "nothing presented yet";
    std::vector<uint32_t> frame(320 * 240, 0xFF40C0E0u);
    gl_renderer_present(frame.data(), 320, 240, 0, 0, 0, nullptr);
    egl_test::window(0, 0);
    const auto swaps = egl_test::swaps();
    EXPECT_EQ(gl_renderer_present_hold_last(), 0);
    EXPECT_EQ(egl_test::swaps(), swaps);
    egl_test::window(640, 480);
    EXPECT_EQ(gl_renderer_present_hold_last(), 1);
    gl_renderer_invalidate_present();
    EXPECT_EQ(gl_renderer_present_hold_last(), 0) << "invalidation drops the held picture";
}

// The pause's held frame of a VRAM present is the same picture again.
TEST_F(PresentSkip, HoldLastAfterAVramPresentShowsTheSamePicture) {
    fill_vram(kVramBlue);
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    const WindowImage before = read_window(640, 480);
    ASSERT_EQ(gl_renderer_present_hold_last(), 1);
    const WindowImage after = read_window(640, 480);
    EXPECT_EQ(before.rgba, after.rgba);
    EXPECT_TRUE(after.at(320, 240).near({0, 0, 255}, 8));
}

} // namespace
