/*
 * Draws the room's seat rows with ImGui and turns clicks and drags on them into calls on the
 * netplay function table. draw_lobby_seats lays out a row; its handle puts a global seat number in
 * a drag payload, and the row it lands on hands that number to lobby_seat_drop, which chooses a
 * host move, an own move or a swap request. Seat arrays and snapshot are only read here, so a move
 * shows once the room passes in new ones. Failed moves are reported in the model's np_status.
 * Callbacks in the function table may be null and are tested before use.
 */
#include "launcher_ui/netplay/lobby_seats.h"

#include <imgui.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/system_profiles.h"
#include "launcher_ui/widgets/emoji_display.h"
#include "launcher_ui/netplay/lobby_common.h"
#include "launcher_ui/netplay/netplay_actions.h"

using namespace lobby_ui;

namespace {

// Row height in pixels. The drop area, the handle and the vertical centring of the cells all use
// it, so they stay aligned when it changes.
constexpr float kRowH = 42.0f;
// Ties the drag source in handle to the drop target in draw_lobby_seats; ImGui accepts a payload
// only when both type strings match.
constexpr const char* kPayload = "NETPLAY_MEMBER_SLOT";

bool is_psx(const LauncherModel* m) { return lm_serves_psx(m); }

// With b null, fmt must hold one %s and then one %d; with b set, two %s and then the %d. For
// example "%s%d is taken." with a = "P" and n = 2 gives "P2 is taken."
void status(const LauncherModel* mc, const char* fmt, const char* a, const char* b = nullptr, int n = 0) {
    // Writing through this cast is defined only while the model object itself is not const.
    auto* m = const_cast<LauncherModel*>(mc);
    if (b) std::snprintf(m->np_status, sizeof m->np_status, fmt, a, b, n);
    else std::snprintf(m->np_status, sizeof m->np_status, fmt, a, n);
}

// Finds the table and row of a global seat number.
bool find_seat(const LobbySeatContext* c, int seat, int* index, int* row) {
    // The first matching range wins, so the tables' ranges must not overlap. With bases 0 and 2
    // and counts 2 and 4, seat 3 misses the first table and gives index 1, row 1.
    for (int i = 0; i < c->table_count; ++i) {
        const LobbySeatTable& tb = c->tables[i];
        if (seat >= tb.base && seat < tb.base + tb.count) {
            *index = i;
            *row = seat - tb.base;
            return true;
        }
    }
    // The outputs are untouched here, so the caller must test the result before using them.
    return false;
}

bool own_row(const LobbySeatTable& tb, int row) { return tb.occupied[row] && tb.members[row].is_local; }

// The grip is drawn on every row, in the border colour when it cannot be dragged. The button comes
// first because the hover test and the drag source both refer to the last item.
void handle(const LobbySeatContext* c, const LobbySeatTable& tb, int index, int row) {
    const LauncherTheme& th = *c->theme;
    const bool drag = lobby_seat_draggable(c, index, row);
    ImGui::InvisibleButton("##move", ImVec2(28.0f, kRowH));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    const ImU32 col = theme_u32(drag ? th.text_dim : th.border);
    const float cx = (a.x + b.x) * 0.5f, cy = (a.y + b.y) * 0.5f;
    // Three bars, 14 pixels wide, at 4 pixels above the centre, on it and 4 below.
    for (int k = -1; k <= 1; ++k)
        ImGui::GetWindowDrawList()->AddLine(ImVec2(cx - 7.0f, cy + 4.0f * k), ImVec2(cx + 7.0f, cy + 4.0f * k), col,
                                            1.5f);
    if (!drag) return;
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceAllowNullID)) {
        const int32_t seat = tb.base + row;
        // ImGui copies the bytes, so a local is enough. The value must stay four bytes wide, since
        // the drop side ignores other sizes.
        ImGui::SetDragDropPayload(kPayload, &seat, sizeof seat);
        const LobbyMember& mem = tb.members[row];
        ImGui::Text("%s%d", tb.prefix, row + 1);
        ImGui::SameLine();
        ImGui::TextUnformatted(mem.display_name);
        ImGui::SameLine();
        text_c(th.good, mem.is_host ? "Host" : tb.spectator ? "Watching" : "Connected");
        ImGui::EndDragDropSource();
    }
}

