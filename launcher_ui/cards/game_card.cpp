// The game card's pieces, shared by the game panel and the setup wizard.
#include "launcher_ui/cards/game_card.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_i18n.h"
#include "launcher/media/launcher_icons.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher_ui/screens/crt_background.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/screens/launcher_imgui.h"
#include "launcher_ui/screens/main_screen.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

// Draws the reusable parts of the game card in ImGui immediate mode: each draw call reads the
// model, submits widgets at the current cursor and passes clicks straight back to launcher_model
// functions. verdict_line turns the verification result into text, icon and colour, and
// draw_verdict_block builds on it with kv_row, state_mark and, on request, draw_disc_selector. Two
// pieces of state outlive a frame here: the notice below, which card_notice_post fills and the
// game panel shows, and the password edit buffer used by draw_save_row. The draw functions need a
// current ImGui window, and kv_row also needs an open table with three columns.
CardNotice card_notice{};

namespace {

const char* T(const char* s) { return launcher_i18n_text(s); }

// Lives at file scope because the typed text must survive from one frame to the next. While on is
// false buf is stale; the Edit button refills it from the model before switching on.
struct PasswordEdit {
    bool on = false;
    char buf[128] = {};
};
PasswordEdit password_edit;

// Takes the text as it is, so a percent sign in a label or note is printed and not read as a
// format.
void text_coloured(const ImVec4& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, c);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

// Null and empty both become an em dash (three UTF-8 bytes), so a table cell is never blank for a
// missing value.
const char* or_dash(const char* s) { return s && *s ? s : "\xE2\x80\x94"; }

// Both conditions are needed: a loaded flag with an empty path still counts as no file.
bool file_chosen(const LauncherModel* m) { return m->rom_loaded && m->rom_path[0]; }

} // namespace

// There is a single slot, so a new notice replaces the one showing and restarts the 8 seconds.
// ImGui::GetTime needs a current context; without one the clock counts as 0 and the expiry becomes
// 8.0.
void card_notice_post(const char* text) {
    copy_str(card_notice.text, sizeof card_notice.text, text);
    card_notice.expires = (ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0) + 8.0;
}

// Draws through the draw list, which does not move the cursor, and then submits a Dummy as wide as
// the column so that later widgets start below the picture. A null, unloaded or zero-sized texture
// leads to the drawn placeholder, which also keeps the aspect division away from a zero height.
void hero_boxart_centered(const LauncherTexture* tex, float height, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 cur = ImGui::GetCursorScreenPos();
    const LauncherTheme& th = *g_th;
    if (tex && tex->id && tex->width > 0 && tex->height > 0) {
        float h = height, w = height * static_cast<float>(tex->width) / static_cast<float>(tex->height);
        // Fits by height first and falls back to width. A 400 by 400 picture in a column 300 wide
        // and 368 high would be 368 wide, so it becomes 300 by 300, and the space reserved is then
        // 300 high, not 368.
        if (w > width) {
            w = width;
            h = width * static_cast<float>(tex->height) / static_cast<float>(tex->width);
        }
        const ImVec2 p0(cur.x + (width - w) * 0.5f, cur.y);
        const ImVec2 p1(p0.x + w, p0.y + h);
        dl->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex->id)), p0, p1, ImVec2(0, 0),
                            ImVec2(1, 1), IM_COL32_WHITE, 4.0f);
        dl->AddRect(p0, p1, theme_u32(th.border), 4.0f, 0, 1.0f);
        ImGui::Dummy(ImVec2(width, h));
        return;
    }
    // The placeholder has a portrait shape: at height 300 it is 216 wide, or the column width if
    // that is smaller. Unlike a picture, it keeps its full height when narrowed.
    const float pw = std::min(width, 0.72f * height);
    const ImVec2 p0(cur.x + (width - pw) * 0.5f, cur.y);
    const ImVec2 p1(p0.x + pw, p0.y + height);
    dl->AddRectFilled(p0, p1, theme_u32(th.panel_raised), 6.0f);
    dl->AddRect(p0, p1, theme_u32(th.border), 6.0f, 0, 1.0f);
    // The emblem is measured from the placeholder width and so scales with it: pw 200 gives d 104
    // and bh about 108. The positions below are fractions of these two.
    const float d = 0.52f * pw, bh = 1.04f * d;
    const ImVec2 b0((p0.x + p1.x - d) * 0.5f, (p0.y + p1.y - bh) * 0.5f);
    const ImVec2 b1(b0.x + d, b0.y + bh);
    dl->AddRectFilled(b0, b1, theme_u32(th.accent_deep), 0.1f * d);
    for (float at : {0.2f, 0.44f, 0.68f})
        dl->AddRectFilled(ImVec2(b0.x + at * d, b0.y - 0.05f * bh), ImVec2(b0.x + (at + 0.12f) * d, b0.y + 0.1f * bh),
                          theme_u32(th.accent), 0.03f * d);
    dl->AddRectFilled(ImVec2(b0.x + 0.16f * d, b0.y + 0.3f * bh), ImVec2(b1.x - 0.16f * d, b1.y - 0.16f * bh),
                      theme_u32(th.panel), 0.04f * d);
    ImGui::Dummy(ImVec2(width, height));
}

