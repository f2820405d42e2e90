// The shared launcher widgets and settings rows in a headless ImGui context: tab rows by
// clicks at positions worked out from the column rule, the pad's shoulder step, segments,
// left elision on character boundaries, fitted pictures and the labelled rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "headless_lato.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/widgets/settings_rows.h"

using layout_test::Headless;

namespace {

// Labels of equal length that differ in one digit, so their widths are close. Tests with fewer
// tabs pass a smaller count with the same array.
constexpr const char* kEight[8] = {"Player 1", "Player 2", "Player 3", "Player 4",
                                   "Player 5", "Player 6", "Player 7", "Player 8"};

// Scales the font so that the widest of the eight labels measures exactly 60 points.
void widest_label_60() {
    ImGuiIO& io = ImGui::GetIO();
    // Measures at the natural scale first, so the factor below does not build on an earlier one.
    io.FontGlobalScale = 1.0f;
    // CalcTextSize needs the current font, which NewFrame sets up. The new scale takes effect from
    // the next frame.
    ImGui::NewFrame();
    float widest = 0.0f;
    for (const char* l : kEight) widest = std::max(widest, ImGui::CalcTextSize(l).x);
    ImGui::EndFrame();
    // CalcTextSize rounds up: aim just under 60.
    io.FontGlobalScale = 59.5f / widest * 1.0f;
}

// Walks from lead byte to lead byte and checks the continuation bytes between them. A text that
// ends inside a character fails at its terminator, since 0 is no continuation byte, so the walk
// does not pass the end.
bool valid_utf8(const char* s) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
        // The high bits of the lead byte give the length: 0xE3 & 0xF0 is 0xE0, so three bytes. A
        // stray continuation byte such as 0x82 matches no case and gives 0.
        int n = *p < 0x80 ? 1 : (*p & 0xE0) == 0xC0 ? 2 : (*p & 0xF0) == 0xE0 ? 3 : (*p & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0) return false;
        for (int i = 1; i < n; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += n;
    }
    return true;
}

TEST(TabRows, EightTabsSixtyWideInThreeHundredPointsFormFourRowsOfTwo) {
    Headless h;
    widest_label_60();
    const OuiPlayerTabsLook look = dash_tabs_look(&h.theme);
    float measured = 0.0f;
    int result = -1;
    const auto draw = [&] {
        measured = 0.0f;
        for (const char* l : kEight) measured = std::max(measured, ImGui::CalcTextSize(l).x);
        result = oui_tab_rows("tabs", 8, 0, kEight, nullptr, 300.0f, look, 4, 0);
    };
    h.frame(draw);
    // The click positions below are worked out from this width, so the test stops if the scaling
    // missed it.
    ASSERT_FLOAT_EQ(measured, 60.0f);
    // Four to a row would give (300 - 3 x 4) / 4 = 72 < 60 + 32; two give (300 - 4) / 2 = 148.
    const float w = 148.0f, step_y = 34.0f + 4.0f;
    int got = -1;
    // A click spans several frames and the frames without a hit return the current tab, 0. Keeping
    // the last nonzero result preserves the hit, which is why the clicks aim at tabs other than 0.
    const auto record = [&] {
        draw();
        if (result != 0) got = result;
    };
    // The point is (226, 131): the second column starts at 152, and the fourth row at 3 x 38 =
    // 114. Index 3 x 2 + 1 is 7.
    h.click(ImVec2(w + 4.0f + w * 0.5f, 3.0f * step_y + 17.0f), record);
    EXPECT_EQ(got, 7) << "row 4, column 2";
    got = -1;
    h.click(ImVec2(w * 0.5f, 2.0f * step_y + 17.0f), record);
    EXPECT_EQ(got, 4) << "row 3, column 1";
    got = -1;
    // Where a four-column layout would put tab 3, the two-column one has tab 1.
    h.click(ImVec2(3.0f * (72.0f + 4.0f) + 36.0f, 17.0f), record);
    // The click is at x = 264, inside the second column, which runs from 152 to 300.
    EXPECT_EQ(got, 1);
    got = -1;
    // x = 150 falls between the first tab, ending at 148, and the second, starting at 152.
    h.click(ImVec2(w + 2.0f, 17.0f), record);
    EXPECT_EQ(got, -1) << "the 4-point gap between tabs is no tab";
}

