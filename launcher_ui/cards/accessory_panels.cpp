/*
 * Draws three launcher panels with ImGui and exposes them as rows of a table, each pairing an
 * availability test with a draw function. Nothing is retained as widgets: every frame reads the
 * model's settings afresh, and clicks go back through launcher_model_ setters, except the player
 * name, which is edited in place. The pak panel lays out one card per enabled player; a card takes
 * its height from one helper and its content from another, so those two must agree on the layout.
 * File-level state carries what must outlive a frame: the targets handed to the file picker and
 * the half-typed solar texts.
 */
#include "launcher_ui/cards/accessory_panels.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/media/tpak_cart.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/screens/launcher_imgui.h"

namespace {

const char* tr(const char* text) { return launcher_i18n_text(text); }
ImVec4 col(const LauncherRgba& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void eyebrow(const LauncherTheme* th, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, col(th->accent));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// The tail of text that fits width, led by an ellipsis when cut.
std::string elide_left(const char* text, float width, size_t limit) {
    // At most limit - 1 bytes are kept, taken from the end, so a long path loses its front. Text
    // shortened here that then fits the width is returned without an ellipsis.
    std::string s(text ? text : "");
    if (s.size() >= limit) s.erase(0, s.size() - (limit - 1));
    if (ImGui::CalcTextSize(s.c_str()).x <= width) return s;
    static const char kDots[] = "\xE2\x80\xA6";
    size_t cut = 0;
    while (cut < s.size()) {
        // Drops one whole UTF-8 character per pass: bytes of the form 10xxxxxx continue a
        // character, so the cut moves past them. Stopping on one would hand ImGui a broken
        // sequence after the dots.
        ++cut;
        while (cut < s.size() && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) ++cut;
        const std::string t = kDots + s.substr(cut);
        if (ImGui::CalcTextSize(t.c_str()).x <= width) return t;
    }
    return kDots;
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    // The later separator of either kind wins, so "a/b\c.gb" gives "c.gb"; a path with no
    // separator is returned whole.
    const char* cut = std::max(slash, back);
    return cut ? cut + 1 : path;
}

void picture(LauncherTexture tex, float w, float h) {
    if (!tex.id || tex.width <= 0 || tex.height <= 0) {
        ImGui::Dummy(ImVec2(w, h));
        return;
    }
    // The smaller ratio keeps the picture's proportions inside the box. A 64 by 64 texture in an
    // 88 by 112 box scales by 1.375 to 88 by 88 and sits 12 down from the top.
    const float scale = std::min(w / tex.width, h / tex.height);
    const ImVec2 size(tex.width * scale, tex.height * scale);
    const ImVec2 at = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(at.x + (w - size.x) / 2, at.y + (h - size.y) / 2));
    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(tex.id)), size);
    // Goes back and claims the full box, so the layout advances by w by h whatever the texture's
    // shape, just as in the branch without a texture.
    ImGui::SetCursorPos(at);
    ImGui::Dummy(ImVec2(w, h));
}

struct PickTarget {
    LauncherModel* m;
    int player;
};
// Static because the picker is given a pointer to an entry, which must stay valid after the
// drawing call has returned. pak_body_transfer refills a player's entry each time it draws.
PickTarget s_pick_targets[4];

void on_cart_picked(void* user, const char* path) {
    auto* t = static_cast<PickTarget*>(user);
    // A null path changes nothing, so the previous cartridge stays.
    if (path) launcher_model_set_tpak_rom(t->m, t->player, path);
}
void on_save_picked(void* user, const char* path) {
    auto* t = static_cast<PickTarget*>(user);
    if (path) launcher_model_set_tpak_save(t->m, t->player, path);
}

// The solar panel's edits: an edit left open stays open when the panel comes back.
struct TextEdit {
    bool editing = false;
    bool focus = false;
    char buffer[16] = {};
};
// One edit per row, shared by the whole program rather than kept in the model. The buffer holds 16
// bytes, so the buffer_size given to solar_text_row must not exceed that.
TextEdit s_zip_edit, s_country_edit;

