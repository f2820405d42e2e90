// The dashboard's game panel: cover (a gallery of the game's artwork in the disc layout),
// the verdict, the file, the ways to choose another, and what blocks play.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/media/cover_art.h"
#include "launcher/platform/launcher_file_pickers.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/media/launcher_icons.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/model/player_input.h"
#include "launcher_ui/cards/artwork.h"
#include "launcher_ui/screens/dashboard_view.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/cards/game_card.h"
#include "launcher_ui/cards/game_panel.h"
#include "launcher_ui/screens/launcher_imgui.h"
#include "launcher_ui/screens/main_screen.h"
#include "launcher_ui/screens/panel_registry.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "runtime_ui/launcher_theme.h"

namespace {

// Draws the dashboard's game panel from top to bottom, with panel_game_draw as the frame's entry
// point. It gives the cover the height left after an estimate of everything below, then adds the
// verdict, file row, browse buttons, warnings and save row. Hosts that verify discs get a gallery
// and the full checklist; others get one picture and a plain headline. File-level state carries
// the loaded gallery, the cover tool probe and the save icon between frames, so this code belongs
// on the UI thread. Background cover fetches are noticed by polling in corner_buttons.
const char* T(const char* s) { return launcher_i18n_text(s); }

// Limits the gallery by total pixels, not by file count. The value is 33,554,432, which eight
// pictures of 2048 by 2048 fill exactly.
constexpr uint64_t kGalleryPixelBudget = 0x2000000u;
// Text for the fetch button's tooltip. It is not passed to the cover job, so changing it does not
// change where covers come from.
constexpr const char* kCoverSource = "https://github.com/xlenore/psx-covers";

// The loaded artwork of one disc serial. paths and textures run in parallel and are filled
// together, and the gallery owns the textures.
struct Gallery {
    // The serial the contents were loaded for. An empty serial is a valid key, so scanned is what
    // tells a first run from a finished scan.
    std::string key;
    bool scanned = false;
    std::vector<std::string> paths;
    std::vector<LauncherTexture> textures;
    unsigned index = 0;
    bool open = false;
    // Each texture is freed by hand, since emptying the vector would only drop the handles. key
    // and scanned are left for gallery_rescan to set.
    void clear() {
        for (LauncherTexture& t : textures) launcher_texture_free(&t);
        textures.clear();
        paths.clear();
        index = 0;
        open = false;
    }
};
Gallery s_gallery;

// Tri-state: -1 not probed yet, 0 no way to fetch, 1 available. Caching it avoids a probe on every
// frame.
int s_cover_tool = -1;
// Card number, 1 or 2, that s_save_icon was read from; 0 means the pixels are not valid and the
// menu leaves its save entry out.
int s_save_icon_source = 0;
uint8_t s_save_icon[16 * 16 * 4];
LauncherCoverFetchFn s_fetch = nullptr;
void* s_fetch_context = nullptr;

void text_coloured(const LauncherRgba& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(c));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void wrapped_coloured(const LauncherRgba& c, const char* text, float width) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(c));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Selects the disc layout throughout the panel. A model without a profile gets the plain one.
bool verifies_disc(const LauncherModel* m) { return m->profile && m->profile->host_verifies_media; }

// Returned untranslated, because callers need it both translated for button labels and as it is
// for dialog titles.
const char* noun_of(const LauncherModel* m) {
    if (m->media_noun && *m->media_noun) return m->media_noun;
    return "ROM";
}

bool has_password_file(const LauncherModel* m) { return m->password_text_path || m->password_record_path; }

// A native picker that failed to run counts the same as none installed, so the built-in one is
// offered in both cases.
bool no_desktop_picker() { return picker_native_failed || !launcher_native_file_picker_available(); }

// The game-file patterns: the profile's list, or none.
void game_patterns(const LauncherModel* m, const char* const** patterns, int* count, const char** filter) {
    *patterns = nullptr;
    *count = 0;
    *filter = nullptr;
    // With no patterns the outputs stay null and 0, and the filter label is left out too, since it
    // would describe an empty list.
    if (m->profile && m->profile->file_pattern_count >= 1) {
        *patterns = m->profile->file_patterns;
        *count = m->profile->file_pattern_count;
        *filter = m->profile->filter_label;
    }
}

