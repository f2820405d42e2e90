/*
 * Carries out the launcher's netplay commands and draws a few widgets shared by its netplay
 * screens. The commands fetch the function table through table_of, call it, and leave their
 * outcome in the LauncherModel: status text, list and room state, or flags that open dialogs.
 * Listing comes before joining, since a join reads the selected list index; later np_try_launch
 * takes the launch record and stores it in the settings. np_ingest_last_error turns the table's
 * error codes into text or a prompt.
 */
#include "launcher_ui/netplay/netplay_actions.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "launcher/emoji/emoji.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/net/moderation_list.h"
#include "launcher/net/relay_error_text.h"
#include "launcher/model/system_profiles.h"
#include "launcher/net/udp_ports.h"
#include "launcher_ui/widgets/emoji_display.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace {

const char* T(const char* s) { return launcher_i18n_text(s); }

// The common gate for the commands: with netplay disabled or no table set it gives null, and they
// return without doing anything.
const OstrelLauncherCNetplay* table_of(const LauncherModel* m) {
    return m && m->netplay_enabled && m->netplay ? m->netplay : nullptr;
}

void status(LauncherModel* m, const char* text) { copy_str(m->np_status, sizeof m->np_status, text); }

const char* media_noun(const LauncherModel* m) { return m->media_noun && *m->media_noun ? m->media_noun : "ROM"; }

struct CodeText {
    const char* code;
    const char* text;
};

