/*
 * Draws the modals through which a player enters a netplay room, and carries out the create or
 * join when the button is pressed. Each dialog follows a flag in the launcher model: modal_begin
 * opens the popup while the flag is set, and success clears the flag and closes the popup. Hosting
 * goes from the edited fields through create_lobby, which settles a UDP port, hands over the match
 * options and then calls the table. The join dialogs prepare a guest port first and then turn the
 * table's result code into text in np_status, or record the room's address and size.
 */
#include "launcher_ui/netplay/lobby_host_dialogs.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/net/match_start.h"
#include "launcher/net/network_settings.h"
#include "launcher/net/udp_ports.h"
#include "launcher_ui/netplay/lobby_common.h"
#include "launcher_ui/netplay/netplay_actions.h"

using namespace lobby_ui;

namespace {

// Error line of the Host Lobby dialog, written by create_lobby and the two port helpers. It
// outlives the frame, so the text stays visible until success, Cancel or the dropped dialog flag
// empties it.
char g_host_error[160];

const char* const kNoGuestPort = "No free UDP port near 7778. Try again.";

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A table without link_lobby counts as not offering lobby types, which keeps the type chooser
// hidden.
bool lobby_types_offered(const OstrelLauncherCNetplay* t) { return t && t->link_lobby && t->link_lobby(t->user); }

// A LAN room uses the requested port as it is, so a busy one is for the player to resolve. The
// online path looks for another port instead and reports through free_port_error when it finds
// none.
void lan_port_error(const char* port) {
    std::snprintf(g_host_error, sizeof g_host_error,
                  "Port %s is already in use. Choose a different port for this LAN lobby.", port);
}
void free_port_error(const char* port) {
    std::snprintf(g_host_error, sizeof g_host_error, "No free UDP port near %s. Try again.", port);
}

// Turns the dialog's fields into a room. The order matters: name check, connection, port choice,
// match options, then the table's create call, so a blocked name or a missing port returns before
// a room exists. On failure the dialog stays open with the player's entries. room_max is the seat
// limit for the chosen LAN or online mode.
void create_lobby(LauncherModel* m, int room_max) {
    const OstrelLauncherCNetplay* t = table_of(m);
    // An empty name skips this check and becomes "Netplay Lobby" further down.
    if (m->netplay && m->netplay->name_blocked && m->np_lobby_name[0] &&
        m->netplay->name_blocked(m->netplay->user, m->np_lobby_name)) {
        copy_str(m->np_lobby_name_error, sizeof m->np_lobby_name_error,
                 "That lobby name can't be used. Please rename the lobby.");
        return;
    }
    if (!t || !t->create_lobby) return;
    const bool lan = m->np_host_lan_only;
    // Only an online room asks for the lobby connection, and it does so before the port search.
    if (!lan) np_connect_and_list(m);
    char port_text[16];
    copy_str(port_text, sizeof port_text, m->np_host_port[0] ? m->np_host_port : "7777");
    char endpoint[96];
    std::snprintf(endpoint, sizeof endpoint, "%s:%s", m->np_host_ip[0] ? m->np_host_ip : "127.0.0.1", port_text);
    // The port is parsed back out of the assembled endpoint, so the number tested below is the one
    // the table will receive.
    const int port = launcher_endpoint_port(endpoint);
    if (!lan) {
        // A busy port is replaced by a free one and the endpoint is rewritten to match: with 7777
        // taken and 7779 returned, the endpoint ends in :7779. A negative result, or an endpoint
        // that can't be rewritten, stops here.
        const int free = launcher_udp_find_free_port(port, LAUNCHER_PORT_TRIES);
        if (free < 0 || (free != port && launcher_endpoint_set_port(endpoint, sizeof endpoint, free) != 0)) {
            free_port_error(port_text);
            return;
        }
    } else if (!launcher_udp_port_available(port)) {
        lan_port_error(port_text);
        return;
    }
    const char* name = m->np_lobby_name[0] ? m->np_lobby_name : "Netplay Lobby";
    // Keeps the seat count between 2 and the room's limit, with 8 as the upper bound: asking for 6
    // where room_max is 4 gives 4.
    m->np_host_max_players = clampi(m->np_host_max_players, 2, std::min(room_max, 8));
    // Handed over before create_lobby is called, so the table already holds these values when it
    // builds the room.
    if (t->set_rollback) t->set_rollback(t->user, m->np_rollback ? 1 : 0);
    if (t->set_input_prediction) t->set_input_prediction(t->user, m->np_input_prediction);
    if (t->set_input_delay) t->set_input_delay(t->user, m->np_input_delay);
    const int r = t->create_lobby(t->user, name, endpoint, m->np_host_password, &m->settings, lan ? 1 : 0,
                                  m->np_host_max_players);
    if (r == 0) {
        // The endpoint may carry another port than the player typed, so the port field is refilled
        // from the text after the last colon before the settings are saved.
        const char* colon = std::strrchr(endpoint, ':');
        copy_str(m->np_host_port, sizeof m->np_host_port, colon ? colon + 1 : "");
        copy_str(m->np_lan_endpoint, sizeof m->np_lan_endpoint, endpoint);
        copy_str(m->np_preferred_ip, sizeof m->np_preferred_ip, m->np_host_ip);
        np_save_network_settings(m);
        m->np_room_size = m->np_host_max_players;
        g_host_error[0] = '\0';
        // An online request is still marked as LAN when the table has no lobby connection at this
        // point. The room's settings dialog picks its address fields by this flag.
        m->np_joined_lan = lan ? true : !(t->is_connected && t->is_connected(t->user));
        m->np_host_lobby_open = false;
        ImGui::CloseCurrentPopup();
    } else if (r == -4) {
        // Result -4 is reported as a port problem, with the same text as the checks above; the
        // other failure codes share one general message.
        if (lan) lan_port_error(port_text);
        else free_port_error(port_text);
    } else {
        copy_str(g_host_error, sizeof g_host_error, "Could not create lobby.");
    }
}

// Draws the address and port cells inside a table the caller has begun. With fewer than two known
// addresses there is nothing to pick, so the address is a read-only field instead of a combo.
void address_row(LauncherModel* m) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (m->np_address_count < 2) {
        ImGui::InputText("##host_ip", m->np_host_ip, sizeof m->np_host_ip, ImGuiInputTextFlags_ReadOnly);
    } else {
        // There is room for eight labels, so n is capped at 8 and further addresses are left out
        // of the list.
        char labels[8][144];
        int shown = 0;
        const int n = std::min(m->np_address_count, 8);
        for (int i = 0; i < n; ++i) {
            const OstrelLauncherCNetAddress& a = m->np_addresses[i];
            if (a.label[0]) std::snprintf(labels[i], sizeof labels[i], "%s (%s)", a.label, a.address);
            else copy_str(labels[i], sizeof labels[i], a.address);
            if (std::strcmp(a.address, m->np_host_ip) == 0) shown = i;
        }
        if (ImGui::BeginCombo("##host_ip", labels[shown])) {
            for (int i = 0; i < n; ++i)
                if (ImGui::Selectable(labels[i], i == shown)) {
                    // A pick is stored both as this room's address and as the preferred one, and
                    // saved at once.
                    copy_str(m->np_host_ip, sizeof m->np_host_ip, m->np_addresses[i].address);
                    copy_str(m->np_preferred_ip, sizeof m->np_preferred_ip, m->np_addresses[i].address);
                    np_save_network_settings(m);
                }
            ImGui::EndCombo();
        }
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##host_port", m->np_host_port, sizeof m->np_host_port, ImGuiInputTextFlags_CharsDecimal);
    // Saves when the field is left after an edit, not on each keystroke.
    if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
}

} // namespace

