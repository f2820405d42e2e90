/*
 * Renders small menus and toasts into plain ARGB buffers and compares single pixels, strips or
 * whole pictures with values worked out by hand. A test fills a Menu's items, builds it, opens it
 * or gives it a toast, then renders into an Image whose fill plays the game picture. Expected
 * positions follow from the scale c, which is 1 at a height of 240, and expected colours from the
 * theme bytes blended over the darkened fill. Rendering also counts the status message down, so
 * the number of renders matters as well as their result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_ui/software_render.h"
#include "menu_owner.h"

using namespace menu_test;

namespace {

// The "psx" theme's colours as the renderer turns them into bytes (x 255, truncated):
// panel 0.071 0.094 0.149, control_hover 0.129 0.176 0.271, highlight 0.18 0.49 1.0.
constexpr uint32_t kPanel = 0x121725;     // 18 23 37
// Truncation shows here: 0.129 x 255 = 32.9 and 0.176 x 255 = 44.9 give 32 and 44, where rounding
// would give 33 and 45.
constexpr uint32_t kSelection = 0x202C45; // 32 44 69
constexpr uint32_t kHighlight = 0x2D7CFF; // 45 124 255
constexpr uint32_t kBorder = 0x283147;    // border 0.157 0.196 0.282 -> 40 49 71

// The pitch is kept in pixels and may exceed the width; the `pad` extra columns hold the fill
// colour too, so a write beyond a row's end can be seen there.
struct Image {
    int width, height, pitch_px;
    std::vector<uint32_t> px;
    Image(int w, int h, uint32_t fill, int pad = 0)
        : width(w), height(h), pitch_px(w + pad), px((size_t)(w + pad) * h, fill) {}
    // There is no bounds check, so callers keep x below pitch_px and y below height.
    uint32_t at(int x, int y) const { return px[(size_t)y * pitch_px + x]; }
    // The renderer takes the pitch in bytes, hence the factor of 4.
    void render(OstrelRuntimeUi* ui) { ostrel_runtime_ui_render_argb8888(ui, px.data(), width, height, pitch_px * 4); }
    // Does anything in the box differ from `background`?
    bool ink(int x0, int y0, int x1, int y1, uint32_t background) const {
        // x1 and y1 are exclusive: a 7 pixel tall glyph at y is covered by y to y + 7.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (at(x, y) != background) return true;
        return false;
    }
};

uint32_t rgb(uint32_t c) { return 0xFF000000u | c; }

// `ui` is declared last and so destroyed first, while the owner, items and labels it was built
// from still exist.
struct Menu {
    Owner owner;
    std::vector<OstrelRuntimeUiItem> items;
    std::vector<std::string> labels;
    UiPtr ui;
    // Call it after `items` is filled, because the descriptor takes the array's address and size
    // at this moment. Building again replaces the previous menu.
    void build(const char* title = "Settings", const char* subtitle = nullptr) {
        auto d = owner.desc(items.data(), items.size());
        d.title = title;
        d.subtitle = subtitle;
        ui.reset(ostrel_runtime_ui_create(&d));
    }
};

TEST(SoftwareRender, PanelAt320x240) {
    Menu m;
    m.items = {item("a", "Video", "")};
    m.build();
    ostrel_runtime_ui_open(m.ui.get());
    Image img(320, 240, 0xFF808080u);
    img.render(m.ui.get());

    // Backdrop d = 130: 128 x (255 - 130) / 255 = 62.
    EXPECT_EQ(img.at(37, 120), 0xFF3E3E3Eu);
    // The panel covers x 38 to 38 + 244 - 1 = 281, so 37 and 282 are the first pixels outside it
    // on either side.
    EXPECT_EQ(img.at(282, 120), 0xFF3E3E3Eu);
    EXPECT_EQ(img.at(5, 2), 0xFF3E3E3Eu);
    // Panel 244 wide at x 38, from y 6 to 233, outlined one pixel wide.
    EXPECT_EQ(img.at(38, 120), rgb(kHighlight));
    EXPECT_EQ(img.at(281, 120), rgb(kHighlight));
    EXPECT_EQ(img.at(100, 6), rgb(kHighlight));
    EXPECT_EQ(img.at(100, 233), rgb(kHighlight));
    EXPECT_EQ(img.at(100, 234), 0xFF3E3E3Eu);
    // Fill (src x 238 + dst x 17) / 255 over 62: (18*238+62*17)/255 = 20, (23*238+1054)/255 = 25,
    // (37*238+1054)/255 = 38.
    EXPECT_EQ(img.at(39, 8), 0xFF141926u);
    EXPECT_EQ(img.at(280, 120), 0xFF141926u);
    // Header rule at 30, c thick, from x0 + 8 for W - 16.
    EXPECT_EQ(img.at(46, 30), rgb(kBorder));
    EXPECT_EQ(img.at(273, 30), rgb(kBorder));
    // The rule is 244 - 16 = 228 wide, so it covers 46 to 273 and the panel fill resumes at 274.
    EXPECT_EQ(img.at(274, 30), 0xFF141926u);
    // Footer rule at height - 38.
    EXPECT_EQ(img.at(100, 202), rgb(kBorder));
    // Selection bar of the section list's row 0: x0 + 4, from y 35, 15 tall.
    EXPECT_EQ(img.at(42, 35), rgb(kSelection));
    // Far corner of the bar: 4 pixels in from the panel's last column, 281 - 4 = 277, and 35 + 15
    // - 1 = 49.
    EXPECT_EQ(img.at(277, 49), rgb(kSelection));
    EXPECT_EQ(img.at(42, 50), 0xFF141926u);
}

TEST(SoftwareRender, ScaleFollowsHeight) {
    struct Case {
        int width, height, x0, c;
    };
    // W = min(244c, width - 12c), x0 = (width - W) / 2.
    for (const Case& k :
         {Case{1280, 960, 152, 4}, Case{320, 223, 38, 1}, Case{640, 480, 76, 2}, Case{200, 448, 12, 2}}) {
        // Height alone picks c: 448 gives 2 even when the buffer is 200 wide. There the width
        // limit wins, W = min(488, 200 - 24) = 176 and x0 = (200 - 176) / 2 = 12. At 1280x960, W =
        // min(976, 1232) = 976 and x0 = 152.
        Menu m;
        m.items = {item("a", "Video", "")};
        m.build();
        ostrel_runtime_ui_open(m.ui.get());
        Image img(k.width, k.height, 0xFF000000u);
        img.render(m.ui.get());
        // Half way down, the row crosses the left outline well clear of the panel's top and bottom
        // edges.
        const int y = k.height / 2;
        for (int t = 0; t < k.c; ++t) EXPECT_EQ(img.at(k.x0 + t, y), rgb(kHighlight)) << k.width << "x" << k.height;
        EXPECT_NE(img.at(k.x0 + k.c, y), rgb(kHighlight)) << "outline is c thick";
        EXPECT_NE(img.at(k.x0 - 1, y), rgb(kHighlight));
    }
}

TEST(SoftwareRender, BackdropDimExtremes) {
    struct Case {
        float dim;
        uint32_t input, outside;
    };
    // Full dimming gives black and none keeps the colours, but alpha comes out as FF whatever the
    // input held. The third case is darkened with d = 130, not 150: 255 x (255 - 130) / 255 = 125
    // = 0x7D, and the zero green stays zero.
    for (const Case& k : {Case{1.0f, 0xFFC0A080u, 0xFF000000u}, Case{0.0f, 0x00804020u, 0xFF804020u},
                          Case{150.0f / 255.0f, 0x12FF00FFu, 0xFF7D007Du}}) {
        Menu m;
        m.items = {item("a", "Video", "")};
        m.build();
        ostrel_runtime_ui_open(m.ui.get());
        ostrel_runtime_ui_set_backdrop(m.ui.get(), k.dim, 1.0f);
        Image img(320, 240, k.input);
        img.render(m.ui.get());
        EXPECT_EQ(img.at(10, 100), k.outside) << k.dim;
        EXPECT_EQ(img.at(319, 239), k.outside) << k.dim;
    }
}

TEST(SoftwareRender, OpacityZeroLeavesOnlyTheDarkenedPicture) {
    Menu m;
    m.items = {item("a", "Video", "")};
    m.build();
    ostrel_runtime_ui_open(m.ui.get());
    ostrel_runtime_ui_set_backdrop(m.ui.get(), 150.0f / 255.0f, 0.0f);
    Image img(320, 240, 0xFF808080u);
    img.render(m.ui.get());
    // This point lies inside the panel, yet it shows 62, the darkened 128, because a fill of
    // opacity 0 adds nothing.
    EXPECT_EQ(img.at(39, 8), 0xFF3E3E3Eu);
}

TEST(SoftwareRender, SelectionPastTheFirstScreenfulIsTheLastVisibleRow) {
    Menu m;
    // The labels get their final size before any c_str() is taken; growing the vector later could
    // move the strings and leave the items with dangling pointers.
    m.labels.resize(40);
    for (int i = 0; i < 40; ++i) {
        // Only rows 20 and 30 have text, so the slots in which ink appears tell which rows are on
        // screen.
        m.labels[i] = (i == 20 || i == 30) ? "X" : "";
        m.items.push_back(item("id", "Page", m.labels[i].c_str(), OSTREL_RUNTIME_UI_ITEM_ACTION, 0, 0, 0));
    }
    m.build();
    ostrel_runtime_ui_open_section(m.ui.get(), "Page");
    press(m.ui.get(), OSTREL_RUNTIME_UI_INPUT_DOWN, 30);
    // The slot numbers below mean nothing unless the selection really reached row 30, so stop here
    // if it did not.
    ASSERT_EQ(m.ui->selected_row, 30u);

    Image img(320, 240, 0xFF808080u);
    img.render(m.ui.get());
    // c = 1: rows from y 38 every 15; (240 - 34 - 38) / 15 = 11 visible, so rows 20 to 30.
    const uint32_t fill = 0xFF141926u;
    for (int slot = 0; slot < 11; ++slot) {
        const int y = 38 + 15 * slot;
        // Row 20 lands in slot 0 and row 30 in slot 10. A window starting one row early or late
        // would move or lose one of the two labels.
        const bool labelled = slot == 0 || slot == 10;
        const uint32_t background = slot == 10 ? rgb(kSelection) : fill;
        EXPECT_EQ(img.ink(46, y, 120, y + 7, background), labelled) << "slot " << slot;
    }
    // The bar starts 3 pixels above its row's text: slot 10 has text at 38 + 150 = 188 and the bar
    // at 185. x 42 is left of the text, so no glyph can disturb the check.
    EXPECT_EQ(img.at(42, 38 + 150 - 3), rgb(kSelection));
    EXPECT_EQ(img.at(42, 38 + 135), fill) << "only the selected row has the bar";
}

TEST(SoftwareRender, LongHeaderWrapsAndPushesTheRowsDown) {
    const std::string title(20, 'T'), subtitle(18, 'S');
    Menu fits, wraps;
    fits.items = wraps.items = {item("a", "Video", "")};
    fits.build(title.c_str(), "SHORT");           // 25 glyphs: 25 x 6 + 4 = 154 <= 228
    wraps.build(title.c_str(), subtitle.c_str()); // 38 glyphs: 232 > 228
    for (Menu* m : {&fits, &wraps}) ostrel_runtime_ui_open(m->ui.get());
    Image a(320, 240, 0xFF808080u), b(320, 240, 0xFF808080u);
    a.render(fits.ui.get());
    b.render(wraps.ui.get());
    EXPECT_EQ(a.at(46, 30), rgb(kBorder));
    EXPECT_EQ(b.at(46, 30), 0xFF141926u);
    // The second header line moves the rule from 30 to 40 and the first bar from 35 to 45.
    EXPECT_EQ(b.at(46, 40), rgb(kBorder));
    EXPECT_EQ(b.at(42, 45), rgb(kSelection)) << "rows start 10 lower";
    EXPECT_EQ(b.at(42, 44), 0xFF141926u);
}

// A toast alone (menu closed), so only the toast box is drawn on the picture.
Image toast_image(const char* title, const char* body, int width = 320, int height = 240) {
    Menu m;
    m.items = {item("a", "Video", "")};
    m.build();
    ostrel_runtime_ui_set_toast(m.ui.get(), title, body);
    // The same black picture is used for every call, so two images of equal size differ only in
    // what the toast drew and can be compared as whole buffers.
    Image img(width, height, 0xFF000000u);
    img.render(m.ui.get());
    return img;
}

// Left and bottom edge of the toast box's outline.
std::pair<int, int> toast_box(const Image& img) {
    // Row 10 runs below the box's top edge at 4, so the first highlight pixel in it is the left
    // side. The middle column is scanned to the end and keeps the last match, which is the bottom
    // edge and not the top one. An edge that is not found stays -1.
    int left = -1, bottom = -1;
    for (int x = 0; x < img.width && left < 0; ++x)
        if (img.at(x, 10) == rgb(kHighlight)) left = x;
    for (int y = 4; y < img.height; ++y)
        if (img.at(img.width / 2, y) == rgb(kHighlight)) bottom = y;
    return {left, bottom};
}

TEST(SoftwareRender, ToastShowsAtMostEightLines) {
    // Line 7 is the widest, so the box is wide only when line 7 is among the shown lines.
    std::string body;
    for (int i = 0; i < 10; ++i) body += (i == 7 ? std::string(30, 'W') : std::string("L") + char('0' + i)) + "\n";
    // Drops the last line feed, leaving ten lines joined by nine.
    body.pop_back();

    const Image untitled = toast_image("", body.c_str());
    const Image titled = toast_image("T", body.c_str());
    // Eight lines: 9 x 8 + 6 = 78 tall from y 4, bottom outline row at 81.
    EXPECT_EQ(toast_box(untitled).second, 81);
    EXPECT_EQ(toast_box(titled).second, 81);
    // Untitled: lines 0-7, widest 30 glyphs -> 188 wide at x 66. Titled: title and lines 0-6, widest 2
    // glyphs -> 20 wide at x 150.
    EXPECT_EQ(toast_box(untitled).first, 66);
    EXPECT_EQ(toast_box(titled).first, 150);
    EXPECT_EQ(toast_box(toast_image("", "ONE\n")).second, 4 + 15 - 1) << "a final line feed adds no line";
}

TEST(SoftwareRender, FontFoldsCaseAndFallsBack) {
    EXPECT_EQ(toast_image("", "menu abc xyz").px, toast_image("", "MENU ABC XYZ").px);
    // Characters without a glyph are drawn as "?", control bytes included.
    EXPECT_EQ(toast_image("", "{").px, toast_image("", "?").px);
    EXPECT_EQ(toast_image("", "|~`").px, toast_image("", "???").px);
    EXPECT_EQ(toast_image("", "\x01").px, toast_image("", "?").px);
    // Bytes from 0x80 up are skipped and take no width. The literal is split because "\xA9B" would
    // be read as one longer hex escape that swallows the B.
    EXPECT_EQ(toast_image("",
                          "A\xC3\xA9"
                          "B\xFF")
                  .px,
              toast_image("", "AB").px);
    // Without this, the equalities above would also hold for a renderer that drew the same thing
    // for every text.
    EXPECT_NE(toast_image("", "A").px, toast_image("", "B").px);
}

TEST(SoftwareRender, FontGlyphsAreDistinct) {
    // Every printable glyph from "!" to "_" differs from every other one.
    std::vector<std::vector<uint32_t>> seen;
    // Lower case is left out since it folds to upper case. A character missing from the font would
    // be drawn as "?" and so collide with the real "?" in this range.
    for (char c = '!'; c <= '_'; ++c) {
        const char text[2] = {c, 0};
        const Image img = toast_image("", text);
        for (size_t i = 0; i < seen.size(); ++i) EXPECT_NE(seen[i], img.px) << c << " vs " << char('!' + i);
        seen.push_back(img.px);
    }
}

TEST(SoftwareRender, StatusCountsDownPerRenderedFrame) {
    Menu m;
    m.items = {item("a", "Video", "")};
    m.build();
    ostrel_runtime_ui_open(m.ui.get());
    ostrel_runtime_ui_set_status(m.ui.get(), "HI");
    ASSERT_EQ(m.ui->status_frames, 180u);
    // Right-aligned at x0 + W - 8 = 274, y = 240 - 18.
    for (int frame = 1; frame <= 181; ++frame) {
        // A fresh picture each time, so text from an earlier frame cannot be mistaken for this
        // one's.
        Image img(320, 240, 0xFF808080u);
        img.render(m.ui.get());
        // Two glyphs of 6 pixels end at 274 and so start at 262. Frames 1 to 180 show the text and
        // frame 181 does not.
        EXPECT_EQ(img.ink(262, 222, 274, 229, 0xFF141926u), frame <= 180) << frame;
    }
    // The extra render at zero leaves the counter at 0 instead of wrapping below it.
    EXPECT_EQ(m.ui->status_frames, 0u);

    ostrel_runtime_ui_set_status(m.ui.get(), "HI");
    ostrel_runtime_ui_close(m.ui.get());
    Image img(320, 240, 0xFF808080u);
    img.render(m.ui.get());
    EXPECT_EQ(m.ui->status_frames, 180u) << "a closed menu does not count down";
    EXPECT_EQ(img.at(10, 10), 0xFF808080u) << "nor draw anything";
}

TEST(SoftwareRender, FooterShowsTheSelectedItemsHelp) {
    Menu m;
    // Inside "Video" this gives three kinds of row: an item with a description, one without, and
    // the folder "Sub".
    m.items = {item("a", "Video", "A"), item("b", "Video", "B"), item("c", "Video/Sub", "C")};
    m.items[0].description = "ONE";
    m.build();
    ostrel_runtime_ui_open(m.ui.get());
    auto footer = [&] {
        Image img(320, 240, 0xFF808080u);
        img.render(m.ui.get());
        std::vector<uint32_t> strip;
        // Only the 7 rows of footer text are compared, so the moving selection bar higher up does
        // not make the strips differ.
        for (int y = 209; y < 216; ++y)
            for (int x = 46; x < 274; ++x) strip.push_back(img.at(x, y));
        return strip;
    };
    const auto list = footer();
    ostrel_runtime_ui_enter_section(m.ui.get(), 0);
    const auto described = footer();
    // The selection is set directly in the menu's state, with no key presses in between.
    m.ui->selected_row = 1;
    const auto undescribed = footer();
    m.ui->selected_row = 2;
    const auto folder = footer();
    EXPECT_EQ(undescribed, list) << "the general hint";
    EXPECT_NE(described, list);
    EXPECT_NE(folder, list);
    EXPECT_NE(folder, described);
}

TEST(SoftwareRender, BadBuffersAreLeftAlone) {
    Menu m;
    m.items = {item("a", "Video", "")};
    m.build();
    ostrel_runtime_ui_open(m.ui.get());
    // A running status message makes a wrongly accepted render visible in the counter, even if it
    // touched no pixel.
    ostrel_runtime_ui_set_status(m.ui.get(), "HI");
    std::vector<uint32_t> px(64 * 64, 0x11223344u);
    const auto original = px;
    // In turn: a pitch shorter than a row, a pitch that is not a whole number of pixels, zero and
    // negative sizes, and null for the pixels or the menu. Each call must return without drawing.
    ostrel_runtime_ui_render_argb8888(m.ui.get(), px.data(), 64, 64, 64 * 4 - 4);
    ostrel_runtime_ui_render_argb8888(m.ui.get(), px.data(), 64, 64, 64 * 4 + 2);
    ostrel_runtime_ui_render_argb8888(m.ui.get(), px.data(), 0, 64, 64 * 4);
    ostrel_runtime_ui_render_argb8888(m.ui.get(), px.data(), 64, 0, 64 * 4);
    ostrel_runtime_ui_render_argb8888(m.ui.get(), px.data(), -5, 64, 64 * 4);
    ostrel_runtime_ui_render_argb8888(m.ui.get(), nullptr, 64, 64, 64 * 4);
    ostrel_runtime_ui_render_argb8888(nullptr, px.data(), 64, 64, 64 * 4);
    EXPECT_EQ(px, original);
    EXPECT_EQ(m.ui->status_frames, 180u);
}

TEST(SoftwareRender, RowPaddingAndTinyBuffersStayInBounds) {
    Menu m;
    m.items = {item("a", "Video", "A long label that runs on"), item("b", "Video/Folder", "B")};
    m.build("A title far too long for a tiny buffer", "and a subtitle");
    ostrel_runtime_ui_open_section(m.ui.get(), "Video");
    ostrel_runtime_ui_set_toast(m.ui.get(), "TOAST", "BODY\nMORE");
    // None of these sizes has room for the full layout, so long text, folder row and toast all
    // have to be clipped.
    for (int w : {1, 2, 7, 13, 50}) {
        for (int h : {1, 3, 9, 40, 230}) {
            Image img(w, h, 0xFF808080u, 3);
            img.render(m.ui.get());
            // Three spare columns follow each row; a glyph or bar running up to three pixels too
            // far right would change them.
            for (int y = 0; y < h; ++y)
                for (int x = w; x < w + 3; ++x) ASSERT_EQ(img.px[(size_t)y * img.pitch_px + x], 0xFF808080u);
        }
    }
}

} // namespace
