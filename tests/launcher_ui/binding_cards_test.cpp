// The controller configuration cards, the binding editor, the pad labels and the assist and
// credits views, drawn in a headless ImGui context over real bind files. Drawn texts are
// read back through ImGui's text log.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "headless_lato.h"
#include "launcher/bindings/binding_capture.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/player_input.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/screens/assist_views.h"
#include "launcher_ui/input/binding_editor.h"
#include "launcher_ui/input/config_cards.h"
#include "launcher_ui/cards/controller_panel.h"
#include "launcher_ui/input/pad_labels.h"
#include "platform/platform.h"
#include "platform/platform_gamepad.h"
#include "support/temp_dir.h"

using layout_test::child;
using layout_test::Headless;
namespace pf = psx::platform;

namespace {

// What the tests here share: a headless ImGui context, a model with real bind files in its own
// temporary folder, and the text log of the last frame. A test sets up the model, draws a card
// with draw(), and then reads shows() or clicks. The cards change the model during a frame, so a
// change made by a click is fully visible in the text only after a further frame.
struct Fixture {
    Headless h{ImVec2(1500.0f, 1400.0f)};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    vdz_test::TempDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // declaration.
    std::string keybinds = (dir / "keybinds.ini").string();
    // The display size given to each frame. A test that draws a wider card has to raise it as
    // well.
    ImVec2 size{1100.0f, 1300.0f};
    std::string log; // the texts drawn in the last frame
    explicit Fixture(const LauncherSystemProfile* profile = &kSystemProfilePsx) {
        launcher_model_init(m.get(), nullptr, nullptr, nullptr);
        m->profile = profile;
        m->system_name = profile->name;
        m->settings.input_source[0] = kSourceKeyboard;
        // The folder is new and holds no bind file, so the profile's default keys apply. Profile
        // and input source are set beforehand, and after the refresh key_label holds the labels
        // the tests read.
        launcher_binds_load(m.get(), (dir / "config.ini").string().c_str(), keybinds.c_str());
        launcher_binds_refresh(m.get());
        // The host pad list and the auto-map run are kept outside the model, so a new model does
        // not reset them. Without these two calls an earlier test could leave its state to this
        // one.
        controller_panel_set_host_pads(nullptr, 0);
        binding_editor_stop_auto_map();
    }
    // One frame with the body in a child of the given width.
    void frame(const std::function<void()>& body, float width = 1100.0f) {
        h.frame(
            [&] {
                ImGui::LogToBuffer();
                ImGui::BeginChild("host", ImVec2(width, 1250.0f));
                body();
                ImGui::EndChild();
                // Has to be read before LogFinish, which clears ImGui's buffer. The log is
                // replaced on each frame, so shows() never sees older texts.
                log = GImGui->LogBuffer.c_str();
                ImGui::LogFinish();
            },
            size);
    }
    // Draws several frames because ImGui sizes some windows and table columns from the frame
    // before; after three the layout has settled.
    void draw(const std::function<void()>& body, float width = 1100.0f, int frames = 3) {
        for (int i = 0; i < frames; ++i) frame(body, width);
    }
    // A plain substring search over the whole frame: a short text such as "a" would match inside
    // other words, so expected texts should be distinctive.
    bool shows(const char* text) const { return log.find(text) != std::string::npos; }
    // Clicks the item with that label (in the card's own ID scope) by sweeping the mouse over
    // the card; false when it was never hovered.
    bool click(const char* card, const char* label, const std::function<void()>& body, float width = 1100.0f) {
        // Null until the card has been drawn once, so draw() comes before click().
        ImGuiWindow* w = child(card);
        if (!w) return false;
        const ImGuiID id = w->GetID(label);
        // Sweeps with the same body and width as the draw before it; another width would move the
        // item away from the layout the test set up. A disabled item also gives false.
        return layout_test::sweep_click(
                   w, id, [&] { frame(body, width); }, ImVec2(4.0f, 4.0f), ImVec2(12.0f, 6.0f)) ==
               layout_test::Swept::Clicked;
    }
};

// A table's ID is its name hashed with the ID of the window it is drawn in, so the card has to be
// given as well. Returns null when the card or the table has not been drawn.
ImGuiTable* table_in(const char* card, const char* name) {
    ImGuiWindow* w = child(card);
    return w ? ImGui::TableFindByID(w->GetID(name)) : nullptr;
}

// A size below 96 tests how the label is cut; a larger one would overrun the local buffer.
std::string pad_label(int code, size_t size = 96) {
    char out[96];
    settings_pad_label(code, out, size);
    return out;
}

// How a code is read: 1 and up is button code - 1, so 7 is button 6, "start". From 100 it is an
// axis, 100 + 2 * axis for the negative direction and one more for the positive: 103 is axis 1,
// "lefty+". From 1000 the rest is a bit mask of buttons: 16 + 512 is bits 4 and 9, back and left
// shoulder, read as "select + l1". Zero, negative codes and an empty mask are unbound.
TEST(PadLabels, CodesNameButtonsAxesAndChords) {
    struct Case {
        int code;
        const char* label;
    };
    // SDL2's game-controller names: button 4 "back", 6 "start", 9 "leftshoulder"; axis 1
    // "lefty", 4 "lefttrigger".
    for (const Case c : {Case{7, "start"}, Case{5, "select"}, Case{103, "lefty+"}, Case{102, "lefty-"},
                         Case{108, "lefttrigger-"}, Case{1000 + 16 + 512, "select + l1"}, Case{1000, "(unbound)"},
                         Case{0, "(unbound)"}, Case{-3, "(unbound)"}, Case{8, "l3"}, Case{9, "r3"}, Case{11, "r1"}})
        EXPECT_EQ(pad_label(c.code), c.label) << c.code;
    // A size of 4 leaves three characters and the terminating zero.
    EXPECT_EQ(pad_label(7, 4), "sta") << "cut to the output's size";
    // Every one of the 32 buttons held: the label stops at 95 characters.
    EXPECT_EQ(pad_label(1000 + 0x7fffffff).size() <= 95u, true);
    // A button number outside the known names still gets a readable text instead of null.
    EXPECT_STREQ(settings_pad_button_label(200), "button");
}

// On the PS1 a shortcut on one button is fired together with Select, so code 1 reads "select + a".
// A chord already names its buttons and gets no prefix, and other systems show the bare button.
TEST(PadLabels, Ps1ShortcutsOnASingleButtonReadWithSelect) {
    Fixture f;
    char out[112];
    assist_pad_text(f.m.get(), 1, out, sizeof out);
    EXPECT_STREQ(out, "select + a");
    assist_pad_text(f.m.get(), 1000 + 16 + 512, out, sizeof out);
    EXPECT_STREQ(out, "select + l1") << "a chord reads as it is";
    Fixture snes(&kSystemProfileSnes);
    assist_pad_text(snes.m.get(), 1, out, sizeof out);
    EXPECT_STREQ(out, "a");
}

// Speeds are stored in tenths here, with limits 10 and 50. 7.26 gives 72.6 and is clamped to 50,
// 2.25 gives 22.5 and rounds up to 23, and 0.2 gives 2 and is raised to 10. A value that is not a
// number yields -1 rather than a speed.
TEST(FastForward, TypedSpeedsAreClampedAndRoundedAndPresetsStoreTheirSteps) {
    EXPECT_EQ(ff_speed_store_value(7.26, 10, 50, 10), 50);
    EXPECT_EQ(ff_speed_store_value(2.25, 10, 50, 10), 23);
    EXPECT_EQ(ff_speed_store_value(0.2, 10, 50, 10), 10);
    EXPECT_EQ(ff_speed_store_value(NAN, 10, 50, 10), -1);

    Fixture f;
    f.m->ff_speed_steps = 10;
    f.m->ff_speed_min = 10;
    f.m->ff_speed_max = 50;
    // Starts at 2x, so the click on the "3x" preset really changes the value: 3 * 10 steps = 30.
    f.m->settings.ff_speed = 20;
    static const char* const kNames[] = {"Rewind", "Save states", "Fast forward", "Fast forward toggle"};
    f.m->assist_action_names = kNames;
    // Has to match the length of the name array, which the model only points to. The array is
    // static, so it outlives the model.
    f.m->assist_action_count = 4;
    auto card = [&] { cfg_card_assist(f.m.get(), &f.h.theme, 0); };
    f.draw(card);
    EXPECT_TRUE(f.shows("HOST SHORTCUTS"));
    EXPECT_TRUE(f.shows("FAST FORWARD"));
    ASSERT_TRUE(f.click("cfg_assist_binds", "3x", card));
    EXPECT_EQ(f.m->settings.ff_speed, 30);
}

// With the keyboard as source the table keeps the action and key columns and replaces the
// controller column by a hint. The pad shortcut is bound on purpose: its label would show if the
// column were still drawn.
TEST(ShortcutTable, Ps1KeyboardPlayerGetsTwoColumnsAndTheHint) {
    Fixture f;
    static const char* const kNames[] = {"Rewind", "Save states"};
    f.m->assist_action_names = kNames;
    f.m->assist_action_count = 2;
    f.m->settings.assist_pads[0] = 1;
    f.draw([&] { cfg_card_assist(f.m.get(), &f.h.theme, 0); });
    ImGuiTable* table = ImGui::TableFindByID(child("cfg_assist_binds")->GetID("controller_assist_binds"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ColumnsCount, 2);
    EXPECT_TRUE(f.shows("Controller shortcuts hidden: set Player 1's input source to a gamepad."));
    EXPECT_FALSE(f.shows("select + a")) << "no controller column";

    // Player index 1 is the second player, whose card points to Player 1's controller instead.
    f.draw([&] { cfg_card_assist(f.m.get(), &f.h.theme, 1); });
    EXPECT_TRUE(f.shows("Host shortcuts fire from Player 1's controller."));
}

// Both shortcut tables build their rows the same way; only the capture prompts differ.
TEST(ShortcutTable, RowsReadTheKeyAndPadLabelsAndEachTablesPrompts) {
    Fixture f;
    static const char* const kNames[] = {"Rewind", "Save states", "Fast forward"};
    f.m->assist_action_names = kNames;
    f.m->assist_action_count = 3;
    f.m->settings.assist_keys[0] = 4; // SDL scancode 4 is "A"
    f.m->settings.assist_keys[1] = 0;
    // Negative scancodes count as unbound just like 0.
    f.m->settings.assist_keys[2] = -2;
    f.m->settings.assist_pads[0] = 1;               // button 0, "a": one button, so Select is held
    f.m->settings.assist_pads[1] = 1000 + 16 + 512; // back + leftshoulder chord
    f.m->settings.assist_pads[2] = 0;
    struct Case {
        int row;
        const char* key;
        const char* pad;
    };
    for (const Case c : {Case{0, "A", "select + a"}, Case{1, "(unbound)", "select + l1"},
                         Case{2, "(unbound)", "(unbound)"}})
        for (const AssistBindTable* look : {&kCardAssistTable, &kViewAssistTable}) {
            const AssistBindRowText row = assist_bind_row_text(f.m.get(), c.row, *look);
            EXPECT_EQ(row.key, c.key) << look->id << " row " << c.row;
            EXPECT_EQ(row.pad, c.pad) << look->id << " row " << c.row;
        }
    // A row past the end gives empty text and does not read beyond the name array.
    EXPECT_EQ(assist_bind_row_text(f.m.get(), 3, kCardAssistTable).key, "") << "past the action count";

    // A shortcut capture is running when both flags are set. capture_button then holds the row and
    // capture_pad the column, 0 for the key and 1 for the pad; the other column and the other rows
    // keep their labels.
    f.m->capture_active = f.m->capture_assist = true;
    f.m->capture_button = 1;
    f.m->capture_pad = 0;
    EXPECT_EQ(assist_bind_row_text(f.m.get(), 1, kCardAssistTable).key, "[ key... ]");
    EXPECT_EQ(assist_bind_row_text(f.m.get(), 1, kViewAssistTable).key, "[ press a key... ]");
    EXPECT_EQ(assist_bind_row_text(f.m.get(), 1, kViewAssistTable).pad, "select + l1") << "a key capture";
    EXPECT_EQ(assist_bind_row_text(f.m.get(), 0, kViewAssistTable).key, "A") << "another row is not listening";
    f.m->capture_pad = 1;
    EXPECT_EQ(assist_bind_row_text(f.m.get(), 1, kCardAssistTable).pad, "[ button... ]");
    EXPECT_EQ(assist_bind_row_text(f.m.get(), 1, kViewAssistTable).pad, "[ press a button... ]");
    EXPECT_EQ(assist_bind_row_text(f.m.get(), 1, kViewAssistTable).key, "(unbound)") << "a pad capture";

    f.m->capture_active = false;
    Fixture snes(&kSystemProfileSnes);
    snes.m->assist_action_names = kNames;
    snes.m->assist_action_count = 1;
    snes.m->settings.assist_pads[0] = 1;
    EXPECT_EQ(assist_bind_row_text(snes.m.get(), 0, kViewAssistTable).pad, "a") << "Select only on the PS1";
}

// The two descriptions use the column numbers differently: the assist page has fixed widths,
// whereas the card stretches its columns and its numbers are shares of the width.
TEST(ShortcutTable, TheAssistPageTableHasFixedColumnsAndItsOwnPrompt) {
    EXPECT_STREQ(kViewAssistTable.id, "assist_binds");
    EXPECT_FALSE(kViewAssistTable.stretch);
    EXPECT_EQ(kViewAssistTable.column[0], 150.0f);
    EXPECT_EQ(kViewAssistTable.column[1], 180.0f);
    EXPECT_EQ(kViewAssistTable.column[2], 180.0f);
    EXPECT_EQ(kViewAssistTable.button, 170.0f);
    EXPECT_STREQ(kCardAssistTable.id, "controller_assist_binds");
    EXPECT_TRUE(kCardAssistTable.stretch);
    EXPECT_EQ(kCardAssistTable.column[0], 1.1f);
    EXPECT_EQ(kCardAssistTable.column[1], 1.0f);

    Fixture f;
    static const char* const kNames[] = {"Rewind", "Save states"};
    f.m->assist_action_names = kNames;
    f.m->assist_action_count = 2;
    f.m->bindings_in_settings = true;
    f.m->capture_active = f.m->capture_assist = true;
    // Row 0 is waiting for a key, so the drawn page has to carry this table's own prompt, "[ press
    // a key... ]".
    f.m->capture_button = 0;
    f.m->capture_pad = 0;
    f.draw([&] { assist_tools_view_draw(f.m.get(), &f.h.theme, 0.0f); });
    ImGuiTable* table = table_in("assist_tools_page", "assist_binds");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ColumnsCount, 2) << "a PS1 player on the keyboard";
    EXPECT_TRUE(f.shows("[ press a key... ]"));
    EXPECT_TRUE(f.shows("Controller shortcuts hidden: set Player 1's input source to a gamepad."));
    EXPECT_TRUE(f.shows("Reset Host Shortcuts"));
}

TEST(KeyboardTable, ColumnsFollowTheCardWidthInBindOrder) {
    Fixture f;
    struct Case {
        float width;
        int columns;
    };
    for (const Case c : {Case{500.0f, 1}, Case{1400.0f, 3}}) {
        // Keeps the display wider than the card, so the card's width alone decides the number of
        // columns.
        f.size.x = c.width + 40.0f;
        f.draw([&] { cfg_card_binds(f.m.get(), &f.h.theme, 0); }, c.width);
        ImGuiTable* t = table_in("cfg_binds", "psx_key_binds");
        ASSERT_NE(t, nullptr) << c.width;
        EXPECT_EQ(t->ColumnsCount, c.columns) << c.width;
    }
    int first[24];
    // psx_bind_column takes the column count and a column, writes that column's button indices and
    // returns how many there are. One column holds all 24 binds, three hold 8 each, so the array
    // has to take 24.
    ASSERT_EQ(psx_bind_column(1, 0, first), 24);
    ASSERT_EQ(psx_bind_column(3, 0, first), 8);
    std::string names;
    for (int i = 0; i < 8; ++i) names += std::string(kSystemProfilePsx.buttons[first[i]].name) + ",";
    EXPECT_EQ(names, "Up,Down,Left,Right,L-Stick Up,L-Stick Down,L-Stick Left,L-Stick Right,");
    // The whole table's text, column by column within each row: row 1 is Up, Cross, L1.
    const size_t up = f.log.find("Up"), cross = f.log.find("Cross"), l1 = f.log.find("L1");
    EXPECT_TRUE(up < cross && cross < l1) << f.log;
}

// Index 0 is Up, 16 is L-Stick Up and 6 is Cross; the last argument 0 is the primary slot. The
// defaults give Up and L-Stick Up the same key, so both sides of the pair have to be marked.
TEST(KeyboardTable, DefaultKeysSharedByUpAndLStickUpAreMarked) {
    Fixture f;
    EXPECT_TRUE(psx_key_slot_duplicate(f.m.get(), 0, 0));
    EXPECT_TRUE(psx_key_slot_duplicate(f.m.get(), 16, 0));
    EXPECT_FALSE(psx_key_slot_duplicate(f.m.get(), 6, 0)) << "Cross has a key of its own";
    char tip[512];
    psx_key_slot_tooltip(f.m.get(), 0, 0, tip, sizeof tip);
    const std::string text = tip;
    EXPECT_NE(text.find("Primary bind: Up\nAlso bound to: "), std::string::npos) << text;
    EXPECT_NE(text.find("L-Stick Up"), std::string::npos) << text;
    // 15 is the length of "Also bound to: ", so this is where the list starts. The list has to end
    // in a line break after fewer than 160 characters; with no line break find returns npos and
    // the check fails.
    const size_t list = text.find("Also bound to: ") + 15;
    EXPECT_LT(text.find('\n', list) - list, 160u);
}

// Puts the mouse on the primary slot of the keyboard table's first row in column 1 (Cross).
bool hover_cross_primary(Fixture& f, const std::function<void()>& body) {
    ImGuiTable* t = table_in("cfg_binds", "psx_key_binds");
    // Column index 1 is the second column, so a card too narrow for two columns has no such slot.
    if (!t || t->ColumnsCount < 2) return false;
    // The column's width less two slots of 112, the gap of 6 and 16 more is the space in front of
    // the slots. Adding 56, half a slot, then lands in the middle of the first one.
    const float g = psx_keyboard_column_width(f.m.get()) - (112.0f + 6.0f + 112.0f + 16.0f);
    ImGui::GetIO().MousePos = ImVec2(t->Columns[1].WorkMinX + g + 56.0f, t->OuterRect.Min.y + 10.0f);
    f.frame(body);
    // The second frame is drawn with the mouse already at rest there, so the hover state has
    // settled.
    f.frame(body);
    // Says only that some item is hovered. That it is Cross shows in the tests, where key_label[6]
    // changes.
    return GImGui->HoveredId != 0;
}

// Press and release need a frame each, because ImGui detects a click from the change between
// frames. The mouse stays where hover_cross_primary put it.
void right_click(Fixture& f, const std::function<void()>& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[1] = true;
    f.frame(body);
    io.MouseDown[1] = false;
    f.frame(body);
}

// Index 6 is Cross. The same right click is made three times: during a capture it has to leave the
// key alone, afterwards it clears it, and on the now empty slot it has to leave the bind file as
// it was.
TEST(KeyboardTable, RightClickClearsABoundSlotButNotDuringACapture) {
    Fixture f;
    auto card = [&] { cfg_card_binds(f.m.get(), &f.h.theme, 0); };
    const std::string cross = f.m->key_label[6];
    // The slot must be bound to begin with, otherwise clearing it would prove nothing.
    ASSERT_NE(cross, "(unbound)");
    f.draw(card);
    ASSERT_TRUE(hover_cross_primary(f, card));

    launcher_model_begin_capture_slot(f.m.get(), 0, 0);
    right_click(f, card);
    EXPECT_EQ(std::string(f.m->key_label[6]), cross) << "a capture runs";
    // The capture has to end before the next click, which is expected to clear the slot.
    launcher_model_cancel_capture(f.m.get());

    right_click(f, card);
    EXPECT_EQ(std::string(f.m->key_label[6]), "(unbound)");
    const std::string ini = vdz_test::read_file(f.keybinds);
    right_click(f, card);
    EXPECT_EQ(vdz_test::read_file(f.keybinds), ini) << "an unbound slot stays as it is";
    // Moves the mouse off the display, so nothing stays hovered.
    ImGui::GetIO().MousePos = ImVec2(-1, -1);
}

// A null path stands for a cancelled file request and leaves the message line empty. A file that
// is no bind profile gets a message, and in neither case may a key change.
TEST(ProfileLoad, ARejectedOrCancelledFileChangesNoKey) {
    Fixture f;
    const std::string cross = f.m->key_label[6];
    f.frame([] {});
    psx_profile_load_answer(f.m.get(), 0, nullptr);
    EXPECT_STREQ(psx_profile_load_line(), "") << "a cancelled request shows nothing";
    const std::string junk = (f.dir / "junk.ini").string();
    vdz_test::write_file(junk, "this is not a bind file\n");
    psx_profile_load_answer(f.m.get(), 0, junk.c_str());
    EXPECT_STREQ(psx_profile_load_line(), "Not a keybinds profile; keys unchanged.");
    EXPECT_EQ(std::string(f.m->key_label[6]), cross);
}

// A software gamepad for the tests that need a device. An id of 0 means attaching failed: the
// tests assert on it and the destructor then skips the detach. Tests declare it ahead of the
// Fixture, so it is destroyed last and the input system is still up while the Fixture goes away.
struct VirtualPad {
    int32_t id = 0;
    VirtualPad() {
        EXPECT_TRUE(pf::gamepad_start()) << pf::last_error();
        id = pf::virtual_gamepad_attach({"Test Pad", 0x1234, 0x0077});
    }
    ~VirtualPad() {
        if (id) pf::virtual_gamepad_detach(id);
        launcher_input_shutdown();
    }
    void hold(int button, bool down) {
        pf::virtual_gamepad_set_button(id, button, down);
        // The update makes the new button state visible to later reads; without it the pad would
        // still look as before.
        pf::gamepad_update();
    }
};

// If a button is still down when Map All starts, it would be taken at once as the input for Up.
// The editor therefore sets wait_pad_rest and asks for a release first, and the first capture
// listens only once the pad is at rest.
TEST(GamepadTable, MapAllWaitsForAHeldPadToBeReleased) {
    VirtualPad pad;
    ASSERT_NE(pad.id, 0);
    Fixture f;
    LauncherPadDevice devices[8];
    const int n = launcher_input_poll(devices, 8, 0);
    ASSERT_GE(n, 1);
    controller_panel_set_host_pads(devices, n);
    f.m->settings.input_source[0] = kSourceGamepad;
    copy_str(f.m->settings.input_guid[0], sizeof f.m->settings.input_guid[0], devices[0].guid);
    // Player 1 is tied to the virtual pad by its instance id, the same id that is passed to the
    // settle calls below.
    f.m->pad_index[0] = pad.id;
    // Held before Map All is clicked; this is what brings up the release prompt.
    pad.hold(0, true);
    auto card = [&] { cfg_card_binds(f.m.get(), &f.h.theme, 0); };
    f.draw(card);
    ASSERT_NE(table_in("cfg_binds", "psx_pad_binds"), nullptr);
    ASSERT_TRUE(f.click("cfg_binds", "Map All Bindings", card));
    ASSERT_TRUE(f.m->capture_active);
    f.frame(card);
    EXPECT_TRUE(f.shows("[ release button... ]")) << f.log;
    EXPECT_TRUE(f.shows("Release Button (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All")) << f.log;
    // Settling while the button is down must change nothing. After the release the same call
    // clears the flag, and the next frame asks for Up, the first button of the profile.
    binding_editor_settle_pad_rest(f.m.get(), pad.id);
    EXPECT_TRUE(f.m->wait_pad_rest) << "still held";
    pad.hold(0, false);
    binding_editor_settle_pad_rest(f.m.get(), pad.id);
    f.frame(card);
    EXPECT_FALSE(f.m->wait_pad_rest);
    EXPECT_TRUE(f.shows("[ press a button... ]")) << f.log;
    EXPECT_TRUE(f.shows("Map an input to Up (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All")) << f.log;
    launcher_model_cancel_capture(f.m.get());
}

// Each frame the editor opens the capture for the next button once the last has ended, so a closed
// capture moves the run on by one. The buttons have to come in order, 0 to 11, and afterwards step
// and player both read -1, meaning no run.
TEST(AutoMap, TwelveButtonProfileEndsAfterTheTwelfthCaptureAndEscapeStopsIt) {
    Fixture f(&kSystemProfileSnes);
    auto card = [&] { cfg_card_binds(f.m.get(), &f.h.theme, 0); };
    f.draw(card);
    ASSERT_TRUE(f.click("cfg_binds", "Auto Map All", card));
    int captures = 0;
    // The frame limit ends the loop if the run never finishes; twelve captures fit well within 40
    // frames.
    for (int frame = 0; frame < 40 && binding_editor_auto_map_step() >= 0; ++frame) {
        f.frame(card);
        if (f.m->capture_active) {
            EXPECT_EQ(f.m->capture_button, captures);
            ++captures;
            launcher_model_cancel_capture(f.m.get()); // the loop delivered a key
        }
    }
    EXPECT_EQ(captures, 12);
    EXPECT_EQ(binding_editor_auto_map_step(), -1);
    EXPECT_EQ(binding_editor_auto_map_player(), -1);

    f.draw(card);
    ASSERT_TRUE(f.click("cfg_binds", "Auto Map All", card));
    f.frame(card);
    // Already at 1 or more although the first capture is still open: the step moves on when a
    // capture starts, not when it ends.
    ASSERT_GE(binding_editor_auto_map_step(), 1);
    // A capture that merely ends counts as answered, as in the loop above. Only the Escape key
    // held in the same frame tells the editor to stop the whole run.
    launcher_model_cancel_capture(f.m.get());
    ImGuiIO& io = ImGui::GetIO();
    // ImGui looks Escape up through this map, so the index set in KeysDown has to be the mapped
    // one.
    io.KeyMap[ImGuiKey_Escape] = 27;
    io.KeysDown[27] = true;
    f.frame(card);
    io.KeysDown[27] = false;
    EXPECT_EQ(binding_editor_auto_map_step(), -1);
    EXPECT_EQ(binding_editor_auto_map_player(), -1);
}

// A keyboard player sees the gamepad buttons but cannot use them. A gamepad source with a stored
// device id enables them even though the host pad list is empty.
TEST(SourceCard, Ps1KeyboardPlayerHasThePadButtonsDisabled) {
    Fixture f;
    auto card = [&] { cfg_card_source(f.m.get(), &f.h.theme, 0); };
    f.draw(card);
    EXPECT_TRUE(f.shows("CONTROLLER - PLAYER 1"));
    EXPECT_FALSE(cfg_source_pad_buttons_enabled(f.m.get(), 0));
    ImGuiWindow* w = child("cfg_src");
    ASSERT_NE(w, nullptr);
    const auto swept = layout_test::sweep_click(
        w, w->GetID("Rename Gamepad"), [&] { f.frame(card); }, ImVec2(4.0f, 4.0f), ImVec2(10.0f, 5.0f), true);
    // Disabled means the button was found under the mouse and refused the click, which is
    // different from not being there at all.
    EXPECT_EQ(swept, layout_test::Swept::Disabled);
    f.m->settings.input_source[0] = kSourceGamepad;
    copy_str(f.m->settings.input_guid[0], 40, "03000000de280000ff11000001000000");
    EXPECT_TRUE(cfg_source_pad_buttons_enabled(f.m.get(), 0));
}

// The slider's range depends on the stored value: above 50 it is 0 to 100, otherwise 0 to 50.
// Starting from 75, a press at 40% of the track stores about 40; that value brings the shorter
// range, where the same press stores about 20.
TEST(SourceCard, DeadzoneSliderRangeFollowsTheValue) {
    Fixture f;
    f.m->deadzone_offered = true;
    f.m->settings.deadzone[0] = 75;
    auto card = [&] { cfg_card_source(f.m.get(), &f.h.theme, 0); };
    f.draw(card);
    ImGuiWindow* w = child("cfg_src");
    ASSERT_NE(w, nullptr);
    const ImGuiID dz = w->GetID("##dz");
    // The slider's extent, found by moving the mouse over the card.
    ImGuiIO& io = ImGui::GetIO();
    float y = -1.0f, x0 = 1e9f, x1 = -1.0f;
    // A coarse scan finds one height at which the slider is hovered; the loop after it walks that
    // line pixel by pixel to find both ends. Each position needs a frame of its own, because the
    // hovered ID is worked out while drawing.
    for (float sy = w->Pos.y; sy < w->Pos.y + w->Size.y && y < 0.0f; sy += 4.0f)
        for (float sx = w->Pos.x; sx < w->Pos.x + w->Size.x; sx += 8.0f) {
            io.MousePos = ImVec2(sx, sy);
            f.frame(card);
            if (GImGui->HoveredId != dz) continue;
            y = sy;
            break;
        }
    ASSERT_GE(y, 0.0f);
    for (float sx = w->Pos.x; sx < w->Pos.x + w->Size.x; sx += 1.0f) {
        io.MousePos = ImVec2(sx, y);
        f.frame(card);
        if (GImGui->HoveredId != dz) continue;
        x0 = std::min(x0, sx);
        x1 = std::max(x1, sx);
    }
    ASSERT_GT(x1, x0 + 100.0f);
    // A press at 40% of the track: 0..100 gives about 40; the range is then 0..50, where the
    // same press gives about 20.
    auto press = [&] {
        io.MousePos = ImVec2(x0 + (x1 - x0) * 0.4f, y);
        io.MouseDown[0] = true;
        f.frame(card);
        io.MouseDown[0] = false;
        f.frame(card);
    };
    press();
    // The tolerance is needed because ImGui maps the mouse over the track less the width of the
    // grab, so 40% of the hovered extent is not exactly 40.
    EXPECT_NEAR(f.m->settings.deadzone[0], 40, 3);
    f.frame(card);
    press();
    EXPECT_NEAR(f.m->settings.deadzone[0], 20, 3);
    // The slider works whatever the title offers.
    f.m->deadzone_offered = false;
    // Zero falls in the 0 to 50 range, so the press gives about 20 again.
    f.m->settings.deadzone[0] = 0;
    f.frame(card);
    press();
    EXPECT_FALSE(GImGui->HoveredIdDisabled);
    EXPECT_NEAR(f.m->settings.deadzone[0], 20, 3);
    io.MousePos = ImVec2(-1, -1);
}

// The JogCon option needs a gamepad source and "jogcon" in the pad's name, in any mix of case.
// Mouse speed belongs to the PS1 mouse source, vibration is shown even for the keyboard, and an
// option from another section, such as general.volume, is not shown on this card.
TEST(SourceCard, ControllerOptionsFollowTheSourceAndPadName) {
    Fixture f;
    const char* jog = "controller.experimental_jogcon_force_feedback_invert";
    struct Case {
        int source;
        const char* pad;
        const char* option;
        bool shown;
    };
    for (const Case c :
         {Case{kSourceGamepad, "Namco JOGCON adapter", jog, true}, Case{kSourceGamepad, "jogCon", jog, true},
          Case{kSourceGamepad, "Xbox Pad", jog, false}, Case{kSourceKeyboard, "JogCon", jog, false},
          Case{kSourcePs1Mouse, "", "controller.mouse_speed", true},
          Case{kSourceKeyboard, "", "controller.mouse_speed", false},
          Case{kSourceKeyboard, "", "controller.vibration", true},
          Case{kSourceKeyboard, "", "general.volume", false}}) {
        f.m->settings.input_source[0] = c.source;
        copy_str(f.m->pad_name[0], 64, c.pad);
        EXPECT_EQ(cfg_source_option_shown(f.m.get(), 0, c.option), c.shown) << c.pad << " " << c.option;
    }
}

// An empty or null name is refused with false, and no pad needs to be selected for that.
TEST(SourceCard, AnEmptyRenameDoesNothing) {
    Fixture f;
    EXPECT_FALSE(cfg_rename_commit(f.m.get(), 0, ""));
    EXPECT_FALSE(cfg_rename_commit(f.m.get(), 0, nullptr));
}

TEST(MotionCard, OutputScalesTheRateAndClamps) {
    char line[96];
    cfg_motion_line(0.05f, 1.0f, line, sizeof line);
    EXPECT_STREQ(line, "Output -6 / 1536   Sensor +0.05 rad/s");
    cfg_motion_line(20.0f, 4.0f, line, sizeof line);
    EXPECT_STREQ(line, "Output -1536 / 1536   Sensor +20.00 rad/s");
    Fixture f;
    EXPECT_STREQ(cfg_motion_caption(f.m.get(), nullptr, nullptr), "No gyro controller detected");
}

// The virtual pad is attached without a gyro, so the card has to name that cause and still show a
// zero reading. With the keyboard as source the wording changes to the general one, although the
// pad is still in the host list.
TEST(MotionCard, APadWithoutAGyroSaysSoAndReadsZero) {
    VirtualPad pad;
    ASSERT_NE(pad.id, 0);
    Fixture f;
    LauncherPadDevice devices[8];
    const int n = launcher_input_poll(devices, 8, 1);
    ASSERT_GE(n, 1);
    controller_panel_set_host_pads(devices, n);
    f.m->settings.input_source[0] = kSourceGamepad;
    f.m->pad_index[0] = pad.id;
    f.m->settings.gyro_sensitivity = 1.0f;
    f.m->motion_card = true;
    f.draw([&] { cfg_card_motion(f.m.get(), &f.h.theme, 0); });
    EXPECT_TRUE(f.shows("Selected controller has no gyro sensor")) << f.log;
    // Zero is printed with a plus sign; negating the rate must not turn it into "-0".
    EXPECT_TRUE(f.shows("Output +0 / 1536   Sensor +0.00 rad/s")) << f.log;
    f.m->settings.input_source[0] = kSourceKeyboard;
    f.draw([&] { cfg_card_motion(f.m.get(), &f.h.theme, 0); });
    EXPECT_TRUE(f.shows("No gyro controller detected"));
    // The list is kept outside the model, so it is emptied here before the pad it describes is
    // detached.
    controller_panel_set_host_pads(nullptr, 0);
}

// A mod table with one feature, enabled and declaring camera controls when asked to.
struct CameraMods {
    // Shared by all instances, so a test that turns it off has to turn it on again.
    static inline bool camera = true;
    static int count(void*) { return 1; }
    static int get(void*, int, OstrelLauncherCModFeature* out) {
        *out = OstrelLauncherCModFeature{};
        copy_str(out->id, sizeof out->id, "voxel");
        copy_str(out->package_id, sizeof out->package_id, "demo.voxel");
        out->enabled = 1;
        out->camera_controls = camera ? 1 : 0;
        return 1;
    }
    OstrelLauncherCModProvider table{};
    CameraMods() {
        table.feature_count = count;
        table.feature_get = get;
    }
};

TEST(CameraCard, ShowsForAnEnabledCameraFeatureOnlyForPlayerOne) {
    Fixture f;
    CameraMods mods;
    f.m->mod_provider = &mods.table;
    f.draw([&] { cfg_card_camera(f.m.get(), &f.h.theme, 0); });
    ASSERT_NE(child("cfg_camera"), nullptr);
    EXPECT_TRUE(f.shows("Toggle Voxel 3D"));
    EXPECT_TRUE(f.shows("Right stick up"));
    EXPECT_TRUE(f.shows("Reset Camera Bindings"));
    f.draw([&] { cfg_card_camera(f.m.get(), &f.h.theme, 1); });
    // Checks the text and not the child window, because ImGui keeps a window in its list after it
    // is no longer drawn.
    EXPECT_FALSE(f.shows("3D CAMERA"));
    CameraMods::camera = false;
    f.draw([&] { cfg_card_camera(f.m.get(), &f.h.theme, 0); });
    EXPECT_FALSE(f.shows("3D CAMERA"));
    CameraMods::camera = true;
}

// With ten steps per unit the page leaves out its fast-forward slider; with one step per unit and
// a range of 2 to 5 it shows it. The credits view prints a fixed line until the title supplies a
// text.
TEST(AssistPage, Ps1HostShortcutsWithoutSliderAndCredits) {
    Fixture f;
    static const char* const kNames[] = {"Rewind", "Save states"};
    f.m->assist_action_names = kNames;
    f.m->assist_action_count = 2;
    f.m->bindings_in_settings = true;
    f.m->ff_speed_min = 10;
    f.m->ff_speed_max = 50;
    f.m->ff_speed_steps = 10;
    auto page = [&] { assist_tools_view_draw(f.m.get(), &f.h.theme, 1100.0f); };
    f.draw(page);
    EXPECT_TRUE(f.shows("HOST SHORTCUTS"));
    EXPECT_TRUE(f.shows("Reset Host Shortcuts"));
    EXPECT_FALSE(f.shows("FAST-FORWARD SPEED"));
    EXPECT_TRUE(f.shows("Controller shortcuts hidden: set Player 1's input source to a gamepad."));
    ImGuiTable* t = table_in("assist_tools_page", "assist_binds");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ColumnsCount, 2);

    f.m->ff_speed_steps = 1;
    f.m->ff_speed_min = 2;
    f.m->ff_speed_max = 5;
    f.draw(page);
    EXPECT_TRUE(f.shows("FAST-FORWARD SPEED")) << "a whole-number speed range gets its slider";

    f.draw([&] { credits_view_draw(f.m.get(), &f.h.theme, 1100.0f); });
    EXPECT_TRUE(f.shows("Credits have not been supplied for this title."));
    f.m->credits = "Music by someone";
    f.draw([&] { credits_view_draw(f.m.get(), &f.h.theme, 1100.0f); });
    EXPECT_TRUE(f.shows("Music by someone"));
}

} // namespace
