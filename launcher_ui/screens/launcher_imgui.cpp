/*
 * Runs the launcher window: each pass handles events, rebuilds fonts when the scale changes, polls
 * the pads, builds either the normal screens or the preparation modal, then renders and presents.
 * Loop::handle routes events to ImGui or, while a binding capture runs, to the capture code
 * instead. Commit jobs are queued during a frame, started near its end and collected at the top of
 * a later one. Textures and navigation flags are process-wide, so the run resets the flags at its
 * start and frees the textures before the ImGui backends shut down.
 */
#include "launcher_ui/screens/launcher_imgui.h"

#include <GL/glcorearb.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "debug/reports/crash_trace.h"
#include "launcher/bindings/binding_capture.h"
#include "launcher/platform/boot_timing.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/platform/launcher_input.h"
#include "launcher/model/launcher_model.h"
#include "launcher/platform/launcher_platform.h"
#include "launcher/platform/launcher_script.h"
#include "launcher/model/launcher_services.h"
#include "launcher/model/launcher_switches.h"
#include "launcher/model/player_input.h"
#include "launcher_ui/input/binding_editor.h"
#include "launcher_ui/input/capture_rules.h"
#include "launcher_ui/cards/controller_panel.h"
#include "launcher_ui/screens/crt_background.h"
#include "launcher_ui/widgets/emoji_display.h"
#include "launcher_ui/screens/launch_commit.h"
#include "launcher_ui/widgets/launcher_widgets.h"
#include "launcher_ui/input/pad_labels.h"
#include "launcher_ui/cards/start_from_card.h"
#include "platform/platform.h"
#include "platform/platform_gl.h"
#include "platform/platform_imgui.h"

namespace pf = psx::platform;
using psx::switches::kLauncherSwitches;

LaunchCommitState* s_launch_commit = nullptr;

namespace {

// Process-wide flags of the loop.
uint8_t pad_used = 0;
// Navigation state of the previous frame. The step from 0 to 1 is the moment at which held buttons
// are locked.
uint8_t pad_nav_prev = 0;
bool emoji_line_printed = false;
uint32_t s_pad_locked = 0; // pad buttons held when navigation came on, until released

// Debian's ImGui keeps 16-bit glyph ids: the ranges above the basic plane are left out.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
// Pairs of first and last code point, ended by 0. ImGui keeps the pointer instead of copying the
// ranges, so they must outlive the atlas build.
const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};

// Used both to compare event scancodes and as indices into io.KeysDown, so the two must share one
// numbering.
constexpr int kScancodeReturn = 40;
constexpr int kScancodeEscape = 41;
constexpr int kScancodeBackspace = 42;
constexpr int kScancodeSpace = 44;
constexpr int kScancodeKeypadEnter = 88;

// The textures the launcher screens share, held by value. Accessors hand out copies or pointers
// into this one object, and free_all() has to run while the graphics backend is still up.
struct Textures {
    LauncherTexture box_art{}, pad{}, pad_analog{}, pad_digital{}, brand{}, wordmark{};
    LauncherTexture carts[5]{}, tpak{};
    LauncherTexture verdict[4]{}, memcard{};
    bool flags_loaded = false;
    void free_all() {
        for (LauncherTexture* t : {&box_art, &pad, &pad_analog, &pad_digital, &brand, &wordmark, &tpak, &memcard})
            launcher_texture_free(t);
        for (LauncherTexture& t : carts) launcher_texture_free(&t);
        for (LauncherTexture& t : verdict) launcher_texture_free(&t);
        if (flags_loaded) ostrel_emoji_flags_free();
        // Cleared so that a second call does not free the flag sheet again.
        flags_loaded = false;
    }
};
Textures s_tex;

struct GlCalls {
    PFNGLVIEWPORTPROC Viewport = nullptr;
    PFNGLCLEARCOLORPROC ClearColor = nullptr;
    PFNGLCLEARPROC Clear = nullptr;
    bool load() {
        Viewport = reinterpret_cast<PFNGLVIEWPORTPROC>(pf::gl_proc_address("glViewport"));
        ClearColor = reinterpret_cast<PFNGLCLEARCOLORPROC>(pf::gl_proc_address("glClearColor"));
        Clear = reinterpret_cast<PFNGLCLEARPROC>(pf::gl_proc_address("glClear"));
        return Viewport && ClearColor && Clear;
    }
};

