// The main screen's footer (boot options, Restore Defaults, the launch area) and the
// dialogs that guard launching and the boot options.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>

#include "launcher/model/display_settings.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_switches.h"
#include "launcher/model/system_profiles.h"
#include "launcher_ui/widgets/file_pick.h"
#include "launcher_ui/screens/launch_commit.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/netplay/lobby_browser.h"
#include "launcher_ui/netplay/lobby_host_dialogs.h"
#include "launcher_ui/netplay/lobby_room_footer.h"
#include "launcher_ui/screens/main_screen.h"
#include "launcher_ui/netplay/netplay_mode_view.h"
#include "launcher_ui/widgets/screen_widgets.h"
#include "launcher_ui/screens/setup_wizard.h"
#include "runtime_ui/launcher_theme.h"

namespace {

// Texts in the descriptors below are stored untranslated and go through this lookup only when
// drawn. Popup names bypass it, so a popup keeps the same ImGui id in each language.
const char* T(const char* s) { return launcher_i18n_text(s); }

constexpr const char* kRecordReplayTip =
    "Record this session from power-on until you quit, or stop\nwith the replay hotkey (F12 by default). Files go "
    "to\nsaves/replays in the\ngame folder. Only for this launch: it is not remembered.\n\nRecorded: Player 1's pad, "
    "the memory cards at boot and the\nsettings that change game timing.\nNot recorded: Player 2 (port 2 gets no input "
    "while\nrecording).\nNeeds a pad or the keyboard in port 1: with a mouse, neGcon\nor GunCon in either port, "
    "nothing is recorded.\n\nThe replay plays on this build for Windows, Linux and\nmacOS, with the same disc file and "
    "BIOS. A later build may\nnot stay in sync with it: record again on that build.\n\nWhile it records, save states "
    "and rewind are off, and\noverlays run interpreted, so some games run slower.";

// Game-controller button numbers.
constexpr int kPadFaceRight = 1;
// Both button numbers are bit positions in the pressed mask read by launch_area: bits 1 and 6 give
// 0x02 | 0x40 = 0x42.
constexpr int kPadStart = 6;

// The false turns key repeat off, so a held key counts only in the frame it goes down. GetKeyIndex
// turns the ImGui key into the backend's index first, which this IsKeyPressed expects.
bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

// With both flags ImGui ignores the name and only asks whether its stack of open popups holds
// anything.
bool any_popup_open() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

// Opens the popup on the first frame its flag is seen set. While the flag stays set, a popup that
// was closed by other means is opened again on the next frame, so whoever closes one has to drop
// its flag too.
void modal_open(const char* name, bool flag) {
    if (flag && !ImGui::IsPopupOpen(name)) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        // The position applies to the next window begun, so BeginPopupModal has to follow without
        // another window in between. The 0.5 pivot puts the popup's centre, not its corner, on the
        // viewport's centre.
        ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                                ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(name);
    }
}

// A popup that closes itself when its flag drops.
bool modal_begin(const char* name, bool flag, bool closes_itself) {
    // Opening comes before beginning, so a flag set since the last frame shows its modal in this
    // frame. Both calls run at the same id-stack level, which they need to agree on the popup's
    // id.
    modal_open(name, flag);
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return false;
    // The flag may have been dropped by a button callback in the previous frame or from elsewhere
    // in the model. The popup is ended here because the caller sees false and skips its own
    // EndPopup.
    if (closes_itself && !flag) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return false;
    }
    // True obliges the caller to draw the body and call EndPopup; after false it must not call it.
    return true;
}

// Wraps at a width counted from the cursor, as ImGui wants the wrap position in window
// coordinates: with the cursor at x = 8 and a width of 460, lines break at 468. The text is drawn
// unformatted, so a percent sign in it is harmless.
void wrapped(float width, const char* text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
}

void wrapped_colored(float width, const LauncherRgba& c, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme_vec4(c));
    wrapped(width, text);
    ImGui::PopStyleColor();
}

// The dummy is one item spacing high and gets the usual spacing after it as well, so with
// ItemSpacing.y = 4 the next item sits 8 pixels lower than without it.
void gap() { ImGui::Dummy(ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y)); }