VerdictLine verdict_line(const LauncherModel* m, const LauncherTheme* t) {
    // The missing file is tested first, so a verdict left in the model from an earlier disc cannot
    // show without a file. The strings stay untranslated here; draw_verdict_block passes them
    // through T.
    if (!file_chosen(m)) return {"No disc selected", 3, theme_vec4(t->text_dim)};
    switch (m->verify.verdict) {
        case 1: return {"Disc verified", 0, theme_vec4(t->good)};
        case 2: return {"Disc verified (warnings)", 1, theme_vec4(t->warn)};
        case 3: return {"Disc verification failed", 2, kFailureRed};
        default: return {"Disc not recognized", 3, theme_vec4(t->warn)};
    }
}

// Draws a tick or a cross inside a square of one text line and reserves that square as an item, so
// SameLine works after it. The colour argument replaces the warning colour of the cross; a tick
// ignores it.
void state_mark(bool good, const LauncherTheme* t, const ImVec4* colour) {
    const float h = ImGui::GetTextLineHeight();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Maps fractions of the square to screen pixels. With a line height of 20, at(0.4, 0.76) lies
    // 8 right of and 15.2 below the cursor.
    const auto at = [&](float x, float y) { return ImVec2(o.x + x * h, o.y + y * h); };
    if (good) {
        const ImU32 c = theme_u32(t->good);
        const ImVec2 pts[3] = {at(0.16f, 0.5f), at(0.4f, 0.76f), at(0.84f, 0.24f)};
        dl->AddPolyline(pts, 3, c, 0, 2.0f);
    } else {
        const ImU32 c = colour ? ImGui::GetColorU32(*colour) : theme_u32(t->warn);
        dl->AddLine(at(0.22f, 0.26f), at(0.78f, 0.74f), c, 2.0f);
        dl->AddLine(at(0.78f, 0.26f), at(0.22f, 0.74f), c, 2.0f);
    }
    ImGui::Dummy(ImVec2(h, h));
}

// The label is translated here but the value is not, because values such as serials are data; a
// caller with a translatable value calls T itself. A null colour gives a failed mark the theme's
// warning colour.
void kv_row(const char* label, const char* value, const LauncherTheme* t, bool show_mark, bool good,
            const ImVec4* colour) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    text_coloured(theme_vec4(t->text_dim), T(label));
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value ? value : "");
    ImGui::TableSetColumnIndex(2);
    if (show_mark) state_mark(good, t, colour);
}