// Tried before a path goes to ImGui, because AddFontFromFileTTF raises an assertion for a file it
// cannot open. An empty path counts as missing.
bool file_opens(const std::string& path) {
    if (path.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

std::string img(const char* name) { return asset((std::string("assets/img/") + name).c_str()); }

// A null or empty name gives an empty texture without touching the disk, so profile images that
// are not set need no check at the call.
LauncherTexture load_named(const char* name) {
    if (!name || !*name) return {};
    return launcher_texture_load(img(name).c_str());
}

void load_textures(LauncherModel* m) {
    const LauncherSystemProfile* prof = m->profile;
    const bool own_art = m->box_art_path && *m->box_art_path;
    s_tex.box_art = launcher_texture_load(own_art ? m->box_art_path : asset("assets/img/boxart.tga").c_str());
    // Has to follow the box art load: the saved cover frees whatever is in box_art and takes its
    // place.
    if (launcher_model_dashboard_tabbed(m)) cover_show(m);
    const std::string pad = img(prof && prof->pad_image ? prof->pad_image : "pad.tga");
    // A 32-bit image brings its own alpha channel and loads as it is. Other depths go through the
    // colour key loader to get their transparency.
    s_tex.pad = pad_image_is_32bit(pad.c_str()) ? launcher_texture_load(pad.c_str())
                                                : launcher_texture_load_colorkey(pad.c_str(), 24);
    if (prof) {
        s_tex.pad_analog = load_named(prof->pad_image_analog);
        s_tex.pad_digital = load_named(prof->pad_image_digital);
    }
    const char* brand = prof && prof->brand_image ? prof->brand_image : "brand_mark.tga";
    s_tex.brand = load_named(brand);
    if (prof) s_tex.wordmark = load_named(prof->wordmark_image);
    // Cartridge and tpak pictures are loaded only for a system with pak ports; for others the
    // slots stay empty textures.
    if (launcher_model_pak_ports(m) > 0) {
        static const char* const kCarts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                              "cart_green.tga"};
        for (int i = 0; i < 5; ++i) s_tex.carts[i] = load_named(kCarts[i]);
        s_tex.tpak = load_named("tpak_empty.tga");
    }
    static const char* const kVerdicts[4] = {"verdict_ok.tga", "verdict_warn.tga", "verdict_bad.tga",
                                             "verdict_none.tga"};
    for (int i = 0; i < 4; ++i) s_tex.verdict[i] = load_named(kVerdicts[i]);
    s_tex.memcard = load_named("memcard.tga");
    s_tex.flags_loaded = ostrel_emoji_flags_load(img("flags.png").c_str()) != 0;
    if (!s_tex.flags_loaded)
        std::fprintf(stderr, "[oui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
}

ImVec4 col(const LauncherRgba& c) { return ImVec4(c.r, c.g, c.b, c.a); }

struct FontPaths {
    std::string main, japanese, symbols, emoji;
};

void apply_scale(const LauncherTheme& t, float scale, const FontPaths& fonts) {
    // Written as a negated comparison so that NaN falls back to 1 along with zero and negative
    // scales; the scale is a divisor further down.
    if (!(scale > 0.0f)) scale = 1.0f;
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    // 1.86 has no rasterizer density: the glyphs are made at the pixel size and drawn
    // back at the logical size.
    const float px = t.font_size * scale;
    ImFont* main = nullptr;
    if (file_opens(fonts.main)) {
        ImFontConfig cfg;
        cfg.OversampleH = cfg.OversampleV = 2;
        main = io.Fonts->AddFontFromFileTTF(fonts.main.c_str(), px, &cfg, kRanges);
    }
    // Reached when the font file is missing or cannot be read. The built-in font then becomes the
    // one the later fonts merge into, so main is not null from here on.
    if (!main) {
        ImFontConfig cfg;
        cfg.SizePixels = px;
        main = io.Fonts->AddFontDefault(&cfg);
    }
    // MergeMode adds glyphs to the font added before it, so the main font must already be in the
    // atlas. A missing file is skipped and its glyphs are simply absent.
    const auto merge = [&](const std::string& path, const ImWchar* ranges, bool snap) {
        if (!file_opens(path)) return;
        ImFontConfig cfg;
        cfg.MergeMode = true;
        cfg.PixelSnapH = snap;
        io.Fonts->AddFontFromFileTTF(path.c_str(), px, &cfg, ranges);
    };
    merge(fonts.japanese, io.Fonts->GetGlyphRangesJapanese(), false);
    merge(fonts.symbols, kSymbolRanges, true);
    // The emoji font's ranges lie above 0xFFFF, which 16-bit glyph ids cannot name; colour
    // emoji come as sprites instead, made at the glyphs' pixel size.
    const int sprite_size = static_cast<int>(px + 0.5f);
    // px was rounded to the nearest whole size, so 26.6 gives 27. The sprites are rendered again
    // only when that number changes, not on each atlas rebuild.
    if (sprite_size != emoji_size) emoji_rerender_all(sprite_size);
    // Emoji are added before Build and their pixels are written after it, because places in the
    // atlas are known only once Build has packed it.
    const bool any_rect = emoji_add_glyphs(io.Fonts, main, px);
    // Undoes the enlargement when text is drawn: a font size of 18 at scale 1.5 is rasterized at
    // 27 pixels and shown at 27 / 1.5 = 18 logical units.
    io.FontGlobalScale = 1.0f / scale;
    io.Fonts->Build();
    if (any_rect) emoji_fill_atlas(io.Fonts, main);
    // Answers the rebuild request. Left set, it would make the loop rebuild the atlas on every
    // frame.
    emoji_rebuild = 0;
    if (!emoji_line_printed) {
        emoji_line_printed = true;
        std::fprintf(stderr, "[oui] color emoji backend: %s; flags: %s\n", ostrel_emoji_backend_name(),
                     s_tex.flags_loaded ? "bundled sheet" : "provider");
    }
    // The atlas was cleared and built anew, so the texture made from the old one no longer matches
    // the glyph coordinates.
    pf::imgui_fonts_texture_rebuild();

    ImGuiStyle& style = ImGui::GetStyle();
    // Starting again from ImGui's defaults keeps repeated calls from piling up. The theme's sizes
    // are used unscaled, because layout works in logical units.
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    style.WindowRounding = style.ChildRounding = t.panel_rounding;
    style.FrameRounding = style.GrabRounding = t.frame_rounding;
    style.WindowPadding = ImVec2(t.space_l, t.space_l);
    style.FramePadding = ImVec2(t.space_m, t.space_s);
    style.ItemSpacing = ImVec2(t.space_m, t.space_s);
    style.ChildBorderSize = style.FrameBorderSize = 1.0f;
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = col(t.text);
    c[ImGuiCol_TextDisabled] = col(t.text_dim);
    c[ImGuiCol_WindowBg] = col(t.bg);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = col(t.panel);
    c[ImGuiCol_Border] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Separator] = col(t.border);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = col(t.control);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ScrollbarGrabHovered] =
        c[ImGuiCol_ButtonHovered] = c[ImGuiCol_Header] = c[ImGuiCol_HeaderHovered] = col(t.control_hover);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = col(t.accent);
    c[ImGuiCol_NavHighlight] = col(t.focus);
}

