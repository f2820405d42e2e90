/*
 * Draws the launcher's controller card, where a player gets an input source, a pad type and access
 * to the binding screen. Each frame panel_controller_draw picks the tabbed or the untabbed layout,
 * and both resolve the player to a Seat first, because a mouse pair on player 1 moves the pad
 * controls to another seat. Choices go straight into the LauncherModel, and the next frame reads
 * them back from there. The connected pads come from controller_panel_set_host_pads, whose copy
 * the source lists read. Cards sit in fit_begin and fit_end pairs, which size a child from its
 * height on the frame before.
 */
#include "launcher_ui/cards/controller_panel.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "launcher/bindings/console_binds.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/bindings/pad_assign.h"
#include "launcher/model/player_input.h"
#include "launcher_ui/cards/accessory_panels.h"
#include "launcher_ui/screens/launcher_imgui.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/screens/panel_registry.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace {

// Bounds the entries array in list_gamepads; pads beyond it are not listed.
constexpr int kMaxPadEntries = 32;
// From this content width on, the tabbed card puts the picture beside the controls instead of
// above them.
constexpr float kWideFrom = 480.0f;
constexpr const char* kNegconTip =
    "Namco neGcon for racing games. Twist: left stick. I / II: right / left trigger (or Cross / Square). A: Circle. "
    "B: Triangle. R: R1. L: L1.";
constexpr const char* kGunconTip =
    "Namco GunCon light gun, aimed with the mouse. Trigger: left button. A: right button. B: middle button. Hold side "
    "button 4 (or aim outside the picture) to shoot off-screen.";
constexpr const char* kDash = "\xE2\x80\x94";

// A copy of the caller's list, of which only the first s_host_pad_count entries are current.
// Pointers from connected_pad and free_connected_pad lead into this array, so they should not be
// kept past the next controller_panel_set_host_pads.
LauncherPadDevice s_host_pads[kControllerPanelHostPads];
int s_host_pad_count = 0;
// The untabbed layout keeps its chosen player here, for the life of the process; the tabbed layout
// keeps its own in the model.
int s_untabbed_player = 0;

// Heights of the panel's children on the previous frame (ImGui 1.86 children cannot
// follow their content).
std::unordered_map<ImGuiID, float> s_heights;
// Keys of the children now open, innermost last. fit_end runs inside the child, where the ID scope
// differs, so it takes the key from here instead of hashing the name again.
ImVector<ImGuiID> s_fit_stack;

const char* T(const char* s) { return launcher_i18n_text(s); }

// Keeps an index within the eight player slots: -1 becomes 0 and 9 becomes 7.
int clamp_player(int p) { return std::clamp(p, 0, 7); }
// pad_mode keeps one slot for player 1 and one for every other player.
int pad_slot(int player) { return player <= 0 ? 0 : 1; }
int source_of(const LauncherModel* m, int p) { return m->settings.input_source[clamp_player(p)]; }

bool serves(const LauncherModel* m, const char* id) {
    return m->profile && m->profile->id && std::strcmp(m->profile->id, id) == 0;
}
bool has_type_list(const LauncherModel* m) {
    return m->profile && m->profile->pad_types && m->profile->pad_type_count >= 1;
}
// A keyboard player without a profile pad-type list cannot be Analog.
bool keyboard_restricted(const LauncherModel* m, int player) {
    return source_of(m, player) == kSourceKeyboard && !has_type_list(m);
}
// The untabbed card leaves the pad-type buttons out unless both hold. The tabbed card needs only
// pad_types_offered to show its combo, and greys it without the capability.
bool choosable(const LauncherModel* m) { return m->pad_types_offered && m->pad_type_capability; }

struct PadOption {
    int value;
    const char* label;
};

// Fills out with the pad types to offer and returns how many, always 1 to 8; pad_mode_selector
// divides by that count. A PSX profile without the capability gets its default mode alone, a
// profile with its own list gets that list, and the rest get the built-in types.
int pad_options(const LauncherModel* m, PadOption out[8]) {
    if (serves(m, "psx") && !m->pad_type_capability) {
        const int v = m->default_pad_mode;
        out[0] = {v, v == 1 ? "Analog" : v == 2 ? "D-Pad" : "NeGcon"};
        return 1;
    }
    if (has_type_list(m)) {
        // The callers' arrays hold eight options, so a longer profile list is cut there.
        const int n = std::min(m->profile->pad_type_count, 8);
        for (int i = 0; i < n; ++i) out[i] = {m->profile->pad_types[i].mode, m->profile->pad_types[i].label};
        return n;
    }
    int n = 0;
    out[n++] = {1, "Analog"};
    out[n++] = {2, "D-Pad"};
    if (launcher_model_negcon_mode_available(m)) out[n++] = {3, "NeGcon"};
    return n;
}

// The player's pad type as shown: a keyboard player's Analog reads as D-Pad where it is
// restricted (always for the combo, for the buttons only with the analog note).
int shown_pad_mode(const LauncherModel* m, int player, bool restrict) {
    // Only the shown value is replaced; the stored setting is not written here.
    const int v = m->settings.pad_mode[pad_slot(player)];
    return restrict && v == 1 && keyboard_restricted(m, player) ? 2 : v;
}

