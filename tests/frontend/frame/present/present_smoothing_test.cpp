// The 60 FPS smoothing of doubled pictures and the 24-bit movie cut-over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/present/depth24_present.h"
#include "frontend/session/mod_presentation.h"
#include "frontend/present/present_smoothing.h"

namespace {

using namespace psx::frontend;
using Frame = std::vector<uint32_t>;

// Feeds whole pictures one after another to the smoothing, which rewrites them in place, and
// compares what comes back; then runs movies frame by frame through the 24-bit cut-over. The
// smoothing keeps its history between calls, so the order of presents is the real input: a picture
// has to come twice before the next change is blended. For the cut-over a faked clock and decoder
// set the frame, and the staged buffer comes back as either fake_stage's pixels or black. Both
// halves work on process-wide state, which the two fixtures reset around each test.
constexpr unsigned kW = 320, kH = 240;

// A picture of two colours in vertical stripes, so that no two pixels in a row agree
// with a simple fill.
Frame picture(uint32_t even, uint32_t odd, unsigned w = kW, unsigned h = kH) {
    Frame f(size_t{w} * h);
    for (size_t i = 0; i < f.size(); ++i) f[i] = (i & 1) ? odd : even;
    return f;
}

class Smoothing : public ::testing::Test {
  protected:
    void SetUp() override {
        psx_smooth_60fps_set(1);
        smooth_60_reset();
    }
    void TearDown() override {
        psx_smooth_60fps_set(0);
        smooth_60_reset();
    }
    // What the present shows for the frame.
    Frame show(Frame f, bool eligible = true) {
        // The call overwrites its buffer; f is a copy, so the caller's pictures stay usable as
        // expected values.
        smooth_60_present(f.data(), kW, kH, eligible);
        return f;
    }
};

// Channel values are even so that the average is exact: (0x40+0x80)/2 = 0x60 and so on.
const uint32_t kA0 = 0x20406080, kA1 = 0xFF102030;
const uint32_t kB0 = 0x008080C0, kB1 = 0xFF3050A0;
const uint32_t kAB0 = 0xFF6070A0, kAB1 = 0xFF203868;

TEST_F(Smoothing, ARepeatedPictureIsFollowedByTheAverageOfTheTwo) {
    const Frame a = picture(kA0, kA1), b = picture(kB0, kB1);
    EXPECT_EQ(show(a), a);
    EXPECT_EQ(show(a), a);
    EXPECT_EQ(show(b), picture(kAB0, kAB1)); // alpha 0xFF whatever the inputs carried
    EXPECT_EQ(show(b), b);                   // the history holds B, not the blend
}

TEST_F(Smoothing, EveryPixelOfAnOddSizeIsBlended) {
    // These sides give 1, 9 and 289 pixels, so a loop that worked in groups and dropped the
    // remainder would leave unblended pixels at the end.
    for (const unsigned side : {1u, 3u, 17u}) {
        smooth_60_reset();
        Frame a = picture(kA0, kA1, side, side), b = picture(kB0, kB1, side, side);
        smooth_60_present(a.data(), side, side, true);
        smooth_60_present(a.data(), side, side, true);
        smooth_60_present(b.data(), side, side, true);
        EXPECT_EQ(b, picture(kAB0, kAB1, side, side)) << side;
    }
}

TEST_F(Smoothing, DoubledPicturesAlternateWithInBetweenPictures) {
    const Frame a = picture(0xFF000000, 0xFF000000), b = picture(0xFF404040, 0xFF404040),
                c = picture(0xFF808080, 0xFF808080);
    const std::vector<Frame> in = {a, a, b, b, c, c};
    // Present 2 is the first b after two a's and shows (0x00+0x40)/2 = 0x20; present 3 repeats b
    // and shows it whole; present 4 averages 0x40 and 0x80 to 0x60.
    const std::vector<Frame> shown = {a, a, picture(0xFF202020, 0xFF202020), b, picture(0xFF606060, 0xFF606060), c};
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(show(in[i]), shown[i]) << "present " << i;
}

TEST_F(Smoothing, PicturesThatAreNotBlendedShowUnchanged) {
    const Frame black = picture(0xFF000000, 0xFF000000), white = picture(0xFFFFFFFF, 0xFFFFFFFF);
    const Frame a = picture(kA0, kA1), b = picture(kB0, kB1);
    struct Case {
        const char* what;
        std::vector<Frame> before;
        Frame last;
    };
    // In the first case black comes twice, so the repeat is there and the size of the change alone
    // has to stop the blend: 3 channels x 255 = 765. The other two lack the repeat.
    const Case cases[] = {
        {"a cut after a repeat: every sample changes by 765", {black, black}, white},
        {"a change without a repeat before it", {a}, b},
        {"the first picture", {}, b},
    };
    for (const Case& c : cases) {
        smooth_60_reset();
        for (const Frame& f : c.before) show(f);
        EXPECT_EQ(show(c.last), c.last) << c.what;
    }
}

TEST_F(Smoothing, ACutNeedsThreeQuartersOfTheSamplesChanged) {
    // Half the picture jumps from black to white, half stays: a blend, not a cut.
    const Frame black = picture(0xFF000000, 0xFF000000);
    Frame half = black;
    for (size_t i = 0; i < half.size() / 2; ++i) half[i] = 0xFFFFFFFF;
    show(black);
    show(black);
    const Frame shown = show(half);
    // The changed half averages (0x00+0xFF)/2, rounded down to 0x7F; black with black stays black.
    EXPECT_EQ(shown[0], 0xFF7F7F7Fu);
    EXPECT_EQ(shown.back(), 0xFF000000u);
}

TEST_F(Smoothing, SwitchedOffIneligibleOrResizedStartsAgain) {
    const Frame a = picture(kA0, kA1), b = picture(kB0, kB1);
    struct Case {
        const char* what;
        void (*between)();
        bool eligible_second;
    };
    const Case cases[] = {
        {"switched off for one picture", [] { psx_smooth_60fps_set(0); }, true},
        {"a held 4:3 picture", nullptr, false},
        {"a save-state load", [] { smooth_60_reset(); }, true},
    };
    for (const Case& c : cases) {
        smooth_60_reset();
        psx_smooth_60fps_set(1);
        show(a);
        if (c.between) c.between();
        EXPECT_EQ(show(a, c.eligible_second), a) << c.what;
        // Needed after the first case: with the smoothing still off, b would come back unchanged
        // whatever the history held.
        psx_smooth_60fps_set(1);
        EXPECT_EQ(show(b), b) << c.what; // no repeat was seen: the history started again
    }
    // A new size starts a new history too.
    smooth_60_reset();
    show(a);
    show(a);
    Frame wide = picture(kB0, kB1, 640, 480);
    const Frame before = wide;
    smooth_60_present(wide.data(), 640, 480, true);
    EXPECT_EQ(wide, before);
}

TEST_F(Smoothing, TheFirstBlendIsAnnouncedOnce) {
    smooth_60_forget_message();
    const Frame a = picture(kA0, kA1), b = picture(kB0, kB1);
    testing::internal::CaptureStdout();
    // Two blends happen here, at the third present (a to b) and the fifth (b to a), yet one line
    // is expected.
    for (const Frame& f : {a, a, b, b, a}) show(f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "vavadadiz: 60 FPS smoothing active (guest timing preserved)\n");
}

// The cut-over, with a movie decoder that decodes on the frames the test says.
struct MovieClock {
    int now = 0;
    int last_decode = -1000;
};
MovieClock g_clock;

// A decode counts as recent for fewer than `frames` frames: asked with 30, one at frame 49 still
// counts at 78 and no longer at 79.
int fake_mdec(uint32_t frames) { return g_clock.now - g_clock.last_decode < static_cast<int>(frames) ? 1 : 0; }
int g_crop_to_picture = 1;
int fake_crop_to_picture() { return g_crop_to_picture; }
int g_last_margin = -1;
constexpr uint32_t kMoviePixel = 0xFF123456;
int fake_stage(const GpuDisplayInfo* info, uint32_t* frame, int row_pixels, int margin) {
    g_last_margin = margin;
    std::fill(frame, frame + static_cast<size_t>(row_pixels) * info->screen_height, kMoviePixel);
    return static_cast<int>(info->height);
}

class Depth24Cutover : public ::testing::Test {
  protected:
    void SetUp() override {
        depth24_present_reset();
        g_clock = MovieClock{};
        g_crop_to_picture = 1;
        auto& n = depth24_neighbours();
        n.mdec_recently_active = fake_mdec;
        n.crop_to_picture = fake_crop_to_picture;
        n.stage = fake_stage;
        info_.width = 320;
        info_.height = 224;
        info_.screen_height = 240;
        info_.depth24 = 1;
    }
    void TearDown() override { depth24_present_reset(); }
    // One present at frame t; whether it showed black.
    bool black_at(int t, bool decoding, bool d24 = true) {
        g_clock.now = t;
        if (decoding) g_clock.last_decode = t;
        depth24_cutover_tick(d24);
        // Zero is neither opaque black nor kMoviePixel, so a buffer that was not written does not
        // pass for a black frame.
        std::vector<uint32_t> px(320 * 240, 0);
        EXPECT_GT(depth24_stage_scanout(&info_, px.data(), 320), 0);
        for (uint32_t p : px)
            if (p != 0xFF000000u) return false;
        return true;
    }
    GpuDisplayInfo info_{};
};

TEST_F(Depth24Cutover, AMovieShowsTwoBlackFramesOnceAndASecondSoonAfterNone) {
    std::string seen;
    // Frames 0-9 still, a movie 10-49, quiet 50-69, a second movie 70-99 (20 frames after
    // the first), quiet 100-139, a third movie from 140 (more than 30 frames after).
    for (int t = 0; t < 150; ++t) {
        // Before frame 70 the last decode is at 49, a gap of 21, and no black follows; before 140
        // it is at 99, a gap of 41, and the two black frames come again.
        const bool decoding = (t >= 10 && t < 50) || (t >= 70 && t < 100) || t >= 140;
        if (black_at(t, decoding)) seen += std::to_string(t) + " ";
    }
    EXPECT_EQ(seen, "10 11 140 141 ");
}

TEST_F(Depth24Cutover, LeavingTwentyFourBitModeForgetsTheMovie) {
    std::string seen;
    for (int t = 0; t < 20; ++t) {
        // The mode is left for frames 5-7 while decoding goes on, so the black at 8 and 9 comes
        // from the mode change and not from a quiet decoder.
        const bool d24 = t < 5 || t >= 8;
        // black_at stands on the left so that the cut-over is also ticked on the frames outside
        // 24-bit mode.
        if (black_at(t, t >= 2, d24) && d24) seen += std::to_string(t) + " ";
    }
    EXPECT_EQ(seen, "2 3 8 9 ");
}

TEST_F(Depth24Cutover, TheCropFollowsTheFlagAndTheCropToPictureSetting) {
    struct Case {
        Depth24Crop crop;
        int crop_to_picture;
        int margin;
    };
    // The margin falls to 0 when the flag is off and crop-to-picture is on; setting the flag or
    // turning the setting off lets the crop's own value through.
    const Case cases[] = {
        {{8, false}, 1, 0},
        {{8, false}, 0, 8},
        {{8, true}, 1, 8},
        {{12, true}, 0, 12},
    };
    for (const Case& c : cases) {
        set_depth24_crop(c.crop);
        g_crop_to_picture = c.crop_to_picture;
        std::vector<uint32_t> px(320 * 240);
        depth24_stage_scanout(&info_, px.data(), 320);
        EXPECT_EQ(g_last_margin, c.margin) << c.crop.value << " " << c.crop.flag << " " << c.crop_to_picture;
    }
}

TEST_F(Depth24Cutover, NothingIsStagedWithoutAPictureBuffer) {
    std::vector<uint32_t> px(16);
    // SetUp does not reset this variable, and fake_stage would overwrite it, so -1 at the end
    // means that no call reached the stage.
    g_last_margin = -1;
    EXPECT_EQ(depth24_stage_scanout(nullptr, px.data(), 320), 0);
    EXPECT_EQ(depth24_stage_scanout(&info_, nullptr, 320), 0);
    EXPECT_EQ(depth24_stage_scanout(&info_, px.data(), 0), 0);
    EXPECT_EQ(g_last_margin, -1);
}

} // namespace