// The three kinds of capture block the same things: events reach no widget, gamepad navigation is
// off and mods are not prepared.
bool capture_running(const LauncherModel* m) { return m->capture_active || m->camera_capture || m->hotkey_capture; }

// Keeps the index within the eight per-player entries: -1 becomes 0 and 9 becomes 7.
int config_player(const LauncherModel* m) { return m->config_player < 0 ? 0 : m->config_player > 7 ? 7 : m->config_player; }

// The gamepad a player's pad capture listens to: the one claimed for the player, else the
// polled pad with the player's stored GUID; 0 for none.
int player_pad(const LauncherModel* m, const LauncherPadDevice* devices, int count) {
    const int p = config_player(m);
    if (m->pad_index[p] > 0) return m->pad_index[p];
    // Only a player set to a gamepad with a stored GUID is searched for. An empty GUID must not
    // match a device whose GUID is empty as well.
    if (m->settings.input_source[p] != kSourceGamepad || !m->settings.input_guid[p][0]) return 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(devices[i].guid, m->settings.input_guid[p]) == 0) return devices[i].instance_id;
    return 0;
}

// Ends a single capture or moves Map All on to its next button. Keyboard and mouse deliveries
// leave pad at 0 and so never make the next capture wait.
void after_delivery(LauncherModel* m, int pad = 0) {
    if (m->map_all) launcher_model_map_all_advance(m);
    else launcher_model_cancel_capture(m);
    // The input that was just taken is still held: the next pad capture of Map All waits for
    // the pad to come to rest, or a held stick would bind every following button.
    m->wait_pad_rest = m->capture_active && m->capture_pad && pad != 0 && !launcher_input_gamepad_at_rest(pad);
}

// The event side of the window loop. It decides who receives each event and keeps the pads of the
// latest poll, which the captures use to find the player's device. The three pointers are borrowed
// and must outlive it.
struct Loop {
    LauncherPlatform* p;
    LauncherModel* m;
    LaunchCommitState* commit;
    LauncherPadDevice devices[8] = {};
    int device_count = 0;
    uint32_t pad_pressed = 0; // gamepad buttons pressed in this frame's events, outside captures

    bool modal() const { return commit->active; }

    void feed(const pf::Event&) { pf::imgui_feed_last_event(p->pixel_ratio); }

    void trace_key(const pf::Event& e) {
        if (!kLauncherSwitches.settings_actions_trace.get()) return;
        if (e.kind != pf::EventKind::KeyDown && e.kind != pf::EventKind::KeyUp) return;
        const uint32_t own = p->window ? pf::window_id(p->window) : 0;
        std::fprintf(stderr,
                     "[zi1d482-trace] receive type=%u key=%d scancode=%d window=%u owned_window=%u window_match=%d "
                     "backend_called=%d\n",
                     e.kind == pf::EventKind::KeyDown ? 0x300u : 0x301u, e.key, e.scancode, e.window_id, own,
                     e.window_id == own ? 1 : 0, 1);
    }

    // Stores 0, meaning no binding, by the same choice of destination as a delivery: shortcuts and
    // bindings kept in the settings go through the model, the rest through the launcher_binds
    // functions. Ends like a delivery, so Map All goes on to the next button.
    void clear_captured() {
        const bool psx = lm_serves_psx(m);
        // The launcher_binds functions count players from 1, the model's arrays from 0.
        const int p1 = config_player(m) + 1;
        if (m->capture_pad) {
            if (m->capture_assist || (m->bindings_in_settings && !psx)) launcher_model_set_captured_pad(m, 0);
            else launcher_binds_set_pad_button(m, p1, m->capture_button, 0, 0, 0);
        } else if (m->capture_assist || (m->bindings_in_settings && !psx)) {
            launcher_model_set_captured_key(m, 0);
        } else if (psx) {
            launcher_binds_set_button_slot(m, p1, m->capture_button, m->capture_slot_second ? 1 : 0, 0);
        } else {
            launcher_binds_set_button(m, p1, m->capture_button, 0);
        }
        after_delivery(m);
    }