// A child as tall as its content; a bordered one keeps the style's background.
void fit_begin(const char* id, float width, bool border) {
    // Hashed in the parent's ID scope, before BeginChild opens a new one, so the same name under
    // another parent or PushID remembers its own height.
    const ImGuiID key = ImGui::GetID(id);
    s_fit_stack.push_back(key);
    // A child not seen before gets 0 from the map. It opens 1 pixel high, since ImGui takes a
    // height of 0 as "fill the rest of the parent", and reaches its real height on the next frame.
    const float h = s_heights[key];
    if (!border) ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild(id, ImVec2(width, h > 0.0f ? h : 1.0f), border,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // BeginChild has already drawn the background, so the transparent colour is dropped at once
    // and does not reach children nested inside.
    if (!border) ImGui::PopStyleColor();
}

void fit_end() {
    // The measuring has to come before EndChild, while the child is still the current window.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    // CursorMaxPos is in screen coordinates and moves with the scroll. A child at y 100 whose
    // lowest item ends at 340, unscrolled and with a padding of 8, needs 248, and the parent then
    // counts it down to 348.
    const float content = w->DC.CursorMaxPos.y - w->Pos.y + w->Scroll.y + w->WindowPadding.y;
    const float top = w->Pos.y;
    if (!s_fit_stack.empty()) {
        s_heights[s_fit_stack.back()] = content;
        s_fit_stack.pop_back();
    }
    // ImGui wants EndChild whatever BeginChild returned, so each fit_begin needs its fit_end even
    // when the child is clipped.
    ImGui::EndChild();
    // The parent measures this child at the height it takes next frame, so that nested
    // children settle together.
    ImGuiWindow* parent = ImGui::GetCurrentWindow();
    parent->DC.CursorMaxPos.y = std::max(parent->DC.CursorMaxPos.y, top + content);
}

void gap(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

void dim_text(const LauncherTheme* t, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->text_dim));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void wrapped_note(const char* text) {
    // Passed through "%s" because a translated text may itself contain a percent sign.
    if (text && *text) ImGui::TextWrapped("%s", T(text));
}

// The analog note under a gamepad seat in Analog.
void analog_note(const LauncherModel* m, int seat) {
    if (source_of(m, seat) != kSourceGamepad || m->settings.pad_mode[pad_slot(seat)] != 1) return;
    wrapped_note(launcher_model_analog_note(m));
}

const LauncherTexture* host_pad_texture(int which) {
    // One texture is shared by all calls, so the returned pointer shows the latest picture asked
    // for. Draw it before asking for another.
    static LauncherTexture tex;
    tex = launcher_pad_texture(which);
    return &tex;
}

// The picture of the pad seat: plain, analog or digital.
const LauncherTexture* pad_picture(const LauncherModel* m, int seat) {
    const LauncherSystemProfile* prof = m->profile;
    const bool keyboard = source_of(m, seat) == kSourceKeyboard;
    // The plain picture serves profiles without an analog image, and keyboard seats whose profile
    // has no type list.
    if (!prof || !prof->pad_image_analog || (keyboard && !prof->pad_types)) return host_pad_texture(0);
    // A keyboard seat with an empty type list shows the digital pad even when its stored mode is
    // Analog, in line with keyboard_restricted.
    if ((keyboard && prof->pad_type_count < 1) || m->settings.pad_mode[pad_slot(seat)] == 2) return host_pad_texture(2);
    return host_pad_texture(1);
}

void eyebrow(const LauncherModel* m, int player) {
    char text[64];
    controller_panel_eyebrow(m, player, text, sizeof text);
    eyebrow_tracked(text);
}

// The first connected pad with this GUID, whoever holds it; a null or empty GUID matches nothing.
// Pads of the same model can share a GUID, so use free_connected_pad where the instance matters.
const LauncherPadDevice* connected_pad(const char* guid) {
    for (int i = 0; i < s_host_pad_count; ++i)
        if (guid && *guid && std::strcmp(s_host_pads[i].guid, guid) == 0) return &s_host_pads[i];
    return nullptr;
}

// A connected pad with that GUID that no other player holds, else the first with it.
const LauncherPadDevice* free_connected_pad(const LauncherModel* m, int player, const char* guid) {
    const LauncherPadDevice* first = nullptr;
    for (int i = 0; i < s_host_pad_count; ++i) {
        if (!guid || !*guid || std::strcmp(s_host_pads[i].guid, guid) != 0) continue;
        if (!first) first = &s_host_pads[i];
        // With two pads of one GUID and the first claimed by player 1, player 2 is given the
        // second. If both are claimed, the first is returned after the loop.
        if (!psx_instance_claimed_by_other(m, player, s_host_pads[i].instance_id)) return &s_host_pads[i];
    }
    return first;
}

// "Gamepad" counts as no name at all, so that a saved name or the translated "Controller" is shown
// instead.
bool plain_name(const char* name) { return !name || !*name || std::strcmp(name, "Gamepad") == 0; }

// Runs the test on the visible players other than this one; a source left on a hidden player does
// not block anything. The argument is handed to the test unchanged.
bool other_player_has(const LauncherModel* m, int player, bool (*test)(const LauncherModel*, int, const char*),
                      const char* arg) {
    const int visible = launcher_model_visible_player_count(m);
    for (int p = 0; p < visible; ++p)
        if (p != player && test(m, p, arg)) return true;
    return false;
}
// The unused string parameter is there to fit the test signature of other_player_has.
bool has_pointer(const LauncherModel* m, int p, const char*) {
    return launcher_model_source_is_pointer(source_of(m, p));
}
bool has_pad_guid(const LauncherModel* m, int p, const char* guid) {
    // The stored GUID is a field of 40 characters that need not end in a zero, so the comparison
    // is bounded.
    return source_of(m, p) == kSourceGamepad && std::strncmp(m->settings.input_guid[p], guid, 40) == 0;
}

// In primary mode the choice goes through launcher_model_set_primary_source, which takes no
// player; the other modes set the given player's source.
void pick_source(LauncherModel* m, int player, int mode, int source, int instance, const char* name, const char* guid) {
    if (mode == kSourceListPrimary)
        launcher_model_set_primary_source(m, source, instance, name, guid);
    else
        launcher_model_set_source(m, player, source, instance, name, guid);
}

struct PadEntry {
    std::string guid, name;
};

// Lists one row per GUID. On PSX the remembered pads come first, then the player's own pad, then
// the connected ones. Since add skips a GUID already listed, the earliest source also decides the
// name.
void list_gamepads(LauncherModel* m, int player, int mode) {
    PadEntry entries[kMaxPadEntries];
    int n = 0;
    const auto listed = [&](const char* guid) {
        for (int i = 0; i < n; ++i)
            if (entries[i].guid == guid) return true;
        return false;
    };
    const auto add = [&](const char* guid, const char* name) {
        if (n < kMaxPadEntries && guid && *guid && !listed(guid)) entries[n++] = {guid, name ? name : ""};
    };
    if (serves(m, "psx")) {
        const int known = launcher_binds_psx_known_count();
        for (int i = 0; i < known && n < kMaxPadEntries; ++i) {
            char guid[64] = "", name[64] = "";
            if (!launcher_binds_psx_known_at(i, guid, sizeof guid, name, sizeof name)) continue;
            const LauncherPadDevice* pad = connected_pad(guid);
            // A connected pad's reported name replaces the remembered one, unless the user chose a
            // custom name or the pad reports only a plain one.
            if (!launcher_binds_psx_name_is_custom(guid) && pad && !plain_name(pad->name))
                add(guid, pad->name);
            else
                add(guid, name);
        }
        // Keeps the player's current pad in the list even when it is neither remembered nor
        // connected.
        if (source_of(m, player) == kSourceGamepad) {
            char guid[41] = "";
            // The buffer is one byte longer than the field and zero-filled, which supplies the
            // terminator.
            std::memcpy(guid, m->settings.input_guid[player], 40);
            add(guid, m->pad_name[player]);
        }
    }
    for (int i = 0; i < s_host_pad_count; ++i) add(s_host_pads[i].guid, s_host_pads[i].name);

    for (int i = 0; i < n; ++i) {
        const char* guid = entries[i].guid.c_str();
        const char* name = plain_name(entries[i].name.c_str()) ? T("Controller") : entries[i].name.c_str();
        // Null for a pad that is not plugged in. Its row stays selectable and is stored with
        // instance -1, so a player can be set to a pad that is away.
        const LauncherPadDevice* pad = free_connected_pad(m, player, guid);
        char label[160];
        if (pad)
            std::snprintf(label, sizeof label, "%s", name);
        else
            std::snprintf(label, sizeof label, "%s %s", name, T("(disconnected)"));
        const bool taken = other_player_has(m, player, has_pad_guid, guid);
        // Two pads may carry the same name; the GUID keeps their row IDs apart.
        ImGui::PushID(guid);
        if (taken) ImGui::BeginDisabled();
        if (ImGui::Selectable(label, has_pad_guid(m, player, guid)) && !taken) {
            // The source is set first, so that the profile and refresh calls below work on the new
            // pad.
            pick_source(m, player, mode, kSourceGamepad, pad ? pad->instance_id : -1, name, guid);
            if (serves(m, "psx")) {
                launcher_binds_apply_psx_pad_profile(m, player);
                launcher_binds_refresh(m);
            } else if (serves(m, "n64")) {
                launcher_binds_refresh(m);
            } else if (serves(m, "snes")) {
                // This call is given the player counted from 1, unlike the PSX call above, which
                // gets the index from 0.
                launcher_binds_apply_snes_pad_profile(m, player + 1);
                launcher_binds_refresh(m);
            }
        }
        if (taken) ImGui::EndDisabled();
        ImGui::PopID();
    }
    if (n == 0) {
        ImGui::BeginDisabled();
        ImGui::Selectable(T("(no gamepad connected)"), false);
        ImGui::EndDisabled();
    }
}

// Lists one row per connected device, not per GUID, so two identical pads can be chosen
// separately.
void list_nes_pads(LauncherModel* m, int player) {
    const int src = source_of(m, player);
    for (int i = 0; i < s_host_pad_count; ++i) {
        const LauncherPadDevice& pad = s_host_pads[i];
        const int claimed = m->settings.input_pad_id[player];
        const bool selected =
            src == kSourceGamepad && (claimed != 0 ? claimed == pad.instance_id + 1
                                                   : std::strncmp(m->settings.input_guid[player], pad.guid, 40) == 0);
        ImGui::PushID(i);
        if (ImGui::Selectable(pad.name, selected))
            launcher_model_set_source(m, player, kSourceGamepad, pad.instance_id, pad.name, pad.guid);
        ImGui::PopID();
    }
    if (s_host_pad_count == 0) {
        ImGui::BeginDisabled();
        ImGui::Selectable(T("(no gamepad connected)"), false);
        ImGui::EndDisabled();
    }
}

void pointer_entry(LauncherModel* m, int player, int mode, int source, const char* label, bool marked, bool blocked,
                   const char* tip) {
    if (blocked) ImGui::BeginDisabled();
    if (ImGui::Selectable(T(label), marked) && !blocked) {
        pick_source(m, player, mode, source, -1, nullptr, nullptr);
        launcher_binds_refresh(m);
    }
    // The flag lets the tooltip explain an entry that is greyed out because another player has a
    // pointer.
    if (tip && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", T(tip));
    if (blocked) ImGui::EndDisabled();
}

// Where the controls of a card go and how wide they are.
struct CardLayout {
    bool wide;
    float area;   // the controls' width
    float type_w; // the pad-type combo (0: none)
    float src_w;  // the source combo
};

// Splits the card's width between the two combos. With a spacing of 8, a width of 600 is wide:
// area 450, type 150, source 292. A width of 400 is narrow: type 156.8, source 235.2.
CardLayout card_layout(const LauncherModel* m, float width) {
    CardLayout l{};
    const float s = ImGui::GetStyle().ItemSpacing.x;
    l.wide = width >= kWideFrom;
    // The 150 is the 132 wide picture plus the gap of 18 that draw_tabbed puts beside it.
    l.area = l.wide ? width - 150.0f : width;
    if (l.wide) {
        if (m->pad_types_offered) {
            l.type_w = 150.0f;
            l.src_w = std::min(l.area - 150.0f - s, 300.0f);
        } else {
            l.src_w = std::min(l.area, 300.0f);
        }
    } else if (m->pad_types_offered) {
        l.type_w = (width - s) * 0.4f;
        l.src_w = (width - s) * 0.6f;
    } else {
        l.src_w = width;
    }
    // ImGui reads a zero or negative item width as something else than a size, so a very narrow
    // card still gets a positive one.
    l.src_w = std::max(l.src_w, 40.0f);
    return l;
}

void source_combo(LauncherModel* m, int player, bool pair, float width) {
    ImGui::SetNextItemWidth(width);
    // Only player 1 can start a mouse pair, so only that seat gets the primary list, and only
    // where the model offers a pair.
    const int mode = player == 0 && launcher_model_mouse_pair_available(m) ? kSourceListPrimary : kSourceListSeat;
    const char* preview = pair ? T("PS1 Mouse") : T(launcher_model_player_src_label(m, player));
    if (ImGui::BeginCombo("##src", preview)) {
        draw_source_selectables(m, player, mode);
        ImGui::EndCombo();
    }
}

void pair_pad_combo(LauncherModel* m, int seat, float width) {
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pairpad", T(launcher_model_player_src_label(m, seat)))) {
        // This mode leaves the pointer sources out, so the pad half of a pair can't be given a
        // second mouse or a light gun.
        draw_source_selectables(m, seat, kSourceListPairPad);
        ImGui::EndCombo();
    }
}

void port_segments(LauncherModel* m, const LauncherTheme* t, float area) {
    const int now = launcher_model_mouse_pair_port(m);
    // Two equal halves around a gap of 4: an area of 304 gives 150 each.
    const float w = std::max((area - 4.0f) * 0.5f, 1.0f);
    for (int port = 1; port <= 2; ++port) {
        if (port == 2) ImGui::SameLine(0.0f, 4.0f);
        char id[16], label[64];
        std::snprintf(id, sizeof id, "mouseport%d", port);
        std::snprintf(label, sizeof label, "%s %d", T("Mouse in port"), port);
        if (segment_button(id, label, ImVec2(w, 28.0f), now == port, true, t)) {
            launcher_model_set_mouse_pair_port(m, port);
            // The binds are refreshed after the port is stored, so they are rebuilt from the new
            // arrangement.
            launcher_binds_refresh(m);
        }
    }
}

void pair_caption(const LauncherTheme* t, int seat) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", T("Controller in port"), seat + 1);
    dim_text(t, text);
}

