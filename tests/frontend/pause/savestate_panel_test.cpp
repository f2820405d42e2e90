// The save-state panel: the three visible rows around the selection, text in the menu font
// (capitals, "?" for what it lacks), replay names, the status line's precedence and when
// the picture is drawn again.
#include <gtest/gtest.h>

#include <string>

#include "frontend/osd/osd_font.h"
#include "pause_test_support.h"

namespace {

using namespace psx::frontend;

// Checks the panel by its pixels. A test sets the panel's state through the psx_savestate_menu
// calls, render() asks for the 640x480 image, and shows() compares a stretch of it with the font's
// glyphs in an exact ink and background colour. These colours are opaque ARGB values that must
// match what the panel draws. The thumbnail counter of the fake seams shows whether a render did
// the full work or reused the last image.
constexpr uint32_t kAccent = 0xFFFFD24D, kRowOutline = 0xFF303746, kBand = 0xFF171B25, kDim = 0xFF7F8796,
                   kNoticeBand = 0xFF3A3218, kSoft = 0xFFB8BDC8;

// Needs neither video nor the scripted loop, as the image is drawn in memory. The panel is reset
// before and after each test because its state is global.
class Panel : public ::testing::Test {
  protected:
    void SetUp() override {
        pause_test::install_fake_seams();
        savestate_panel_reset();
        ::host_keymap_load(nullptr);
    }
    void TearDown() override {
        savestate_panel_reset();
        savestate_seams_reset();
    }
    // Uses EXPECT because an ASSERT cannot be used in a function that returns a value. It fails if
    // no page is open, so a test must open one first.
    const uint32_t* render() {
        const uint32_t* px = nullptr;
        int w = 0, h = 0;
        EXPECT_EQ(psx_savestate_menu_overlay_image(&px, &w, &h), 1);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        return px;
    }
    // Whether the 8x8 cells at (x, y) show the text in the colour over the background,
    // with the glyph of each character as the IBM PC font draws it.
    static ::testing::AssertionResult shows(const uint32_t* px, int x, int y, const std::string& text, uint32_t ink,
                                            uint32_t paper) {
        for (size_t i = 0; i < text.size(); ++i) {
            // The font table starts at the space, 0x20, so "A" (0x41) is entry 33. Text passed in
            // must be in the font's range and already in capitals.
            const uint8_t* glyph = FONT8X8[static_cast<unsigned char>(text[i]) - 0x20];
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) {
                    // The lowest bit of a glyph row is its leftmost pixel.
                    const uint32_t want = (glyph[r] >> c) & 1 ? ink : paper;
                    const uint32_t got = px[(y + r) * 640 + x + 8 * static_cast<int>(i) + c];
                    if (got != want)
                        return ::testing::AssertionFailure()
                               << "character " << i << " ('" << text[i] << "') row " << r << " column " << c << ": "
                               << std::hex << got << " not " << want;
                }
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(Panel, TheSelectionSitsInTheTopMiddleOrBottomRowWithItsRange) {
    struct Case {
        int selected;
        const char* range;
        int row;
    };
    // Three of the twelve slots are visible with the selection in the middle where possible: index
    // 5 shows slots 05 to 07. At either end the window stops, so the selection moves to the top or
    // bottom row instead.
    for (const Case& c : {Case{0, "01-03 / 12", 0}, Case{5, "05-07 / 12", 1}, Case{11, "10-12 / 12", 2}}) {
        psx_savestate_menu_set_state(1, c.selected);
        const uint32_t* px = render();
        EXPECT_TRUE(shows(px, 24, 42, c.range, kDim, kBand)) << c.selected;
        for (int row = 0; row < 3; ++row) {
            // One pixel on each row's outline. Rows are 114 pixels apart, so it is read at y = 58,
            // 172 and 286.
            const uint32_t outline = px[(58 + 114 * row) * 640 + 28];
            EXPECT_EQ(outline, row == c.row ? kAccent : kRowOutline) << "slot " << c.selected << " row " << row;
        }
    }
}

TEST_F(Panel, SelectionsOutsideTheSlotsAreHeldToThem) {
    psx_savestate_menu_set_state(1, 40);
    int open = 0, selected = 0;
    psx_savestate_menu_get_state(&open, &selected, nullptr);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(selected, 11);
    psx_savestate_menu_set_state(1, -3);
    psx_savestate_menu_get_state(nullptr, &selected, nullptr);
    EXPECT_EQ(selected, 0);
}

TEST_F(Panel, ReplayNamesArePlainAsciiAndLongOnesEndInTwoDots) {
    // The limit is 36 characters with the dots included: 40 become 34 plus "..", while exactly 36
    // stay whole.
    EXPECT_EQ(savestate_panel_display_name(std::string(40, 'r').c_str()), std::string(34, 'r') + "..");
    EXPECT_EQ(savestate_panel_display_name(std::string(36, 'r').c_str()), std::string(36, 'r'));
    // The literal is split because a hex escape takes as many hex digits as follow, and "\xB72"
    // would be read as one escape.
    EXPECT_EQ(savestate_panel_display_name("Boss\xC2\xB7"
                                           "2"),
              "Boss-2");
    // One question mark per character, not per byte: the two bytes of the first and the three of
    // the second each give one.
    EXPECT_EQ(savestate_panel_display_name("caf\xC3\xA9 \xE2\x82\xAC!"), "caf? ?!");

    pause_test::fake().replays[0] = true;
    pause_test::fake().replay_names[0] = std::string(40, 'r');
    psx_savestate_menu_set_replays(1);
    psx_savestate_menu_set_state(1, 0);
    const uint32_t* px = render();
    EXPECT_TRUE(shows(px, 306, 80, std::string(34, 'R') + "..", kAccent, 0xFF2B2830));
}

TEST_F(Panel, LowerCaseDrawsInCapitalsAndMissingGlyphsAsQuestionMarks) {
    psx_savestate_menu_set_state(1, 0);
    psx_savestate_menu_set_notice("ok [x_y]");
    const uint32_t* px = render();
    EXPECT_TRUE(shows(px, 32, 454, "OK ?X?Y?", kAccent, kNoticeBand));
}

// The unavailable text wins over a notice that is still set, and it is drawn on the plain band.
// Both have to be cleared before the key help returns.
TEST_F(Panel, AnUnavailableTextReplacesTheNoticeAndTheKeyHelp) {
    psx_savestate_menu_set_state(1, 0);
    psx_savestate_menu_set_notice("SLOT 1 SAVED");
    psx_savestate_menu_set_unavailable("SAVE STATES ARE UNAVAILABLE IN THIS GAME MODE");
    const uint32_t* px = render();
    EXPECT_TRUE(shows(px, 32, 454, "SAVE STATES ARE UNAVAILABLE IN THIS GAME MODE", kAccent, kBand));
    EXPECT_EQ(px[446 * 640 + 600], kBand) << "no notice band";
    int unavailable = 0;
    psx_savestate_menu_get_state(nullptr, nullptr, &unavailable);
    EXPECT_EQ(unavailable, 1);

    psx_savestate_menu_set_unavailable(nullptr);
    psx_savestate_menu_set_notice(nullptr);
    px = render();
    EXPECT_TRUE(shows(px, 32, 454, "KEYS: ARROWS SLOT  ENTER/L LOAD", kSoft, kBand)) << "the key help";
}

TEST_F(Panel, ANoticeEqualInItsFirst95CharactersKeepsThePanel) {
    psx_savestate_menu_set_state(1, 0);
    const std::string long_notice(100, 'n');
    // The result is the length of the text passed in, 100, although 95 characters are kept. A
    // notice that changes nothing returns 0.
    EXPECT_EQ(psx_savestate_menu_set_notice(long_notice.c_str()), 100);
    render();
    ASSERT_TRUE(savestate_panel_valid());
    const int reads = pause_test::fake().thumb_reads;
    EXPECT_EQ(reads, 12) << "a full render reads every slot's thumbnail";

    // Differs from the first notice after character 95, beyond what is stored, so the panel sees
    // the same notice and keeps its image.
    const std::string same_start = std::string(95, 'n') + "different tail";
    EXPECT_EQ(psx_savestate_menu_set_notice(same_start.c_str()), 0);
    EXPECT_TRUE(savestate_panel_valid());
    render();
    EXPECT_EQ(pause_test::fake().thumb_reads, reads) << "no thumbnail re-read";
    EXPECT_EQ(savestate_panel_notice().size(), 95u);

    EXPECT_EQ(psx_savestate_menu_set_notice("other"), 5);
    EXPECT_FALSE(savestate_panel_valid());
    // With the slots marked as changed, the next render reads all twelve thumbnails again, 24 in
    // total.
    psx_savestate_menu_note_slots_changed();
    render();
    EXPECT_EQ(pause_test::fake().thumb_reads, reads + 12);
}

TEST_F(Panel, NothingIsShownWhileBothPagesAreClosed) {
    // The outputs start with values that are neither null nor zero, so the checks show that the
    // call itself cleared them.
    const uint32_t* px = reinterpret_cast<const uint32_t*>(1);
    int w = 1, h = 1;
    EXPECT_EQ(psx_savestate_menu_overlay_image(&px, &w, &h), 0);
    EXPECT_EQ(px, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(psx_savestate_menu_overlay_image(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(psx_savestate_menu_needs_present(), 0);
    // Opens the runtime settings page, the second of the two pages, which is enough for the panel
    // to need presenting while the save-state page is closed. The last argument says whether the
    // route can change, and the box's colour follows it.
    psx_savestate_menu_set_runtime_settings(1, 0, 1);
    EXPECT_EQ(psx_savestate_menu_needs_present(), 1);
    px = render();
    EXPECT_EQ(px[124 * 640 + 36], kAccent) << "the route box of a route that can change";
    psx_savestate_menu_set_runtime_settings(1, 0, 0);
    px = render();
    EXPECT_EQ(px[124 * 640 + 36], 0xFF596171u);
}

} // namespace