const char* host_lobby_error() { return g_host_error; }

void draw_host_lobby_dialog(LauncherModel* m, const LauncherTheme* theme) {
    const LauncherTheme& th = *theme;
    // Runs even while the dialog is closed, so an old error can't show up at the next opening.
    if (!m->np_host_lobby_open) g_host_error[0] = '\0';
    if (!modal_begin("Host Lobby", m->np_host_lobby_open, 520.0f)) return;
    const OstrelLauncherCNetplay* t = m->netplay;
    text_c(th.text_dim, T("Lobby name"));
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_lobby_name", m->np_lobby_name, sizeof m->np_lobby_name);
    // The message about a rejected name goes away with the first edit; until then it stays under
    // the field.
    if (ImGui::IsItemEdited()) m->np_lobby_name_error[0] = '\0';
    else if (m->np_lobby_name_error[0]) wrapped_c(th.warn, m->np_lobby_name_error, 430.0f);
    ImGui::Spacing();

    const bool types = lobby_types_offered(t);
    int kind = 0;
    if (types) {
        kind = t->link_lobby_mode ? t->link_lobby_mode(t->user) : 0;
        text_c(th.text_dim, T("Lobby Type"));
        ImGui::SetNextItemWidth(220.0f);
        const char* kStandard = "Standard \xE2\x80\x94 1 console, 2 players";
        const char* kLink = "DOD-Udad \xE2\x80\x94 2 consoles, 4 players";
        if (ImGui::BeginCombo("##host_lobby_kind", kind == 1 ? kLink : kStandard)) {
            if (ImGui::Selectable(kStandard, kind != 1) && t->set_link_lobby_mode) t->set_link_lobby_mode(t->user, 0);
            if (ImGui::Selectable(kLink, kind == 1) && t->set_link_lobby_mode) t->set_link_lobby_mode(t->user, 1);
            ImGui::EndCombo();
        }
        // Read again because a selection in the combo may have changed it; otherwise the seat
        // count would lag a frame behind the lobby type.
        kind = t->link_lobby_mode ? t->link_lobby_mode(t->user) : 0;
        if (kind == 1) {
            ImGui::SameLine();
            text_c(th.text_dim, T("P1/P2 on console A, P3/P4 on console B"));
            // The type fixes the seats: 4 for the linked pair, 2 for one console. The clamp below
            // still applies, so a room limit under 4 wins.
            m->np_host_max_players = 4;
        } else {
            m->np_host_max_players = 2;
        }
        ImGui::Spacing();
    }

    // room_max follows the LAN flag while online_max asks for the online figure, so the hint
    // further down can tell a LAN host that online rooms hold more.
    const int room_max = launcher_model_netplay_room_max_players(m, m->np_host_lan_only ? 1 : 0);
    const int online_max = launcher_model_netplay_room_max_players(m, 0);
    const int cap = std::min(room_max, 8);
    m->np_host_max_players = clampi(m->np_host_max_players, 2, cap);
    text_c(th.text_dim, T("Max Players"));
    // With a limit of 2 there is nothing to choose, and with lobby types on offer the type has
    // already set the count.
    const bool count_disabled = room_max < 3 || types;
    ImGui::SetNextItemWidth(140.0f);
    char preview[16];
    std::snprintf(preview, sizeof preview, "%d", m->np_host_max_players);
    if (count_disabled) ImGui::BeginDisabled();
    if (ImGui::BeginCombo("##host_max_players", preview)) {
        for (int n = 2; n <= cap; ++n) {
            char item[16];
            std::snprintf(item, sizeof item, "%d", n);
            const bool cur = n == m->np_host_max_players;
            if (ImGui::Selectable(item, cur)) {
                m->np_host_max_players = n;
                // Picking a count may also change rollback: 0 turns it off, a positive answer
                // turns it on, and a negative one leaves the player's choice alone.
                if (t && t->rollback_for_players) {
                    const int r = t->rollback_for_players(t->user, n);
                    if (r >= 0) m->np_rollback = r != 0;
                }
            }
            if (cur) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    if (count_disabled) ImGui::EndDisabled();
    // Shown only where going online would allow more seats, for example a LAN limit of 2 against 4
    // online.
    if (m->np_host_lan_only && cap < online_max && !types) {
        ImGui::SameLine();
        ImGui::TextColored(theme_vec4(th.text_dim), "(LAN / Direct IP rooms are %d-player)", cap);
        ImGui::TextColored(theme_vec4(th.text_dim), "Host online for up to %d players.", online_max);
    } else if (count_disabled) {
        ImGui::SameLine();
        text_c(th.text_dim, !types ? T("(this game is 2-player)")
                                   : kind == 1 ? T("(set by lobby type)") : T("(one console seats 2)"));
    }

    // Needs both the getter and the setter; LAN rooms don't offer the option.
    if (t && t->spectators_enabled && t->set_spectators_enabled && !m->np_host_lan_only) {
        ImGui::Spacing();
        bool on = t->spectators_enabled(t->user) != 0;
        if (ImGui::Checkbox(T("Allow Spectators"), &on)) t->set_spectators_enabled(t->user, on ? 1 : 0);
        ImGui::SameLine();
        ImGui::TextColored(theme_vec4(th.text_dim), "up to %d, on top of the players", 4);
    }

    ImGui::Spacing();
    if (ImGui::BeginTable("##host_lan_conn", 2)) {
        ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300.0f);
        ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120.0f);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        text_c(th.text_dim, T("Advertised IP Address"));
        ImGui::TableSetColumnIndex(1);
        text_c(th.text_dim, T("Port"));
        address_row(m);
        ImGui::EndTable();
    }
    ImGui::Spacing();
    text_c(th.text_dim, T("Password (optional)"));
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_password", m->np_host_password, sizeof m->np_host_password,
                     ImGuiInputTextFlags_Password);
    ImGui::Spacing();

    bool closed = false;
    if (ImGui::Button(T("Cancel"), ImVec2(120.0f, 0.0f))) {
        g_host_error[0] = '\0';
        m->np_host_lobby_open = false;
        ImGui::CloseCurrentPopup();
        closed = true;
    }
    ImGui::SameLine();
    const bool disc_ok = launcher_model_netplay_disc_ok(m);
    // create_lobby tests neither the disc nor the address itself, so this condition is what keeps
    // it from running without them.
    const bool can = np_port_text_valid(m->np_host_port) && np_host_ip_usable(m->np_host_ip) && disc_ok;
    if (!can) ImGui::BeginDisabled();
    if (ImGui::Button(T("Create Lobby"), ImVec2(150.0f, 0.0f)) && !closed) create_lobby(m, room_max);
    if (!can) ImGui::EndDisabled();
    if (!disc_ok)
        item_tooltip(m->netplay_disc_note && *m->netplay_disc_note ? m->netplay_disc_note
                                                                   : T("Mount the supported .cue dump for netplay."),
                     kTooltipDelay, true);
    if (g_host_error[0]) wrapped_c(th.warn, g_host_error, 480.0f);
    // create_lobby may have closed the popup by now; EndPopup still has to run because modal_begin
    // returned true.
    ImGui::EndPopup();
}