// "Configure" for the pad seat and, beside it, the connection dot and word.
void configure_row(LauncherModel* m, const LauncherTheme* t, int seat, bool connected, bool wide, float width) {
    const float s = ImGui::GetStyle().ItemSpacing.x;
    // The narrow button takes half the row, less the spacing, and leaves the other half to the
    // status.
    const ImVec2 size = wide ? ImVec2(150.0f, 32.0f) : ImVec2(std::max((width - s) * 0.5f, 1.0f), 32.0f);
    const float y = ImGui::GetCursorPosY();
    if (ImGui::Button(T("Configure"), size)) launcher_model_open_config(m, seat);
    const char* word = T(connected ? "connected" : "not assigned");
    const float line = ImGui::GetTextLineHeight();
    if (wide) {
        ImGui::SameLine(0.0f, 16.0f);
    } else {
        // Centres the dot and word in the free half, counting 18 for the dot and its gap. With a
        // width of 400, a spacing of 8 and a word 60 wide, the button is 196 and the group 78, so
        // it starts 67 after the button.
        const float group = 18.0f + ImGui::CalcTextSize(word).x;
        ImGui::SameLine(0.0f, s + std::max((size.x - group) * 0.5f, 0.0f));
    }
    // Centres the text line on the button's height of 32: a line of 16 starts 8 lower.
    ImGui::SetCursorPosY(y + (32.0f - line) * 0.5f);
    draw_dot(connected, theme_u32(t->good), theme_u32(t->text_dim));
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(connected ? t->good : t->text_dim));
    ImGui::TextUnformatted(word);
    ImGui::PopStyleColor();
    // The cursor was moved by hand for the status, so the next row is pushed below the button if
    // it would start higher.
    ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), y + 32.0f + ImGui::GetStyle().ItemSpacing.y));
}