// Codes are compared exactly, and one without an entry is shown raw as "Lobby error: ...". Relay,
// name, lobby-name and cooldown codes are dealt with before this table is searched.
constexpr CodeText kErrorTexts[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy ostrel-net-server main."},
    {"connect_timeout_ice",
     "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn "
     "the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files",
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of "
     "another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

const char* const kNameRejected = "That name can't be used. Please pick another one.";

} // namespace

// Rebuilds the address list and then picks the one to show, keeping the user's earlier choice
// while that address still exists.
void np_refresh_host_ip(LauncherModel* m) {
    const OstrelLauncherCNetplay* t = table_of(m);
    if (!t) return;
    m->np_address_count = 0;
    if (t->local_address_get) {
        // At most 8 entries are asked for, so np_addresses needs room for 8. The first index that
        // fails ends the list.
        for (int i = 0; i < 8; ++i) {
            OstrelLauncherCNetAddress a{};
            if (!t->local_address_get(t->user, i, &a)) break;
            // The callback filled these buffers, so termination is forced before they are used as
            // strings.
            a.address[sizeof a.address - 1] = '\0';
            a.label[sizeof a.label - 1] = '\0';
            if (!a.address[0]) continue;
            bool dup = false;
            for (int k = 0; k < m->np_address_count; ++k)
                dup = dup || std::strcmp(m->np_addresses[k].address, a.address) == 0;
            // Of two entries with the same address, the first one and its label are kept.
            if (!dup) m->np_addresses[m->np_address_count++] = a;
        }
    }
    // The single-address call is a fallback, used only when the list gave nothing.
    if (m->np_address_count == 0) {
        if (!t->local_address) {
            copy_str(m->np_host_ip, sizeof m->np_host_ip, "Unavailable");
            return;
        }
        char buf[64] = {};
        // The comma expression terminates buf before its first character is tested, so an empty
        // answer adds no entry.
        if (t->local_address(t->user, buf, sizeof buf) && (buf[sizeof buf - 1] = '\0', buf[0])) {
            OstrelLauncherCNetAddress& a = m->np_addresses[m->np_address_count++];
            copy_str(a.address, sizeof a.address, buf);
            copy_str(a.label, sizeof a.label, "Local network");
        }
    }
    if (m->np_address_count == 0) {
        // np_preferred_ip is left as it was, so the choice can match again once addresses are
        // back.
        copy_str(m->np_host_ip, sizeof m->np_host_ip, "Unavailable");
        return;
    }
    // The preference comes before the address currently shown. If the wanted one is not in the
    // list, pick stays 0 and the first entry is used.
    const char* want = m->np_preferred_ip[0] ? m->np_preferred_ip : m->np_host_ip;
    int pick = 0;
    for (int k = 0; k < m->np_address_count; ++k)
        if (std::strcmp(m->np_addresses[k].address, want) == 0) {
            pick = k;
            break;
        }
    char chosen[64];
    copy_str(chosen, sizeof chosen, m->np_addresses[pick].address);
    copy_str(m->np_host_ip, sizeof m->np_host_ip, chosen);
    // The result also becomes the preference, so after a fallback later refreshes look for the new
    // address.
    copy_str(m->np_preferred_ip, sizeof m->np_preferred_ip, chosen);
}

// The name is handed over before connecting. The list is requested even while the connection is
// still being made, and np_list_requested records that.
void np_connect_and_list(LauncherModel* m) {
    const OstrelLauncherCNetplay* t = table_of(m);
    if (!t) return;
    const char* name = m->settings.np_display_name;
    if (name[0] && t->set_display_name) t->set_display_name(t->user, name);
    // Read before connect is called, so the call that starts a connection still ends with the
    // "Connecting" status.
    const bool connected = t->is_connected && t->is_connected(t->user);
    const bool connecting = t->is_connecting && t->is_connecting(t->user);
    // Testing both states avoids starting a second connection while one is under way.
    if (!connected && !connecting && t->connect) t->connect(t->user);
    if (t->request_lobby_list) t->request_lobby_list(t->user);
    m->np_list_requested = true;
    if (!connected) status(m, "Connecting to lobby server\xE2\x80\xA6");
}

void np_refresh_lobby_list(LauncherModel* m) {
    if (!m) return;
    // This mode turns on LAN discovery and asks for the list without connecting to the lobby
    // server; other modes go through np_connect_and_list.
    if (m->np_mode == 1) {
        if (const OstrelLauncherCNetplay* t = table_of(m)) {
            if (t->lan_discovery) t->lan_discovery(t->user, 1);
            if (t->request_lobby_list) t->request_lobby_list(t->user);
        }
        m->np_status[0] = '\0';
        m->np_list_requested = true;
    } else {
        np_connect_and_list(m);
    }
    // The selection is an index into the list being refreshed, where it could come to mean another
    // lobby, so it is dropped.
    m->np_selected_lobby = -1;
}

// Checks the selection, then the password, then the UDP port, and only then joins. Room state in
// the model changes only after the join returns 0.
void np_join_selected(LauncherModel* m) {
    const OstrelLauncherCNetplay* t = table_of(m);
    if (!t) return;
    if (m->np_selected_lobby < 0) {
        status(m, "Select a lobby from the server list.");
        return;
    }
    OstrelLauncherCLobbyEntry e{};
    // The entry is read again by index, since the lobby may have gone after it was selected.
    if (!t->lobby_list_get || !t->lobby_list_get(t->user, m->np_selected_lobby, &e)) {
        status(m, "Selected lobby is no longer available.");
        return;
    }
    e.address[sizeof e.address - 1] = '\0';
    // A locked lobby is not joined here: the old password is wiped, the prompt is opened, and no
    // port is prepared yet.
    if (e.has_password) {
        m->np_password[0] = '\0';
        m->np_password_prompt = true;
        return;
    }
    if (!t->join_lobby) return;
    char bind[32];
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        status(m, "No free UDP port near 7778. Try again.");
        return;
    }
    const int r = t->join_lobby(t->user, &e, "", bind);
    // Tested before the general failure below, which would otherwise hide this more specific
    // message.
    if (r == -3) {
        status(m, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
        return;
    }
    if (r != 0) {
        status(m, "Could not join lobby.");
        return;
    }
    // The "lan:" prefix marks a LAN lobby; skipping its 4 characters leaves the endpoint. For
    // other lobbies the stored endpoint is cleared so that an earlier one does not linger.
    if (std::strncmp(e.address, "lan:", 4) == 0) {
        m->np_joined_lan = true;
        copy_str(m->np_lan_endpoint, sizeof m->np_lan_endpoint, e.address + 4);
    } else {
        m->np_joined_lan = false;
        m->np_lan_endpoint[0] = '\0';
    }
    // A max_players of 1 or less is not taken as a room size, and the model's limit is used
    // instead. That lookup needs np_joined_lan, so it must follow the branch above.
    m->np_room_size =
        e.max_players > 1 ? e.max_players : launcher_model_netplay_room_max_players(m, m->np_joined_lan ? 1 : 0);
}

// Takes a launch record if there is one and hands it to the launcher through the settings. Without
// a record it returns and leaves the status untouched.
void np_try_launch(LauncherModel* m) {
    const OstrelLauncherCNetplay* t = table_of(m);
    if (!t || !t->take_launch) return;
    OstrelLauncherCNetplayLaunch rec{};
    // Both the call's result and the record's own valid flag must hold.
    if (!t->take_launch(t->user, &rec) || !rec.valid) return;
    const char* noun = media_noun(m);
    // Another player's readiness does not help here: this launcher needs its own verified game, so
    // the pending launch is cleared and the user is told what to select.
    if (!launcher_model_can_launch(m)) {
        std::fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun);
        std::snprintf(m->np_status, sizeof m->np_status, "Cannot start: select your %s first.", noun);
        if (t->clear_launch_pending) t->clear_launch_pending(t->user);
        return;
    }
    const OstrelLauncherCModProvider* p = m->mod_provider;
    // Runs after the check above because it is given the selected game's path. With no provider or
    // no commit function, the step is skipped.
    if (p && p->commit_netplay && !p->commit_netplay(p->context, launcher_model_rom_path(m))) {
        const char* e = p->error ? p->error(p->context) : nullptr;
        // The reason is stored for the mods display first and then reused in the netplay status,
        // so the two agree.
        copy_str(m->mod_status, sizeof m->mod_status, e && *e ? e : "The mod operation failed.");
        std::snprintf(m->np_status, sizeof m->np_status, "Cannot start: %s", m->mod_status);
        return;
    }
    // The record is stored before exit_code is set, so the settings are complete by the time the
    // exit code reports a launch.
    m->settings.netplay_launch = rec;
    if (t->clear_launch_pending) t->clear_launch_pending(t->user);
    m->exit_code = 1;
}

