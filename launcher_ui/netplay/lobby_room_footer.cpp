/*
 * Draws the bottom bar of the netplay room and two dialogs, one for the ignore and block list and
 * one for reporting a chat message. All of it is immediate mode: each call redraws from the model
 * and acts on a click in the same frame. The bar takes a lobby snapshot, and from it decides
 * whether the host may press PLAY, which runs the start sequence that tunes the connection, marks
 * the local player ready and asks for the match. Calls into the netplay table are guarded by null
 * checks on the table and on its optional function pointers. Outcomes the player should see go
 * into the model's status or error text.
 */
#include "launcher_ui/netplay/lobby_room_footer.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/net/lobby_snapshot.h"
#include "launcher/net/match_start.h"
#include "launcher/net/moderation_list.h"
#include "launcher_ui/widgets/emoji_display.h"
#include "launcher_ui/netplay/lobby_common.h"
#include "launcher_ui/netplay/lobby_room.h"
#include "launcher_ui/screens/main_screen.h"
#include "launcher_ui/netplay/netplay_actions.h"

using namespace lobby_ui;

// Pushes settings in dependency order: rollback mode, input delay, prediction, ready state, then
// the start request. Automatic values are recomputed on each call, while values the player set by
// hand are left as they are and not sent from here.
void np_start_match(LauncherModel* m) {
    const OstrelLauncherCNetplay* t = table_of(m);
    if (!t) return;
    if (t->set_rollback) t->set_rollback(t->user, m->np_rollback ? 1 : 0);
    // The worst latency among the other members drives the delay. With remote latencies of 40 and
    // 95 it ends at 95; with no readable remote member it stays 0.
    int highest = 0;
    if (t->member_count && t->member_get) {
        const int n = t->member_count(t->user);
        for (int i = 0; i < n; ++i) {
            OstrelLauncherCLobbyMember mem{};
            // The local player's own entry must not count towards the latency, and an entry that
            // cannot be read is skipped.
            if (!t->member_get(t->user, i, &mem) || mem.is_local) continue;
            if (mem.latency_ms > highest) highest = mem.latency_ms;
        }
    }
    if (!m->np_manual_delay && t->set_input_delay) {
        m->np_input_delay = np_auto_input_delay(highest, m->np_rollback);
        t->set_input_delay(t->user, m->np_input_delay);
    }
    // Must follow the delay step, because the automatic prediction is derived from np_input_delay,
    // whether that was just computed or set by hand. It matters only with rollback on.
    if (m->np_rollback && !m->np_manual_prediction && t->set_input_prediction) {
        m->np_input_prediction = np_auto_prediction(m->np_input_delay);
        t->set_input_prediction(t->user, m->np_input_prediction);
    }
    // Ready means no missing mod files; a table without missing_mod_count counts as ready.
    if (t->set_ready) t->set_ready(t->user, t->missing_mod_count ? t->missing_mod_count(t->user) == 0 : 1);
    // A return of 0 means the start was accepted. A missing start_match takes the failure branch
    // too.
    if (t->start_match && t->start_match(t->user, &m->settings) == 0) {
        m->np_status[0] = '\0';
        // If a launch is already pending, it is tried at once; otherwise the player sees a status
        // line. The old status is cleared first, so text written during the launch attempt is not
        // wiped.
        if (t->launch_pending && t->launch_pending(t->user)) np_try_launch(m);
        else copy_str(m->np_status, sizeof m->np_status, "Starting match\xE2\x80\xA6");
    } else {
        copy_str(m->np_status, sizeof m->np_status,
                 "Could not start lobby (need at least two players, or server rejected start).");
    }
}