    void deliver_pad(const pf::Event& e) {
        const bool psx = lm_serves_psx(m);
        const bool axis = e.kind == pf::EventKind::GamepadAxisMotion;
        const bool button = e.kind == pf::EventKind::GamepadButtonDown;
        if (!axis && !button) return;
        // Shortcut codes live in the settings block whoever keeps the players' bindings.
        if (m->capture_assist) {
            int code = 0;
            if (axis) {
                // Small stick movements are ignored and the capture keeps waiting, so drift does
                // not become a shortcut.
                if (e.axis_value > -kCaptureAxisThreshold && e.axis_value < kCaptureAxisThreshold) return;
                // Each axis has two codes, the even one for the negative direction: axis 4 gives
                // 108 when pushed negative and 109 when pushed positive.
                code = 100 + 2 * e.axis + (e.axis_value > 0 ? 1 : 0);
            } else {
                const uint32_t held = launcher_input_gamepad_button_mask(e.gamepad_id);
                // Taking away the lowest set bit leaves something only if at least two buttons are
                // held. Buttons 0 and 9 give the mask 0x201, which is 513, and the stored code
                // 1513.
                if (held & (held - 1)) {
                    launcher_model_set_captured_pad(m, 1000 + static_cast<int>(held));
                    launcher_model_cancel_capture(m);
                    return;
                }
                // Select is the shortcuts' own modifier: "select + select" would be no shortcut.
                if (std::strcmp(settings_pad_button_label(e.button), "select") == 0) return;
                code = launcher_model_assist_pad_button_capture_binding(m, m->capture_button, e.button);
            }
            launcher_model_set_captured_pad(m, code);
            launcher_model_cancel_capture(m);
            return;
        }
        const int pad = player_pad(m, devices, device_count);
        // Another connected pad cannot answer for this player; its events are dropped and the
        // capture goes on.
        if (pad == 0 || e.gamepad_id != pad) return;
        const PadCaptureBinding b = launcher_pad_capture_take(psx, m->capture_button, button ? e.button : -1,
                                                              axis ? e.axis : -1, e.axis_value);
        // Kind 0 means the input does not suit this button, so the capture stays open for another
        // one.
        if (b.kind == 0) return;
        // In the settings form a button is stored as its number plus 1, which keeps 0 free for "no
        // binding": button 0 becomes 1. An axis uses the same codes as a shortcut, so axis 2
        // pushed negative is 104.
        if (m->bindings_in_settings && !psx)
            launcher_model_set_captured_pad(m, b.kind == 2 ? 100 + 2 * b.number + (b.direction > 0 ? 1 : 0)
                                                           : b.number + 1);
        else launcher_binds_set_pad_button(m, config_player(m) + 1, m->capture_button, b.kind, b.number, b.direction);
        after_delivery(m, pad);
    }

    void deliver_key(const pf::Event& e) {
        const bool psx = lm_serves_psx(m);
        const int p1 = config_player(m) + 1;
        if (e.kind == pf::EventKind::KeyDown) {
            // A key still held from the previous Map All step keeps repeating and would otherwise
            // bind the following buttons as well.
            if (e.repeat && m->map_all) return;
            if (m->capture_assist || (m->bindings_in_settings && !psx)) launcher_model_set_captured_key(m, e.scancode);
            else if (psx)
                launcher_binds_set_button_slot(m, p1, m->capture_button, m->capture_slot_second ? 1 : 0, e.scancode);
            else launcher_binds_set_button(m, p1, m->capture_button, e.scancode);
            after_delivery(m);
        } else if (e.kind == pf::EventKind::MouseButtonDown && psx && !m->capture_assist && e.button >= 1 &&
                   e.button <= 5) {
            // Mouse buttons 1 to 5 share the slot's number space with scancodes and are kept apart
            // by the offset: button 3 is stored as 0x203.
            launcher_binds_set_button_slot(m, p1, m->capture_button, m->capture_slot_second ? 1 : 0, 0x200 + e.button);
            after_delivery(m);
        }
    }

    // The order of the tests matters. Closing is looked at first, then the modal, and only then
    // the captures, so a close request gets through during a capture. Once a capture runs, events
    // are used here or dropped and do not reach ImGui.
    void handle(const pf::Event& e) {
        if (e.kind == pf::EventKind::Quit || e.kind == pf::EventKind::WindowClose) {
            if (modal()) {
                // The worker may be in the middle of a commit, so the close is only noted; the
                // loop acts on it when the job is done.
                commit->quit_pending = true;
                feed(e);
            } else {
                p->quit_requested = 1;
            }
            return;
        }
        if (modal()) {
            feed(e);
            return;
        }
        if (!capture_running(m)) {
            if (e.kind == pf::EventKind::KeyDown && e.scancode == kScancodeEscape) binding_editor_stop_auto_map();
            if (launcher_pad_press_marks_used(false, e.kind == pf::EventKind::GamepadButtonDown)) pad_used = 1;
            // The range check keeps the shift inside the 32-bit mask. The collected bits let the
            // frame see a button that was pressed and released between two polls.
            if (e.kind == pf::EventKind::GamepadButtonDown && e.button >= 0 && e.button < 32)
                pad_pressed |= 1u << e.button;
            feed(e);
            trace_key(e);
            return;
        }
        const bool key_down = e.kind == pf::EventKind::KeyDown;
        if (key_down && e.scancode == kScancodeEscape) {
            // Cancels all three kinds without asking which one runs, and stops the automatic
            // mapping so that it does not open the next capture.
            binding_editor_stop_auto_map();
            launcher_model_cancel_capture(m);
            launcher_model_cancel_hk_capture(m);
            launcher_model_cancel_camera_capture(m);
            return;
        }
        // Backspace removes a binding instead of being bound. Only the first press counts, so
        // holding the key does not clear one Map All button after another.
        if (key_down && e.scancode == kScancodeBackspace && !e.repeat) {
            if (m->camera_capture) {
                launcher_binds_set_camera(m, m->camera_index, 0);
                launcher_model_cancel_camera_capture(m);
            } else if (m->hotkey_capture) {
                launcher_binds_set_hotkey_slot(m, m->hotkey_index, m->hotkey_slot, 0, 0);
                launcher_model_cancel_hk_capture(m);
            } else {
                clear_captured();
            }
            return;
        }
        if (m->camera_capture) {
            if (key_down) {
                launcher_binds_set_camera(m, m->camera_index, e.scancode);
                launcher_model_cancel_camera_capture(m);
            }
            return;
        }
        if (m->hotkey_capture) {
            // Scancodes 224 to 231 are the Ctrl, Shift, Alt and GUI keys. Pressing one keeps the
            // capture open, so a combination is completed by the next ordinary key, whose event
            // carries the modifiers.
            if (key_down && (e.scancode < 224 || e.scancode > 231)) {
                launcher_binds_set_hotkey_slot(m, m->hotkey_index, m->hotkey_slot, e.key, e.modifiers);
                launcher_model_cancel_hk_capture(m);
            }
            return;
        }
        if (m->capture_pad) {
            // While the pad is still settling, its events are thrown away and not saved for later.
            if (!m->wait_pad_rest) deliver_pad(e);
        } else {
            deliver_key(e);
        }
    }

