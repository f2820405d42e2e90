// The ImGui menu renderer in a headless ImGui context: window and column layout, the large
// layout's rows, the status countdown, mouse use of ranges and text fields, the toast.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frontend/imgui_menu/imgui_menu_renderer.h"
#include "headless_imgui.h"
#include "tests/frontend/menu_owner.h"

namespace {

using menu_test::item;
using menu_test::Owner;
using menu_test::UiPtr;

// Drives the menu renderer one frame at a time in a headless ImGui context and reads the outcome
// from ImGui's window records, the menu's own state and the values its owner holds. A test builds
// a menu over a table of items, sets mouse or key state, and draws. ImGui notices a press or
// release by comparing one frame with the one before, so input is spread over several draws, and
// sizes that depend on content need an extra frame to settle.
struct Menu {
    Owner owner;
    std::vector<OstrelRuntimeUiItem> items;
    // Declared last and so destroyed first, while the owner and the items its descriptor was built
    // from still exist.
    UiPtr ui;

    explicit Menu(std::vector<OstrelRuntimeUiItem> table, uint32_t layout_flags = 0) : items(std::move(table)) {
        // Built from the member, since the parameter has been moved from and ends with the
        // constructor.
        OstrelRuntimeUiDesc d = owner.desc(items.data(), items.size());
        d.layout_flags = layout_flags;
        ui.reset(ostrel_runtime_ui_create(&d));
    }
};

// Three items under two section names: section 0 is Video with two rows, section 1 is Audio with
// one.
std::vector<OstrelRuntimeUiItem> two_sections() {
    return {item("video.a", "Video", "A"), item("video.b", "Video", "B"), item("audio.c", "Audio", "C")};
}

void draw(HeadlessImGui& imgui, OstrelRuntimeUi* ui) {
    imgui.frame([&] { ostrel_runtime_ui_render_imgui(ui); });
}

TEST(ImGuiMenuLayout, NormalLayoutAt1280x720HasTwoColumnsInACentredWindow) {
    HeadlessImGui imgui(1280, 720);
    Menu m(two_sections());
    ostrel_runtime_ui_open(m.ui.get());
    draw(imgui, m.ui.get());
    draw(imgui, m.ui.get());

    ImGuiWindow* w = HeadlessImGui::window("##ostrel-runtime-ui");
    ASSERT_NE(w, nullptr);
    // 1280 - 2 x 24 exceeds 1040; 720 - 2 x 24 = 672 is under 680.
    EXPECT_FLOAT_EQ(w->Size.x, 1040.0f);
    EXPECT_FLOAT_EQ(w->Size.y, 672.0f);
    // Centred: (1280 - 1040) / 2 = 120 across and (720 - 672) / 2 = 24 down.
    EXPECT_FLOAT_EQ(w->Pos.x, 120.0f);
    EXPECT_FLOAT_EQ(w->Pos.y, 24.0f);

    ImGuiWindow* sections = HeadlessImGui::window("##sections");
    ImGuiWindow* items = HeadlessImGui::window("##items");
    ASSERT_NE(sections, nullptr);
    ASSERT_NE(items, nullptr);
    EXPECT_FLOAT_EQ(sections->Size.x, 190.0f);
    // ImGui keeps the record of a window that is no longer drawn, so finding it is not enough;
    // Active tells that it was part of the latest frame.
    EXPECT_TRUE(sections->Active && items->Active);
    EXPECT_GT(items->Pos.x, sections->Pos.x + 190.0f - 1.0f) << "the page sits right of the section list";
    EXPECT_EQ(HeadlessImGui::window("##content"), nullptr);
}

TEST(ImGuiMenuLayout, NarrowDisplayShowsOneColumnWithBackOnAPage) {
    HeadlessImGui imgui(600, 480);
    Menu m(two_sections());
    ostrel_runtime_ui_open(m.ui.get());
    // Enters the section first, so that the single column shows a page and not the section list.
    ostrel_runtime_ui_enter_section(m.ui.get(), 0);
    draw(imgui, m.ui.get());

    ImGuiWindow* content = HeadlessImGui::window("##content");
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->Active);
    // Null is the right check here: the context is new, and a window that was never begun has no
    // record.
    EXPECT_EQ(HeadlessImGui::window("##sections"), nullptr);

    // "< Back" is the page's first widget: clicking at the child's top-left corner of its
    // content leaves the section for the section list.
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 back(content->Pos.x + content->WindowPadding.x + 4.0f,
                      content->Pos.y + content->WindowPadding.y + 4.0f);
    // Pointer, press and release each get a frame of their own, because an ordinary ImGui button
    // acts when the mouse is released over the item it was pressed on.
    io.MousePos = back;
    draw(imgui, m.ui.get());
    io.MouseDown[0] = true;
    draw(imgui, m.ui.get());
    io.MouseDown[0] = false;
    draw(imgui, m.ui.get());
    EXPECT_EQ(m.ui->in_section, 0u);
    EXPECT_TRUE(m.ui->open);