// Who a card is for and whose pad it configures. The two differ only with a mouse pair, where
// player holds the tab and pad_seat is the seat that has the pad.
struct Seat {
    int player;
    bool pair;
    int pad_seat;
};

// A pair needs player index 0, a model that offers it and port 1 or 2. Otherwise pad_seat is the
// player itself, so callers can use it without checking pair.
Seat seat_of(const LauncherModel* m, int player) {
    Seat s{player, false, player};
    if (player == 0 && launcher_model_mouse_pair_available(m)) {
        const int port = launcher_model_mouse_pair_port(m);
        if (port == 1 || port == 2) {
            s.pair = true;
            s.pad_seat = launcher_model_mouse_pair_pad_seat(m);
        }
    }
    return s;
}

void tabbed_card_controls(LauncherModel* m, const LauncherTheme* t, const Seat& seat, const CardLayout& l) {
    const float s = ImGui::GetStyle().ItemSpacing.x;
    const int player = seat.player;
    const float x0 = ImGui::GetCursorPosX();
    if (m->pad_types_offered) {
        dim_text(t, T("Type"));
        ImGui::SameLine();
        // Puts the "Input" caption above the source combo, which starts after the type combo and
        // one spacing.
        ImGui::SetCursorPosX(x0 + l.type_w + s);
    }
    dim_text(t, T("Input"));
    if (m->pad_types_offered) {
        const bool enabled =
            !seat.pair && m->pad_type_capability && !launcher_model_source_is_pointer(source_of(m, player));
        // While a pair is active this combo is disabled and shows a dash, as the row stands for
        // the mouse; the pad's own type is chosen in the second row below.
        pad_mode_combo(m, player, l.type_w, enabled, !seat.pair);
        ImGui::SameLine();
    }
    source_combo(m, player, seat.pair, l.src_w);
    if (seat.pair) {
        gap(4.0f);
        port_segments(m, t, l.area);
        gap(4.0f);
        // Both rows contain a "##padtype" combo, and this scope keeps their IDs from clashing.
        ImGui::PushID("pairpad");
        if (m->pad_types_offered) {
            dim_text(t, T("Type"));
            ImGui::SameLine();
            ImGui::SetCursorPosX(x0 + l.type_w + s);
        }
        pair_caption(t, seat.pad_seat);
        if (m->pad_types_offered) {
            pad_mode_combo(m, seat.pad_seat, l.type_w, m->pad_type_capability && source_of(m, seat.pad_seat) != 0,
                           true);
            ImGui::SameLine();
        }
        pair_pad_combo(m, seat.pad_seat, l.src_w);
        ImGui::PopID();
    }
    if (m->pad_types_offered) analog_note(m, seat.pad_seat);
}

