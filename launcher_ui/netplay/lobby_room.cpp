/*
 * Draws the waiting room of a netplay lobby and the dialogs that belong to it. Once per frame
 * draw_lobby pumps the netplay table, reports what this machine can offer, tries a pending launch
 * and takes one LobbySnapshot. The seat column, the swap prompt and the ROM prompt read that
 * snapshot, while the settings and mod dialogs ask the table or the mod provider directly. Host
 * and guest share the view, but a guest sees the match settings greyed out. Dialog state lives in
 * model flags and in a few globals, so it survives from frame to frame.
 */
#include "launcher_ui/netplay/lobby_room.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/net/lobby_snapshot.h"
#include "launcher/net/match_start.h"
#include "launcher/model/player_input.h"
#include "launcher_ui/netplay/chat_panel.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/netplay/lobby_common.h"
#include "launcher_ui/netplay/lobby_seats.h"
#include "launcher_ui/screens/main_screen.h"
#include "launcher_ui/mods/mod_feature_changes.h"
#include "launcher_ui/mods/mod_option_widgets.h"
#include "launcher_ui/netplay/netplay_actions.h"
#include "launcher_ui/netplay/netplay_mode_view.h"

using namespace lobby_ui;

// Set by "Later" in the ROM dialog to keep it from reopening. It goes back to 0 once no ROM is
// needed, so a new need asks again.
uint8_t g_rom_needed_later = 0;
// Time on the netplay_ui_now clock, in seconds, up to which incoming seat requests are declined
// without asking.
double g_swap_decline_until = 0.0;

