/*
 * Draws the way into online play and holds the clock and timers behind it. Each frame a view pumps
 * the service table, reads its sign-in state as a number and picks what to show. The chooser leads
 * to the lobby view directly for LAN, guests and signed-in players, and to the sign-in view
 * otherwise; that view moves on by itself once the state becomes 2. The name dialog sits apart: it
 * reads the same state but does not pump, and it saves either to the account or to the local
 * settings. The service table may be null and its callbacks are optional, so they are tested
 * before use.
 */
#include "launcher_ui/netplay/netplay_mode_view.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher_ui/widgets/emoji_display.h"
#include "launcher_ui/netplay/netplay_actions.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace {

const char* T(const char* s) { return launcher_i18n_text(s); }

double imgui_clock() { return ImGui::GetTime(); }
// The sign-in views read time through this pointer, so a substituted clock drives the 5 and 10
// second waits without real time passing.
NetplayUiClock s_clock = imgui_clock;

// Both hold the time at which state 1 was first drawn, and 0.0 means not running. Each view stamps
// its own timer once and zeroes it when it next draws in another state, so a new attempt gets a
// full wait.
double g_signin_check_started = 0.0;
double g_signin_wait_started = 0.0;

const char* const kConnecting = "Connecting to lobby server\xE2\x80\xA6";
const char* const kChecking = "Checking your saved sign-in\xE2\x80\xA6";
const char* const kWaiting = "Waiting for Discord\xE2\x80\xA6";
const char* const kOnlineSignIn =
    "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
const char* const kNameRejected = "That name can't be used. Please pick another one.";

// Callers get null when netplay is switched off, even if a table is set, so one null test covers
// both cases.
const OstrelLauncherCNetplay* table_of(const LauncherModel* m) {
    return m->netplay_enabled && m->netplay ? m->netplay : nullptr;
}

// The values as used here: 0 is idle or no table, 1 is a check or sign-in under way, 2 is signed
// in, 3 is failed with an error text to show. A non-zero result therefore proves that the table
// exists.
int signin_state(const OstrelLauncherCNetplay* t) { return t && t->signin_state ? t->signin_state(t->user) : 0; }

// Requires signin_state as well, so that sign-in is not offered when its progress could not be
// read. True also means t is non-null, which the callers rely on when they use np without another
// test.
bool signin_offered(const OstrelLauncherCNetplay* t) {
    return t && t->signin_state && t->signin_available && t->signin_available(t->user);
}

// Turns a missing table, callback or result into an empty string, so callers can test *s directly.
// The callback is read from the table before this runs, so a caller whose table may be null has to
// guard that argument itself.
const char* text_of(const OstrelLauncherCNetplay* t, const char* (*fn)(void*)) {
    const char* s = t && fn ? fn(t->user) : nullptr;
    return s ? s : "";
}

// Shared by the chooser and the sign-in view. np_mode is 2 here and 1 for LAN, which is what
// separates the two uses of the one lobby view. The list flag is cleared so that a request from an
// earlier visit does not carry over.
void go_online(LauncherModel* m) {
    m->np_mode = 2;
    m->np_list_requested = false;
    copy_str(m->np_status, sizeof m->np_status, kConnecting);
    launcher_model_set_view(m, kViewNetplayLobbies);
}

} // namespace

// Writes the choice straight into the settings. An index outside the list shows an empty preview
// and stays as it is until the player picks an entry.
void np_display_combo(LauncherModel* m) {
    if (!m->netplay_options || m->netplay_option_count < 2) return;
    int& v = m->settings.netplay_view;
    const int n = m->netplay_option_count;
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo(T("Your display##netplay_view"), v >= 0 && v < n ? m->netplay_options[v] : "")) {
        for (int i = 0; i < n; ++i)
            if (ImGui::Selectable(m->netplay_options[i], i == v)) v = i;
        ImGui::EndCombo();
    }
    item_tooltip(T("Only changes your view. Other players can use a different size."));
    ImGui::Spacing();
}

namespace {

void signed_in_line(const LauncherTheme& t, const char* name) {
    char disp[128];
    emoji_display(name, disp, sizeof disp);
    ImGui::TextColored(theme_vec4(t.text_dim), "%s", T("Signed in as"));
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::TextColored(theme_vec4(t.good), "%s", disp);
}

} // namespace