void hover_tip(const char* text) {
    // Tests the item submitted last, so the call has to come straight after the widget it
    // describes. The text goes through "%s" so that a percent sign in it is not read as a format.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// One editable text row of the solar panel.
void solar_text_row(LauncherModel* m, const LauncherTheme* th, const char* caption, const char* field_id,
                    const char* save_label, const char* cancel_label, const char* edit_label, TextEdit& edit,
                    size_t buffer_size, float min_width, const char* stored, const char* empty_text,
                    void (*store)(LauncherModel*, const char*)) {
    const float s = th->space_s;
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, col(th->text_dim));
    ImGui::TextUnformatted(tr(caption));
    ImGui::PopStyleColor();
    ImGui::SameLine();
    if (edit.editing) {
        // Leaves room for the two 78-pixel buttons (156) and the two gaps of s; in a narrow panel
        // min_width wins and the row runs wider than the space.
        const float w = std::max(ImGui::GetContentRegionAvail().x - 156 - 2 * s, min_width);
        ImGui::SetNextItemWidth(w);
        // Focus is requested for one frame, just before the input it applies to. Repeating it
        // every frame would keep pulling the keyboard back to the field.
        if (edit.focus) ImGui::SetKeyboardFocusHere();
        edit.focus = false;
        const bool entered =
            ImGui::InputText(field_id, edit.buffer, buffer_size, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine(0, s);
        const bool save = ImGui::Button(tr(save_label), ImVec2(78, 28));
        ImGui::SameLine(0, s);
        const bool cancel = ImGui::Button(tr(cancel_label), ImVec2(78, 28));
        if (entered || save) {
            // The model sees the text only here. Cancel just closes the edit, and since the buffer
            // is a copy the stored value is untouched.
            store(m, edit.buffer);
            edit.editing = false;
        } else if (cancel) {
            edit.editing = false;
        }
        return;
    }
    // Both branches push exactly one colour, which the single pop after them balances.
    if (stored && stored[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, col(th->text));
        ImGui::TextUnformatted(stored);
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, col(th->text_dim));
        ImGui::TextUnformatted(tr(empty_text));
    }
    ImGui::PopStyleColor();
    // Right-aligns the button; the max keeps it from starting left of the line's beginning when
    // the panel is narrower than the button.
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - 78, ImGui::GetCursorPosX()));
    if (ImGui::Button(tr(edit_label), ImVec2(78, 28))) {
        // Every edit starts from the stored value, so text abandoned by an earlier cancel does not
        // come back.
        std::snprintf(edit.buffer, buffer_size, "%s", stored ? stored : "");
        edit.editing = true;
        edit.focus = true;
    }
}

// A slider of 200 pixels against the right edge.
bool right_slider(const char* id, int* value, int lo, int hi, const char* format) {
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - 200, ImGui::GetCursorPosX()));
    ImGui::SetNextItemWidth(200);
    return ImGui::SliderInt(id, value, lo, hi, format);
}

// The height the card's content takes, for the auto-sized children.
float pak_card_height(const LauncherModel* m, int player) {
    const ImGuiStyle& st = ImGui::GetStyle();
    // Mirrors the layout of draw_pak_card and pak_body_transfer: change them together, or the
    // fixed-size card cuts off its lower part with no scrollbar. With padding 8, text lines of 13
    // and spacing 4, a card is 29 high with the pak out, 155 with an empty pak and 219 with a
    // cartridge.
    float h = st.WindowPadding.y * 2 + ImGui::GetTextLineHeight();
    if (!launcher_model_tpak_enabled(m, player)) return h;
    h += st.ItemSpacing.y + 122;
    if (m->settings.tpak_rom_path[player][0])
        h += ImGui::GetTextLineHeight() + st.ItemSpacing.y * 3 + ImGui::GetTextLineHeight() + 26;
    return h;
}

} // namespace

bool avail_identity(const LauncherModel* m) { return m && m->identity_offered; }

bool avail_tpak(const LauncherModel* m) {
    if (!m || !m->tpak_title) return false;
    const int ports = launcher_model_pak_ports(m);
    // One enabled pak is enough; with every pak out the panel is not available at all.
    for (int p = 0; p < ports; ++p)
        if (launcher_model_tpak_enabled(m, p)) return true;
    return false;
}