namespace {

// The missing mod files seen last time, joined into one string; mod_files_dialog compares against
// it to notice a change.
std::string g_missing_signature;
// Height of the seat area in the narrow layout, measured on the previous frame; 200 is just the
// first guess.
float g_stacked_seats_h = 200.0f;
// Whether the missing-files dialog is wanted. It stays set while the file picker hides the dialog,
// so the dialog comes back afterwards.
bool g_mod_files_open = false;
// Last mod error, written by host_mod_list and guest_mod_plan and drawn by mods_dialog.
char g_mod_message[256];

constexpr const char* kBiosNote = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";

// The literals have to be split after the byte escapes: a hex escape takes in all hex digits that
// follow, so the section sign and the "59" after it would otherwise be read as one oversized
// escape. The figures are plain text and must be edited by hand if the rule changes.
constexpr const char* kDelayHelp =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer RTT "
    "(\xC2\xA7" "59/\xC2\xA7" "60 WAN-aware):\n  0\xE2\x80\x93" "50 ms \xE2\x86\x92 4, 50\xE2\x80\x93" "80 \xE2\x86\x92 5, "
    "80\xE2\x80\x93" "120 \xE2\x86\x92 7,\n  120\xE2\x80\x93" "160 \xE2\x86\x92 8, 160\xE2\x80\x93" "200 \xE2\x86\x92 9, "
    "200+ \xE2\x86\x92 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
    "(Disable Rollback on), auto D covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + "
    "3  (min 3, max 20)\n\nToo low stalls when packets arrive late. Too high adds input lag for everyone.";
// The automatic rule in this text, worked through: D 1 gives 5, raised to 6; D 7 gives 11; D 14
// gives 18, cut to 16.
constexpr const char* kPredictionHelp =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
    "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
    "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the buffer "
    "refills; sustained freezes raise delay.";
constexpr const char* kPortForwardHelp =
    "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the Port "
    "shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join Direct with "
    "your Public IP and that Port.\n3. Players on your local network can keep using the LAN IP Address.\n\nRouter "
    "menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.";

double now() { return netplay_ui_now(); }

bool picker_open() { return g_picker.open; }

// Clicking the button does nothing; the text appears on hover. The part of id after ## isn't shown
// but keeps the "?" buttons apart for ImGui.
void help_button(const char* id, const char* text) {
    ImGui::SameLine();
    ImGui::Button(id, ImVec2(ImGui::GetFrameHeight(), ImGui::GetFrameHeight()));
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(360.0f);
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// This and the next two functions adapt the table to the chat panel's callbacks, with the table
// itself as the context pointer. They call through without a null test, so side_column hands them
// over only when the three table functions exist.
int room_chat_send(void* c, const char* s) {
    auto* t = static_cast<const OstrelLauncherCNetplay*>(c);
    return t->chat_send(t->user, s);
}
int room_chat_count(void* c) {
    auto* t = static_cast<const OstrelLauncherCNetplay*>(c);
    return t->chat_count(t->user);
}
int room_chat_get(void* c, int i, ChatLine* out) {
    auto* t = static_cast<const OstrelLauncherCNetplay*>(c);
    return t->chat_get(t->user, i, out);
}

// States which BIOS the session uses, judged by the seated players; without a seated host it draws
// nothing. The host comes first: OpenBIOS or an unknown BIOS there settles the text. Otherwise
// each seated player must be known to have the retail file. A host who has it and one guest
// reported without it give the warning text.
void bios_agreement(const LauncherTheme& th, const LobbySnapshot& s) {
    const LobbyMember* host = nullptr;
    bool all_known = true, all_retail = true;
    for (int i = 0; i < s.seats; ++i) {
        if (!s.player_occupied[i]) continue;
        const LobbyMember& mem = s.players[i];
        if (mem.is_host) host = &mem;
        // An unknown BIOS isn't counted as a missing retail file, but all_known turns false and
        // rules out the "all agree" text just the same.
        if (!mem.bios_known) all_known = false;
        else if (!mem.has_retail_bios) all_retail = false;
    }
    if (!host) return;
    std::string text;
    const LauncherRgba* c = &th.good;
    if (host->uses_openbios || !host->bios_known) {
        text = "Host has selected OpenBIOS for this session.";
    } else if (all_known && all_retail) {
        text = "All users agree on proprietary BIOS SCPH1001.bin for this session.";
    } else {
        text = "1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.";
        c = &th.warn;
    }
    text += kBiosNote;
    wrapped_c(*c, text.c_str());
}

// Lays out the seat tables and the notes below them. tables and ctx point into the snapshot and at
// each other, so they are valid only during this call.
void seat_column(LauncherModel* m, const LauncherTheme& th, const OstrelLauncherCNetplay* t, const LobbySnapshot& s) {
    text_c(th.highlight, T("PLAYERS"));
    ImGui::SameLine();
    ImGui::TextColored(theme_vec4(th.text_dim), "  %d / %d seated", s.seated, s.seats);
    if (m->np_status[0]) wrapped_c(th.warn, m->np_status);

    // Index 0 is the player table and index 1 the spectators; the draw_lobby_seats calls choose
    // between them by that number. Spectator seats are numbered from spectator_base, and the
    // second table is counted only when the room has such seats.
    LobbySeatTable tables[2] = {{s.players, s.player_occupied, s.seats, 0, 0, "P"},
                                {s.spectators, s.spectator_occupied, s.spectator_seats, s.spectator_base, 1, "S"}};
    LobbySeatContext ctx{m, &th, t, &s, tables, s.spectator_seats > 0 ? 2 : 1, ImGui::GetTextLineHeight()};
    // A linked lobby is still one player table, shown in two halves: console A starts at seat 0
    // and console B at seat 2, the latter bounded by the seat count or 4, whichever is smaller.
    if (s.link_lobby) {
        text_c(th.accent, T("DOD-Udad lobby"));
        ImGui::SameLine(0.0f, 0.0f);
        text_c(th.text_dim, " \xE2\x80\x94 two linked consoles, 2 players each");
        draw_lobby_seats(&ctx, "lobby_players_a", "Console A \xE2\x80\x94 Players 1 & 2", 0, 0, 2);
        draw_lobby_seats(&ctx, "lobby_players_b", "Console B \xE2\x80\x94 Players 3 & 4", 0, 2, std::min(s.seats, 4));
        if (s.seats < 3 || (!s.player_occupied[2] && !s.player_occupied[3]))
            text_c(th.text_dim, "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.");
    } else {
        draw_lobby_seats(&ctx, "lobby_players", s.spectator_seats > 0 ? "Players" : nullptr, 0, 0, s.seats);
    }
    // Seat index 1 is P2. The note needs P2 to be able to bring a card, to have one in slot 1 and
    // to offer it, and the room to allow it; a table without guest_memcards_allowed counts as
    // allowing it.
    if (s.seats >= 2 && s.player_occupied[1] && t->set_memcard_offer && lm_serves_psx(m)) {
        const LobbyMember& p2 = s.players[1];
        const bool allowed = !t->guest_memcards_allowed || t->guest_memcards_allowed(t->user);
        if (p2.can_bring_card && p2.has_slot1_card && p2.offers_card && allowed) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.",
                          p2.display_name);
            text_c(th.text_dim, line);
        }
    }
    if (s.spectator_seats > 0) {
        draw_lobby_seats(&ctx, "lobby_spectators", "Spectators", 1, 0, s.spectator_seats);
        // Only a host sitting in a spectator seat gets a note, and the search ends there.
        for (int i = 0; i < s.spectator_seats; ++i) {
            if (!s.spectator_occupied[i] || !s.spectators[i].is_host) continue;
            wrapped_c(th.text_dim, s.is_host ? "You are hosting from the spectator table: you keep save states and "
                                               "the host controls; your controller is not in the game."
                                             : "The host is spectating and still runs the match.");
            break;
        }
    }
    if (lm_serves_psx(m) && s.seats >= 1) bios_agreement(th, s);

    // State of this player's own swap request: -1 was refused and stays on screen until OK clears
    // it, 2 is cleared at once without a message, 1 is still waiting, and 0 shows nothing.
    const int out = t->seat_swap_outgoing ? t->seat_swap_outgoing(t->user) : 0;
    if (out == -1) {
        text_c(th.warn, "That player kept their seat.");
        ImGui::SameLine();
        if (ImGui::SmallButton("OK##swapres") && t->seat_swap_clear) t->seat_swap_clear(t->user);
    } else if (out == 2) {
        if (t->seat_swap_clear) t->seat_swap_clear(t->user);
    } else if (out == 1) {
        text_c(th.text_dim, "Waiting for the other player to accept the seat swap\xE2\x80\xA6");
    }
    const double left = g_swap_decline_until - now();
    // Counts up to the next whole second, so 29.4 seconds left reads 30 and the last moments read
    // 1 instead of 0.
    if (left > 0.0) ImGui::Text("Declining seat requests for another %d s.", static_cast<int>(left) + 1);
    if (s.is_host && (t->move_member || t->kick_member))
        text_c(th.text_dim, s.spectator_seats > 0
                                ? "Drag a row to move a player; drag between the tables to move somebody in or out of "
                                  "play."
                                : "Drag a row to move a player to another seat.");
}