void draw_verdict_block(LauncherModel* m, const LauncherTheme* t, float width, bool with_selector, bool reveal_note) {
    const VerdictLine v = verdict_line(m, t);
    const int icon_index = v.icon;
    const char* text = T(v.text);
    const bool chosen = file_chosen(m);
    const ImVec4 colour = v.colour;

    const float line = ImGui::GetTextLineHeight();
    const float ih = 1.35f * line;
    const LauncherTexture* icon = launcher_verdict_texture(icon_index);
    // Keeps the icon's proportions at 1.35 text lines high. Without a usable texture a square of
    // that height is assumed, so the centring below still has a width to work with.
    const float iw = icon && icon->id && icon->height > 0 ? ih * static_cast<float>(icon->width) / icon->height : ih;
    const float tw = ImGui::CalcTextSize(text).x;
    const float group = iw + 6.0f + tw;
    const ImVec2 start = ImGui::GetCursorPos();
    // Centres icon, gap and text as one group. In a width of 300, a group of 140 starts 80 in; a
    // group wider than the column starts at its left edge instead of moving outside.
    ImGui::SetCursorPos(ImVec2(start.x + std::max(0.0f, (width - group) * 0.5f), start.y));
    if (icon && icon->id) {
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(icon->id)), ImVec2(iw, ih));
    } else if (chosen) {
        ImGui::SetCursorPosY(start.y + (ih - line) * 0.5f);
        // Without a texture a chosen disc gets a drawn mark, and only verdict 1 earns the tick: a
        // disc verified with warnings gets the cross, like a failed one.
        state_mark(m->verify.verdict == 1, t, nullptr);
    } else {
        // Holds the icon's place, so that SameLine below has an item to follow and the text stays
        // where the centring put it.
        ImGui::Dummy(ImVec2(iw, ih));
    }
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::SetCursorPosY(start.y + (ih - line) * 0.5f);
    text_coloured(colour, text);
    // The text was shifted down to the middle of the icon, so the cursor is set from the saved
    // start and not from the last item. Otherwise the next row would depend on the text's offset.
    ImGui::SetCursorPos(ImVec2(start.x, start.y + ih + ImGui::GetStyle().ItemSpacing.y));
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (with_selector) draw_disc_selector(m, t, false, width);

    if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp, ImVec2(width, 0.0f))) {
        // Uses one fixed label as the measure, in its translated form, with a floor of 96 so that
        // a short translation does not squeeze the column.
        const float kw = std::max(96.0f, ImGui::CalcTextSize(T("ISO header")).x + 18.0f);
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, kw);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28.0f);
        const char* dash = or_dash(nullptr);
        if (chosen) {
            const bool refused = launcher_model_disc_serial_refused(m);
            // A refused serial is marked in failure red, while one that is merely not confirmed
            // keeps the warning colour, since null is passed for it.
            kv_row("Serial", or_dash(m->verify.serial), t, true, launcher_model_disc_serial_ok(m),
                   refused ? &kFailureRed : nullptr);
            kv_row("Region", or_dash(m->verify.region), t, true, m->verify.region[0] != 0, nullptr);
            kv_row("ISO header", T(m->verify.header_ok ? "OK" : "Mismatch"), t, true, m->verify.header_ok, nullptr);
            if (launcher_model_disc_refused_by_setup(m)) {
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                text_coloured(theme_vec4(t->text_dim), T("Disc image"));
                ImGui::TableSetColumnIndex(1);
                ImGui::TextWrapped("%s", T("Not the image this kit was made from"));
                ImGui::TableSetColumnIndex(2);
                state_mark(false, t, &kFailureRed);
            }
            // The SBI row shows only with an SBI state, which no disc record of this host
            // carries (it takes no SBI files).
            const bool note = m->netplay_disc_note && *m->netplay_disc_note;
            // Shown for netplay when there is a track count or a netplay note. With a note but no
            // count the value is a dash, and the mark still follows netplay_ready.
            if (m->netplay_enabled && (m->verify.tracks > 0 || note)) {
                char n[16];
                if (m->verify.tracks > 0)
                    std::snprintf(n, sizeof n, "%d", m->verify.tracks);
                else
                    std::snprintf(n, sizeof n, "%s", dash);
                kv_row("Tracks", n, t, true, m->verify.netplay_ready != 0, nullptr);
            }
        } else {
            // Without a file the rows carry dashes and no marks, so nothing looks as if it had
            // been checked and failed.
            for (const char* label : {"Serial", "Region", "ISO header", "SBI File"})
                kv_row(label, dash, t, false, false, nullptr);
        }
        ImGui::EndTable();
    }

    char note[256];
    bool is_error = false;
    launcher_model_disc_note(m, note, sizeof note, &is_error);
    // The model is asked before the return for an empty note, so the query runs on every draw made
    // with reveal_note set. With reveal_note false the short circuit skips it.
    const bool reveal = reveal_note && launcher_model_disc_note_reveal(m);
    if (!note[0]) return;
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    // Taken before the text is submitted, in screen coordinates, to match the bottom edge read
    // from GetItemRectMax afterwards. That read must directly follow the text, because it refers
    // to the last item.
    const float top = ImGui::GetCursorScreenPos().y;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    text_coloured(is_error ? kFailureRed : theme_vec4(t->warn), note);
    ImGui::PopTextWrapPos();
    if (reveal) {
        note_reveal_request.flag = 1;
        note_reveal_request.top = top;
        note_reveal_request.bottom = ImGui::GetItemRectMax().y;
    }
}

