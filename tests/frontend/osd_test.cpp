// The on-screen display: message layout read back from the pixels (each 16x16 cell matched
// against the font table), the volume bar and recording mark by hand-counted pixels, and
// the software draw on an SDL software renderer, read back exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/audio/host_volume.h"
#include "frontend/osd/host_osd.h"
#include "frontend/osd/osd_font.h"
#include "platform/platform_renderer.h"

namespace {

using namespace psx::frontend;
namespace pf = psx::platform;

uint64_t g_now = 0;
uint64_t fake_clock() { return g_now; }

struct Image {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    uint32_t at(int x, int y) const { return pixels[y * width + x]; }
};

Image text_image() {
    Image img;
    EXPECT_EQ(host_osd_image(&img.pixels, &img.width, &img.height), 1);
    return img;
}

// The character whose glyph the 16x16 cell at (x, y) shows in white, '\1' for none.
char read_cell(const Image& img, int x, int y) {
    uint8_t rows[8] = {};
    for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b) {
            const uint32_t p = img.at(x + 2 * b, y + 2 * r);
            EXPECT_EQ(p, img.at(x + 2 * b + 1, y + 2 * r + 1)) << "a font pixel is a 2x2 block";
            if (p == 0xFFFFFFFF) rows[r] |= static_cast<uint8_t>(1 << b);
            else EXPECT_EQ(p, 0xFF202020u);
        }
    for (int c = 0; c < 95; ++c)
        if (std::equal(rows, rows + 8, FONT8X8[c])) return static_cast<char>(32 + c);
    return '\1';
}