// Shows whether the guest's card takes part in the match and lets its owner or the host change
// that. "In" needs four things at once: guest cards are allowed, the member offers one, their
// launcher can bring it, and a card is present.
void memcard_toggle(const LobbySeatContext* c, const LobbyMember& mem) {
    const LauncherTheme& th = *c->theme;
    const OstrelLauncherCNetplay* t = c->table;
    // Without the query callback, guest cards count as allowed.
    const bool allowed = !t->guest_memcards_allowed || t->guest_memcards_allowed(t->user);
    const bool can = mem.can_bring_card != 0, has = mem.has_slot1_card != 0;
    const bool in = allowed && mem.offers_card && can && has;
    const bool self = mem.is_local != 0;
    const bool host = c->snap->is_host != 0;
    // Owners can toggle only a card they have and can bring. The host can act on another member's
    // row to allow cards again or to turn down an offer, but cannot make the offer for them.
    const bool clickable = (self && can && has) || (host && !self && (!allowed || mem.offers_card));
    ImGui::SameLine(0.0f, 10.0f);
    const bool pressed = ImGui::InvisibleButton("##p2_memcard", ImVec2(14.0f, 18.0f));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImU32 outline;
    if (in) {
        outline = theme_u32(th.accent);
        // The fill marks a card that is in. The outline below is dimmest when there is nothing to
        // bring; while guest cards are off, a missing card alone does not dim it, because the host
        // can still click to allow them.
        dl->AddRectFilled(a, b, theme_u32(th.accent, hovered ? 0.55f : 0.35f), 2.0f);
    } else if (!can || (!has && allowed)) {
        outline = theme_u32(th.border);
    } else {
        outline = theme_u32(hovered && clickable ? th.text : th.text_dim);
    }
    dl->AddRect(a, b, outline, 2.0f);
    dl->AddLine(ImVec2(a.x + 3.0f, a.y + 5.0f), ImVec2(b.x - 3.0f, a.y + 5.0f), outline);
    if (clickable && hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (pressed && clickable) {
        // The owner's click sends the current state of slot 1 together with the flipped offer. The
        // host's click changes the permission instead: 0 when the card is in, otherwise 1.
        if (self && t->set_memcard_offer)
            t->set_memcard_offer(t->user, lobby_slot1_card_usable(c->m) ? 1 : 0, mem.offers_card ? 0 : 1);
        else if (host && t->set_guest_memcards_allowed)
            t->set_guest_memcards_allowed(t->user, in ? 0 : 1);
    }
    // Each text relies on the earlier tests having failed. "has && self", for instance, is reached
    // only when the card is allowed and could be brought but is not offered.
    char tip[320];
    const char* name = mem.display_name;
    if (in)
        std::snprintf(tip, sizeof tip,
                      "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this "
                      "match. The host's slot-2 card is not used.%s",
                      name, clickable ? "\nClick to turn it off." : "");
    else if (!allowed)
        std::snprintf(tip, sizeof tip,
                      "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot "
                      "choices only.%s",
                      host ? "\nClick to allow P2's card." : "");
    else if (!can)
        std::snprintf(tip, sizeof tip, "%s's launcher cannot bring a memory card (older build).", name);
    else if (has && self)
        std::snprintf(tip, sizeof tip,
                      "Bring your memory card: your slot-1 card becomes slot 2 for everyone this match,\nfor games in "
                      "which each player plays from their own card.\nClick to turn it on.");
    else if (has)
        std::snprintf(tip, sizeof tip, "%s has a memory card but has not offered it. Only %s can turn\nthat on.", name,
                      name);
    else if (self)
        std::snprintf(tip, sizeof tip, "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring "
                                       "it to the match.");
    else
        std::snprintf(tip, sizeof tip, "%s has no slot-1 memory card to bring.", name);
    item_tooltip(tip, kTooltipDelayShort);
}

// The order of the tests is the priority: a ready guest who lacks two mods reads "Needs mods", not
// "Connected". Each comma expression sets the colour and then yields the text.
const char* status_text(const LobbySeatTable& tb, const LobbyMember& mem, const LauncherTheme& th,
                        const LauncherRgba** colour) {
    if (mem.is_host) return *colour = &th.good, "Host";
    if (tb.spectator) return *colour = &th.text_dim, "Watching";
    // The missing count matters only once mods_known is set; until then the file and ready tests
    // decide.
    if (mem.mods_known && mem.missing_mods > 0) return *colour = &th.warn, "Needs mods";
    if (mem.missing_files > 0) return *colour = &th.warn, "Needs files";
    if (mem.ready) return *colour = &th.good, "Connected";
    return *colour = &th.warn, "Not ready";
}

void bios_tip(const LobbyMember& mem) {
    if (!mem.bios_known) return;
    char tip[96];
    std::snprintf(tip, sizeof tip, "BIOS: %s%s", mem.uses_openbios ? "OpenBIOS" : "SCPH-1001",
                  mem.has_retail_bios ? "" : " (no SCPH dump)");
    item_tooltip(tip, kTooltipDelayShort);
}

// The tooltip explains the word chosen by status_text, so a change to the priorities there needs
// the same change here.
void status_cell(const LobbySeatContext* c, const LobbySeatTable& tb, int row) {
    const LauncherTheme& th = *c->theme;
    if (!tb.occupied[row]) {
        centred_text(th.text_dim, "Waiting", kRowH);
        return;
    }
    const LobbyMember& mem = tb.members[row];
    const LauncherRgba* colour = &th.text;
    const char* s = status_text(tb, mem, th, &colour);
    centred_text(*colour, s, kRowH);
    const char* kSpectatorTip = "Runs the match in sync. Its controllers do not reach the game.";
    if (mem.is_host) {
        if (tb.spectator) item_tooltip(kSpectatorTip, kTooltipDelayShort);
        else bios_tip(mem);
        return;
    }
    if (tb.spectator) {
        item_tooltip(kSpectatorTip, kTooltipDelayShort);
    } else if (mem.missing_files > 0 && !(mem.mods_known && mem.missing_mods > 0)) {
        // Reached only when the cell reads "Needs files". The mods test in the condition keeps a
        // "Needs mods" row out of here; that row gets the BIOS tip.
        const std::string labels = lobby_files_labels(c->m, mem.needed_files);
        char tip[320];
        std::snprintf(tip, sizeof tip, "Has to select: %s", labels.c_str());
        item_tooltip(tip, kTooltipDelayShort);
    } else if (!mem.ready && !(mem.mods_known && mem.missing_mods > 0)) {
        item_tooltip("Has not selected their copy of the game yet.", kTooltipDelayShort);
    } else {
        bios_tip(mem);
    }
}

// Draws a working button only for the host, on an occupied row that is not the host's, with
// kick_member set. Otherwise an inert box of the same size takes its place and its tooltip names
// the condition that failed.
void kick_cell(const LobbySeatContext* c, const LobbySeatTable& tb, int row) {
    const LauncherTheme& th = *c->theme;
    const OstrelLauncherCNetplay* t = c->table;
    const bool taken = tb.occupied[row] != 0;
    const LobbyMember& mem = tb.members[row];
    const bool host = c->snap->is_host != 0;
    char boot[16];
    emoji_display("\xF0\x9F\xA5\xBE", boot, sizeof boot);
    // (42 - 34) / 2 moves down 4 pixels to centre the button in the row.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (kRowH - 34.0f) * 0.5f);
    if (host && taken && !mem.is_host && t->kick_member) {
        // The callback takes the global seat number, not the row: base 2 and row 1 kick seat 3.
        if (ImGui::Button("##kick", ImVec2(34.0f, 34.0f))) t->kick_member(t->user, tb.base + row);
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const ImVec2 ts = ImGui::CalcTextSize(boot);
        ImGui::GetWindowDrawList()->AddText(ImVec2((a.x + b.x - ts.x) * 0.5f, (a.y + b.y - ts.y) * 0.5f),
                                            ImGui::GetColorU32(ImGuiCol_Text), boot);
        item_tooltip("Kick player", kTooltipDelayShort);
        return;
    }
    ImGui::InvisibleButton("##kick_off", ImVec2(34.0f, 34.0f));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border), ImGui::GetStyle().FrameRounding);
    const ImVec2 ts = ImGui::CalcTextSize(boot);
    dl->AddText(ImVec2((a.x + b.x - ts.x) * 0.5f, (a.y + b.y - ts.y) * 0.5f), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                boot);
    // An empty seat is tested before mem.is_host, so that entry's contents are not consulted. The
    // last text is left for a missing kick_member.
    const char* tip = !host                ? "Only the host can kick"
                      : !taken             ? (tb.spectator ? "Open seat" : "Open slot")
                      : mem.is_host        ? "Cannot kick the host"
                                           : "Kick unavailable";
    item_tooltip(tip, kTooltipDelayShort, true);
    (void)th;
}

} // namespace