float wrapped_height(const char* text, float width) { return ImGui::CalcTextSize(text, nullptr, false, width).y; }

// Estimates the height of everything drawn under the cover. The amounts are fixed guesses per
// block, except for texts that can wrap, which are measured. A new block in panel_game_draw needs
// its share here, or the cover takes the space meant for it.
float cover_reserve(const LauncherModel* m, bool disc_layout, bool tabbed, float width) {
    float r = disc_layout ? 372.0f : 198.0f;
    // The boxed selector of the tabbed disc layout takes more height than the plain one, hence 92
    // against 62.
    if (launcher_model_disc_count(m) > 1) r += disc_layout && tabbed ? 92.0f : 62.0f;
    if (m->battery_save_offered) r += 96.0f;
    if (has_password_file(m)) r += 96.0f;
    if (m->bios_required_noun && launcher_model_bios_missing(m)) r += 110.0f;
    if (m->msu1_patch_pending) r += 198.0f;
    if (no_desktop_picker()) r += 84.0f;
    if (m->job_error[0]) r += wrapped_height(m->job_error, width) + ImGui::GetStyle().ItemSpacing.y;
    // The detail text appears in the plain layout alone; the 40 leaves room for the gap and the
    // copy button under it.
    if (!disc_layout && m->rom_detail[0]) r += wrapped_height(m->rom_detail, width) + 40.0f;
    return r;
}

std::string artwork_root_of(const LauncherModel* m) {
    if (m->artwork_dir && *m->artwork_dir) return m->artwork_dir;
    return launcher_artwork::root(asset("assets")).string();
}

void gallery_rescan(const LauncherModel* m) {
    const std::string serial = m->verify.serial;
    // Called on every frame, so the folder is read and the pictures decoded only when the serial
    // changes. Files added while the serial stays the same appear after the next change.
    if (s_gallery.scanned && serial == s_gallery.key) return;
    s_gallery.clear();
    s_gallery.key = serial;
    s_gallery.scanned = true;
    uint64_t pixels = 0;
    for (const auto& p : launcher_artwork::scan(artwork_root_of(m), serial.c_str())) {
        LauncherTexture t = launcher_texture_load(p.string().c_str());
        if (!t.id) continue;
        const uint64_t n = static_cast<uint64_t>(t.width) * static_cast<uint64_t>(t.height);
        // The size is known only after loading, so a picture over the budget is released again.
        // The scan goes on, because a smaller one may still fit: with 30 million pixels used, one
        // of 5 million is skipped and a later one of 3 million is kept.
        if (pixels + n > kGalleryPixelBudget) {
            launcher_texture_free(&t);
            continue;
        }
        pixels += n;
        s_gallery.paths.push_back(p.string());
        // The copied handle now belongs to the gallery, so t is not freed here.
        s_gallery.textures.push_back(t);
    }
}