// Every text line of the image, trailing blanks dropped.
std::vector<std::string> read_lines(const Image& img, int line_step) {
    std::vector<std::string> lines;
    for (int y = 4; y + 16 <= img.height; y += line_step) {
        std::string line;
        for (int x = 4; x + 16 <= img.width; x += 16) line += read_cell(img, x, y);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

class Osd : public ::testing::Test {
  protected:
    void SetUp() override {
        host_osd_reset();
        g_now = 10'000;
        host_osd_set_clock(fake_clock);
    }
    void TearDown() override {
        host_osd_reset();
        host_osd_set_clock(nullptr);
        host_volume_reset();
    }
};

TEST(OsdFont, GlyphsAreThePcShapesWithTheLeftmostPixelInBitZero) {
    const uint8_t c[8] = {60, 102, 3, 3, 3, 102, 60, 0};
    EXPECT_TRUE(std::equal(c, c + 8, FONT8X8['C' - 32]));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(FONT8X8[0][i], 0) << "space is blank";
    // "L": the upright on the left (bits 0..3 = 0x0F on the first row), the foot at the bottom.
    EXPECT_EQ(FONT8X8['L' - 32][0], 0x0F);
    EXPECT_EQ(FONT8X8['L' - 32][6], 0x7F);
}

TEST_F(Osd, MessagesAreLaidOutInAtMostThreeLines) {
    const std::string no_spaces = [] {
        std::string s;
        for (int i = 0; i < 200; ++i) s += static_cast<char>('A' + i % 26);
        return s;
    }();
    struct Case {
        std::string text;
        std::vector<std::string> lines;
        int width, height;
    };
    const Case cases[] = {
        {"Save states closed", {"Save states closed"}, 18 * 16 + 8, 24},
        {"Replay not recorded: no free file name in the replays folder",
         {"Replay not recorded:", "no free file name in the replays", "folder"},
         520,
         64},
        {no_spaces,
         {no_spaces.substr(0, 38), no_spaces.substr(38, 38), no_spaces.substr(76, 35) + "..."},
         616,
         64},
        // 38 characters stay one line, ": " or not.
        {"Exactly thirty-eight: characters long.", {"Exactly thirty-eight: characters long."}, 616, 24},
        // Runs of spaces collapse when wrapping.
        {"one    two three four five six seven eight",
         {"one two three four five six seven", "eight"},
         33 * 16 + 8,
         44},
        // The head does not fit the details in two lines: the whole text wraps. A word
        // longer than a line starts a line of its own and goes on in the next.
        {"Error: " + std::string(40, 'x') + " " + std::string(40, 'y'),
         {"Error:", std::string(38, 'x'), "xx..."},
         616,
         64},
        {"Note: " + std::string(40, 'x') + " fits", {"Note:", std::string(38, 'x'), "xx fits"}, 616, 64},
        // ": " past the first 38 characters is no head.
        {"A long sentence without any colon early on: then the rest",
         {"A long sentence without any colon", "early on: then the rest"},
         33 * 16 + 8,
         44},
        // A character the font lacks draws as one "?", whatever its UTF-8 length; so does a
        // control character or a byte that starts no character.
        {"caf\xC3\xA9\tok", {"caf??ok"}, 7 * 16 + 8, 24},
        {"a\x80" "b\xE2\x80", {"a?b?"}, 4 * 16 + 8, 24},
        // Dashes, the ellipsis and curly quotes take the font's own characters.
        {"Rewind is off \xE2\x80\x94 enable it", {"Rewind is off - enable it"}, 25 * 16 + 8, 24},
        {"\xE2\x80\x9CWait\xE2\x80\xA6\xE2\x80\x9D 1\xE2\x80\x93" "2", {"\"Wait...\" 1-2"}, 13 * 16 + 8, 24},
    };
    for (const Case& c : cases) {
        host_osd_push(c.text.c_str(), 1000);
        const Image img = text_image();
        EXPECT_EQ(img.width, c.width) << c.text;
        EXPECT_EQ(img.height, c.height) << c.text;
        EXPECT_EQ(read_lines(img, 20), c.lines) << c.text;
    }
}

TEST_F(Osd, AMessageShowsForItsTimeAndTheNextOneReplacesIt) {
    EXPECT_EQ(host_osd_image(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(host_osd_needs_present(), 0);
    host_osd_push("Save states closed", 0);
    EXPECT_EQ(host_osd_last_duration_ms(), 2000u);
    g_now += 1999;
    EXPECT_EQ(host_osd_needs_present(), 1);
    EXPECT_EQ(read_lines(text_image(), 20), std::vector<std::string>{"Save states closed"});
    host_osd_push("Fast forward: off", 500);
    EXPECT_EQ(read_lines(text_image(), 20), std::vector<std::string>{"Fast forward: off"});
    g_now += 500;
    const uint32_t* px = reinterpret_cast<const uint32_t*>(1);
    int w = -1, h = -1;
    EXPECT_EQ(host_osd_image(&px, &w, &h), 0);
    EXPECT_EQ(px, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // Gone, but one more present must clear it from the screen.
    EXPECT_EQ(host_osd_needs_present(), 1);
    EXPECT_EQ(host_osd_present_done(7), 7);
    EXPECT_EQ(host_osd_needs_present(), 0);
}

TEST_F(Osd, NullOrEmptyMessagesAreIgnored) {
    host_osd_push("Kept", 1000);
    host_osd_push(nullptr, 1000);
    host_osd_push("", 1000);
    EXPECT_EQ(host_osd_last_text(), "Kept");
    EXPECT_EQ(read_lines(text_image(), 20), std::vector<std::string>{"Kept"});
}

TEST_F(Osd, TheStatusLineShowsUnderneathMessages) {
    EXPECT_EQ(host_osd_set_status("Game 60 FPS  1.00x"), 1);
    EXPECT_EQ(read_lines(text_image(), 20), std::vector<std::string>{"Game 60 FPS  1.00x"});
    host_osd_push("Saved", 100);
    EXPECT_EQ(read_lines(text_image(), 20), std::vector<std::string>{"Saved"});
    g_now += 100;
    EXPECT_EQ(read_lines(text_image(), 20), std::vector<std::string>{"Game 60 FPS  1.00x"});
    EXPECT_EQ(host_osd_set_status(nullptr), 0);
    EXPECT_EQ(host_osd_image(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(host_osd_needs_present(), 1) << "the status line still has to be cleared";
    host_osd_present_done(0);
    EXPECT_EQ(host_osd_needs_present(), 0);
}

TEST_F(Osd, DiagnosticsStackUnderThePrimaryText) {
    host_osd_set_status("Game 60 FPS");
    EXPECT_NE(host_osd_set_diagnostics("cpu 41%", "gpu 12%"), 0);
    EXPECT_EQ(host_osd_set_diagnostics("cpu 41%", "gpu 12%"), 0) << "unchanged";
    Image img = text_image();
    EXPECT_EQ(img.width, 11 * 16 + 8);
    EXPECT_EQ(img.height, 3 * 16 + 8);
    EXPECT_EQ(read_lines(img, 16), (std::vector<std::string>{"Game 60 FPS", "cpu 41%", "gpu 12%"}));

    // The status line going away takes it out of the box too.
    host_osd_set_status("");
    img = text_image();
    EXPECT_EQ(read_lines(img, 16), (std::vector<std::string>{"cpu 41%", "gpu 12%"}));

    // Lines are cut to 37 characters.
    host_osd_set_diagnostics(std::string(50, 'd').c_str(), nullptr);
    img = text_image();
    EXPECT_EQ(read_lines(img, 16), std::vector<std::string>{std::string(37, 'd')});
}

TEST_F(Osd, ClearedDiagnosticsNeedPresentsUntilOneShowsNothing) {
    host_osd_set_diagnostics("a", "b");
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_set_diagnostics("", "");
    EXPECT_EQ(host_osd_image(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(host_osd_needs_present(), 1);
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_present_done(1);
    EXPECT_EQ(host_osd_needs_present(), 0);
}

int filled_rows(const Image& img) {
    int rows = 0;
    for (int y = 0; y < img.height; ++y)
        if (img.at(4, y) == 0xFFFFFFFF) {
            EXPECT_EQ(img.at(27, y), 0xFFFFFFFFu);
            EXPECT_EQ(img.at(28, y), 0xFFE0E0E0u);
            ++rows;
        }
    return rows;
}

TEST_F(Osd, TheVolumeBarFillsFromTheBottomOfItsFrame) {
    struct Case {
        int value, rows;
    };
    for (const Case c : {Case{100, 232}, Case{50, 116}, Case{0, 0}, Case{130, 232}, Case{-5, 0}, Case{1, 2}}) {
        host_osd_show_volume(c.value, 1000);
        Image img;
        ASSERT_EQ(host_osd_volume_image(&img.pixels, &img.width, &img.height), 1);
        ASSERT_EQ(img.width, 32);
        ASSERT_EQ(img.height, 240);
        EXPECT_EQ(filled_rows(img), c.rows) << c.value;
        if (c.rows) {
            EXPECT_EQ(img.at(4, 235), 0xFFFFFFFFu);
            EXPECT_EQ(img.at(4, 236 - c.rows), 0xFFFFFFFFu);
        }
        EXPECT_EQ(img.at(4, 235 - c.rows), c.rows == 232 ? 0xFFE0E0E0u : 0xFF202020u) << c.value;
        EXPECT_EQ(img.at(0, 0), 0xFFE0E0E0u);
        EXPECT_EQ(img.at(31, 239), 0xFFE0E0E0u);
        EXPECT_EQ(img.at(3, 100), 0xFFE0E0E0u);
    }
    g_now += 1000;
    EXPECT_EQ(host_osd_volume_image(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(host_osd_needs_present(), 1);
}

TEST_F(Osd, VolumeKeysMoveTheVolumeAndShowTheBar) {
    host_volume_set(100);
    EXPECT_EQ(host_volume_adjust(5), 100);
    EXPECT_EQ(host_volume_adjust(-35), 65);
    EXPECT_EQ(host_volume_get(), 65);
    Image img;
    ASSERT_EQ(host_osd_volume_image(&img.pixels, &img.width, &img.height), 1);
    EXPECT_EQ(filled_rows(img), 151); // (65 * 232 + 50) / 100
    g_now += 1999;
    EXPECT_EQ(host_osd_volume_image(nullptr, nullptr, nullptr), 1);
    g_now += 1;
    EXPECT_EQ(host_osd_volume_image(nullptr, nullptr, nullptr), 0);
    host_volume_set(-3);
    EXPECT_EQ(host_volume_get(), 0);
    EXPECT_EQ(host_osd_volume_image(nullptr, nullptr, nullptr), 0) << "setting it shows nothing";
}

TEST_F(Osd, TheRecordingMarkIsARedDotAndRec) {
    EXPECT_EQ(host_osd_rec_image(nullptr, nullptr, nullptr), 0);
    host_osd_set_rec(1);
    Image img;
    ASSERT_EQ(host_osd_rec_image(&img.pixels, &img.width, &img.height), 1);
    ASSERT_EQ(img.width, 72);
    ASSERT_EQ(img.height, 16);
    constexpr uint32_t red = 0xFFE8262A;
    struct Pixel {
        int x, y;
        uint32_t colour;
    };
    const Pixel pixels[] = {
        {3, 0, 0},    {4, 0, red},  {11, 1, red}, {12, 1, 0},   {1, 2, 0},    {2, 3, red},   {0, 4, red},
        {15, 11, red}, {16, 8, 0},  {1, 12, 0},   {13, 13, red}, {4, 15, red}, {3, 15, 0},   {11, 15, red},
        // R's first row is 0x3F: x 24..35 red; its upright's foot row 6 (0x67) starts at x 24.
        {24, 0, red}, {35, 1, red}, {36, 0, 0},   {24, 12, red}, {23, 0, 0},
        // E's first row 0x7F spans x 40..53; C's first row 60 spans x 60..67 (bits 2..5).
        {40, 0, red}, {53, 0, red}, {54, 0, 0},   {59, 0, 0},   {60, 0, red}, {67, 1, red}, {68, 0, 0},
        {56, 4, red}, {71, 15, 0},
    };
    for (const Pixel& p : pixels) EXPECT_EQ(img.at(p.x, p.y), p.colour) << p.x << "," << p.y;
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_set_rec(0);
    EXPECT_EQ(host_osd_rec_image(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(host_osd_needs_present(), 1);
    host_osd_present_done(0);
    EXPECT_EQ(host_osd_needs_present(), 0);
}

// Draws through an SDL software renderer into an image of its own and reads it back.
class OsdDraw : public Osd {
  protected:
    pf::Renderer* renderer(int w, int h) {
        pf::Renderer* r = pf::renderer_create_software(w, h);
        EXPECT_NE(r, nullptr) << pf::last_error();
        renderers_.push_back(r);
        return r;
    }
    void TearDown() override {
        Osd::TearDown();
        for (pf::Renderer* r : renderers_) pf::renderer_destroy(r);
    }
    struct Frame {
        int width = 0, height = 0;
        std::vector<uint32_t> px;
        uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    };
    Frame draw(pf::Renderer* r, int expect = 0) {
        pf::renderer_clear(r, 0, 0, 0);
        EXPECT_EQ(host_osd_draw_sdl(r), expect);
        Frame f;
        EXPECT_TRUE(pf::renderer_read_pixels(r, &f.width, &f.height, &f.px));
        return f;
    }
    std::vector<pf::Renderer*> renderers_;
};

constexpr uint32_t kBlack = 0xFF000000;

TEST_F(OsdDraw, OnA1080pOutputTheLayersAreDrawnAtTwiceTheirSize) {
    pf::Renderer* r = renderer(1920, 1080);
    host_osd_show_volume(100, 0);
    host_osd_push("Hi", 0);
    host_osd_set_rec(1);
    const Frame f = draw(r);
    // Volume bar: 64 x 480 at (1840, 300).
    EXPECT_EQ(f.at(1840, 300), 0xFFE0E0E0u);
    EXPECT_EQ(f.at(1903, 779), 0xFFE0E0E0u);
    EXPECT_EQ(f.at(1839, 300), kBlack);
    EXPECT_EQ(f.at(1904, 779), kBlack);
    EXPECT_EQ(f.at(1840, 299), kBlack);
    EXPECT_EQ(f.at(1840, 780), kBlack);
    EXPECT_EQ(f.at(1847, 307), 0xFFE0E0E0u);
    EXPECT_EQ(f.at(1848, 308), 0xFFFFFFFFu); // the fill's top-left
    EXPECT_EQ(f.at(1895, 771), 0xFFFFFFFFu);
    // Text box "Hi": 40 x 24 at (16, 16) drawn 80 x 48.
    EXPECT_EQ(f.at(16, 16), 0xFF202020u);
    EXPECT_EQ(f.at(95, 63), 0xFF202020u);
    EXPECT_EQ(f.at(96, 63), kBlack);
    EXPECT_EQ(f.at(95, 64), kBlack);
    // "H" row 0 is 0x33: font pixel 0 at image x 4..5, shown at 16 + 8 .. 16 + 11.
    EXPECT_EQ(f.at(24, 24), 0xFFFFFFFFu);
    EXPECT_EQ(f.at(27, 27), 0xFFFFFFFFu);
    EXPECT_EQ(f.at(28, 24), 0xFFFFFFFFu);
    EXPECT_EQ(f.at(32, 24), 0xFF202020u);
    // Recording mark: 144 x 32 at (1920 - 16 - 144, 16); its transparent parts show black.
    EXPECT_EQ(f.at(1760 + 8, 16), 0xFFE8262Au);
    EXPECT_EQ(f.at(1760, 16), kBlack);
    EXPECT_EQ(f.at(1760, 16 + 8), 0xFFE8262Au);
    EXPECT_EQ(f.at(1759, 24), kBlack);
}

TEST_F(OsdDraw, ALogicalSizeIsTheSpaceTheLayersArePlacedIn) {
    pf::Renderer* r = renderer(1280, 960);
    ASSERT_TRUE(pf::renderer_set_logical_size(r, 640, 480));
    host_osd_show_volume(0, 0);
    const Frame f = draw(r);
    // Scale 1, margin 8: the bar at logical (600, 120), shown twice as large.
    EXPECT_EQ(f.at(1200, 240), 0xFFE0E0E0u);
    EXPECT_EQ(f.at(1199, 240), kBlack);
    EXPECT_EQ(f.at(1200, 239), kBlack);
    EXPECT_EQ(f.at(1263, 719), 0xFFE0E0E0u);
    EXPECT_EQ(f.at(1264, 719), kBlack);
    EXPECT_EQ(f.at(1208, 248), 0xFF202020u);
}

TEST_F(OsdDraw, NothingShownDrawsNothingAndEndsTheLeftover) {
    pf::Renderer* r = renderer(640, 480);
    EXPECT_EQ(host_osd_draw_sdl(nullptr), 0);
    host_osd_push("Bye", 10);
    g_now += 10;
    EXPECT_EQ(host_osd_needs_present(), 1);
    const Frame f = draw(r);
    for (uint32_t p : f.px) ASSERT_EQ(p, kBlack);
    EXPECT_EQ(host_osd_needs_present(), 0);
}

TEST_F(OsdDraw, ALayerMovesToANewRendererAfterTheOldOneIsGone) {
    host_osd_push("A", 0);
    pf::Renderer* first = pf::renderer_create_software(320, 240);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host_osd_draw_sdl(first), 0);
    pf::renderer_destroy(first); // takes the layer's texture with it
    pf::Renderer* second = renderer(320, 240);
    const Frame f = draw(second);
    // "A" (first row 0x0C) at (12, 12): bits 2 and 3 lit, bit 0 not.
    EXPECT_EQ(f.at(8, 8), 0xFF202020u);
    EXPECT_EQ(f.at(12, 12), 0xFF202020u);
    EXPECT_EQ(f.at(16, 12), 0xFFFFFFFFu);
    EXPECT_EQ(f.at(32, 12), kBlack);
}

// Other parts' overlays as the display draws them.
uint32_t g_panel[4 * 3];
uint32_t g_rewind[8 * 10];
float g_slide = 1.0f;
int panel_image(const uint32_t** px, int* w, int* h) {
    *px = g_panel;
    *w = 4;
    *h = 3;
    return 1;
}
int rewind_image(const uint32_t** px, int* w, int* h) {
    *px = g_rewind;
    *w = 8;
    *h = 10;
    return 1;
}
float rewind_slide() { return g_slide; }
int yes() { return 1; }

TEST_F(OsdDraw, TheMenuPanelCoversTheOutputAndItsDrawIsTheAnswer) {
    std::fill(std::begin(g_panel), std::end(g_panel), 0xFF10151C);
    osd_overlay_sources().menu_image = panel_image;
    osd_overlay_sources().menu_needs_present = yes;
    EXPECT_EQ(host_osd_needs_present(), 1);
    pf::Renderer* r = renderer(800, 600);
    const Frame f = draw(r, 1);
    EXPECT_EQ(f.at(0, 0), 0xFF10151Cu);
    EXPECT_EQ(f.at(799, 599), 0xFF10151Cu);
    EXPECT_EQ(f.at(400, 300), 0xFF10151Cu);
}

TEST_F(OsdDraw, TheRewindViewSlidesUpFromTheBottom) {
    std::fill(std::begin(g_rewind), std::end(g_rewind), 0xFF3060A0);
    osd_overlay_sources().rewind_image = rewind_image;
    osd_overlay_sources().rewind_slide = rewind_slide;
    pf::Renderer* r = renderer(1920, 1080);
    // 1080 x 10 is 3840 or more: the view is 1080 * 10 / 480 = 22 rows high.
    g_slide = 1.0f;
    Frame f = draw(r);
    EXPECT_EQ(f.at(0, 1057), kBlack);
    EXPECT_EQ(f.at(0, 1058), 0xFF3060A0u);
    EXPECT_EQ(f.at(1919, 1079), 0xFF3060A0u);
    // Half in: 11 rows show.
    g_slide = 0.5f;
    f = draw(r);
    EXPECT_EQ(f.at(5, 1068), kBlack);
    EXPECT_EQ(f.at(5, 1069), 0xFF3060A0u);
}

} // namespace