    // A pad capture that waits for the pad to come to rest listens once it has.
    void settle_pad_rest() { binding_editor_settle_pad_rest(m, player_pad(m, devices, device_count)); }

    // A PlayStation D-pad capture also takes the direction from the pad's held buttons:
    // some pads report the D-pad only as state.
    void poll_dpad_capture() {
        if (!m->capture_active || !m->capture_pad || m->wait_pad_rest || !lm_serves_psx(m)) return;
        const int slot = m->capture_button;
        if (slot < 0 || slot > 3) return;
        const int pad = player_pad(m, devices, device_count);
        if (pad == 0) return;
        // Tests only the expected button for this direction, so other held buttons do not end the
        // capture.
        if (launcher_input_gamepad_button_mask(pad) & (1u << kExpect[slot])) {
            launcher_binds_set_pad_button(m, config_player(m) + 1, slot, 1, kExpect[slot], 0);
            after_delivery(m, pad);
        }
    }

    // Joins the buttons of all polled pads, so any of them can navigate the launcher whichever
    // player it belongs to.
    uint32_t held_pad_buttons() const {
        uint32_t mask = 0;
        for (int i = 0; i < device_count; ++i) mask |= launcher_input_gamepad_button_mask(devices[i].instance_id);
        return mask;
    }
};

// Without the lock, a button still down when navigation comes on would act at once on the focused
// item.
void launcher_pad_nav_lock_held_keys(uint32_t held) { s_pad_locked = held; }

// Gamepad navigation from the polled pads, with buttons held when it came on left out
// until they are let go.
void feed_pad_navigation(uint32_t held) {
    ImGuiIO& io = ImGui::GetIO();
    std::memset(io.NavInputs, 0, sizeof io.NavInputs);
    // A lock can only be lost here. With buttons 0 and 1 held and button 0 locked, live is 0x2;
    // once button 0 is released its lock is gone and the next press counts.
    s_pad_locked &= held;
    const uint32_t live = held & ~s_pad_locked;
    const auto on = [live](int b) { return (live >> b) & 1u ? 1.0f : 0.0f; };
    io.NavInputs[ImGuiNavInput_Activate] = on(0);
    io.NavInputs[ImGuiNavInput_Cancel] = on(1);
    io.NavInputs[ImGuiNavInput_Menu] = on(2);
    io.NavInputs[ImGuiNavInput_Input] = on(3);
    io.NavInputs[ImGuiNavInput_FocusPrev] = on(9);
    io.NavInputs[ImGuiNavInput_FocusNext] = on(10);
    io.NavInputs[ImGuiNavInput_DpadUp] = on(11);
    io.NavInputs[ImGuiNavInput_DpadDown] = on(12);
    io.NavInputs[ImGuiNavInput_DpadLeft] = on(13);
    io.NavInputs[ImGuiNavInput_DpadRight] = on(14);
    // ImGui needs both this backend flag and the NavEnableGamepad config flag before it reads the
    // gamepad inputs.
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
}