void draw_tabbed(LauncherModel* m, const LauncherTheme* t) {
    const int tabs = launcher_model_player_tabs(m);
    int player = 0;
    if (tabs > 0) {
        player = launcher_model_player_tab(m);
        uint8_t dots[8] = {};
        // The model's tab count is not bounded here, so the loop stops at the size of dots.
        for (int i = 0; i < tabs && i < 8; ++i) dots[i] = source_of(m, i) != kSourceNone ? 1 : 0;
        const int chosen =
            oui_player_tabs(tabs, player, dots, ImGui::GetContentRegionAvail().x, dash_tabs_look(t), T("Player"));
        if (chosen != player) {
            launcher_model_set_player_tab(m, chosen);
            // Reads the tab back from the model, so that the rest of this frame already draws the
            // player the model settled on.
            player = launcher_model_player_tab(m);
        }
    }
    const Seat seat = seat_of(m, player);
    fit_begin("pc_tab", 0.0f, false);
    char name[16];
    // The player's number is part of the child's name, so each player's card remembers its own
    // height and does not jump when the tab changes.
    std::snprintf(name, sizeof name, "player%d", player);
    fit_begin(name, 0.0f, true);
    ImGui::PushID(player);
    eyebrow(m, player);
    const float width = ImGui::GetContentRegionAvail().x;
    const CardLayout l = card_layout(m, width);
    const LauncherTexture* picture = pad_picture(m, seat.pad_seat);
    if (l.wide) {
        const float top = ImGui::GetCursorPosY();
        ImGui::BeginGroup();
        image_fit_centered(picture, 132.0f, 86.0f, 132.0f);
        ImGui::EndGroup();
        ImGui::SameLine(0.0f, 18.0f);
        // Grouping the controls makes them start to the right of the picture and keeps their later
        // rows in that column.
        ImGui::BeginGroup();
        tabbed_card_controls(m, t, seat, l);
        gap(6.0f);
        configure_row(m, t, seat.pad_seat, seat.pair || source_of(m, player) != 0, true, l.area);
        if (player < launcher_model_pak_ports(m)) {
            gap(6.0f);
            pak_kind_picker(m, player, l.area);
        }
        // Makes the control column at least as tall as the 86 high picture, so that the card's
        // measured height includes both.
        if (ImGui::GetCursorPosY() < top + 86.0f) gap(top + 86.0f - ImGui::GetCursorPosY());
        ImGui::EndGroup();
    } else {
        image_fit_centered(picture, 120.0f, 78.0f, width);
        gap(6.0f);
        tabbed_card_controls(m, t, seat, l);
        gap(6.0f);
        configure_row(m, t, seat.pad_seat, seat.pair || source_of(m, player) != 0, false, width);
        if (player < launcher_model_pak_ports(m)) {
            gap(6.0f);
            pak_kind_picker(m, player, width);
        }
    }
    ImGui::PopID();
    // The bordered card closes first; its fit_end reports the new height to the outer child, which
    // is then measured with it.
    fit_end();
    fit_end();
}

