// The PS1 menu provider against a recording host: attach, pages, discs, netplay, video
// changes and their restart, pausing, and the keys and pad buttons it takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_menu_host.h"
#include "frontend/imgui_menu/ps1_menu_provider.h"
#include "platform/platform.h"
#include "platform/platform_keys.h"

namespace {

namespace pf = psx::platform;
using menu_host_fake::record;

const PsxMenuProvider& provider() { return *ostrel_ui_psx_menu_provider(); }

// The provider's state belongs to the process, not to the test object. Each test therefore starts
// with an empty record and ends with a detach, so that no menu, pending restart or pause carries
// over into the next.
class Provider : public ::testing::Test {
  protected:
    void SetUp() override { record() = {}; }
    // Also runs after tests that never attached or have already detached, so detaching twice has
    // to be harmless.
    void TearDown() override { provider().detach(provider().context); }

    // Window and OpenGL context are null: these tests look at the model and the host's record, and
    // don't render.
    bool attach(const PsxMenuHost* h) { return provider().attach(provider().context, nullptr, nullptr, h) != 0; }
    bool attach() { return attach(&host_); }
    bool is_open() { return provider().is_open(provider().context) != 0; }
    void toggle() { ostrel_ui_psx_menu_input(OSTREL_RUNTIME_UI_INPUT_MENU); }
    void press(OstrelRuntimeUiInput in) { ostrel_ui_psx_menu_input(static_cast<int>(in)); }
    // Null while nothing is attached, so the helpers below that read through it need a successful
    // attach first.
    OstrelRuntimeUi* ui() { return oui_psx::model(); }

    // The result points into the current model's item array. Look the item up again after another
    // attach, which rebuilds the menu.
    const OstrelRuntimeUiItem* find(const char* id) {
        for (size_t i = 0; i < ui()->desc.item_count; ++i)
            if (std::string(ui()->desc.items[i].id) == id) return &ui()->desc.items[i];
        return nullptr;
    }
    // Starts from -1, a value no item here uses, so a getter that fails without writing also fails
    // the comparison in the caller.
    int value(const char* id) {
        int v = -1;
        EXPECT_TRUE(ui()->desc.get(nullptr, find(id), &v)) << id;
        return v;
    }
    bool enabled(const char* id) { return ostrel_runtime_ui_item_enabled(ui(), find(id)) != 0; }
    // Selects an item by walking its section's page.
    void select(const char* section, const char* id) {
        // A failed ASSERT in a helper returns from the helper only; the calling test carries on
        // with the selection as it was.
        ASSERT_TRUE(ostrel_runtime_ui_open_section(ui(), section)) << section;
        // Rows are matched by address: a page entry and find() both point into the same item
        // array, so equal pointers mean the same item.
        for (size_t row = 0; row < ostrel_runtime_ui_page_entry_count(ui()); ++row)
            if (ostrel_runtime_ui_page_entry(ui(), row, nullptr, 0) == find(id)) {
                // Sets the row directly instead of sending Down presses, so the tests don't depend
                // on how many rows lie above the item. The next press then acts on it.
                ui()->selected_row = row;
                return;
            }
        FAIL() << id << " not on " << section;
    }
    // Labels in the order the section shows them. An unknown section gives an empty list, which
    // fails against any expected page.
    std::vector<std::string> page(const char* section) {
        std::vector<std::string> labels;
        for (size_t s = 0; s < ui()->section_count; ++s) {
            if (std::string(ui()->sections[s]) != section) continue;
            for (size_t n = 0; n < ostrel_runtime_ui_section_item_count(ui(), s); ++n)
                labels.push_back(ostrel_runtime_ui_section_item(ui(), s, n)->label);
        }
        return labels;
    }