// Either field is enough; bios_dialog uses the answer both to enable its main button and to pick
// the reason shown when it is disabled.
bool host_prepares_disc(const LauncherModel* m) { return m->prepare_disc || m->prepare_disc_job; }

// What differs between the two BIOS modals. draw_dialogs builds these values anew each frame, so
// flag and selection_path are always current. The callbacks are plain function pointers and can
// carry no state besides the model they are given. A null or empty selection_path selects the
// OpenBIOS label.
struct BiosDialog {
    const char* name;
    bool flag;
    float wrap;
    const char* text_bundled;
    const char* text_plain;
    const char* selection_label;
    const char* selection_openbios;
    const char* selection_path;
    void (*accept)(LauncherModel*);
    void (*openbios)(LauncherModel*);
    void (*cancel)(LauncherModel*);
    bool prepare_note; // the switch dialog shows the preparation note when there is one
};

// The pending switch is dropped before the new path is requested; the other way round, the cancel
// would act on whatever the new request had just set up.
void switch_use_openbios(LauncherModel* m) {
    launcher_model_bios_confirm_cancel(m);
    launcher_model_request_bios_path(m, "");
}

// Shared body of the two BIOS modals. Its buttons only call into the model and never close the
// popup themselves: modal_begin does that on a later frame, once the callback has made the flag
// drop.
void bios_dialog(LauncherModel* m, const LauncherTheme& t, const BiosDialog& d) {
    if (!modal_begin(d.name, d.flag, true)) return;
    const bool prep = launcher_model_bios_prepare_available(m);
    const bool bundled = launcher_model_bundled_bios_offered(m);
    // The preparation note replaces the standard text only if this dialog asks for it, preparation
    // is available and the model returns a note. It is shown as it comes, without translation.
    const char* note = d.prepare_note && prep ? launcher_model_bios_prepare_note(m) : nullptr;
    wrapped(d.wrap, note ? note : T(bundled ? d.text_bundled : d.text_plain));
    gap();
    if (d.selection_path && *d.selection_path) {
        ImGui::TextColored(theme_vec4(t.text_dim), "%s", T(d.selection_label));
        wrapped(d.wrap, d.selection_path);
    } else {
        ImGui::TextColored(theme_vec4(t.text_dim), "%s", T(d.selection_openbios));
    }
    if (m->bios_status_text[0]) {
        ImGui::Dummy(ImVec2(0.0f, 6.0f));
        wrapped_colored(d.wrap, t.warn, m->bios_status_text);
    }
    gap();
    const bool hooks = host_prepares_disc(m);
    // Preparation alone enables the button. Without it a loaded disc with a path and a host that
    // can prepare discs are both needed. A disc without such a host gives the "Generate is
    // unavailable" tooltip, and a host without a disc gives "Select a disc image first".
    const bool enabled = prep || (m->rom_loaded && m->rom_path[0] && hooks);
    const char* main_label = prep ? launcher_model_bios_prepare_button(m) : nullptr;
    // enabled is fixed before the button is drawn, so BeginDisabled and EndDisabled stay paired
    // even if accept changes the model in between.
    if (!enabled) ImGui::BeginDisabled();
    if (ImGui::Button(main_label && *main_label ? main_label : T("Generate & rebuild\xE2\x80\xA6"), ImVec2(200.0f, 32.0f)))
        d.accept(m);
    if (!enabled) ImGui::EndDisabled();
    // This has to come before the next button is drawn, since the tooltip belongs to the item
    // drawn last. If the host hook and the disc are both absent, the absent hook is the reason
    // given.
    if (!enabled)
        item_tooltip(hooks ? T("Select a disc image first")
                           : T("Generate is unavailable (project/SDK not found).\nLaunch from Vantor Launcher, or run "
                               "the game from its source tree (src/current)."),
                     kTooltipDelay, true);
    // Depends on the same value that chose between the two texts, so the text that mentions
    // OpenBIOS and the button for it appear together.
    if (bundled) {
        ImGui::SameLine();
        if (ImGui::Button(T("Use OpenBIOS"), ImVec2(130.0f, 32.0f))) d.openbios(m);
    }
    ImGui::SameLine();
    if (ImGui::Button(T("Cancel"), ImVec2(100.0f, 32.0f))) d.cancel(m);
    ImGui::EndPopup();
}