void side_column(LauncherModel* m, const LauncherTheme& th, const OstrelLauncherCNetplay* t) {
    if (t->chat_count && t->chat_send && t->chat_get) {
        // The const_cast is needed for the panel's context pointer; the callbacks turn it back
        // into a const table and don't write through it.
        ChatPanelIo io{const_cast<OstrelLauncherCNetplay*>(t), room_chat_send, room_chat_count, room_chat_get};
        draw_chat_panel(m, &th, &io, "lobby_chat", T("CHAT"),
                        T("Say hello \xE2\x80\x94 everyone in the room sees this."), T("Message the lobby\xE2\x80\xA6"),
                        T("Chat is not available in this room."), m->np_chat_input, &m->np_chat_seen,
                        &m->np_chat_focus);
    } else {
        text_c(th.highlight, T("CHAT"));
        wrapped(T("This build does not have lobby chat."));
    }
}

// Splits at the last colon: "host:7000" gives "host" and "7000", "host" alone keeps port 7777, and
// an empty endpoint gives an empty address with 7777. addr must hold 64 bytes and port 16.
void split_endpoint(const char* ep, char* addr, char* port) {
    addr[0] = '\0';
    copy_str(port, 16, "7777");
    if (!ep || !*ep) return;
    const char* colon = std::strrchr(ep, ':');
    if (!colon) {
        copy_str(addr, 64, ep);
        return;
    }
    // The limit of 63 leaves the last byte for the terminator; a longer host part is cut.
    const size_t n = std::min<size_t>(static_cast<size_t>(colon - ep), 63);
    std::memcpy(addr, ep, n);
    addr[n] = '\0';
    copy_str(port, 16, colon + 1);
}

// Copies the room's values from the table into the model, clamped so the fields start inside their
// range. Without a getter the model's own number is clamped and kept, and rollback is left alone.
void read_match_settings(LauncherModel* m, const OstrelLauncherCNetplay* t) {
    m->np_input_delay = np_clamp_input_delay(t->input_delay ? t->input_delay(t->user) : m->np_input_delay);
    m->np_input_prediction =
        np_clamp_input_prediction(t->input_prediction ? t->input_prediction(t->user) : m->np_input_prediction);
    if (t->rollback_enabled) m->np_rollback = t->rollback_enabled(t->user) != 0;
}

// A number box whose value reaches the table clamped. Edits go into a copy first, so *value
// doesn't hold the raw number in between. When the field is left after an edit, the value is
// clamped and sent once more. With enabled false the number is still shown but can't be changed.
void frames_field(const char* id, int* value, bool enabled, int (*clamp)(int), const OstrelLauncherCNetplay* t,
                  void (*set)(void*, int)) {
    if (!enabled) ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(120.0f);
    int v = *value;
    if (ImGui::InputInt(id, &v, 1)) {
        *value = clamp(v);
        if (set) set(t->user, *value);
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        *value = clamp(*value);
        if (set) set(t->user, *value);
    }
    if (!enabled) ImGui::EndDisabled();
}