// Draws nothing unless code is exactly two letters. The tests stop at the first non-letter, so an
// empty or one-letter string is not read past its terminator.
void lobby_ui::flag_then(const LauncherTheme& th, const char* code) {
    if (code && std::isalpha(static_cast<unsigned char>(code[0])) &&
        std::isalpha(static_cast<unsigned char>(code[1])) && code[2] == '\0') {
        np_draw_country_flag(&th, code);
        ImGui::SameLine();
    }
}

// An unreadable result counts only when a path is set and the card was inspected, so a card not
// yet inspected passes.
bool lobby_slot1_card_usable(const LauncherModel* m) {
    if (!m || m->settings.memcard_inserted[0] <= 0) return false;
    if (m->settings.memcard_path[0][0] && m->memcard_inspected[0] && !m->memcard_readable[0]) return false;
    return true;
}

// Governs both the grip's look and whether a drag can start. With move_member the host can drag
// any occupied row; otherwise a player can drag just their own, and only if an own move or a swap
// is available.
bool lobby_seat_draggable(const LobbySeatContext* c, int index, int row) {
    const LobbySeatTable& tb = c->tables[index];
    if (!tb.occupied[row]) return false;
    const OstrelLauncherCNetplay* t = c->table;
    const bool self_ops = t->seat_move_self || t->seat_swap_request;
    const bool own = own_row(tb, row);
    if (c->snap->is_host) {
        if (t->move_member) return true;
        return own && self_ops;
    }
    return own && self_ops;
}

