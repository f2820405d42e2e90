/*
 * Draws the netplay lobby browser: the lobby table, the online players and server chat beside and
 * below it, the footer buttons, and the network settings and automatch dialogs. Data comes from a
 * table of optional callbacks that is polled each frame, so a callback is tested for null before
 * use or by the caller. The view does its setup once, pumps the provider, settles the status line
 * and then draws. The dialogs and the footer meet through flags and text in the model, and
 * np_status carries results back to the heading of the list. lobby_browser_reset makes the next
 * draw repeat the setup.
 */
#include "launcher_ui/netplay/lobby_browser.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/net/match_start.h"
#include "launcher/net/moderation_list.h"
#include "launcher/net/network_settings.h"
#include "launcher_ui/netplay/chat_panel.h"
#include "launcher_ui/widgets/emoji_display.h"
#include "launcher_ui/netplay/lobby_common.h"
#include "launcher_ui/netplay/lobby_footer_actions.h"
#include "launcher_ui/netplay/netplay_actions.h"
#include "launcher_ui/netplay/netplay_mode_view.h"

using namespace lobby_ui;

namespace {

// Set by the first draw, so that the settings are read and the provider switches are set once
// rather than every frame.
uint8_t g_net_settings_loaded = 0;
uint8_t g_blocks_pushed = 0;
// The block list as last sent. It has the same size as the buffer the list is built in, so the
// copy is not cut short and the comparison can match on the next frame.
char s_last[10496];

// lobby_browser_view_draw recognises this status by its first word, so it is stored untranslated,
// and the wording and that test have to change together.
const char* const kConnecting = "Connecting to lobby server\xE2\x80\xA6";
const char* const kRefreshTip = "Reload server lobbies and rescan LAN/Direct IP";

bool starts_with(const char* s, const char* p) { return std::strncmp(s, p, std::strlen(p)) == 0; }

// Gives an empty string when the table, the callback or its result is null, so callers can copy
// the result without a test.
const char* server_url(const OstrelLauncherCNetplay* t) {
    const char* u = t && t->lobby_server_url ? t->lobby_server_url(t->user) : nullptr;
    return u ? u : "";
}

// Sends the blocked ids once per connection and again whenever they change.
void np_push_blocks(const OstrelLauncherCNetplay* t, bool connected) {
    if (!t->set_blocked_list) return;
    static char text[10496];
    ostrel_moderation_blocked_list(text, sizeof text);
    // Forgetting the push while offline makes the next connection send the list again, even if its
    // text has not changed.
    if (!connected) {
        g_blocks_pushed = 0;
        return;
    }
    if (g_blocks_pushed && std::strcmp(text, s_last) == 0) return;
    g_blocks_pushed = 1;
    copy_str(s_last, sizeof s_last, text);
    t->set_blocked_list(t->user, text);
}

void lobby_list(LauncherModel* m, const LauncherTheme& th, const OstrelLauncherCNetplay* t, bool connected) {
    text_c(th.highlight, T("LOBBIES"));
    if (m->np_status[0]) text_c(th.warn, m->np_status);
    ImGui::Spacing();
    np_push_blocks(t, connected);
    if (t->lan_discovery) t->lan_discovery(t->user, m->np_mode == 1 ? 1 : 2);
    const int n = t->lobby_count ? t->lobby_count(t->user) : 0;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14.0f, 3.0f));
    if (ImGui::BeginTable("netplay_lobby_table", 5, ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn(T("Lobby"), ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn(T("Players"), ImGuiTableColumnFlags_WidthFixed, 64.0f);
        ImGui::TableSetupColumn(T("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82.0f);
        ImGui::TableSetupColumn(T("Latency"), ImGuiTableColumnFlags_WidthFixed, 64.0f);
        ImGui::TableSetupColumn(T("Join"), ImGuiTableColumnFlags_WidthFixed, 80.0f);
        ImGui::TableHeadersRow();
        const float rh = 32.0f;
        if (n < 1) {
            ImGui::TableNextRow(0, rh);
            ImGui::TableSetColumnIndex(0);
            centred_text(th.text, T("No lobbies yet - host one."), rh);
            for (int c = 1; c < 5; ++c) ImGui::TableSetColumnIndex(c);
        }
        // Read once for the table, so the BeginDisabled and EndDisabled calls in a row stay paired
        // even if a join changes the model between them.
        const bool disc_ok = launcher_model_netplay_disc_ok(m);
        for (int i = 0; i < n && t->lobby_list_get; ++i) {
            OstrelLauncherCLobbyEntry e{};
            if (!t->lobby_list_get(t->user, i, &e)) continue;
            ImGui::PushID(i);
            ImGui::TableNextRow(0, rh);
            ImGui::TableSetColumnIndex(0);
            // The row's Selectable is submitted first and moves the cursor on, so the cell's top
            // is kept to place the flag and name over it. AllowItemOverlap lets the Join button in
            // the last column take its own clicks.
            const float y0 = ImGui::GetCursorPosY();
            if (ImGui::Selectable("##lobby_row", m->np_selected_lobby == i,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick |
                                      ImGuiSelectableFlags_AllowItemOverlap,
                                  ImVec2(0.0f, rh))) {
                m->np_selected_lobby = i;
                m->np_status[0] = '\0';
                if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(m);
            }
            ImGui::SetCursorPosY(y0 + (rh - ImGui::GetTextLineHeight()) * 0.5f);
            flag_then(th, e.country);
            // The name and its suffix share 96 bytes; snprintf cuts a longer text and still
            // terminates it.
            char name[96];
            std::snprintf(name, sizeof name, "%s%s", e.name[0] ? e.name : "Unnamed lobby",
                          np_lobby_suffix(e.kind, e.has_password));
            ImGui::TextUnformatted(name);
            char cell[32];
            ImGui::TableSetColumnIndex(1);
            std::snprintf(cell, sizeof cell, "%d/%d", e.players, e.max_players);
            centred_text(th.text, cell, rh);
            ImGui::TableSetColumnIndex(2);
            // Counts appear only if spectators are allowed and there is room for at least one; a
            // lobby that allows them with a maximum of 0 shows "No".
            if (e.spectators_allowed && e.max_spectators >= 1) {
                std::snprintf(cell, sizeof cell, "%d/%d", e.spectators, e.max_spectators);
                centred_text(th.text, cell, rh);
            } else {
                centred_text(th.text_dim, T("No"), rh);
            }
            ImGui::TableSetColumnIndex(3);
            // A negative latency means no value and shows as a dash. An estimate is dimmed and
            // marked, so 40 reads "~40 ms" when estimated and "40 ms" when not.
            if (e.latency_ms < 0) {
                centred_text(th.text_dim, "\xE2\x80\x94", rh);
            } else if (e.latency_estimated) {
                std::snprintf(cell, sizeof cell, "~%d ms", e.latency_ms);
                centred_text(th.text_dim, cell, rh);
            } else {
                std::snprintf(cell, sizeof cell, "%d ms", e.latency_ms);
                centred_text(th.text, cell, rh);
            }
            ImGui::TableSetColumnIndex(4);
            // Centres the button by hand: (32 - 24) / 2 moves it down 4, and with 80 available
            // across, (80 - 64) / 2 moves it right 8.
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (rh - 24.0f) * 0.5f);
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 64.0f) * 0.5f);
            if (!disc_ok) ImGui::BeginDisabled();
            // The theme's frame padding is sized for taller buttons.
            ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f, 2.0f));
            const bool join = ImGui::Button(T("Join"), ImVec2(64.0f, 24.0f));
            ImGui::PopStyleVar();
            if (join) {
                // np_join_selected takes no index, so the row has to be selected before the call.
                // The old status is cleared first so that a message from the join itself survives.
                m->np_selected_lobby = i;
                m->np_status[0] = '\0';
                np_join_selected(m);
            }
            if (!disc_ok) ImGui::EndDisabled();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// The caller must have checked online_count and online_get, which are called here without a test.
void players_online(LauncherModel* m, const LauncherTheme& th, const OstrelLauncherCNetplay* t) {
    const int n = t->online_count(t->user);
    text_c(th.highlight, T("PLAYERS ONLINE"));
    ImGui::SameLine();
    ImGui::TextColored(theme_vec4(th.text_dim), "%d", n);
    item_tooltip(T("Players on the lobby server for this game."));
    ImGui::Spacing();
    if (n < 1) {
        text_c(th.text_dim, T("Nobody else is online for this game."));
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 3.0f));
    if (ImGui::BeginTable("netplay_online_table", 2)) {
        ImGui::TableSetupColumn(T("Player"), ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn(T("Where"), ImGuiTableColumnFlags_WidthFixed, 72.0f);
        const float rh = 26.0f;
        for (int i = 0; i < n; ++i) {
            OstrelLauncherCOnlinePlayer p{};
            if (!t->online_get(t->user, i, &p)) continue;
            // Blocked players get no row, while ignored ones keep theirs with an "(ignored)" mark.
            // The user's own row is exempt from the block test.
            if (!p.is_self && ostrel_moderation_is_blocked(p.account_id)) continue;
            ImGui::PushID(i);
            ImGui::TableNextRow(0, rh);
            ImGui::TableSetColumnIndex(0);
            ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (rh - ImGui::GetTextLineHeight()) * 0.5f);
            flag_then(th, p.country);
            char disp[96];
            emoji_display(p.display_name[0] ? p.display_name : "Player", disp, sizeof disp);
            if (p.is_self) {
                text_c(th.highlight, disp);
                ImGui::SameLine(0.0f, 4.0f);
                text_c(th.text_dim, T("(you)"));
            } else {
                ImGui::TextUnformatted(disp);
                // The message id is null because this menu is opened from a player's row and not
                // from a chat line.
                np_player_menu(m, &th, p.account_id, p.display_name, nullptr);
                if (ostrel_moderation_is_ignored(p.account_id)) {
                    ImGui::SameLine();
                    text_c(th.text_dim, T("(ignored)"));
                }
            }
            ImGui::TableSetColumnIndex(1);
            if (p.in_lobby) {
                if (p.hosting) centred_text(th.good, T("Hosting"), rh);
                else centred_text(th.text, T("In lobby"), rh);
                if (p.lobby_name[0]) {
                    // The name has already been drawn from disp, so the buffer can be reused for
                    // the lobby's name.
                    emoji_display(p.lobby_name, disp, sizeof disp);
                    item_tooltip(disp, kTooltipDelayShort);
                }
            } else {
                centred_text(th.text_dim, T("Browsing"), rh);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// These three adapters fit the provider's server chat to ChatPanelIo, with the callback table as
// the context. They call through it untested, so the panel must be drawn only when all three chat
// callbacks exist.
int server_send(void* c, const char* s) {
    auto* t = static_cast<const OstrelLauncherCNetplay*>(c);
    return t->server_chat_send(t->user, s);
}
int server_count(void* c) {
    auto* t = static_cast<const OstrelLauncherCNetplay*>(c);
    return t->server_chat_count(t->user);
}
int server_get(void* c, int i, ChatLine* out) {
    auto* t = static_cast<const OstrelLauncherCNetplay*>(c);
    return t->server_chat_get(t->user, i, out);
}

// The edit buffer is filled from the provider on opening, so the dialog starts from the address in
// use and not from an earlier unsaved edit.
void open_network_settings(LauncherModel* m) {
    copy_str(m->np_lobby_url, sizeof m->np_lobby_url, server_url(table_of(m)));
    m->np_network_settings_open = true;
}

// A snapshot of the provider's automatch state for one frame of the footer. supported means the
// callback exists; offered means that it also returned non-zero.
struct Automatch {
    bool supported = false, offered = false, queued = false, pending = false;
    int waiting = 0, seconds = 0;
    char label[80] = {};
    const char* tip = "";
};

Automatch automatch_of(const LauncherModel* m) {
    Automatch a;
    const OstrelLauncherCNetplay* t = table_of(m);
    if (t) {
        a.supported = t->automatch_supported != nullptr;
        a.offered = a.supported && t->automatch_supported(t->user) != 0;
        const int state = t->automatch_state ? t->automatch_state(t->user) : 0;
        a.queued = state == 1;
        // States 2 and 3 are the two stages of a match offer, which draw_automatch_dialogs
        // handles; the footer button is disabled during both.
        a.pending = state == 2 || state == 3;
        a.waiting = t->automatch_waiting ? t->automatch_waiting(t->user) : 0;
        a.seconds = t->automatch_seconds ? t->automatch_seconds(t->user) : 0;
    }
    char raw[64];
    // 125 seconds in the queue gives "2:05". The text is built with the plain emoji and then
    // converted, as the sprite form is what can be drawn.
    if (a.queued)
        std::snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s %d:%02d", T("Queued"), a.seconds / 60, a.seconds % 60);
    else
        std::snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s", T("Automatch"));
    emoji_display(raw, a.label, sizeof a.label);
    // The first reason that applies wins, from missing support down to the idle case. With a null
    // table the defaults stand, so the tip reports missing support.
    if (!a.supported) a.tip = "This build has no automatch support yet";
    else if (!a.offered) a.tip = "This lobby server does not offer automatch";
    else if (a.pending) a.tip = "Answer the match offer to continue";
    else if (a.queued)
        a.tip = a.waiting < 1 ? "Nobody else is waiting yet - click to leave"
                              : "Others are waiting in this queue - click to leave";
    else a.tip = "Queue for a match against anyone else waiting";
    return a;
}

// A non-zero result is a failure, for which the provider's cooldown text is preferred over the
// general message when it is not empty. Success clears the status, so an earlier refusal does not
// linger. The caller checks automatch_join.
void join_queue(LauncherModel* m, const OstrelLauncherCNetplay* t, const char* queue) {
    if (t->automatch_join(t->user, queue) != 0) {
        const char* cool = t->matchmaking_cooldown_text ? t->matchmaking_cooldown_text(t->user) : nullptr;
        copy_str(m->np_status, sizeof m->np_status, cool && *cool ? cool : "Could not join the automatch queue.");
    } else {
        m->np_status[0] = '\0';
    }
}

} // namespace

void lobby_browser_reset() {
    g_net_settings_loaded = 0;
    g_blocks_pushed = 0;
    s_last[0] = '\0';
}

void lobby_browser_view_draw(LauncherModel* m, const LauncherTheme* theme, float) {
    const OstrelLauncherCNetplay* t = table_of(m);
    if (!t || !theme) return;
    const LauncherTheme& th = *theme;
    np_display_combo(m);
    // The flag is set before the work, so a setup step that fails is not repeated on each frame.
    if (!g_net_settings_loaded) {
        g_net_settings_loaded = 1;
        np_read_network_settings(m);
        if (t->browser_switch_a) t->browser_switch_a(t->user, 1);
        if (t->browser_switch_b) t->browser_switch_b(t->user, 1);
        np_refresh_host_ip(m);
    }
    // Asks for a name only when there is neither a signed-in name nor a saved one.
    // np_name_prompted is set on the first prompt, so dismissing it does not bring it back on the
    // next frame.
    if (!np_signed_in_name(m) && !m->settings.np_display_name[0] && !m->np_name_prompt_open &&
        !m->np_name_prompted) {
        m->np_name_prompted = true;
        m->np_name_edit[0] = '\0';
        m->np_name_error[0] = '\0';
        m->np_name_prompt_open = true;
    }
    if (!m->np_list_requested) np_refresh_lobby_list(m);
    // The provider is pumped before its error, launch and connection state are read, so the rest
    // of the frame works from what the pump produced.
    if (t->pump) t->pump(t->user);
    np_ingest_last_error(m, t);
    if (t->launch_pending && t->launch_pending(t->user)) np_try_launch(m);

    const bool connected = t->is_connected && t->is_connected(t->user);
    const bool connecting = t->is_connecting && t->is_connecting(t->user);
    // A "Connecting" status is cleared once connected, or replaced when the attempt has ended
    // without a connection. The replacement begins differently, so it is written once, and
    // statuses with other beginnings are left alone.
    if (connected) {
        if (starts_with(m->np_status, "Connecting")) m->np_status[0] = '\0';
    } else if (!connecting && m->np_list_requested && starts_with(m->np_status, "Connecting")) {
        copy_str(m->np_status, sizeof m->np_status, "Could not reach lobby server.");
    }

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const bool online = m->np_mode != 1;
    bool show_online = false;
    float list_w = avail.x;
    // The player list takes 300 plus a gap of 20 and appears only from a width of 880, where the
    // lobby table still has 560.
    if (online && t->online_count && t->online_get && avail.x >= 880.0f) {
        show_online = true;
        list_w = avail.x - 300.0f - 20.0f;
    }
    const bool chat = online && t->server_chat_count && t->server_chat_send && t->server_chat_get && connected;
    const float gap = std::max(2.0f * ImGui::GetStyle().ItemSpacing.y, 10.0f);
    // With a height of 600 and an item spacing of 8, gap is 16 and the list gets 600 - 230 - 16 -
    // 2 = 352. At 430 or less the list keeps the full height and the chat follows below it.
    const float list_h = avail.y > 430.0f && chat ? avail.y - 230.0f - gap - 2.0f : avail.y;

    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("netplay_lobbies", ImVec2(list_w, list_h), false);
    lobby_list(m, th, t, connected);
    ImGui::EndChild();
    if (show_online) {
        ImGui::SameLine(0.0f, 20.0f);
        ImGui::BeginChild("netplay_online", ImVec2(300.0f, list_h), false);
        players_online(m, th, t);
        ImGui::EndChild();
    }
    ImGui::PopStyleColor();
    if (chat) {
        const float above = ImGui::GetStyle().ItemSpacing.y;
        // Adds what the item spacing lacks to reach 10; a spacing of 8 gets a dummy 2 high.
        if (above < 10.0f) ImGui::Dummy(ImVec2(0.0f, 10.0f - above));
        ImGui::BeginChild("netplay_server_chat", ImVec2(ImGui::GetContentRegionAvail().x, 230.0f), false);
        // The const_cast is only there to fit the void pointer; the adapters cast back to a const
        // table.
        ChatPanelIo io{const_cast<OstrelLauncherCNetplay*>(t), server_send, server_count, server_get};
        draw_chat_panel(m, &th, &io, "server_chat", T("SERVER CHAT"),
                        T("Everyone online for this game sees this \xE2\x80\x94 no history, only what is said while you "
                          "are here."),
                        T("Message everyone playing this game\xE2\x80\xA6"), T("Server chat is not available right now."),
                        m->np_server_chat_input, &m->np_server_chat_seen, &m->np_server_chat_focus);
        ImGui::EndChild();
    }
}

void lobby_browser_footer(LauncherModel* m, const LauncherTheme* theme, float x0, float w, float top) {
    const LauncherTheme& th = *theme;
    const Automatch a = automatch_of(m);
    const bool automatch_enabled = a.offered && !a.pending;
    const bool online = m->np_mode != 1;
    const OstrelLauncherCNetplay* t = table_of(m);
    // The wide layout needs 500 for the three left buttons and 190 for the right one, so 708
    // leaves a gap of 18. Below that the same actions move into a popup menu.
    if (w < 708.0f) {
        ImGui::SetCursorScreenPos(ImVec2(x0, top));
        if (ImGui::Button(T("Actions##np_footer"), ImVec2(160.0f, 46.0f))) ImGui::OpenPopup("##netplay_footer_menu");
        if (ImGui::BeginPopup("##netplay_footer_menu")) {
            ImGui::BeginChild("##np_footer_scroll", ImVec2(220.0f, 168.0f), false,
                              ImGuiWindowFlags_AlwaysVerticalScrollbar);
            if (ImGui::Selectable(T("Host Lobby"))) np_host_lobby_action(m);
            if (ImGui::Selectable(T("Network Settings"))) open_network_settings(m);
            if (ImGui::Selectable(T("Refresh"))) np_refresh_lobby_list(m);
            item_tooltip(T(kRefreshTip));
            // Mode 1 offers a direct join in the place where the other modes offer automatch, here
            // and in the wide layout.
            if (online) {
                if (ImGui::Selectable(a.label, false, automatch_enabled ? 0 : ImGuiSelectableFlags_Disabled))
                    np_automatch_action(t, a.queued, m);
                item_tooltip(T(a.tip), kTooltipDelay, true);
            } else if (ImGui::Selectable(T("Join Direct"))) {
                m->np_join_direct_open = true;
            }
            ImGui::EndChild();
            ImGui::EndPopup();
        }
    } else {
        ImGui::SetCursorScreenPos(ImVec2(x0, top));
        if (neon_cta("##np_host", T("Host Lobby"), ImVec2(190.0f, 46.0f), true, false)) np_host_lobby_action(m);
        ImGui::SetCursorScreenPos(ImVec2(x0 + 200.0f, top));
        if (ImGui::Button(T("Network Settings"), ImVec2(170.0f, 46.0f))) open_network_settings(m);
        ImGui::SetCursorScreenPos(ImVec2(x0 + 380.0f, top));
        if (ImGui::Button(T("Refresh"), ImVec2(120.0f, 46.0f))) np_refresh_lobby_list(m);
        item_tooltip(T(kRefreshTip));
        ImGui::SetCursorScreenPos(ImVec2(x0 + w - 190.0f, top));
        if (online) {
            if (neon_cta("##np_automatch", a.label, ImVec2(190.0f, 46.0f), automatch_enabled, false))
                np_automatch_action(t, a.queued, m);
            item_tooltip(T(a.tip), kTooltipDelay, true);
            if (a.queued) {
                char waiting[32];
                std::snprintf(waiting, sizeof waiting, "%d waiting", a.waiting);
                const float tw = ImGui::CalcTextSize(waiting).x;
                // Centres the caption under the 190 wide button: a text 70 wide starts 60 in from
                // its left edge, 2 below the button.
                ImGui::SetCursorScreenPos(ImVec2(x0 + w - 190.0f + (190.0f - tw) * 0.5f, top + 46.0f + 2.0f));
                text_c(th.text_dim, waiting);
            }
        } else if (ImGui::Button(T("Join Direct"), ImVec2(190.0f, 46.0f))) {
            m->np_join_direct_open = true;
        }
    }
    // The buttons were placed by absolute position, so the cursor is put at the bottom of the row.
    // The empty item makes ImGui count that position in the window's content size.
    ImGui::SetCursorScreenPos(ImVec2(x0, top + 46.0f));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

void draw_network_settings_dialog(LauncherModel* m, const LauncherTheme* theme) {
    const LauncherTheme& th = *theme;
    if (!modal_begin("Network Settings", m->np_network_settings_open, 520.0f)) return;
    text_c(th.text_dim, T("Lobby server URL"));
    ImGui::SetNextItemWidth(440.0f);
    const bool enter = ImGui::InputText("##lobby_server_url", m->np_lobby_url, sizeof m->np_lobby_url,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    const OstrelLauncherCNetplay* t = table_of(m);
    bool close = false;
    if (ImGui::Button(T("Cancel"), ImVec2(120.0f, 0.0f))) {
        // Drops the edit by restoring the provider's current address.
        copy_str(m->np_lobby_url, sizeof m->np_lobby_url, server_url(t));
        close = true;
    }
    ImGui::SameLine();
    // Kept in a variable so that BeginDisabled and EndDisabled see the same answer. Enter bypasses
    // the disabled button, so it is tested against empty separately.
    const bool empty = !m->np_lobby_url[0];
    if (empty) ImGui::BeginDisabled();
    const bool save = ImGui::Button(T("Save"), ImVec2(120.0f, 0.0f)) || (enter && !empty);
    if (empty) ImGui::EndDisabled();
    if (save) {
        // The address goes through m->netplay, tested apart from table_of(m), so it can be set and
        // saved even when the latter is null. It is set before connect is called below.
        const OstrelLauncherCNetplay* raw = m->netplay;
        if (raw && raw->set_lobby_url) raw->set_lobby_url(raw->user, m->np_lobby_url);
        np_save_network_settings(m);
        if (t) {
            if (m->settings.np_display_name[0] && t->set_display_name)
                t->set_display_name(t->user, m->settings.np_display_name);
            const bool connected = t->is_connected && t->is_connected(t->user);
            const bool connecting = t->is_connecting && t->is_connecting(t->user);
            // connect is called only when there is neither a connection nor an attempt in
            // progress. Marking the list as requested keeps the view from asking for it a second
            // time.
            if (!connected && !connecting && t->connect) t->connect(t->user);
            if (t->request_lobby_list) t->request_lobby_list(t->user);
            m->np_list_requested = true;
            if (!connected) copy_str(m->np_status, sizeof m->np_status, kConnecting);
        }
        close = true;
    }
    if (close) {
        m->np_network_settings_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void draw_automatch_dialogs(LauncherModel* m, const LauncherTheme* theme) {
    const OstrelLauncherCNetplay* t = table_of(m);
    if (!t) return;
    const LauncherTheme& th = *theme;
    if (modal_begin("Automatch", m->np_automatch_open)) {
        wrapped("Pick a queue. The server owns these settings for the whole match -- both players agreed to them by "
                "queueing here, so neither side can change them once a pair is found.",
                420.0f);
        ImGui::Spacing();
        const int n = t->automatch_queue_count ? t->automatch_queue_count(t->user) : 0;
        bool close = false;
        if (n >= 1 && t->automatch_queue_get) {
            for (int i = 0; i < n; ++i) {
                OstrelLauncherCAutomatchQueue q{};
                if (!t->automatch_queue_get(t->user, i, &q)) continue;
                ImGui::PushID(i);
                // A queue without a label shows its id, and the id is what is sent in either case.
                if (ImGui::Button(q.label[0] ? q.label : q.id, ImVec2(280.0f, 34.0f)) && t->automatch_join) {
                    join_queue(m, t, q.id);
                    // The dialog closes whether or not the join worked; a refusal is shown through
                    // np_status above the lobby list.
                    close = true;
                }
                if (q.description[0]) wrapped_c(th.text_dim, q.description, 420.0f);
                if (q.release[0]) ImGui::TextColored(theme_vec4(th.text_dim), "Release %s", q.release);
                ImGui::Spacing();
                ImGui::PopID();
            }
        } else {
            text_c(th.warn, T("This server has no automatch queues."));
        }
        if (ImGui::Button(T("Cancel"), ImVec2(120.0f, 0.0f))) close = true;
        if (close) {
            m->np_automatch_open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    const int state = t->automatch_state ? t->automatch_state(t->user) : 0;
    const bool offer = state == 2 || state == 3;
    // The popup is opened once per offer. The flag holds through the change between states 2 and 3
    // and is cleared when the offer ends, so that the next offer opens it again.
    if (offer && !m->np_match_found_shown) {
        m->np_match_found_shown = true;
        modal_open("Match found", true);
    } else if (!offer) {
        m->np_match_found_shown = false;
    }
    if (!ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // The offer can end without a click here, for instance when it lapses, so the popup closes
    // itself as soon as the state leaves 2 and 3.
    if (!offer) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    OstrelLauncherCMatchOffer o{};
    // Without offer details the dialog still works with general wording, and the countdown is left
    // out.
    const bool got = t->automatch_offer && t->automatch_offer(t->user, &o);
    if (got) {
        flag_then(th, o.country);
        ImGui::TextUnformatted(o.opponent[0] ? o.opponent : "Opponent");
        if (o.handle[0]) {
            ImGui::SameLine();
            ImGui::TextColored(theme_vec4(th.text_dim), "@%s", o.handle);
        }
        ImGui::Spacing();
        if (o.queue[0]) ImGui::TextColored(theme_vec4(th.text_dim), "Queue: %s", o.queue);
        if (o.latency_ms < 0) text_c(th.text_dim, T("Estimated latency: unknown"));
        else ImGui::TextColored(theme_vec4(th.text_dim), "Estimated latency: ~%d ms", o.latency_ms);
        ImGui::Spacing();
    } else {
        ImGui::TextUnformatted(T("An opponent is ready."));
        ImGui::Spacing();
    }
    // In state 3 this side has nothing left to answer, so the buttons give way to a waiting text.
    if (state == 3) {
        ImGui::TextColored(theme_vec4(th.highlight), "Waiting for %s to accept...",
                           got && o.opponent[0] ? o.opponent : "the other player");
        ImGui::Spacing();
        text_c(th.text_dim, T("If they decline you go back to the front of the queue, not the back."));
    } else {
        // The countdown takes the warning colour from 5 seconds down.
        if (got)
            ImGui::TextColored(theme_vec4(o.seconds_left < 6 ? th.warn : th.text), "Auto-declines in %ds",
                               o.seconds_left);
        ImGui::Spacing();
        // Sends 1 to accept and 0 to decline and leaves the popup open; it is the provider's next
        // state that changes or closes it.
        if (ImGui::Button(T("Accept"), ImVec2(140.0f, 34.0f)) && t->automatch_answer) t->automatch_answer(t->user, 1);
        ImGui::SameLine();
        if (ImGui::Button(T("Decline"), ImVec2(140.0f, 34.0f)) && t->automatch_answer) t->automatch_answer(t->user, 0);
        text_c(th.text_dim, T("Declining or letting this lapse puts you on a short queue cooldown."));
    }
    ImGui::EndPopup();
}