void draw_gallery(const LauncherModel* m, float width, float cover_h) {
    gallery_rescan(m);
    const LauncherTexture* box = launcher_box_art_texture();
    const size_t count = s_gallery.textures.size();
    // The game's box art stands in when the scan found nothing. Only without either does the
    // placeholder with its message appear, so the code below can rely on one of the two.
    if (count == 0 && !(box && box->id)) {
        hero_boxart_centered(nullptr, cover_h, width);
        ImGui::TextDisabled("%s", T("No readable cover images in this folder."));
        return;
    }
    if (s_gallery.index >= count && count) s_gallery.index = 0;
    // Bound before the arrows are handled, so a click changes the picture on the next frame. The
    // reference stays valid because nothing below alters the vector.
    const LauncherTexture& shown = count ? s_gallery.textures[s_gallery.index] : *box;
    // The width kept free on both sides for the arrows. A frame height of 24 gives 28 a side, so a
    // panel of 300 leaves 244 for the cover; with one picture nothing is lost.
    const float arrow = count >= 2 ? ImGui::GetFrameHeight() + 4.0f : 0.0f;
    const ImVec2 top = ImGui::GetCursorPos();
    if (count >= 2) {
        ImGui::SetCursorPos(ImVec2(top.x, top.y + std::max(0.0f, (cover_h - ImGui::GetFrameHeight()) * 0.5f)));
        // Adding count - 1 steps back without going below zero in unsigned arithmetic: index 0 of
        // 5 becomes 4.
        if (ImGui::ArrowButton("##cover_previous", ImGuiDir_Left))
            s_gallery.index = static_cast<unsigned>((s_gallery.index + count - 1) % count);
        ImGui::SetCursorPos(ImVec2(top.x + width - ImGui::GetFrameHeight(),
                                   top.y + std::max(0.0f, (cover_h - ImGui::GetFrameHeight()) * 0.5f)));
        if (ImGui::ArrowButton("##cover_next", ImGuiDir_Right))
            s_gallery.index = static_cast<unsigned>((s_gallery.index + 1) % count);
    }
    ImGui::SetCursorPos(ImVec2(top.x + arrow, top.y));
    const float box_w = std::max(1.0f, width - 2.0f * arrow);
    if (launcher_artwork::thumbnail(shown, box_w, cover_h, "##enlarge_cover")) {
        s_gallery.open = true;
        // The popup is identified by this string within the current window's ID stack, so it must
        // match the BeginPopupModal name below and be opened in the same window.
        ImGui::OpenPopup("Cover gallery");
    }
    // Only while the cover itself holds the hover: a corner button over it shows its own tip.
    if (ImGui::IsItemHovered() && GImGui->HoveredId == ImGui::GetItemID()) ImGui::SetTooltip("%s", T("Click to enlarge"));
    // Placed from the saved top, so the layout below does not shift with the shape of the picture
    // shown.
    ImGui::SetCursorPos(ImVec2(top.x, top.y + cover_h + ImGui::GetStyle().ItemSpacing.y));
    if (count >= 2) ImGui::TextDisabled("%u / %u", s_gallery.index + 1, static_cast<unsigned>(count));

    const ImVec2 ds = ImGui::GetIO().DisplaySize;
    // Applied when the dialog appears, so a size the user gives it afterwards is kept while it is
    // open.
    ImGui::SetNextWindowSize(ImVec2(ds.x * 0.8f, ds.y * 0.85f), ImGuiCond_Appearing);
    // Passing the flag gives the dialog a close button. ImGui also closes it when the flag is
    // already false, so a rescan, whose clear resets the flag, ends an open dialog.
    if (ImGui::BeginPopupModal("Cover gallery", &s_gallery.open, ImGuiWindowFlags_NoSavedSettings)) {
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        // Holds back two button rows for Close: 600 available with rows of 28 leaves 544 for the
        // picture.
        const float h = std::max(1.0f, avail.y - 2.0f * ImGui::GetFrameHeightWithSpacing());
        const LauncherTexture& big = count ? s_gallery.textures[std::min<size_t>(s_gallery.index, count - 1)] : *box;
        launcher_artwork::thumbnail(big, std::max(1.0f, avail.x), h, "##large_cover");
        if (ImGui::Button(T("Close"))) {
            s_gallery.open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

// Draws the notice, then the fetch and icon buttons, at fixed places over the cover, and puts the
// cursor back as if nothing had been laid out. It also follows the background fetch. It runs
// before the cover is submitted, so it takes the position and height as arguments.
void corner_buttons(LauncherModel* m, const LauncherTheme* t, float width, const ImVec2& cover_top, float cover_h) {
    const ImVec2 back = ImGui::GetCursorPos();
    const double now = ImGui::GetTime();
    // The notice is drawn before the job is polled and the buttons are handled, so one posted
    // further down shows from the next frame.
    if (card_notice.text[0] && now <= card_notice.expires) {
        const float wrap = width - 12.0f;
        const float h = wrapped_height(card_notice.text, wrap) + 10.0f;
        const ImVec2 origin = ImGui::GetWindowPos();
        // Turns window coordinates into screen coordinates for the draw list. With the window at y
        // 100, the cover top at 16, a cover height of 300 and a notice of 30, it starts at 386 and
        // ends at 416, the lower edge of the cover.
        const ImVec2 p0(origin.x + cover_top.x - ImGui::GetScrollX(),
                        origin.y + cover_top.y + cover_h - h - ImGui::GetScrollY());
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(p0, ImVec2(p0.x + width, p0.y + h), theme_u32(t->panel, 0.92f), 4.0f);
        dl->AddRect(p0, ImVec2(p0.x + width, p0.y + h), theme_u32(t->border), 4.0f);
        ImGui::SetCursorPos(ImVec2(cover_top.x + 6.0f, cover_top.y + cover_h - h + 5.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->text));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
        ImGui::TextUnformatted(card_notice.text);
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    // An installed fetch function counts as available without looking for the tool.
    // game_panel_set_cover_fetch resets the value to -1, so the decision is made again here.
    if (s_cover_tool < 0) s_cover_tool = (s_fetch || launcher_cover_tool_available()) ? 1 : 0;
    char serial[LAUNCHER_COVER_SERIAL_BYTES] = {};
    const int state = launcher_cover_job_poll(serial);
    // Acts on a reported finish and not on the state alone; otherwise an unchanged state would
    // post its notice again on each frame. The cover is reloaded only if one was saved, while
    // every outcome is announced.
    if (launcher_cover_job_take_finished()) {
        if (state == LAUNCHER_COVER_SAVED) cover_show(m);
        card_notice_post(T(launcher_cover_state_text(state)));
    }
    // One path serves both buttons: the fetch writes this file and the icon menu reads it.
    const std::string cover_path = user_file(m, "launcher-cover.jpg");

    ImGui::SetCursorPos(ImVec2(cover_top.x + width - 30.0f, cover_top.y));
    // Disabled while a fetch is running, so a second click cannot start another one over the same
    // file.
    if (corner_button("##cover_fetch", 30.0f, state != LAUNCHER_COVER_FETCHING && s_cover_tool == 1, false, t)) {
        char serials[2][16];
        const int n = cover_serials(m, serials);
        if (n == 0) {
            card_notice_post(T(launcher_cover_state_text(LAUNCHER_COVER_NO_SERIAL)));
        } else {
            // Both pointers are valid even when n is 1, since cover_serials empties both slots
            // first; n tells the job how many to try.
            const char* texts[2] = {serials[0], serials[1]};
            if (launcher_cover_job_start(texts, n, cover_path.c_str(), s_fetch, s_fetch_context))
                card_notice_post(T(launcher_cover_state_text(LAUNCHER_COVER_FETCHING)));
        }
    }
    // Refers to the last submitted item, which is still the fetch button because the click
    // handling above submits none. Keep widgets out of that gap.
    if (item_tooltip_begin(kTooltipDelayShort, true)) {
        if (s_cover_tool == 1) {
            ImGui::Text("%s %s", T("Downloads this game's cover from"), kCoverSource);
            ImGui::TextUnformatted(T("and saves it in the game folder (launcher-cover.jpg)."));
            ImGui::TextUnformatted(T("A second click fetches it again."));
        } else {
            ImGui::TextUnformatted(T(launcher_cover_state_text(LAUNCHER_COVER_NO_TOOL)));
        }
        item_tooltip_end();
    }

    // Sits under the first button: 30 for its height and 6 for the gap.
    ImGui::SetCursorPos(ImVec2(cover_top.x + width - 30.0f, cover_top.y + 36.0f));
    if (corner_button("##desk_icon", 30.0f, true, true, t)) {
        char serials[2][16];
        const int n = cover_serials(m, serials);
        // The memory cards are read once, at the click, and the result is kept for as long as the
        // menu is open. Resetting first prevents an icon of a previous game from being offered.
        s_save_icon_source = 0;
        if (n > 0) {
            const char* codes[2] = {serials[0], serials[1]};
            // The first card with a matching save wins, so card 2 is read only if card 1 gave
            // nothing. Slots without a path are skipped, and without a serial no card is read.
            for (int card = 0; card < 2 && !s_save_icon_source; ++card) {
                const char* path = m->settings.memcard_path[card];
                if (path[0] && launcher_icon_from_memcard(path, codes, n, s_save_icon, nullptr))
                    s_save_icon_source = card + 1;
            }
        }
        ImGui::OpenPopup("##desk_icon_menu");
    }
    item_tooltip(T("Makes a desktop icon file for this game, from its cover\nor from the icon of its save on a memory "
                   "card."),
                 kTooltipDelayShort);
    if (ImGui::BeginPopup("##desk_icon_menu")) {
        // Checked on each frame the menu is open, so the entry becomes usable if a fetch finishes
        // meanwhile.
        const bool cover_ok = launcher_cover_check_file(cover_path.c_str(), nullptr, nullptr) != 0;
        if (ImGui::MenuItem(T("Icon from the cover"), nullptr, false, cover_ok)) {
            int w = 0, h = 0;
            uint8_t* px = launcher_image_load_rgba(cover_path.c_str(), &w, &h);
            // A file that passed the check can still fail to decode, so null gets its own notice.
            // Otherwise the pixels are released here once both icon files are written.
            if (px) {
                icon_write(m, px, w, h, false);
                launcher_image_free(px);
            } else {
                card_notice_post(T(launcher_cover_state_text(LAUNCHER_COVER_NOT_A_PICTURE)));
            }
        }
        if (s_save_icon_source) {
            char label[128];
            std::snprintf(label, sizeof label, "%s (%s %d)", T("Icon from the game's save"), T("Card"),
                          s_save_icon_source);
            if (ImGui::MenuItem(label)) icon_write(m, s_save_icon, 16, 16, true);
        }
        ImGui::Separator();
        ImGui::TextDisabled("%s",
                            T(cover_ok ? "The file is launcher-icon.ico in the game folder.\nUse it in your "
                                         "shortcut: Properties, Change Icon."
                                       : "Fetch the cover first, or save in the game\nto have its save icon here."));
        ImGui::EndPopup();
    }
    // Returns to the position found on entry, so the cover is drawn from its own top and not below
    // the buttons.
    ImGui::SetCursorPos(back);
}

void browse_buttons(LauncherModel* m, const LauncherTheme* t, float width) {
    // A locked disc replaces all ways of choosing with an explanation, and panel_game_draw hides
    // the selector for the same reason.
    if (m->disc_selection_locked) {
        ImGui::TextDisabled("%s",
                            T("This disc was chosen before the game started. To change it, quit and start again."));
        return;
    }
    const char* noun = noun_of(m);
    const int sel = launcher_model_disc_selected(m);
    // 0 stands for no number. Only sets of two or more discs name the disc the file is chosen for,
    // as in "Browse For Disc 2" with the noun "Disc".
    const int number = launcher_model_disc_count(m) >= 2 ? launcher_model_disc_number(m, sel) : 0;
    char label[48];
    if (number > 0)
        std::snprintf(label, sizeof label, "%s %s %d", T("Browse For"), T(noun), number);
    else
        std::snprintf(label, sizeof label, "%s %s", T("Browse For"), T(noun));
    const char* const* patterns;
    int count;
    const char* filter;
    game_patterns(m, &patterns, &count, &filter);
    if (ImGui::Button(label, ImVec2(width, 34.0f))) {
        char title[64];
        if (number > 0)
            std::snprintf(title, sizeof title, "Select %s %d", noun, number);
        else
            std::snprintf(title, sizeof title, "Select %s%s", noun, "");
        request_rom_picker(m, title, patterns, count, filter, false);
    }
    // The main button is offered even without a desktop picker; what follows adds the reason and a
    // second button for the built-in one.
    if (!no_desktop_picker()) return;
    wrapped_coloured(t->text_dim,
                     T(picker_native_failed ? "The desktop file picker could not run."
                                            : "No desktop file picker (zenity/kdialog) found."),
                     width);
    char builtin[64];
    std::snprintf(builtin, sizeof builtin, "%s %s%s", T("Browse For"), T(noun), T(" (built-in)"));
    if (ImGui::Button(builtin, ImVec2(width, 28.0f))) {
        char title[64];
        std::snprintf(title, sizeof title, "Select %s", noun);
        PickRequest r = rom_pick_request(m, title, patterns, count, filter, false);
        // Replaces the callback the request came with, so the chosen path goes directly to the
        // model. A null path leaves the current file in place.
        r.on_pick = [m](const char* path) {
            if (path) launcher_model_set_rom(m, path);
        };
        open_builtin_picker(m, std::move(r));
    }
}

// The verdict for hosts that do not verify discs: a mark with the model's headline, centred as one
// group. In a width of 300, a line height of 16 and a headline of 120 make a group of 142, which
// starts 79 in.
void plain_verdict(LauncherModel* m, const LauncherTheme* t, float width) {
    char headline[64];
    launcher_model_rom_headline(m, headline, sizeof headline);
    const bool ok = launcher_model_rom_verified(m);
    const float line = ImGui::GetTextLineHeight();
    const float group = line + 6.0f + ImGui::CalcTextSize(headline).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - group) * 0.5f));
    state_mark(ok, t, nullptr);
    ImGui::SameLine(0.0f, 6.0f);
    text_coloured(ok ? t->good : t->warn, headline);
    // Details and the copy button belong together, so without detail text neither is drawn.
    if (!m->rom_detail[0]) return;
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    wrapped_coloured(t->text_dim, m->rom_detail, width);
    if (ImGui::SmallButton(T("Copy details"))) {
        char report[2048];
        launcher_model_rom_report(m, report, sizeof report);
        ImGui::SetClipboardText(report);
    }
    item_tooltip(T("Copy this file's checksums and the required ROM"));
}

} // namespace