// Common body of the two rebuild questions: explanation, warning, dimmed remark, then start and
// cancel. As in bios_dialog, the buttons leave the closing to modal_begin, so accept and cancel
// have to drop the flag.
void rebuild_dialog(const char* name, bool flag, const LauncherTheme& t, const char* text, const char* warn,
                    const char* dim, const char* start, float start_w, void (*accept)(LauncherModel*),
                    void (*cancel)(LauncherModel*), LauncherModel* m, bool dim_gap_6) {
    if (!modal_begin(name, flag, true)) return;
    wrapped(460.0f, T(text));
    gap();
    wrapped_colored(460.0f, t.warn, T(warn));
    if (dim_gap_6) ImGui::Dummy(ImVec2(0.0f, 6.0f));
    wrapped_colored(460.0f, t.text_dim, T(dim));
    gap();
    if (ImGui::Button(T(start), ImVec2(start_w, 32.0f))) accept(m);
    ImGui::SameLine();
    if (ImGui::Button(T("Cancel"), ImVec2(100.0f, 32.0f))) cancel(m);
    ImGui::EndPopup();
}

// A plain question whose buttons close the popup themselves, because modal_begin is told here not
// to watch the flag.
void confirm_dialog(const char* name, bool flag, const char* text, const char* yes, float yes_w,
                    void (*accept)(LauncherModel*), void (*cancel)(LauncherModel*), LauncherModel* m) {
    if (!modal_begin(name, flag, false)) return;
    wrapped(440.0f, T(text));
    gap();
    if (ImGui::Button(T("Cancel"), ImVec2(120.0f, 0.0f))) {
        // The callback also has to clear the flag: closing the popup with the flag still set would
        // make modal_open bring it back on the next frame.
        cancel(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(T(yes), ImVec2(yes_w, 0.0f))) {
        accept(m);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Input and navigation state noted before the play button is drawn, because drawing it can change
// what ImGui has focused. The values are ints so that they print with %d.
struct TraceState {
    int backspace, enter, space, rehome, focused_before, nav_cursor_before;
};

// Writes one line to stderr with the state before the button (from s) and after it (read here).
// The arguments follow the format string strictly by position, so a field added to one has to be
// added at the same place in the other.
void trace_play(const LauncherModel* m, const TraceState& s, ImGuiID id, bool focused, bool clicked, bool enabled) {
    ImGuiContext& g = *GImGui;
    ImGuiIO& io = ImGui::GetIO();
    // ImGui stores the opposite sense, whether the highlight is hidden, so it is inverted here.
    const bool nav_cursor = !g.NavDisableHighlight;
    const ImGuiWindow* nw = g.NavWindow;
    // The index is negative when the backend maps no Enter key; the checks below keep it from
    // being used as an array index then.
    const int enter_key = ImGui::GetKeyIndex(ImGuiKey_Enter);
    std::fprintf(stderr,
                 "[zi1d482-trace] play backspace=%d enter=%d space=%d rehome=%d focused_before=%d "
                 "nav_cursor_before=%d item=%u focused=%d clicked=%d enabled=%d can_launch=%d bios_block=%d "
                 "rom_present=%d rom_size=%s verify=%d has_bios=%d bios_ok=%d bios_regen=%d preparing=%d "
                 "launch_pending=%d setup_open=%d nav_cursor=%d nav_always=%d nav_window=%d nav_window_flags=%llu "
                 "no_nav_inputs=%d windowing=%d active=%u nav=%u activate=%u activate_down=%u activate_pressed=%u "
                 "activate_flags=%u enter_owner=%u enter_noowner_down=%d enter_noowner_pressed=%d\n",
                 s.backspace, s.enter, s.space, s.rehome, s.focused_before, s.nav_cursor_before, id, focused ? 1 : 0,
                 clicked ? 1 : 0, enabled ? 1 : 0, launcher_model_can_launch(m) ? 1 : 0,
                 launcher_model_bios_blocks_play(m) ? 1 : 0, m->rom_loaded ? 1 : 0,
                 m->rom_size_text[0] ? m->rom_size_text : "<empty>", static_cast<int>(m->verify.verdict),
                 m->bios_applies ? 1 : 0, m->bios_usable ? 1 : 0, m->bios_needs_rebuild ? 1 : 0, m->job_running ? 1 : 0,
                 static_cast<int>(m->launch_state), m->setup_wizard_shown ? 1 : 0, nav_cursor ? 1 : 0,
                 // 1.86 keeps no always-visible cursor option and no key owners: they print 0.
                 0, nw ? 1 : 0, nw ? static_cast<unsigned long long>(nw->Flags) : 0ull,
                 nw && (nw->Flags & ImGuiWindowFlags_NoNavInputs) ? 1 : 0, g.NavWindowingTarget ? 1 : 0, g.ActiveId,
                 g.NavId, g.NavActivateId, g.NavActivateDownId, g.NavActivatePressedId, 0u, 0u,
                 enter_key >= 0 && io.KeysDown[enter_key] ? 1 : 0, enter_key >= 0 && ImGui::IsKeyPressed(enter_key, false) ? 1 : 0);
}

// Draws the right-aligned buttons: QUIT GAME or NETPLAY where they apply, then the play button.
// Backspace, Face Right or Start brings keyboard focus back to this row. A click on play opens the
// BIOS prompt, requests a launch or resumes the game, depending on the model.
void launch_area(LauncherModel* m, const LauncherTheme& t, float x0, float w, float top) {
    (void)t;
    const ImGuiIO& io = ImGui::GetIO();
    ImGuiContext& g = *GImGui;
    TraceState ts{};
    ts.backspace = key_pressed(ImGuiKey_Backspace) ? 1 : 0;
    ts.enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter) ? 1 : 0;
    ts.space = key_pressed(ImGuiKey_Space) ? 1 : 0;
    // The pad's back button (Face Right) or Start, from the frame's button events.
    const uint32_t pad = launcher_widgets_pad_pressed();
    const bool pad_home = (pad & ((1u << kPadFaceRight) | (1u << kPadStart))) != 0;
    // Held back during text input, while an item is active and under a popup: there Backspace
    // edits text and the pad's buttons belong to the dialog. Enter and Space are noted for the
    // trace only and do not move the focus.
    ts.rehome = !io.WantTextInput && !ImGui::IsAnyItemActive() && !any_popup_open() && (ts.backspace || pad_home);
    // With x0 = 20 and w = 1000 the play button starts at 810 and ends at 1020, the right edge.
    // The button beside it starts at 628 and is 170 wide, which leaves a gap of 12.
    const float x_play = x0 + w - 210.0f;
    bool rehome_pending = ts.rehome;
    // SetKeyboardFocusHere aims at the next widget, so this has to run directly before a button.
    // The first call uses the request up: if QUIT GAME or NETPLAY is shown it gets the focus,
    // otherwise the play button does. Turning the highlight back on makes the focus visible after
    // mouse use.
    const auto rehome_here = [&] {
        if (!rehome_pending) return;
        ImGui::SetKeyboardFocusHere(0);
        g.NavDisableHighlight = false;
        rehome_pending = false;
    };
    const int view = m->view;
    if (m->in_game) {
        ImGui::SetCursorScreenPos(ImVec2(x_play - 182.0f, top));
        rehome_here();
        if (ImGui::Button(T("QUIT GAME"), ImVec2(170.0f, 46.0f))) m->exit_code = kLauncherQuit;
    } else if (m->netplay_enabled && (view == kViewDashboard || view == kViewSettings || view == kViewController)) {
        ImGui::SetCursorScreenPos(ImVec2(x_play - 182.0f, top));
        rehome_here();
        if (ImGui::Button(T("NETPLAY"), ImVec2(170.0f, 46.0f))) launcher_model_set_view(m, kViewNetplayMode);
    }
    // Read from the model again instead of from view, because the NETPLAY click just above may
    // have changed it; the play button is then left out in this same frame.
    if (m->view == kViewNetplayMode) return;
    const ImGuiID id = ImGui::GetID("##play");
    // Taken before the button is drawn, but after a possible move of focus to the button on its
    // left.
    ts.focused_before = g.NavId == id ? 1 : 0;
    ts.nav_cursor_before = !g.NavDisableHighlight ? 1 : 0;
    const bool announced = launcher_model_launch_announced(m);
    const bool bios_block = launcher_model_bios_blocks_play(m);
    // A BIOS block keeps the button enabled although the game cannot start, because the click is
    // what opens the BIOS prompt. Once a launch is announced the button is disabled in either
    // case, which rules out a second request.
    const bool enabled = (launcher_model_can_launch(m) || bios_block) && !announced;
    const char* label = announced ? "Launching..." : m->in_game ? "RESUME" : "PLAY";
    ImGui::SetCursorScreenPos(ImVec2(x_play, top));
    rehome_here();
    const bool clicked = neon_cta("##play", T(label), ImVec2(210.0f, 46.0f), enabled, true);
    // Refers to the item just drawn, as does the focus query below, so both must stay directly
    // after the button.
    ImGui::SetItemDefaultFocus();
    const bool focused = ImGui::IsItemFocused();
    if (clicked) {
        // The BIOS block is tested first and so also wins over resuming. Outside a game the click
        // only files a request with the model; in a game it goes straight to launch_play_now.
        if (bios_block) launcher_model_bios_play_prompt_open(m);
        else if (!m->in_game) launcher_model_launch_request(m);
        else launch_play_now(m);
    }
    // An announced launch needs no explanation, so the reason is shown only when something else
    // disables the button.
    if (!announced && !enabled) {
        char line[192];
        const char* why = launch_why_not(m, line, sizeof line);
        // A null reason means that the ROM's own detail text says more, so the headline and that
        // detail are shown instead.
        if (why) {
            item_tooltip(why, kTooltipDelay, true);
        } else if (item_tooltip_begin(kTooltipDelay, true)) {
            char headline[64];
            launcher_model_rom_headline(m, headline, sizeof headline);
            ImGui::PushTextWrapPos(32.0f * ImGui::GetFontSize());
            ImGui::TextUnformatted(headline);
            ImGui::TextUnformatted(m->rom_detail);
            ImGui::PopTextWrapPos();
            item_tooltip_end();
        }
        // A disabled button reports no click, so hover and mouse button are tested directly.
        // Clicking the greyed-out play button thus opens the setup wizard where setup is offered.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && ImGui::IsMouseClicked(0) && m->setup_offered)
            m->setup_wizard_shown = true;
    }
    // Comes last so that the trace sees the button's result, and prints only in frames with a
    // relevant key or pad press, not continuously.
    if (psx::switches::kLauncherSwitches.settings_actions_trace.get() && (ts.rehome || ts.enter || ts.space)) trace_play(m, ts, id, focused, clicked, enabled);
}

} // namespace

// Gives the first reason that applies, BIOS before media before a running job. The result points
// into buf or at a translated text, so buf must outlive its use; null means that the caller should
// show m->rom_detail. The translated text serves as the snprintf format, so each translation has
// to keep exactly one %s where the English has it.
const char* launch_why_not(const LauncherModel* m, char* buf, int size) {
    // A null or empty noun falls back to "ROM": with no BIOS problem and nothing loaded the answer
    // is then "Select a valid ROM first".
    const char* noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
    if (m->bios_required_noun && *m->bios_required_noun && launcher_model_bios_missing(m)) {
        std::snprintf(buf, static_cast<size_t>(size), T("Select the %s first"), m->bios_required_noun);
        return buf;
    }
    if (m->bios_applies && !m->bios_usable)
        return T(launcher_model_bundled_bios_offered(m)
                     ? "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."
                     : "Select a valid BIOS first.");
    // Verdicts count only for profiles whose host verifies the media; for others, or without a
    // profile, the check below is skipped.
    const bool verifies = m->profile && m->profile->host_verifies_media;
    // A size text of "--" is treated like no ROM at all, even when rom_loaded is set.
    if (!m->rom_loaded || std::strcmp(m->rom_size_text, "--") == 0) {
        std::snprintf(buf, static_cast<size_t>(size), T("Select a valid %s first"), noun);
    } else if (verifies && (m->verify.verdict == 0 || m->verify.verdict == 3)) {
        std::snprintf(buf, static_cast<size_t>(size), T("Select a verified %s first"), noun);
    } else if (m->job_running) {
        return T("Wait for the current setup job to finish");
    } else if (m->rom_detail[0]) {
        return nullptr;
    } else {
        std::snprintf(buf, static_cast<size_t>(size), T("Select a valid %s first"), noun);
    }
    return buf;
}

// Lays out the row from the cursor: a thin gradient line, the options of the current view on the
// left and the launch area on the right. The two lobby views get their own footers and never reach
// the launch area.
void draw_footer(LauncherModel* m, const LauncherTheme* th) {
    const LauncherTheme& t = *th;
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    // The four colours go clockwise from the top left, so l, r, r, l makes a fade from left to
    // right.
    const ImU32 l = theme_u32(t.border, 0.2f), r = theme_u32(t.highlight, 0.7f);
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(p0, ImVec2(p0.x + w, p0.y + 1.5f), l, r, r, l);
    const float top = p0.y + 1.5f + 22.25f;
    const int view = m->view;
    if (view == kViewSettings && launcher_model_can_restore_defaults(m)) {
        // The offset of 6 centres the 34-pixel button in the 46-pixel row; the checkbox below gets
        // the same from its frame height, for example (46 - 22) * 0.5 = 12.
        ImGui::SetCursorScreenPos(ImVec2(p0.x, top + 6.0f));
        if (ImGui::Button(T("Restore Defaults"), ImVec2(150.0f, 34.0f))) launcher_model_request_restore_defaults(m);
    }
    if (view == kViewDashboard) {
        ImGui::SetCursorScreenPos(ImVec2(p0.x, top + (46.0f - ImGui::GetFrameHeight()) * 0.5f));
        // The checkbox flips only this copy. The model decides what to do with the request, and
        // the next frame draws whatever its setting then is; the replay box below works the same
        // way.
        bool skip = m->settings.SkipLauncher != 0;
        if (ImGui::Checkbox(T("Skip launcher on boot"), &skip)) launcher_model_request_skip_toggle(m);
        if (m->replays_offered) {
            ImGui::SameLine(0.0f, 18.0f);
            bool rec = m->settings.record_replay != 0;
            if (ImGui::Checkbox(T("Record replay"), &rec)) launcher_model_toggle_record_replay(m);
            item_tooltip(T(kRecordReplayTip));
        }
    }
    if (view == kViewNetplayLobbies || view == kViewLobbyRoom) { // their footers are the lobby screens'
        if (m->netplay_enabled && m->netplay) {
            if (view == kViewNetplayLobbies) lobby_browser_footer(m, th, p0.x, w, top);
            else lobby_room_footer(m, th, p0.x, w, top);
        }
        // Also returns when netplay is off or absent, which leaves the row empty in these views.
        return;
    }
    launch_area(m, t, p0.x, w, top);
    // Keep the window's extent below the row.
    ImGui::SetCursorScreenPos(ImVec2(p0.x, top + 46.0f));
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

namespace {

// Reopened and recentred every frame while a main-screen request is open.
void builtin_picker_dialog(const LauncherTheme& t) {
    // Requests that come from setup are not drawn here, so one picker state never shows up in two
    // popups from this function.
    if (!g_picker.open || g_picker.in_setup) return;
    const char* name = "##builtin_picker_modal";
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Set each frame because the height of 0 below lets the window fit its contents; as the list
    // grows or shrinks, the centre stays in place.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(720.0f, 0.0f), ImGuiCond_Always);
    if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    if (!ImGui::BeginPopupModal(name, nullptr,
                                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoTitleBar))
        return;
    draw_builtin_rom_picker_contents(&t, true);
    ImGui::EndPopup();
}

} // namespace

// Meant to run every frame: each dialog looks at its own flag and draws nothing while it is
// closed, so no caller has to choose between them.
void draw_dialogs(LauncherModel* m, const LauncherTheme* th) {
    const LauncherTheme& t = *th;
    draw_setup_wizard_modal(m, th);
    bios_dialog(m, t,
                {"Switch BIOS?", m->bios_confirm_pending, 420.0f,
                 "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C "
                 "and rebuild the game binary with your current disc and toolchain. OpenBIOS switches never need this "
                 "\xE2\x80\x94 use Use OpenBIOS instead.",
                 "This retail BIOS is not compiled into the current build yet. Generate & rebuild will emit its BIOS C "
                 "and rebuild the game binary with your current disc and toolchain.",
                 "Selected:", "Selected: OpenBIOS", m->bios_pending_path, launcher_model_bios_confirm_accept,
                 switch_use_openbios, launcher_model_bios_confirm_cancel, true});
    // Its flag is the prompt that a click on a BIOS-blocked play button opens in launch_area.
    // Unlike the switch dialog it shows the current BIOS, not a pending one, and never the
    // preparation note.
    bios_dialog(m, t,
                {"BIOS not ready to Play", launcher_model_bios_play_prompt(m), 440.0f,
                 "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
                 "toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and keep the current selection.",
                 "The selected retail BIOS is not compiled into this build. Generate & rebuild with it (same disc and "
                 "toolchain), or cancel and keep the current selection.",
                 "Current selection:", "Current selection: OpenBIOS", m->settings.bios_path,
                 launcher_model_bios_play_generate, launcher_model_bios_play_use_openbios,
                 launcher_model_bios_play_cancel, false});
    rebuild_dialog("Optimize FMV Playback?", m->pgo_confirm, t,
                   "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video window open "
                   "\xE2\x80\x94 do not close or interact with it), then rebuild the game with those profiles. Existing "
                   "generated C is reused; the setup wizard is not run.",
                   "Expect several minutes. Keep this launcher open until training finishes, then the optimized binary "
                   "relaunches.",
                   "Each peer may run this independently for rollback netplay. Digests must still match.",
                   "Start training", 160.0f, launcher_model_pgo_confirm_accept, launcher_model_pgo_confirm_cancel, m, true);
    rebuild_dialog("Apply FMV Timing Opt?", m->fmv_timing_confirm, t,
                   "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), then rebuilds. "
                   "It does not disable load-delay and does not run PGO training.",
                   "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary when done.",
                   "Both peers need the same load_charge_batch setting for matching rollback digests.",
                   "Generate & rebuild", 180.0f, launcher_model_fmv_timing_confirm_accept,
                   launcher_model_fmv_timing_confirm_cancel, m, false);
    builtin_picker_dialog(t);
    confirm_dialog("Skip the launcher on boot?", m->skip_confirm,
                   "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" or set "
                   "\"skip_launcher = false\" in settings.toml to bring it back.",
                   "Skip on Boot", 140.0f, launcher_model_skip_confirm, launcher_model_skip_cancel, m);
    draw_player_name_dialog(m, th);
    draw_network_settings_dialog(m, th);
    draw_host_lobby_dialog(m, th);
    draw_join_lobby_dialog(m, th);
    draw_join_direct_dialog(m, th);
    // Guarded here because the automatch dialogs need both the feature and its model object; the
    // neighbouring calls are made unconditionally.
    if (m->netplay_enabled && m->netplay) draw_automatch_dialogs(m, th);
    draw_moderation_dialog(m, th);
    draw_netplay_report_modal(m, th);
    confirm_dialog("Restore default settings?", m->restore_confirm,
                   "This resets display, audio, controller, and launcher choices. Your selected ROM, SRAM, and save "
                   "states are not changed.",
                   "Restore Defaults", 150.0f, launcher_model_restore_defaults, launcher_model_cancel_restore_defaults,
                   m);
}