TEST(TabRows, TwoTabsThatDoNotFitStackInOneColumn) {
    Headless h;
    widest_label_60();
    const OuiPlayerTabsLook look = dash_tabs_look(&h.theme);
    int got = -1;
    // (180 - 4) / 2 = 88 < 92: one column, tab 1 under tab 0 at full width.
    const auto draw = [&] {
        const int r = oui_tab_rows("cards", 2, 0, kEight, nullptr, 180.0f, look, 4, 0);
        if (r != 0) got = r;
    };
    // y = 55 lies in the second row, 38 to 72, and x = 170 lies beyond the 88 points of a
    // half-width tab.
    h.click(ImVec2(170.0f, 38.0f + 17.0f), draw);
    EXPECT_EQ(got, 1);
}

TEST(TabRows, CurrentIsClampedStepWrapsAndTakesFocus) {
    Headless h;
    const OuiPlayerTabsLook look = dash_tabs_look(&h.theme);
    const char* three[] = {"A", "B", "C"};
    int r = -1;
    ImVec2 before, after;
    h.frame([&] {
        before = ImGui::GetCursorPos();
        // No tabs at all, with a current index of 5: the result must be 0 and the cursor must stay
        // where it was.
        r = oui_tab_rows("none", 0, 5, three, nullptr, 300.0f, look, 4, 1);
        after = ImGui::GetCursorPos();
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(before.y, after.y) << "nothing drawn below one tab";

    struct Case {
        int current, step, want;
    };
    // With three tabs, 9 is held to 2 and -4 to 0. Steps wrap: 2 + 1 gives 0 and 0 - 1 gives 2.
    for (const Case c : {Case{9, 0, 2}, Case{-4, 0, 0}, Case{2, 1, 0}, Case{0, -1, 2}, Case{1, 1, 2}}) {
        ImGuiID tab = 0;
        h.frame([&] {
            r = oui_tab_rows("three", 3, c.current, three, nullptr, 300.0f, look, 4, c.step);
            // Rebuilds the id of the wanted tab from the row's id, the tab index and "##tab". This
            // has to happen inside the frame, in the same window, to start from the same seed.
            ImGui::PushID("three");
            ImGui::PushID(c.want);
            tab = ImGui::GetID("##tab");
            ImGui::PopID();
            ImGui::PopID();
        });
        EXPECT_EQ(r, c.want) << c.current << " step " << c.step;
        // Focus is checked just for the cases that step.
        if (c.step != 0) {
            EXPECT_EQ(GImGui->NavId, tab) << "focus follows the step";
        }
    }
}

TEST(PlayerTabs, ShoulderButtonsStepOncePerPressUnlessSomethingElseHasTheInput) {
    Headless h;
    const OuiPlayerTabsLook look = dash_tabs_look(&h.theme);
    constexpr uint32_t kLeft = 1u << 9, kRight = 1u << 10, kWest = 1u << 2;
    // The result of one frame is the current tab of the next, so the expected values below build
    // on each other.
    int current = 0;
    bool text_field = false;
    char buf[16] = "";
    const auto frame = [&](uint32_t pads) {
        h.frame([&] {
            if (text_field) {
                // Focus is requested for the next item, and just while nothing is active, so a
                // field already being edited is not focused anew.
                if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
                ImGui::InputText("##name", buf, sizeof buf);
            }
            // Drawn after the text field, so it meets the input state the field has left in this
            // frame.
            current = oui_player_tabs_pads(3, current, nullptr, 400.0f, look, "Player", pads);
        });
    };
    // A frame without buttons makes the following press a new one. The same is done before the
    // later presses.
    frame(0);
    frame(kRight);
    EXPECT_EQ(current, 1);
    frame(kRight);
    EXPECT_EQ(current, 1) << "held, not pressed again: no repeat";
    frame(0);
    frame(kLeft);
    EXPECT_EQ(current, 0);
    frame(0);
    frame(kLeft);
    EXPECT_EQ(current, 2) << "wraps";

    // The face button goes down first, so the shoulder button in the next frame is a fresh press
    // that is ignored because of it.
    frame(kWest);
    frame(kWest | kRight);
    EXPECT_EQ(current, 2) << "left face button held";

    text_field = true;
    // ImGui grants requested focus over the following frames, so the field gets time to become
    // active before the assertions.
    frame(0);
    frame(0);
    frame(0);
    ASSERT_NE(GImGui->ActiveId, 0u) << "the text field is being edited";
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << GImGui->ActiveId;
    frame(kRight);
    EXPECT_EQ(current, 2) << "a text field has the input";
    text_field = false;
    // With the field gone, ImGui drops its active item, and the right button counts as released.
    // The next press then wraps from 2 to 0.
    frame(0);
    frame(0);
    frame(kRight);
    EXPECT_EQ(current, 0);
}

TEST(SegmentButton, ADisabledSegmentNeverReportsAClick) {
    Headless h;
    // The enabled pass proves that the click position hits the button, so the zero from the
    // disabled pass means something.
    for (const bool enabled : {false, true}) {
        int clicks = 0;
        h.click(ImVec2(50.0f, 15.0f), [&] {
            if (segment_button("seg", "Port 1", ImVec2(100.0f, 30.0f), false, enabled, &h.theme)) ++clicks;
        });
        EXPECT_EQ(clicks, enabled ? 1 : 0) << enabled;
    }
}

TEST(ElideLeft, KeepsTheEndOnWholeCharacters) {
    Headless h;
    h.frame([&] {
        // The path grows until the full text measures at least 600 points, so a limit of 200 must
        // cut it whatever the font.
        std::string path = "/home/player";
        while (ImGui::CalcTextSize((path + "/Gale Crest Sagas (USA).cue").c_str()).x < 600.0f) path += "/games";
        path += "/Gale Crest Sagas (USA).cue";
        char out[512];
        elide_left(path.c_str(), 200.0f, out, sizeof out);
        const std::string got = out;
        EXPECT_EQ(got.rfind("\xE2\x80\xA6", 0), 0u) << got;
        EXPECT_NE(got.find("Gale Crest Sagas (USA).cue"), std::string::npos) << got;
        EXPECT_LE(ImGui::CalcTextSize(out).x, 200.0f);
        // The longest tail that fits: one more character would not.
        const std::string tail = got.substr(3);
        // The path is plain ASCII, so one more byte is one more character.
        const std::string longer = "\xE2\x80\xA6" + path.substr(path.size() - tail.size() - 1);
        EXPECT_GT(ImGui::CalcTextSize(longer.c_str()).x, 200.0f);

        // A text that fits stays whole; a one-byte text that does not gives the ellipsis.
        elide_left("short.cue", 200.0f, out, sizeof out);
        EXPECT_STREQ(out, "short.cue");
        // The limit is narrower than any useful text, and the ellipsis is still written.
        elide_left("W", 1.0f, out, sizeof out);
        EXPECT_STREQ(out, "\xE2\x80\xA6");
        elide_left("", 0.0f, out, sizeof out);
        EXPECT_STREQ(out, "");

        // Japanese folder names: three bytes a character; no width may cut one.
        const std::string jp =
            "/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0/\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96/\xE8\xA8\x98\xE9\x8C\xB2/"
            "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF/game.cue";
        // Small steps in width move the cut through the whole text, so it would land inside a
        // character sooner or later if bytes were counted.
        for (float w = 4.0f; w < 400.0f; w += 3.0f) {
            elide_left(jp.c_str(), w, out, sizeof out);
            ASSERT_TRUE(valid_utf8(out)) << w;
            ASSERT_NE(static_cast<unsigned char>(out[0]) & 0xC0, 0x80u) << w;
            if (std::strncmp(out, "\xE2\x80\xA6", 3) == 0 && out[3]) {
                // Byte 3 is the first one after the ellipsis and must begin a character.
                ASSERT_NE(static_cast<unsigned char>(out[3]) & 0xC0, 0x80u) << w << " " << out;
            }
        }
        // A small output buffer is cut before a character, not inside one.
        char small[6];
        // Six bytes hold the slash, one three-byte character and the terminator, 5 in all. A
        // second character would need 8, so the text ends before it.
        elide_left(jp.c_str(), 1000.0f, small, sizeof small);
        EXPECT_TRUE(valid_utf8(small));
        EXPECT_STREQ(small, "/\xE3\x82\xB2");
    });
}

TEST(ImageFitCentered, FitsTheTextureOrLeavesAnEmptyBoxOfTheRequestedSize) {
    Headless h;
    h.frame([&] {
        const LauncherTexture wide{7, 200, 100};
        // 200 x 100 is halved to fit the 100-point box, giving 100 x 50, and centring in 300 puts
        // it at (300 - 100) / 2 = 100.
        image_fit_centered(&wide, 100.0f, 100.0f, 300.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, 100.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 100.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 50.0f);

        const LauncherTexture failed{0, 0, 0};
        // Without a texture the box keeps 120 x 80, so the layout does not jump, and starts at
        // (300 - 120) / 2 = 90.
        image_fit_centered(&failed, 120.0f, 80.0f, 300.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, 90.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().x, 120.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 80.0f);
        // Centring would give (300 - 400) / 2 = -50, which is held at 0.
        image_fit_centered(nullptr, 400.0f, 30.0f, 300.0f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, 0.0f) << "no shift when the box is wider";
    });
}

// The default layout: a region of label width + 100.
TEST(SettingsRows, ControlWidthFollowsTheRoomBesideTheLabel) {
    Headless h;
    const char* label = "A rather long settings label that takes its room";
    h.frame([&] {
        const ImGuiStyle& st = ImGui::GetStyle();
        const float lw = ImGui::CalcTextSize(label).x;
        const float arrow = ImGui::GetFrameHeight();
        // The content width that comes to 180 once the frame padding on both sides and the arrow
        // are added. The last argument of settings_fit_w asks for that arrow.
        const float needs_180 = 180.0f - 2.0f * st.FramePadding.x - arrow;
        // Less than 100 points remain beside the label, below the minimum of 150.
        ImGui::BeginChild("narrow", ImVec2(lw + 100.0f, 100.0f));
        EXPECT_FLOAT_EQ(settings_fit_w(label, &h.theme, needs_180, true), 150.0f) << "the floor, not the room";
        EXPECT_FLOAT_EQ(settings_fit_w(label, &h.theme, 10.0f, false), 150.0f);
        ImGui::EndChild();
        ImGui::BeginChild("room", ImVec2(lw + 400.0f, 100.0f));
        // There is more room than needed, so the need decides and the control does not stretch.
        EXPECT_FLOAT_EQ(settings_fit_w(label, &h.theme, needs_180, true), 180.0f);
        // Room between 150 and the need: the room.
        ImGui::EndChild();
        // After the label and the gap exactly 170 points remain, between the minimum and the 180
        // wanted.
        ImGui::BeginChild("between", ImVec2(lw + h.theme.space_m + 170.0f, 100.0f));
        EXPECT_FLOAT_EQ(settings_fit_w(label, &h.theme, needs_180, true), 170.0f);
        // The control ends at the right edge.
        row_label_right(label, &h.theme, 170.0f);
        EXPECT_FLOAT_EQ(ImGui::GetCursorPosX(), lw + h.theme.space_m);
        ImGui::EndChild();
        // Right alignment would start the control at lw + 20 - 150, inside the label, so the gap
        // after the label wins and the control runs past the edge.
        ImGui::BeginChild("tight", ImVec2(lw + 20.0f, 100.0f));
        row_label_right(label, &h.theme, 150.0f);
        EXPECT_FLOAT_EQ(ImGui::GetCursorPosX(), lw + h.theme.space_m) << "never closer than space_m";
        ImGui::EndChild();
    });
}

TEST(SettingsRows, LabelColumnCapsTheControlAndWrapsTheLabel) {
    Headless h;
    // A global switch for the layout with a fixed label column. It is set back to 0 at the end,
    // because the other tests expect the default layout; a failed EXPECT does not skip that.
    g_settings_label_column = 1;
    h.frame([&] {
        ImGui::BeginChild("wide", ImVec2(1000.0f, 200.0f));
        // The request of 900 is cut to 230 although the region is 1000 wide.
        EXPECT_FLOAT_EQ(settings_fit_w("Volume", &h.theme, 900.0f, true), 230.0f);
        const float line = ImGui::GetTextLineHeight();
        const ImVec2 start = ImGui::GetCursorPos();
        row_label_right("A label long enough to need more than one line in its column", &h.theme, 230.0f);
        EXPECT_GT(ImGui::GetItemRectSize().y, 1.5f * line) << "wrapped";
        // The label must end space_s before the 190-point column does. The half point allows for
        // rounding.
        EXPECT_LE(ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x, 190.0f - h.theme.space_s + 0.5f);
        EXPECT_FLOAT_EQ(ImGui::GetCursorPosX(), start.x + 190.0f);
        // However many lines the label takes, the control starts on the first one.
        EXPECT_FLOAT_EQ(ImGui::GetCursorPosY(), start.y);
        ImGui::EndChild();
        ImGui::BeginChild("narrow", ImVec2(300.0f, 100.0f));
        // The room decides here, not the need: 300 - 144 gives 156 although the request is 0.
        EXPECT_FLOAT_EQ(settings_fit_w("Volume", &h.theme, 0.0f, false), 300.0f - 144.0f);
        ImGui::EndChild();
    });
    // No tooltip in the label column.
    ImGui::GetIO().MousePos = ImVec2(5.0f, 5.0f);
    // ImGui finds the hovered window from the previous frame's layout, so the second frame is the
    // one that could show a tooltip.
    for (int i = 0; i < 2; ++i)
        h.frame([&] { row_label_right("Volume", &h.theme, 100.0f); });
    bool tooltip = false;
    // ImGui keeps windows from earlier frames in this list, so Active picks those drawn in the
    // last one.
    for (ImGuiWindow* w : GImGui->Windows) tooltip |= w->Active && std::strstr(w->Name, "##Tooltip") != nullptr;
    EXPECT_FALSE(tooltip);
    g_settings_label_column = 0;
}

// Holds the mouse over the label for two frames in the current layout and looks for a live tooltip
// window. The mouse is moved away afterwards, so one call cannot influence the next.
bool tooltip_shown_over(Headless& h, const char* label) {
    ImGui::GetIO().MousePos = ImVec2(5.0f, 8.0f);
    for (int i = 0; i < 2; ++i) h.frame([&] { row_label_right(label, &h.theme, 100.0f); });
    bool shown = false;
    for (ImGuiWindow* w : GImGui->Windows) shown |= w->Active && std::strstr(w->Name, "##Tooltip") != nullptr;
    ImGui::GetIO().MousePos = ImVec2(-1, -1);
    return shown;
}

TEST(SettingsRows, TooltipsAreKeyedByTheUntranslatedLabel) {
    EXPECT_STREQ(settings_row_tooltip("Volume"), "Adjust output volume without changing game speed.");
    EXPECT_STREQ(settings_row_tooltip("Language"),
                 "Select the launcher interface language. The game's own language may be selected separately.");
    EXPECT_EQ(settings_row_tooltip("Window scale"), nullptr);
    // The lookup is case-sensitive, and a label without a text gives a null pointer.
    EXPECT_EQ(settings_row_tooltip("volume"), nullptr);
    Headless h;
    EXPECT_TRUE(tooltip_shown_over(h, "Volume")) << "no hover delay";
    EXPECT_FALSE(tooltip_shown_over(h, "Window scale"));
}

TEST(SettingsRows, ComboShowsAnEmptyPreviewForAnUnknownValueAndReturnsTheClickedEntry) {
    Headless h;
    // The values have gaps, so a mix-up of value and index would show. The entry with the empty
    // label is the yardstick for a preview without text.
    const SettingsChoice choices[] = {{1, "Low"}, {4, "Medium"}, {9, "High"}, {12, ""}};
    int32_t value = 7;
    int vertices_unknown = 0, vertices_empty_label = 0, vertices_known = 0;
    // Counts the vertices the row adds to the draw list. Label and frame are the same in every
    // call, so a difference comes from the preview text.
    const auto vertices_for = [&](int32_t v) {
        int n = 0;
        h.frame([&] {
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const int before = dl->VtxBuffer.Size;
            settings_combo_row("Quality", &h.theme, "##quality", choices, 4, v);
            n = dl->VtxBuffer.Size - before;
        });
        return n;
    };
    vertices_unknown = vertices_for(7);
    vertices_empty_label = vertices_for(12);
    vertices_known = vertices_for(4);
    EXPECT_EQ(vertices_unknown, vertices_empty_label) << "no preview text drawn";
    EXPECT_GT(vertices_known, vertices_unknown);

    // Open the combo, then click its third entry.
    ImVec2 combo_min, combo_max;
    const auto draw = [&] {
        value = settings_combo_row("Quality", &h.theme, "##quality", choices, 4, value);
        combo_min = ImGui::GetItemRectMin();
        combo_max = ImGui::GetItemRectMax();
    };
    // The first frame finds out where the combo is, the click opens it, and one more frame lets
    // the popup settle before its position is used.
    h.frame(draw);
    h.click(ImVec2((combo_min.x + combo_max.x) * 0.5f, (combo_min.y + combo_max.y) * 0.5f), draw);
    h.frame(draw);
    ImGuiWindow* popup = nullptr;
    // ImGui names combo popups with the prefix "##Combo_"; Active leaves out those that have been
    // closed.
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, "##Combo_")) popup = w;
    ASSERT_NE(popup, nullptr);
    const ImGuiStyle& st = ImGui::GetStyle();
    // The distance from one entry to the next is a text line plus the vertical item spacing.
    const float row = ImGui::GetTextLineHeight() + st.ItemSpacing.y;
    const ImVec2 third(popup->Pos.x + popup->WindowPadding.x + 10.0f,
                       popup->Pos.y + popup->WindowPadding.y + 2.0f * row + ImGui::GetTextLineHeight() * 0.5f);
    EXPECT_EQ(value, 7) << "opening chooses nothing";
    h.click(third, draw);
    // The third entry has index 2 and value 9; the row returns the value.
    EXPECT_EQ(value, 9);
}