// Joins the listed room at index np_selected_lobby with the typed password. Success clears the
// prompt flag and the status line, while a failure leaves the dialog open with its text.
void draw_join_lobby_dialog(LauncherModel* m, const LauncherTheme* theme) {
    const LauncherTheme& th = *theme;
    if (!modal_begin("Join Lobby", m->np_password_prompt)) return;
    ImGui::SetNextItemWidth(320.0f);
    ImGui::InputText(T("Password"), m->np_password, sizeof m->np_password, ImGuiInputTextFlags_Password);
    if (m->np_status[0]) text_c(th.warn, m->np_status);
    ImGui::Spacing();
    if (ImGui::Button(T("Cancel"), ImVec2(120.0f, 0.0f))) {
        m->np_password_prompt = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const OstrelLauncherCNetplay* t = table_of(m);
    if (ImGui::Button(T("Join"), ImVec2(120.0f, 0.0f)) && t && t->lobby_list_get && t->join_lobby) {
        OstrelLauncherCLobbyEntry e{};
        // The entry is fetched at the moment of the click. When the index yields none, nothing
        // happens and the dialog stays open.
        if (t->lobby_list_get(t->user, m->np_selected_lobby, &e)) {
            char bind[64];
            // A guest needs a local UDP port before it can join; this call fills in the bind text
            // that join_lobby takes.
            if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
                copy_str(m->np_status, sizeof m->np_status, kNoGuestPort);
            } else {
                const int r = t->join_lobby(t->user, &e, m->np_password, bind);
                if (r == -3) copy_str(m->np_status, sizeof m->np_status, "No LAN/Direct IP lobby at that address.");
                else if (r == -2) copy_str(m->np_status, sizeof m->np_status, "Incorrect password.");
                else if (r != 0) copy_str(m->np_status, sizeof m->np_status, "Could not join lobby.");
                else {
                    // The prefix marks a LAN row: "lan:HOST:7777" is stored as "HOST:7777", while
                    // an online row leaves the LAN endpoint empty.
                    const bool lan = std::strncmp(e.address, "lan:", 4) == 0;
                    m->np_joined_lan = lan;
                    copy_str(m->np_lan_endpoint, sizeof m->np_lan_endpoint, lan ? e.address + 4 : "");
                    // An entry with a limit below 2 has no usable seat count, so the launcher's
                    // own limit for that kind of room is taken.
                    m->np_room_size =
                        e.max_players < 2 ? launcher_model_netplay_room_max_players(m, lan ? 1 : 0) : e.max_players;
                    m->np_password_prompt = false;
                    m->np_status[0] = '\0';
                    ImGui::CloseCurrentPopup();
                }
            }
        }
    }
    ImGui::EndPopup();
}