void draw_untabbed(LauncherModel* m, const LauncherTheme* t) {
    // At least one player is shown even if the model reports none, and the index stays within the
    // eight slots.
    const int count = std::clamp(launcher_model_visible_player_count(m), 1, 8);
    // The player count can shrink between frames; a choice that is no longer visible falls back to
    // the first player.
    if (s_untabbed_player >= count) s_untabbed_player = 0;
    const float avail = ImGui::GetContentRegionAvail().x;
    if (count >= 2) {
        // Shares the row with gaps of 4, capped at 120: with 600 available, four players would get
        // 147 each and so take 120.
        const float w = std::min((avail - 4.0f * float(count - 1)) / float(count), 120.0f);
        for (int i = 0; i < count; ++i) {
            if (i > 0) ImGui::SameLine(0.0f, 4.0f);
            const bool sel = i == s_untabbed_player;
            const bool has_source = source_of(m, i) != kSourceNone;
            ImGui::PushStyleColor(ImGuiCol_Button, theme_vec4(sel ? t->accent : t->control));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_vec4(sel ? t->accent : t->control_hover));
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_vec4(sel ? t->accent : t->control_hover));
            ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(sel ? t->on_accent : has_source ? t->text : t->text_dim));
            char label[64];
            // ImGui hashes only the part from "###" on, so the button keeps its ID when the
            // language changes the visible label.
            std::snprintf(label, sizeof label, "%s %d###ptab%d", T("PLAYER"), i + 1, i);
            // The card below is drawn for the new player in this same frame, while the button
            // colours, chosen above, follow on the next.
            if (ImGui::Button(label, ImVec2(std::max(w, 1.0f), 30.0f))) s_untabbed_player = i;
            ImGui::PopStyleColor(4);
        }
        gap(t->space_s);
    }
    const int player = s_untabbed_player;
    const Seat seat = seat_of(m, player);
    const bool pak = player < launcher_model_pak_ports(m);
    // Two columns need a player with a pak port and 600 plus one gap of room. With a gap of 16 and
    // 700 available, each column is 342 wide.
    const bool side = pak && avail >= 600.0f + t->space_m;
    const float card_w = side ? (avail - t->space_m) * 0.5f : avail;

    fit_begin("pc", card_w, false);
    char name[16];
    std::snprintf(name, sizeof name, "player%d", player);
    fit_begin(name, 0.0f, true);
    ImGui::PushID(player);
    eyebrow(m, player);
    const float width = ImGui::GetContentRegionAvail().x;
    image_fit_centered(pad_picture(m, seat.pad_seat), 120.0f, 78.0f, width);
    gap(6.0f);
    // The row above belongs to the mouse while a pair is active, and a pointer source has no pad
    // type, so the buttons are left out in both cases.
    if (!seat.pair && choosable(m) && !launcher_model_source_is_pointer(source_of(m, player))) {
        pad_mode_selector(m, t, player, width);
        gap(6.0f);
    }
    source_combo(m, player, seat.pair, width);
    gap(4.0f);
    if (seat.pair) {
        port_segments(m, t, width);
        gap(4.0f);
        pair_caption(t, seat.pad_seat);
        ImGui::PushID("pairpad");
        pair_pad_combo(m, seat.pad_seat, width);
        ImGui::PopID();
        gap(4.0f);
        if (choosable(m) && source_of(m, seat.pad_seat) != kSourceNone) {
            pad_mode_selector(m, t, seat.pad_seat, width);
            gap(4.0f);
        }
    }
    configure_row(m, t, seat.pad_seat, seat.pair || source_of(m, player) != 0, false, width);
    if (pak) {
        gap(6.0f);
        pak_kind_picker(m, player, width);
    }
    ImGui::PopID();
    fit_end();
    fit_end();
    if (launcher_model_tpak_enabled(m, player)) {
        // Both children are closed by now, so SameLine places the pak card beside the whole
        // controller card.
        if (side)
            ImGui::SameLine(0.0f, t->space_m);
        else
            gap(t->space_m);
        draw_pak_card(m, t, player, card_w);
    }
}

} // namespace

