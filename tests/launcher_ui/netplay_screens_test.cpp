// The chat panel, the mode chooser, the sign-in view and the "Player Name" dialog in a
// headless ImGui context over the recording fake table; what they draw is read back
// through ImGui's text log, and widgets are found by sweeping the mouse over the window.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "headless_lato.h"
#include "launcher/model/launcher_model.h"
#include "launcher/net/moderation_list.h"
#include "launcher_ui/netplay/chat_panel.h"
#include "launcher_ui/widgets/emoji_display.h"
#include "launcher_ui/netplay/netplay_actions.h"
#include "launcher_ui/netplay/netplay_mode_view.h"
#include "launcher/emoji/emoji.h"
#include "netplay_fake.h"
#include "support/temp_dir.h"

namespace {

using layout_test::drawn_text;
using layout_test::Headless;
using layout_test::Swept;
using netplay_test::chat_line;
using netplay_test::FakeNet;
using netplay_test::model_with;

using layout_test::has;
using layout_test::id_in;

// --- chat panel

struct Chat : ::testing::Test {
    vdz_test::TempDir dir;
    Headless h;
    FakeNet net;
    // Must be declared after `net`: members are built in order, and the reverse order of
    // destruction drops the model before the table it points to.
    std::unique_ptr<LauncherModel> m = model_with(net);
    // The panel passes its context pointer back as the first argument. Here that is the table, and
    // each callback adds the table's own `user`. The slot is looked up at call time, so a test may
    // replace one after the fixture is built.
    ChatPanelIo io{
        &net.t,
        [](void* c, const char* s) {
            return static_cast<OstrelLauncherCNetplay*>(c)->chat_send(static_cast<OstrelLauncherCNetplay*>(c)->user, s);
        },
        [](void* c) {
            return static_cast<OstrelLauncherCNetplay*>(c)->chat_count(static_cast<OstrelLauncherCNetplay*>(c)->user);
        },
        [](void* c, int i, ChatLine* out) {
            return static_cast<OstrelLauncherCNetplay*>(c)->chat_get(static_cast<OstrelLauncherCNetplay*>(c)->user, i,
                                                                     out);
        }};
    int seen = 0;
    uint8_t focus = 0;
    ImVec2 send_at{};
    // The number of chat lines the last frame drew after hiding: 2 when one of three is blocked.
    int shown = 0;

    // The moderation functions take no handle, so their list is shared by the whole process.
    // Loading it from this test's own directory keeps entries of other tests out.
    void SetUp() override { ostrel_moderation_load(dir.path().c_str()); }
    void draw() {
        shown = draw_chat_panel(m.get(), &h.theme, &io, "room_chat", "CHAT", "No messages yet.", "Say something",
                                "Chat is not available in this room.", m->np_chat_input, &seen, &focus);
        // Reads the last item submitted, so it gives the centre of the send button only as long as
        // the panel draws that button last. An item from x 100 to x 140 gives 120.
        send_at = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) * 0.5f,
                         (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) * 0.5f);
    }
    // The first frame is needed to learn where the button is: `send_at` is 0,0 until `draw` has
    // run once, and the text in the input may have changed since.
    void press_send() {
        h.frame([&] { draw(); });
        h.click(send_at, [&] { draw(); });
    }
};

// Takes one line through the three outcomes: trimmed and sent, nothing to send, and refused by the
// table.
TEST_F(Chat, SendTrimsAndClears) {
    copy_str(m->np_chat_input, sizeof m->np_chat_input, "  hi  ");
    press_send();
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0], "hi");
    EXPECT_STREQ(m->np_chat_input, "");

    copy_str(m->np_chat_input, sizeof m->np_chat_input, "   ");
    press_send();
    EXPECT_EQ(net.sent.size(), 1u) << "spaces alone send nothing";

    // The fake adds a refused line to `sent` too, so the refusal is checked through the kept input
    // and the status text.
    net.chat_send_result = -1;
    copy_str(m->np_chat_input, sizeof m->np_chat_input, "later");
    press_send();
    EXPECT_STREQ(m->np_chat_input, "later") << "a refused line stays";
    EXPECT_STREQ(m->np_status, "Chat is not available in this room.");
}