// Shows the room's addresses and its match settings. Guests can open, read and close it, but the
// settings part is locked for them.
void settings_dialog(LauncherModel* m, const LauncherTheme& th, const OstrelLauncherCNetplay* t, bool host) {
    bool open = m->np_room_settings_open;
    if (!modal_begin("Lobby Settings", m->np_room_settings_open, 520.0f, &open)) {
        // The close box turns open false, which drops the flag here. If the popup is merely not
        // showing, the flag keeps its value.
        m->np_room_settings_open = open && m->np_room_settings_open;
        return;
    }
    text_c(th.highlight, T("ROOM"));
    if (m->np_joined_lan) {
        static char addr[64], port[16];
        split_endpoint(m->np_lan_endpoint, addr, port);
        // Asked once and then kept in the model. The flag is set before the call, so a failure
        // leaves "Unavailable" standing instead of asking again on each frame.
        if (!m->np_public_ip_queried) {
            m->np_public_ip_queried = true;
            copy_str(m->np_public_ip, sizeof m->np_public_ip, "Unavailable");
            char buf[64] = {};
            if (t->public_address && t->public_address(t->user, buf, sizeof buf) && buf[0])
                copy_str(m->np_public_ip, sizeof m->np_public_ip, buf);
        }
        const float right = ImGui::GetContentRegionAvail().x;
        text_c(th.text_dim, T("LAN IP Address"));
        ImGui::SameLine(right - 96.0f);
        text_c(th.text_dim, T("Port"));
        ImGui::SetNextItemWidth(right - 106.0f);
        np_copyable_readonly_input("##lobby_ip", addr, sizeof addr, &th);
        ImGui::SameLine(right - 96.0f);
        ImGui::SetNextItemWidth(96.0f);
        np_copyable_readonly_input("##lobby_port", port, sizeof port, &th);
        text_c(th.text_dim, T("Public IP Address"));
        ImGui::SetNextItemWidth(right - 106.0f);
        np_copyable_readonly_input("##lobby_public_ip", m->np_public_ip, sizeof m->np_public_ip, &th);
        help_button("?##port_forward_help", kPortForwardHelp);
    } else {
        const char* url = t->lobby_server_url ? t->lobby_server_url(t->user) : "";
        static char server[256];
        // Takes the URL the table reports, then the one in the model, then a generic label, so the
        // field isn't left empty.
        copy_str(server, sizeof server, url && *url ? url : m->np_lobby_url[0] ? m->np_lobby_url : "lobby server");
        text_c(th.text_dim, T("Lobby Server"));
        ImGui::SetNextItemWidth(-FLT_MIN);
        np_copyable_readonly_input("##lobby_server", server, sizeof server, &th);
        if (t->match_relay_text && t->match_relay_text(t->user, m->np_relay_text, sizeof m->np_relay_text) &&
            m->np_relay_text[0]) {
            text_c(th.text_dim, T("Match Relay"));
            wrapped(m->np_relay_text);
        }
    }
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    text_c(th.highlight, T("MATCH SETTINGS"));
    if (!host) {
        ImGui::SameLine();
        text_c(th.text_dim, T(" (set by the host)"));
    }
    // A guest copies the table's values on each frame and so follows the host's changes. The host
    // reads them only until g_match_settings_synced is set; from then on the model's values are
    // the ones being edited.
    if (!host || !g_match_settings_synced) {
        read_match_settings(m, t);
        if (host) g_match_settings_synced = 1;
    }
    if (!host) ImGui::BeginDisabled();
    // Stays 0 unless the three functions exist, which hides the combo altogether.
    const int types = t->connection_type_count && t->connection_type_get && t->connection_type
                          ? t->connection_type_count(t->user)
                          : 0;
    if (types > 0) {
        const int cur = t->connection_type(t->user);
        // This text remains when the current id matches none of the listed types.
        const char* preview = "Unsupported connection type";
        for (int i = 0; i < types; ++i) {
            int id = -1;
            const char* name = t->connection_type_get(t->user, i, &id);
            if (name && id == cur) preview = name;
        }
        if (ImGui::BeginCombo(T("Connection type"), preview)) {
            for (int i = 0; i < types; ++i) {
                int id = -1;
                const char* name = t->connection_type_get(t->user, i, &id);
                if (!name) continue;
                ImGui::PushID(i);
                // The table is given the type's id, not its position in the list; the position
                // serves only as the ImGui ID.
                if (ImGui::Selectable(name, id == cur) && t->set_connection_type) t->set_connection_type(t->user, id);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    text_c(th.text, T("Manual Input Delay"));
    ImGui::SameLine();
    text_c(th.text_dim, T("(frames)"));
    // In this dialog the checkbox just unlocks the field beside it; while it is off, the field
    // still shows the current value.
    ImGui::Checkbox("##manual_input_delay", &m->np_manual_delay);
    item_tooltip(T("Off (default): at match start the host sets input delay from the highest peer latency in the "
                   "lobby.\n\nOn: use the frame value to the right for every player."));
    ImGui::SameLine();
    frames_field("##lobby_input_delay", &m->np_input_delay, m->np_manual_delay, np_clamp_input_delay, t,
                 t->set_input_delay);
    help_button("?##input_delay_help", kDelayHelp);

    // Prediction is locked as a group while rollback is off. ImGui's disabled blocks nest, so the
    // manual checkbox can't unlock a field that this block or the guest block disables.
    // np_rollback must keep its value down to the matching EndDisabled, or the pair becomes
    // unbalanced.
    if (!m->np_rollback) ImGui::BeginDisabled();
    text_c(th.text, T("Manual Input Prediction"));
    ImGui::SameLine();
    text_c(th.text_dim, T("(frames)"));
    ImGui::Checkbox("##manual_input_prediction", &m->np_manual_prediction);
    item_tooltip(T("Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the "
                   "frame value to the right.\n\nLocked when Disable Rollback is on (delay-sync)."));
    ImGui::SameLine();
    frames_field("##lobby_input_prediction", &m->np_input_prediction, m->np_manual_prediction,
                 np_clamp_input_prediction, t, t->set_input_prediction);
    help_button("?##input_prediction_help", kPredictionHelp);
    if (!m->np_rollback) ImGui::EndDisabled();

    if (launcher_model_multitap_analog_available(m)) {
        // The room's value wins over the local setting when the table can report it; a change is
        // written to both.
        bool on = t->match_multitap_analog ? t->match_multitap_analog(t->user) != 0 : m->settings.multitap_analog != 0;
        if (ImGui::Checkbox(T("Multitap analog (hack)"), &on)) {
            m->settings.multitap_analog = on ? 1 : 0;
            if (t->set_match_multitap_analog) t->set_match_multitap_analog(t->user, on ? 1 : 0);
        }
        item_tooltip(T("Host-enforced DualShock sticks on multitap tap seats for this match "
                       "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply the host setting at "
                       "launch."));
    }
    // Ends the guest lock before the Close button, which a guest must be able to press.
    if (!host) ImGui::EndDisabled();
    if (ImGui::Button(T("Close"), ImVec2(120.0f, 0.0f))) {
        m->np_room_settings_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Shows another player's request to trade seats. name and seat are static because the request is
// read once, when the popup opens, while the popup is drawn over many frames.
void swap_dialog(const LauncherTheme& th, const OstrelLauncherCNetplay* t, const LobbySnapshot& s) {
    static char name[64];
    static int seat = -1;
    // No further request is read while the popup is open, so the name and seat shown don't change
    // under the player.
    if (t->seat_swap_incoming && !ImGui::IsPopupOpen("Swap seats?")) {
        char n[64] = {};
        int at = -1;
        if (t->seat_swap_incoming(t->user, n, sizeof n, &at)) {
            // Within the decline period the request is refused at once and no popup opens.
            if (g_swap_decline_until > now()) {
                if (t->seat_swap_respond) t->seat_swap_respond(t->user, 0);
            } else {
                copy_str(name, sizeof name, n);
                seat = at;
                modal_open("Swap seats?", true);
            }
        }
    }
    if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::Text("%s wants to swap seats with you.", name[0] ? name : "Another player");
    if (seat >= 0) {
        // Seats share one numbering in which spectators start at spectator_base: with a base of 4,
        // seat 1 reads P2 and seat 5 reads S2. Without spectator seats the number is taken as a
        // player seat.
        if (s.spectator_seats <= 0 || seat < s.spectator_base)
            ImGui::TextColored(theme_vec4(th.text_dim), "They are in P%d; you would move there.", seat + 1);
        else
            ImGui::TextColored(theme_vec4(th.text_dim),
                               "They are watching from S%d; you would move there and they would take your seat.",
                               seat - s.spectator_base + 1);
    }
    if (ImGui::Button(T("Swap"), ImVec2(120.0f, 0.0f))) {
        if (t->seat_swap_respond) t->seat_swap_respond(t->user, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(T("Keep my seat"), ImVec2(140.0f, 0.0f))) {
        if (t->seat_swap_respond) t->seat_swap_respond(t->user, 0);
        // Refusing also starts 30 seconds of automatic refusals; seat_column shows the time left.
        g_swap_decline_until = now() + 30.0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Asks the player for their own game file while the snapshot says one is needed. The wording
// adapts to the game's title and media noun, with "this game" and "ROM" as fallbacks.
void rom_needed_dialog(LauncherModel* m, const LauncherTheme& th, const LobbySnapshot& s) {
    const char* kName = "Game ROM needed";
    if (!s.needs_rom) g_rom_needed_later = 0;
    else if (!g_rom_needed_later && !picker_open()) modal_open(kName, true);
    if (!ImGui::BeginPopupModal(kName, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // The need can end while the popup is open, so it closes itself. EndPopup is still required
    // because BeginPopupModal returned true.
    if (!s.needs_rom) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const char* title = m->title && *m->title ? m->title : "this game";
    const char* noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
    char text[320];
    std::snprintf(text, sizeof text,
                  "Every player runs the match from their own copy of %s. Select your %s so the match can start.", title,
                  noun);
    wrapped(text, 520.0f);
    // A ROM is loaded and the room still needs one, so the loaded file is named as not recognized.
    // The buffer can be reused because the first sentence has already been drawn.
    if (m->rom_loaded && m->rom_file_name[0]) {
        std::snprintf(text, sizeof text, "%s is not a recognized copy of %s.", m->rom_file_name, title);
        wrapped_c(th.warn, text, 520.0f);
    }
    char select[64];
    std::snprintf(select, sizeof select, "Select %s\xE2\x80\xA6", noun);
    if (ImGui::Button(select, ImVec2(180.0f, 0.0f))) {
        // g_rom_needed_later stays 0 here, so the dialog comes back if the ROM is still missing
        // once the picker is closed.
        ImGui::CloseCurrentPopup();
        lobby_pick_game_rom(m);
    }
    ImGui::SameLine();
    if (ImGui::Button(T("Later"), ImVec2(120.0f, 0.0f))) {
        g_rom_needed_later = 1;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The host's editable mod list, read anew from the provider on each frame. m->mod_provider must be
// set, which mods_dialog ensures before it opens.
void host_mod_list(LauncherModel* m, const LauncherTheme& th, const OstrelLauncherCNetplay* t) {
    OstrelLauncherCModProvider* p = m->mod_provider;
    ImGui::BeginChild("##lobby_mod_list", ImVec2(520.0f, 300.0f), true);
    int drawn = 0;
    const int n = p->feature_count && p->feature_get ? p->feature_count(p->context) : 0;
    for (int i = 0; i < n; ++i) {
        OstrelLauncherCModFeature f{};
        // Features that can't be read or aren't listed are skipped, but the others keep their
        // index i as ImGui ID.
        if (!p->feature_get(p->context, i, &f) || !launcher_mod_feature_listed(p, &f)) continue;
        ++drawn;
        ImGui::PushID(i);
        // Taken from the provider on each frame, so a change that failed jumps back on the next
        // one.
        bool on = f.enabled != 0;
        if (ImGui::Checkbox("##en", &on) && p->feature_enable) {
            // Non-zero means success: the lobby is told that the mod set changed, and only
            // switching a feature on leads to the prompt for its resources. On failure the
            // provider's own error text is preferred over the general one.
            if (p->feature_enable(p->context, f.package_id, f.id, on ? 1 : 0)) {
                if (t->mods_changed) t->mods_changed(t->user);
                if (on) prompt_missing_mod_resources(m, f.package_id, f.id, 0);
            } else {
                const char* e = p->error ? p->error(p->context) : nullptr;
                copy_str(g_mod_message, sizeof g_mod_message, e && *e ? e : "The mod operation failed.");
            }
        }
        ImGui::SameLine();
        if (f.has_diagnostic) {
            text_c(th.warn, "!");
            if (f.diagnostic[0]) item_tooltip(f.diagnostic, kTooltipDelayShort);
            ImGui::SameLine();
        }
        ImGui::TextUnformatted(f.name);
        if (f.package_version[0]) {
            ImGui::SameLine();
            ImGui::TextColored(theme_vec4(th.text_dim), "(%s %s)", f.package_name[0] ? f.package_name : f.package_id,
                               f.package_version);
        }
        // Options appear only for a feature that is on. on already holds this frame's click, so
        // they show up without a frame's delay.
        if (on && p->feature_option_get) {
            ImGui::Indent(24.0f);
            for (int k = 0; k < f.option_count; ++k) {
                OstrelLauncherCModOption o{};
                if (!p->feature_option_get(p->context, f.package_id, f.id, k, &o)) continue;
                ImGui::PushID(k);
                draw_mod_feature_option(m, &f, &o);
                ImGui::PopID();
            }
            ImGui::Unindent(24.0f);
        }
        ImGui::Separator();
        ImGui::PopID();
    }
    if (drawn == 0)
        ImGui::TextUnformatted(launcher_mod_listed_feature_count(p) > 0 ? "No mods enabled \xE2\x80\x94 vanilla match."
                                                                        : "No mod features installed.");
    ImGui::EndChild();
}

// Shows a guest which of the host's mods are present and how to get the others. Absent table
// functions have defaults: no offers, nothing missing, progress -1 for no transfer, and downloads
// counted as possible.
void guest_mod_plan(const LauncherTheme& th, const OstrelLauncherCNetplay* t) {
    const int offers = t->offered_mod_count ? t->offered_mod_count(t->user) : 0;
    const int missing = t->missing_mod_count ? t->missing_mod_count(t->user) : 0;
    const int progress = t->mod_transfer_progress ? t->mod_transfer_progress(t->user) : -1;
    const bool can_download = !t->mod_transfer_available || t->mod_transfer_available(t->user);
    bool other_image = false;
    ImGui::BeginChild("##lobby_plan_list", ImVec2(520.0f, 260.0f), true);
    for (int i = 0; i < offers && t->offered_mod_get; ++i) {
        OstrelLauncherCLobbyModOffer o{};
        if (!t->offered_mod_get(t->user, i, &o)) continue;
        ImGui::PushID(i);
        text_c(o.installed ? th.good : th.warn, o.installed ? "OK" : "--");
        ImGui::SameLine();
        ImGui::TextUnformatted(o.name);
        // 0 to 99 is a running download in percent. Values outside that range, the failure code -2
        // included, draw the arrow instead, so a failed download can be started again.
        const int state = t->offered_mod_state ? t->offered_mod_state(t->user, i) : 100;
        // The first case that applies is shown: a failed download, the table's own text, "not
        // installed", or nothing for an installed mod.
        const char* st = state == -2 ? "download failed" : o.state[0] ? o.state : !o.installed ? "not installed" : "";
        // Relies on the word "image" in the table's state text; rewording that text would silence
        // the disc image warning below the list.
        if (!o.installed && std::strstr(o.state, "image")) other_image = true;
        ImGui::SameLine();
        ImGui::TextColored(theme_vec4(th.text_dim), "%s%s%s%s", o.version, *st ? "  \xE2\x80\x94 " : "", st,
                           o.built_in ? "  [built-in]" : "");
        // Cursor position plus remaining width gives the right edge wherever the cursor stands, so
        // the icons line up in a column: 8 plus 504 is 512, and the icon starts at 482.
        ImGui::SameLine(ImGui::GetContentRegionAvail().x + ImGui::GetCursorPosX() - 30.0f);
        if (state >= 0 && state <= 99) {
            ImGui::ProgressBar(static_cast<float>(state) / 100.0f, ImVec2(30.0f, 0.0f), "");
            char tip[48];
            std::snprintf(tip, sizeof tip, "Downloading\xE2\x80\xA6 %d%%", state);
            item_tooltip(tip, kTooltipDelayShort);
        } else {
            // An invisible 20 by 20 button takes the click, and the arrow is painted over its
            // rectangle: shaft from 2 to 11 below the top, head from 10 to 15, base line at 18. It
            // stays clickable when downloads are not possible, so can_download is tested again
            // with the click.
            const bool clicked = ImGui::InvisibleButton("##get", ImVec2(20.0f, 20.0f));
            const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
            const ImU32 c =
                theme_u32(can_download && ImGui::IsItemHovered() ? th.highlight : th.text_dim);
            ImDrawList* dl = ImGui::GetWindowDrawList();
            const float cx = (a.x + b.x) * 0.5f;
            dl->AddLine(ImVec2(cx, a.y + 2.0f), ImVec2(cx, b.y - 9.0f), c, 2.0f);
            dl->AddTriangleFilled(ImVec2(cx - 5.0f, b.y - 10.0f), ImVec2(cx + 5.0f, b.y - 10.0f),
                                  ImVec2(cx, b.y - 5.0f), c);
            dl->AddLine(ImVec2(a.x + 2.0f, b.y - 2.0f), ImVec2(b.x - 2.0f, b.y - 2.0f), c, 2.0f);
            char tip[256];
            if (!can_download)
                std::snprintf(tip, sizeof tip, "%s %s cannot be downloaded from the host in this build", o.name,
                              o.version);
            else if (o.installed)
                std::snprintf(tip, sizeof tip,
                              "Get %s %s from the host again (replaces your copy \xE2\x80\x94 use this if the mod is "
                              "not working)",
                              o.name, o.version);
            else std::snprintf(tip, sizeof tip, "Download %s %s from the host", o.name, o.version);
            item_tooltip(tip, kTooltipDelayShort);
            if (clicked && can_download && t->mod_transfer_start) {
                const int r = t->mod_transfer_start(t->user, i);
                // Result 0 also clears an older error; -2 means another download is still running
                // and this one has to wait.
                if (r == 0) g_mod_message[0] = '\0';
                else if (r == -2)
                    std::snprintf(g_mod_message, sizeof g_mod_message,
                                  "Already downloading \xE2\x80\x94 let it finish, then get %s.", o.name);
                else std::snprintf(g_mod_message, sizeof g_mod_message, "Could not start the download for %s.", o.name);
            }
        }
        // Walks the notes line by line without copying. For two lines "a" and "b", len is 1 and
        // line moves by 2 past the newline, then by 1 to the end. Empty notes draw nothing, and a
        // final newline adds no blank entry.
        for (const char* line = o.notes; *line;) {
            const char* end = std::strchr(line, '\n');
            const int len = end ? static_cast<int>(end - line) : static_cast<int>(std::strlen(line));
            ImGui::Indent(24.0f);
            ImGui::TextColored(theme_vec4(th.text_dim), "host runs: %.*s", len, line);
            ImGui::Unindent(24.0f);
            line += len + (end ? 1 : 0);
        }
        ImGui::Separator();
        ImGui::PopID();
    }
    if (offers <= 0) ImGui::TextUnformatted("The host has not enabled any mods \xE2\x80\x94 vanilla match.");
    ImGui::EndChild();
    if (missing <= 0) {
        if (offers > 0) text_c(th.good, "You have every mod this lobby needs.");
    } else {
        char line[256];
        std::snprintf(line, sizeof line, "%d mod(s) unavailable. The match cannot start until they are.", missing);
        wrapped_c(th.warn, line, 520.0f);
        if (other_image)
            wrapped_c(th.warn,
                      "One or more mods target a different dump of this game than yours. Downloading will not help "
                      "\xE2\x80\x94 the host and you need the same disc image.",
                      520.0f);
        if (can_download) {
            std::snprintf(line, sizeof line,
                          "Download All fetches the %d missing mod(s) one after another; the arrow beside a row "
                          "fetches just that one. Downloading runs the host's code on your machine \xE2\x80\x94 only "
                          "accept mods from a host you trust.",
                          missing);
            wrapped_c(th.text_dim, line, 520.0f);
            // Outside 0 to 99 no transfer is running, so the start button is offered; inside it,
            // the bar and Cancel take its place.
            if (progress < 0 || progress > 99) {
                if (ImGui::Button(missing == 1 ? "Download" : "Download All", ImVec2(200.0f, 0.0f))) {
                    // A table without mod_transfer_start_all ends in the same message as a start
                    // that was refused.
                    if (t->mod_transfer_start_all && t->mod_transfer_start_all(t->user) == 0) g_mod_message[0] = '\0';
                    else
                        copy_str(g_mod_message, sizeof g_mod_message,
                                 "The download did not start. Leave and re-join to be offered these mods, or install "
                                 "them yourself.");
                }
            } else {
                ImGui::ProgressBar(static_cast<float>(progress) / 100.0f, ImVec2(320.0f, 0.0f));
                ImGui::SameLine();
                if (ImGui::Button(T("Cancel"), ImVec2(100.0f, 0.0f)) && t->mod_transfer_cancel)
                    t->mod_transfer_cancel(t->user);
            }
        } else {
            wrapped_c(th.text_dim,
                      "This build cannot download mods from the host yet. Install them yourself to play. You can stay "
                      "in the lobby \xE2\x80\x94 the match simply will not start until every player has them.",
                      520.0f);
        }
    }
    // Starts out empty and is shown only when the table both reports an error and supplies text
    // for it.
    char err[256] = {};
    if (t->mod_transfer_error && t->mod_transfer_error(t->user, err, sizeof err) && err[0])
        ImGui::TextColored(theme_vec4(th.warn), "Transfer failed: %s", err);
}

void mods_dialog(LauncherModel* m, const LauncherTheme& th, const OstrelLauncherCNetplay* t, bool host) {
    // want also drops while the file picker is open. That hides the dialog but leaves
    // np_lobby_mods_open set, so it returns when the picker closes. The close box is different: it
    // turns open false, and that clears the flag.
    const bool want = m->np_lobby_mods_open && m->mod_provider && !picker_open();
    bool open = true;
    if (!modal_begin("Lobby Mods", want, 0.0f, &open)) {
        if (!open) m->np_lobby_mods_open = false;
        return;
    }
    wrapped_c(th.text_dim,
              host ? "Everyone in this lobby runs the mods you pick here."
                   : "The host picks this lobby's mods. You will run this set when the match starts.",
              520.0f);
    if (host) host_mod_list(m, th, t);
    else guest_mod_plan(th, t);
    if (g_mod_message[0]) wrapped_c(th.warn, g_mod_message, 520.0f);
    if (ImGui::Button(T("Close"), ImVec2(120.0f, 0.0f))) {
        m->np_lobby_mods_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Asks for the files that enabled mods take from the player's other games. It waits while the mods
// dialog is open or the game ROM itself is needed; the signature isn't touched meanwhile, so a
// change made then is noticed afterwards.
void mod_files_dialog(LauncherModel* m, const LauncherTheme& th, const OstrelLauncherCNetplay* t, bool host,
                      const LobbySnapshot& s) {
    if (m->np_lobby_mods_open || s.needs_rom) return;
    const std::vector<LobbyMissingFile> files = lobby_local_missing_files(m, t);
    std::string sig;
    // Runs parallel to files, pieces[i] naming files[i]. The text also serves as the row's ImGui
    // ID, so a row keeps its ID when one above it disappears.
    std::vector<std::string> pieces;
    for (const LobbyMissingFile& f : files) {
        pieces.push_back(f.package_id + "/" + f.feature_id + "/" + f.resource.id + ";");
        sig += pieces.back();
    }
    if (files.empty()) {
        g_mod_files_open = false;
        g_missing_signature.clear();
    } else if (sig != g_missing_signature) {
        // Only a longer signature opens the dialog. After "Later" with two files missing,
        // supplying one shortens the string and stays quiet; another missing file lengthens it and
        // asks again.
        if (sig.size() > g_missing_signature.size()) g_mod_files_open = true;
        g_missing_signature = sig;
    }
    bool open = true;
    if (!modal_begin("Mod files needed", g_mod_files_open && !picker_open(), 0.0f, &open)) {
        if (!open) g_mod_files_open = false;
        return;
    }
    wrapped(host ? "Mods enabled for this lobby use files from your own copy of other games. Select them before you "
                   "start the match."
                 : "The host enabled mods that use files from your own copy of other games. Select them so the match "
                   "can start.",
            520.0f);
    for (size_t i = 0; i < files.size(); ++i) {
        const LobbyMissingFile& f = files[i];
        ImGui::PushID(pieces[i].c_str());
        ImGui::Separator();
        ImGui::TextUnformatted(f.resource.label);
        ImGui::SameLine();
        ImGui::TextColored(theme_vec4(th.text_dim), "(%s)", f.mod_name.c_str());
        if (f.resource.description[0]) wrapped_c(th.text_dim, f.resource.description, 520.0f);
        text_c(th.warn, f.resource.status[0] ? f.resource.status : "Not selected");
        if (ImGui::Button(f.resource.path[0] ? "Change file" : "Select file"))
            pick_mod_feature_resource(m, f.package_id.c_str(), f.feature_id.c_str(), &f.resource, nullptr);
        ImGui::PopID();
    }
    ImGui::Separator();
    if (ImGui::Button(T("Later"), ImVec2(120.0f, 0.0f))) {
        // The signature stays as it is, so the same set of files doesn't reopen the dialog.
        g_mod_files_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

} // namespace

// The order of the steps matters. The table is pumped before its state is read, the ability to
// launch is reported before a pending launch is tried, and room membership is tested after these
// steps because they may change it.
void draw_lobby(LauncherModel* m, const LauncherTheme* theme) {
    const OstrelLauncherCNetplay* t = table_of(m);
    if (!t || !theme) return;
    const LauncherTheme& th = *theme;
    np_display_combo(m);
    if (t->pump) t->pump(t->user);
    np_ingest_last_error(m, t);
    if (lm_serves_psx(m) && t->set_memcard_offer) t->set_memcard_offer(t->user, lobby_slot1_card_usable(m) ? 1 : 0, -1);
    if (t->set_can_launch) t->set_can_launch(t->user, launcher_model_can_launch(m) ? 1 : 0);
    if (t->launch_pending && t->launch_pending(t->user)) np_try_launch(m);
    // Without in_lobby, the LAN flag recorded when the room was created or joined stands in for
    // membership.
    const bool in_room = t->in_lobby ? t->in_lobby(t->user) != 0 : (m->np_joined_lan & 1) != 0;
    if (!in_room) {
        text_c(th.text_dim, "Leaving lobby\xE2\x80\xA6");
        return;
    }
    LobbySnapshot s;
    np_lobby_snapshot(m, t, &s);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // From 920 up the columns sit side by side: a width of 1000 gives 600 for the seats, a gap of
    // 20 and 380 for the chat. Below that they are stacked.
    const bool wide = avail.x >= 920.0f;
    // Makes the two child areas transparent. It is popped before the dialogs, so the lists inside
    // them keep the theme's background.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (wide) {
        ImGui::BeginChild("lobby_seats", ImVec2(avail.x - 400.0f, avail.y), false);
    } else {
        // Grows with its content as measured on the previous frame.
        ImGui::BeginChild("lobby_seats", ImVec2(avail.x, g_stacked_seats_h), false, ImGuiWindowFlags_NoScrollbar);
    }
    seat_column(m, th, t, s);
    // Must be read before EndChild, while the cursor still stands at the end of the child's
    // content. The minimum of 40 keeps the area from collapsing.
    if (!wide) g_stacked_seats_h = std::max(ImGui::GetCursorPosY(), 40.0f);
    ImGui::EndChild();
    if (wide) ImGui::SameLine(0.0f, 20.0f);
    else ImGui::Dummy(ImVec2(0.0f, 12.0f));
    ImGui::BeginChild("lobby_side", wide ? ImVec2(380.0f, avail.y) : ImVec2(avail.x, 320.0f), false);
    side_column(m, th, t);
    ImGui::EndChild();
    ImGui::PopStyleColor();

    const bool host = s.is_host != 0;
    // The dialogs come after both children have ended, so their popups are opened and begun in the
    // parent window. mods_dialog runs before mod_files_dialog, which tests the flag that the first
    // one's Close button clears and can therefore open in the same frame.
    settings_dialog(m, th, t, host);
    swap_dialog(th, t, s);
    rom_needed_dialog(m, th, s);
    mods_dialog(m, th, t, host);
    mod_files_dialog(m, th, t, host, s);
}

// The width passed in is ignored; draw_lobby measures the available space itself.
void lobby_room_view_draw(LauncherModel* m, const LauncherTheme* t, float) { draw_lobby(m, t); }
