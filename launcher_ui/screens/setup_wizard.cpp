// The "First-run setup" window. Every decision is taken again each frame from the model;
// every action is a model operation, a pick request that carries the in-setup flag (so the
// built-in browser shows inside this window) or a change of the model's exit code.
#include "launcher_ui/screens/setup_wizard.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/cards/game_card.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "launcher_ui/settings/settings_view.h"
#include "launcher_ui/screens/setup_progress_modal.h"
#include "platform/platform.h"
#include "runtime_ui/launcher_theme.h"

namespace {

// Chooses one page per frame for the setup window and turns its buttons into model calls. The
// entry point polls the job first and gives the whole frame to the progress window while one runs;
// otherwise it shows the built-in browser, the build tools page or the setup page. The setup page
// runs from the BIOS step through the game image or disc set and the prepare step to the action
// row. Helpers that can start a job return true once they have ended the popup, and the caller
// must then return without calling EndPopup. The pages share the model and the global picker
// state.
const char* T(const char* s) { return launcher_i18n_text(s); }
bool given(const char* s) { return s && *s; }

// Serves as both window title and popup ID, so opening, testing and beginning the popup must all
// use this same untranslated string.
constexpr const char* kPopup = "First-run setup";
constexpr const char* kRedumperUrl = "https://github.com/superg/redumper";
// The disc rows pass the number of entries as a literal 6, so change both together.
const char* const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};

const char* title_of(const LauncherModel* m) { return given(m->title) ? m->title : "this game"; }
const char* noun_of(const LauncherModel* m) { return given(m->media_noun) ? m->media_noun : "ROM"; }
// A missing profile counts as a host that does not verify, which lets disc_accepted skip the
// verdict.
bool verifies_disc(const LauncherModel* m) { return m->profile && m->profile->host_verifies_media; }

// A set path is not enough: a size text of "--" makes the file count as unreadable even when
// rom_loaded is true.
bool game_file_readable(const LauncherModel* m) {
    return m->rom_loaded && m->rom_path[0] && std::strcmp(m->rom_size_text, "--") != 0;
}

// Stricter than game_file_readable on hosts that verify media: verdicts 0 and 3 are not accepted
// there. On other hosts a readable file is enough.
bool disc_accepted(const LauncherModel* m) {
    if (!game_file_readable(m)) return false;
    return !verifies_disc(m) || (m->verify.verdict != 0 && m->verify.verdict != 3);
}

// The generate job of the setup host works on the disc the player selected; a host's own
// prepare callback asks for the dump to convert instead.
bool prepare_uses_selected_disc(const LauncherModel* m) { return m->prepare_disc_job != nullptr; }
// Either hook is enough to show the step; prepare_step then looks at which one is set to choose
// between the selected disc and a new pick.
bool prepare_offered(const LauncherModel* m) { return m->prepare_disc_job || m->prepare_disc; }

// Goes through "%s" so that a percent sign in a path or job message is drawn as it is and not read
// as a format.
void wrapped(const LauncherRgba& colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(colour));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// Only the shortened copy is drawn, so a caller that also wants the full text in a tooltip passes
// its own pointer to hover_tip, as the disc rows do.
void elided(const LauncherRgba& colour, const char* text, float width) {
    char buf[600];
    elide_left(text, width, buf, sizeof buf);
    ImGui::TextColored(theme_vec4(colour), "%s", buf);
}

void status_word(const LauncherTheme& t, bool ok) {
    if (ok)
        ImGui::TextColored(theme_vec4(t.good), "%s", T("OK"));
    else
        ImGui::TextColored(theme_vec4(t.warn), "%s", T("Needed"));
}

// The flag is a by-value copy, so BeginDisabled and EndDisabled stay paired whatever the press
// leads to in the caller.
bool button_enabled(const char* label, const ImVec2& size, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::Button(label, size);
    if (!enabled) ImGui::EndDisabled();
    return pressed && enabled;
}