// Enter and keypad Enter activate the focused item as Space does (1.86 gives them only the
// text-input action), and a press of any of them shows the focus it acts on.
void feed_keyboard_activate() {
    ImGuiIO& io = ImGui::GetIO();
    // In a text field these keys belong to the text, so they must not activate anything.
    if (io.WantTextInput) return;
    const bool pressed = pf::imgui_key_went_down(kScancodeReturn) || pf::imgui_key_went_down(kScancodeKeypadEnter) ||
                         pf::imgui_key_went_down(kScancodeSpace);
    // ImGui hides the focus frame after mouse use. With no focused item there is nothing to show,
    // and the flag is left alone.
    if (pressed && GImGui->NavId != 0) GImGui->NavDisableHighlight = false;
    if (io.KeysDown[kScancodeReturn] || io.KeysDown[kScancodeKeypadEnter])
        io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

void draw_modal(LauncherPlatform* p, LaunchCommitState* s) {
    // Only a commit with progress can be cancelled, because the answer of its report callback is
    // what carries the request. A plain commit runs to its end and the close waits for it.
    if ((s->quit_pending || p->quit_requested) && s->progress_commit) s->cancel = 1;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    draw_crt_background(vp->Pos, vp->Size);
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420.0f, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, col(g_th->bg));
    ImGui::Begin("Preparing game##launch_commit", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(launcher_i18n_text("Preparing your game..."));
    float progress;
    char text[sizeof s->progress_text];
    {
        // Both values are copied in one short hold and drawn afterwards, so the worker's report
        // does not wait for the drawing and the text always belongs to the fraction.
        std::lock_guard<std::mutex> lock(s->mutex);
        progress = s->progress;
        std::memcpy(text, s->progress_text, sizeof text);
    }
    text[sizeof text - 1] = '\0';
    ImGui::ProgressBar(progress >= 0.0f ? progress : -static_cast<float>(ImGui::GetTime()), ImVec2(-1.0f, 12.0f), "");
    if (text[0]) ImGui::TextWrapped("%s", text);
    ImGui::TextWrapped("%s", launcher_i18n_text(s->quit_pending ? "Closing when preparation finishes."
                                                                  : "Checking and preparing your selected content. "
                                                                    "Please wait."));
    if (s->progress_commit && !s->cancel) {
        if (ImGui::Button(launcher_i18n_text("Cancel"))) s->cancel = 1;
    } else if (s->cancel) {
        ImGui::TextUnformatted(launcher_i18n_text("Canceling preparation..."));
    }
    ImGui::End();
    ImGui::PopStyleColor();
}

// Ends the commit job on every way out of the loop.
struct CommitGuard {
    // Lives exactly as long as one run of the loop, and publishes its address so launch_play_now()
    // can reach the state. A std::thread destroyed while joinable ends the process, so the
    // destructor joins first. It asks a commit with progress to stop beforehand, which shortens
    // the wait.
    LaunchCommitState state;
    CommitGuard() { s_launch_commit = &state; }
    ~CommitGuard() {
        if (state.progress_commit) state.cancel = 1;
        if (state.thread.joinable()) state.thread.join();
        s_launch_commit = nullptr;
    }
};

void set_mod_status(LauncherModel* m, const char* text) { copy_str(m->mod_status, sizeof m->mod_status, text); }

} // namespace

// Joins with forward slashes and puts one between the parts where needed: "C:\game" and
// "assets\a.tga" give "C:/game/assets/a.tga". A path such as "/a" or "D:/a" is absolute and
// ignores the base, while "D:a" counts as relative. If either part is empty the other is returned,
// with no slash added.
std::string asset_under(const std::string& base_in, const char* relative) {
    std::string path = relative ? relative : "";
    for (char& c : path)
        if (c == '\\') c = '/';
    const bool absolute = (!path.empty() && path[0] == '/') ||
                          (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                           path[2] == '/');
    if (absolute) return path;
    std::string base = base_in;
    for (char& c : base)
        if (c == '\\') c = '/';
    if (base.empty()) return path;
    if (path.empty()) return base;
    if (base.back() != '/') base += '/';
    return base + path;
}

std::string asset(const char* relative) { return asset_under(pf::base_path(), relative); }

std::string user_file(const LauncherModel* m, const char* name) {
    // No separator is added, so the user directory has to end with one itself.
    return std::string(launcher_model_user_dir(m)) + (name ? name : "");
}

// The new picture is loaded before the old one is freed, so a missing, rejected or unreadable
// cover leaves the present art in place. The slot is overwritten where it stands, and pointers
// from launcher_box_art_texture() stay valid.
void cover_show(LauncherModel* m) {
    const std::string path = user_file(m, "launcher-cover.jpg");
    if (!launcher_cover_check_file(path.c_str(), nullptr, nullptr)) return;
    LauncherTexture cover = launcher_texture_load(path.c_str());
    if (!cover.id) return;
    launcher_texture_free(&s_tex.box_art);
    s_tex.box_art = cover;
}

bool pad_image_is_32bit(const char* path) {
    unsigned char header[18];
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    const size_t n = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    // A TGA header is 18 bytes long and byte 16 holds the bits per pixel. A missing file or a
    // shorter header counts as not 32-bit.
    return n == sizeof header && header[16] == 32;
}

const LauncherTexture* launcher_box_art_texture() { return &s_tex.box_art; }

// Points into the shared textures, so the caller must not free the result. An index outside 0 to 3
// gives null.
const LauncherTexture* launcher_verdict_texture(int which) {
    return which >= 0 && which < 4 ? &s_tex.verdict[which] : nullptr;
}

const LauncherTexture* launcher_header_texture(bool wordmark) { return wordmark ? &s_tex.wordmark : &s_tex.brand; }

const char* launcher_backend_name() { return "Dear ImGui"; }

bool launcher_pad_nav_used() { return pad_used != 0; }