// Start times already stored are not converted, so change the clock while neither timer is
// running; otherwise a wait is measured between two different clocks.
void netplay_set_ui_clock(NetplayUiClock clock) { s_clock = clock ? clock : imgui_clock; }
double netplay_ui_now() { return s_clock(); }

void netplay_mode_view_draw(LauncherModel* m, const LauncherTheme* th, float) {
    if (!m || !th) return;
    const LauncherTheme& t = *th;
    np_display_combo(m);
    const OstrelLauncherCNetplay* np = table_of(m);
    // Comes before the state is read, so that this frame draws what the pump has just brought in.
    if (np && np->pump) np->pump(np->user);
    ImGui::TextColored(theme_vec4(t.highlight), "%s", T("NETPLAY"));
    ImGui::Spacing();
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(avail, 760.0f));
    ImGui::TextColored(theme_vec4(t.text_dim), "%s",
                       T("How do you want to play? You can change this any time by coming back here."));
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, 18.0f));

    // Both cards and the 24 unit gap have to fit side by side. With 1000 available each is 420
    // wide, 864 in all; with 800 each is 385, 794 in all.
    const float w = avail > 900.0f ? 420.0f : (avail - 30.0f) * 0.5f;
    // Kept because drawing a card moves the cursor: the second card and the status line are both
    // placed relative to this point.
    const ImVec2 top = ImGui::GetCursorPos();
    if (np_mode_card(th, "lan", "LAN / Direct IP",
                     "Play with someone on your network, or connect straight to an address they give you. No "
                     "account, no lobby server.",
                     false, w)) {
        m->np_mode = 1;
        m->np_list_requested = false;
        m->np_status[0] = '\0';
        launcher_model_set_view(m, kViewNetplayLobbies);
    }

    // The chooser offers sign-in only when it can also start one.
    const bool offered = signin_offered(np) && np->signin_start;
    const int state = signin_state(np);
    const double now = s_clock();
    bool checking = false, disabled = false;
    const char* body;
    if (offered && state == 1) {
        // The card is held back only for the first 5 seconds of a check. If it starts at 12.0, the
        // card is disabled until 17.0 and then becomes clickable though the state is still 1, so a
        // slow service cannot block the player.
        if (g_signin_check_started == 0.0) g_signin_check_started = now;
        checking = true;
        disabled = now - g_signin_check_started < 5.0;
        body = disabled ? kChecking : kOnlineSignIn;
    } else {
        g_signin_check_started = 0.0;
        body = offered ? kOnlineSignIn
                       : "Find players on the lobby server. This server does not offer sign-in, so you will play "
                         "as a guest.";
    }
    ImGui::SetCursorPos(ImVec2(top.x + w + 24.0f, top.y));
    if (disabled) ImGui::BeginDisabled();
    const bool online = np_mode_card(th, "online", "Online Netplay", body, true, w);
    if (disabled) ImGui::EndDisabled();
    // Tests disabled again, so that no click counts during the hold, whatever the card returns.
    // Without sign-in on offer the player goes on as a guest; with it, only state 2 skips the
    // sign-in view.
    if (online && !disabled) {
        if (!offered || state == 2)
            go_online(m);
        else
            launcher_model_set_view(m, kViewSignIn);
    }

    ImGui::SetCursorPos(ImVec2(top.x, top.y + 190.0f));
    if (offered && state == 2) {
        signed_in_line(t, text_of(np, np->signin_name));
    } else if (checking) {
        ImGui::TextColored(
            theme_vec4(t.text_dim), "%s",
            disabled ? T(kChecking) : T("Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest."));
    } else if (offered && state == 3) {
        const char* err = text_of(np, np->signin_error);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 760.0f);
        ImGui::TextColored(theme_vec4(t.warn), "Not signed in%s%s", *err ? " \xE2\x80\x94 " : "", err);
        ImGui::PopTextWrapPos();
    }
}