// Looks a code up in a fixed order: relay texts, then the codes that open a dialog, the cooldown,
// and finally kErrorTexts. No code, or an empty one, changes nothing.
void np_ingest_last_error(LauncherModel* m, const OstrelLauncherCNetplay* t) {
    if (!m || !t || !t->last_error) return;
    const char* code = t->last_error(t->user);
    if (!code || !*code) return;
    // Passed to the relay lookup along with the code; without the callback it counts as false.
    const bool ice = t->relay_via_ice && t->relay_via_ice(t->user);
    if (const char* relay = launcher_model_relay_error_text(code, ice ? 1 : 0)) {
        status(m, relay);
    } else if (std::strcmp(code, "name_rejected") == 0) {
        copy_str(m->np_name_error, sizeof m->np_name_error, kNameRejected);
        // With the name emptied, np_connect_and_list skips set_display_name and does not send the
        // rejected name again.
        m->settings.np_display_name[0] = '\0';
        m->np_name_prompt_open = m->np_name_prompted = true;
    } else if (std::strcmp(code, "lobby_name_rejected") == 0) {
        copy_str(m->np_lobby_name_error, sizeof m->np_lobby_name_error,
                 "That lobby name can't be used. Please rename the lobby.");
        m->np_host_lobby_open = true;
    } else if (std::strcmp(code, "cooldown") == 0) {
        const char* why = t->matchmaking_cooldown_text ? t->matchmaking_cooldown_text(t->user) : nullptr;
        std::snprintf(m->np_status, sizeof m->np_status, "Matchmaking: %s",
                      why && *why ? why : "Cooldown For Declining");
    } else {
        const char* text = nullptr;
        for (const CodeText& c : kErrorTexts)
            if (std::strcmp(c.code, code) == 0) text = c.text;
        if (text)
            status(m, text);
        else
            std::snprintf(m->np_status, sizeof m->np_status, "Lobby error: %s", code);
    }
    // Clearing comes last, because code points at text owned by the table and is read until here.
    // Left uncleared, the same error would be handled again on the next call.
    if (t->clear_last_error) t->clear_last_error(t->user);
}