// Replaces the way covers are fetched; a null function goes back to the tool probe. Only the
// context pointer is kept, so what it points to must stay valid while the function is installed.
void game_panel_set_cover_fetch(LauncherCoverFetchFn fetch, void* context) {
    s_fetch = fetch;
    s_fetch_context = context;
    s_cover_tool = -1;
}

void panel_game_draw(LauncherModel* m, const LauncherTheme* t) {
    // Sized to its content as measured on the previous frame, unless it fills the column.
    static float s_content_h = 0.0f;
    // ImGui takes a child height of 0 as "use the rest", which is wanted when the panel fills the
    // column. Before the first measurement 1 is used instead, so the first frame does not take the
    // whole height.
    const float child_h = g_dash_game_alone ? 0.0f : (s_content_h > 0.0f ? s_content_h : 1.0f);
    // Sized to its content, the panel must not scroll by itself, so both scroll flags are set.
    // Alone in the column it may be shorter than its content and keeps its scrollbar.
    ImGui::BeginChild("game", ImVec2(0.0f, child_h), true,
                      g_dash_game_alone ? 0 : ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const bool disc = verifies_disc(m);
    const bool tabbed = launcher_model_dashboard_tabbed(m);
    const float width = ImGui::GetContentRegionAvail().x;
    const float pad = ImGui::GetStyle().WindowPadding.y;
    // Gives the cover what is left, at most 368. A window of 900, padding of 16 and a reserve of
    // 560 give 308; a window of 1000 would give 408 and is capped. It depends on the window height
    // and not on the measured panel height, so the two cannot drive each other from frame to
    // frame.
    const float cover_h = std::min(368.0f, g_dash_window_h - 2.0f * pad - cover_reserve(m, disc, tabbed, width));
    // Below 96 the whole block is left out, corner buttons included, instead of showing a tiny
    // cover.
    if (cover_h >= 96.0f) {
        const ImVec2 cover_top = ImGui::GetCursorPos();
        // The corner buttons sit over the cover: submitted first they take the hover and the
        // click from the cover's own button, and drawn on a later channel they stay on top.
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const bool corners = disc && tabbed;
        if (corners) {
            // The split needs its merge before other content is drawn, so both hang on the same
            // flag. Channel 1 is painted over channel 0 although it is filled first.
            dl->ChannelsSplit(2);
            dl->ChannelsSetCurrent(1);
            corner_buttons(m, t, width, cover_top, cover_h);
            dl->ChannelsSetCurrent(0);
        }
        if (disc)
            draw_gallery(m, width, cover_h);
        else
            hero_boxart_centered(launcher_box_art_texture(), cover_h, width);
        if (corners) dl->ChannelsMerge();
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
    }

    if (disc)
        draw_verdict_block(m, t, width, !tabbed, true);
    else
        plain_verdict(m, t, width);

    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    if (ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp, ImVec2(width, 0.0f))) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76.0f);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        // Keys are translated and values are not, since a file name or region is data.
        const auto row = [&](const char* k, const char* v) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            text_coloured(t->text_dim, T(k));
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(v);
        };
        // The disc layout already has a region row in its checklist.
        if (!disc && m->region && *m->region) row("Region", m->region);
        row("File", m->rom_file_name[0] ? m->rom_file_name : "(none)");
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0.0f, 12.0f));

    browse_buttons(m, t, width);
    if (disc && tabbed && !m->disc_selection_locked) draw_disc_selector(m, t, true, width);

    if (m->bios_required_noun && launcher_model_bios_missing(m)) {
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        char line[192];
        std::snprintf(line, sizeof line, "%s %s", m->bios_required_noun, T("required"));
        wrapped_coloured(t->warn, line, width);
        if (m->bios_status_text[0]) wrapped_coloured(t->text_dim, m->bios_status_text, width);
        wrapped_coloured(t->text_dim, T("Select it in Settings > System."), width);
    }
    if (m->job_error[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(t->warn));
        ImGui::TextWrapped("%s", m->job_error);
        ImGui::PopStyleColor();
    }
    if (m->msu1_patch_pending) {
        ImGui::Dummy(ImVec2(0.0f, 10.0f));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, theme_vec4(t->panel_raised));
        ImGui::PushStyleColor(ImGuiCol_Border, theme_vec4(t->warn));
        // The card is drawn with the two colours pushed above, so card_end comes before they are
        // popped, and the pop count must match the pushes.
        card_begin("msu1_patch_block", width, 60.0f);
        text_coloured(t->warn, T("MSU-1 patch available"));
        wrapped_coloured(t->text_dim,
                         T("An MSU-1 patch exists for this game. Patch a copy beside your ROM (the original is never "
                           "modified)?"),
                         ImGui::GetContentRegionAvail().x);
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        // In ImGui a width of -1 stretches the button to one pixel short of the right edge of the
        // card.
        if (ImGui::Button(T("Patch ROM"), ImVec2(-1.0f, 32.0f))) launcher_model_apply_msu1_patch(m);
        ImGui::Dummy(ImVec2(0.0f, t->space_xs));
        if (ImGui::Button(T("Skip (Play Unpatched)"), ImVec2(-1.0f, 32.0f))) launcher_model_skip_msu1_patch(m);
        card_end();
        ImGui::PopStyleColor(2);
    }
    // draw_save_row relies on this test: without a password it goes straight on to the battery
    // save row.
    if (m->battery_save_offered || has_password_file(m)) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + width, p.y), theme_u32(t->border));
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        draw_save_row(m, t);
    }
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    // Measures the content for the next frame's height, with the scroll added back so that the
    // result does not depend on the scroll position. A window at y 100 whose content ends at 640,
    // unscrolled and with padding of 16, gives 556. It must be read before EndChild, after which
    // the current window is the parent.
    s_content_h = w->DC.CursorMaxPos.y - w->Pos.y + w->Scroll.y + w->WindowPadding.y;
    ImGui::EndChild();
}
