/*
 * Builds the ready-made settings menu from a request of flag bits, limits and extra items, and
 * checks the item table that results. Built-in items come first in a fixed order, then the
 * caller's extras. Most tests fill a Request, call build() and read the menu's own table; others
 * press keys and look at what reached the owner. Confirmation prompts expire by rendered frames,
 * so the quit test needs the renderer too. The last test makes allocations fail one after another
 * to check that a half-built menu is released.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_ui/software_render.h"
#include "runtime_ui/standard_menu.h"
#include "runtime_ui/ui_alloc.h"
#include "menu_owner.h"

using namespace menu_test;

namespace {

// Starts with no flags and no extras, so build() gives null until a test asks for something. The
// request must stay alive while its menu is used, since the owner that receives values and actions
// lives inside it.
struct Request {
    Owner owner;
    OstrelRuntimeUiStandardDesc std_desc{};
    Request() {
        const OstrelRuntimeUiItem none[] = {item("unused", "Unused", "Unused")};
        std_desc.desc = owner.desc(none, 1); // the standard menu ignores these two
        // A null table with a count of 99 makes any use of the caller's own list show up. It also
        // drops the pointer to `none`, which ends with this constructor.
        std_desc.desc.items = nullptr;
        std_desc.desc.item_count = 99;
    }
    UiPtr build() { return UiPtr(ostrel_runtime_ui_create_standard(&std_desc)); }
};

// Compares ids by text and returns null when the item is absent. The result points into the menu's
// table, so it is valid only as long as the menu.
const OstrelRuntimeUiItem* find(const OstrelRuntimeUi* ui, const char* id) {
    for (size_t i = 0; i < ui->desc.item_count; ++i)
        if (std::string(ui->desc.items[i].id) == id) return &ui->desc.items[i];
    return nullptr;
}

// Copies into strings so that lists compare by text and not by pointer. An item without choices
// gives an empty list, which matches the `{}` in the expected rows.
std::vector<std::string> choice_labels(const OstrelRuntimeUiItem* it) {
    std::vector<std::string> out;
    for (size_t i = 0; i < it->choice_count; ++i) out.push_back(it->choices[i]);
    return out;
}

TEST(StandardMenu, EmptySelectionGivesNoMenu) {
    Request r;
    EXPECT_EQ(ostrel_runtime_ui_create_standard(nullptr), nullptr);
    EXPECT_EQ(r.build(), nullptr);
    // No built-in item belongs to bit 40, so the selection still counts as empty.
    r.std_desc.item_flags = 1ull << 40; // bits past the table add nothing
    EXPECT_EQ(r.build(), nullptr);
}

TEST(StandardMenu, ExtraItemsAloneMakeAMenu) {
    Request r;
    const OstrelRuntimeUiItem extras[] = {item("mine.a", "Mine", "A"), item("mine.b", "Mine/Sub", "B")};
    r.std_desc.extra_items = extras;
    r.std_desc.extra_count = 2;
    auto ui = r.build();
    ASSERT_TRUE(ui);
    ASSERT_EQ(ui->desc.item_count, 2u);
    EXPECT_STREQ(ui->desc.items[1].id, "mine.b");
    EXPECT_NE(ui->desc.items, extras) << "the table is the menu's own copy";
    // With extras alone neither side table exists. Code that looks up a prompt by item index has
    // to allow for the null table first.
    EXPECT_EQ(ui->owned_prompts, nullptr);
    EXPECT_EQ(ui->owned_view_labels, nullptr);
}

TEST(StandardMenu, MenuLookBitAddsDimmingThenOpacity) {
    Request r;
    // One bit yields two items here, so the item count cannot be worked out by counting flag bits.
    r.std_desc.item_flags = OSTREL_RUNTIME_UI_STD_MENU_LOOK;
    auto ui = r.build();
    ASSERT_TRUE(ui);
    ASSERT_EQ(ui->desc.item_count, 2u);
    const char* labels[] = {"Game dimming", "Menu opacity"};
    const char* ids[] = {"display.menu_dim", "display.menu_opacity"};
    for (int i = 0; i < 2; ++i) {
        const OstrelRuntimeUiItem& it = ui->desc.items[i];
        EXPECT_STREQ(it.label, labels[i]);
        EXPECT_STREQ(it.id, ids[i]);
        EXPECT_STREQ(it.page, "Display");
        EXPECT_EQ(it.kind, (uint32_t)OSTREL_RUNTIME_UI_ITEM_RANGE);
        EXPECT_EQ(it.min, 0);
        EXPECT_EQ(it.max, 100);
        EXPECT_EQ(it.step, 10);
    }
}

TEST(StandardMenu, ViewModeOffersWhatTheRequestAllows) {
    struct Case {
        uint32_t modes;
        const char* adaptive_label;
        std::vector<std::string> labels;
        std::vector<int> values;
    };
    // "Native" is offered even with no mode bits, and the unrelated bits 1 and 8 add nothing. A
    // null label falls back to "Adaptive", while "Window" replaces it.
    const Case cases[] = {
        {0, nullptr, {"Native"}, {0}},
        {OSTREL_RUNTIME_UI_VIEW_FIXED | OSTREL_RUNTIME_UI_VIEW_ADAPTIVE,
         nullptr,
         {"Native", "16:9 fixed", "Adaptive"},
         {0, 1, 2}},
        {OSTREL_RUNTIME_UI_VIEW_ADAPTIVE, "Window", {"Native", "Window"}, {0, 2}},
        {OSTREL_RUNTIME_UI_VIEW_FIXED | 1u | 8u, nullptr, {"Native", "16:9 fixed"}, {0, 1}},
    };
    for (const Case& c : cases) {
        Request r;
        r.std_desc.item_flags = OSTREL_RUNTIME_UI_STD_VIEW_MODE;
        r.std_desc.view_modes = c.modes;
        r.std_desc.view_label_adaptive = c.adaptive_label;
        auto ui = r.build();
        ASSERT_TRUE(ui);
        const OstrelRuntimeUiItem* it = find(ui.get(), "display.view_mode");
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(choice_labels(it), c.labels) << c.modes;
        // Values identify the mode and not the position in the list: with only the adaptive mode
        // added, the second choice has value 2.
        EXPECT_EQ(std::vector<int>(it->choice_values, it->choice_values + it->choice_count), c.values);
        EXPECT_EQ(it->min, 0);
        // The range stays 0 to 2 however few modes are offered, so max must not be used to derive
        // the number of choices.
        EXPECT_EQ(it->max, 2);
        // The list of labels is an array owned by the menu, since its contents differ from request
        // to request.
        EXPECT_EQ(ui->owned_view_labels, (const char**)it->choices);
    }
}

TEST(StandardMenu, ViewModeStepsThroughOfferedModesOnly) {
    Request r;
    r.std_desc.item_flags = OSTREL_RUNTIME_UI_STD_VIEW_MODE;
    r.std_desc.view_modes = OSTREL_RUNTIME_UI_VIEW_ADAPTIVE;
    auto ui = r.build();
    ostrel_runtime_ui_open_section(ui.get(), "Display");
    // Right goes from value 0 straight to 2, because 1 (16:9 fixed) is not offered; the next press
    // wraps to 0. Stepping by plain addition would have stopped at 1.
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_RIGHT);
    EXPECT_EQ(r.owner.values["display.view_mode"], 2);
    OstrelRuntimeUiRow row;
    ostrel_runtime_ui_view_row(ui.get(), 0, &row);
    EXPECT_STREQ(row.value, "Adaptive");
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_RIGHT);
    EXPECT_EQ(r.owner.values["display.view_mode"], 0);
}

TEST(StandardMenu, UpperBoundsDefaultWhenBelowOne) {
    struct Case {
        int32_t window, resolution, slots;
        int32_t want_window, want_resolution, want_slots;
    };
    // Zero and negative limits become 8, 8 and 10. The 16 in the last case passes through
    // unchanged, so 8 is a default and not a cap.
    for (const Case& c : {Case{0, 0, 0, 8, 8, 10}, Case{-3, -1, -7, 8, 8, 10}, Case{3, 16, 4, 3, 16, 4}}) {
        Request r;
        r.std_desc.item_flags = OSTREL_RUNTIME_UI_STD_WINDOW_SCALE | OSTREL_RUNTIME_UI_STD_RESOLUTION_SCALE |
                                OSTREL_RUNTIME_UI_STD_STATE_SLOT;
        r.std_desc.window_scale_max = c.window;
        r.std_desc.resolution_scale_max = c.resolution;
        r.std_desc.state_slots = c.slots;
        auto ui = r.build();
        ASSERT_TRUE(ui);
        const OstrelRuntimeUiItem* window = find(ui.get(), "display.window_scale");
        const OstrelRuntimeUiItem* resolution = find(ui.get(), "graphics.resolution_scale");
        const OstrelRuntimeUiItem* slot = find(ui.get(), "system.state_slot");
        EXPECT_EQ(window->min, 1);
        EXPECT_EQ(window->max, c.want_window);
        EXPECT_EQ(resolution->min, 1);
        EXPECT_EQ(resolution->max, c.want_resolution);
        EXPECT_EQ(slot->min, 1);
        EXPECT_EQ(slot->max, c.want_slots);
        EXPECT_EQ(slot->step, 1);
    }
}

// The whole table, as the menu's owners rely on it.
TEST(StandardMenu, EveryBuiltInItemInOrder) {
    // One expected item; the fields follow the order of the initialisers below, and `choices`
    // stays empty for kinds other than CHOICE.
    struct Row {
        const char* id;
        const char* page;
        const char* label;
        uint32_t kind;
        int min, max, step;
        std::vector<std::string> choices;
        const char* description;
    };
    const uint32_t T = OSTREL_RUNTIME_UI_ITEM_TOGGLE, R = OSTREL_RUNTIME_UI_ITEM_RANGE,
                   C = OSTREL_RUNTIME_UI_ITEM_CHOICE, A = OSTREL_RUNTIME_UI_ITEM_ACTION;
    // The order is part of what is checked: row i is compared with item i. A new built-in item
    // needs its row at the same place here, and the flag mask below may need another bit.
    const std::vector<Row> rows = {
        {"display.fullscreen",
         "Display",
         "Fullscreen",
         C,
         0,
         2,
         1,
         {"Windowed", "Borderless", "Exclusive"},
         "Choose windowed or fullscreen output."},
        {"display.window_scale", "Display", "Window scale", R, 1, 8, 1, {}, "Resize the window in native-size steps."},
        {"display.view_mode",
         "Display",
         "View mode",
         C,
         0,
         2,
         1,
         {"Native", "16:9 fixed", "Adaptive"},
         "Native, fixed widescreen, or live window aspect."},
        {"display.widescreen_hud", "Display", "Edge HUD", T, 0, 1, 1, {}, "Anchor status groups to widescreen edges."},
        {"display.menu_dim", "Display", "Game dimming", R, 0, 100, 10, {}, "How dark the game gets behind a menu."},
        {"display.menu_opacity", "Display", "Menu opacity", R, 0, 100, 10, {}, "How solid the menus' backgrounds are."},
        {"graphics.integer_scale",
         "Graphics",
         "Integer scaling",
         T,
         0,
         1,
         1,
         {},
         "Snap output to whole native-pixel multiples."},
        {"graphics.linear_filter", "Graphics", "Linear filter", T, 0, 1, 1, {}, "Smooth the final game image."},
        {"graphics.texture_filter",
         "Graphics",
         "Texture filtering",
         C,
         0,
         1,
         1,
         {"Nearest", "Linear"},
         "Choose nearest or linear sampling."},
        {"graphics.fmv_filter",
         "Graphics",
         "FMV filtering",
         C,
         0,
         3,
         1,
         {"Nearest", "Bilinear", "Sharp", "Bicubic"},
         "Choose how full-motion video is scaled up."},
        {"graphics.resolution_scale",
         "Graphics",
         "Resolution scale",
         R,
         1,
         8,
         1,
         {},
         "Set the internal rendering resolution."},
        {"graphics.color_correction",
         "Graphics",
         "Color correction",
         T,
         0,
         1,
         1,
         {},
         "Use display-aware handheld color correction."},
        {"graphics.lcd_ghosting", "Graphics", "LCD ghosting", T, 0, 1, 1, {}, "Simulate the original LCD response."},
        {"audio.enabled", "Audio", "Audio", T, 0, 1, 1, {}, "Enable or mute game audio output."},
        {"audio.volume", "Audio", "Volume", R, 0, 100, 5, {}, "Set the in-game mixer volume."},
        {"system.resume", "System", "Resume game", A, 0, 0, 0, {}, "Close settings and return to the game."},
        {"system.state_slot", "System", "State slot", R, 1, 10, 1, {}, "The slot Save state and Load state use."},
        {"system.save_state", "System", "Save state", A, 0, 0, 0, {}, "Save the current state."},
        {"system.load_state", "System", "Load state", A, 0, 0, 0, {}, "Load the current state slot."},
        {"system.pause_in_menu", "System", "Pause in menu", T, 0, 1, 1, {}, "Hold the game while a menu is open."},
        {"system.reset", "System", "Reset game", A, 0, 0, 0, {}, "Reset the emulated machine."},
        {"system.return_to_launcher",
         "System",
         "Return to launcher",
         A,
         0,
         0,
         0,
         {},
         "Close the game, open the launcher. Press twice."},
        {"system.quit", "System", "Quit game", A, 0, 0, 0, {}, "Close the game. Press twice."},
    };
    Request r;
    // Sets the lowest 22 bits. They give 23 items, because the menu look bit adds both dimming and
    // opacity.
    r.std_desc.item_flags = (1ull << 22) - 1;
    r.std_desc.view_modes = OSTREL_RUNTIME_UI_VIEW_FIXED | OSTREL_RUNTIME_UI_VIEW_ADAPTIVE;
    // The second extra sits in a folder of the built-in "Display" page, the first on a page of its
    // own.
    const OstrelRuntimeUiItem extras[] = {item("x.one", "Extra", "One"), item("x.two", "Display/More", "Two")};
    r.std_desc.extra_items = extras;
    r.std_desc.extra_count = 2;
    auto ui = r.build();
    ASSERT_TRUE(ui);
    // 23 built-in items plus 2 extras make 25; stopping on a mismatch keeps the loop from reading
    // past the table.
    ASSERT_EQ(ui->desc.item_count, rows.size() + 2);
    for (size_t i = 0; i < rows.size(); ++i) {
        const OstrelRuntimeUiItem& it = ui->desc.items[i];
        const Row& w = rows[i];
        // Adds the item's id to failure messages, which would otherwise show only the differing
        // values.
        SCOPED_TRACE(w.id);
        EXPECT_STREQ(it.id, w.id);
        EXPECT_STREQ(it.page, w.page);
        EXPECT_STREQ(it.label, w.label);
        EXPECT_EQ(it.kind, w.kind);
        EXPECT_EQ(it.min, w.min);
        EXPECT_EQ(it.max, w.max);
        EXPECT_EQ(it.step, w.step);
        EXPECT_EQ(choice_labels(&it), w.choices);
        EXPECT_STREQ(it.description, w.description);
        // Prompts run parallel to the items, with null for an item that acts on the first press.
        const char* prompt = ui->owned_prompts[i];
        if (std::string(w.id) == "system.return_to_launcher")
            EXPECT_STREQ(prompt, "Press again for the launcher");
        else if (std::string(w.id) == "system.quit")
            EXPECT_STREQ(prompt, "Press again to quit");
        else
            EXPECT_EQ(prompt, nullptr);
    }
    // Extras keep their order behind the built-in items: "x.one" is at index 23 and "x.two" at 24.
    EXPECT_STREQ(ui->desc.items[rows.size() + 1].id, "x.two");

    ostrel_runtime_ui_open(ui.get());
    // Sections are listed in the order in which their pages first occur. "Display/More" belongs to
    // the existing Display section, so only "Extra" is new.
    EXPECT_EQ(view_rows(ui.get()), (std::vector<std::string>{"section:Display", "section:Graphics", "section:Audio",
                                                             "section:System", "section:Extra"}));
}

TEST(StandardMenu, QuitRunsOnlyOnASecondPressWhileThePromptShows) {
    Request r;
    r.std_desc.item_flags = OSTREL_RUNTIME_UI_STD_QUIT;
    auto ui = r.build();
    ASSERT_TRUE(ui);
    ostrel_runtime_ui_open_section(ui.get(), "System");
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    // The first press only shows the prompt; nothing has reached the owner yet.
    EXPECT_TRUE(r.owner.actions.empty());
    EXPECT_STREQ(ui->status_text, "Press again to quit");

    // The prompt counts down in rendered frames: after 180 it is gone and the press starts over.
    std::vector<uint32_t> frame(64 * 64);
    // 64x64 with a pitch of 256 bytes is a buffer the renderer accepts, which matters because a
    // rejected call would not count down.
    for (int i = 0; i < 180; ++i) ostrel_runtime_ui_render_argb8888(ui.get(), frame.data(), 64, 64, 64 * 4);
    EXPECT_EQ(ui->status_frames, 0u);
    // The prompt has run out, so this press counts as a first one and sets it up again for 180
    // frames.
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    EXPECT_TRUE(r.owner.actions.empty());

    // 180 - 179 leaves one frame on the counter, the last moment at which a second press still
    // confirms.
    for (int i = 0; i < 179; ++i) ostrel_runtime_ui_render_argb8888(ui.get(), frame.data(), 64, 64, 64 * 4);
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    EXPECT_EQ(r.owner.actions, (std::vector<std::string>{"system.quit"}));
    EXPECT_STREQ(ui->status_text, "Done");
    // The wait for confirmation is cleared once the action has run, so a further press would have
    // to ask again.
    EXPECT_EQ(ui->pending_confirm, nullptr);
}

TEST(StandardMenu, UnconfirmedActionsRunAtOnce) {
    Request r;
    // Reset comes before quit in the table, so it is the selected row when the section opens and
    // receives the press.
    r.std_desc.item_flags = OSTREL_RUNTIME_UI_STD_RESET | OSTREL_RUNTIME_UI_STD_QUIT;
    auto ui = r.build();
    ostrel_runtime_ui_open_section(ui.get(), "System");
    press(ui.get(), OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    EXPECT_EQ(r.owner.actions, (std::vector<std::string>{"system.reset"}));
}

TEST(StandardMenu, FailedAllocationLeavesNothingBehind) {
    Request r;
    // Chosen to reach the separately owned parts: view mode needs its label array, quit has a
    // prompt, and the extra item has to be copied.
    r.std_desc.item_flags = OSTREL_RUNTIME_UI_STD_VIEW_MODE | OSTREL_RUNTIME_UI_STD_QUIT | OSTREL_RUNTIME_UI_STD_VOLUME;
    r.std_desc.view_modes = OSTREL_RUNTIME_UI_VIEW_FIXED;
    const OstrelRuntimeUiItem extras[] = {item("x.one", "Extra", "One")};
    r.std_desc.extra_items = extras;
    r.std_desc.extra_count = 1;
    // Taken before the first attempt; each round, failed or not, has to bring the count back to
    // this number.
    const long before = psx::runtime_ui::live_allocations();
    bool created = false;
    // Round n lets n allocations succeed and fails after that, so the failure moves one step
    // further into creation each time. The first round that yields a menu ends the loop, and the
    // limit of 30 keeps it finite.
    for (long successes = 0; successes < 30 && !created; ++successes) {
        psx::runtime_ui::fail_allocations_after(successes);
        OstrelRuntimeUi* ui = ostrel_runtime_ui_create_standard(&r.std_desc);
        // Lifts the limit as soon as creation returns, so that it covers nothing but the call
        // under test.
        psx::runtime_ui::fail_allocations_after(-1);
        if (ui) {
            created = true;
            // Display, Audio, System and Extra: the menu that finally succeeds has to be complete,
            // not one with parts left out.
            EXPECT_EQ(ui->section_count, 4u);
            ostrel_runtime_ui_destroy(ui);
        }
        EXPECT_EQ(psx::runtime_ui::live_allocations(), before) << successes;
    }
    // Fails if 30 rounds were not enough, in which case the successful path was never reached.
    EXPECT_TRUE(created);
}

} // namespace