// Writes the card's heading, cut to the buffer if needed. Under netplay the first player's heading
// shows the seat guessed for this machine: seat index 2 reads "PLAYER 3 / NETPLAY" before
// translation. A null model gives the plain heading.
void controller_panel_eyebrow(const LauncherModel* m, int player, char* out, size_t size) {
    if (!out || size == 0) return;
    if (m && player == 0 && m->netplay_enabled)
        std::snprintf(out, size, "%s %d / %s", T("PLAYER"), np_guess_local_seat(m) + 1, T("NETPLAY"));
    else
        std::snprintf(out, size, "%s %d", T("PLAYER"), player + 1);
}

void controller_panel_set_host_pads(const LauncherPadDevice* devices, int count) {
    // A null list clears the pads, and the count is held to the array's size. Older entries past
    // the count stay in memory but are not read.
    s_host_pad_count = devices ? std::clamp(count, 0, kControllerPanelHostPads) : 0;
    for (int i = 0; i < s_host_pad_count; ++i) s_host_pads[i] = devices[i];
}

// Hands out the internal array, not a copy: read only as many entries as the returned count, and
// not beyond the next controller_panel_set_host_pads.
int controller_panel_host_pads(const LauncherPadDevice** out) {
    if (out) *out = s_host_pads;
    return s_host_pad_count;
}