void signin_view_draw(LauncherModel* m, const LauncherTheme* th, float) {
    if (!m || !th) return;
    const LauncherTheme& t = *th;
    const OstrelLauncherCNetplay* np = table_of(m);
    int state = 0;
    if (np) {
        if (np->pump) np->pump(np->user);
        state = signin_state(np);
        // Leaves before anything is drawn, so a player who is already signed in does not see this
        // page. This is also how the page advances when the browser step finishes.
        if (state == 2) {
            go_online(m);
            return;
        }
    }
    ImGui::TextColored(theme_vec4(t.highlight), "%s", T("SIGN IN"));
    ImGui::Spacing();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 640.0f);
    ImGui::TextColored(theme_vec4(t.text), "%s",
                       T("Signing in with Discord gives you a name that is yours across sessions and devices, on "
                         "this server and any other that uses it."));
    ImGui::Spacing();
    ImGui::TextColored(theme_vec4(t.text_dim), "%s",
                       T("Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back "
                         "and pick those to play without signing in."));
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, 16.0f));
    if (state != 1) {
        g_signin_wait_started = 0.0;
        if (ImGui::Button(T("Sign in with Discord"), ImVec2(240.0f, 40.0f)) && np && np->signin_start)
            np->signin_start(np->user);
        // The table can be null here, and reading signin_error from it would happen before text_of
        // could check.
        const char* err = text_of(np, np ? np->signin_error : nullptr);
        if (state == 3 && *err) {
            ImGui::Spacing();
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 640.0f);
            ImGui::TextColored(theme_vec4(t.warn), "%s", err);
            ImGui::PopTextWrapPos();
        }
    } else {
        const double now = s_clock();
        if (g_signin_wait_started == 0.0) g_signin_wait_started = now;
        ImGui::TextColored(theme_vec4(t.highlight), "%s", T(kWaiting));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 640.0f);
        ImGui::TextColored(theme_vec4(t.text_dim), "%s",
                           T("Finish signing in on the page that opened in your browser. This screen will move on "
                             "by itself."));
        ImGui::PopTextWrapPos();
        // With a wait that began at 30.0, the retry button appears once the clock passes 40.0.
        // Pressing it at 45.0 restarts the timer and hides the button until after 55.0.
        if (now - g_signin_wait_started > 10.0) {
            ImGui::Spacing();
            ImGui::TextColored(theme_vec4(t.text_dim), "%s",
                               T("Still waiting. If the browser never opened, or you closed the page, start again:"));
            ImGui::Spacing();
            if (ImGui::Button(T("Retry Discord Sign In"), ImVec2(240.0f, 36.0f))) {
                g_signin_wait_started = now;
                // State 1 is only reported by an existing table, so np needs no test here, but the
                // callback still does.
                if (np->signin_start) np->signin_start(np->user);
            }
        }
    }
    ImGui::Dummy(ImVec2(0.0f, 20.0f));
    if (ImGui::Button(T("Back"), ImVec2(120.0f, 34.0f))) launcher_model_set_view(m, kViewNetplayMode);
}