// Refers to the item drawn last, so call it straight after that item. Disabled items report no
// hover without the flag, and explaining a disabled button is the main use here. Null text shows
// nothing, which lets finish_why_not return null.
void hover_tip(const char* text) {
    if (text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

void job_lines(const LauncherModel* m, const LauncherTheme& t) {
    if (m->job_status[0]) wrapped(t.good, m->job_status);
    if (m->job_error[0]) wrapped(t.warn, m->job_error);
}

// Call this after EndPopup. ImGui derives popup IDs from the current window, so inside the popup
// the same name would stand for a different, nested popup.
void reopen_when_pending(const LauncherModel* m) {
    if (m->setup_wizard_shown && !ImGui::IsPopupOpen(kPopup)) ImGui::OpenPopup(kPopup);
}

// A job started from inside the window: the progress modal takes over in the same frame.
bool hand_over_to_progress(LauncherModel* m, const LauncherTheme* t) {
    if (!m->job_running) return false;
    // The order matters: the wizard popup is closed and ended before the progress popup is drawn.
    // That way the progress popup is opened at the same window level as on later frames, when the
    // entry point draws it directly, and its ID stays the same.
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    draw_setup_progress_modal(m, t);
    return true;
}

// Returns true when the popup was already ended.
bool tools_page(LauncherModel* m, const LauncherTheme* th) {
    const LauncherTheme& t = *th;
    ImGui::TextColored(theme_vec4(t.accent), "%s", T("Build tools"));
    char line[512];
    std::snprintf(line, sizeof line,
                  T("%s builds game sources on your machine. Linux and macOS use build tools installed on your "
                    "system."),
                  title_of(m));
    wrapped(t.text_dim, line);
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    ImGui::TextUnformatted(T("1. Native build tools"));
    wrapped(t.text_dim, T("Install CMake, Ninja, Python 3, and either Clang or GCC with your package manager. Make sure "
                          "they are on PATH, then select Check tools."));
    job_lines(m, t);
    if (ImGui::Button(T("Check tools##tc_next"), ImVec2(140.0f, 34.0f))) {
        // The start call may set job_running at once, so the hand-over is tested right away,
        // before anything more is drawn in a popup that may have to end.
        launcher_model_start_ensure_toolchain(m);
        if (hand_over_to_progress(m, th)) return true;
    }
    ImGui::SameLine();
    // Quitting only sets the exit code; the rest of this frame is still drawn and the popup ended
    // as usual.
    if (ImGui::Button(T("Quit"), ImVec2(100.0f, 34.0f))) m->exit_code = kLauncherQuit;
    return false;
}

// Returned by value with its own buffers, so the texts do not depend on temporaries of heading_of.
// Longer texts are cut to fit by snprintf.
struct Heading {
    char title[160];
    char intro[640];
};

// The first matching case wins: a needed rebuild comes before the confirm-only cases, and those
// come before the first-time texts by console. Moving a general case up would hide the more
// specific ones below it.
Heading heading_of(const LauncherModel* m, SetupConsoleClass cls, bool confirm_only, bool needs_regen) {
    Heading h{};
    const bool bios = m->bios_applies;
    const bool openbios = launcher_model_bundled_bios_offered(m);
    const char* title = title_of(m);
    const char* noun = noun_of(m);
    // Both texts are translated first and then used as formats. The head always receives the noun,
    // so "Confirm %s" with "ROM" gives "Confirm ROM", while "Setup required" ignores it. The intro
    // receives a and b in that order, and a text with a single %s uses only a. Translations must
    // keep the number and order of the placeholders.
    auto set = [&](const char* head, const char* intro, const char* a, const char* b) {
        std::snprintf(h.title, sizeof h.title, T(head), noun);
        std::snprintf(h.intro, sizeof h.intro, T(intro), a, b);
    };
    if (needs_regen && launcher_model_bios_prepare_available(m)) {
        // The model's own title and note are copied as plain text, neither translated here nor
        // used as formats.
        std::snprintf(h.title, sizeof h.title, "%s", launcher_model_bios_prepare_title(m));
        std::snprintf(h.intro, sizeof h.intro, "%s", launcher_model_bios_prepare_note(m));
    } else if (needs_regen) {
        set("Rebuild required for this BIOS",
            openbios ? "%s was built against a different BIOS. Keep your selection below and choose Generate & rebuild "
                       "to compile this one in (you need a disc image for that), or switch back to OpenBIOS to play now."
                     : "%s was built against a different BIOS. Keep your selection below and choose Generate & rebuild "
                       "to compile this one in (you need a disc image for that).",
            title, noun);
    } else if (confirm_only && bios && cls == kSetupPlayStation) {
        set("Confirm BIOS and %s",
            openbios ? "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a Redump-style "
                       ".cue with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks were cleared from "
                       "settings."
                     : "This build is already generated. Select a PlayStation BIOS and a Redump-style .cue with sibling "
                       ".bin tracks so %s can launch. Your previous disc/BIOS picks were cleared from settings.",
            title, noun);
    } else if (confirm_only && bios) {
        set("Confirm BIOS and %s",
            "This build is already ready. Confirm a BIOS image and a playable %s below \xE2\x80\x94 previous picks were "
            "cleared from settings.",
            noun, noun);
    } else if (confirm_only) {
        set("Confirm %s",
            "This build is already ready. Confirm a playable %s below \xE2\x80\x94 the previous pick was cleared from "
            "settings.",
            noun, noun);
    } else if (cls == kSetupGameBoyAdvance && bios) {
        set("Setup required",
            "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both below (you must "
            "legally own these dumps).",
            title, noun);
    } else if (cls == kSetupSuperNintendo) {
        set("Setup required",
            "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must legally own "
            "this dump).",
            title, noun);
    } else if (cls == kSetupPlayStation && bios) {
        set("Setup required", "%s needs a %s to launch. You must legally own the dumps.", title, noun);
    } else if (bios) {
        set("Setup required",
            "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must legally own these "
            "dumps).",
            title, noun);
    } else {
        set("Setup required",
            "%s needs a playable %s before you can launch. Pick your file below (you must legally own this dump).",
            title, noun);
    }
    return h;
}

void bios_step(LauncherModel* m, const LauncherTheme& t, SetupConsoleClass cls) {
    // The bundled BIOS choices appear only for the PlayStation class, whatever the model offers
    // for another console.
    const bool openbios = cls == kSetupPlayStation && launcher_model_bundled_bios_offered(m);
    const char *step, *help, *none, *picker;
    // Declared outside the branch because help points into it until the text is drawn further
    // down.
    char gba_help[200];
    if (cls == kSetupPlayStation && openbios) {
        step = "1. PlayStation BIOS (optional)";
        help = "Optional \xE2\x80\x94 OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).";
        none = "OpenBIOS";
        picker = "Select PlayStation BIOS";
    } else if (cls == kSetupPlayStation) {
        step = "1. PlayStation BIOS";
        help = "This build needs a PlayStation BIOS image (exactly 512 KB). Select your own dump.";
        none = "(none selected)";
        picker = "Select PlayStation BIOS";
    } else if (cls == kSetupGameBoyAdvance) {
        step = "1. GBA BIOS (required)";
        std::snprintf(gba_help, sizeof gba_help,
                      "Browse for your gba_bios.bin dump (16 KB, SHA-1 %s\xE2\x80\xA6 \xE2\x80\x94 dumped from a Game "
                      "Boy Advance). Setup packages do not ship a redistributable GBA BIOS.",
                      "300c20df");
        help = gba_help;
        none = "(none selected)";
        picker = "Select GBA BIOS (gba_bios.bin)";
    } else {
        step = "1. BIOS";
        help = "Browse for a BIOS image required by this console.";
        none = "(none selected)";
        picker = "Select BIOS file";
    }
    // Having a path and having a usable BIOS are separate facts: the path decides which text is
    // shown and whether the switch button is live, while the status word follows bios_usable. With
    // OpenBIOS the path can be empty and the word still be OK.
    const bool bios_set = m->settings.bios_path[0] != '\0';
    ImGui::TextUnformatted(T(step));
    wrapped(t.text_dim, T(help));
    // The larger padding, together with AlignTextToFramePadding, brings the status word and path
    // level with the taller button. It stays pushed for the whole row and is popped after the last
    // button.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    ImGui::AlignTextToFramePadding();
    status_word(t, m->bios_usable);
    ImGui::SameLine();
    elided(bios_set ? t.text : t.text_dim, bios_set ? m->settings.bios_path : T(none), 300.0f);
    ImGui::SameLine();
    if (ImGui::Button(T("Browse BIOS##setup"), ImVec2(120.0f, 32.0f))) request_bios_picker(m, T(picker), true);
    if (openbios) {
        ImGui::SameLine();
        // Without a chosen path there is nothing to switch away from, so the button is disabled
        // and the tooltip says that OpenBIOS is already in use.
        if (button_enabled(T("Use OpenBIOS##setup"), ImVec2(128.0f, 32.0f), bios_set))
            launcher_model_request_bios_path(m, "");
        hover_tip(bios_set ? T("Switch to bundled OpenBIOS (no rebuild).") : T("OpenBIOS is already selected."));
    }
    ImGui::PopStyleVar();
    if (m->bios_status_text[0])
        wrapped(m->bios_unusable || m->bios_needs_rebuild ? t.warn : t.text_dim, m->bios_status_text);
}

// The profile's patterns are used only when it has both an array and a positive count. Otherwise
// the picker is asked with null and 0, so an incomplete profile never supplies half a filter.
void game_pick_request(LauncherModel* m, const char* title) {
    const LauncherSystemProfile* p = m->profile;
    if (p && p->file_pattern_count > 0 && p->file_patterns)
        request_rom_picker(m, title, p->file_patterns, p->file_pattern_count, p->filter_label, true);
    else
        request_rom_picker(m, title, nullptr, 0, nullptr, true);
}

void single_image(LauncherModel* m, const LauncherTheme& t, SetupConsoleClass cls, const char* step_no) {
    const char* noun = noun_of(m);
    char line[256];
    std::snprintf(line, sizeof line, T("%s. %s image"), step_no, noun);
    ImGui::TextUnformatted(line);
    if (cls == kSetupGameBoyAdvance) {
        wrapped(t.text_dim, T("Select your verified Game Boy Advance ROM (.gba)."));
    } else if (cls == kSetupPlayStation) {
        char note[900];
        // The note is put together from separately translated pieces so that the address stays out
        // of the translations. The first piece ends in an open bracket, "(.car", which the format
        // closes with "). "; the last piece closes the one around the address. A translation has
        // to keep these open ends.
        std::snprintf(note, sizeof note,
                      "%s). %s%s%s", T("NOTE: psxostrel games require a .cue + .bin dump of the disc, a .chd compressed "
                                       "dump, or an official re-release image (.car"),
                      T("Note the number of tracks required by this project; multitrack discs are often "
                        "Redump-formatted dumps. You can generate your own from the original disc with redumper ("),
                      kRedumperUrl, T("). You cannot convert a single-track .bin or .iso to multitrack."));
        wrapped(t.text_dim, note);
        setup_url_link();
    } else {
        wrapped(t.text_dim, T(cls == kSetupSuperNintendo ? "Select your Super Nintendo ROM (.sfc / .smc)."
                                                         : "Select your game ROM file."));
    }
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
    ImGui::AlignTextToFramePadding();
    // Shows "Needed" for a readable disc whose verdict is not accepted, although prepare_step may
    // still allow generating from that same disc.
    status_word(t, disc_accepted(m));
    ImGui::SameLine();
    elided(t.text, m->rom_path[0] ? m->rom_path : T("(none selected)"), 360.0f);
    ImGui::SameLine();
    // The line buffer is reused here; its earlier text has already been drawn. With the noun "ROM"
    // the button reads "Browse ROM", as ImGui hides everything from "##" on but keeps it in the
    // ID.
    std::snprintf(line, sizeof line, T("Browse %s##setup"), noun);
    if (ImGui::Button(line, ImVec2(128.0f, 32.0f))) {
        char title[160];
        std::snprintf(title, sizeof title,
                      cls == kSetupPlayStation ? T("Select %s (.cue/.bin/.car/.chd)") : T("Select %s"), noun);
        game_pick_request(m, title);
    }
    ImGui::PopStyleVar();
    if (verifies_disc(m)) draw_verdict_block(m, &t, ImGui::GetContentRegionAvail().x, true, false);
    if (cls == kSetupPlayStation && m->rom_path[0]) {
        // The extension is searched for after the last slash, so a dot in a folder name does not
        // count: "/games.v1/disc" has none, "/games.v1/disc.bin" gives ".bin".
        const char* slash = std::strrchr(m->rom_path, '/');
        const char* ext = std::strrchr(slash ? slash : m->rom_path, '.');
        if (ext && (lps_streq_ci(ext, ".bin") || lps_streq_ci(ext, ".img"))) {
            char warn[320];
            std::snprintf(warn, sizeof warn,
                          T("You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack "
                            "discs are handled correctly."),
                          ext);
            // This is advice only: the picked track image stays selected, and the finish check
            // does not depend on this text.
            wrapped(t.warn, warn);
        }
    }
}

void disc_set(LauncherModel* m, const LauncherTheme& t, const char* step_no, int count) {
    char line[256];
    std::snprintf(line, sizeof line, T("%s. Disc images (%d)"), step_no, count);
    ImGui::TextUnformatted(line);
    // Read once, so the count shown, its colour, the state of the find button and its tooltip
    // agree within the frame. A disc found by the button below is counted from the next frame.
    const int ready = launcher_model_discs_ready_count(m);
    std::snprintf(line, sizeof line, T("%d of %d located"), ready, count);
    ImGui::TextColored(theme_vec4(ready >= count ? t.good : t.warn), "%s", line);
    ImGui::SameLine();
    ImGui::TextColored(theme_vec4(t.text_dim), "%s", T("- all discs are required."));
    ImGui::SameLine();
    ImGui::TextColored(theme_vec4(t.text_dim), "(?)");
    if (ImGui::IsItemHovered()) {
        char tip[900];
        std::snprintf(tip, sizeof tip, "%s).\n\n%s%s).\n\n%s",
                      T("vavadadiz games require a .cue + .bin dump of the disc, a .chd compressed dump, or an official "
                        "re-release image (.car"),
                      T("A single-track .bin or .iso cannot be converted to multitrack. Redump-style dumps are the "
                        "usual source; you can make your own from the original disc with redumper ("),
                      kRedumperUrl, T("Always point Generate at the .cue when one exists."));
        ImGui::BeginTooltip();
        // Tooltips size themselves to their content, so without a wrap position the long
        // paragraphs would run on as single lines. The limit scales with the font.
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        ImGui::TextUnformatted(tip);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    // Makes the child just tall enough for all rows, as it has no scrollbar. Three discs with 20
    // pixel frames, 4 pixel spacing and 8 pixel padding need 3 * 24 + 16 = 88 pixels.
    const float height = count * (ImGui::GetFrameHeight() + style.ItemSpacing.y) + style.WindowPadding.y * 2.0f;
    ImGui::BeginChild("##setup_discs", ImVec2(0.0f, height), true, ImGuiWindowFlags_NoScrollbar);
    for (int i = 0; i < count; ++i) {
        // Each row has a button with the same label, so the row index is needed to keep their IDs
        // apart.
        ImGui::PushID(i);
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(theme_vec4(t.text), "%s", launcher_model_disc_label(m, i));
        ImGui::SameLine(72.0f);
        const float right = ImGui::GetWindowContentRegionMax().x;
        // Room for the name between the label column at 72 and the button: 88 pixels of button
        // plus a gap of 12. With a right edge at 600 the text gets 428 pixels and ends at 500, and
        // the button starts at 512.
        const float width = right - 72.0f - 100.0f;
        // A located disc shows its path; a missing one shows the file name to look for if the
        // model suggests one, in the dim colour so that it is not taken for a selection.
        if (launcher_model_disc_ready(m, i)) {
            const char* path = launcher_model_disc_path(m, i);
            elided(t.text, path, width);
            hover_tip(path);
        } else if (given(launcher_model_disc_suggested_name(m, i))) {
            const char* name = launcher_model_disc_suggested_name(m, i);
            elided(t.text_dim, name, width);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip(T("Look for a file named:\n%s"), name);
        } else {
            ImGui::TextColored(theme_vec4(t.text_dim), "%s", T("(not selected)"));
        }
        // In a window too narrow for the button to start right of the label column, it is left out
        // so that it does not cover the label. The right edge has to be at least 160.
        if (right - 88.0f >= 72.0f) {
            ImGui::SameLine(right - 88.0f);
            if (ImGui::Button(T("Browse"), ImVec2(88.0f, 0.0f))) {
                char title[160];
                std::snprintf(title, sizeof title, T("Select %s (.cue/.bin/.car/.chd)"), launcher_model_disc_label(m, i));
                PickRequest r = rom_pick_request(m, title, kDiscPatterns, 6,
                                                 "Disc image (.cue .bin .img .iso .car .chd)", true);
                // The index is captured by value because the callback can run after this loop has
                // ended. The model is captured as a pointer and must outlive the pick. A null path
                // leaves the disc unchanged.
                r.on_pick = [m, i](const char* path) {
                    if (path) launcher_model_set_disc_path(m, i, path);
                };
                ui_pick(m, std::move(r));
            }
        }
        ImGui::PopID();
    }
    ImGui::EndChild();
    // The search needs one located disc to start from and at least one still missing: with four
    // discs the button is live at 1 to 3 located.
    const bool can_find = ready >= 1 && ready < count;
    if (button_enabled(T("Find other discs"), ImVec2(150.0f, 28.0f), can_find)) {
        // The outcome is written to the job status, although no job ran, because job_lines draws
        // that text lower on the same page.
        const int found = launcher_model_autofill_sibling_discs(m);
        if (found > 0)
            std::snprintf(m->job_status, sizeof m->job_status, T("Located %d more disc image(s)."), found);
        else
            std::snprintf(m->job_status, sizeof m->job_status, "%s",
                          T("No sibling disc images found next to the one you picked -- browse for them."));
    }
    if (ready == 0) hover_tip(T("Pick one disc first, then this looks for the rest."));
}

// Returns true when the popup was already ended (a job took over).
bool prepare_step(LauncherModel* m, const LauncherTheme* th, SetupConsoleClass cls) {
    const LauncherTheme& t = *th;
    const bool ps = cls == kSetupPlayStation;
    // Follows on from the numbers given to the earlier steps: the BIOS step, when shown, takes 1
    // and moves the game image to 2.
    const char* n = m->bios_applies ? "3" : "2";
    char line[320];
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (given(m->prepare_disc_title))
        std::snprintf(line, sizeof line, "%s. %s", n, m->prepare_disc_title);
    else
        std::snprintf(line, sizeof line, "%s. %s", n, T(ps ? "Generate from disc" : "Convert raw dump (optional)"));
    ImGui::TextUnformatted(line);
    if (given(m->prepare_disc_note))
        wrapped(t.text_dim, m->prepare_disc_note);
    else
        wrapped(t.text_dim,
                T(ps ? "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with the local "
                       "SDK, then verifies digests against the game identity. Always point Generate at the .cue when "
                       "one exists."
                     : "If your disc image is a raw dump that this game cannot boot directly, convert it here. Output is "
                       "written next to the game."));
    // The host's own label comes first. "Generate & rebuild" is used only when a rebuild is both
    // wanted and available, so the button does not promise one that cannot run.
    const char* label;
    if (given(m->prepare_button_label))
        label = m->prepare_button_label;
    else if (m->rebuild_after_prepare && m->rebuild)
        label = T("Generate & rebuild\xE2\x80\xA6");
    else
        label = T(ps ? "Prepare disc\xE2\x80\xA6" : "Convert raw dump\xE2\x80\xA6");
    char id[160];
    std::snprintf(id, sizeof id, "%s##setup_prepare", label);
    if (prepare_uses_selected_disc(m)) {
        const bool blocked = launcher_model_setup_bios_blocks_generate(m);
        // Asks only for a readable file, not for an accepted verdict, so a disc can be used for
        // generating before disc_accepted agrees.
        const bool enabled = game_file_readable(m) && !blocked;
        if (button_enabled(id, ImVec2(240.0f, 32.0f), enabled)) launcher_model_start_prepare_disc(m, m->rom_path);
        if (!enabled) {
            char tip[160];
            // When both conditions fail, the BIOS reason is shown; the file reason appears once
            // the BIOS no longer blocks.
            if (blocked)
                std::snprintf(tip, sizeof tip, "%s", T("Select a PlayStation BIOS first"));
            else
                std::snprintf(tip, sizeof tip, T("Select a verified %s first"), noun_of(m));
            hover_tip(tip);
        }
    } else if (ImGui::Button(id, ImVec2(240.0f, 32.0f))) {
        // This path ignores the selected game file and asks for a dump. The job starts from the
        // callback, and a null path starts nothing.
        PickRequest r;
        r.kind = kPickOpen;
        r.title = ps ? "Select disc (.cue/.bin/.car)" : "Select raw disc dump to convert";
        if (ps)
            r.patterns = {"*.cue", "*.bin", "*.car"};
        else
            r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
        r.filter = ps ? "PlayStation disc (.cue/.bin/.car)" : "Disc dump";
        r.in_setup = true;
        r.on_pick = [m](const char* path) {
            if (path) launcher_model_start_prepare_disc(m, path);
        };
        ui_pick(m, std::move(r));
    }
    // Tested on every call and not only after a press, so that a job started in any way above
    // takes over the window. False leaves the popup open for the caller to end.
    return hand_over_to_progress(m, th);
}

// Returns the first reason that applies, in the order in which the player can act on them, or null
// when none does. Only the first message uses buf, so the caller has to keep buf alive as long as
// it uses the result. The text only explains; launcher_model_can_finish_setup decides, so a new
// condition there needs a reason here too.
const char* finish_why_not(const LauncherModel* m, char* buf, size_t size) {
    if (!m->rom_loaded || !m->rom_path[0]) {
        std::snprintf(buf, size, T("Select a %s first"), noun_of(m));
        return buf;
    }
    if (m->job_running) return T("Wait for the current job to finish");
    // Comes before the general BIOS check so that a BIOS needing a rebuild gets the specific
    // remedy and not just "BIOS check required".
    if (m->bios_applies && m->bios_needs_rebuild) {
        const bool prep = launcher_model_bios_prepare_available(m);
        if (launcher_model_bundled_bios_offered(m))
            return T(prep ? "Prepare this BIOS first, or switch to OpenBIOS"
                          : "Generate & rebuild with this BIOS first, or switch to OpenBIOS");
        return T(prep ? "Prepare this BIOS first" : "Generate & rebuild with this BIOS first");
    }
    if (m->bios_applies && !m->bios_usable) return T("BIOS check required");
    if (m->netplay_enabled && verifies_disc(m) && !m->verify.netplay_ready)
        return T("Disc mount / track layout not accepted");
    return nullptr;
}

// Returns true when the popup was already ended.
bool action_row(LauncherModel* m, const LauncherTheme* th, bool regen_row, bool confirm_only) {
    ImGui::Dummy(ImVec2(0.0f, 10.0f));
    bool first = true;
    // Which button comes first depends on the model, so each one calls this before drawing; only
    // the first call skips SameLine and so starts the row.
    auto same_line = [&] {
        if (!first) ImGui::SameLine();
        first = false;
    };
    if (m->toolchain_managed) {
        same_line();
        if (ImGui::Button(T("Back"), ImVec2(100.0f, 34.0f))) {
            // Clearing the ready flag is what leads back: the next frame finds a managed toolchain
            // that is not ready and shows the tools page. The messages are cleared because that
            // page draws them too.
            m->toolchain_ready = false;
            m->setup_continue_allowed = false;
            m->toolchain_update_skipped = false;
            m->job_status[0] = '\0';
            m->job_error[0] = '\0';
        }
    }
    if (regen_row) {
        same_line();
        const char* label = launcher_model_bios_prepare_available(m) ? launcher_model_bios_prepare_button(m)
                                                                     : T("Generate & rebuild");
        // One answer serves both purposes: a non-null blocker disables the button and is also the
        // tooltip that says why.
        const char* blocker = launcher_model_setup_bios_regen_blocker(m);
        char id[160];
        std::snprintf(id, sizeof id, "%s##setup_regen", label);
        if (button_enabled(id, ImVec2(220.0f, 34.0f), !blocker)) launcher_model_setup_start_bios_regen(m);
        if (blocker) hover_tip(T(blocker));
        // Has to come before the remaining buttons, since a true result means the popup has ended
        // and nothing more may be drawn in it.
        if (hand_over_to_progress(m, th)) return true;
        if (launcher_model_bundled_bios_offered(m)) {
            ImGui::SameLine();
            if (ImGui::Button(T("Use OpenBIOS"), ImVec2(130.0f, 34.0f))) launcher_model_request_bios_path(m, "");
            hover_tip(T("Play now with the bundled OpenBIOS (no rebuild)."));
        }
    } else if (!m->setup_requires_build) {
        same_line();
        char label[96];
        // Three wordings for one action. With the noun "disc", confirming gives "Confirm BIOS and
        // disc" where a BIOS applies and "Confirm disc" where it does not.
        if (!confirm_only)
            std::snprintf(label, sizeof label, "%s", T("Continue to launcher"));
        else if (m->bios_applies)
            std::snprintf(label, sizeof label, T("Confirm BIOS and %s"), noun_of(m));
        else
            std::snprintf(label, sizeof label, T("Confirm %.63s"), noun_of(m));
        char id[128];
        std::snprintf(id, sizeof id, "%s##setup_finish", label);
        const bool can = launcher_model_can_finish_setup(m);
        if (button_enabled(id, ImVec2(220.0f, 34.0f), can)) {
            launcher_model_finish_setup(m);
            // Only marks the popup as closed: the rest of the row is still drawn and the caller
            // still calls EndPopup. After that, reopen_when_pending opens it again if the model
            // still has the wizard flag set.
            ImGui::CloseCurrentPopup();
        }
        if (!can) {
            char buf[160];
            hover_tip(finish_why_not(m, buf, sizeof buf));
        }
    } else if (launcher_model_can_finish_setup(m) && m->exit_code != kLauncherRelaunch) {
        // Where a build is required there is no finish button; setup ends by itself as soon as the
        // model allows it. A relaunch that is already requested is left to go ahead without
        // finishing here.
        launcher_model_finish_setup(m);
        ImGui::CloseCurrentPopup();
    }
    same_line();
    if (ImGui::Button(T("Quit"), ImVec2(100.0f, 34.0f))) m->exit_code = kLauncherQuit;
    return false;
}

} // namespace

// Matches substrings of an upper-case copy, so "Sony PlayStation" and "psx" both give the
// PlayStation class. Null, empty or unmatched names give the other class. Only the first 255 bytes
// are looked at.
SetupConsoleClass setup_console_class(const char* name) {
    if (!given(name)) return kSetupOtherConsole;
    char up[256];
    size_t n = 0;
    // The cast to unsigned char is required because toupper is undefined for negative values,
    // which bytes above 127 can be as plain char.
    for (; name[n] && n + 1 < sizeof up; ++n) up[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[n])));
    up[n] = '\0';
    struct Rule {
        const char* needle;
        SetupConsoleClass cls;
    };
    // The rules are tried from top to bottom, so a name containing two of these words takes the
    // class of the earlier rule.
    static const Rule kRules[] = {{"PLAYSTATION", kSetupPlayStation},      {"PSX", kSetupPlayStation},
                                  {"PS1", kSetupPlayStation},              {"GAME BOY ADVANCE", kSetupGameBoyAdvance},
                                  {"GBA", kSetupGameBoyAdvance},           {"SUPER NINTENDO", kSetupSuperNintendo},
                                  {"SNES", kSetupSuperNintendo}};
    for (const Rule& r : kRules)
        if (std::strstr(up, r.needle)) return r.cls;
    return kSetupOtherConsole;
}