void draw_disc_selector(LauncherModel* m, const LauncherTheme* t, bool boxed, float width) {
    // With fewer than two discs there is nothing to choose, and a locked selection must not be
    // changed, so callers may call this without testing either.
    if (m->disc_selection_locked || launcher_model_disc_count(m) < 2) return;
    const int sel = launcher_model_disc_selected(m);
    // Shared by both layouts, which differ in framing and in the width they pass. A negative
    // selection previews as empty text.
    const auto combo = [&](float w) {
        ImGui::SetNextItemWidth(w);
        if (ImGui::BeginCombo("##disc_selection", sel >= 0 ? launcher_model_disc_label(m, sel) : "")) {
            for (int i = 0; i < launcher_model_disc_count(m); ++i) {
                // The index becomes part of the widget ID, so two discs with the same label remain
                // separate entries.
                ImGui::PushID(i);
                if (ImGui::Selectable(launcher_model_disc_label(m, i), i == sel)) launcher_model_select_disc(m, i);
                if (i == sel) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    };
    if (!boxed) {
        text_coloured(theme_vec4(t->text_dim), T("Disc Selection"));
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
        combo(width);
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        return;
    }
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const ImVec2 c0 = ImGui::GetCursorPos();
    // Leaves 8 pixels above and below the combo, matching the y offset of 8 used below: a frame
    // height of 24 gives a box of 40.
    const float bh = ImGui::GetFrameHeight() + 16.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p0, ImVec2(p0.x + width, p0.y + bh), theme_u32(t->panel_raised), t->frame_rounding);
    dl->AddRect(p0, ImVec2(p0.x + width, p0.y + bh), theme_u32(t->border), t->frame_rounding);
    ImGui::SetCursorPos(ImVec2(c0.x + 12.0f, c0.y + 8.0f));
    ImGui::AlignTextToFramePadding();
    text_coloured(theme_vec4(t->text_dim), T("Disc to boot"));
    ImGui::SameLine(0.0f, 12.0f);
    // Fills what the label left of the box, less the 12 pixel margin on the right. The floor of 1
    // matters because ImGui reads a negative item width as a distance from the right edge.
    combo(std::max(1.0f, c0.x + width - 12.0f - ImGui::GetCursorPosX()));
    ImGui::SetCursorPos(ImVec2(c0.x, c0.y + bh));
    ImGui::Dummy(ImVec2(width, 0.0f));
}

void draw_save_row(LauncherModel* m, const LauncherTheme* t) {
    // Measured before any widget moves the cursor, since the buttons of both rows are aligned to
    // this edge.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    const bool has_password = m->password_text_path || m->password_record_path;
    if (has_password) {
        ImGui::AlignTextToFramePadding();
        text_coloured(theme_vec4(t->text_dim), T("Password"));
        ImGui::SameLine(0.0f, t->space_l);
        if (password_edit.on) {
            // Leaves room for the two buttons of 84 and the two gaps: 500 available with gaps of 8
            // gives a field of 316. The floor of 80 keeps the field usable in a narrow panel.
            ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168.0f - 2.0f * t->space_s));
            ImGui::InputText("##pwedit", password_edit.buf, sizeof password_edit.buf);
            ImGui::SameLine(0.0f, t->space_s);
            if (ImGui::Button(T("Save"), ImVec2(84.0f, 30.0f))) {
                // The model receives the text on Save only; Cancel just leaves edit mode, and the
                // next Edit overwrites the buffer.
                launcher_model_password_commit(m, password_edit.buf);
                password_edit.on = false;
            }
            ImGui::SameLine(0.0f, t->space_s);
            if (ImGui::Button(T("Cancel"), ImVec2(84.0f, 30.0f))) password_edit.on = false;
        } else {
            if (m->password_text[0])
                ImGui::TextUnformatted(m->password_text);
            else
                text_coloured(theme_vec4(t->text_dim), T("(Not set)"));
            ImGui::SameLine(right - 84.0f);
            if (ImGui::Button(T("Edit"), ImVec2(84.0f, 30.0f))) {
                copy_str(password_edit.buf, sizeof password_edit.buf, m->password_text);
                password_edit.on = true;
            }
        }
        // Applies to games with a password but no battery save. A game without a password reaches
        // the save row without this test, so the caller checks that one of the two exists.
        if (!m->battery_save_offered) return;
        ImGui::Dummy(ImVec2(0.0f, 4.0f));
    }
    const char* save = m->battery_save_path ? m->battery_save_path : "";
    const char* name = save;
    // Finds the file name after the last separator of either kind. "a/b\c.srm" gives "c.srm", and
    // a path without separators is kept whole.
    for (const char* p = save; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    bool exists = false;
    if (*save) {
        if (std::FILE* f = std::fopen(save, "rb")) {
            // Counts as a save when the file opens and its end can be found, so a file of zero
            // length also enables Clear.
            exists = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) >= 0;
            std::fclose(f);
        }
    }
    const float row_left = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    text_coloured(theme_vec4(t->text_dim), T("Save"));
    ImGui::SameLine(row_left + 76.0f);
    if (!exists) {
        text_coloured(theme_vec4(t->text_dim), T("no save yet"));
    } else {
        // The space for the name ends one gap before the Import button, whose position below uses
        // the same 168 and space_s. Changing the button widths means changing both places.
        const float room = ImGui::GetContentRegionAvail().x - (t->space_s + 168.0f) - t->space_m;
        std::string shown = name;
        if (room > 0.0f && ImGui::CalcTextSize(name).x > room) {
            std::string prefix = name;
            // The ellipsis alone is the fallback if no shortened name fits. The loop drops
            // characters from the end and stops at the first, and so longest, prefix that fits
            // together with the ellipsis.
            shown = "\xE2\x80\xA6";
            while (!prefix.empty()) {
                prefix.pop_back();
                if (ImGui::CalcTextSize((prefix + "\xE2\x80\xA6").c_str()).x <= room) {
                    shown = prefix + "\xE2\x80\xA6";
                    break;
                }
            }
        }
        ImGui::TextUnformatted(shown.c_str());
    }
    ImGui::SameLine(right - 168.0f - t->space_s);
    if (ImGui::Button(T("Import"), ImVec2(84.0f, 30.0f))) {
        ui_pick_file(m, T("Import SRAM save"), {"*.srm", "*.sav"}, T("Battery save (.srm .sav)"),
                     [m](const char* path) {
                         // The lambda holds the model pointer, so the model must outlive the open
                         // picker. A null path changes nothing.
                         if (path) launcher_model_import_sram(m, path);
                     });
    }
    ImGui::SameLine(0.0f, t->space_s);
    // Import stays available without a save, since it can create the first one; Clear needs an
    // existing file.
    ImGui::BeginDisabled(!exists);
    if (ImGui::Button(T("Clear"), ImVec2(84.0f, 30.0f))) launcher_model_clear_sram(m);
    ImGui::EndDisabled();
}