namespace {

// The connected pads of this frame handed to the bindings, the controller panel and the captures.
void poll_pads(Loop& loop, LauncherModel* m) {
    // Sensor data is requested only while the controller view is open and its motion card is set.
    const int sensors = m->motion_card && m->view == kViewController ? 1 : 0;
    loop.device_count = launcher_input_poll(loop.devices, 8, sensors);
    launcher_binds_sync_psx_pad_sources(m, loop.devices, loop.device_count);
    controller_panel_set_host_pads(loop.devices, loop.device_count);
    launcher_binds_hydrate_snes_pad_names(m, loop.devices, loop.device_count);
    // Settling comes before the D-pad poll. The poll does nothing while a capture waits for rest,
    // so a direction still held from the last button is not taken for the next one.
    loop.settle_pad_rest();
    loop.poll_dpad_capture();
}

// Mods are prepared again after a change only while the player is idle on a screen that shows them.
void prepare_changed_mods(LauncherPlatform* p, LauncherModel* m, LaunchCommitState& commit) {
    if (!commit.active && m->exit_code == 0 && !p->quit_requested && m->rom_loaded && !capture_running(m) &&
        m->view != kViewNetplayLobbies && m->view != kViewLobbyRoom && m->view != kViewNetplayMode &&
        m->view != kViewSignIn && !ImGui::IsAnyItemActive() &&
        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        const int r = LauncherModPreparation::prepare_if_changed(&commit, m->mod_provider, m->in_game ? 1 : 0,
                                                               launcher_model_effective_rom_path(m));
        // The codes are kPrepReady and kPrepFailed. kPrepNothing must leave the status text alone,
        // since it is the answer on each idle frame without a change, and kPrepPending is reported
        // when the job is collected.
        if (r == 1) set_mod_status(m, "");
        if (r == 3) {
            set_mod_status(m, commit.prep_error[0] ? commit.prep_error : commit.job_error);
            launcher_model_set_view(m, kViewMods);
        }
    }
}

void close_backend(bool backends) {
    launcher_input_shutdown();
    launcher_boot_timing_mark("oui:input_closed");
    // Textures, thumbnails and emoji go first, while the backend that drew them is still there;
    // the ImGui context goes after the backends that use it.
    s_tex.free_all();
    start_thumbs_free();
    emoji_cache_clear();
    if (backends) pf::imgui_backends_shutdown();
    ImGui::DestroyContext();
    // The theme belongs to the caller, so the pointer is dropped here and draw_crt_background()
    // draws nothing outside a run.
    g_th = nullptr;
    launcher_boot_timing_mark("oui:backend_closed");
}

} // namespace