const char* setup_redumper_url() { return kRedumperUrl; }

bool setup_url_allowed(const char* url) {
    return url && (std::strncmp(url, "https://", 8) == 0 || std::strncmp(url, "http://", 7) == 0);
}

void setup_url_link() {
    const ImVec4 colour = ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive);
    ImGui::TextColored(colour, "%s", T("Open redumper"));
    // Has to be read straight after the text, because it refers to the last item. The same value
    // then drives the underline, the cursor, the tooltip and the click.
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        // Plain text has no underline of its own, so one is drawn along the bottom edge of the
        // item's rectangle.
        ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), b, ImGui::GetColorU32(colour));
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", kRedumperUrl);
    }
    if (hovered && ImGui::IsMouseClicked(0) && setup_url_allowed(kRedumperUrl)) psx::platform::open_url(kRedumperUrl);
}

void draw_setup_wizard_modal(LauncherModel* m, const LauncherTheme* th) {
    // A running job keeps the progress window up even when the wizard flag is off. The model may
    // be null here, but the theme must not be.
    if (!m || !m->setup_offered || !(m->setup_wizard_shown || m->job_running)) return;
    // Polling comes before job_running is read, so a job that the poll finds finished makes way
    // for the setup page in this same frame.
    launcher_model_poll_prepare_disc(m);
    if (m->job_running) {
        draw_setup_progress_modal(m, th);
        return;
    }
    const LauncherTheme& t = *th;
    // Read once so that the width and the page agree for the whole frame; the browser gets the
    // wider window.
    const bool browser = g_picker.open && g_picker.in_setup;
    const float width = browser ? 720.0f : 640.0f;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    if (!ImGui::IsPopupOpen(kPopup)) ImGui::OpenPopup(kPopup);
    // Set on every frame, so the window stays centred when its width changes for the browser or
    // its height follows the content.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f), ImGuiCond_Always);
    // The height fits the content but stops at 92 percent of the work area: 1080 pixels of it
    // allow about 993.
    ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f), ImVec2(width, vp->WorkSize.y * 0.92f));
    if (!ImGui::BeginPopupModal(kPopup, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings)) return;
    // Wrapped texts end at the content region's right edge (TextWrapped's default).
    if (browser) {
        draw_builtin_rom_picker_contents(&t, false);
        ImGui::EndPopup();
        return;
    }
    if (m->toolchain_managed && !m->toolchain_ready) {
        // True means the popup has already ended; a second EndPopup would break ImGui's begin and
        // end pairing.
        if (tools_page(m, th)) return;
        ImGui::EndPopup();
        reopen_when_pending(m);
        return;
    }
    const SetupConsoleClass cls = setup_console_class(m->system_name);
    const bool confirm_only = launcher_model_setup_media_confirm_only(m);
    const bool needs_regen = launcher_model_setup_needs_bios_regen(m);
    // The separate rebuild button is needed only when the prepare step, which can generate too,
    // will not be drawn. The bracket is the exact opposite of the condition that guards
    // prepare_step below, so change the two together.
    const bool regen_row = needs_regen && (confirm_only || !prepare_offered(m));

    const Heading h = heading_of(m, cls, confirm_only, needs_regen);
    ImGui::TextColored(theme_vec4(t.accent), "%s", h.title);
    wrapped(t.text_dim, h.intro);
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    if (m->bios_applies) {
        bios_step(m, t, cls);
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
    }
    const char* step_no = m->bios_applies ? "2" : "1";
    const int count = launcher_model_disc_count(m);
    // A single disc, or no disc count at all, uses the simple image step; the list with one row
    // per disc starts at two.
    if (count >= 2)
        disc_set(m, t, step_no, count);
    else
        single_image(m, t, cls, step_no);
    if (!confirm_only && prepare_offered(m) && prepare_step(m, th, cls)) return;
    // Comes after the disc steps so that a message written by "Find other discs" shows in the same
    // frame.
    job_lines(m, t);
    if (action_row(m, th, regen_row, confirm_only)) return;
    ImGui::EndPopup();
    reopen_when_pending(m);
}