bool avail_solar(const LauncherModel* m) { return m && m->solar_offered; }

void panel_identity_draw(LauncherModel* m, const LauncherTheme* th) {
    if (!m || !th) return;
    ImGui::BeginChild("identity", ImVec2(0, 0), true, ImGuiWindowFlags_AlwaysAutoResize);
    eyebrow(th, tr("ONLINE"));
    ImGui::TextUnformatted(tr("Player name"));
    ImGui::SetNextItemWidth(-1);
    // The block's online name: 64 bytes, at most 63 characters.
    char* name = m->settings.reserved_9364;
    ImGui::InputTextWithHint("##identity_name", tr("console default"), name, 64);
    hover_tip(tr("The name other players see online (the console nickname). Leave empty for the default."));
    if (m->identity_note && m->identity_note[0]) {
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::PushStyleColor(ImGuiCol_Text, col(th->text_dim));
        ImGui::TextWrapped("%s", m->identity_note);
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
}

void panel_tpak_draw(LauncherModel* m, const LauncherTheme* th) {
    if (!m || !th) return;
    const int ports = launcher_model_pak_ports(m);
    if (ports <= 0) return;
    int players[4], count = 0;
    // Collects the enabled players in port order, stopping at the four that the array and the
    // cards can take.
    for (int p = 0; p < ports && count < 4; ++p)
        if (launcher_model_tpak_enabled(m, p)) players[count++] = p;
    if (count == 0) return;
    const float spacing = th->space_m;
    const float avail = ImGui::GetContentRegionAvail().x;
    // Counts how many cards of at least 300 fit, n cards needing n - 1 gaps. With 960 available
    // and spacing 16, 976 / 316 gives 3: two players get two columns of 472, four get three
    // columns of about 309 and a second row. The floor of one column keeps the division below off
    // zero.
    const int fit = static_cast<int>((avail + spacing) / (spacing + 300));
    const int columns = std::max(1, count < fit ? count : fit);
    float width = (avail - spacing * (columns - 1)) / columns;
    if (width < 1) width = avail;
    for (int i = 0; i < count; ++i) {
        if (i % columns != 0) ImGui::SameLine(0, spacing);
        else if (i > 0) ImGui::Dummy(ImVec2(0, spacing));
        draw_pak_card(m, th, players[i], width);
    }
}

void draw_pak_card(LauncherModel* m, const LauncherTheme* th, int player, float width) {
    if (!m || !th || player < 0 || player >= 4) return;
    const float height = pak_card_height(m, player);
    // Each card draws the same button labels, so the player number goes into the id stack to tell
    // their ids apart.
    ImGui::PushID(player);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    char id[16];
    std::snprintf(id, sizeof id, "pk%d", player);
    ImGui::BeginChild(id, ImVec2(width, height), false, ImGuiWindowFlags_NoScrollbar);
    std::snprintf(id, sizeof id, "pak%d", player);
    ImGui::BeginChild(id, ImVec2(width, height), true, ImGuiWindowFlags_NoScrollbar);
    const bool on = launcher_model_tpak_enabled(m, player);
    char title[96];
    std::snprintf(title, sizeof title, "%s %d - %s", tr("PLAYER"), player + 1, tr(on ? "Transfer Pak" : "None"));
    // Upper-cases ASCII bytes only; bytes from 0x80 up belong to multi-byte characters of a
    // translated title and must pass unchanged.
    for (char* c = title; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x80) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    eyebrow(th, title);
    if (on) pak_body_transfer(m, th, player);
    // ImGui needs one EndChild for each BeginChild whatever that returned, so neither result is
    // tested.
    ImGui::EndChild();
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopID();
}

void pak_body_transfer(LauncherModel* m, const LauncherTheme* th, int i) {
    if (!m || !th || i < 0 || i >= 4) return;
    const float w = std::min(ImGui::GetContentRegionAvail().x, 420.0f);
    // Text width beside the pak picture: 100 for the picture column and 32 for the small icon come
    // off. At the full 420 it is 288, and the buttons, 32 wider, end exactly at 420.
    const float t = std::max(w - 100, 80.0f) - 32;
    const ImVec2 top = ImGui::GetCursorPos();
    const float x = top.x + 100;
    const char* rom = m->settings.tpak_rom_path[i];
    // Taken once before the buttons, so a removal during this frame still finishes the layout
    // whose height was already reserved; the next frame draws the empty card.
    const bool has_cart = rom[0] != '\0';
    const LauncherPakCart cart = launcher_model_tpak_cart(m, i);
    // Title, owner, id and kind are used only when this holds; until then the card falls back to
    // the file name and picture 0.
    const bool inspected = has_cart && m->pak_inspected[i];
    s_pick_targets[i] = {m, i};

    picture(launcher_pak_texture(5), 88, 112);
    ImGui::SetCursorPos(ImVec2(x, top.y));
    picture(launcher_pak_texture(inspected ? cart.kind : 0), 28, 28);

    ImGui::SetCursorPos(ImVec2(x + 32, top.y + 2));
    const char* name = !has_cart ? tr("Empty") : (inspected && cart.title[0] ? cart.title : base_name(rom));
    ImGui::PushStyleColor(ImGuiCol_Text, col(has_cart ? th->text : th->text_dim));
    ImGui::TextUnformatted(elide_left(name, t, 128).c_str());
    ImGui::PopStyleColor();

    ImGui::SetCursorPos(ImVec2(x + 32, top.y + 2 + ImGui::GetTextLineHeight() + 4));
    char detail[160];
    // An id is shown only along with an owner. A cartridge without an owner, or one not inspected,
    // ends at the last text.
    if (!has_cart) std::snprintf(detail, sizeof detail, "%s", tr("No cartridge"));
    else if (inspected && cart.owner[0] && cart.id[0])
        std::snprintf(detail, sizeof detail, "%s  \xC2\xB7  ID %s", cart.owner, cart.id);
    else if (inspected && cart.owner[0]) std::snprintf(detail, sizeof detail, "%s", cart.owner);
    else std::snprintf(detail, sizeof detail, "%s", tr("No save data"));
    ImGui::PushStyleColor(ImGuiCol_Text, col(th->text_dim));
    ImGui::TextUnformatted(elide_left(detail, t, 128).c_str());
    ImGui::PopStyleColor();

    ImGui::SetCursorPos(ImVec2(x, top.y + 48));
    if (ImGui::Button(tr(has_cart ? "Change cartridge..." : "Insert cartridge..."), ImVec2(t + 32, 28))) {
        static const char* const kCartPatterns[] = {"*.gb", "*.gbc"};
        ui_pick_file(tr("Select Game Boy cartridge"), kCartPatterns, 2, tr("Game Boy cartridge (.gb .gbc)"),
                     on_cart_picked, &s_pick_targets[i]);
    }
    if (!has_cart) {
        ImGui::SetCursorPos(ImVec2(top.x, top.y + 122));
        return;
    }
    ImGui::SetCursorPos(ImVec2(x, top.y + 80));
    if (ImGui::Button(tr("Remove"), ImVec2(t + 32, 26))) {
        // The toggle runs only if the pak reads as out after the clear. A player whose pak is out
        // is dropped from panel_tpak_draw's list, and the card would vanish along with its insert
        // button.
        launcher_model_clear_tpak(m, i);
        // The pak stays in, empty.
        if (!launcher_model_tpak_enabled(m, i)) launcher_model_toggle_tpak(m, i);
    }
    ImGui::SetCursorPos(ImVec2(top.x, top.y + 122));
    ImGui::PushStyleColor(ImGuiCol_Text, col(th->text_dim));
    ImGui::TextUnformatted(tr("Battery save"));
    ImGui::PopStyleColor();
    const char* save = m->settings.tpak_save_path[i];
    ImGui::TextUnformatted(elide_left(save[0] ? base_name(save) : tr("Default (runtime chooses)"), w, 160).c_str());
    const float s = th->space_s;
    const float bw = (w - s) / 2;
    if (ImGui::Button(tr("Browse save..."), ImVec2(bw, 26))) {
        static const char* const kSavePatterns[] = {"*.srm"};
        ui_pick_file(tr("Select battery save"), kSavePatterns, 1, tr("Game Boy battery save (.srm)"), on_save_picked,
                     &s_pick_targets[i]);
    }
    ImGui::SameLine(0, s);
    // An empty path stands for the default, the same test that picks the text shown above the
    // buttons.
    if (ImGui::Button(tr("Use default"), ImVec2(bw, 26))) launcher_model_set_tpak_save(m, i, "");
}

void panel_solar_draw(LauncherModel* m, const LauncherTheme* th) {
    if (!m || !th) return;
    ImGui::BeginChild("solar", ImVec2(0, 0), true, ImGuiWindowFlags_AlwaysAutoResize);
    eyebrow(th, tr("SOLAR SENSOR"));
    const float s = th->space_s;
    OstrelLauncherCSettings& st = m->settings;

    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, col(th->text_dim));
    ImGui::TextUnformatted(tr("Light source"));
    ImGui::PopStyleColor();
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - (96 * 2 + s), ImGui::GetCursorPosX()));
    // The source labels and the hover texts are shown as they are.
    if (ImGui::Button(st.solar_source == 0 ? "Live \xE2\x9C\x93###solar_live" : "Live###solar_live", ImVec2(96, 28)))
        launcher_model_set_solar_source(m, 0);
    hover_tip("Read the current sunlight where you are.");
    ImGui::SameLine(0, s);
    if (ImGui::Button(st.solar_source != 0 ? "Fixed \xE2\x9C\x93###solar_fixed" : "Fixed###solar_fixed", ImVec2(96, 28)))
        launcher_model_set_solar_source(m, 1);
    hover_tip("Hold a chosen level. Makes no network request.");

    ImGui::Dummy(ImVec2(0, 4));
    // Zero is the live source; any other value is treated as the fixed level.
    if (st.solar_source != 0) {
        ImGui::AlignTextToFramePadding();
        ImGui::PushStyleColor(ImGuiCol_Text, col(th->text_dim));
        ImGui::TextUnformatted(tr("Level"));
        ImGui::PopStyleColor();
        int level = st.solar_manual_step;
        if (right_slider("##solarlevel", &level, 0, 8, "%d / 8")) launcher_model_set_solar_manual_step(m, level);
    } else {
        solar_text_row(m, th, "Postal code", "##solarzip", "Save", "Cancel", "Edit", s_zip_edit,
                       sizeof st.solar_zip, 80, st.solar_zip,
                       "(not set \xE2\x80\x94 sensor stays dark)", launcher_model_set_solar_zip);
        // The ##cc endings are not displayed. They keep these buttons' ids apart from the postal
        // code row's, which sit in the same child window.
        solar_text_row(m, th, "Country", "##solarcc", "Save##cc", "Cancel##cc", "Edit##cc", s_country_edit,
                       sizeof st.solar_country, 60, st.solar_country, "us", launcher_model_set_solar_country);
        ImGui::AlignTextToFramePadding();
        ImGui::PushStyleColor(ImGuiCol_Text, col(th->text_dim));
        ImGui::TextUnformatted(tr("Full sun"));
        ImGui::PopStyleColor();
        // An unset or negative value is shown as 900 but not stored; the setter runs only when the
        // slider is moved.
        int full = st.solar_full_sun > 0 ? st.solar_full_sun : 900;
        if (right_slider("##solarfullsun", &full, 300, 1200, "%d W/m\xC2\xB2")) launcher_model_set_solar_full_sun(m, full);
        hover_tip("Irradiance that reads as a full gauge. Lower it in winter or at high latitude.");
    }
    ImGui::EndChild();
}

// The length is also written in the header's declaration, so adding a row means changing both. The
// draw functions check their pointers themselves and do not rely on the availability test for
// that.
const AccessoryPanelRow kAccessoryPanels[3] = {
    {"identity", 0, 1, avail_identity, panel_identity_draw},
    {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
    {"solar", 1, 1, avail_solar, panel_solar_draw},
};