// Call it straight after drawing the player's name, as the menu attaches to the last item. The
// popup id is fixed, so callers drawing several players need a separate ID scope for each, as the
// seat rows have.
void np_player_menu(LauncherModel* m, const LauncherTheme* th, const char* account_id, const char* name,
                    const char* message_id) {
    if (!m || !th || m->np_mode != 2) return;
    if (!ImGui::BeginPopupContextItem("##np_player_menu")) return;
    const LauncherTheme& t = *th;
    const char* shown = name && *name ? name : "Player";
    char disp[128];
    emoji_display(shown, disp, sizeof disp);
    ImGui::TextColored(theme_vec4(t.text_dim), "%s", disp);
    ImGui::Separator();
    // Moderation is keyed by account, so a player without an account id gets only the explanation
    // below.
    if (account_id && *account_id) {
        const int level = ostrel_moderation_level(account_id);
        const bool blocked = ostrel_moderation_is_blocked(account_id) != 0;
        // Ticked at either level, but disabled when the player is blocked, as blocking includes
        // ignoring. A click therefore only switches between none and ignored.
        if (ImGui::MenuItem(T("Ignore Player"), nullptr, level != 0, !blocked))
            ostrel_moderation_set(account_id, shown, level == 0 ? MODERATION_IGNORED : MODERATION_NONE);
        item_tooltip(blocked ? T("Already blocked, which includes this")
                             : T("Hide their chat. They can still be in your lobby."),
                     kTooltipDelay, true);
        // Unblocking goes straight to none, even if the player was ignored before being blocked.
        if (ImGui::MenuItem(T("Block Player"), nullptr, blocked))
            ostrel_moderation_set(account_id, shown, blocked ? MODERATION_NONE : MODERATION_BLOCKED);
        item_tooltip(T("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you."));
        const OstrelLauncherCNetplay* np = table_of(m);
        // Reporting needs a message id and a table that supports it. The seat list passes null, so
        // its menu has no report entry.
        if (message_id && *message_id && np && np->report_message) {
            ImGui::Separator();
            if (ImGui::MenuItem(T("Report Message..."))) {
                // The id and name are copied into the model because the dialog is drawn after this
                // menu and its arguments are gone. Reason, note and error are reset so nothing
                // carries over from an earlier report.
                copy_str(m->np_report_message, sizeof m->np_report_message, message_id);
                copy_str(m->np_report_name, sizeof m->np_report_name, shown);
                m->np_report_reason = 0;
                m->np_report_note[0] = m->np_report_error[0] = '\0';
                m->np_report_open = true;
            }
            item_tooltip(
                T("Send this line to the server's moderation queue. The server records what IT relayed, "
                  "not text from here."));
        }
        ImGui::Separator();
        if (ImGui::MenuItem(T("Moderation list..."))) m->np_moderation_window = true;
    } else {
        ImGui::TextColored(theme_vec4(t.text_dim), "%s", T("Signed-out players cannot be ignored:"));
        ImGui::TextColored(theme_vec4(t.text_dim), "%s", T("there is no account to remember."));
    }
    ImGui::EndPopup();
}

// Draws a clickable card, 150 pixels high, and returns true on the frame it is clicked. An
// invisible button provides mouse and keyboard handling, and the visuals are painted over its
// rectangle.
bool np_mode_card(const LauncherTheme* th, const char* id, const char* title, const char* body, bool accent,
                  float width) {
    const LauncherTheme& t = *th;
    ImGui::PushID(id);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150.0f));
    // Focus counts as well as hover, so keyboard and gamepad users see which card is current.
    const bool lit = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + width, p.y + 150.0f);
    dl->AddRectFilled(p, q, theme_u32(lit ? t.panel_raised : t.panel), 10.0f);
    // An accented card keeps the accent border even when lit; the focus colour is for the others.
    if (accent || lit)
        dl->AddRect(p, q, theme_u32(accent ? t.accent : t.focus), 10.0f, 0, 2.0f);
    else
        dl->AddRect(p, q, theme_u32(t.border), 10.0f, 0, 1.0f);
    // ImGui's own text renderers, so the texts also reach its log capture.
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(accent ? t.highlight : t.text));
    ImGui::RenderText(ImVec2(p.x + 20.0f, p.y + 18.0f), T(title));
    ImGui::PopStyleColor();
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t.text_dim));
    // The wrap width leaves 20 pixels on the left and 28 on the right: a 300-pixel card wraps its
    // text at 252.
    ImGui::RenderTextWrapped(ImVec2(p.x + 20.0f, p.y + 50.0f), T(body), nullptr, width - 20.0f - 28.0f);
    ImGui::PopStyleColor();
    // Painting does not move the layout cursor, so it is placed here, 14 pixels below the card at
    // the same left edge.
    ImGui::SetCursorScreenPos(ImVec2(p.x, q.y + 14.0f));
    ImGui::PopID();
    return clicked;
}