// Submits an invisible button and paints over it on the draw list. No other item follows, so a
// tooltip call made right after this function refers to the button. The glyph is an arrow into a
// tray, or a framed square when icon_glyph is true.
bool corner_button(const char* id, float size, bool enabled, bool icon_glyph, const LauncherTheme* t) {
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::InvisibleButton(id, ImVec2(size, size), ImGuiButtonFlags_None);
    const bool hovered = enabled && ImGui::IsItemHovered();
    ImGui::EndDisabled();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p1(p0.x + size, p0.y + size);
    dl->AddRectFilled(p0, p1, theme_u32(hovered ? t->control_hover : t->control), t->frame_rounding);
    dl->AddRect(p0, p1, theme_u32(t->border), t->frame_rounding);
    const ImU32 c = hovered ? theme_u32(t->accent) : enabled ? theme_u32(t->text) : theme_u32(t->text_dim, 0.45f);
    // The glyphs are laid out for a button of 30, where u is 1; a button of 45 scales all offsets
    // and line widths by 1.5.
    const float u = size / 30.0f, cx = p0.x + size * 0.5f, cy = p0.y + size * 0.5f, lw = 2.0f * u;
    if (!icon_glyph) {
        dl->AddLine(ImVec2(cx, cy - 8 * u), ImVec2(cx, cy + 3 * u), c, lw);
        dl->AddLine(ImVec2(cx - 5 * u, cy - 2 * u), ImVec2(cx, cy + 3.5f * u), c, lw);
        dl->AddLine(ImVec2(cx + 5 * u, cy - 2 * u), ImVec2(cx, cy + 3.5f * u), c, lw);
        const ImVec2 tray[4] = {ImVec2(cx - 8 * u, cy + 4 * u), ImVec2(cx - 8 * u, cy + 8 * u),
                                ImVec2(cx + 8 * u, cy + 8 * u), ImVec2(cx + 8 * u, cy + 4 * u)};
        dl->AddPolyline(tray, 4, c, 0, lw);
    } else {
        dl->AddRect(ImVec2(cx - 8 * u, cy - 8 * u), ImVec2(cx + 8 * u, cy + 8 * u), c, 3 * u, 0, lw);
        dl->AddRectFilled(ImVec2(cx - 4 * u, cy - 4 * u), ImVec2(cx + 4 * u, cy + 4 * u), c, u);
    }
    return pressed && enabled;
}