    // The section list now starts where the button was; a click there enters the section.
    io.MousePos = back;
    draw(imgui, m.ui.get());
    io.MouseDown[0] = true;
    draw(imgui, m.ui.get());
    io.MouseDown[0] = false;
    draw(imgui, m.ui.get());
    EXPECT_EQ(m.ui->in_section, 1u);
    EXPECT_EQ(m.ui->current_section, 0u);
}

TEST(ImGuiMenuLayout, PointingAtAnotherSectionShowsItsPageWithoutEnteringIt) {
    HeadlessImGui imgui(1280, 720);
    Menu m(two_sections());
    ostrel_runtime_ui_open(m.ui.get());
    draw(imgui, m.ui.get());
    ImGuiWindow* sections = HeadlessImGui::window("##sections");
    ASSERT_NE(sections, nullptr);
    // The second row: below the first (44 high, the psx row) and one spacing (8).
    const ImVec2 second(sections->Pos.x + 40.0f, sections->Pos.y + sections->WindowPadding.y + 44.0f + 8.0f + 10.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = second;
    draw(imgui, m.ui.get());
    // Pointing alone moves current_section, which picks the page on show; in_section stays 0
    // because the section has not been entered.
    EXPECT_EQ(m.ui->current_section, 1u);
    EXPECT_EQ(m.ui->in_section, 0u);
    io.MouseDown[0] = true;
    draw(imgui, m.ui.get());
    io.MouseDown[0] = false;
    draw(imgui, m.ui.get());
    EXPECT_EQ(m.ui->current_section, 1u);
    EXPECT_EQ(m.ui->in_section, 0u) << "a click in the two-column list keeps the list";
}

TEST(ImGuiMenuLayout, LargeLayoutRowsAre92HighAt1920x1080) {
    HeadlessImGui imgui(1920, 1080);
    Menu m({item("one", "One", "One")}, OSTREL_RUNTIME_UI_LAYOUT_LARGE);
    ostrel_runtime_ui_open(m.ui.get());
    draw(imgui, m.ui.get());
    // ImGui works out a window's ContentSize from the frame before, so the size checked below
    // needs this second draw.
    draw(imgui, m.ui.get());

    ImGuiWindow* sections = HeadlessImGui::window("##sections");
    ASSERT_NE(sections, nullptr);
    // 0.085 x 1080 = 91.8, raised to 92: the one section row fills the list's content
    // (ImGui places the cursor on whole pixels, which may cost the spacing's fraction).
    EXPECT_NEAR(sections->ContentSize.y, 92.0f, 1.0f);
    // 0.2 x the window (1920 - 2 x 27 = 1866) is 373.2, inside 280..520; ImGui keeps
    // whole pixels.
    EXPECT_NEAR(sections->Size.x, 373.2f, 1.0f);
    // The window fills the display less a margin of 0.025 x 1080 = 27.
    ImGuiWindow* w = HeadlessImGui::window("##ostrel-runtime-ui");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 1866.0f);
    EXPECT_FLOAT_EQ(w->Size.y, 1026.0f);
}

// Counts the draws until the status runs out, with every frame lasting 1 / fps seconds.
int frames_until_status_gone(float fps) {
    HeadlessImGui imgui(1280, 720);
    Menu m(two_sections());
    ostrel_runtime_ui_open(m.ui.get());
    // The counter runs in sixtieths of a second, not in drawn frames. At 30 frames per second each
    // draw uses up 2, so 90 lasts 45 draws; at 144 each uses about 0.42, so it lasts about 216.
    m.ui->status_frames = 90;
    std::snprintf(m.ui->status_text, sizeof m.ui->status_text, "Saved");
    // Replaces the 1/60 s that the headless context starts with.
    ImGui::GetIO().DeltaTime = 1.0f / fps;
    int frames = 0;
    // The cap makes a counter that never falls fail the test instead of hanging it.
    while (m.ui->status_frames != 0 && frames < 10000) {
        draw(imgui, m.ui.get());
        ++frames;
    }
    return frames;
}

TEST(ImGuiMenuStatus, NinetyFramesLastOneAndAHalfSecondsAtAnyRate) {
    EXPECT_EQ(frames_until_status_gone(30.0f), 45);
    // 1.5 s at 144 frames per second is 216 frames; within one frame.
    EXPECT_NEAR(frames_until_status_gone(144.0f), 216, 1);
    EXPECT_EQ(frames_until_status_gone(60.0f), 90);
}