// Hiding goes by account id and spares notices: the notice carries the same "acct-bob" as the
// hidden line, so the account alone cannot decide.
TEST_F(Chat, IgnoredAndBlockedLinesHideNoticesStay) {
    net.chat = {chat_line(1, "Ann", "acct-ann", "hello there"), chat_line(2, "Bob", "acct-bob", "spam spam"),
                chat_line(3, "", "acct-bob", "Bob joined")};
    net.chat[2].notice = 1;
    std::string text = drawn_text(h, [&] { draw(); });
    EXPECT_TRUE(has(text, "spam spam"));
    EXPECT_EQ(seen, 3) << "scrolled to the newest line";
    // The list is changed between two frames with the chat itself untouched, so the panel has to
    // check the level again on each draw.
    ASSERT_EQ(ostrel_moderation_set("acct-bob", "Bob", MODERATION_BLOCKED), 0);
    text = drawn_text(h, [&] { draw(); });
    EXPECT_FALSE(has(text, "spam spam")) << "gone on the next frame";
    EXPECT_TRUE(has(text, "hello there"));
    EXPECT_TRUE(has(text, "Bob joined")) << "notices stay";
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(ostrel_moderation_set("acct-bob", "Bob", MODERATION_NONE), 0);
    text = drawn_text(h, [&] { draw(); });
    EXPECT_TRUE(has(text, "spam spam")) << "back after unblocking";

    net.chat.clear();
    text = drawn_text(h, [&] { draw(); });
    EXPECT_TRUE(has(text, "No messages yet."));
    EXPECT_EQ(seen, 0);
}

TEST(EmojiRestore, SpriteCodePointsBecomeTheirSequence) {
    // The sprite table is global. It must be empty here so that the sprite pushed below gets index
    // 0, and it is emptied again at the end for the tests that follow.
    emoji_cache_clear();
    EmojiSprite s;
    s.text = "\xF0\x9F\x98\x80"; // U+1F600
    s.code_point = kEmojiFirstCodePoint;
    s.ready = true;
    emoji_sprites().push_back(s);
    char out[1024];
    // The character's distance from the first code point is the index into the table: U+E000 gives
    // 0 and finds the sprite. Three bytes become four, so restored text can be longer than its
    // input.
    emoji_restore("a\xEE\x80\x80z", out); // U+E000
    EXPECT_STREQ(out, "a\xF0\x9F\x98\x80z");
    // Index 1 in a table of one sprite: the character is passed through unchanged.
    emoji_restore("\xEE\x80\x81!", out); // U+E001: past the table
    EXPECT_STREQ(out, "\xEE\x80\x81!");
    emoji_restore(nullptr, out);
    EXPECT_STREQ(out, "");
    emoji_restore("ok\xE2", out); // a lead byte without its tail is taken alone
    EXPECT_STREQ(out, "ok\xE2");
    // The 2000 characters are cut to 1023, which with the terminator fills the 1024 bytes of `out`
    // exactly.
    const std::string many(2000, 'x');
    emoji_restore(many.c_str(), out);
    EXPECT_EQ(std::strlen(out), 1023u);
    emoji_cache_clear();
}

TEST_F(Chat, PlayerMenuBlocksAndReports) {
    // This replacement uses no user data and records nothing; the test reads the report fields of
    // the model, not a sent report.
    net.t.report_message = [](void*, const char* const*, int, const char*, const char*) { return 0; };
    // The mode that the "online" card sets.
    m->np_mode = 2;
    ImVec2 name_at{};
    const auto draw_name = [&] {
        ImGui::TextUnformatted("Bob");
        // Read before the menu call, because items drawn by the menu would replace the text as the
        // last item.
        name_at = ImGui::GetItemRectMin();
        np_player_menu(m.get(), &h.theme, "acct-bob", "Bob", "msg-7");
    };
    h.frame(draw_name);
    ImGuiIO& io = ImGui::GetIO();
    // A right click on the name; the menu takes its size over its first frames.
    const auto right_click_name = [&] {
        // Move, press and release each get a frame of their own, so that ImGui sees the mouse over
        // the name before the button goes down, and then a full click. Index 1 is the right
        // button.
        io.MousePos = ImVec2(name_at.x + 4, name_at.y + 4);
        h.frame(draw_name);
        io.MouseDown[1] = true;
        h.frame(draw_name);
        io.MouseDown[1] = false;
        for (int i = 0; i < 3; ++i) h.frame(draw_name);
    };
    right_click_name();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty()) << "a right click opens the menu";
    // The back of the stack is the innermost open popup, here the player menu. Its window is
    // needed to work out the ids of its entries.
    ImGuiWindow* menu = GImGui->OpenPopupStack.back().Window;
    ASSERT_EQ(layout_test::sweep_click(
                  menu, id_in(menu, {"Block Player"}), [&] { h.frame(draw_name); }, ImVec2(4, 4), ImVec2(10, 4)),
              Swept::Clicked);
    EXPECT_EQ(ostrel_moderation_level("acct-bob"), MODERATION_BLOCKED);

    // Choosing an entry closes the menu, so it is opened again and its window looked up afresh. By
    // now the player is blocked, which shows that reporting is still offered then.
    right_click_name();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    menu = GImGui->OpenPopupStack.back().Window;
    ASSERT_EQ(layout_test::sweep_click(
                  menu, id_in(menu, {"Report Message..."}), [&] { h.frame(draw_name); }, ImVec2(4, 4), ImVec2(10, 4)),
              Swept::Clicked);
    EXPECT_TRUE(m->np_report_open);
    // The report takes the message id given to `np_player_menu`, not the text of the message.
    EXPECT_STREQ(m->np_report_message, "msg-7");
    EXPECT_STREQ(m->np_report_name, "Bob");
}