// Returns the model's exit code, or kLauncherQuit when the window is closed outside a game. The
// guard is declared first and so destroyed last, which covers the early return and every break.
int launcher_backend_run(LauncherPlatform* p, LauncherModel* m, const LauncherTheme* theme) {
    CommitGuard guard;
    LaunchCommitState& commit = guard.state;
    launcher_boot_timing_mark("oui:backend_run:begin");

    if (!IMGUI_CHECKVERSION()) return kLauncherQuit;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    // Keeps ImGui from reading or writing its own settings file.
    io.IniFilename = nullptr;
    // These flags outlive a run, so the launcher opened again in the same process must not inherit
    // navigation from last time.
    pad_used = 0;
    s_pad_locked = 0;
    const bool nav_always = kLauncherSwitches.nav_always.get();

    g_th = theme;
    const bool backends = pf::imgui_backends_init(p->window, p->gl_context);
    GlCalls gl;
    gl.load();
    launcher_boot_timing_mark("oui:imgui_gl_ready");

    load_textures(m);
    launcher_boot_timing_mark("oui:textures_loaded");
    const FontPaths fonts{asset("assets/fonts/LatoLatin-Regular.ttf"), asset("assets/fonts/NotoSansJP-Subset.ttf"),
                          asset("assets/fonts/NotoSansSymbols2-Regular.ttf"),
                          asset("assets/fonts/OpenMoji-black-glyf.ttf")};
    launcher_debug_init();
    ostrel_moderation_load(asset("").c_str());
    const int smoke_frames = kLauncherSwitches.smoke_frames.get();

    Loop loop{p, m, &commit};
    int frame = 0;
    // Differs from a real display scale, so the first pass builds the fonts and the style before
    // anything is drawn.
    float built_scale = 0.0f;
    bool presented = false;
    bool fonts_marked = false;

    // An active job keeps the loop going even after a quit request or an exit code, because its
    // worker still uses the commit state.
    while ((m->exit_code == 0 && !p->quit_requested) || commit.active) {
        // SIGINT/SIGTERM only record themselves; here they close the window as the player
        // would, so settings are saved and the process ends with status 0.
        if (psx_soft_exit_signal() != 0) p->quit_requested = 1;
        const bool close_effective = commit.active && (commit.quit_pending || p->quit_requested);
        if (commit.active && commit.done.load(std::memory_order_acquire)) {
            if (close_effective) {
                // When the window is closing, the finished job is joined but its result is not
                // carried into the model, so a successful commit no longer starts the game.
                if (commit.thread.joinable()) commit.thread.join();
                commit.active = false;
                p->quit_requested = 1;
            } else {
                launch_commit_collect(&commit, m);
            }
            if (p->quit_requested || m->exit_code) break;
        }
        // A positive value limits the run: 3 lets three frames through and quits before the
        // fourth. Zero means no limit. A job still running at that point is waited for.
        if (smoke_frames > 0 && frame >= smoke_frames) {
            if (commit.active) {
                commit.quit_pending = true;
            } else {
                p->quit_requested = 1;
                break;
            }
        }
        ++frame;

        pf::imgui_feed_held_events();
        loop.pad_pressed = 0;
        pf::Event e;
        // The wait paces an idle loop. After the first event the queue is emptied, so a burst of
        // input is handled within a single frame.
        if (pf::wait_event(&e, 16)) {
            loop.handle(e);
            while (pf::poll_event(&e)) loop.handle(e);
        }

        launcher_platform_refresh_metrics(p);
        if (p->display_scale != built_scale || emoji_rebuild) {
            built_scale = p->display_scale;
            apply_scale(*theme, built_scale, fonts);
            if (!fonts_marked) launcher_boot_timing_mark("oui:fonts_built");
            fonts_marked = true;
        }

        // Skipped during a commit. The bindings, the controller panel and loop.devices then keep
        // the pads of the last poll.
        if (!commit.active) poll_pads(loop, m);

        pf::imgui_renderer_new_frame();
        bool nav = false;
        // Gamepad navigation begins only after a pad button has been used, and stays off while
        // automatic mapping runs, when pad presses are meant for the bindings.
        if (!commit.active && !capture_running(m)) nav = pad_used != 0 && binding_editor_auto_map_step() < 0;
        // A button pressed and let go within the frame still counts as held for it.
        const uint32_t held = loop.held_pad_buttons() | loop.pad_pressed;
        launcher_widgets_set_pad_held(commit.active ? 0u : held);
        launcher_widgets_set_pad_pressed(commit.active ? 0u : loop.pad_pressed);
        if (nav && !pad_nav_prev) launcher_pad_nav_lock_held_keys(held);
        pad_nav_prev = nav ? 1 : 0;
        if (nav) io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
        else io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;

        // Done before the frame is built: if the launch queues a job, commit.active is already set
        // and this same frame draws the modal instead of the screens.
        if (launcher_model_launch_due(m)) launcher_model_launch_finish(m, launch_play_now(m) != 0);

        pf::imgui_window_new_frame();
        if (p->pixel_ratio != 1.0f && p->logical_width > 0 && p->logical_height > 0) {
            // Set after imgui_window_new_frame() so that these are the values NewFrame reads. A
            // logical width of 1280 at display scale 2 covers 2560 framebuffer pixels, and the
            // pointer has to be given in the same logical units.
            io.DisplaySize = ImVec2(static_cast<float>(p->logical_width), static_cast<float>(p->logical_height));
            io.DisplayFramebufferScale = ImVec2(p->display_scale, p->display_scale);
            float mx = 0, my = 0;
            if (pf::imgui_global_pointer(p->window, p->pixel_ratio, &mx, &my)) io.MousePos = ImVec2(mx, my);
        }
        if (nav) feed_pad_navigation(held);
        // Must come after feed_pad_navigation(), which zeroes all navigation inputs and would wipe
        // the activation set here.
        feed_keyboard_activate();

        ImGui::NewFrame();
        if (nav_always) {
            ImGuiContext& g = *ImGui::GetCurrentContext();
            g.NavDisableHighlight = false;
        }
        if (commit.active) draw_modal(p, &commit);
        else draw_ui(m, theme, static_cast<float>(p->logical_width));
        ImGui::Render();

        // Placed after the frame is built, so the checks for active items and open popups see what
        // the player just did. A job queued here is started right below, and the modal appears
        // with the next frame.
        prepare_changed_mods(p, m, commit);
        if (commit.start_pending) {
            // A quit requested during this frame is passed on to the job, so the modal shows that
            // the window closes when it finishes.
            if (p->quit_requested) commit.quit_pending = true;
            LauncherModCommitJob::start(&commit);
        }

        if (gl.Viewport) {
            gl.Viewport(0, 0, p->pixel_width, p->pixel_height);
            gl.ClearColor(theme->bg.r, theme->bg.g, theme->bg.b, theme->bg.a);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
        pf::imgui_render(ImGui::GetDrawData());

        if (!commit.active) launcher_debug_step(p, m);
        else if (launcher_debug_step_pending(p) == 1) commit.quit_pending = true;

        launcher_platform_present(p);
        if (!presented) launcher_boot_timing_mark("oui:first_swap");
        presented = true;
    }

    launcher_boot_timing_mark("oui:action_requested");
    close_backend(backends);

    if (p->quit_requested && m->exit_code == 0) {
        // Opened from a running game, closing the window goes back to it with the mods chosen.
        if (!m->in_game) {
            m->exit_code = kLauncherQuit;
            return kLauncherQuit;
        }
        mod_commit_launch(m);
        m->exit_code = kLauncherPlay;
    }
    // Works on the pads of the last poll, which loop still holds although input has been shut
    // down. A plain quit skips it, as no game follows.
    if (m->exit_code == kLauncherPlay || m->exit_code == kLauncherRelaunch)
        launcher_binds_prepare_psx_launch(m, loop.devices, loop.device_count);
    return m->exit_code;
}

// 0 is the general pad picture, 1 the analog one and 2 the digital one. Other values give an empty
// texture.
LauncherTexture launcher_pad_texture(int which) {
    return which == 1 ? s_tex.pad_analog : which == 2 ? s_tex.pad_digital : which == 0 ? s_tex.pad : LauncherTexture{};
}

// 0 to 4 follow the load order empty, red, blue, yellow and green; 5 is the tpak picture and
// anything else is empty.
LauncherTexture launcher_pak_texture(int which) {
    if (which >= 0 && which < 5) return s_tex.carts[which];
    return which == 5 ? s_tex.tpak : LauncherTexture{};
}

LauncherTexture launcher_memcard_texture() { return s_tex.memcard; }