void draw_player_name_dialog(LauncherModel* m, const LauncherTheme* th) {
    if (!m || !th) return;
    const LauncherTheme& t = *th;
    const char* kTitle = "Player Name";
    // The title doubles as the popup's ID, so the same string must go to all three calls. Opening
    // is skipped while the popup is already up, since this runs every frame with the flag set.
    if (m->np_name_prompt_open && !ImGui::IsPopupOpen(kTitle)) ImGui::OpenPopup(kTitle);
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    if (!m->np_name_prompt_open) { // answered elsewhere
        // The popup was begun, so EndPopup is still due on this early exit.
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const OstrelLauncherCNetplay* np = table_of(m);
    const bool offered = signin_offered(np);
    const int state = signin_state(np);
    const bool signed_in = np && state == 2;
    const char* account = signed_in ? text_of(np, np->signin_name) : "";
    if (offered) {
        if (signed_in) {
            signed_in_line(t, *account ? account : "Signed in");
            const char* handle = text_of(np, np->signin_handle);
            if (*handle) {
                ImGui::SameLine(0.0f, 6.0f);
                ImGui::TextColored(theme_vec4(t.text_dim), "@%s", handle);
            }
            if (ImGui::Button(T("Sign out"), ImVec2(120.0f, 0.0f)) && np->signout) {
                np->signout(np->user);
                m->np_name_error[0] = '\0';
            }
        } else if (state == 1) {
            ImGui::TextColored(theme_vec4(t.highlight), "%s", T(kWaiting));
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.0f);
            ImGui::TextColored(theme_vec4(t.text_dim), "%s",
                               T("Finish signing in on the page that opened in your browser, then come back here."));
            ImGui::PopTextWrapPos();
        } else {
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.0f);
            ImGui::TextColored(theme_vec4(t.text_dim), "%s",
                               T("Sign in with Discord so your name is yours across sessions. Optional \xE2\x80\x94 "
                                 "you can play as a guest."));
            ImGui::PopTextWrapPos();
            if (ImGui::Button(T("Sign in with Discord"), ImVec2(200.0f, 0.0f)) && np->signin_start) {
                // Non-zero means the sign-in did not start. The reason goes into np_name_error,
                // which is drawn below the name field, and a successful start clears it.
                if (np->signin_start(np->user) != 0) {
                    const char* err = text_of(np, np->signin_error);
                    copy_str(m->np_name_error, sizeof m->np_name_error, *err ? err : "Could not start the sign-in.");
                } else {
                    m->np_name_error[0] = '\0';
                }
            }
            const char* err = text_of(np, np->signin_error);
            if (state == 3 && *err) {
                ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 360.0f);
                ImGui::TextColored(theme_vec4(t.warn), "%s", err);
                ImGui::PopTextWrapPos();
            }
        }
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
    }
    ImGui::TextColored(theme_vec4(t.text_dim), "%s",
                       signed_in ? T("Display name (other players see this)") : T("Player name"));
    ImGui::SetNextItemWidth(320.0f);
    // With this flag the call returns true on Enter and not on each edit, so typing is detected
    // separately below, where it clears an error about the previous text.
    const bool enter = ImGui::InputText("##player_name", m->np_name_edit, sizeof m->np_name_edit,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::IsItemEdited())
        m->np_name_error[0] = '\0';
    else if (m->np_name_error[0]) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 320.0f);
        ImGui::TextColored(theme_vec4(t.warn), "%s", m->np_name_error);
        ImGui::PopTextWrapPos();
    }
    ImGui::Spacing();
    bool close = false;
    if (ImGui::Button(T("Cancel"), ImVec2(120.0f, 0.0f))) {
        // Cancel puts back the name in force: the account's if there is one, else the saved one.
        // If both are empty the player has no name to go on with, so the prompted flag is reset
        // and the dashboard is shown.
        const char* current = signed_in && *account ? account : m->settings.np_display_name;
        char name[64];
        copy_str(name, sizeof name, current);
        copy_str(m->np_name_edit, sizeof m->np_name_edit, name);
        m->np_name_prompt_open = false;
        m->np_name_error[0] = '\0';
        if (!name[0]) {
            m->np_name_prompted = false;
            launcher_model_set_view(m, kViewDashboard);
        }
        close = true;
    }
    ImGui::SameLine();
    const bool empty = m->np_name_edit[0] == '\0';
    if (empty) ImGui::BeginDisabled();
    // Disabling the button does not stop Enter in the field, so that route needs its own test for
    // empty text.
    const bool save = ImGui::Button(T("Save"), ImVec2(120.0f, 0.0f)) || (enter && !empty);
    if (empty) ImGui::EndDisabled();
    // Cancel wins if both happen in one frame, because it has already put the old name back into
    // the edit buffer.
    if (save && !close && !empty) {
        const bool refused = np && np->name_blocked && np->name_blocked(np->user, m->np_name_edit);
        if (refused) {
            copy_str(m->np_name_error, sizeof m->np_name_error, kNameRejected);
        } else if (signed_in) {
            // For a signed-in player the account takes the name and the local setting is left
            // untouched. The service can still refuse by returning non-zero, which keeps the
            // dialog open with the same message as a blocked name.
            if (np->set_account_name && np->set_account_name(np->user, m->np_name_edit) != 0) {
                copy_str(m->np_name_error, sizeof m->np_name_error, kNameRejected);
            } else {
                if (np->set_display_name) np->set_display_name(np->user, m->np_name_edit);
                m->np_name_prompt_open = false;
                m->np_name_error[0] = '\0';
                close = true;
            }
        } else {
            char old_default[96];
            // Must be built before the setting is overwritten. If the old name is Ann and the
            // lobby is still "Ann's Lobby", saving Bo makes it "Bo's Lobby"; a lobby the player
            // named "Friday" is kept.
            std::snprintf(old_default, sizeof old_default, "%s's Lobby", m->settings.np_display_name);
            copy_str(m->settings.np_display_name, sizeof m->settings.np_display_name, m->np_name_edit);
            if (!m->np_lobby_name[0] || std::strcmp(m->np_lobby_name, old_default) == 0)
                std::snprintf(m->np_lobby_name, sizeof m->np_lobby_name, "%s's Lobby", m->settings.np_display_name);
            if (np && np->set_display_name) np->set_display_name(np->user, m->settings.np_display_name);
            m->np_name_prompt_open = false;
            m->np_name_error[0] = '\0';
            close = true;
        }
    }
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