TEST(CountryFlag, OnlyTwoAsciiLettersDraw) {
    Headless h;
    // A digit, three letters, an empty string, and an accented letter plus "x", which is two
    // characters but three bytes.
    for (const char* code : {"U1", "usa", "", "\xC3\xA9x"}) {
        std::string text;
        h.frame([&] {
            ImGui::LogToBuffer();
            np_draw_country_flag(&h.theme, code);
            // The text has to be copied before `LogFinish`, which clears the log buffer.
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        EXPECT_EQ(text, "") << code;
    }
    // With a colour emoji backend the flag is drawn as emoji, else as its bracketed code.
    const bool emoji = ostrel_emoji_backend_available() || ostrel_emoji_flags_has('D', 'E');
    std::string text;
    h.frame([&] {
        ImGui::LogToBuffer();
        // Lower case is accepted and shown in capitals, as the "[DE]" below expects.
        np_draw_country_flag(&h.theme, "de");
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
    });
    EXPECT_EQ(has(text, "[DE]"), !emoji) << text;
    // Holds with and without the emoji backend: the flag must leave some text in the log, not just
    // lack the brackets.
    EXPECT_FALSE(text.empty());
}

// --- mode chooser, sign-in, player name

double g_now = 100.0;
// A plain function over a global, since the clock is installed as a function pointer and so cannot
// carry a fixture with it.
double fake_clock() { return g_now; }

struct Views : ::testing::Test {
    Headless h{ImVec2(1100.0f, 880.0f)};
    FakeNet net;
    std::unique_ptr<LauncherModel> m = model_with(net);
    void SetUp() override {
        netplay_set_ui_clock(fake_clock);
        // The clock value outlives a test, so it goes back to 100.0 here; the times in the tests
        // below count from that.
        g_now = 100.0;
        m->view = kViewNetplayMode;
    }
    // Takes the fake clock out again so that later tests in the process do not run on a stopped
    // time.
    void TearDown() override { netplay_set_ui_clock(nullptr); }
    void draw_mode() { netplay_mode_view_draw(m.get(), &h.theme, 1100.0f); }
    void draw_signin() { signin_view_draw(m.get(), &h.theme, 1100.0f); }
    // Gives the result of the sweep, so a test can tell a card that was clicked from one that is
    // there but disabled. The frame before it is needed because ImGui finds a window by name only
    // once it has been drawn.
    Swept click_online() {
        h.frame([&] { draw_mode(); });
        ImGuiWindow* w = ImGui::FindWindowByName("t");
        return layout_test::sweep_click(
            w, id_in(w, {"online", "##card"}), [&] { h.frame([&] { draw_mode(); }); }, ImVec2(560, 40), ImVec2(40, 20),
            true);
    }
};

// `signin_available` is 0 in a fresh fake, so the card skips the sign-in view. The table is not
// connected either, which is why the status speaks of connecting.
TEST_F(Views, OnlineWithoutSignInGoesToTheLobbyList) {
    EXPECT_EQ(click_online(), Swept::Clicked);
    EXPECT_EQ(m->view, kViewNetplayLobbies);
    EXPECT_EQ(m->np_mode, 2);
    EXPECT_STREQ(m->np_status, "Connecting to lobby server\xE2\x80\xA6");
    // At least one, not an exact number, because the sweep draws as many frames as it needs to
    // find the card.
    EXPECT_GE(net.count("pump"), 1);
}

TEST_F(Views, LanCardChoosesLan) {
    h.frame([&] { draw_mode(); });
    ImGuiWindow* w = ImGui::FindWindowByName("t");
    // Put in after the first frame, so that the empty status at the end must come from the click.
    copy_str(m->np_status, sizeof m->np_status, "old");
    ASSERT_EQ(
        layout_test::sweep_click(
            w, id_in(w, {"lan", "##card"}), [&] { h.frame([&] { draw_mode(); }); }, ImVec2(40, 40), ImVec2(40, 20)),
        Swept::Clicked);
    EXPECT_EQ(m->view, kViewNetplayLobbies);
    EXPECT_EQ(m->np_mode, 1);
    EXPECT_STREQ(m->np_status, "");
}

// The wait runs from the first frame that sees state 1, here at 100.0. At 104.99 only 4.99 s have
// passed and the card is disabled; at 105.0 the full 5 s are reached and it opens the sign-in
// view.
TEST_F(Views, SavedSignInCheckDisablesTheCardForFiveSeconds) {
    net.signin_available = 1;
    net.signin_state = 0;
    h.frame([&] { draw_mode(); }); // resets the check timer
    net.signin_state = 1;
    std::string text = drawn_text(h, [&] { draw_mode(); });
    EXPECT_TRUE(has(text, "Checking your saved sign-in\xE2\x80\xA6"));
    g_now = 104.99;
    EXPECT_EQ(click_online(), Swept::Disabled);
    EXPECT_EQ(m->view, kViewNetplayMode);
    g_now = 105.0;
    text = drawn_text(h, [&] { draw_mode(); });
    EXPECT_TRUE(has(text, "Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest."));
    EXPECT_TRUE(has(text, "Sign in with Discord so your name is yours across sessions."));
    EXPECT_EQ(click_online(), Swept::Clicked);
    EXPECT_EQ(m->view, kViewSignIn) << "offered but not signed in";
}

// State 2 shows the account name and state 3 the failure with the table's error text after the
// dash. The same model is drawn for both, so the line follows the state on each frame.
TEST_F(Views, SignedInAndFailedLines) {
    net.signin_available = 1;
    net.signin_state = 2;
    net.signin_name = "Ada";
    std::string text = drawn_text(h, [&] { draw_mode(); });
    EXPECT_TRUE(has(text, "Signed in as"));
    EXPECT_TRUE(has(text, "Ada"));
    net.signin_state = 3;
    net.signin_error = "denied";
    text = drawn_text(h, [&] { draw_mode(); });
    EXPECT_TRUE(has(text, "Not signed in \xE2\x80\x94 denied"));
}

// The limit is exclusive, unlike the five seconds of the saved sign-in check: 110.0 is exactly 10
// s after the start and shows no button, 110.01 does.
TEST_F(Views, SignInWaitOffersRetryAfterTenSeconds) {
    m->view = kViewSignIn;
    net.signin_available = 1;
    net.signin_state = 0;
    h.frame([&] { draw_signin(); }); // resets the wait timer
    net.signin_state = 1;
    std::string text = drawn_text(h, [&] { draw_signin(); });
    EXPECT_TRUE(has(text, "Waiting for Discord\xE2\x80\xA6"));
    g_now = 110.0;
    EXPECT_FALSE(has(drawn_text(h, [&] { draw_signin(); }), "Retry Discord Sign In")) << "not at exactly 10 s";
    g_now = 110.01;
    EXPECT_TRUE(has(drawn_text(h, [&] { draw_signin(); }), "Retry Discord Sign In"));
    ImGuiWindow* w = ImGui::FindWindowByName("t");
    ASSERT_EQ(layout_test::sweep_click(
                  w, id_in(w, {"Retry Discord Sign In"}), [&] { h.frame([&] { draw_signin(); }); }, ImVec2(20, 100),
                  ImVec2(40, 12)),
              Swept::Clicked);
    EXPECT_EQ(net.count("signin_start"), 1);
    // The fake leaves the state at 1 and the clock still stands at 110.01, so the button can only
    // be gone because the click moved the start of the wait.
    EXPECT_FALSE(has(drawn_text(h, [&] { draw_signin(); }), "Retry Discord Sign In")) << "the wait restarted";

    // Drawing is what moves the model on: the view sees state 2, switches to the lobby list in
    // mode 2 and draws nothing in that frame.
    net.signin_state = 2;
    EXPECT_EQ(drawn_text(h, [&] { draw_signin(); }), "") << "signed in: nothing drawn";
    EXPECT_EQ(m->view, kViewNetplayLobbies);
    EXPECT_EQ(m->np_mode, 2);
}

// Works without any sign-in state set: the way back does not depend on a running attempt.
TEST_F(Views, SignInBackReturnsToTheChooser) {
    m->view = kViewSignIn;
    h.frame([&] { draw_signin(); });
    ImGuiWindow* w = ImGui::FindWindowByName("t");
    ASSERT_EQ(layout_test::sweep_click(
                  w, id_in(w, {"Back"}), [&] { h.frame([&] { draw_signin(); }); }, ImVec2(20, 100), ImVec2(30, 12)),
              Swept::Clicked);
    EXPECT_EQ(m->view, kViewNetplayMode);
}

// Takes the table, model and clock from `Views`, and draws the dialog alone without the view
// behind it.
struct NameDialog : Views {
    void draw() { draw_player_name_dialog(m.get(), &h.theme); }
    // Draws twice before the sweep so that a newly opened dialog can settle its size, then finds
    // it by its title.
    Swept press(const char* label) {
        h.frame([&] { draw(); });
        h.frame([&] { draw(); });
        ImGuiWindow* w = ImGui::FindWindowByName("Player Name");
        // Reached when the dialog is closed; it gives the test a result to fail on before the
        // window pointer is used for an id.
        if (!w) return Swept::Missing;
        return layout_test::sweep_click(
            w, id_in(w, {label}), [&] { h.frame([&] { draw(); }); }, ImVec2(8, 8), ImVec2(20, 8), true);
    }
};

// Cancelling clears both flags, the open one and the one that says the question was asked, and
// leaves netplay for the dashboard.
TEST_F(NameDialog, CancelWithoutANameGoesToTheDashboard) {
    m->np_name_prompt_open = m->np_name_prompted = true;
    ASSERT_EQ(press("Cancel"), Swept::Clicked);
    EXPECT_FALSE(m->np_name_prompt_open);
    EXPECT_FALSE(m->np_name_prompted);
    EXPECT_EQ(m->view, kViewDashboard);
}

// "Old's Lobby" is the default built from the display name "Old", so a rename to "New" turns it
// into "New's Lobby". A lobby name that does not match the default is kept.
TEST_F(NameDialog, SaveRenamesTheDefaultLobbyOrIsRefused) {
    copy_str(m->settings.np_display_name, sizeof m->settings.np_display_name, "Old");
    copy_str(m->np_lobby_name, sizeof m->np_lobby_name, "Old's Lobby");
    copy_str(m->np_name_edit, sizeof m->np_name_edit, "New");
    m->np_name_prompt_open = true;
    // The fake refuses any name now: the dialog stays open with an error and the saved name is
    // still "Old".
    net.name_blocked = 1;
    ASSERT_EQ(press("Save"), Swept::Clicked);
    EXPECT_TRUE(m->np_name_prompt_open);
    EXPECT_STREQ(m->np_name_error, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(m->settings.np_display_name, "Old");
    // The edit field is not filled again: the refusal left "New" in it, and the same text is saved
    // once the table accepts it.
    net.name_blocked = 0;
    ASSERT_EQ(press("Save"), Swept::Clicked);
    EXPECT_FALSE(m->np_name_prompt_open);
    EXPECT_STREQ(m->settings.np_display_name, "New");
    EXPECT_STREQ(m->np_lobby_name, "New's Lobby");
    EXPECT_EQ(net.display_names.back(), "New");

    copy_str(m->np_lobby_name, sizeof m->np_lobby_name, "Friday games");
    copy_str(m->np_name_edit, sizeof m->np_name_edit, "Newer");
    // The accepted save closed the dialog, so each further case has to open it again.
    m->np_name_prompt_open = true;
    ASSERT_EQ(press("Save"), Swept::Clicked);
    EXPECT_STREQ(m->np_lobby_name, "Friday games") << "a typed lobby name stays";

    // An empty name is stopped by the disabled button, before the table would be asked about it.
    m->np_name_edit[0] = '\0';
    m->np_name_prompt_open = true;
    EXPECT_EQ(press("Save"), Swept::Disabled);
}

} // namespace