TEST(ImGuiMenuStatus, OwnerTextLongerThanTheRecordIsShownWhole) {
    Menu m(two_sections());
    const char* full = "Applies with a quick restart when you close the menu";
    ostrel_runtime_ui_set_status(m.ui.get(), full);
    // The owner's full text is passed beside the record. It is shown while the record holds the
    // shortened copy of it; once the record holds another message, such as "Saved", that message
    // wins.
    EXPECT_STREQ(psx::imgui_menu::status_line(m.ui.get(), full), full);
    ostrel_runtime_ui_set_status(m.ui.get(), "Saved");
    EXPECT_STREQ(psx::imgui_menu::status_line(m.ui.get(), full), "Saved");
}

// Runs hover, press and release frames at a point.
void click(HeadlessImGui& imgui, OstrelRuntimeUi* ui, ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    draw(imgui, ui);
    io.MouseDown[0] = true;
    draw(imgui, ui);
    io.MouseDown[0] = false;
    draw(imgui, ui);
}

// Clicks down a column of the page until the value moves; the y where it did, or -1.
float click_down_column(HeadlessImGui& imgui, Menu& m, float x, const char* id) {
    ImGuiWindow* items = HeadlessImGui::window("##items");
    const int before = m.owner.values[id];
    // Steps of 3 pixels find the button without knowing where the row starts. Misses do no harm,
    // as a click elsewhere in the row only selects it.
    for (float y = items->Pos.y + 2.0f; y < items->Pos.y + items->Size.y; y += 3.0f) {
        click(imgui, m.ui.get(), ImVec2(x, y));
        if (m.owner.values[id] != before) return y;
    }
    return -1.0f;
}

TEST(ImGuiMenuMouse, RangeButtonsMoveByTheStepAndShowSaved) {
    HeadlessImGui imgui(1280, 720);
    Menu m({item("audio.volume", "Audio", "Volume", OSTREL_RUNTIME_UI_ITEM_RANGE, 0, 100, 5)});
    m.owner.values["audio.volume"] = 50;
    ostrel_runtime_ui_open(m.ui.get());
    ostrel_runtime_ui_enter_section(m.ui.get(), 0);
    draw(imgui, m.ui.get());
    draw(imgui, m.ui.get());

    ImGuiWindow* items = HeadlessImGui::window("##items");
    ASSERT_NE(items, nullptr);
    // "+" ends 8 (the psx spacing) short of the row's right edge and is 38 wide; "-" sits
    // 6 further left of it.
    const float right = items->WorkRect.Max.x;
    // 19 is half the button's width, so both x values are button centres. With right = 1000, "+"
    // is at 973 and "-" at 929, which is 38 + 6 apart.
    const float plus_x = right - 8.0f - 19.0f;
    const float minus_x = right - 8.0f - 38.0f - 6.0f - 19.0f;

    const float y = click_down_column(imgui, m, plus_x, "audio.volume");
    ASSERT_GT(y, 0.0f) << "no \"+\" found";
    EXPECT_EQ(m.owner.values["audio.volume"], 55);
    EXPECT_STREQ(m.ui->status_text, "Saved");
    // Exactly 89 because the search stops right after the release frame that changed the value;
    // one more draw would take another one off.
    EXPECT_EQ(m.ui->status_frames, 89u) << "the frame of the click counts down once";

    // The y found for "+" serves here too, since both buttons sit in the same row.
    click(imgui, m.ui.get(), ImVec2(minus_x, y));
    EXPECT_EQ(m.owner.values["audio.volume"], 50);

    // The row itself only selects.
    click(imgui, m.ui.get(), ImVec2(items->Pos.x + 40.0f, y));
    EXPECT_EQ(m.owner.values["audio.volume"], 50);
    EXPECT_EQ(m.ui->selected_row, 0u);
    EXPECT_EQ(m.ui->in_section, 1u);
}

TEST(ImGuiMenuValues, RowValueTexts) {
    // The label's index is the value less the minimum of 1: value 2 shows "Mid", and 7, used
    // further down, has no label.
    OstrelRuntimeUiItem choice = item("c", "P", "Choice", OSTREL_RUNTIME_UI_ITEM_CHOICE, 1, 3);
    static const char* const labels[] = {"Low", "Mid", "High"};
    choice.choices = labels;
    choice.choice_count = 3;
    Menu m({item("t", "P", "Text", OSTREL_RUNTIME_UI_ITEM_TEXT), item("a", "P", "Act", OSTREL_RUNTIME_UI_ITEM_ACTION),
            item("g", "P", "Toggle"), choice,
            item("input.gyro_sensitivity", "P", "Gyro", OSTREL_RUNTIME_UI_ITEM_RANGE, 0, 500),
            item("r", "P", "Range", OSTREL_RUNTIME_UI_ITEM_RANGE, 0, 9)});
    // The text and action items get no value on purpose. The gyro sensitivity is kept in
    // hundredths, so 125 reads "1.25x".
    m.owner.values = {{"g", 1}, {"c", 2}, {"input.gyro_sensitivity", 125}, {"r", 7}};
    // The stored 7 must not show: a value the owner cannot read gives "Unavailable".
    m.owner.unreadable.insert("r");
    struct Case {
        size_t index;
        const char* want;
    } cases[] = {{0, "(not set)"}, {1, "OPEN"}, {2, "On"}, {3, "Mid"}, {4, "1.25x"}, {5, "Unavailable"}};
    for (const Case& c : cases) {
        char out[128];
        psx::imgui_menu::row_value_text(m.ui.get(), &m.items[c.index], out);
        EXPECT_STREQ(out, c.want) << m.items[c.index].label;
    }
    m.owner.values["c"] = 7; // no label for it
    char out[128];
    psx::imgui_menu::row_value_text(m.ui.get(), &m.items[3], out);
    EXPECT_STREQ(out, "Unavailable");
}