// Draws the flag for a two-letter code, or the letters in brackets when no flag can be shown, and
// stays on the same line for the name. An invalid code draws nothing and leaves the cursor where
// it was.
void np_draw_country_flag(const LauncherTheme* th, const char* code) {
    // isalpha depends on the locale and may accept bytes of 0x80 and above; those are refused,
    // because the arithmetic below works only for A to Z.
    if (!code || !std::isalpha(static_cast<unsigned char>(code[0])) ||
        !std::isalpha(static_cast<unsigned char>(code[1])) || code[2] != '\0' ||
        static_cast<unsigned char>(code[0]) >= 0x80 || static_cast<unsigned char>(code[1]) >= 0x80)
        return;
    const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(code[0])));
    const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(code[1])));
    const char* backend = ostrel_emoji_backend_name();
    // The directwrite backend does not count as able to draw flags, so with it a flag appears only
    // if ostrel_emoji_flags_has knows the pair.
    const bool colour = ostrel_emoji_backend_available() && !(backend && std::strcmp(backend, "directwrite") == 0);
    if (ostrel_emoji_flags_has(a, b) || colour) {
        // Two regional indicators: U+1F1E6 + letter, four UTF-8 bytes each.
        char seq[9];
        // For "US", U is letter 20, so cp is 0x1F1FA and the bytes are F0 9F 87 BA; S gives
        // 0x1F1F8 and F0 9F 87 B8. Renderers join the two into one flag.
        for (int i = 0; i < 2; ++i) {
            const int cp = 0x1F1E6 + ((i ? b : a) - 'A');
            seq[i * 4 + 0] = static_cast<char>(0xF0 | (cp >> 18));
            seq[i * 4 + 1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            seq[i * 4 + 2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            seq[i * 4 + 3] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        seq[8] = '\0';
        char disp[32];
        emoji_display(seq, disp, sizeof disp);
        ImGui::TextUnformatted(disp);
        char tip[3] = {a, b, '\0'};
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    } else {
        ImGui::TextColored(theme_vec4(th->text_dim), "[%c%c]", a, b);
    }
    ImGui::SameLine(0.0f, 6.0f);
}

// A read-only input is used rather than plain text because ImGui still lets the user select and
// copy from it.
void np_copyable_readonly_input(const char* id, char* text, int size, const LauncherTheme* th) {
    const LauncherTheme& t = *th;
    ImVec4 bg = theme_vec4(t.control);
    // One darker background, at 65 percent brightness, serves the normal, hovered and active
    // states, so the field does not light up as if it could be edited.
    bg.x *= 0.65f, bg.y *= 0.65f, bg.z *= 0.65f;
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t.text_dim));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, bg);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, bg);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, bg);
    // A size of zero or less becomes 1, since a negative value would turn into a huge size_t.
    ImGui::InputText(id, text, static_cast<size_t>(size > 0 ? size : 1), ImGuiInputTextFlags_ReadOnly);
    // Must equal the number of colours pushed above, or the style stack is left unbalanced.
    ImGui::PopStyleColor(4);
}

// Opens the file picker for the local copy of the game, with a title such as "Select ROM" built
// from the model's own noun.
void lobby_pick_game_rom(LauncherModel* m) {
    if (!m) return;
    char title[96];
    std::snprintf(title, sizeof title, "Select %s", media_noun(m));
    const LauncherSystemProfile* p = m->profile;
    // The filter is used only when the profile has at least one pattern; otherwise the picker is
    // opened without patterns or a label.
    if (p && p->file_patterns && p->file_pattern_count > 0)
        request_rom_picker(m, title, p->file_patterns, p->file_pattern_count, p->filter_label, false);
    else
        request_rom_picker(m, title, nullptr, 0, nullptr, false);
}