    PsxMenuHost host_ = menu_host_fake::host();
};

TEST_F(Provider, TableNamesItself) {
    EXPECT_EQ(provider().version, 1u);
    EXPECT_STREQ(provider().name, "ostrel-ui");
    // The context passed to each call is null, so the provider's functions must not read anything
    // through it.
    EXPECT_EQ(provider().context, nullptr);
}

TEST_F(Provider, AttachBuildsTheGameMenuPages) {
    ASSERT_TRUE(attach());
    EXPECT_STREQ(ui()->desc.title, "Game menu");
    // Copied into strings so that the comparison is of text, not of pointers.
    std::vector<std::string> sections(ui()->sections, ui()->sections + ui()->section_count);
    EXPECT_EQ(sections, (std::vector<std::string>{"Display", "System", "Graphics", "Disc"}));
    EXPECT_EQ(page("Display"), (std::vector<std::string>{"Fullscreen"}));
    EXPECT_EQ(page("System"),
              (std::vector<std::string>{"Resume game", "Pause in menu", "Return to launcher", "Quit game"}));
    EXPECT_EQ(page("Graphics"), (std::vector<std::string>{"Render thread"}));
    EXPECT_EQ(page("Disc"), (std::vector<std::string>{"Selected disc", "Insert disc and resume"}));
}

TEST_F(Provider, BadHostsAreRefusedAndTheOldMenuKept) {
    record().discs = 1;
    ASSERT_TRUE(attach());
    // Keeps the model's address: a refused attach must leave this very object in place, not an
    // equal new one.
    OstrelRuntimeUi* first = ui();
    // The highest disc number follows the roster, so one disc gives 1, and three discs after the
    // second attach below give 3.
    EXPECT_EQ(find("media.disc")->max, 1);

    PsxMenuHost v2 = menu_host_fake::host(2);
    EXPECT_FALSE(attach(&v2));
    EXPECT_FALSE(attach(nullptr));
    EXPECT_EQ(ui(), first);

    // A second good attach rebuilds the menu with the new roster's bound.
    record().discs = 3;
    // The roster is read during attach, so changing the record alone would leave the old bound of
    // 1.
    ASSERT_TRUE(attach());
    EXPECT_EQ(find("media.disc")->max, 3);
}

TEST_F(Provider, OpeningWithThreeDiscsSelectsTheMountedOne) {
    record().discs = 3;
    record().mounted = 2;
    ASSERT_TRUE(attach());
    toggle();
    ASSERT_TRUE(is_open());
    EXPECT_STREQ(ui()->desc.subtitle, "Mounted: Disc 2");
    // The choice starts at the mounted disc rather than at disc 1, so confirming without a change
    // refers to the disc already in use.
    EXPECT_EQ(value("media.disc"), 2);
    EXPECT_EQ(ui()->in_section, 0u) << "the section list, first section highlighted";
    EXPECT_EQ(ui()->current_section, 0u);

    select("Disc", "media.disc");
    press(OSTREL_RUNTIME_UI_INPUT_RIGHT);
    EXPECT_EQ(value("media.disc"), 3);
    press(OSTREL_RUNTIME_UI_INPUT_RIGHT);
    // A second Right at the last disc stays there; the value doesn't wrap round to 1.
    EXPECT_EQ(value("media.disc"), 3);
    // The setter guards the range too, not only the keys: with three discs 1 to 3 are valid, so 4
    // and 0 both return 0 and leave the value at 3.
    EXPECT_EQ(ui()->desc.set(nullptr, find("media.disc"), 4), 0);
    EXPECT_EQ(ui()->desc.set(nullptr, find("media.disc"), 0), 0);
    EXPECT_EQ(value("media.disc"), 3);
}

TEST_F(Provider, WithoutARosterTheSubtitleSaysSo) {
    ASSERT_TRUE(attach());
    toggle();
    EXPECT_STREQ(ui()->desc.subtitle, "No disc roster configured");
    EXPECT_FALSE(enabled("media.disc"));
    EXPECT_FALSE(enabled("media.insert"));
}

TEST_F(Provider, NetplayDisablesDiscsAndKeepsTheGameRunning) {
    // Two discs with one mounted would normally enable both disc items, so it must be the netplay
    // flag that disables them.
    record().discs = 2;
    record().mounted = 1;
    record().netplay = 1;
    record().pause_answer = 0;
    ASSERT_TRUE(attach());
    toggle();
    EXPECT_FALSE(enabled("media.disc"));
    EXPECT_FALSE(enabled("media.insert"));
    EXPECT_EQ(oui_psx::status_line(), "Online: the game keeps running");
    toggle();
    // Only the request, 1, is recorded. Sending a 0 on closing would release a pause the menu
    // never held.
    EXPECT_EQ(record().pause_calls, (std::vector<int>{1})) << "a refused pause is not released";
}

TEST_F(Provider, PauseIsTakenWhileOpenAndReleasedOnClose) {
    ASSERT_TRUE(attach());
    toggle();
    toggle();
    EXPECT_EQ(record().pause_calls, (std::vector<int>{1, 0}));

    // Turning "Pause in menu" off while open releases at once; on again takes it again.
    toggle();
    select("System", "system.pause_in_menu");
    press(OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    EXPECT_EQ(value("system.pause_in_menu"), 0);
    press(OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    toggle();
    // In pairs: 1, 0 from the first opening and closing; 1 from opening again and 0 from switching
    // the option off; 1 from switching it on and 0 from closing. Each pause taken is released
    // once.
    EXPECT_EQ(record().pause_calls, (std::vector<int>{1, 0, 1, 0, 1, 0}));
}

TEST_F(Provider, RenderThreadWithARestartBitRestartsOnceOnClose) {
    // The fake host gives this answer to each settings change; the 4 in it is the bit that asks
    // for a restart.
    record().apply_answer = 4;
    ASSERT_TRUE(attach());
    toggle();
    select("Graphics", "graphics.render_thread");
    press(OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    ASSERT_EQ(record().applied.size(), 1u);
    EXPECT_EQ(record().applied[0].render_thread, 1);
    EXPECT_EQ(oui_psx::status_line(), "Applies with a quick restart when you close the menu");
    toggle();
    // The restart waits until the menu closes, so several changes can share one. Exit code 2 asks
    // for it; the quit and launcher items send 0 and 1.
    EXPECT_EQ(record().exits, (std::vector<int>{2}));
    toggle();
    toggle();
    // Asking clears the pending restart, so opening and closing again without a change adds no
    // second 2.
    EXPECT_EQ(record().exits, (std::vector<int>{2})) << "asked once";
}

TEST_F(Provider, ChangesThatWaitForTheMatchSaySo) {
    // The top bit makes this answer a negative int, -2147483648. The provider has to test it as a
    // bit; taking any negative value for an error would lose the message below.
    record().apply_answer = static_cast<int>(0x80000000u);
    ASSERT_TRUE(attach());
    toggle();
    select("Display", "display.fullscreen");
    // Right switches an on/off item, as Confirm does in the render thread test.
    press(OSTREL_RUNTIME_UI_INPUT_RIGHT);
    EXPECT_EQ(record().applied.back().fullscreen, 1);
    EXPECT_EQ(oui_psx::status_line(), "Applies after the match");
    toggle();
    // Waiting for the match is not a restart request, so closing must not end the session.
    EXPECT_TRUE(record().exits.empty());
}

TEST_F(Provider, InsertingADisc) {
    // One answer of the host to an insert request and what the player then sees. Only 0 is
    // success; 3 has its own message, and other values, positive or negative, share the general
    // one.
    struct Case {
        int answer;
        const char* status; // null: the menu closes
    } cases[] = {
        {0, nullptr},
        {3, "Disc changes are unavailable in this game mode."},
        {1, "That disc could not be inserted."},
        {-1, "That disc could not be inserted."},
    };
    for (const Case& c : cases) {
        // SetUp ran only once for the whole loop, so each case clears the record itself; otherwise
        // the inserts would pile up and the list below would not be {2}.
        record() = {};
        record().discs = 3;
        record().mounted = 1;
        record().insert_answer = c.answer;
        ASSERT_TRUE(attach());
        toggle();
        select("Disc", "media.disc");
        // The choice starts at mounted disc 1, and one Right makes it 2, the number expected in
        // the insert request.
        press(OSTREL_RUNTIME_UI_INPUT_RIGHT);
        select("Disc", "media.insert");
        press(OSTREL_RUNTIME_UI_INPUT_CONFIRM);
        // The host is asked in each case. Its answer decides only what happens afterwards.
        EXPECT_EQ(record().inserts, (std::vector<int>{2})) << c.answer;
        if (!c.status) {
            EXPECT_FALSE(is_open());
        } else {
            EXPECT_TRUE(is_open());
            EXPECT_EQ(oui_psx::status_line(), c.status);
        }
        // A refused insert leaves the menu open, so without this the next case's toggle would
        // start from an attached, open menu.
        provider().detach(provider().context);
    }
}

TEST_F(Provider, InsertWithoutAPathFallsBack) {
    record().discs = 2;
    // The host is still accepted without this callback. Only inserting is affected: the menu finds
    // no path and reports that instead of calling the host.
    host_.disc_path = nullptr;
    ASSERT_TRUE(attach());
    toggle();
    select("Disc", "media.insert");
    press(OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    EXPECT_TRUE(record().inserts.empty());
    EXPECT_EQ(oui_psx::status_line(), "No valid disc is selected, or disc changes are unavailable.");
}

TEST_F(Provider, QuitAndLauncherAskTwiceThenExit) {
    ASSERT_TRUE(attach());
    toggle();
    select("System", "system.quit");
    press(OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    // The first Confirm only arms the item; the second one acts and closes the menu.
    EXPECT_TRUE(is_open()) << "the first press shows the prompt";
    press(OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    EXPECT_FALSE(is_open());
    toggle();
    select("System", "system.return_to_launcher");
    press(OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    press(OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    // Quit sends 0 and the launcher item 1, in the order chosen. Asking to exit doesn't detach the
    // menu, which is why it could be opened again in between.
    EXPECT_EQ(record().exits, (std::vector<int>{0, 1}));
}

TEST_F(Provider, DetachRunsAPendingRestartAndForgetsTheMenu) {
    record().apply_answer = 4;
    ASSERT_TRUE(attach());
    toggle();
    select("Graphics", "graphics.render_thread");
    press(OSTREL_RUNTIME_UI_INPUT_CONFIRM);
    // The menu is still open here, so the restart can't have been sent by closing it; detaching
    // has to deliver it.
    provider().detach(provider().context);
    EXPECT_EQ(record().exits, (std::vector<int>{2}));
    EXPECT_EQ(ui(), nullptr);
    EXPECT_FALSE(is_open());
    toggle(); // nothing attached: nothing happens
    EXPECT_FALSE(is_open());
}

// A button event from one fixed gamepad, id 1, so that the chord tests see both buttons come from
// the same pad.
pf::Event pad(int button, bool down) {
    pf::Event e;
    e.kind = down ? pf::EventKind::GamepadButtonDown : pf::EventKind::GamepadButtonUp;
    e.gamepad_id = 1;
    e.button = button;
    return e;
}

// Fills in the key code, modifiers and repeat flag; the scan code keeps the event's default.
pf::Event key(const char* name, bool repeat = false, uint16_t modifiers = 0) {
    pf::Event e;
    e.kind = pf::EventKind::KeyDown;
    e.key = pf::keycode_from_name(name);
    e.modifiers = modifiers;
    e.repeat = repeat;
    return e;
}

// Returns 1 when the menu took the event and 0 when it is left to the game, which is what most of
// the tests below check.
int send(const pf::Event& e) { return provider().event(provider().context, &e); }

// SDL's gamepad button numbers; south is Cross on a PlayStation pad.
constexpr int kBack = 4, kLeftStick = 7, kSouth = 0;

TEST_F(Provider, BackAndLeftStickChordToggles) {
    ASSERT_TRUE(attach());
    EXPECT_EQ(send(pad(kBack, true)), 0) << "Back alone with the menu closed is the game's";
    EXPECT_EQ(send(pad(kLeftStick, true)), 1);
    EXPECT_TRUE(is_open());
    // Back is still held here, so pressing the stick anew completes the chord again and closes the
    // menu.
    send(pad(kLeftStick, false));
    send(pad(kLeftStick, true));
    EXPECT_FALSE(is_open());
    // Letting go of a chord button must not count as another toggle.
    send(pad(kBack, false));
    EXPECT_FALSE(is_open());
    // Back pressed while the stick is held toggles as well.
    EXPECT_EQ(send(pad(kBack, true)), 1);
    EXPECT_TRUE(is_open());
}

TEST_F(Provider, PadButtonsDriveTheOpenMenu) {
    ASSERT_TRUE(attach());
    // The same press goes to the game while the menu is closed and to the menu once it is open.
    EXPECT_EQ(send(pad(kSouth, true)), 0);
    toggle();
    EXPECT_EQ(send(pad(kSouth, true)), 1);
    EXPECT_EQ(ui()->in_section, 1u) << "Cross enters the highlighted section";
    // The release is taken as well, so the game doesn't see a button come up whose press it never
    // got.
    EXPECT_EQ(send(pad(kSouth, false)), 1);
    EXPECT_EQ(send(pad(9, true)), 1) << "other buttons are swallowed";
}

TEST_F(Provider, F10AndCtrlLToggleButNotOnRepeat) {
    ASSERT_TRUE(attach());
    EXPECT_EQ(send(key("F10")), 1);
    EXPECT_TRUE(is_open());
    // A repeat doesn't toggle. The 1 comes from the open menu taking keys in general; the same
    // event further down, with the menu closed, returns 0.
    EXPECT_EQ(send(key("F10", true)), 1) << "swallowed while open";
    EXPECT_TRUE(is_open());
    // 0x0040 is left Ctrl and 0x0080, used at the end, right Ctrl.
    EXPECT_EQ(send(key("L", false, 0x0040)), 1);
    EXPECT_FALSE(is_open());
    EXPECT_EQ(send(key("F10", true)), 0);
    EXPECT_FALSE(is_open());
    EXPECT_EQ(send(key("L")), 0) << "a plain L is the game's";
    EXPECT_EQ(send(key("L", false, 0x0080)), 1) << "either Ctrl";
    EXPECT_TRUE(is_open());
}

TEST_F(Provider, HeldArrowsRepeat) {
    ASSERT_TRUE(attach());
    toggle();
    EXPECT_EQ(ui()->current_section, 0u);
    send(key("Down"));
    send(key("Down", true));
    send(key("Down", true));
    // One press and two repeats move the highlight from 0 to 3, the last of the four sections.
    // Unlike the toggle keys, the arrows do act on repeats.
    EXPECT_EQ(ui()->current_section, 3u);
    send(key("Return"));
    EXPECT_EQ(ui()->in_section, 1u);
    // Escape inside a section goes back to the section list and leaves the menu open, as the
    // swallowed A below confirms.
    send(key("Escape"));
    EXPECT_EQ(ui()->in_section, 0u);
    EXPECT_EQ(send(key("A")), 1) << "other keys are swallowed while open";
}

TEST_F(Provider, OtherEventsAreSwallowedOnlyWhileOpen) {
    ASSERT_TRUE(attach());
    pf::Event axis;
    axis.kind = pf::EventKind::GamepadAxisMotion;
    axis.axis = 0;
    // Far from the centre of the axis's range of about 32767, so this is a real deflection and not
    // noise a dead zone could drop.
    axis.axis_value = 20000;
    pf::Event text;
    text.kind = pf::EventKind::TextInput;
    pf::Event quit;
    quit.kind = pf::EventKind::Quit;
    EXPECT_EQ(send(axis), 0);
    EXPECT_EQ(send(text), 0);
    toggle();
    EXPECT_EQ(send(axis), 1);
    EXPECT_EQ(send(text), 1);
    EXPECT_EQ(send(quit), 0) << "the host still sees the window closing";
    // A null event is simply not taken, even with the menu open.
    EXPECT_EQ(provider().event(provider().context, nullptr), 0);
}

TEST_F(Provider, NothingHappensUnattached) {
    pf::Event e = key("F10");
    EXPECT_EQ(send(e), 0);
    EXPECT_FALSE(is_open());
    // Opening needs a model, so without an attach this changes nothing, just as F10 above does.
    provider().set_open(provider().context, 1);
    EXPECT_FALSE(is_open());
    // There is no result to check; the call has to return without touching OpenGL, for which this
    // fixture creates no context.
    provider().draw(provider().context, 640, 480); // no model: nothing drawn, no GL needed
}

} // namespace