TEST(SettingsRows, CenteredButtonClipsItsLabelAndVsyncFitsItsWidestChoice) {
    Headless h;
    bool clicked = false;
    // The lambda runs in several frames and one of them reports the click, so the results are
    // gathered with |=.
    h.click(ImVec2(30.0f, 10.0f), [&] { clicked |= centered_button("minus", "-", ImVec2(60.0f, 20.0f)); });
    EXPECT_TRUE(clicked);
    h.frame([&] {
        float widest = 0.0f;
        for (const char* s : {"Off", "On", "Adaptive", "VRR"}) widest = std::max(widest, ImGui::CalcTextSize(s).x);
        // The width follows the widest of the four choices, so the control keeps its size when the
        // choice changes.
        EXPECT_FLOAT_EQ(vsync_combo_w(&h.theme), settings_fit_w("VSync", &h.theme, widest, true));
        float w = 0.0f;
        settings_measure_label("Adaptive", &w);
        // Measuring the shorter "On" afterwards must not shrink the result, as the function keeps
        // the maximum.
        settings_measure_label("On", &w);
        EXPECT_FLOAT_EQ(w, ImGui::CalcTextSize("Adaptive").x);
    });
}

} // namespace

namespace {

TEST(EyebrowAndPak, CaptionIsLetterSpacedAndThePakComboTogglesOnlyOnChange) {
    Headless h;
    h.frame([&] {
        const float line = ImGui::GetTextLineHeight();
        eyebrow_tracked("ABC");
        // 10 points in, each character 2.2 further than its own width.
        const float want =
            10.0f + ImGui::CalcTextSize("A").x + ImGui::CalcTextSize("B").x + ImGui::CalcTextSize("C").x + 3 * 2.2f;
        // A small tolerance, since the width is a sum of several float steps.
        EXPECT_NEAR(ImGui::GetItemRectSize().x, want, 0.01f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, line);
        // Multi-byte captions advance by whole characters: "É" is one step, not two.
        eyebrow_tracked("\xC3\x89");
        // Counting bytes would add 2 x 2.2 = 4.4 instead of 2.2.
        EXPECT_NEAR(ImGui::GetItemRectSize().x, 10.0f + ImGui::CalcTextSize("\xC3\x89").x + 2.2f, 0.01f);
    });

    auto owned = std::make_unique<LauncherModel>();
    LauncherModel& m = *owned;
    launcher_model_init(&m, nullptr, nullptr, nullptr);
    m.profile = &kSystemProfileN64;
    m.player_count_max = 2;
    m.pak_port_limit = 2;
    // The picker works on port 0, so the profile and the two limits above must yield at least one
    // port.
    ASSERT_GE(launcher_model_pak_ports(&m), 1);
    ImVec2 combo_min, combo_max;
    const auto draw = [&] {
        pak_kind_picker(&m, 0, 200.0f);
        combo_min = ImGui::GetItemRectMin();
        combo_max = ImGui::GetItemRectMax();
    };
    h.frame(draw);
    const ImVec2 centre((combo_min.x + combo_max.x) * 0.5f, (combo_min.y + combo_max.y) * 0.5f);
    // Opens the combo, waits a frame for its popup and clicks the given row: 0 is None, 1 is
    // Transfer Pak. A failed ASSERT in here leaves just the lambda, not the test.
    const auto pick = [&](int row) {
        h.click(centre, draw);
        h.frame(draw);
        ImGuiWindow* popup = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::strstr(w->Name, "##Combo_")) popup = w;
        ASSERT_NE(popup, nullptr);
        const float r = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
        h.click(ImVec2(popup->Pos.x + popup->WindowPadding.x + 10.0f,
                       popup->Pos.y + popup->WindowPadding.y + static_cast<float>(row) * r +
                           ImGui::GetTextLineHeight() * 0.5f),
                draw);
    };
    // The order matters: off stays off, turns on, stays on, turns off. If every pick toggled, the
    // first would already switch the pak on.
    pick(0);
    EXPECT_FALSE(launcher_model_tpak_enabled(&m, 0)) << "None while off changes nothing";
    pick(1);
    EXPECT_TRUE(launcher_model_tpak_enabled(&m, 0));
    pick(1);
    EXPECT_TRUE(launcher_model_tpak_enabled(&m, 0)) << "Transfer Pak while on changes nothing";
    pick(0);
    EXPECT_FALSE(launcher_model_tpak_enabled(&m, 0));
}

} // namespace