// Joins without the lobby list: it builds a list entry from the typed host and port, then goes
// through the same bind and join steps as the Join Lobby dialog.
void draw_join_direct_dialog(LauncherModel* m, const LauncherTheme* theme) {
    const LauncherTheme& th = *theme;
    if (!modal_begin("Join Direct", m->np_join_direct_open)) return;
    wrapped("Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xE2\x80\x94 hosts "
            "announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting "
            "room open. Use their LAN IP on the same network, or their Public IP with UDP port-forwarded to the host "
            "PC. Online (Zarn) lobbies: join from the server list instead.",
            460.0f);
    ImGui::Spacing();
    ImGui::SetNextItemWidth(280.0f);
    ImGui::InputText(T("Host IP"), m->np_direct_ip, sizeof m->np_direct_ip);
    ImGui::SetNextItemWidth(160.0f);
    ImGui::InputText(T("Port"), m->np_direct_port, sizeof m->np_direct_port, ImGuiInputTextFlags_CharsDecimal);
    ImGui::SetNextItemWidth(280.0f);
    ImGui::InputText(T("Password (optional)"), m->np_password, sizeof m->np_password, ImGuiInputTextFlags_Password);
    ImGui::Spacing();
    if (m->np_status[0]) wrapped_c(th.warn, m->np_status, 460.0f);
    if (ImGui::Button(T("Cancel"), ImVec2(120.0f, 0.0f))) {
        m->np_join_direct_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const bool can = m->np_direct_ip[0] && np_port_text_valid(m->np_direct_port);
    if (!can) ImGui::BeginDisabled();
    const OstrelLauncherCNetplay* t = table_of(m);
    if (ImGui::Button(T("Join Direct"), ImVec2(140.0f, 0.0f)) && t && t->join_lobby) {
        OstrelLauncherCLobbyEntry e{};
        // Only the address is filled in; the other fields stay zero. The "lan:" prefix is the same
        // mark that LAN rows of the lobby list carry.
        std::snprintf(e.address, 96, "lan:%s:%s", m->np_direct_ip[0] ? m->np_direct_ip : "127.0.0.1",
                      m->np_direct_port[0] ? m->np_direct_port : "7777");
        char bind[64];
        if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
            copy_str(m->np_status, sizeof m->np_status, kNoGuestPort);
        } else {
            const int r = t->join_lobby(t->user, &e, m->np_password, bind);
            if (r == -3)
                copy_str(m->np_status, sizeof m->np_status,
                         "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, "
                         "and the firewall allows the game port.");
            else if (r == -2) copy_str(m->np_status, sizeof m->np_status, "Incorrect password.");
            else if (r != 0)
                copy_str(m->np_status, sizeof m->np_status,
                         "Could not join (lobby full, already started, or game/version mismatch).");
            else {
                m->np_joined_lan = true;
                copy_str(m->np_lan_endpoint, sizeof m->np_lan_endpoint, e.address + 4);
                // The hand-made entry has no player limit, so the room size comes from the
                // launcher's LAN limit.
                m->np_room_size = launcher_model_netplay_room_max_players(m, 1);
                m->np_status[0] = '\0';
                m->np_join_direct_open = false;
                ImGui::CloseCurrentPopup();
            }
        }
    }
    // can is fixed for the frame, so this pairs with BeginDisabled whatever the click did.
    if (!can) ImGui::EndDisabled();
    ImGui::EndPopup();
}