// The host moves other people with move_member. A player's own row uses seat_move_self for an
// empty target and seat_swap_request for a taken one. In each of these calls a nonzero result
// means failure.
void lobby_seat_drop(const LobbySeatContext* c, int dragged, int index, int row) {
    int from_index = 0, from_row = 0;
    // A seat number that fits no current table is ignored without a message.
    if (!find_seat(c, dragged, &from_index, &from_row)) return;
    const LobbySeatTable& to = c->tables[index];
    const int target = to.base + row;
    if (target == dragged) return;
    const LobbySeatTable& from = c->tables[from_index];
    const LobbyMember& who = from.members[from_row];
    const OstrelLauncherCNetplay* t = c->table;
    LauncherModel* m = c->m;
    const bool crosses = from.spectator || to.spectator;
    const bool own = own_row(from, from_row);
    const bool host = c->snap->is_host != 0;
    // A missing callback counts as no permission here, unlike guest_memcards_allowed in
    // memcard_toggle.
    const bool may_spectate = t->host_may_spectate && t->host_may_spectate(t->user);
    // The host's own row takes this route only when it crosses between tables and the host may
    // spectate. Within one table it goes through the self calls below, as a guest's does.
    if (host && t->move_member && (!own || (crosses && may_spectate))) {
        if (t->move_member(t->user, dragged, target) != 0)
            status(m, "Could not move %s to %s%d.", who.display_name, to.prefix, row + 1);
        return;
    }
    if (!own) return;
    // Would the host end up in the spectator table?
    const bool host_to_spectators = (who.is_host && to.spectator && !from.spectator) ||
                                    (from.spectator && to.occupied[row] && to.members[row].is_host && !to.spectator);
    // The second half of the test covers a spectator dropping onto the host's player seat: the
    // swap would send the host to the spectators.
    if (host_to_spectators && !may_spectate) {
        copy_str(m->np_status, sizeof m->np_status,
                 "This room cannot run the match with the host in the spectator table.");
        return;
    }
    if (!to.occupied[row]) {
        if (!t->seat_move_self || t->seat_move_self(t->user, target) != 0)
            status(m, "Could not move to %s%d (seat refused by the host).", to.prefix, nullptr, row + 1);
        return;
    }
    if (!t->seat_swap_request) {
        status(m, "%s%d is taken.", to.prefix, nullptr, row + 1);
        return;
    }
    // Success only means the other player was asked, so the status line is left alone.
    if (t->seat_swap_request(t->user, target) != 0)
        std::snprintf(m->np_status, sizeof m->np_status, "Could not ask %s to swap seats.", to.members[row].display_name);
}