void pad_mode_combo(LauncherModel* m, int player, float width, bool enabled, bool show_value) {
    if (!m) return;
    player = clamp_player(player);
    PadOption options[8];
    const int n = pad_options(m, options);
    const int current = shown_pad_mode(m, player, true);
    const bool restricted = keyboard_restricted(m, player);
    // The dash stays when the caller hides the value, when the source is a pointer or when no
    // option has the current mode.
    const char* preview = kDash;
    if (show_value && !launcher_model_source_is_pointer(source_of(m, player)))
        for (int i = 0; i < n; ++i)
            if (options[i].value == current) preview = T(options[i].label);
    ImGui::SetNextItemWidth(width);
    if (!enabled) ImGui::BeginDisabled();
    if (ImGui::BeginCombo("##padtype", preview)) {
        for (int i = 0; i < n; ++i) {
            const bool off = restricted && options[i].value == 1;
            const bool marked = options[i].value == current;
            ImGui::PushID(i);
            if (off) ImGui::BeginDisabled();
            // The mode goes to the shared slot, so a change made for player 3 also holds for
            // player 2 and everyone after.
            if (ImGui::Selectable(T(options[i].label), marked) && !off)
                launcher_model_set_pad_mode(m, pad_slot(player), options[i].value);
            if (marked) ImGui::SetItemDefaultFocus();
            if (options[i].value == 3 && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", T(kNegconTip));
            if (off) ImGui::EndDisabled();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (!enabled) ImGui::EndDisabled();
}

void pad_mode_selector(LauncherModel* m, const LauncherTheme* t, int player, float width) {
    if (!m || !t) return;
    player = clamp_player(player);
    PadOption options[8];
    const int n = pad_options(m, options);
    const bool noted = launcher_model_analog_note(m) && *launcher_model_analog_note(m);
    const int current = shown_pad_mode(m, player, noted);
    const bool restricted = keyboard_restricted(m, player);
    // pad_options returns at least 1, so the division is defined. Three options in a width of 304
    // get 98.7 each.
    const float w = std::max((width - 4.0f * float(n - 1)) / float(n), 1.0f);
    for (int i = 0; i < n; ++i) {
        if (i > 0) ImGui::SameLine(0.0f, 4.0f);
        const bool off = restricted && options[i].value == 1;
        const bool sel = options[i].value == current;
        ImGui::PushID(i);
        const LauncherRgba& fill = sel ? t->accent : t->control;
        ImGui::PushStyleColor(ImGuiCol_Button, theme_vec4(fill));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, theme_vec4(sel || off ? fill : t->control_hover));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, theme_vec4(sel || off ? fill : t->control_hover));
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(sel ? t->on_accent : off ? t->text_dim : t->text));
        // The item flag blocks the click without the fading that BeginDisabled adds; the dimmed
        // look comes from the colours pushed above.
        if (off) ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
        if (ImGui::Button(T(options[i].label), ImVec2(w, 28.0f)) && !off)
            launcher_model_set_pad_mode(m, pad_slot(player), options[i].value);
        if (options[i].value == 3 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s", T(kNegconTip));
        if (off) ImGui::PopItemFlag();
        ImGui::PopStyleColor(4);
        ImGui::PopID();
    }
    // Drawn for the same player as the buttons, so choosing Analog on a gamepad seat brings up the
    // note beneath them.
    analog_note(m, player);
}

// Fills an open source combo with None, the keyboard entries, the pointers and the gamepads. The
// mode decides both which entries appear and, through pick_source, which model call stores the
// choice.
void draw_source_selectables(LauncherModel* m, int player, int mode) {
    if (!m) return;
    player = clamp_player(player);
    const bool psx = serves(m, "psx");
    const int src = source_of(m, player);
    // While a pair is active the primary list marks "PS1 Mouse" only, even if player 1's stored
    // source is something else.
    const bool pair_active = mode == kSourceListPrimary && launcher_model_mouse_pair_port(m) != 0;

    if (ImGui::Selectable(T("None"), !pair_active && src == kSourceNone)) {
        pick_source(m, player, mode, kSourceNone, -1, nullptr, nullptr);
        if (psx) launcher_binds_refresh(m);
    }
    // Keyboard is split into two entries, with and without the mouse, only in the first player's
    // own seat list and where the model offers the mouse.
    if (mode != kSourceListSeat || player != 0 || !m->mouse_offered) {
        if (ImGui::Selectable(T("Keyboard"), !pair_active && src == kSourceKeyboard)) {
            pick_source(m, player, mode, kSourceKeyboard, -1, nullptr, nullptr);
            if (psx) launcher_binds_refresh(m);
        }
    } else {
        if (ImGui::Selectable(T("Keyboard + Mouse"), src == kSourceKeyboard && m->settings.kb_mouse))
            launcher_model_set_mouse_source(m, true);
        if (ImGui::Selectable(T("Keyboard"), src == kSourceKeyboard && !m->settings.kb_mouse))
            launcher_model_set_mouse_source(m, false);
    }
    if (serves(m, "nes")) {
        list_nes_pads(m, player);
        // NES has its own device list, and the pointer entries below are not offered for it.
        return;
    }
    if (mode != kSourceListPairPad) {
        // Only one visible player can hold a pointer source, so both pointer entries are disabled
        // when another one has it.
        const bool blocked = other_player_has(m, player, has_pointer, nullptr);
        if (launcher_model_mouse_source_available(m))
            pointer_entry(m, player, mode, kSourcePs1Mouse, "PS1 Mouse", pair_active || src == kSourcePs1Mouse, blocked,
                          nullptr);
        if (launcher_model_guncon_source_available(m))
            pointer_entry(m, player, mode, kSourceGunCon, "GunCon", !pair_active && src == kSourceGunCon, blocked,
                          kGunconTip);
    }
    list_gamepads(m, player, mode);
}

// Finds this machine's seat by trying the launch slot, then the lobby member with the local
// display name. It returns 0 when neither works, so a result of 0 can also mean "unknown".
int np_guess_local_seat(const LauncherModel* m) {
    if (!m || !m->netplay_enabled || !m->netplay || !m->netplay->user) return 0;
    const OstrelLauncherCNetplay* np = m->netplay;
    if (np->take_launch) {
        OstrelLauncherCNetplayLaunch launch{};
        if (np->take_launch(np->user, &launch) && launch.valid && launch.slot >= 0) return launch.slot;
    }
    char own[65] = "";
    std::memcpy(own, m->settings.np_display_name, sizeof m->settings.np_display_name);
    // The name in the settings comes first; the netplay interface is asked only when that is
    // empty.
    if (!own[0] && np->display_name) {
        const char* name = np->display_name(np->user);
        std::snprintf(own, sizeof own, "%s", name ? name : "");
    }
    if (!own[0] || !np->member_count || !np->member_get) return 0;
    const int members = np->member_count(np->user);
    for (int i = 0; i < members; ++i) {
        OstrelLauncherCLobbyMember member{};
        if (!np->member_get(np->user, i, &member)) continue;
        // The callback fills a fixed buffer, so it is terminated here before strcmp reads it.
        member.display_name[sizeof member.display_name - 1] = '\0';
        // The first member with the name wins, so two players with equal names both resolve to the
        // earlier one. A member without a seat counts by its place in the list.
        if (std::strcmp(member.display_name, own) == 0) return member.seat >= 0 ? member.seat : i;
    }
    return 0;
}

void panel_controller_draw(LauncherModel* m, const LauncherTheme* t) {
    if (!m || !t || m->tpak_title) return;
    // The outermost fitted child, so that the panel as a whole follows the height of the cards
    // inside it.
    fit_begin("controller", 0.0f, false);
    if (launcher_model_dashboard_tabbed(m))
        draw_tabbed(m, t);
    else
        draw_untabbed(m, t);
    fit_end();
}