void lobby_room_footer(LauncherModel* m, const LauncherTheme* theme, float x0, float w, float top) {
    const OstrelLauncherCNetplay* t = table_of(m);
    if (!t) return;
    const LauncherTheme& th = *theme;
    LobbySnapshot s;
    np_lobby_snapshot(m, t, &s);
    const bool host = s.is_host != 0;
    // Right-aligns the 210 wide main button: with x0 = 20 and w = 900 it starts at 710 and ends at
    // 920.
    const float x_play = x0 + w - 210.0f;

    ImGui::SetCursorScreenPos(ImVec2(x0, top));
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.20f, 0.24f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    const bool leave = ImGui::Button(T("Leave Lobby"), ImVec2(150.0f, 46.0f));
    // Must match the four pushes above, or the red style leaks into later widgets.
    ImGui::PopStyleColor(4);
    if (leave) {
        // The "Later" choice belongs to one lobby, so leaving forgets it and the next room can ask
        // again.
        g_rom_needed_later = 0;
        m->np_joined_lan = m->np_room_settings_open = m->np_lobby_mods_open = false;
        m->np_room_size = 0;
        if (t->leave_lobby) t->leave_lobby(t->user);
        launcher_model_set_view(m, kViewNetplayLobbies);
        m->np_list_requested = false;
    }
    // The offsets are running sums of button widths and 10 pixel gaps: 150 + 10 = 160, then 160 +
    // 130 + 10 = 300.
    ImGui::SetCursorScreenPos(ImVec2(x0 + 160.0f, top));
    if (ImGui::Button(host ? T("Settings") : T("Room Info"), ImVec2(130.0f, 46.0f))) {
        g_match_settings_synced = 0;
        m->np_room_settings_open = true;
    }
    item_tooltip(host ? T("Room address, match settings, and the mod plan")
                      : T("Room address and the settings the host chose"));
    if (m->mod_provider) {
        ImGui::SetCursorScreenPos(ImVec2(x0 + 300.0f, top));
        if (ImGui::Button(host ? T("Mods") : T("View Mods"), ImVec2(130.0f, 46.0f))) m->np_lobby_mods_open = true;
        item_tooltip(host ? T("Pick the mods everyone in this lobby will run")
                          : T("See the mods the host has enabled for this lobby"));
    }
    ImGui::SetCursorScreenPos(ImVec2(x_play, top));
    if (!host) {
        if (s.needs_rom) {
            char label[64];
            // A null or empty media_noun falls back to "ROM". Long nouns are cut to fit the
            // buffer.
            std::snprintf(label, sizeof label, "Select %s\xE2\x80\xA6",
                          m->media_noun && *m->media_noun ? m->media_noun : "ROM");
            if (neon_cta("##lobby_select_rom", label, ImVec2(210.0f, 46.0f), true, true)) lobby_pick_game_rom(m);
            item_tooltip(T("The match cannot start until you select your copy of the game."));
        } else {
            // Centres the text on the 46 pixel button row: a line height of 18 moves it down by
            // 14.
            ImGui::SetCursorScreenPos(ImVec2(x_play, top + (46.0f - ImGui::GetTextLineHeight()) * 0.5f));
            text_c(th.text_dim, T("Waiting for the host to start\xE2\x80\xA6"));
        }
    } else {
        // Without member_count the total is 0, so PLAY stays disabled with the "another player"
        // reason.
        const int members = t->member_count ? t->member_count(t->user) : 0;
        const char* reason = nullptr;
        bool enabled = false;
        if (members < 2) {
            reason = "Waiting for another player to join";
        } else {
            // All four conditions must hold. The reasons below go from what the host can fix
            // personally to what depends on others, and the first match wins.
            enabled = !s.needs_rom && s.not_ready_count == 0 && s.needs_files_count == 0 && s.local_missing_count == 0;
            if (s.needs_rom) reason = "Select your copy of the game first";
            else if (s.local_missing_count > 0) reason = "Select the files this lobby's mods need first";
            else if (s.not_ready_count == 0) {
                // Reached only when everyone is ready but files are still needed. With
                // not_ready_count 1 and needs_files_count 2, the broader text below is shown
                // instead.
                if (s.needs_files_count > 0) reason = "Waiting for every player to select the files this lobby's mods need";
            } else {
                reason = "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
            }
        }
        if (neon_cta("##lobby_play", T("PLAY"), ImVec2(210.0f, 46.0f), enabled, true)) np_start_match(m);
        if (!enabled && reason) item_tooltip(T(reason), kTooltipDelay, true);
    }
    ImGui::SetCursorScreenPos(ImVec2(x0, top + 46.0f));
    // ImGui grows the window's content area by submitted items, not by cursor moves, so an empty
    // item marks the bottom of the bar.
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

// Lists the moderation entries afresh each frame. Returning early when modal_begin fails is
// required, since EndPopup may only follow a popup that was begun.
void draw_moderation_dialog(LauncherModel* m, const LauncherTheme* theme) {
    const LauncherTheme& th = *theme;
    if (!modal_begin("Ignored & Blocked", m->np_moderation_window, 520.0f)) return;
    const int n = ostrel_moderation_count();
    if (n < 1) {
        ImGui::TextUnformatted(T("Nobody is ignored or blocked."));
        text_c(th.text_dim, T("Right-click a player's name to add one."));
    } else {
        text_c(th.text_dim, T("Names are only labels -- the list follows the account, so renaming does not escape it."));
        ImGui::Spacing();
        if (ImGui::BeginTable("##mod_list", 3)) {
            ImGui::TableSetupColumn(T("Player"), ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn(T("State"), ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            for (int i = 0; i < n; ++i) {
                char id[40], name[64];
                int level = 0;
                // Skips unreadable entries before PushID, which keeps the ID stack balanced.
                if (!ostrel_moderation_get(i, id, sizeof id, name, sizeof name, &level)) continue;
                // Every row has a button labelled "Remove", so the row index is needed to tell
                // them apart.
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                char disp[96];
                // The placeholder and emoji conversion affect only the display; removal below
                // passes the stored name.
                emoji_display(name[0] ? name : "(unknown)", disp, sizeof disp);
                ImGui::TextUnformatted(disp);
                ImGui::TableSetColumnIndex(1);
                // Level 2 is a block; any other level shows as ignored.
                if (level == 2) text_c(th.warn, T("Blocked"));
                else text_c(th.text_dim, T("Ignored"));
                ImGui::TableSetColumnIndex(2);
                const bool remove = ImGui::Button(T("Remove"), ImVec2(84.0f, 0.0f));
                ImGui::PopID();
                if (remove) {
                    // The list shrinks under the loop: stop here, the next frame draws it anew.
                    ostrel_moderation_set(id, name, 0);
                    // Leaves only the loop, so EndTable still runs. PopID has already been called
                    // for this row.
                    break;
                }
            }
            ImGui::EndTable();
        }
    }
    ImGui::Spacing();
    if (ImGui::Button(T("Close"), ImVec2(120.0f, 0.0f))) {
        m->np_moderation_window = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Keeps the chosen reason, note and error in the model, so they persist between frames while the
// dialog is open.
void draw_netplay_report_modal(LauncherModel* m, const LauncherTheme* theme) {
    const LauncherTheme& th = *theme;
    if (!modal_begin("Report Message", m->np_report_open, 520.0f)) return;
    text_c(th.text_dim, T("Reporting a message from"));
    ImGui::SameLine(0.0f, 5.0f);
    char disp[96];
    emoji_display(m->np_report_name, disp, sizeof disp);
    ImGui::TextUnformatted(disp);
    ImGui::Spacing();
    // Passed through np_report_reason_index before it indexes kReasons here and on sending.
    m->np_report_reason = np_report_reason_index(m->np_report_reason);
    text_c(th.text_dim, T("Reason"));
    ImGui::SetNextItemWidth(260.0f);
    if (ImGui::BeginCombo("##report_reason", T(kReasons[m->np_report_reason].label))) {
        for (int i = 0; i < kNpReportReasonCount; ++i)
            if (ImGui::Selectable(T(kReasons[i].label), i == m->np_report_reason)) m->np_report_reason = i;
        ImGui::EndCombo();
    }
    ImGui::Spacing();
    text_c(th.text_dim, T("Anything to add (optional)"));
    ImGui::SetNextItemWidth(460.0f);
    ImGui::InputTextWithHint("##report_note", T("What happened, in a sentence"), m->np_report_note,
                             sizeof m->np_report_note);
    ImGui::Spacing();
    wrapped_c(th.text_dim,
              T("The server already has the message and records its own copy, along with a little of the "
                "conversation around it. Nothing is sent from here except the reason and your note."),
              460.0f);
    // Send is handled further down, so a new failure text appears here on the next frame.
    if (m->np_report_error[0]) {
        ImGui::Spacing();
        text_c(th.warn, m->np_report_error);
    }
    ImGui::Spacing();
    if (ImGui::Button(T("Cancel"), ImVec2(120.0f, 0.0f))) {
        m->np_report_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    const OstrelLauncherCNetplay* t = table_of(m);
    // np_report_message holds the message's id, not its text; empty means there is nothing to
    // report.
    const bool can = t && t->report_message && m->np_report_message[0];
    if (!can) ImGui::BeginDisabled();
    if (ImGui::Button(T("Send Report"), ImVec2(150.0f, 0.0f)) && can) {
        const char* ids[1] = {m->np_report_message};
        // The call takes an array of ids, here with one element. A nonzero result leaves the
        // dialog open with reason and note intact, so the player can try again.
        if (t->report_message(t->user, ids, 1, kReasons[m->np_report_reason].id, m->np_report_note) != 0) {
            copy_str(m->np_report_error, sizeof m->np_report_error,
                     "Could not send the report. Are you still connected?");
        } else {
            m->np_report_open = false;
            ImGui::CloseCurrentPopup();
            copy_str(m->np_status, sizeof m->np_status, "Report sent to the moderation queue.");
        }
    }
    // Tests the same unchanged flag as BeginDisabled, so the two calls pair up even after a click.
    if (!can) ImGui::EndDisabled();
    ImGui::EndPopup();
}