// Rows stop at end or at the table's count, whichever comes first: first 4 and end 8 with a count
// of 6 draw rows 4 and 5. If BeginTable fails, the title may already have been drawn although the
// result is false.
bool draw_lobby_seats(const LobbySeatContext* c, const char* id, const char* title, int index, int first, int end) {
    if (!c || index < 0 || index >= c->table_count) return false;
    const LauncherTheme& th = *c->theme;
    const LobbySeatTable& tb = c->tables[index];
    if (title) text_c(th.text_dim, title);
    if (!ImGui::BeginTable(id, 6,
                           ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp))
        return false;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32.0f);
    ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40.0f);
    ImGui::TableSetupColumn(tb.spectator ? "Spectator" : "Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72.0f);
    ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56.0f);
    ImGui::TableHeadersRow();
    for (int row = first; row < end && row < tb.count; ++row) {
        // The seat number keeps the rows' identically named widgets, such as "##move" and
        // "##kick", apart.
        ImGui::PushID(tb.base + row);
        ImGui::TableNextRow(0, kRowH);
        ImGui::TableSetColumnIndex(0);
        // The selectable fills the row and moves the cursor below it, so the cells drawn over it
        // return to this position.
        const float y0 = ImGui::GetCursorPosY();
        // Makes the whole row a drop target. Overlap must be allowed, or this item would take the
        // mouse from the handle, card toggle and kick button on top of it.
        ImGui::Selectable("##member_row_drop", false,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                          ImVec2(0.0f, kRowH));
        if (ImGui::BeginDragDropTarget()) {
            if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kPayload)) {
                if (p->DataSize == 4) {
                    int32_t seat = 0;
                    std::memcpy(&seat, p->Data, 4);
                    lobby_seat_drop(c, seat, index, row);
                }
            }
            ImGui::EndDragDropTarget();
        }
        ImGui::SetCursorPosY(y0);
        handle(c, tb, index, row);

        ImGui::TableSetColumnIndex(1);
        char slot[16];
        std::snprintf(slot, sizeof slot, "%s%d", tb.prefix, row + 1);
        centred_text(th.text, slot, kRowH);

        ImGui::TableSetColumnIndex(2);
        const LobbyMember& mem = tb.members[row];
        if (!tb.occupied[row]) {
            centred_text(th.text_dim, tb.spectator ? "Open seat" : "Open slot", kRowH);
        } else {
            ImGui::SetCursorPosY(y0 + (kRowH - ImGui::GetTextLineHeight()) * 0.5f);
            flag_then(th, mem.country);
            char disp[96];
            emoji_display(mem.display_name, disp, sizeof disp);
            ImGui::TextUnformatted(disp);
            // Must come right after the name text, because the context menu attaches to the last
            // item drawn.
            if (!mem.is_local) np_player_menu(c->m, &th, mem.account_id, mem.display_name, nullptr);
            // Only global seat 1 gets the card toggle; its tooltips call that player P2.
            if (!tb.spectator && tb.base + row == 1 && c->table->set_memcard_offer && is_psx(c->m))
                memcard_toggle(c, mem);
        }

        ImGui::TableSetColumnIndex(3);
        ImGui::SetCursorPosY(y0);
        status_cell(c, tb, row);

        ImGui::TableSetColumnIndex(4);
        ImGui::SetCursorPosY(y0);
        // The local player's row and a negative latency both show a dash.
        if (tb.occupied[row] && !mem.is_local && mem.latency_ms >= 0) {
            char lat[24];
            std::snprintf(lat, sizeof lat, "%d ms", mem.latency_ms);
            centred_text(th.text, lat, kRowH);
        } else {
            centred_text(th.text_dim, "\xE2\x80\x94", kRowH);
        }

        ImGui::TableSetColumnIndex(5);
        ImGui::SetCursorPosY(y0);
        kick_cell(c, tb, row);
        ImGui::PopID();
    }
    ImGui::EndTable();
    return true;
}