// Leaves each test in the middle of an edit, with the field focused and "Rin" typed but not yet
// committed.
struct TextEdit : ::testing::Test {
    HeadlessImGui imgui{1280, 720};
    Menu m{{item("profile.name", "Profile", "Name", OSTREL_RUNTIME_UI_ITEM_TEXT)}};

    void SetUp() override {
        ostrel_runtime_ui_open(m.ui.get());
        ostrel_runtime_ui_enter_section(m.ui.get(), 0);
        ostrel_runtime_ui_adjust_current(m.ui.get(), +1, 1, 0); // starts editing
        // A fatal failure here keeps the test body from running against a menu that is not
        // editing.
        ASSERT_EQ(m.ui->text_editing, 1u);
        draw(imgui, m.ui.get());
        draw(imgui, m.ui.get()); // the field takes keyboard focus
        // Sent only once the field has focus, because ImGui drops characters that no field has
        // taken by the end of the frame.
        ImGui::GetIO().AddInputCharactersUTF8("Rin");
        draw(imgui, m.ui.get());
    }
    // Down for one frame and up for the next, so that ImGui sees a single fresh press.
    void tap(int key) {
        imgui.key(key, true);
        draw(imgui, m.ui.get());
        imgui.key(key, false);
        draw(imgui, m.ui.get());
    }
};

TEST_F(TextEdit, EnterCommits) {
    // Before Enter the typed text is held in the menu's own buffer; committing hands it to the
    // owner.
    EXPECT_STREQ(m.ui->text_buffer, "Rin");
    tap(ImGuiKey_Enter);
    EXPECT_EQ(m.owner.texts["profile.name"], "Rin");
    EXPECT_EQ(m.ui->text_editing, 0u);
    EXPECT_STREQ(m.ui->status_text, "Saved");
}

TEST_F(TextEdit, EscapeDiscards) {
    tap(ImGuiKey_Escape);
    // Uses count because indexing would create an empty entry for the very key that must be
    // absent.
    EXPECT_EQ(m.owner.texts.count("profile.name"), 0u);
    EXPECT_EQ(m.ui->text_editing, 0u);
    char out[128];
    psx::imgui_menu::row_value_text(m.ui.get(), &m.items[0], out);
    EXPECT_STREQ(out, "(not set)");
}

TEST(ImGuiMenuToast, ClosedMenuDrawsOnlyTheToast) {
    HeadlessImGui imgui(1280, 720);
    Menu m(two_sections());
    ostrel_runtime_ui_set_toast(m.ui.get(), "Title", "Body");
    for (int i = 0; i < 3; ++i) draw(imgui, m.ui.get()); // sized to its content after the first
    ImGuiWindow* toast = HeadlessImGui::window("##ostrel-runtime-ui-toast");
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->Active);
    // Centred at the top, 24 (the psx margin) down.
    EXPECT_FLOAT_EQ(toast->Pos.y, 24.0f);
    EXPECT_NEAR(toast->Pos.x + toast->Size.x * 0.5f, 640.0f, 1.0f);
    ImGuiWindow* menu = HeadlessImGui::window("##ostrel-runtime-ui");
    // Either outcome passes: a menu that was never drawn has no record, and one that has stopped
    // being drawn is not Active.
    EXPECT_TRUE(menu == nullptr || !menu->Active);
}

TEST(ImGuiMenuToast, NothingWithoutAContext) {
    Menu m(two_sections());
    ostrel_runtime_ui_open(m.ui.get());
    ostrel_runtime_ui_set_toast(m.ui.get(), "Title", "Body");
    // Holds because each HeadlessImGui puts back the context that was current before it, here
    // none.
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    // With no context the renderer has to return before it touches ImGui, for an open menu as well
    // as for a null one, and leave the menu open.
    ostrel_runtime_ui_render_imgui(m.ui.get());
    ostrel_runtime_ui_render_imgui(nullptr);
    EXPECT_TRUE(m.ui->open);
}

} // namespace