// Puts the current disc's serial first and then, if a later disc of a set is selected, the first
// disc's. With disc 2 selected, the result is disc 2's serial and disc 1's; if disc 2 has none,
// disc 1's moves into slot 0 and the count is 1. Equal serials are not merged.
int cover_serials(const LauncherModel* m, char out[2][16]) {
    int n = 0;
    out[0][0] = out[1][0] = 0;
    if (m->verify.serial[0]) copy_str(out[n++], 16, m->verify.serial);
    const int count = launcher_model_disc_count(m);
    if (count > 1 && launcher_model_disc_selected(m) > 0 && m->disc_verify) {
        const char* first = launcher_model_disc_path(m, 0);
        if (first && *first) {
            OstrelLauncherCDiscVerify v{};
            // Runs the host's verification on the first disc's file, which is why this is called
            // on a click and not on each frame.
            if (m->disc_verify(first, &v) && v.serial[0]) {
                char s[16];
                std::memcpy(s, v.serial, sizeof s);
                s[15] = 0;
                copy_str(out[n++], 16, s);
            }
        }
    }
    return n;
}

bool icon_write(const LauncherModel* m, const uint8_t* rgba, int width, int height, bool from_save) {
    const std::string ico = user_file(m, "launcher-icon.ico");
    const std::string png = user_file(m, "launcher-icon.png");
    // Only the ICO decides the notice and the return value; the PNG is written in either case and
    // its result is not used.
    const bool ok = launcher_icon_write_ico(ico.c_str(), rgba, width, height, from_save ? 1 : 0) != 0;
    launcher_icon_write_png(png.c_str(), rgba, width, height, 256, from_save ? 1 : 0);
    if (ok) {
        char text[200];
        std::snprintf(text, sizeof text, "%s %s", T("Icon saved in the game folder:"), "launcher-icon.ico");
        card_notice_post(text);
    } else {
        card_notice_post(T("The icon could not be saved in the game folder."));
    }
    return ok;
}
